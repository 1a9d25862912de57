#pragma once
// DXT1, DXT3 and DXT5 blocks to and from 32-bit colour (A8R8G8B8), one 4 x 4
// block at a time. A block holds its 16 texels row by row. Encoding looks for
// the best fit of each block's colours; a DXT1 block takes texels with alpha
// below 128 as transparent black.

#include "platform/d3d9/d3d9_types.h"

#include <cstdint>

// Whether the format is one of the three DXT formats.
bool IsDxtFormat(D3DFORMAT format);
// Bytes of one block: 8 for DXT1, 16 for DXT3 and DXT5, 0 for other formats.
unsigned DxtBlockBytes(D3DFORMAT format);

// The 16 texels of one block; false for a format that is not DXT.
bool DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t argb[16]);
// One block from 16 texels; bit i of mask marks texel i as part of the image
// (texels past the image's edge take no part in the fit). False as above.
bool EncodeDxtBlock(D3DFORMAT format, const uint32_t argb[16], unsigned mask, uint8_t* block);
