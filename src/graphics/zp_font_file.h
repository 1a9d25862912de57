#pragma once
// The font file formats: a 20-byte header, then a table of 256 glyph cells
// or a 44-byte TrueType description; ".tga" fonts carry the header and table
// after the image, and, read from a file path, kerning pairs after those.
// Every size and count is checked against the bytes there before use.

#include "kernel/zp_array.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t FONT_MAGIC_TABLE = 0x0000707Au;
constexpr uint32_t FONT_MAGIC_TRUETYPE = 0x0000707Bu;
constexpr size_t FONT_HEADER_BYTES = 20;
constexpr size_t FONT_TABLE_BYTES = 8192;
constexpr size_t FONT_DESCRIPTION_BYTES = 44;
constexpr size_t FONT_FACE_BYTES = 34;
// The largest pixel value a font may give (glyph cells, spacing, overlap,
// kerning): screen coordinates are 16-bit, and the layout sums many.
constexpr int32_t FONT_MAX_PIXELS = 32767;

struct FontHeader
{
    uint32_t magic = 0;
    uint32_t lineHeight = 0;
    uint32_t spacing = 0;
    int32_t reserved = -1;
    float overlap = 0.0f;
};

struct FontGlyphCell
{
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct FontKerningPair
{
    uint16_t first = 0;
    uint16_t second = 0;
    float adjustment = 0.0f;
};

struct TrueTypeDescription
{
    uint32_t outlineColour = 0;
    uint8_t outline = 0;
    uint8_t passes = 0;
    uint8_t height = 0;
    uint8_t border = 0;
    uint8_t italic = 0;
    uint8_t bold = 0;
    char face[FONT_FACE_BYTES] = {};
};

enum class FontFileKind
{
    None,       // an extension without implementation
    GlyphTable, // ".tga" or ".fd" with the table magic
    TrueType,   // ".fd" with the TrueType magic
};

enum class FontFileStatus
{
    Ok,
    NotValid,          // wrong magic, a size or count beyond the file, or a
                       // pixel value beyond FONT_MAX_PIXELS
    TableShort,        // the glyph table could not be read
    DescriptionShort,  // the TrueType description could not be read
};

struct FontFileContents
{
    FontFileKind kind = FontFileKind::None;
    FontHeader header;
    FontGlyphCell cells[256];
    TrueTypeDescription description;
    CDynamicArray<FontKerningPair> kerning;
    // ".tga" fonts: the image in front of the font.
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    uint32_t imageBits = 0;
};

// The text after the last "." of a path (empty when none).
const char* FontFileExtension(const char* path);

// Reads a font file of the given extension ("tga", "fd", anything else gives
// kind None). Kerning pairs are read only with readKerning (".tga" from a
// file path).
FontFileStatus ParseFontFile(const unsigned char* data, size_t size, const char* extension, bool readKerning,
                             FontFileContents& out);

// Writers for the tools: header, table, description and kerning pairs in
// the file layout.
void AppendFontHeader(CDynamicArray<unsigned char>& out, const FontHeader& header);
void AppendFontTable(CDynamicArray<unsigned char>& out, const FontGlyphCell* cells);
void AppendFontDescription(CDynamicArray<unsigned char>& out, const TrueTypeDescription& description);
void AppendFontKerning(CDynamicArray<unsigned char>& out, const CDynamicArray<FontKerningPair>& pairs);
