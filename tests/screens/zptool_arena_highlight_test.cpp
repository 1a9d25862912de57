// The outline of the active unit in the battle as "zptool screens shot"
// draws it over the sample mission: the leader attacks the raiders, Fight
// opens the arena and the raiders' leader, the first to act and played by
// the computer, glows in the enemy colour (0xFFFF4000) while the mouse
// rests on the field; with the mouse over the HUD's bottom pane nothing is
// outlined. The kernel steps 100 ms a frame so that the battle opens in few
// drawn frames.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Where the raiders stand when the battle HUD has been open for eight
// frames, on the 1280x1024 screen of the shot.
constexpr uint32_t kCropLeft = 1060, kCropTop = 440, kCropSize = 160;

PngImage Crop(const PngImage& image, uint32_t left, uint32_t top, uint32_t width, uint32_t height)
{
    PngImage out;
    if (left + width > image.width || top + height > image.height)
        return out;
    out.width = width;
    out.height = height;
    out.rgba.resize(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        std::copy_n(image.rgba.begin() + (size_t(top + y) * image.width + left) * 4, size_t(width) * 4,
                    out.rgba.begin() + size_t(y) * width * 4);
    return out;
}

// Pixels of the enemy outline's orange: strong red, some green, little blue.
// Nothing else on the sandy field near the raiders has that colour.
int CountOutlinePixels(const PngImage& image)
{
    int count = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
        {
            const uint32_t p = PngPixel(image, x, y);
            const int r = int((p >> 16) & 0xFFu), g = int((p >> 8) & 0xFFu), b = int(p & 0xFFu);
            count += r > 190 && r - g > 90 && g - b > 10 && b < 100;
        }
    return count;
}

PngImage ShootTheOpenedBattle(const char* mouse)
{
    TempDir dir;
    const std::string script =
        dir.Write("fight.txt", std::string("attack vale_raiders\nwait-open StartBattleInterface\nclick 4000\n"
                                           "wait-open ArenaInterface\nmouseat ") +
                                   mouse + "\nframes 8\n");
    const std::string out = dir.File("battle.png");
    const ToolResult r = RunZptool("screens", "shot WorldMapInterface --mission --step 100 --frames 1 --script " +
                                                  ShellQuote(script) + " --program " + SampleProgram() +
                                                  " --size 1280x1024 --out " + ShellQuote(out));
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("top ArenaInterface"), std::string::npos) << r.out;
    PngImage shot;
    std::string error;
    EXPECT_TRUE(ReadPngFile(out, shot, error)) << error;
    return Crop(shot, kCropLeft, kCropTop, kCropSize, kCropSize);
}

} // namespace

TEST(ZptoolArenaHighlight, TheActiveComputerUnitGlowsInTheEnemyColour)
{
    const PngImage shot = ShootTheOpenedBattle("640 600");
    ASSERT_EQ(shot.width, kCropSize);
    PngImage expected;
    std::string error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/screens/arena_active_outline_160x160.png", expected, error))
        << error;
    const int difference = MaxChannelDifference(shot, expected);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
    EXPECT_GT(CountOutlinePixels(shot), 150);
}

TEST(ZptoolArenaHighlight, NothingGlowsWhileTheMouseIsOverTheHud)
{
    const PngImage shot = ShootTheOpenedBattle("640 900");
    ASSERT_EQ(shot.width, kCropSize);
    EXPECT_EQ(CountOutlinePixels(shot), 0);
}
