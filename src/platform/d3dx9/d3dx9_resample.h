#pragma once
// Scaling of 32-bit colour pictures by the D3DX filter types. Internal to the
// surface loads.

#include <cstdint>
#include <vector>

struct ArgbImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> texels;   // row by row, width x height
};

enum class ResampleKind
{
    None,       // no scaling: texels outside the source are transparent black
    Point,      // the source texel under the centre of each destination texel
    Linear,     // bilinear between the four nearest source texels
    Triangle,   // each source texel spreads its whole weight by covered area
    Box,        // equal weights over the source texels each destination texel covers
};

// Fills dst (its width and height already set) from src; mirrorU and
// mirrorV make linear samples off an edge mirror instead of wrapping.
void Resample(const ArgbImage& src, ArgbImage& dst, ResampleKind kind, bool mirrorU, bool mirrorV);
