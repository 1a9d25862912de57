#pragma once
// The engine's texture format numbers: 1 R5G6B5, 2 A4R4G4B4, 3 A1R5G5B5,
// 4 X8R8G8B8, 5 A8R8G8B8, 6 DXT1, 7 DXT3, 8 DXT5, 9 R32F, 10 R16F (0 = not
// set). Texture files store them, the texture pool compares them and the
// pixel operations test them; the size functions count texture memory.

#include "platform/d3d9/d3d9_types.h"

#include <cstdint>

constexpr uint32_t TEXTURE_FORMAT_COUNT = 10;

// D3DFMT_UNKNOWN outside 1 to 10.
D3DFORMAT ToD3DFormat(uint32_t number);
// "unknown" outside 1 to 8 (the float formats have no name of their own).
const char* TextureFormatName(uint32_t number);
// The number of a name as TextureFormatName gives it (any letter case), 0
// when none.
uint32_t TextureFormatFromName(const char* name);
// Bits per pixel of 1 to 10, 0 outside.
uint32_t TextureFormatBits(uint32_t number);
// Formats 2, 5, 7 and 8.
bool TextureFormatHasAlpha(uint32_t number);

// Bytes of a texture with that many levels (-1 counts as 1): level 0 is
// width x bits x height / 8, each further level a quarter of the one before,
// truncating; 0 for numbers outside 1 to 10.
uint32_t TextureLevelsBytes(uint32_t number, int32_t levels, uint32_t width, uint32_t height);
// The same for a Direct3D format; 0 for formats it does not count.
uint32_t TextureFormatBytes(D3DFORMAT format, uint32_t width, uint32_t height, int32_t levels);

// v is not 0 and has one bit set.
bool IsPower2(uint32_t v);
// The highest set bit of v, 0 for 0.
uint32_t HighestPowerOfTwo(uint32_t v);
