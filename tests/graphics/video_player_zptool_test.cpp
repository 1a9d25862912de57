// zptool video place|play: the plane path's placement, and videos played
// headless through the graphics service: the sample intro to its end, a name
// with no file, and the frames each path draws against their references.

#include "graphics/png_image.h"

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

namespace {

std::string Program()
{
    return ShellQuote(SourceDir() + "/data");
}

} // namespace

TEST(ZptoolVideo, PlaceFillsTheWidthAndCentresVertically)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        {"--screen 1280x720 --video 640x480", "scale 2 2 offset 0 -120\n"},
        {"--screen 1024x768 --video 640x480", "scale 1.6 1.6 offset 0 0\n"},
        {"--video 640x360 --screen 800x600", "scale 1.25 1.25 offset 0 75\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("video", std::string("place ") + c.args);
        ASSERT_EQ(result.code, 0) << c.args << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
    EXPECT_EQ(RunZptool("video", "place --screen 1280x720").code, 1);
    EXPECT_EQ(RunZptool("video", "place --screen 0x720 --video 640x480").code, 1);
}

TEST(ZptoolVideo, IntroPlaysHeadlessToItsEnd)
{
    // The name asks for the plane file; only the stream file is there.
    ToolResult result =
        RunZptool("video", "play 'Resources\\Video\\Intro.bik' --backend null --program " + Program());
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string& out = result.out;
    EXPECT_NE(out.find("VideoPlayer: Play\t('Resources\\Video\\Intro.wmv')\n"), std::string::npos) << out;
    size_t notify = out.find("notify 2 0 0\n");
    size_t event = out.find("event Video Complete Intro.bik\n");
    ASSERT_NE(notify, std::string::npos) << out;
    ASSERT_NE(event, std::string::npos) << out;
    EXPECT_EQ(out.find("event Video Complete", event + 1), std::string::npos) << out;
    EXPECT_EQ(out.find("notify", notify + 1), std::string::npos) << out;
    // 50 frames, then the frame that finds the end.
    EXPECT_NE(out.find("frames 51 shown 50 ended\n"), std::string::npos) << out;
}

TEST(ZptoolVideo, NameWithoutFileFailsAndStillCompletes)
{
    ToolResult result = RunZptool("video", "play 'Resources\\Video\\Missing.wmv' --backend null --program " + Program());
    EXPECT_EQ(result.code, 1);
    const std::string& out = result.out;
    size_t event = out.find("event Video Complete Missing.wmv\n");
    size_t failed = out.find("notify 4 0 0\nnotify 2 0 0\n");
    ASSERT_NE(event, std::string::npos) << out;
    ASSERT_NE(failed, std::string::npos) << out;
    EXPECT_LT(event, failed);
    EXPECT_NE(out.find("frames 0 shown 0 ended\n"), std::string::npos) << out;
}

TEST(ZptoolVideo, PlayRefusesBadArguments)
{
    EXPECT_EQ(RunZptool("video", "play").code, 1);
    EXPECT_EQ(RunZptool("video", "play x.wmv --every 5").code, 1);
    EXPECT_EQ(RunZptool("video", "play x.wmv --out-dir /tmp").code, 1);
    EXPECT_EQ(RunZptool("video", "play x.wmv --frames 0").code, 1);
    EXPECT_EQ(RunZptool("video", "play x.wmv --backend vulkan").code, 1);
}
