// The mission's own pages drawn headless over the sample mission (gl on
// llvmpipe, 1280 x 1024): the briefing page's text area holds the mission's
// briefing, a help topic's video plays inside the help window with the
// panel around it, and an objective's notice line shows at the upper left.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct PageArea
{
    uint32_t left, top, right, bottom;
};

uint32_t PageLuma(uint32_t argb)
{
    return (((argb >> 16) & 0xff) * 3 + ((argb >> 8) & 0xff) * 6 + (argb & 0xff)) / 10;
}

// Pixels of the area darker than the limit.
int DarkPixels(const PngImage& image, const PageArea& area, uint32_t limit)
{
    int count = 0;
    for (uint32_t y = area.top; y < area.bottom; ++y)
        for (uint32_t x = area.left; x < area.right; ++x)
            count += PageLuma(PngPixel(image, x, y)) < limit;
    return count;
}

bool NearColour(uint32_t argb, uint32_t rgb, int tolerance)
{
    for (int shift : {16, 8, 0})
    {
        const int a = int((argb >> shift) & 0xff);
        const int b = int((rgb >> shift) & 0xff);
        if (a - b > tolerance || b - a > tolerance)
            return false;
    }
    return true;
}

ToolResult ShootPage(TempDir& dir, const std::string& game, const std::string& script, const std::string& png)
{
    const std::string file = dir.Write("page.txt", script);
    return RunZptool("screens", "shot WorldMapInterface " + game + " --program " + SampleProgram() + " --script " +
                                    ShellQuote(file) + " --out " + ShellQuote(png));
}

} // namespace

TEST(ZptoolMissionPages, TheBriefingPageShowsTheMissionsBriefingInItsTextArea)
{
    // The text area of the layout (240, 160)-(1040, 800) on the parchment
    // colour; the text is drawn in black from its top, a text that fits
    // shown at once. Without a mission the area stays empty.
    const PageArea firstLine{241, 161, 1039, 185};
    const PageArea below{241, 230, 1039, 799};
    for (bool mission : {true, false})
    {
        SCOPED_TRACE(mission ? "the sample mission" : "no mission");
        TempDir dir;
        const std::string png = dir.File("briefing.png");
        const ToolResult r = ShootPage(dir, mission ? "--mission" : "--bare",
                                       std::string(mission ? "wait-open WorldMapInterface\n" : "") +
                                           "open BriefingInterface\nframes 3\n",
                                       png);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        PngImage shot;
        std::string error;
        ASSERT_TRUE(ReadPngFile(png, shot, error)) << error;
        ASSERT_GE(shot.width, 1280u);
        EXPECT_TRUE(NearColour(PngPixel(shot, 1000, 700), 0xe8dcc0, 40)) << "the text area's own colour";
        const int text = DarkPixels(shot, firstLine, 90);
        if (mission)
            EXPECT_GT(text, 300) << "the briefing's first line";
        else
            EXPECT_EQ(text, 0);
        EXPECT_EQ(DarkPixels(shot, below, 90), 0) << "nothing below a text that fits";
    }
}

TEST(ZptoolMissionPages, AHelpVideoPlaysInsideTheHelpWindowWithThePanelShown)
{
    // The help panel at (140, 112)-(1140, 912); its video window at
    // (440, 168)-(1120, 552) in black, the video fitted inside it.
    TempDir dir;
    const std::string png = dir.File("help.png");
    const ToolResult r =
        ShootPage(dir, "--mission", "wait-open WorldMapInterface\nopen HelpInterface\nframes 5\nhelp\n", png);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("help topic 0 step -1 title \"The world map\" video \"$(Video)\\Intro.wmv\" mode 0 inwindow 1"),
              std::string::npos)
        << r.out;
    PngImage shot;
    std::string error;
    ASSERT_TRUE(ReadPngFile(png, shot, error)) << error;
    ASSERT_GE(shot.width, 1280u);
    // The panel's own colour beside the title and below the video; the
    // buttons' row, the lists' dark colour.
    for (const auto& at : {std::pair<uint32_t, uint32_t>{150, 125}, {1130, 600}, {700, 900}})
        EXPECT_TRUE(NearColour(PngPixel(shot, at.first, at.second), 0x182430, 24))
            << at.first << "," << at.second << " " << std::hex << PngPixel(shot, at.first, at.second);
    EXPECT_TRUE(NearColour(PngPixel(shot, 290, 600), 0x101820, 24)) << "the topics list";
    EXPECT_TRUE(NearColour(PngPixel(shot, 700, 700), 0x101820, 24)) << "the description";
    // The picture in the middle of the video window: neither the window's
    // black nor the panel.
    const uint32_t middle = PngPixel(shot, 780, 450);
    EXPECT_FALSE(NearColour(middle, 0x000000, 24)) << std::hex << middle;
    EXPECT_FALSE(NearColour(middle, 0x182430, 24)) << std::hex << middle;
}

TEST(ZptoolMissionPages, AnObjectivesNoticeLineShowsAtTheUpperLeft)
{
    // The notice line's window at (100, 86): the text in the objective's
    // light grey over the map makes pixels there lighter than the same
    // frame without the objective.
    const PageArea line{100, 86, 560, 106};
    PngImage shots[2];
    for (int with = 0; with < 2; ++with)
    {
        SCOPED_TRACE(with ? "with the objective" : "without");
        TempDir dir;
        const std::string png = dir.File("notice.png");
        const ToolResult r = ShootPage(dir, "--mission",
                                       std::string("wait-open WorldMapInterface\n") +
                                           (with ? "objective add ford Obj_Vale_Ford main\n" : "") + "frames 20\n",
                                       png);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        std::string error;
        ASSERT_TRUE(ReadPngFile(png, shots[with], error)) << error;
        ASSERT_GE(shots[with].width, 1280u);
    }
    int lighter = 0;
    for (uint32_t y = line.top; y < line.bottom; ++y)
        for (uint32_t x = line.left; x < line.right; ++x)
            lighter += PageLuma(PngPixel(shots[1], x, y)) > PageLuma(PngPixel(shots[0], x, y)) + 40;
    EXPECT_GT(lighter, 300);
    // Far from the line the two frames agree.
    const PageArea away{100, 300, 560, 320};
    int differ = 0;
    for (uint32_t y = away.top; y < away.bottom; ++y)
        for (uint32_t x = away.left; x < away.right; ++x)
            differ += PngPixel(shots[1], x, y) != PngPixel(shots[0], x, y);
    EXPECT_EQ(differ, 0);
}
