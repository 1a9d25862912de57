#include "platform/d3dx9/d3dx9_dxt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {
void Fill(uint32_t block[16], uint32_t argb)
{
    for (int i = 0; i < 16; ++i)
        block[i] = argb;
}
}  // namespace

TEST(D3DX9Dxt, BlockBytesFollowTheFormat)
{
    EXPECT_EQ(DxtBlockBytes(D3DFMT_DXT1), 8u);
    EXPECT_EQ(DxtBlockBytes(D3DFMT_DXT3), 16u);
    EXPECT_EQ(DxtBlockBytes(D3DFMT_DXT5), 16u);
    EXPECT_EQ(DxtBlockBytes(D3DFMT_A8R8G8B8), 0u);
    uint8_t block[16] = {};
    uint32_t texels[16];
    Fill(texels, 0x12345678);
    EXPECT_FALSE(DecodeDxtBlock(D3DFMT_A8R8G8B8, block, texels));
    EXPECT_FALSE(EncodeDxtBlock(D3DFMT_R5G6B5, texels, 0xffff, block));
    EXPECT_EQ(texels[0], 0x12345678u);
}

TEST(D3DX9Dxt, ColoursOnTheBlockGridComeBackExactly)
{
    // Pure 5:6:5 colours with alpha each format keeps exactly: DXT1 opaque,
    // DXT3 a multiple of 17, DXT5 an end point of its alpha ramp.
    struct Case
    {
        D3DFORMAT format;
        uint32_t first, second;
    };
    const Case cases[] = {
        {D3DFMT_DXT1, 0xffff0000, 0xff0000ff},
        {D3DFMT_DXT3, 0x88ff0000, 0x1100ff00},
        {D3DFMT_DXT5, 0xc0ffffff, 0x20000000},
    };
    for (const Case& c : cases)
    {
        uint32_t in[16], out[16];
        for (int i = 0; i < 16; ++i)
            in[i] = (i % 3 == 0) ? c.first : c.second;
        uint8_t block[16];
        ASSERT_TRUE(EncodeDxtBlock(c.format, in, 0xffff, block));
        ASSERT_TRUE(DecodeDxtBlock(c.format, block, out));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(out[i], in[i]) << c.format << " texel " << i;
    }
}

TEST(D3DX9Dxt, HandMadeBlocksDecodeToTheirEndPoints)
{
    uint32_t out[16];
    // DXT1, four-colour mode (c0 > c1): red and blue end points; texel 0
    // takes index 0, texel 1 index 1.
    const uint8_t fourColours[8] = {0x00, 0xf8, 0x1f, 0x00, 0x04, 0x00, 0x00, 0x00};
    ASSERT_TRUE(DecodeDxtBlock(D3DFMT_DXT1, fourColours, out));
    EXPECT_EQ(out[0], 0xffff0000u);
    EXPECT_EQ(out[1], 0xff0000ffu);
    EXPECT_EQ(out[2], 0xffff0000u);
    // Three-colour mode (c0 <= c1): index 3 is transparent black.
    const uint8_t threeColours[8] = {0x1f, 0x00, 0x00, 0xf8, 0x03, 0x00, 0x00, 0x00};
    ASSERT_TRUE(DecodeDxtBlock(D3DFMT_DXT1, threeColours, out));
    EXPECT_EQ(out[0], 0x00000000u);
    EXPECT_EQ(out[1], 0xff0000ffu);
    // DXT3: explicit 4-bit alpha, texel 0 0xf, texel 1 0x3.
    const uint8_t explicitAlpha[16] = {0x3f, 0, 0, 0, 0, 0, 0, 0, 0xe0, 0x07, 0xe0, 0x07, 0, 0, 0, 0};
    ASSERT_TRUE(DecodeDxtBlock(D3DFMT_DXT3, explicitAlpha, out));
    EXPECT_EQ(out[0], 0xff00ff00u);
    EXPECT_EQ(out[1], 0x3300ff00u);
    EXPECT_EQ(out[2], 0x0000ff00u);
    // DXT5: alpha end points 255 and 0; texel 0 index 0, texel 1 index 1.
    const uint8_t rampAlpha[16] = {0xff, 0x00, 0x08, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
    ASSERT_TRUE(DecodeDxtBlock(D3DFMT_DXT5, rampAlpha, out));
    EXPECT_EQ(out[0], 0xffffffffu);
    EXPECT_EQ(out[1], 0x00ffffffu);
}

TEST(D3DX9Dxt, Dxt1TexelsUnderHalfAlphaBecomeTransparentBlack)
{
    uint32_t in[16], out[16];
    for (int i = 0; i < 16; ++i)
        in[i] = (i & 1) ? 0x7fff0000 : 0xff00ff00;
    uint8_t block[8];
    ASSERT_TRUE(EncodeDxtBlock(D3DFMT_DXT1, in, 0xffff, block));
    ASSERT_TRUE(DecodeDxtBlock(D3DFMT_DXT1, block, out));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], (i & 1) ? 0x00000000u : 0xff00ff00u) << "texel " << i;
}

TEST(D3DX9Dxt, TexelsOutsideTheMaskTakeNoPartInTheFit)
{
    // Only the top-left 2 x 2 texels belong to the picture; the rest are
    // noise that would pull the end points away.
    uint32_t in[16], out[16];
    for (int i = 0; i < 16; ++i)
        in[i] = 0xff000000u | (uint32_t(i) * 0x0b1d2f);
    const unsigned mask = 0x0033;
    for (int i : {0, 1, 4, 5})
        in[i] = (i == 0 || i == 5) ? 0xffff0000 : 0xff00ff00;
    uint8_t block[16];
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5})
    {
        ASSERT_TRUE(EncodeDxtBlock(format, in, mask, block));
        ASSERT_TRUE(DecodeDxtBlock(format, block, out));
        for (int i : {0, 1, 4, 5})
            EXPECT_EQ(out[i], in[i]) << format << " texel " << i;
    }
}
