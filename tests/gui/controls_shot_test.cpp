// The sample controls layout drawn by zptool gui shot on llvmpipe and
// compared with its reference images: plain, with the first panel of the
// panel stack closed, and with a frame of the sample clip in the video window.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int MaxDifference(const PngImage& a, const PngImage& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return -1;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
    return worst;
}

} // namespace

TEST(ControlsShot, SampleControlsMatchTheirReferenceImages)
{
    TempDir dir;
    std::ifstream in(SourceDir() + "/data/System/Gui/controls_events.txt", std::ios::binary);
    std::stringstream settings;
    settings << in.rdbuf();
    ASSERT_FALSE(settings.str().empty());
    const struct
    {
        const char* name;
        const char* extra;
    } shots[] = {
        {"controls", ""},
        {"controls_closed", "send ID_C_PANELS 9403 0 0\n"},
        // Ten 20 ms frames of the clip on the script's clock.
        {"controls_video", "video \"Resources\\Video\\Logo.wmv\" ID_C_VIDEO\nframe 10\n"},
    };
    for (const auto& s : shots)
    {
        const std::string events = dir.Write(std::string(s.name) + ".txt", settings.str() + s.extra);
        const std::string out = dir.File(std::string(s.name) + ".png");
        ToolResult result = RunZptool("gui", "shot 'System\\Gui\\controls.rs' --styles 'System\\Gui\\styles.txt'"
                                             " --size 640x512 --frames 3 --events " +
                                                 ShellQuote(events) + " --program " +
                                                 ShellQuote(SourceDir() + "/data") + " --out " + ShellQuote(out));
        ASSERT_EQ(result.code, 0) << s.name << result.err;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gui/" + s.name + "_640x512.png", reference, error))
            << error;
        const int difference = MaxDifference(shot, reference);
        EXPECT_GE(difference, 0) << s.name;
        EXPECT_LE(difference, 8) << s.name;
    }
}
