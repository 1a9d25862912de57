#pragma once
// Texels of the plain colour formats to and from 32-bit colour (A8R8G8B8: one
// u32 per texel, alpha in the top byte). Narrow channels widen by repeating
// their high bits, so full and empty stay 255 and 0; they narrow by rounding
// to the nearest step. Formats without alpha read alpha 255; A8 reads as
// alpha over black; R16F and R32F carry red as a float in 0..1 and read back
// with green, blue and alpha at 255.

#include "platform/d3d9/d3d9_types.h"

#include <cstdint>

// Whether texels of the format convert one by one (the DXT formats convert
// block by block, the depth and index formats not at all).
bool IsPlainColorFormat(D3DFORMAT format);
// Bytes per texel of a plain colour format, 0 for any other.
unsigned PlainColorBytes(D3DFORMAT format);

// count texels from src into 32-bit colours; false for a format that is not
// a plain colour format.
bool DecodeColorRow(D3DFORMAT format, const uint8_t* src, uint32_t count, uint32_t* argb);
// count 32-bit colours into texels at dst; false as above.
bool EncodeColorRow(D3DFORMAT format, const uint32_t* argb, uint32_t count, uint8_t* dst);

// 16-bit floats (a sign bit, 5 exponent bits biased by 15, 10 fraction bits,
// subnormals below 2^-14), rounded to the nearest value (ties to even); values
// beyond the half range become infinity, NaN stays NaN.
uint16_t FloatToHalf(float value);
float HalfToFloat(uint16_t half);
