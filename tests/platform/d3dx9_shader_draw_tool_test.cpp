// The programs of the "hlsl" scene drawn by zptool d3d draw on the gl back
// end, against its reference picture.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

// The "hlsl" scene of `zptool d3d draw` against its reference; a scene that
// changes on purpose gets a new one from the same command in the source tree:
//   build/tools/zptool/zptool d3d draw hlsl --out tests/data/gfx/hlsl.png
TEST(D3DXShaderScene, HlslSceneMatchesItsReference)
{
    TempDir folder;
    std::string out = folder.File("hlsl.png");
    ToolResult run = RunZptool("d3d draw", "hlsl --out " + ShellQuote(out) + " --probe 30,20");
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out.rfind("hlsl 128x96\n30,20 FF", 0), 0u) << run.out;
    PngImage drawn;
    PngImage reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, drawn, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gfx/hlsl.png", reference, error)) << error;
    ASSERT_EQ(drawn.width, reference.width);
    ASSERT_EQ(drawn.height, reference.height);
    int most = 0;
    for (size_t i = 0; i < drawn.rgba.size(); ++i)
        most = std::max(most, std::abs(int(drawn.rgba[i]) - int(reference.rgba[i])));
    // llvmpipe draws the same bits run to run; the margin covers a rounding step.
    EXPECT_LE(most, 2);
}
