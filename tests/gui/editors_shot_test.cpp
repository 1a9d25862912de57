// The sample editors layout drawn by zptool gui shot on llvmpipe and compared
// with its reference image; the technique preview's rows, with no model to
// draw, show the clear colour.

#include "gui_shot_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

TEST(EditorsShot, SampleEditorsMatchTheirReferenceImage)
{
    TempDir dir;
    const std::string out = dir.File("editors.png");
    ToolResult result =
        RunGuiShot("editors.rs", "640x512", SourceDir() + "/data/System/Gui/editors_events.txt", out);
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gui/editors_640x512.png", reference, error)) << error;
    ASSERT_EQ(shot.width, reference.width);
    ASSERT_EQ(shot.height, reference.height);
    ASSERT_EQ(shot.rgba.size(), reference.rgba.size());
    int worst = 0;
    for (size_t i = 0; i < shot.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(shot.rgba[i]) - int(reference.rgba[i])));
    EXPECT_LE(worst, 8);
    // The middle of each preview row: (L + 401, T + 114 + 118k) of the GUI's
    // 1280 x 1024, halved.
    for (int k = 0; k < 4; ++k)
    {
        const size_t x = 391, y = size_t(91 + 59 * k);
        const uint8_t* p = &shot.rgba[(y * size_t(shot.width) + x) * 4];
        EXPECT_EQ(int(p[0]), 0x64) << k;
        EXPECT_EQ(int(p[1]), 0x64) << k;
        EXPECT_EQ(int(p[2]), 0xff) << k;
    }
}
