// The world-map skill menu and the objectives' notice lines as zptool draws
// them over the sample mission: the menu's row, buttons and bottom edge
// inside its frame at two screen sizes, the row's drawn highlight inside the
// frame's border, and a notice line's own window, fading and closed after
// six seconds.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Rect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Holds(const Rect& r) const
    {
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
};

std::vector<Rect> PrintedRects(const std::string& out)
{
    std::vector<Rect> rects;
    for (const std::string& line : OutputLines(out))
    {
        Rect r;
        if (std::sscanf(line.c_str(), "rect %d %d %d %d", &r.left, &r.top, &r.right, &r.bottom) == 4)
            rects.push_back(r);
    }
    return rects;
}

// The highlight's blue of a row frame, told apart from the menu's dark
// slate, the light and dark border, the map's land and the row's gold icon
// and light texts.
bool IsHighlight(uint32_t argb)
{
    const int r = int(argb >> 16 & 0xFF), g = int(argb >> 8 & 0xFF), b = int(argb & 0xFF);
    return b >= 110 && b > r + 50 && b > g + 30;
}

// The first and last columns from left to right (not included) of the
// shot's line y that show the highlight; {-1, -1} when none does.
std::pair<int, int> HighlightColumns(const PngImage& shot, int y, int left, int right)
{
    std::pair<int, int> span{-1, -1};
    for (int x = std::max(left, 0); x < std::min(right, int(shot.width)); ++x)
        if (IsHighlight(PngPixel(shot, uint32_t(x), uint32_t(y))))
        {
            if (span.first < 0)
                span.first = x;
            span.second = x;
        }
    return span;
}

TEST(ZptoolPanels, TheSkillMenuKeepsItsRowAndButtonsInsideItsFrame)
{
    for (const char* size : {"1280x1024", "1024x768"})
    {
        SCOPED_TRACE(size);
        // The frame, the use and close buttons, the bottom edge, then the
        // first row's frame, icon, description and name.
        const ToolResult r = RunZptool("screens", "rect SkillInterface 6990 6993 6995 6994 7200 7201 7202 7203 "
                                                  "--mission --program " +
                                                      SampleProgram() + " --size " + size);
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::vector<Rect> rects = PrintedRects(r.out);
        ASSERT_EQ(rects.size(), 8u) << r.out;
        const Rect& frame = rects[0];
        EXPECT_EQ(frame.top, (1024 - (frame.bottom - frame.top)) / 2) << "centred in the layout's height";
        const char* names[] = {"", "use", "close", "bottom", "row", "icon", "description", "name"};
        for (size_t i = 1; i < rects.size(); ++i)
        {
            SCOPED_TRACE(names[i]);
            if (i == 4)
            {
                // The row frame starts 45 pixels left of the frame's inside.
                EXPECT_LT(rects[i].left, frame.left);
                EXPECT_GT(rects[i].right, frame.left);
                EXPECT_GT(rects[i].top, frame.top);
                continue;
            }
            EXPECT_TRUE(frame.Holds(rects[i]));
        }
        EXPECT_GE(rects[1].top, rects[4].bottom) << "the buttons below the row";
        EXPECT_GE(rects[3].top, rects[1].bottom) << "the bottom edge below the buttons";
    }
}

// Drawn, the menu's row highlight lies inside the frame's border (2 pixels
// of the layout) and still spans the icon and the name, though the row's
// window starts left of the frame. The layout's 1024 rows fill the shot's
// height; both axes scale alike. One shot a screen size.
class ZptoolSkillMenuShot : public testing::TestWithParam<const char*>
{
};

TEST_P(ZptoolSkillMenuShot, TheRowsHighlightShowsInsideTheFramesBorder)
{
    const std::string size = GetParam();
    // The frame, then the first row's frame, icon and name.
    const ToolResult r = RunZptool("screens", "rect SkillInterface 6990 7200 7201 7203 --mission --program " +
                                                  SampleProgram() + " --size " + size);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<Rect> rects = PrintedRects(r.out);
    ASSERT_EQ(rects.size(), 4u) << r.out;
    const Rect& frame = rects[0];
    const Rect& row = rects[1];
    const Rect& icon = rects[2];
    const Rect& name = rects[3];
    ASSERT_LT(row.left, frame.left) << "the row's window starts left of the frame";

    TempDir dir;
    const std::string out = dir.File("menu.png");
    const ToolResult shot = RunZptool("screens", "shot SkillInterface --mission --program " + SampleProgram() +
                                                     " --size " + size + " --out " + ShellQuote(out));
    ASSERT_EQ(shot.code, 0) << shot.out << shot.err;
    PngImage picture;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, picture, error)) << error;
    const double scale = picture.height / 1024.0;
    auto pixel = [scale](int layout) { return int(std::lround(layout * scale)); };
    // A line between the row's top and its icon's, and one through the
    // row's middle, across the icon and the description.
    for (const int y : {(row.top + icon.top) / 2, (row.top + row.bottom) / 2})
    {
        SCOPED_TRACE(y);
        // Searched a little wider than the row's window.
        const std::pair<int, int> lit =
            HighlightColumns(picture, pixel(y), pixel(row.left) - 8, pixel(row.right) + 8);
        ASSERT_GE(lit.first, 0) << "the row's highlight is drawn";
        EXPECT_GE(lit.first, pixel(frame.left + 2)) << "not over or left of the frame's left border";
        EXPECT_LT(lit.second, pixel(frame.right - 2)) << "not over or right of the frame's right border";
        EXPECT_LE(lit.first, pixel(icon.left)) << "from the icon's left";
        EXPECT_GE(lit.second, pixel(name.right) - 1) << "to the name's right";
    }
}

INSTANTIATE_TEST_SUITE_P(ScreenSizes, ZptoolSkillMenuShot, testing::Values("1280x1024", "1024x768"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The notice's window as zptool prints it: its text at the line's place,
// its opacity by the line's age (0.1 s steps), closed after six seconds.
TEST(ZptoolPanels, ANoticeLinesWindowFadesAndCloses)
{
    TempDir dir;
    const std::string script = dir.Write("f.txt", "wait-open WorldMapInterface\n"
                                                  "objective add ford Obj_Vale_Ford main\n"
                                                  "objectives\nframes 34\nobjectives\nframes 30\nobjectives\n");
    const ToolResult r =
        RunZptool("screens", "run " + ShellQuote(script) + " --program " + SampleProgram() + " --mission --step 100");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> windows;
    for (const std::string& line : OutputLines(r.out))
        if (line.compare(0, 11, "linewindow ") == 0)
            windows.push_back(line);
    const std::string text = " \"New objective: Hold the ford east of the old houses.\"";
    const std::vector<std::string> want = {"linewindow 0 rect 100 86 1060 105 alpha 127" + text,
                                           "linewindow 0 rect 100 86 1060 105 alpha 122" + text};
    EXPECT_EQ(windows, want) << r.out;
}

} // namespace
