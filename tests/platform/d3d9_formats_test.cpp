/*
 * Pins the format numbers, then checks the format table, the lookups by number and by name, the
 * sizes of locked levels and the test for compressed formats. The lookups must return entries of
 * the table itself, so they are compared by address. Level sizes follow two rules, one for formats
 * stored pixel by pixel and one for formats stored in 4 x 4 blocks.
 */
#include "platform/d3d9/d3d9_formats.h"

#include <gtest/gtest.h>

TEST(D3D9Formats, NumbersAreDirect3D9s)
{
    EXPECT_EQ(D3DFMT_A8R8G8B8, 21u);
    EXPECT_EQ(D3DFMT_X8R8G8B8, 22u);
    EXPECT_EQ(D3DFMT_R5G6B5, 23u);
    EXPECT_EQ(D3DFMT_A1R5G5B5, 25u);
    EXPECT_EQ(D3DFMT_A4R4G4B4, 26u);
    EXPECT_EQ(D3DFMT_A8, 28u);
    EXPECT_EQ(D3DFMT_D24S8, 75u);
    EXPECT_EQ(D3DFMT_D16, 80u);
    EXPECT_EQ(D3DFMT_INDEX16, 101u);
    EXPECT_EQ(D3DFMT_INDEX32, 102u);
    EXPECT_EQ(D3DFMT_R16F, 111u);
    EXPECT_EQ(D3DFMT_R32F, 114u);
    // Four-character codes, first character in the low byte.
    EXPECT_EQ(D3DFMT_DXT1, 0x31545844u);
    EXPECT_EQ(D3DFMT_DXT3, 0x33545844u);
    EXPECT_EQ(D3DFMT_DXT5, 0x35545844u);
}

TEST(D3D9Formats, TableIsAscendingAndEachNameFindsItsFormat)
{
    size_t count = 0;
    const D3DFormatInfo* formats = D3DFormats(count);
    // A format added to the table needs this count raised, and its entry must go where the
    // ascending order puts it.
    ASSERT_EQ(count, 15u);
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0)
        {
                // Strictly less, so a format listed twice fails as well.
                EXPECT_LT(formats[i - 1].format, formats[i].format) << formats[i].name;
        }
        EXPECT_EQ(FindD3DFormatByName(formats[i].name), &formats[i]);
        // The prefix D3DFMT_ has seven characters, so the pointer lands on the short name, and
        // both spellings must find the same entry.
        EXPECT_EQ(FindD3DFormatByName(formats[i].name + 7), &formats[i]) << "without the prefix";
        EXPECT_EQ(FindD3DFormat(formats[i].format), &formats[i]);
    }
    EXPECT_EQ(FindD3DFormatByName("DXT2"), nullptr);
    // Names are matched with their case. The prefix alone, tried next, leaves an empty name and
    // finds nothing.
    EXPECT_EQ(FindD3DFormatByName("dxt1"), nullptr);
    EXPECT_EQ(FindD3DFormatByName("D3DFMT_"), nullptr);
    EXPECT_EQ(FindD3DFormatByName(""), nullptr);
    EXPECT_EQ(FindD3DFormat(D3DFMT_UNKNOWN), nullptr);
    // 24 lies between R5G6B5 at 23 and A1R5G5B5 at 25 but is not in the table, so a lookup must
    // not settle for a neighbour.
    EXPECT_EQ(FindD3DFormat(static_cast<D3DFORMAT>(24)), nullptr);
}

TEST(D3D9Formats, LockedLevelSizeFollowsPixelAndBlockRules)
{
    struct Case
    {
        D3DFORMAT format;
        uint32_t width, height;
        uint32_t pitch, rows;
        uint64_t bytes;
    };
    // Pixel formats have a pitch of width times bytes per pixel with no padding: 7 pixels of
    // R5G6B5 take 14 bytes, not 16. For block formats, rows counts rows of blocks: DXT1 at 5 x 5
    // needs 2 x 2 blocks of 8 bytes, so pitch 16, 2 rows and 32 bytes.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 256, 256, 1024, 256, 262144},
        {D3DFMT_X8R8G8B8, 3, 5, 12, 5, 60},
        {D3DFMT_R5G6B5, 7, 3, 14, 3, 42},
        {D3DFMT_A1R5G5B5, 1, 1, 2, 1, 2},
        {D3DFMT_A4R4G4B4, 640, 480, 1280, 480, 614400},
        {D3DFMT_A8, 5, 9, 5, 9, 45},
        {D3DFMT_R16F, 3, 3, 6, 3, 18},
        {D3DFMT_R32F, 3, 3, 12, 3, 36},
        {D3DFMT_D16, 800, 600, 1600, 600, 960000},
        {D3DFMT_D24S8, 800, 600, 3200, 600, 1920000},
        {D3DFMT_INDEX16, 9, 1, 18, 1, 18},
        {D3DFMT_INDEX32, 9, 1, 36, 1, 36},
        {D3DFMT_DXT1, 256, 256, 512, 64, 32768},
        {D3DFMT_DXT3, 256, 256, 1024, 64, 65536},
        {D3DFMT_DXT5, 64, 32, 256, 8, 2048},
        // Odd sides round up to whole blocks.
        {D3DFMT_DXT1, 5, 5, 16, 2, 32},
        {D3DFMT_DXT5, 13, 6, 64, 2, 128},
        {D3DFMT_DXT3, 4, 9, 16, 3, 48},
        // Levels under a block's side lock as one whole block.
        {D3DFMT_DXT1, 2, 2, 8, 1, 8},
        {D3DFMT_DXT1, 1, 1, 8, 1, 8},
        {D3DFMT_DXT3, 2, 1, 16, 1, 16},
        {D3DFMT_DXT5, 1, 2, 16, 1, 16},
        {D3DFMT_DXT5, 8, 1, 32, 1, 32},
    };
    for (const Case& c : cases)
    {
        D3DLevelSize size;
        ASSERT_TRUE(D3DLockedLevelSize(c.format, c.width, c.height, size))
            << FindD3DFormat(c.format)->name << " " << c.width << "x" << c.height;
        EXPECT_EQ(size.pitch, c.pitch) << FindD3DFormat(c.format)->name << " " << c.width << "x" << c.height;
        EXPECT_EQ(size.rows, c.rows) << FindD3DFormat(c.format)->name << " " << c.width << "x" << c.height;
        EXPECT_EQ(size.bytes, c.bytes) << FindD3DFormat(c.format)->name << " " << c.width << "x" << c.height;
    }
}

TEST(D3D9Formats, LockedLevelSizeRefusesUnknownFormatsEmptyLevelsAndHugePitches)
{
    D3DLevelSize size;
    EXPECT_FALSE(D3DLockedLevelSize(D3DFMT_UNKNOWN, 4, 4, size));
    EXPECT_FALSE(D3DLockedLevelSize(static_cast<D3DFORMAT>(24), 4, 4, size));
    EXPECT_FALSE(D3DLockedLevelSize(D3DFMT_A8R8G8B8, 0, 4, size));
    EXPECT_FALSE(D3DLockedLevelSize(D3DFMT_DXT1, 4, 0, size));
    // 0x40000000 pixels of 4 bytes make 2^32, one more than a 32-bit pitch can hold. One pixel
    // less gives 0xFFFFFFFC, which still fits.
    EXPECT_FALSE(D3DLockedLevelSize(D3DFMT_A8R8G8B8, 0x40000000u, 1, size));
    ASSERT_TRUE(D3DLockedLevelSize(D3DFMT_A8R8G8B8, 0x3FFFFFFFu, 3, size));
    EXPECT_EQ(size.pitch, 0xFFFFFFFCu);
    EXPECT_EQ(size.bytes, uint64_t(0xFFFFFFFCu) * 3) << "bytes are counted in 64 bits";
}

TEST(D3D9Formats, OnlyTheBlockFormatsAreCompressed)
{
    size_t count = 0;
    const D3DFormatInfo* formats = D3DFormats(count);
    for (size_t i = 0; i < count; ++i)
    {
        bool block = formats[i].format == D3DFMT_DXT1 || formats[i].format == D3DFMT_DXT3 ||
                     formats[i].format == D3DFMT_DXT5;
        EXPECT_EQ(IsCompressedFormat(formats[i].format), block) << formats[i].name;
        // A block holds 16 pixels.
        if (block)
        {
                // Checked in bits: DXT1 has 8 bytes * 8 = 64 = 4 bits * 16 pixels, and DXT3 and
                // DXT5 have 16 * 8 = 128 = 8 * 16.
                EXPECT_EQ(formats[i].blockBytes * 8, formats[i].bitsPerPixel * 16) << formats[i].name;
        }
    }
    // A format outside the table counts as not compressed, so callers need no lookup of their own
    // first.
    EXPECT_FALSE(IsCompressedFormat(D3DFMT_UNKNOWN));
}
