/*
 * Answers what a format weighs in memory from one constant table. The two finders walk that table
 * entry by entry, and the block test and the level-size function build on the lookup by number. A
 * format missing from the table yields null or false everywhere, so adding a row is what makes a
 * format known to these functions.
 */
#include "platform/d3d9/d3d9_formats.h"

#include <cstring>

namespace {
#define ZP_FMT(name, bits, block) {D3DFMT_##name, "D3DFMT_" #name, bits, block}

const D3DFormatInfo kFormats[] = {
    ZP_FMT(A8R8G8B8, 32, 0),
    ZP_FMT(X8R8G8B8, 32, 0),
    ZP_FMT(R5G6B5, 16, 0),
    ZP_FMT(A1R5G5B5, 16, 0),
    ZP_FMT(A4R4G4B4, 16, 0),
    ZP_FMT(A8, 8, 0),
    ZP_FMT(D24S8, 32, 0),
    ZP_FMT(D16, 16, 0),
    ZP_FMT(INDEX16, 16, 0),
    ZP_FMT(INDEX32, 32, 0),
    ZP_FMT(R16F, 16, 0),
    ZP_FMT(R32F, 32, 0),
    ZP_FMT(DXT1, 4, 8),
    ZP_FMT(DXT3, 8, 16),
    ZP_FMT(DXT5, 8, 16),
};

#undef ZP_FMT

constexpr uint32_t kBlockSide = 4;
constexpr char kPrefix[] = "D3DFMT_";
}  // namespace

const D3DFormatInfo* D3DFormats(size_t& count)
{
    count = sizeof(kFormats) / sizeof(kFormats[0]);
    return kFormats;
}

const D3DFormatInfo* FindD3DFormat(D3DFORMAT format)
{
    for (const D3DFormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}

const D3DFormatInfo* FindD3DFormatByName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const D3DFormatInfo& info : kFormats)
    {
        if (std::strcmp(info.name, name) == 0)
            return &info;
        // sizeof counts the terminating zero, hence the minus one: seven characters are skipped
        // and "D3DFMT_DXT1" is compared as "DXT1".
        if (std::strcmp(info.name + sizeof(kPrefix) - 1, name) == 0)
            return &info;
    }
    return nullptr;
}

bool IsCompressedFormat(D3DFORMAT format)
{
    const D3DFormatInfo* info = FindD3DFormat(format);
    return info != nullptr && info->blockBytes != 0;
}

bool D3DLockedLevelSize(D3DFORMAT format, uint32_t width, uint32_t height, D3DLevelSize& out)
{
    const D3DFormatInfo* info = FindD3DFormat(format);
    if (info == nullptr || width == 0 || height == 0)
        return false;
    // 64-bit arithmetic keeps width times bits from wrapping before the range check below. A 5 x 3
    // DXT1 level has 2 blocks across and 1 down: pitch 16, rows 1, 16 bytes. A 5 x 3 R5G6B5 level
    // has pitch 10 and 3 rows, without row padding.
    uint64_t pitch;
    uint64_t rows;
    if (info->blockBytes != 0)
    {
        // Rounded up, so a level under a block's side is one whole block.
        uint64_t blocksWide = (uint64_t(width) + kBlockSide - 1) / kBlockSide;
        pitch = blocksWide * info->blockBytes;
        rows = (uint64_t(height) + kBlockSide - 1) / kBlockSide;
    }
    else
    {
        pitch = uint64_t(width) * info->bitsPerPixel / 8;
        rows = height;
    }
    if (pitch > UINT32_MAX)
        return false;
    out.pitch = static_cast<uint32_t>(pitch);
    out.rows = static_cast<uint32_t>(rows);
    out.bytes = pitch * rows;
    return true;
}
