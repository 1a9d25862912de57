// The zptool gfx commands that run the graphics service: start-up, the
// display modes, a device loss with its reset, and the clear scene against
// its reference picture on the null device and on OpenGL.

#include "graphics/device_loss_lines.h"
#include "graphics/png_image.h"

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

using namespace graphics_test;

TEST(ZptoolGfxNull, InitPrintsTheScreenAndThePublishedFigures)
{
    ToolResult result = RunZptool("gfx", "init --backend null --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out.compare(0, 7, "screen "), 0) << result.out;
    for (const char* name : {"\nVertexShaderVersion ", "\nPixelShaderVersion ", "\nMaxVertexBlendMatrixIndex 20\n",
                             "\nmax_dynamic_lights ", "\ntwosided_stencil "})
        EXPECT_NE(result.out.find(name), std::string::npos) << name << result.out;
    // The service's own textures are in the sample data: start-up logs no error.
    std::string errors;
    for (size_t at = result.out.find("[EE]"); at != std::string::npos; at = result.out.find("[EE]", at + 1))
        errors += result.out.substr(at, result.out.find('\n', at) + 1 - at);
    EXPECT_EQ(errors, "") << result.out;
}

TEST(ZptoolGfxNull, ModesListSizesOnceAndTheMultisampleLevels)
{
    ToolResult result = RunZptool("gfx", "modes --backend null --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find(" x "), std::string::npos);
    EXPECT_NE(result.out.find(" @ "), std::string::npos);
    EXPECT_NE(result.out.find("\nmultisample: 0"), std::string::npos) << result.out;
}

TEST(ZptoolGfxNull, LoseDeviceResetsInOrder)
{
    ToolResult result = RunZptool("gfx", "lose-device --backend null --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    std::string expected;
    for (const std::string& line : kLossLines)
        expected += (line.compare(0, 6, "event ") == 0 ? "" : "[WW] ") + line + "\n";
    expected += "frames 4 lost 0\n";
    EXPECT_EQ(result.out, expected);
}

namespace {

// gfx shot clear on a back end, two frames, compared with the one reference
// image of the scene; the picture goes to shot.
void ShootClearScene(const char* backend, const TempDir& folder, PngImage& shot)
{
    std::string out = folder.File("clear.png");
    ToolResult result = RunZptool("gfx", std::string("shot clear --size 64x48 --frames 2 --backend ") + backend +
                                             " --out " + ShellQuote(out) + " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage reference;
    ASSERT_TRUE(ReadPng(out, shot));
    ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/clear_64x48.png", reference));
    EXPECT_EQ(MaxChannelDifference(shot, reference), 0);
}

} // namespace

TEST(ZptoolGfxNull, ClearSceneMatchesItsReferenceImage)
{
    TempDir folder;
    PngImage shot;
    ASSERT_NO_FATAL_FAILURE(ShootClearScene("null", folder, shot));
    // The sample data's clear colour.
    EXPECT_EQ(shot.rgba[0], 0);
    EXPECT_EQ(shot.rgba[1], 150);
    EXPECT_EQ(shot.rgba[2], 255);
    EXPECT_EQ(RunZptool("gfx", "shot nothing --size 64x48 --backend null --out " + ShellQuote(folder.File("clear.png")) +
                                   " --program " + SampleProgram())
                  .code,
              1);
}

// The same scene drawn by the OpenGL back end (headless, llvmpipe) gives the
// same picture as the null device's read-back.
TEST(ZptoolGfxGl, ClearSceneMatchesTheSameReferenceImage)
{
    TempDir folder;
    PngImage shot;
    ShootClearScene("gl", folder, shot);
}
