#pragma once
// Surface loads between two pictures in memory: a rectangle of one, in any
// colour format (plain or DXT), becomes a rectangle of the other, scaled by a
// D3DX filter, with an optional colour key. The D3DX texture calls run on
// this once they have locked their surfaces; it needs no device.

#include "platform/d3d9/d3d9_types.h"

#include <cstddef>
#include <cstdint>

// Texels from left to right - 1 and top to bottom - 1.
struct PixelRect
{
    uint32_t left = 0;
    uint32_t top = 0;
    uint32_t right = 0;
    uint32_t bottom = 0;
};

// Where the texels of one picture are: width x height texels of the format,
// rows (block rows for DXT) pitch bytes apart, and how many bytes from the
// start the memory really holds.
struct PixelLayout
{
    D3DFORMAT format = D3DFMT_UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    size_t size = 0;
};

// Whether the format converts through 32-bit colour: the plain colour
// formats and DXT1, DXT3, DXT5.
bool IsLoadableFormat(D3DFORMAT format);

// Bytes a picture of width x height texels with this pitch reaches, from the
// start of its first row to the end of its last texel (whole blocks for DXT);
// 0 for a format that is not loadable, a zero side, or a pitch shorter than
// one row.
uint64_t PixelBytesNeeded(D3DFORMAT format, uint32_t pitch, uint32_t width, uint32_t height);

// Loads srcRect of the source into dstRect of the destination (null: the
// whole picture). filter is a D3DX_FILTER_* type (NONE, POINT, LINEAR,
// TRIANGLE, BOX) with optional mirror and dither flags, or D3DX_DEFAULT
// (TRIANGLE); dithering is not done. Source texels equal to colorKey (as
// 32-bit colour) become transparent black before filtering; 0 means no key.
// A DXT destination rectangle off the block grid keeps the texels of its
// edge blocks that lie outside it.
// D3DERR_INVALIDCALL for a format that is not loadable, a bad filter, an empty
// rectangle or one that leaves its picture, or memory that does not hold the
// picture; nothing is read or written outside the two layouts.
HRESULT LoadPixels(const PixelLayout& dst, uint8_t* dstBits, const PixelRect* dstRect, const PixelLayout& src,
                   const uint8_t* srcBits, const PixelRect* srcRect, DWORD filter, uint32_t colorKey);
