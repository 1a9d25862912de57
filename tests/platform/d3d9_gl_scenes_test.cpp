// The layer's scenes drawn headless by `zptool d3d draw` against the
// reference images in tests/data/gfx. A scene that changes on purpose gets a
// new reference from the same command, run in the source tree:
//   build/tools/zptool/zptool d3d draw SCENE --out tests/data/gfx/SCENE.png

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// llvmpipe renders the same bits run to run; the margin covers rounding that
// another Mesa release may move by a step.
constexpr int kTolerance = 2;

// Returns the largest step in any one channel, alpha included: 200 against 197 gives 3, one more
// than the tolerance. It indexes b by the length of a, so the caller must first make sure that
// both have the same size.
int LargestDifference(const PngImage& a, const PngImage& b)
{
    int most = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        most = std::max(most, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return most;
}

} // namespace

namespace {

// Each name serves as the tool's argument and as the reference's file name. A failed ASSERT leaves
// only this helper, so the rest of that list is not drawn, while scenes listed in other tests
// still are.
void ExpectScenesMatchTheirReferences(std::initializer_list<const char*> scenes)
{
    TempDir folder;
    for (const char* scene : scenes)
    {
        std::string out = folder.File(std::string(scene) + ".png");
        ToolResult run = RunZptool("d3d draw", std::string(scene) + " --out " + ShellQuote(out));
        ASSERT_EQ(run.code, 0) << scene << ": " << run.err;
        // Without "--size" a scene is drawn at 128 x 96, the size the references must have.
        EXPECT_NE(run.out.find(std::string(scene) + " 128x96\n"), std::string::npos) << run.out;
        PngImage drawn;
        PngImage reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, drawn, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gfx/" + scene + ".png", reference, error)) << error;
        // Both sizes are checked before the pixels, because LargestDifference reads the two images
        // at the same index.
        ASSERT_EQ(drawn.width, reference.width) << scene;
        ASSERT_EQ(drawn.height, reference.height) << scene;
        EXPECT_LE(LargestDifference(drawn, reference), kTolerance) << scene;
    }
}

} // namespace

TEST(GlScenes, EverySceneMatchesItsReference)
{
    // Covers the six scenes named here; the fixed-function, clip and mixed scenes have their own
    // tests below.
    ExpectScenesMatchTheirReferences({"clear", "formats", "texel", "states", "targets", "buffers"});
}

TEST(GlScenes, FixedFunctionStageAndLightScenesMatchTheirReferences)
{
    ExpectScenesMatchTheirReferences({"ffp-stages", "ffp-light", "ffp-texgen"});
}

TEST(GlScenes, FixedFunctionBlendFogClipAndMixedScenesMatchTheirReferences)
{
    ExpectScenesMatchTheirReferences({"ffp-blend", "ffp-fog", "clip", "mixed"});
}

TEST(GlScenes, TexelSceneMapsEveryTexelToItsPixel)
{
    TempDir folder;
    ToolResult run = RunZptool("d3d draw", "texel --out " + ShellQuote(folder.File("t.png")));
    ASSERT_EQ(run.code, 0) << run.err;
    // The scene compares its own pixels and prints the result. It has to be exact here, where the
    // comparison with a reference would let a difference of 2 pass.
    EXPECT_NE(run.out.find("texel maxdiff 0\n"), std::string::npos) << run.out;
}

TEST(GlScenes, ProbesPrintTheirPixelsAndTheSizeOptionSizesTheFrame)
{
    TempDir folder;
    // The probes are opposite corners: 39,29 is the last pixel of a 40 x 30 frame. The whole
    // output is compared, so the order of the lines counts too.
    ToolResult run = RunZptool("d3d draw", "clear --size 40x30 --out " + ShellQuote(folder.File("c.png")) +
                                               " --probe 0,0 --probe 39,29");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "clear 40x30\n0,0 FF0096FF\n39,29 FF0096FF\n");
}

TEST(GlScenes, TargetsReadBackWithTheTopRowFirst)
{
    TempDir folder;
    ToolResult run = RunZptool("d3d draw", "targets --out " + ShellQuote(folder.File("t.png")));
    ASSERT_EQ(run.code, 0) << run.err;
    // The stripe drawn along the top of level 0 is its first row read back.
    EXPECT_NE(run.out.find("targets readback top FFFFFFFF below FFC03030\n"), std::string::npos) << run.out;
}

TEST(GlScenes, BadArgumentsFailWithAReason)
{
    TempDir folder;
    std::string out = " --out " + ShellQuote(folder.File("x.png"));
    struct Case
    {
        std::string args;
        const char* reason;
    };
    // 200 lies beyond the default width of 128. "1x2" lacks the comma, and "-1,2" is refused as no
    // probe at all rather than as one outside the frame. The last row leaves out "--out".
    const Case cases[] = {
        {"nosuchscene" + out, "unknown scene"},
        {"clear --probe 200,1" + out, "outside"},
        {"clear --probe 1x2" + out, "no probe"},
        {"hlsl --probe 200,1" + out, "outside"},
        {"hlsl --probe -1,2" + out, "no probe"},
        {"clear --size 0x0" + out, "usage"},
        {"clear", "usage"},
    };
    for (const Case& c : cases)
    {
        ToolResult run = RunZptool("d3d draw", c.args);
        EXPECT_NE(run.code, 0) << c.args;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.args << ": " << run.err;
    }
    // The folders "missing/dir" are not created, so the scene is valid and only writing the
    // picture can fail.
    ToolResult unwritable = RunZptool("d3d draw", "clear --out " + ShellQuote(folder.File("missing/dir/x.png")));
    EXPECT_NE(unwritable.code, 0);
    EXPECT_NE(unwritable.err.find("cannot write"), std::string::npos) << unwritable.err;
}

// A probe is checked against the size the whole command line gives, wherever
// "--size" stands.
TEST(GlScenes, ProbesFollowTheSizeGivenAfterThem)
{
    TempDir folder;
    for (const char* scene : {"clear", "hlsl"})
    {
        // 200,90 is outside the default 128 x 96 but inside 256 x 128. Checking each probe as it
        // is read would refuse this line.
        ToolResult run = RunZptool("d3d draw", std::string(scene) + " --probe 200,90 --size 256x128 --out " +
                                                   ShellQuote(folder.File(std::string(scene) + ".png")));
        ASSERT_EQ(run.code, 0) << scene << ": " << run.err;
        // A search that may only match at position 0 tests the beginning of the output and leaves
        // the probed colour open.
        EXPECT_EQ(run.out.rfind(std::string(scene) + " 256x128\n200,90 ", 0), 0u) << run.out;
    }
}

TEST(GlScenes, InfoNamesTheRendererCapsAndModes)
{
    ToolResult run = RunZptool("d3d", "info");
    ASSERT_EQ(run.code, 0) << run.err;
    // The versions are shader model 2.0 for both stages. The line break at the end of each text
    // keeps "0x1" from matching a longer number such as "0x10".
    for (const char* line : {"VertexShaderVersion 0xfffe0200\n", "PixelShaderVersion 0xffff0200\n",
                             "MaxActiveLights 8\n", "MaxUserClipPlanes 6\n", "CursorCaps 0x1\n",
                             "desktop 1920x1080 60 Hz\n", "mode 1920x1080 60 Hz\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
    // The renderer's name depends on the machine, so only the label in front of it is checked.
    EXPECT_EQ(run.out.rfind("renderer ", 0), 0u) << run.out;
}
