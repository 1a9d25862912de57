/*
 * Drives the zptool command line as a user would and checks its exit code, its printed text and
 * the pictures it writes. The texture commands are compared with exact output lines, so a change
 * in wording breaks these tests too. The last test renders a whole scene and compares it with a
 * stored image.
 */
#include "graphics/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

namespace {

TEST(TextureZptool, SizeRulesAndPowersOfTwo)
{
    ToolResult bytes = RunZptool("texture", "bytes 5 5 256 256");
    ASSERT_EQ(bytes.code, 0) << bytes.err;
    // Five levels from 256 x 256 down to 16 x 16 hold 87296 pixels, at 4 bytes each.
    EXPECT_EQ(bytes.out, "349184\n");
    ToolResult dxt = RunZptool("texture", "d3dbytes D3DFMT_DXT5 8 8 4");
    ASSERT_EQ(dxt.code, 0) << dxt.err;
    // One byte per pixel over four levels: 64 + 16 + 4 + 1. Small levels are not rounded up to
    // whole 16-byte blocks.
    EXPECT_EQ(dxt.out, "85\n");
    ToolResult pow2 = RunZptool("texture", "pow2 300 1 0 6");
    ASSERT_EQ(pow2.code, 0) << pow2.err;
    EXPECT_EQ(pow2.out, "300 highest 256 ispow2 0\n1 highest 1 ispow2 1\n0 highest 0 ispow2 0\n"
                        "6 highest 4 ispow2 0\n");
    EXPECT_NE(RunZptool("texture", "d3dbytes D3DFMT_NOPE 8 8 1").code, 0);
    EXPECT_NE(RunZptool("texture", "bytes 5 x 4 4").code, 0);
}

TEST(TextureZptool, MakeCheckerProbesLevels)
{
    // Levels run from 0 to 4, so the last probe fails and sets the exit code, while the lines
    // before it are still printed.
    ToolResult result = RunZptool("texture", "make checker --probe 0,0 --probe 200,10 --probe 15,0,4 --probe 0,0,9");
    EXPECT_NE(result.code, 0);
    EXPECT_EQ(result.out, "256 x 256, 5 levels, X8R8G8B8, 349184 bytes\n0,0 FFFFFFFF\n200,10 FF000000\n"
                          "15,0 FF000000\n");
}

TEST(TextureZptool, MakeProceduralAppliesOperationsInOrderAndWritesAPicture)
{
    TempDir dir;
    std::string out = dir.File("p.png");
    ToolResult result = RunZptool("texture", "make procedural --size 8x4 --format 5 --fill-rgb 804020 --fill-alpha 100 "
                                             "--filter 4 1 --mips --probe 1,1 --probe 0,0,2 --out " +
                                                 ShellQuote(out));
    ASSERT_EQ(result.code, 0) << result.err;
    // Filter type 1 doubles the fill: 0x80 clamps to FF, 0x40 and 0x20 become 80 and 40, and alpha
    // 100 becomes C8. The size quarters per level: 128 + 32 + 8 + 2 = 170.
    EXPECT_EQ(result.out, "8 x 4, 4 levels, A8R8G8B8, 170 bytes\n1,1 C8FF8040\n0,0 C8FF8040\n");
    PngImage image;
    ASSERT_TRUE(ReadPng(out, image));
    EXPECT_EQ(image.width, 8u);
    EXPECT_EQ(image.height, 4u);
}
} // namespace

namespace {

TEST(TextureZptool, TexturesSceneMatchesItsReferenceImage)
{
    TempDir folder;
    std::string out = folder.File("textures.png");
    ToolResult result = RunZptool("gfx", "shot textures --size 640x272 --backend gl --out " + ShellQuote(out) +
                                             " --program " + ShellQuote(SourceDir() + "/data"));
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot;
    PngImage reference;
    ASSERT_TRUE(ReadPng(out, shot));
    ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/textures_640x272.png", reference));
    EXPECT_EQ(MaxChannelDifference(shot, reference), 0);
    auto pixel = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &shot.rgba[(size_t(y) * shot.width + x) * 4];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    // The checker's quarters, the first fill and the white rectangle.
    EXPECT_EQ(pixel(8, 8), 0xffffffu);
    EXPECT_EQ(pixel(8 + 200, 8 + 10), 0x000000u);
    EXPECT_EQ(pixel(272 + 5, 8 + 5), 0x804020u);
    EXPECT_EQ(pixel(272 + 4 * 72 + 20, 8 + 20), 0xffffffu);
}

} // namespace
