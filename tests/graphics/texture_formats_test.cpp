/*
 * Checks the functions that turn texture format numbers into Direct3D formats, names and alpha
 * flags, add up the bytes of a mip chain, and handle powers of two. The tests need no device or
 * fixture: fixed inputs go in and exact values are expected back, edge cases such as 0 and unknown
 * formats included.
 */
#include "graphics/texture_formats/zp_texture_formats.h"

#include <gtest/gtest.h>

TEST(TextureFormats, NumbersMapToDirect3DFormatsNamesAndAlpha)
{
    struct Row
    {
        uint32_t number;
        D3DFORMAT d3d;
        const char* name;
        bool alpha;
    };
    const Row rows[] = {
        {0, D3DFMT_UNKNOWN, "unknown", false},     {1, D3DFMT_R5G6B5, "R5G6B5", false},
        {2, D3DFMT_A4R4G4B4, "A4R4G4B4", true},    {3, D3DFMT_A1R5G5B5, "A1R5G5B5", false},
        {4, D3DFMT_X8R8G8B8, "X8R8G8B8", false},   {5, D3DFMT_A8R8G8B8, "A8R8G8B8", true},
        {6, D3DFMT_DXT1, "DXT1", false},           {7, D3DFMT_DXT3, "DXT3", true},
        {8, D3DFMT_DXT5, "DXT5", true},            {9, D3DFMT_R32F, "unknown", false},
        {10, D3DFMT_R16F, "unknown", false},       {11, D3DFMT_UNKNOWN, "unknown", false},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(ToD3DFormat(row.number), row.d3d) << row.number;
        EXPECT_STREQ(TextureFormatName(row.number), row.name) << row.number;
        EXPECT_EQ(TextureFormatHasAlpha(row.number), row.alpha) << row.number;
    }
}

TEST(TextureFormats, LevelBytesSumQuartersWithoutBlockRounding)
{
    // Five levels at 4 bytes per pixel: 262144 + 65536 + 16384 + 4096 + 1024 = 349184.
    EXPECT_EQ(TextureLevelsBytes(5, 5, 256, 256), 349184u);
    EXPECT_EQ(TextureLevelsBytes(6, 1, 256, 256), 32768u);
    // A level count of -1 is sized as one level, not as a full chain, which would give 64 + 16 + 4
    // = 84.
    EXPECT_EQ(TextureLevelsBytes(5, -1, 4, 4), 64u);
    EXPECT_EQ(TextureLevelsBytes(11, 1, 4, 4), 0u);
    EXPECT_EQ(TextureLevelsBytes(0, 1, 4, 4), 0u);
    EXPECT_EQ(TextureLevelsBytes(9, 1, 4, 4), 64u);
    EXPECT_EQ(TextureLevelsBytes(10, 2, 4, 4), 32u + 8u);
    // DXT1 2 x 2: half a byte per pixel, no rounding up to a block.
    EXPECT_EQ(TextureLevelsBytes(6, 1, 2, 2), 2u);
}

TEST(TextureFormats, Direct3DFormatBytesKnowTheFloatFormats)
{
    // One byte per pixel, quartered per level: 64 + 16 + 4 + 1 = 85, with no minimum block size
    // for the small levels.
    EXPECT_EQ(TextureFormatBytes(D3DFMT_DXT5, 8, 8, 4), 85u);
    EXPECT_EQ(TextureFormatBytes(D3DFMT_R32F, 4, 4, 1), 64u);
    EXPECT_EQ(TextureFormatBytes(D3DFMT_R16F, 4, 4, 1), 32u);
    EXPECT_EQ(TextureFormatBytes(D3DFMT_A8R8G8B8, 4, 4, -1), 64u);
    EXPECT_EQ(TextureFormatBytes(D3DFMT_A8, 4, 4, 1), 0u);
}

TEST(TextureFormats, PowersOfTwo)
{
    EXPECT_EQ(HighestPowerOfTwo(300), 256u);
    EXPECT_EQ(HighestPowerOfTwo(1), 1u);
    EXPECT_EQ(HighestPowerOfTwo(0), 0u);
    EXPECT_EQ(HighestPowerOfTwo(0x80000001u), 0x80000000u);
    EXPECT_FALSE(IsPower2(0));
    EXPECT_TRUE(IsPower2(1));
    EXPECT_FALSE(IsPower2(6));
    EXPECT_TRUE(IsPower2(1024));
}
