#pragma once
// TGA pictures: the 18-byte header, resampling to power-of-two sides and the
// writer. The texture object's TGA readers (CreateTextureFromTgaFile,
// CreateCubeFromTga, CreateMultiframedFromTga) and the graphics service's
// memory-image reader build on these; the readers read through the file
// service, the writers put the whole file in place under a temporary name.
//
// Run-length packets are decoded by the D3DX layer's DecodeTgaRunLength, the
// one decoder of the engine. The readers here keep the engine's rules, which
// differ from that layer's TGA reader (platform/d3dx9/d3dx9_tga.h): a 24-bit
// pixel gets alpha 0, rows are turned by the origin bit alone (never right
// to left), sides above TEXTURE_MAX_SIDE are refused, an uncompressed
// texture file that ends early loads with black rows and a warning (the
// memory-image reader refuses it), and cube faces keep stored row order.

#include "platform/d3dx9/d3dx9_tga.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t TGA_HEADER_SIZE = 18;
// Sides above this are refused in every texture file.
constexpr uint32_t TEXTURE_MAX_SIDE = 8192;

struct TgaHeader
{
    uint8_t bytes[TGA_HEADER_SIZE] = {};
    uint8_t idLength = 0; // bytes of image id between the header and the pixels
    uint8_t imageType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t descriptor = 0;

    // Descriptor bit 5: the first stored row is the top row.
    bool TopRowFirst() const { return (descriptor & 0x20) != 0; }
};

class TextureResource;

void ParseTgaHeader(const uint8_t* bytes, TgaHeader& out);
// Reads the header of an opened file (the file service's), with the
// readers' log lines; false also for a file that did not open and for sides
// beyond the bounds ("tga picture %u x %u is larger than 8192 x 8192 : %s").
bool OpenTga(TextureResource& file, const char* path, TgaHeader& header);
// Reads the pixel data after the header and its image id into a top-down
// image of 4-byte texels (B, G, R, A; A is 0 for 24-bit pixels).
// orientRunLength puts run-length rows in picture order by the descriptor,
// else they keep the stored order. Where the file ends before its pixels the
// rest stays 0: with complete given, that is said there (false) and nothing
// is logged, else a warning is logged. False, with image untouched, when the
// file service refuses the read of run-length data.
bool ReadTgaPixels(const TgaHeader& header, TextureResource& file, const char* path, bool orientRunLength,
                   std::vector<uint8_t>& image, bool* complete = nullptr);
// Whether the bytes after the header can hold the picture: uncompressed, all
// its pixels; run-length, as many texels as the densest packets give. A
// reader checks it before it allocates the picture.
bool TgaDataCanFill(const TgaHeader& header, uint64_t bytesAfterHeader);
// Whether the bytes after the header could hold the picture at the density
// of the densest packets (128 texels a run-length repeat packet), whatever
// the file's type, or hold it whole. Readers that load a file cut short
// still refuse one that fails this before they allocate its picture: its
// memory stays within a small multiple of the file's size.
bool TgaDataMayFill(const TgaHeader& header, uint64_t bytesAfterHeader);
// Opens the file through the file service and reads its header, with the
// readers' log lines ("tga file not found : %s", "cant read tga file header :
// %s", and the line for sides beyond the bounds).
bool ReadTgaHeader(const char* path, TgaHeader& header);
// Sides within TEXTURE_MAX_SIDE.
bool TgaHeaderInBounds(const TgaHeader& header);

// Resamples a top-down image of 3- or 4-byte pixels to the highest powers of
// two not above its sides by truncating nearest samples. False for another
// depth (with the error line) or a side of 0.
bool Power2Resize(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, uint32_t bitsPerPixel);

// 1 with noMipMaps, else 1 + floor(log2(max side)) but at most 8.
uint32_t TgaLevelCount(uint32_t width, uint32_t height, bool noMipMaps);

// A whole uncompressed TGA file (bottom row first, descriptor 0) from rows
// given top-down at pitchBytes: 32 bits writes whole texels, 24 bits the
// first three bytes (B, G, R) of each.
std::vector<uint8_t> EncodeTga(const uint8_t* topRow, uint32_t width, uint32_t height, size_t pitchBytes,
                               uint32_t bitsPerPixel);

// Puts bytes in place of the file the engine name resolves to, through a
// temporary file and a rename, so a failed write leaves the old file whole.
bool ReplaceTextureFile(const char* name, const std::vector<uint8_t>& bytes);

// The message window the multi-frame loader shows when a frame cannot be
// read; the GUI installs its own, until then the text goes to the warning
// log.
using TextureMessageWindow = void (*)(const char* text, const char* title);
void SetTextureMessageWindow(TextureMessageWindow window);
void ShowTextureMessageWindow(const char* text, const char* title);
