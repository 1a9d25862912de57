// The sample controls layout drawn by zptool gui shot on llvmpipe and
// compared with its reference images: plain, with the first panel of the
// panel stack closed, and with a frame of the sample clip in the video window.

#include "gui_shot_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

TEST(ControlsShot, SampleControlsMatchTheirReferenceImages)
{
    TempDir dir;
    const std::string settings = SampleGuiEvents("controls_events.txt");
    ASSERT_FALSE(settings.empty());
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
        const std::string events = dir.Write(std::string(s.name) + ".txt", settings + s.extra);
        const std::string out = dir.File(std::string(s.name) + ".png");
        ToolResult result = RunGuiShot("controls.rs", "640x512", events, out);
        ASSERT_EQ(result.code, 0) << s.name << result.err;
        ASSERT_NO_FATAL_FAILURE(ExpectShotMatchesReference(out, std::string(s.name) + "_640x512.png", s.name));
    }
}
