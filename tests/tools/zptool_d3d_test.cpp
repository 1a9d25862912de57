/*
 * Checks the tool's Direct3D tables and its size arithmetic by comparing printed lines with fixed
 * values. The table tests fix the number of lines and then samples by index, so a new row in the
 * middle shifts the ones behind it. The last test holds that a bad call prints nothing to the
 * standard output.
 */
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ZpToolD3D, StatesPrintNumberNameAndDefaultPerLine)
{
    ToolResult r = RunZptool("d3d", "states");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 103u);
    EXPECT_EQ(lines.front(), "7 D3DRS_ZENABLE 1");
    EXPECT_EQ(lines[8], "22 D3DRS_CULLMODE 3");
    EXPECT_EQ(lines[16], "34 D3DRS_FOGCOLOR 0");
    // Render states are 32-bit integers, so a float state prints its bits: 1065353216 is
    // 0x3F800000, which is 1.0.
    EXPECT_EQ(lines[19], "37 D3DRS_FOGEND 1065353216");
    EXPECT_EQ(lines[30], "60 D3DRS_TEXTUREFACTOR 4294967295");
    EXPECT_EQ(lines.back(), "209 D3DRS_BLENDOPALPHA 1");
}

TEST(ZpToolD3D, FormatsPrintNumberNameBitsAndBlockBytes)
{
    ToolResult r = RunZptool("d3d", "formats");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], "21 D3DFMT_A8R8G8B8 32 0");
    EXPECT_EQ(lines[2], "23 D3DFMT_R5G6B5 16 0");
    EXPECT_EQ(lines[5], "28 D3DFMT_A8 8 0");
    // The number is the four letters packed with the first in the lowest byte, 0x31545844. A 4 by
    // 4 block at 4 bits a pixel takes 8 bytes.
    EXPECT_EQ(lines[12], "827611204 D3DFMT_DXT1 4 8");
    EXPECT_EQ(lines[14], "894720068 D3DFMT_DXT5 8 16");
}

TEST(ZpToolD3D, LevelSizePrintsPitchRowsAndBytes)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    // Compressed sizes round up to 4 by 4 blocks: DXT5 at 13 by 6 is 4 blocks across and 2 down,
    // so 4 * 16 = 64 and 64 * 2 = 128. Plain rows get no padding: 7 pixels of 2 bytes stay 14.
    const Case cases[] = {
        {"level-size DXT1 2 2", "pitch 8 rows 1 bytes 8\n"},
        {"level-size D3DFMT_DXT5 13 6", "pitch 64 rows 2 bytes 128\n"},
        {"level-size A8R8G8B8 3 5", "pitch 12 rows 5 bytes 60\n"},
        {"level-size R5G6B5 7 3", "pitch 14 rows 3 bytes 42\n"},
        {"level-size A8 1 1", "pitch 1 rows 1 bytes 1\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool("d3d", c.args);
        EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(ZpToolD3D, BadArgumentsFailWithAMessage)
{
    // Names are case-sensitive, and a number must be positive, free of trailing characters and
    // within a signed int; 2147483648 is one too many.
    const char* cases[] = {
        "",
        "shapes",
        "states extra",
        "level-size DXT1 2",
        "level-size DXT1 2 2 2",
        "level-size DXT2 4 4",
        "level-size dxt1 4 4",
        "level-size DXT1 0 4",
        "level-size DXT1 4 -4",
        "level-size DXT1 4x 4",
        "level-size DXT1 '' 4",
        "level-size DXT1 99999999999 4",
        "level-size A8R8G8B8 2147483648 1",
    };
    for (const char* args : cases)
    {
        ToolResult r = RunZptool("d3d", args);
        EXPECT_EQ(r.code, 1) << args;
        EXPECT_TRUE(r.out.empty()) << args;
        EXPECT_FALSE(r.err.empty()) << args;
    }
}
