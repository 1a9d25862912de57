/*
 * Describes texture formats through one constant table indexed by format number, and counts the
 * memory their mip levels take. Lookups by number check the range before touching the table, so a
 * bad number gives a neutral answer. The two byte counters differ only in how they find the bits
 * per pixel and share SumLevels.
 */
#include "graphics/texture_formats/zp_texture_formats.h"

#include <strings.h>

namespace {

struct FormatRow
{
    const char* name;
    D3DFORMAT d3d;
    uint32_t bits;
    // False for A1R5G5B5 and DXT1 too, so false does not prove that the format has no alpha bit.
    bool alpha;
};

// Index = format number.
const FormatRow kFormats[TEXTURE_FORMAT_COUNT + 1] = {
    {"unknown", D3DFMT_UNKNOWN, 0, false},   {"R5G6B5", D3DFMT_R5G6B5, 16, false},
    {"A4R4G4B4", D3DFMT_A4R4G4B4, 16, true}, {"A1R5G5B5", D3DFMT_A1R5G5B5, 16, false},
    {"X8R8G8B8", D3DFMT_X8R8G8B8, 32, false}, {"A8R8G8B8", D3DFMT_A8R8G8B8, 32, true},
    {"DXT1", D3DFMT_DXT1, 4, false},         {"DXT3", D3DFMT_DXT3, 8, true},
    {"DXT5", D3DFMT_DXT5, 8, true},          {"unknown", D3DFMT_R32F, 32, false},
    {"unknown", D3DFMT_R16F, 16, false},
};

// Row 0 exists, but number 0 counts as unknown.
bool Known(uint32_t number) { return number >= 1 && number <= TEXTURE_FORMAT_COUNT; }

uint32_t SumLevels(uint32_t bits, int32_t levels, uint32_t width, uint32_t height)
{
    if (levels == -1)
        levels = 1;
    // The product counts bits in 32-bit arithmetic and must stay below 2^32; 8192 x 8192 at 32
    // bits makes 2^31.
    uint32_t size = width * bits * height / 8;
    uint32_t total = 0;
    // DXT1 at 256 x 256 with two levels gives 32768 + 8192 = 40960 bytes. A level count of 0 gives
    // 0.
    for (int32_t level = 0; level < levels; ++level)
    {
        total += size;
        size >>= 2;
    }
    return total;
}

} // namespace

D3DFORMAT ToD3DFormat(uint32_t number) { return Known(number) ? kFormats[number].d3d : D3DFMT_UNKNOWN; }

const char* TextureFormatName(uint32_t number) { return number >= 1 && number <= 8 ? kFormats[number].name : "unknown"; }

uint32_t TextureFormatFromName(const char* name)
{
    if (!name)
        return 0;
    // Stopping at 8 keeps the text "unknown" from matching the rows of the float formats.
    for (uint32_t number = 1; number <= 8; ++number)
        if (strcasecmp(kFormats[number].name, name) == 0)
            return number;
    return 0;
}

uint32_t TextureFormatBits(uint32_t number) { return Known(number) ? kFormats[number].bits : 0; }

bool TextureFormatHasAlpha(uint32_t number) { return Known(number) && kFormats[number].alpha; }

uint32_t TextureLevelsBytes(uint32_t number, int32_t levels, uint32_t width, uint32_t height)
{
    if (!Known(number))
        return 0;
    return SumLevels(kFormats[number].bits, levels, width, height);
}

uint32_t TextureFormatBytes(D3DFORMAT format, uint32_t width, uint32_t height, int32_t levels)
{
    uint32_t bits = 0;
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R32F:
        bits = 32;
        break;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_R16F:
        bits = 16;
        break;
    case D3DFMT_DXT1:
        bits = 4;
        break;
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
        bits = 8;
        break;
    default:
        return 0;
    }
    return SumLevels(bits, levels, width, height);
}

// Subtracting 1 and masking clears the lowest set bit: 8 leaves 0, 12 leaves 8.
bool IsPower2(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

uint32_t HighestPowerOfTwo(uint32_t v)
{
    // Without this exit the loop below would never end for 0. For 300 it stops at 256.
    if (v == 0)
        return 0;
    uint32_t bit = 1u << 31;
    while (!(v & bit))
        bit >>= 1;
    return bit;
}
