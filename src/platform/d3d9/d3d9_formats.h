#pragma once
// The size rules of each format: bits per pixel, bytes per 4 x 4 block of the
// compressed ones, and the size of one locked level.

#include "platform/d3d9/d3d9_types.h"

#include <cstddef>
#include <cstdint>

struct D3DFormatInfo
{
    D3DFORMAT format;
    const char* name;        // "D3DFMT_DXT1"
    unsigned bitsPerPixel;   // DXT1 4, DXT3 and DXT5 8
    unsigned blockBytes;     // bytes per 4 x 4 block; 0 for plain formats
};

// Every format this layer knows, ascending by number.
const D3DFormatInfo* D3DFormats(size_t& count);
// The entry of one format, null for an unknown one.
const D3DFormatInfo* FindD3DFormat(D3DFORMAT format);
// By name, with or without the "D3DFMT_" prefix ("DXT1", "D3DFMT_DXT1").
const D3DFormatInfo* FindD3DFormatByName(const char* name);

bool IsCompressedFormat(D3DFORMAT format);

// One locked level: bytes from one row to the next, rows (block rows for a
// compressed format) and their product.
struct D3DLevelSize
{
    uint32_t pitch = 0;
    uint32_t rows = 0;
    uint64_t bytes = 0;
};

// The locked size of a width x height level. A compressed level smaller than a
// 4 x 4 block still locks as one whole block, so a reader that writes a full
// block into a 2 x 2 level stays inside the lock. False for an unknown format,
// a zero side, or a pitch beyond 32 bits.
bool D3DLockedLevelSize(D3DFORMAT format, uint32_t width, uint32_t height, D3DLevelSize& out);
