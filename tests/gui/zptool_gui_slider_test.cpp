// zptool gui events on the sliders: the styled slider's held arrow stepping
// on the tool's stepped clock, and the range slider's pair.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

ToolResult RunScript(const TempDir& dir, const std::string& script)
{
    std::string path = dir.Write("script.txt", script);
    return RunZptool("gui", "events " + ShellQuote(path) + " --program " + SampleProgram() +
                                " --size 1024x768 --step 10");
}

// The lines of the output that start with the prefix.
std::string Lines(const std::string& out, const std::string& prefix)
{
    std::string kept;
    size_t at = 0;
    while (at < out.size())
    {
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            end = out.size();
        std::string line = out.substr(at, end - at);
        if (line.rfind(prefix, 0) == 0 || line.rfind("@", 0) == 0)
            kept += line + "\n";
        at = end + 1;
    }
    return kept;
}

} // namespace

// The GUI runs at 4/3 of the 1024 x 768 screen: cursor (288, 83) is (384, 110) on the GUI.
TEST(ZptoolGuiSliders, HeldArrowStepsOnTheSteppedClock)
{
    TempDir dir;
    ToolResult r = RunScript(dir, "create s slider3 100 100 300 20\n"
                                  "send s 16 42 0\n"
                                  "send s 5000 0 10\n"
                                  "callback s\n"
                                  "cursor 288 83\n"
                                  "frame\n"
                                  "down left\n"
                                  "frame\n"
                                  "echo @ pressed\n"
                                  "frame 70\n"
                                  "echo @ 700 ms\n"
                                  "frame\n"
                                  "echo @ 710 ms\n"
                                  "frame 5\n"
                                  "echo @ 760 ms\n"
                                  "frame 6\n"
                                  "echo @ 820 ms\n"
                                  "up left\n"
                                  "frame 100\n"
                                  "echo @ released\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(Lines(r.out, "cb s 4008"), "cb s 4008 0.1000 42\n"
                                         "@ pressed\n"
                                         "@ 700 ms\n"
                                         "cb s 4008 0.1500 42\n"
                                         "@ 710 ms\n"
                                         "@ 760 ms\n"
                                         "cb s 4008 0.2000 42\n"
                                         "@ 820 ms\n"
                                         "@ released\n")
        << r.out;
}

TEST(ZptoolGuiSliders, RangeSliderPrintsItsPair)
{
    TempDir dir;
    ToolResult r = RunScript(dir, "create r slider2 100 100 104 20\n"
                                  "callback r\n"
                                  "frame\n"
                                  "cursor 150 83\n"
                                  "frame\n"
                                  "down left\n"
                                  "frame\n"
                                  "cursor 120 83\n"
                                  "frame\n"
                                  "up left\n"
                                  "frame\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // GUI x 200 takes the high edge; GUI x 160 puts it at (160 - 102) / 100,
    // reported at each of the frame's cursor moves.
    EXPECT_EQ(Lines(r.out, "cb r 9800"), "cb r 9800 {0.0000,0.5800} 0\ncb r 9800 {0.0000,0.5800} 0\n") << r.out;
}

TEST(ZptoolGuiSliders, TilePickerPrintsItsRectangle)
{
    TempDir dir;
    // A 4 x 4 picker at GUI (100, 100), 200 wide: cursor (173, 120) is GUI (230, 160),
    // the third column and the second row.
    ToolResult r = RunScript(dir, "create p uvtile 100 100 200 200\n"
                                  "callback p\n"
                                  "send p 9501 4 0\n"
                                  "cursor 173 120\n"
                                  "frame\n"
                                  "click\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(Lines(r.out, "cb p 9503"), "cb p 9503 230 {0.5000,0.2500,0.7500,0.5000}\n") << r.out;
}
