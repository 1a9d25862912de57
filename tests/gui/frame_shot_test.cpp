// The sample frame layout: drawn by zptool gui shot on llvmpipe and compared
// with its reference images at the shapes of a 1280 x 1024 and a 1920 x 1080
// screen (at half size, which keeps the pictures small), and
// its written layout builds the same windows again.

#include "gui_shot_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Program()
{
    return ShellQuote(SourceDir() + "/data");
}

// The window lines of gui layout as "sid class WxH parent P", and the full
// rectangle of the top-level ones: the writer keeps positions in the parent's
// client area, whose menu strip and scroll bar it does not write.
std::vector<std::string> Windows(const std::string& out)
{
    std::vector<std::string> lines;
    for (const std::string& line : OutputLines(out))
    {
        std::istringstream words(line);
        std::string window, number, sidWord, sid, classWord, className, rectWord, parent;
        int l, t, r, b;
        words >> window >> number >> sidWord >> sid >> classWord >> className >> rectWord >> l >> t >> r >> b;
        parent = line.substr(line.rfind(' ') + 1);
        std::string entry = sid + " " + className + " " + std::to_string(r - l) + "x" + std::to_string(b - t) +
                            " parent " + parent;
        if (parent == "0")
            entry += " at " + std::to_string(l) + "," + std::to_string(t);
        lines.push_back(entry);
    }
    return lines;
}

} // namespace

TEST(FrameShot, SampleFrameMatchesItsReferenceImages)
{
    TempDir dir;
    for (const char* size : {"640x512", "960x540"})
    {
        const std::string out = dir.File(std::string("frame_") + size + ".png");
        ToolResult result = RunZptool("gui", std::string("shot 'System\\Gui\\frame.rs' --styles 'System\\Gui\\styles.txt'"
                                                         " --size ") +
                                                 size + " --program " + Program() + " --out " + ShellQuote(out));
        ASSERT_EQ(result.code, 0) << size << result.err;
        ASSERT_NO_FATAL_FAILURE(ExpectShotMatchesReference(out, std::string("frame_") + size + ".png", size));
    }
    ToolResult missing = RunZptool("gui", "shot 'System\\Gui\\none.rs' --program " + Program() + " --out " +
                                              ShellQuote(dir.File("none.png")));
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot build the layout"), std::string::npos) << missing.err;
}

TEST(FrameShot, WrittenSampleLayoutBuildsTheSameWindows)
{
    ToolResult original = RunZptool("gui", "layout 'System\\Gui\\frame.rs' --program " + Program());
    ASSERT_EQ(original.code, 0) << original.err;
    ASSERT_EQ(OutputLines(original.out).size(), 13u) << original.out;
    TempDir dir;
    const std::string written = dir.File("written.rs");
    ToolResult write = RunZptool("gui", "layout 'System\\Gui\\frame.rs' --program " + Program() + " --write " +
                                            ShellQuote(written));
    ASSERT_EQ(write.code, 0) << write.err;
    std::ifstream in(written, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::ifstream header(SourceDir() + "/data/System/Gui/frame.h", std::ios::binary);
    std::stringstream ids;
    ids << header.rdbuf();
    dir.Write("program/System/Gui/frame.h", ids.str());
    dir.Write("program/System/Gui/again.rs", "#include \"frame.h\"\r\n" + text.str());
    ToolResult again = RunZptool("gui", "layout 'System\\Gui\\again.rs' --program " +
                                            ShellQuote(dir.File("program")));
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(Windows(again.out), Windows(original.out));
}

// The sample widgets: plain, with the tooltip of the plain button shown (the
// cursor over it, after the delay), and with a message box requested before
// the first frame.
TEST(FrameShot, SampleWidgetsMatchTheirReferenceImages)
{
    TempDir dir;
    const std::vector<SampleShot> shots = {
        {"widgets", ""},
        // Shown once the tooltip delay (1 second of 20 ms frames) has passed.
        {"widgets_tooltip", "call SetTooltipStyle \"tooltip\"\ncursor 70 55\nframe 2\n"
                            "call ShowTooltip ID_W_PLAIN 1\nframe 60\n"},
        {"widgets_box", "call RequestMessageBox \"The game was saved.\" \"Saved\" - 0 0\n"},
    };
    ExpectSampleShotsMatch(dir, "widgets.rs", "widgets_events.txt", shots);
}

// The title screen's one frame: the picture over the screen and again in the
// 100 x 100 square at (100, 100), drawn at once by FadeInTitleScreen.
TEST(FrameShot, TitleScreenFrameMatchesItsReferenceImage)
{
    TempDir dir;
    const std::string script = dir.Write("title.txt", "call LoadTitleScreen\ncall FadeInTitleScreen\n");
    const std::string out = dir.File("title.png");
    ToolResult result = RunZptool("gui", "events " + ShellQuote(script) + " --backend gl --size 320x256 --program " +
                                             Program() + " --shot " + ShellQuote(out));
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_NO_FATAL_FAILURE(ExpectShotMatchesReference(out, "title_screen_320x256.png"));
}

// The sample window fields: plain, mid-way through a smooth scroll of two
// columns (the 20 ms frames step the clock: 160 ms of 400 at the shot), and
// during a drag of the first unit icon over the second field (the drag
// image stays in its cell).
TEST(FrameShot, SampleFieldsMatchTheirReferenceImages)
{
    TempDir dir;
    const std::vector<SampleShot> shots = {
        {"field", ""},
        {"field_scroll", "send ID_FIELD_A 10329 2 0\nframe 6\n"},
        {"field_drag", "frame\ncursor 60 75\nframe\ndown left\nframe\ncursor 150 190\nframe 2\n"},
    };
    ExpectSampleShotsMatch(dir, "field.rs", "field_events.txt", shots);
}

// The sample game widgets over the stand-in units: portraits in the three
// layouts (one dead), a skill grid with points to spend, item slots with
// captions, effect icons (one dimmed), resistance bars and a party panel.
TEST(FrameShot, SampleUnitsMatchTheirReferenceImage)
{
    TempDir dir;
    const std::string out = dir.File("units.png");
    ToolResult result =
        RunZptool("gui", "shot 'System\\Gui\\units.rs' --styles 'System\\Gui\\styles.txt' --size 640x512 --frames 3"
                         " --events " +
                             ShellQuote(SourceDir() + "/data/System/Gui/units_events.txt") + " --units " +
                             ShellQuote(SourceDir() + "/tests/data/gui/units.txt") + " --program " + Program() +
                             " --out " + ShellQuote(out));
    ASSERT_EQ(result.code, 0) << result.err;
    ASSERT_NO_FATAL_FAILURE(ExpectShotMatchesReference(out, "units_640x512.png"));
    // A broken units file stops the shot with its reason.
    const std::string broken = dir.Write("broken.txt", "unit archer { hp x; }\n");
    ToolResult bad = RunZptool("gui", "shot 'System\\Gui\\units.rs' --size 640x512 --units " + ShellQuote(broken) +
                                          " --program " + Program() + " --out " + ShellQuote(dir.File("bad.png")));
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("a number expected"), std::string::npos) << bad.err;
}
