// The world-map skill menu and the objectives' notice lines as zptool draws
// them over the sample mission: the menu's row, buttons and bottom edge
// inside its frame at two screen sizes, and a notice line's own window,
// fading and closed after six seconds.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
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
