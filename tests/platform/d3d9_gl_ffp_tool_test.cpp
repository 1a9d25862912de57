// zptool d3d ffp-pixel: one pixel of the fixed-function stages, printed.
#include "d3d9_gl_ffp_fixture.h"

#include "support/zptool_runner.h"

#include <cstdio>
#include <string>

namespace {

// Returns eight uppercase digits and a newline, which is the whole of what the tool is expected to
// print for a drawn pixel: 0x8000FF00 becomes "8000FF00\n".
std::string Hex(D3DCOLOR c)
{
    // Eight digits, the newline and the terminator take ten bytes, so snprintf never cuts the text
    // short.
    char text[16];
    std::snprintf(text, sizeof text, "%08X\n", unsigned(c));
    return text;
}

} // namespace

TEST(GlFfpPixelTool, PrintsThePixelOfTheStagesGiven)
{
    const D3DCOLOR diffuse = 0xC0804020;
    const D3DCOLOR texture = 0x60FF8010;
    ToolResult run = RunZptool("d3d ffp-pixel", "--diffuse C0804020 --texture 60FF8010 "
                                                "--stage 0 colorop MODULATE TEXTURE DIFFUSE "
                                                "--stage 0 alphaop SELECTARG1 'TEXTURE|COMPLEMENT' CURRENT");
    ASSERT_EQ(run.code, 0) << run.err;
    FfpColor d = Unpack(diffuse), t = Unpack(texture);
    // The colour is the product and the alpha is the inverted texture alpha: 0x60 turns into 0x9F.
    // The diffuse alpha 0xC0 must not show up anywhere.
    FfpColor wanted{d[0] * t[0], d[1] * t[1], d[2] * t[2], 1.0f - t[3]};
    EXPECT_EQ(run.out, Hex(Pack(wanted)));
}

TEST(GlFfpPixelTool, AlphaReplicateAndTheTextureFactor)
{
    ToolResult run = RunZptool("d3d ffp-pixel", "--tfactor 80102030 --diffuse FF000000 "
                                                "--stage 0 colorop ADD 'TFACTOR|ALPHAREPLICATE' TFACTOR "
                                                "--stage 0 alphaop SELECTARG2 TFACTOR DIFFUSE");
    ASSERT_EQ(run.code, 0) << run.err;
    FfpColor f = Unpack(0x80102030);
    // The factor's alpha 0x80 is added to each of its own channels, giving 0x90, 0xA0 and 0xB0, so
    // no sum saturates. Alpha takes the second argument, the opaque diffuse, and not the factor's
    // 0x80.
    FfpColor wanted{f[3] + f[0], f[3] + f[1], f[3] + f[2], 1.0f};
    EXPECT_EQ(run.out, Hex(Pack(wanted)));
}

TEST(GlFfpPixelTool, AlphaTestFailureIsReportedAsDiscarded)
{
    // Alpha 0x40 is exactly 64, and GREATER fails on equality. The second run uses 0x41 against
    // the same reference written in hexadecimal, so both notations have to be understood.
    ToolResult run = RunZptool("d3d ffp-pixel", "--diffuse 40FFFFFF --stage 0 alphaop SELECTARG1 DIFFUSE CURRENT "
                                                "--alphatest GREATER 64");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "discarded\n");
    run = RunZptool("d3d ffp-pixel", "--diffuse 41000000 --stage 0 alphaop SELECTARG1 DIFFUSE CURRENT "
                                     "--alphatest GREATER 0x40");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "41000000\n") << "black but drawn";
}

TEST(GlFfpPixelTool, AnUntexturedQuadIsAlphaTestedWithItsVertexAlpha)
{
    // Default stage states and no texture: the vertex alpha 0x80 is below 0x90.
    ToolResult run = RunZptool("d3d ffp-pixel", "--diffuse 8000ff00 --alphatest LESS 144");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "8000FF00\n");
    run = RunZptool("d3d ffp-pixel", "--diffuse 8000ff00 --alphatest GREATER 144");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "discarded\n");
}

TEST(GlFfpPixelTool, BadOptionsAreRefusedWithTheReason)
{
    // Each string holds one mistake: an unknown operation, a stage past the last, two sources
    // joined in one argument, a colour of five digits, an unknown comparison, a reference above
    // 255 and missing arguments.
    for (const char* args : {"--stage 0 colorop FROB TEXTURE DIFFUSE", "--stage 9 colorop ADD TEXTURE DIFFUSE",
                             "--stage 0 colorop ADD 'TEXTURE|DIFFUSE' DIFFUSE", "--diffuse 12345",
                             "--alphatest SOMETIMES 3", "--alphatest LESS 300", "--stage 0 colorop ADD"})
    {
        ToolResult run = RunZptool("d3d ffp-pixel", args);
        EXPECT_NE(run.code, 0) << args;
        // Only the prefix on the error stream is fixed here; the wording after it may change
        // freely.
        EXPECT_NE(run.err.find("ffp-pixel: "), std::string::npos) << args << ": " << run.err;
    }
}
