/*
 * Converts single DXT blocks through the squish library. SquishFlags maps a format to the
 * library's flag, and its 0 for other formats is what makes the block functions refuse them.
 * Squish works on bytes in R, G, B, A order, so both directions repack the A8R8G8B8 words.
 */
#include "platform/d3dx9/d3dx9_dxt.h"

#include <squish.h>

namespace {
int SquishFlags(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_DXT1:
        return squish::kDxt1;
    case D3DFMT_DXT3:
        return squish::kDxt3;
    case D3DFMT_DXT5:
        return squish::kDxt5;
    default:
        return 0;
    }
}
}  // namespace

bool IsDxtFormat(D3DFORMAT format)
{
    return SquishFlags(format) != 0;
}

unsigned DxtBlockBytes(D3DFORMAT format)
{
    if (format == D3DFMT_DXT1)
        return 8;
    return IsDxtFormat(format) ? 16 : 0;
}

bool DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t argb[16])
{
    int flags = SquishFlags(format);
    if (flags == 0)
        return false;
    squish::u8 rgba[64];
    squish::Decompress(rgba, block, flags);
    for (int i = 0; i < 16; ++i)
    {
        const squish::u8* t = rgba + 4 * i;
        // The bytes FF 40 20 80 become 0x80FF4020: alpha moves from the last byte to the top.
        argb[i] = (uint32_t(t[3]) << 24) | (uint32_t(t[0]) << 16) | (uint32_t(t[1]) << 8) | t[2];
    }
    return true;
}

bool EncodeDxtBlock(D3DFORMAT format, const uint32_t argb[16], unsigned mask, uint8_t* block)
{
    int flags = SquishFlags(format);
    if (flags == 0)
        return false;
    squish::u8 rgba[64];
    for (int i = 0; i < 16; ++i)
    {
        squish::u8* t = rgba + 4 * i;
        t[0] = static_cast<squish::u8>(argb[i] >> 16);
        t[1] = static_cast<squish::u8>(argb[i] >> 8);
        t[2] = static_cast<squish::u8>(argb[i]);
        t[3] = static_cast<squish::u8>(argb[i] >> 24);
    }
    // Only the low 16 bits of mask stand for texels.
    squish::CompressMasked(rgba, int(mask & 0xffff), block, flags | squish::kColourClusterFit);
    return true;
}
