// zptool gfx xshader: the block classes, the defines, a variant's selection
// and shared loads, a second build served from the cache, and the shot of
// the sample graphs against its reference picture.

#include "graphics/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace graphics_test {
namespace {

// Drives the xshader commands of zptool as a command-line user would, by running the tool and
// checking its exit code, printed lines and written picture. Tests that need a folder make their
// own TempDir, so no test relies on another having run. Order matters only inside the cache test,
// where the first build fills what the second one reads. The null backend serves the text checks,
// while the picture test needs gl because it compares real pixels.
TEST(XShaderTool, BlocksDefinesSelectAndLoad)
{
    ToolResult blocks = RunZptool("gfx", "xshader blocks");
    EXPECT_EQ(blocks.code, 0);
    // Every class once, by class name and display name.
    const std::vector<std::string> lines = OutputLines(blocks.out);
    EXPECT_EQ(lines.size(), 41u);
    // A set drops repeats, so equal sizes prove that no line occurs twice.
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), lines.size());
    // Whole lines are compared, so both names must match exactly. The display name can't be
    // derived from the class name: ZPXSBlockShadowColor shows ShadowColor2 while
    // ZPXSBlockShadowColor2 shows ShadowColor.
    for (const char* line : {"ZPXSBlockNormal Normal", "ZPXSBlockMesh Mesh", "ZPXSBlockConst ConstValue",
                             "ZPXSBlockPixelLighting PixelLiting", "ZPXSBlockPlanar2 Planar2Uv",
                             "ZPXSBlockEnvironmentReflection Environment",
                             "ZPXSBlockTextureRGBA_CxCxCx1 TextureRGBA_CxCxCx1", "ZPXSBlockWater Water",
                             "ZPXSBlockShadowMap ShadowMap", "ZPXSBlockShadowColor ShadowColor2",
                             "ZPXSBlockShadowColor2 ShadowColor", "ZPXSBlockTransparent Transparent"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    ToolResult defines = RunZptool("gfx", "xshader defines 18 0");
    EXPECT_EQ(defines.out, "BONES18, POINT_LIGHTS0\n");
    const std::string program = " --program " + SampleProgram() + " --backend null";
    // The results fit an index of lp * 5 + wov into ten graphs: 1 * 5 + 4 gives 9, and 1 * 5 + 5
    // gives 10, which is past the end. With lp 0, wov 5 still yields graph 5, so the index is
    // limited and not wov by itself.
    for (auto [args, out] : {std::pair<std::string, std::string>{"--lp 1 --wov 4", "graph 9\n"},
                             {"--lp 1 --wov 5", "graph none\n"},
                             {"--lp 0 --wov 5", "graph 5\n"}})
    {
        ToolResult select = RunZptool("gfx", "xshader select 'system\\xshader\\vertexcolor.xshader' " + args + program);
        EXPECT_EQ(select.code, 0) << select.err;
        EXPECT_EQ(select.out, out) << args;
    }
    // The two paths differ in letter case and in a doubled backslash, which the single quotes pass
    // through the shell untouched. Both must reduce to one key, so the second load raises the
    // count to 2 instead of creating another entry.
    ToolResult load = RunZptool("gfx", "xshader load 'System\\xshader\\NoFog.xshader' "
                                       "'system\\\\xshader\\nofog.xshader'" + program);
    EXPECT_EQ(load.out, "system\\xshader\\nofog.xshader refcount 1\nsystem\\xshader\\nofog.xshader refcount 2\n");
}

TEST(XShaderTool, ASecondBuildIsServedFromTheCache)
{
    TempDir documents;
    const std::string args = "xshader build 'system\\xshader\\skinned.xshader' --program " +
                             SampleProgram() + " --backend null --documents " + ShellQuote(documents.Path());
    // The documents folder is new, so this run has to compile everything. The next run gets
    // identical arguments, including that folder.
    ToolResult first = RunZptool("gfx", args);
    ASSERT_EQ(first.code, 0) << first.err;
    ToolResult second = RunZptool("gfx", args);
    ASSERT_EQ(second.code, 0) << second.err;
    // The counts go to stderr, which leaves stdout identical whether shaders were compiled or
    // cached.
    EXPECT_EQ(first.out, second.out);
    std::vector<std::string> lines = OutputLines(second.out);
    // An assertion, because the checks below index up to lines[12].
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "lp 0 wov 0 vs ok ps ok");
    EXPECT_EQ(lines[9], "lp 1 wov 4 vs ok ps ok");
    EXPECT_EQ(lines[10], "vs mWorldTranspose c0");
    EXPECT_EQ(lines[12], "flags transparent 0 alphatest 0 additive 0 contourmin 0 extension 0");
    EXPECT_NE(first.err.find("shaders 32 compiled, 0 cache hit"), std::string::npos) << first.err;
    EXPECT_NE(second.err.find("shaders 0 compiled, 32 cache hit"), std::string::npos) << second.err;
}

// Six sample graphs, one quad each: vertex colour, blended, a Normal blend,
// a vertex constant, wind and scrolling, and a skinned mesh of two bones.
TEST(XShaderTool, SampleGraphsShotMatchesItsReferenceImageOnGl)
{
    TempDir folder;
    const std::string out = folder.File("xshaders.png");
    ToolResult result = RunZptool("gfx", "shot xshaders --size 240x160 --backend gl --out " + ShellQuote(out) +
                                             " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot;
    PngImage reference;
    ASSERT_TRUE(ReadPng(out, shot));
    ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/xshaders_240x160.png", reference));
    // Allows each channel to be off by up to 2 of 255.
    EXPECT_LE(MaxChannelDifference(shot, reference), 2);
    auto near = [&](uint32_t x, uint32_t y, int r, int g, int b) {
        // Four bytes per pixel, row by row: at width 240, pixel (40, 120) starts at byte (120 *
        // 240 + 40) * 4 = 115360.
        const uint8_t* p = &shot.rgba[(size_t(y) * shot.width + x) * 4];
        EXPECT_NEAR(p[0], r, 3) << x << "," << y;
        EXPECT_NEAR(p[1], g, 3) << x << "," << y;
        EXPECT_NEAR(p[2], b, 3) << x << "," << y;
    };
    // The constant (0.8, 0.5, 0.2) and the scrolled coordinate (0.5, 0.5)
    // + (0.25, 0.5) as red and green.
    near(40, 120, 204, 128, 51);
    // Red is 0.75 * 255 = 191.25, and green is 1.0, which must stay at 255 and not wrap round to
    // 0.
    near(120, 120, 191, 255, 0);
}

} // namespace
} // namespace graphics_test
