#pragma once
// A realised font: one FreeType face at one size, with the Windows cell
// metrics, cached advances and glyphs rasterised into device-pixel spans.

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace gdi {

// A font file found for a request.
struct FontFileChoice
{
    std::string path;
    int index = 0;
    std::string family;
    int weight = FW_NORMAL; // OpenType weight class of the face
    bool italic = false;    // the face itself is italic or oblique
};

// The face for a family name (UTF-8), weight and italic flag: a private font
// file of that family, else an installed one through fontconfig, else the
// packaged sans font. False when not even that is found.
bool ChooseFontFile(const std::string& family, int weight, bool italic, FontFileChoice* choice);

// Private font files (AddFontResourceExA): number of faces added, 0 on failure.
int AddPrivateFontFile(const std::string& path);
bool RemovePrivateFontFile(const std::string& path);

struct FaceMetrics
{
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    int weight = FW_NORMAL;
    int underlineOffset = 0; // pixels below the baseline to the top of the line
    int underlineThickness = 1;
    int strikeOffset = 0; // pixels above the baseline to the top of the line
    int strikeThickness = 1;
    uint32_t firstChar = 0x20;
    uint32_t lastChar = 0xFFFF;
    uint32_t defaultChar = 0x20;
    uint32_t breakChar = 0x20;
    BYTE pitchAndFamily = 0;
    int pixelsPerEm = 0;
};

// A half-open rectangle of device pixels.
struct PixelBox
{
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
};

// Receives one run of pixels of a glyph: row, first column, length, coverage.
using SpanSink = void (*)(void* user, int64_t y, int64_t x, int64_t length, uint8_t coverage);

class FontFace
{
public:
    // Opens the chosen file at the size and style of the request; null when
    // FreeType cannot use it.
    static std::unique_ptr<FontFace> Open(const FontFileChoice& file, const LOGFONTA& request);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const FaceMetrics& Metrics() const { return m_metrics; }
    const std::string& Family() const { return m_file.family; }
    const std::string& File() const { return m_file.path; }
    int FaceIndex() const { return m_file.index; }
    bool SyntheticBold() const { return m_boldPixels > 0; }
    bool SyntheticItalic() const { return m_oblique; }

    uint32_t GlyphIndex(uint32_t codePoint);
    // Whole-pixel advance of a glyph.
    int Advance(uint32_t glyph);
    // Ink extent of a glyph from its origin: left edge and width in pixels.
    void InkExtent(uint32_t glyph, int* left, int* width);
    // Rasterises a glyph whose origin (on the baseline) is at (x, y); only
    // the pixels inside the clip box reach the sink.
    void Render(uint32_t glyph, int64_t x, int64_t y, const PixelBox& clip, bool antialiased, SpanSink sink,
                void* user);
    // The kerning table's pairs, by character, in pixels.
    const std::vector<KERNINGPAIR>& KerningPairs();

private:
    struct GlyphInfo
    {
        int advance = 0;
        int inkLeft = 0;
        int inkWidth = 0;
    };
    struct FaceHolder;

    FontFace() = default;
    bool LoadOutline(uint32_t glyph);
    const GlyphInfo& Info(uint32_t glyph);
    void ComputeMetrics(const LOGFONTA& request);

    std::unique_ptr<FaceHolder> m_face;
    FontFileChoice m_file;
    FaceMetrics m_metrics;
    int m_boldPixels = 0;
    bool m_oblique = false;
    std::unordered_map<uint32_t, GlyphInfo> m_glyphs;
    std::unordered_map<uint32_t, uint32_t> m_charToGlyph;
    std::vector<KERNINGPAIR> m_kerning;
    bool m_kerningRead = false;
};

} // namespace gdi
