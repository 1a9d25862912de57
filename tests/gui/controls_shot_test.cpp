// The sample controls layout drawn by zptool gui shot on llvmpipe and
// compared with its reference images: plain, with the first panel of the
// panel stack closed, and with a frame of the sample clip in the video window.

#include "gui_shot_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ControlsShot, SampleControlsMatchTheirReferenceImages)
{
    TempDir dir;
    const std::vector<SampleShot> shots = {
        {"controls", ""},
        {"controls_closed", "send ID_C_PANELS 9403 0 0\n"},
        // Ten 20 ms frames of the clip on the script's clock.
        {"controls_video", "video \"Resources\\Video\\Logo.wmv\" ID_C_VIDEO\nframe 10\n"},
    };
    ExpectSampleShotsMatch(dir, "controls.rs", "controls_events.txt", shots);
}
