// zptool video place|play: the plane path's placement, and videos played
// headless through the graphics service: the sample intro to its end, a name
// with no file, and the frames each path draws against their references.

#include "graphics/png_image.h"

#include "kit/clip_writer.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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
        RunZptool("video", "play 'Resources\\Video\\Intro.bik' --backend null --program " + SampleProgram());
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
    ToolResult result = RunZptool("video", "play 'Resources\\Video\\Missing.wmv' --backend null --program " + SampleProgram());
    EXPECT_EQ(result.code, 1);
    const std::string& out = result.out;
    size_t event = out.find("event Video Complete Missing.wmv\n");
    size_t failed = out.find("notify 4 0 0\nnotify 2 0 0\n");
    ASSERT_NE(event, std::string::npos) << out;
    ASSERT_NE(failed, std::string::npos) << out;
    EXPECT_LT(event, failed);
    EXPECT_NE(out.find("frames 0 shown 0 ended\n"), std::string::npos) << out;
}

TEST(ZptoolVideo, PlayKeepsTheUserFolderItIsGiven)
{
    TempDir dir;
    std::string args = "play 'Resources\\Video\\Intro.wmv' --backend null --frames 2 --documents " +
                       ShellQuote(dir.Path()) + " --program " + SampleProgram();
    ToolResult first = RunZptool("video", args);
    ASSERT_EQ(first.code, 0) << first.err;
    // The compiled shaders stay for the next run, as a player's do.
    std::FILE* cache = std::fopen(dir.File("My Games/Morvain Quorlith/shaders.cache").c_str(), "rb");
    ASSERT_NE(cache, nullptr);
    std::fclose(cache);
    ToolResult second = RunZptool("video", args);
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_NE(second.out.find("frames 2 shown 2 playing\n"), std::string::npos) << second.out;
    EXPECT_EQ(RunZptool("video", "play x.wmv --documents").code, 1);
}

// On gl a kept user folder also keeps the record of the programs the driver
// compiled, as the game's does: the next run makes them without compiling
// until they are drawn, and draws the same frame.
TEST(ZptoolVideo, PlayOnGlKeepsTheDriversProgramRecordInTheUserFolder)
{
    TempDir dir;
    std::string record = dir.File("My Games/Morvain Quorlith/gl_programs.cache");
    PngImage frames[2];
    for (int run = 0; run < 2; ++run)
    {
        std::string out = dir.File(run ? "second" : "first");
        ASSERT_EQ(std::system(("mkdir -p " + ShellQuote(out)).c_str()), 0);
        ToolResult result = RunZptool("video", "play 'Resources\\Video\\Intro.wmv' --backend gl --size 320x240 "
                                               "--frames 2 --every 2 --out-dir " + ShellQuote(out) + " --documents " +
                                                   ShellQuote(dir.Path()) + " --program " + SampleProgram());
        ASSERT_EQ(result.code, 0) << result.err << result.out;
        ASSERT_TRUE(ReadPng(out + "/frame_0002.png", frames[run]));
        std::FILE* file = std::fopen(record.c_str(), "rb");
        ASSERT_NE(file, nullptr) << "run " << run;
        std::fseek(file, 0, SEEK_END);
        EXPECT_GT(std::ftell(file), 0L);
        std::fclose(file);
    }
    EXPECT_EQ(MaxChannelDifference(frames[0], frames[1]), 0);
}

TEST(ZptoolVideo, PlayRefusesBadArguments)
{
    EXPECT_EQ(RunZptool("video", "play").code, 1);
    EXPECT_EQ(RunZptool("video", "play x.wmv --every 5").code, 1);
    EXPECT_EQ(RunZptool("video", "play x.wmv --out-dir /tmp").code, 1);
    EXPECT_EQ(RunZptool("video", "play x.wmv --frames 0").code, 1);
    EXPECT_EQ(RunZptool("video", "play x.wmv --backend vulkan").code, 1);
}

namespace {

constexpr int kTolerance = 20;

::testing::AssertionResult PixelIs(const PngImage& image, uint32_t x, uint32_t y, ClipColour want)
{
    const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
    if (std::abs(p[0] - want.r) <= kTolerance && std::abs(p[1] - want.g) <= kTolerance &&
        std::abs(p[2] - want.b) <= kTolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << x << "," << y << " got " << int(p[0]) << "," << int(p[1]) << ","
                                         << int(p[2]) << " want " << int(want.r) << "," << int(want.g) << ","
                                         << int(want.b);
}

// Plays a 160 x 96 clip of 12 frames on the gl back end in a 160 x 96 screen,
// keeping frames 5 and 10; checks what they show and compares frame 5 with
// its reference picture.
void CheckFramesDrawn(const std::string& clipName, const std::string& extra, const std::string& reference)
{
    TempDir dir;
    ClipSpec spec;
    spec.width = 160;
    spec.height = 96;
    spec.frames = 12;
    std::string error;
    ASSERT_TRUE(WriteClip(dir.File(clipName), spec, error)) << error;
    ToolResult result = RunZptool("video", "play " + ShellQuote(dir.File(clipName)) + " --backend gl --size 160x96 " +
                                               "--every 5 --out-dir " + ShellQuote(dir.Path()) + extra +
                                               " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    EXPECT_NE(result.out.find("shown 12 ended"), std::string::npos) << result.out;
    for (uint32_t frame : {5u, 10u})
    {
        PngImage image;
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04u.png", frame);
        ASSERT_TRUE(ReadPng(dir.File(name), image)) << name;
        ASSERT_EQ(image.width, 160u);
        ASSERT_EQ(image.height, 96u);
        // The upper rows take the frame's own colour, the rest stays grey.
        int changing = ClipChangingRows(96);
        for (uint32_t x : {8u, 80u, 150u})
        {
            EXPECT_TRUE(PixelIs(image, x, uint32_t(changing / 2), ClipFrameColour(frame - 1))) << name;
            EXPECT_TRUE(PixelIs(image, x, uint32_t(changing + (96 - changing) / 2), kClipStill)) << name;
        }
    }
    PngImage shot, want;
    ASSERT_TRUE(ReadPng(dir.File("frame_0005.png"), shot));
    ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/" + reference, want)) << reference;
    EXPECT_LE(MaxChannelDifference(shot, want), 2) << reference;
}

} // namespace

TEST(ZptoolVideo, StreamPathDrawsItsFramesOnGl)
{
    CheckFramesDrawn("clip.wmv", "", "video_stream_160x96.png");
}

TEST(ZptoolVideo, PlanePathDrawsItsFramesOnGl)
{
    CheckFramesDrawn("clip.bik", "", "video_planes_160x96.png");
}

TEST(ZptoolVideo, PlanePathDrawsItsFramesIntoTheSceneOnGl)
{
    CheckFramesDrawn("clip.bik", " --in-scene", "video_planes_160x96.png");
}

// A stream video that fills a screen of another size is stretched on the
// processor and copied into place; --filtered draws it filtered by the
// driver. Both show the same frame: a channel apart by at most 2 (where the
// driver's sample points round the other way), and in few places.
TEST(ZptoolVideo, StretchedStreamFrameIsTheDriversFilteredFrameOnGl)
{
    TempDir dir;
    ClipSpec spec;
    spec.width = 160;
    spec.height = 96;
    spec.frames = 12;
    std::string error;
    ASSERT_TRUE(WriteClip(dir.File("clip.wmv"), spec, error)) << error;
    struct Case
    {
        std::string name;
        std::string size;
    };
    // The sample intro (640 x 480) down into 400 x 300, the clip up by 2.5
    // (past its picture into the texture's black) into 400 x 240.
    const Case cases[] = {{"'Resources\\Video\\Intro.wmv'", "400x300"}, {ShellQuote(dir.File("clip.wmv")), "400x300"}};
    for (const Case& c : cases)
    {
        PngImage shots[2];
        for (int filtered = 0; filtered < 2; ++filtered)
        {
            std::string out = dir.File(filtered ? "filtered" : "stretched");
            ASSERT_EQ(std::system(("mkdir -p " + ShellQuote(out)).c_str()), 0);
            ToolResult result =
                RunZptool("video", "play " + c.name + " --backend gl --size " + c.size + " --frames 10 --every 10" +
                                       (filtered ? " --filtered" : "") + " --out-dir " + ShellQuote(out) +
                                       " --program " + SampleProgram());
            ASSERT_EQ(result.code, 0) << result.err << result.out;
            ASSERT_TRUE(ReadPng(out + "/frame_0010.png", shots[filtered])) << c.name;
        }
        ASSERT_EQ(shots[0].width, 400u);
        ASSERT_EQ(shots[0].height, 300u);
        EXPECT_LE(MaxChannelDifference(shots[0], shots[1]), 2) << c.name;
        size_t apart = 0, lit = 0;
        for (size_t i = 0; i < shots[0].rgba.size(); ++i)
        {
            apart += shots[0].rgba[i] != shots[1].rgba[i];
            lit += (i & 3) != 3 && shots[0].rgba[i] > 16;
        }
        EXPECT_LE(apart, shots[0].rgba.size() / 100) << c.name;
        // A frame was shown, not a cleared screen.
        EXPECT_GT(lit, shots[0].rgba.size() / 8) << c.name;
    }
}
