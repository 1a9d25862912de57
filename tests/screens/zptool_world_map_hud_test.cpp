// The world-map HUD through zptool over the sample mission: resources,
// leader, town and daytime sign as the mission starts them, the attention
// states, the minimap's camera target, the fog button, escape to the game
// menu, the end-turn question by the setting; the hex under the mouse hovered
// off the HUD's windows; and the HUD drawn as its reference pictures, with a
// hovered hex and without, the leader outlined as the unit that acts.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

ToolResult RunHudScript(const std::string& script)
{
    TempDir dir;
    const std::string file = dir.Write("hud.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " --mission");
}

// The lines of the output that are not script events or warnings.
std::vector<std::string> HudLines(const std::string& out)
{
    std::vector<std::string> kept;
    for (const std::string& line : OutputLines(out))
        if (line.compare(0, 7, "script ") != 0 && line.compare(0, 5, "warn ") != 0)
            kept.push_back(line);
    return kept;
}

TEST(ZptoolWorldMapHud, TheSampleMissionShowsResourcesLeaderTownAndDaytime)
{
    const ToolResult r = RunHudScript("frames 2\ntext 1103\ntext 2001\ntext 1104\ntext 1513\ntext 1530\n"
                                      "text 1601\npic 1601\ndaytime 3\nframes 1\npic 1601\nquery 1113\n"
                                      "attention 1133\nattention 1112\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> want = {
        "text 1103 \"100\"",     "text 2001 \"+100\"", "text 1104 \"20\"",  "text 1513 \"Lord Aldric\"",
        "text 1530 \"Highmarch\"", "text 1601 \"Turn 1\"",
        "pic 1601 \"Resources\\Interface\\signs\\sign_afternoon.t\"",
        "pic 1601 \"Resources\\Interface\\signs\\sign_night.t\"", "query 1113 shown 0 enabled 1",
        "attention 1133 1", "attention 1112 0"};
    const std::vector<std::string> got = HudLines(r.out);
    const std::vector<std::string> tail(got.end() - std::ptrdiff_t(std::min(got.size(), want.size())), got.end());
    EXPECT_EQ(tail, want) << r.out;
}

TEST(ZptoolWorldMapHud, MinimapCornersAimTheCameraAtTheMapCorners)
{
    // The minimap window 1101 spans (10, 640) to (190, 820) in the layout.
    const ToolResult r = RunHudScript("clickat 10 640\ncamera\nclickat 189 819\ncamera\nclickat 5 5\ncamera\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> cameras;
    for (const std::string& line : HudLines(r.out))
        if (line.compare(0, 7, "camera ") == 0)
            cameras.push_back(line);
    ASSERT_EQ(cameras.size(), 3u) << r.out;
    EXPECT_EQ(cameras[0].substr(0, 24), "camera target 0.00 0.00 ") << "the top-left corner: x 0, z the map depth";
    EXPECT_NE(cameras[0], "camera target 0.00 0.00 0.00");
    EXPECT_EQ(cameras[2], cameras[1]) << "a click off the minimap leaves the camera";
}

TEST(ZptoolWorldMapHud, EscapeOpensTheGameMenuAndEndTurnAsksByTheSetting)
{
    const ToolResult menu = RunHudScript("frames 2\nescape\n");
    ASSERT_EQ(menu.code, 0) << menu.out << menu.err;
    EXPECT_NE(menu.out.find("open GameMenuInterface\n"), std::string::npos) << menu.out;

    const ToolResult asks = RunHudScript("set bConfirmEndTurn=1\nframes 1\nclick 1112\n");
    ASSERT_EQ(asks.code, 0) << asks.out << asks.err;
    EXPECT_NE(asks.out.find("box 2 \"Question\" \"Some of your units can still move. End the turn?\""),
              std::string::npos)
        << asks.out;

    const ToolResult ends = RunHudScript("set bConfirmEndTurn=0\nframes 1\nclick 1112\n");
    ASSERT_EQ(ends.code, 0) << ends.out << ends.err;
    EXPECT_EQ(ends.out.find("box "), std::string::npos) << ends.out;
    EXPECT_NE(ends.out.find("script \"SideTurn\" \"legions\""), std::string::npos) << "the turn passed\n" << ends.out;
}

TEST(ZptoolWorldMapHud, TheHudOverTheSampleMissionDrawsAsItsReference)
{
    TempDir dir;
    const std::string out = dir.File("hud.png");
    const ToolResult r = RunZptool("screens", "shot WorldMapInterface --mission --program " + SampleProgram() +
                                                  " --out " + ShellQuote(out));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    PngImage shot, expected;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/screens/worldmap_hud_1280x1024.png", expected, error)) << error;
    const int difference = MaxChannelDifference(shot, expected);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
    // The leader, the unit the player acts with, glows in
    // "WorldCurrentUnitColor" (0xFF00FF80): bright green round his figure
    // on hex 64 at (640, 511), unlike the dark green of the hex rims.
    int glow = 0;
    for (uint32_t y = 420; y < 620; ++y)
        for (uint32_t x = 560; x < 720; ++x)
        {
            const uint32_t p = PngPixel(shot, x, y);
            const int r = int((p >> 16) & 0xFFu), g = int((p >> 8) & 0xFFu), b = int(p & 0xFFu);
            glow += g > 170 && g - r > 60 && b > 80 && g > b;
        }
    EXPECT_GT(glow, 100);
}

// On the sample mission's first frames the empire's leader stands on hex 64
// at (640, 511); hex 63 beside it is at (534, 448), hex 62 at (409, 492)
// ("zptool screens rect WorldMapInterface hex:63 --mission" prints them). The
// HUD's main panel 1130 spans the bottom rows from y 900, the minimap window
// 1101 (10, 640) to (190, 820); the map lies under both.
TEST(ZptoolWorldMapHud, TheHexUnderTheMouseIsHoveredOffTheHudsWindows)
{
    const ToolResult r = RunHudScript("frames 2\nhoverhex\nmouseat 534 448\nhoverhex\nmouseat 640 960\nhoverhex\n"
                                      "mouseat 409 492\nhoverhex\nmouseat 100 700\nhoverhex\nmouseat 640 511\n"
                                      "hoverhex\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> hovered;
    for (const std::string& line : HudLines(r.out))
        if (line.compare(0, 9, "hoverhex ") == 0)
            hovered.push_back(line);
    const std::vector<std::string> want = {"hoverhex -1", "hoverhex 63", "hoverhex -1",
                                           "hoverhex 62", "hoverhex -1", "hoverhex 64"};
    EXPECT_EQ(hovered, want) << r.out;
}

// The pixels of the box whose colour differs by more than the limit in a
// channel.
int CountChangedPixels(const PngImage& a, const PngImage& b, uint32_t left, uint32_t top, uint32_t right,
                       uint32_t bottom, int limit)
{
    int changed = 0;
    for (uint32_t y = top; y < bottom; ++y)
        for (uint32_t x = left; x < right; ++x)
        {
            const uint32_t p = PngPixel(a, x, y), q = PngPixel(b, x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(int((p >> shift) & 0xFFu) - int((q >> shift) & 0xFFu)) > limit)
                {
                    ++changed;
                    break;
                }
        }
    return changed;
}

TEST(ZptoolWorldMapHud, TheHoveredHexDrawsAsItsReference)
{
    TempDir dir;
    const std::string script = dir.Write("hover.txt", "mouseat 534 448\n");
    const std::string out = dir.File("hover.png");
    const ToolResult r = RunZptool("screens", "shot WorldMapInterface --mission --program " + SampleProgram() +
                                                  " --script " + ShellQuote(script) + " --out " + ShellQuote(out));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    PngImage shot, expected, unmarked;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/screens/worldmap_hover_1280x1024.png", expected, error))
        << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/screens/worldmap_hud_1280x1024.png", unmarked, error)) << error;
    const int difference = MaxChannelDifference(shot, expected);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
    // The mark: around hex 63 (left of the leader's figure) a ring of the
    // box differs from the picture without a hovered hex.
    ASSERT_EQ(MaxChannelDifference(shot, unmarked) >= 0, true) << "pictures of one size";
    EXPECT_GT(CountChangedPixels(shot, unmarked, 460, 395, 600, 505, 30), 3000);
}

} // namespace
