// zptool gfx shot of quads drawn with the sample xshader graphs, compared
// with its reference picture.

#include "graphics/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace graphics_test {
namespace {

// A textured, a normal-mapped and lit, and a lit reflecting quad from the
// sample graphs, under one main light, on the GL back end.
TEST(XShaderBlocksTool, ShotMatchesItsReferenceImageOnGl)
{
    TempDir folder;
    const std::string out = folder.File("xshaderblocks.png");
    ToolResult result = RunZptool("gfx", "shot xshaderblocks --size 240x160 --backend gl --out " + ShellQuote(out) +
                                             " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.err.find("shader error"), std::string::npos) << result.err;
    PngImage shot;
    PngImage reference;
    ASSERT_TRUE(ReadPng(out, shot));
    ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/xshaderblocks_240x160.png", reference));
    EXPECT_LE(MaxChannelDifference(shot, reference), 2);
    // Each cell is drawn (not the clear colour of the corner) and differs
    // from its neighbours.
    auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &shot.rgba[(size_t(y) * shot.width + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> background = at(2, 2);
    const std::vector<int> cells[3] = {at(40, 80), at(120, 80), at(200, 80)};
    for (const std::vector<int>& cell : cells)
        EXPECT_NE(cell, background);
    EXPECT_NE(cells[0], cells[1]);
    EXPECT_NE(cells[1], cells[2]);
}

} // namespace
} // namespace graphics_test
