// zptool gfx loading-layout: the loading screen's layout on the command line.

#include "graphics/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// A program folder with the sample settings and no resources, so that the
// pictures hold only what the scenes make themselves (the texture manager's
// checker) whatever textures the sample data gains.
std::string SettingsOnlyProgram(const TempDir& folder)
{
    std::string program = folder.File("program");
    std::filesystem::create_directories(program);
    std::filesystem::create_directory_symlink(SourceDir() + "/data/System", program + "/System");
    return program;
}

const uint8_t* Pixel(const PngImage& image, uint32_t x, uint32_t y)
{
    return &image.rgba[(size_t(y) * image.width + x) * 4];
}

void ExpectPixelNear(const PngImage& image, uint32_t x, uint32_t y, int r, int g, int b)
{
    const uint8_t* p = Pixel(image, x, y);
    EXPECT_LE(std::abs(p[0] - r), 2) << x << "," << y;
    EXPECT_LE(std::abs(p[1] - g), 2) << x << "," << y;
    EXPECT_LE(std::abs(p[2] - b), 2) << x << "," << y;
}

} // namespace

TEST(ZptoolLoadingLayout, PrintsTheLayoutForTheScreenAndPicture)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        {"1024 768", "k 1.0000 s 0.7500 m 75 b 0 f 0.6035 left 203 right 821\n"},
        {"1920 1080", "k 1.1111 s 1.0547 m 57 b 48 f 0.9434 left 477 right 1443\n"},
        {"1280 1024 1024 512", "k 1.0000 s 1.0000 m 100 b 0 f 1.6094 left -184 right 1464\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("gfx", std::string("loading-layout ") + c.args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
}

TEST(ZptoolLoadingLayout, RefusesMissingOrBadSizes)
{
    for (const char* args : {"", "1024", "1024 768 512", "0 768", "1024 -1", "1024 768 64 x", "1e3 768"})
    {
        ToolResult result = RunZptool("gfx", std::string("loading-layout ") + args);
        EXPECT_EQ(result.code, 1) << args;
        EXPECT_NE(result.err.find("usage"), std::string::npos) << args;
    }
}

TEST(ZptoolLoadingLayout, SampleTextsHoldTheLoadingText)
{
    ToolResult result = RunZptool("translate", "--texts " + ShellQuote(SourceDir() + "/data/System/Texts") +
                                                   " --lang English str_splash_screen_text");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "L  o  a  d  i  n  g  .  .  .\n");
}

// Reference pictures drawn on gl: the loading screen at three quarters
// opacity over the frame, and overlays turned about their pivots with the
// software cursor.
TEST(ZptoolLoadingShots, LoadingAndOverlaysMatchTheirReferenceImagesOnGl)
{
    struct Case
    {
        const char* args;
        const char* reference;
    };
    const Case cases[] = {
        {"shot loading --size 320x240 --fade 0.75", "loading_320x240.png"},
        {"shot overlays --size 640x480", "overlays_640x480.png"},
    };
    TempDir folder;
    std::string program = SettingsOnlyProgram(folder);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.args);
        std::string out = folder.File(c.reference);
        ToolResult result = RunZptool("gfx", std::string(c.args) + " --backend gl --program " + ShellQuote(program) +
                                                 " --out " + ShellQuote(out));
        ASSERT_EQ(result.code, 0) << result.err;
        PngImage shot;
        PngImage reference;
        ASSERT_TRUE(ReadPng(out, shot));
        ASSERT_TRUE(ReadPng(SourceDir() + "/tests/data/graphics/" + c.reference, reference));
        EXPECT_LE(MaxChannelDifference(shot, reference), 2);
    }
}

TEST(ZptoolLoadingShots, LoadingPictureIsBlendedOverTheFrameInsideItsMargins)
{
    TempDir folder;
    std::string out = folder.File("loading.png");
    ToolResult result = RunZptool("gfx", "shot loading --size 320x240 --fade 0.75 --backend gl --program " +
                                             ShellQuote(SettingsOnlyProgram(folder)) + " --out " + ShellQuote(out));
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot;
    ASSERT_TRUE(ReadPng(out, shot));
    // 320 x 240: m = 23, the 256-pixel checker scaled to 194 x 194 from x = 63.
    ExpectPixelNear(shot, 5, 5, 0, 150, 255);
    ExpectPixelNear(shot, 62, 120, 0, 150, 255);
    // White and black at 0.75 over the frame's blue.
    ExpectPixelNear(shot, 100, 60, 191, 229, 255);
    ExpectPixelNear(shot, 200, 60, 0, 38, 64);
    ExpectPixelNear(shot, 160, 22, 0, 150, 255);
    ExpectPixelNear(shot, 160, 24, 191, 229, 255);
}

// The sample program's picture, border strips and text panel load, and on a
// 1024 x 768 screen (m = 75, picture from x = 203 to 821) the strips close
// the margins up to the picture and the panel sits on it.
TEST(ZptoolLoadingShots, SamplePanelsLoadAndFrameThePicture)
{
    TempDir folder;
    std::string out = folder.File("loading.png");
    ToolResult result = RunZptool("gfx", "shot loading --size 1024x768 --backend gl --program " +
                                             ShellQuote(SourceDir() + "/data") + " --out " + ShellQuote(out));
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out.find("[EE]"), std::string::npos) << result.out;
    PngImage shot;
    ASSERT_TRUE(ReadPng(out, shot));
    auto isFrame = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = Pixel(shot, x, y);
        return p[0] == 0 && p[1] == 150 && p[2] == 255;
    };
    auto brightness = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = Pixel(shot, x, y);
        return p[0] + p[1] + p[2];
    };
    // Beside the picture the frame shows; above, on and below it, not.
    EXPECT_TRUE(isFrame(100, 400));
    EXPECT_TRUE(isFrame(900, 400));
    // Rows a pixel clear of the screen's edges, where the strips meet the
    // picture and where the picture meets them.
    for (uint32_t y : {1u, 40u, 74u, 76u, 300u, 691u, 694u, 766u})
        for (uint32_t x : {204u, 512u, 820u})
            EXPECT_FALSE(isFrame(x, y)) << x << "," << y;
    // The strips are warmer than the picture; the panel is darker than it.
    EXPECT_GT(Pixel(shot, 512, 40)[0], Pixel(shot, 512, 300)[0]);
    EXPECT_GT(Pixel(shot, 512, 730)[0], Pixel(shot, 512, 300)[0]);
    EXPECT_LT(brightness(300, 560), brightness(300, 450));
}

TEST(ZptoolLoadingShots, FrameTextureThatDoesNotLoadIsReported)
{
    TempDir folder;
    std::string program = SettingsOnlyProgram(folder);
    std::string panels = program + "/Resources/Interface/Panels";
    std::filesystem::create_directories(panels);
    std::string sample = SourceDir() + "/data/Resources/Interface/Panels/";
    for (const char* name : {"loading_picture.t", "loading_border_bottom.t", "panel_loadingarena_textback.t"})
        std::filesystem::copy_file(sample + name, panels + "/" + name);
    folder.Write("program/Resources/Interface/Panels/loading_border_top.t", "TEX");
    ToolResult result = RunZptool("gfx", "shot loading --size 320x240 --backend gl --program " + ShellQuote(program) +
                                             " --out " + ShellQuote(folder.File("loading.png")));
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("[EE] cant read texture file header : Resources/Interface/Panels/loading_border_top.t"),
              std::string::npos)
        << result.out;
    for (const char* name : {"loading_picture.t", "loading_border_bottom.t", "panel_loadingarena_textback.t"})
        EXPECT_EQ(result.out.find(std::string("Panels/") + name), std::string::npos) << name << result.out;
}

TEST(ZptoolLoadingShots, HiddenOverlayNeverReachesTheFrame)
{
    TempDir folder;
    std::string out = folder.File("overlays.png");
    ToolResult result = RunZptool("gfx", "shot overlays --size 640x480 --backend gl --program " +
                                             ShellQuote(SettingsOnlyProgram(folder)) + " --out " + ShellQuote(out));
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot;
    ASSERT_TRUE(ReadPng(out, shot));
    for (uint32_t y = 0; y < shot.height; ++y)
        for (uint32_t x = 0; x < shot.width; ++x)
        {
            const uint8_t* p = Pixel(shot, x, y);
            ASSERT_FALSE(p[0] == 255 && p[1] == 0 && p[2] == 255) << x << "," << y;
        }
    // The red square turned about its own centre keeps that centre.
    ExpectPixelNear(shot, 360, 120, 0xd0, 0x30, 0x20);
    // The software cursor's checker at (400, 300).
    ExpectPixelNear(shot, 405, 305, 255, 255, 255);
}
