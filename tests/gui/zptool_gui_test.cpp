// zptool gui: the event script runner and the class list.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Writes the script into the caller's temporary directory and runs it with the events command at
// 1024x768. The file name is fixed, so a later call with the same directory replaces the earlier
// script. At this size the GUI scale is 768 / 1024 = 0.75: a cursor line in a script is in pixels
// and is divided by 0.75 to get GUI units, so "cursor 480 150" is the point 640, 200. The options
// text goes last on the command line.
ToolResult RunEventScript(const TempDir& dir, const std::string& script, const std::string& options = "")
{
    std::string path = dir.Write("script.txt", script);
    return RunZptool("gui", "events " + ShellQuote(path) + " --program " + SampleProgram() +
                                " --size 1024x768 " + options);
}

} // namespace

// One script goes through routing, focus, text answers and the window order, and its whole output
// is compared, so a message too many fails the test just as a missing one does. Notices of a
// window under "callback" print as "cb", those of a window under "listener" as "ls".
TEST(ZptoolGui, EventsShowRoutingFocusAndKeys)
{
    TempDir dir;
    // The modal group holds side alone and is pushed before the frames and the click, so the
    // pointer messages show delivery inside a group. The cursor at 640, 200 in GUI units lies in
    // side, which covers 600 to 800 by 100 to 300. The group is popped before ok gets the focus.
    ToolResult r = RunEventScript(dir, "create main zpwnd 100 100 400 300 \"Main\"\n"
                                       "create ok zpwnd 10 10 80 30 0 main \"OK\"\n"
                                       "create side zpwnd 600 100 200 200 \"Side\"\n"
                                       "callback ok 1\n"
                                       "listener side\n"
                                       "frame\n"
                                       "cursor 480 150\n"
                                       "call PushModalGroupByIndexes 7 &i:side\n"
                                       "frame 10\n"
                                       "click\n"
                                       "state\n"
                                       "call PopModalGroup 7\n"
                                       "call SetFocusByIndex ok\n"
                                       "key 65\n"
                                       "char 98\n"
                                       "state\n"
                                       "call GetTextBufferByIndex ok 0\n"
                                       "call GetTextBufferByIndex ok 2\n"
                                       "call GetTextBufferByIndex ok 2000000000\n"
                                       "send ok 99 0 0 as hex\n"
                                       "order\n"
                                       "screen\n",
                                  "--no-core");
    ASSERT_EQ(r.code, 0) << r.err;
    // Focus and activity are separate here: after SetFocusByIndex the state names ok as the focus
    // and side as active, and the key and the character still arrive at side. The counts answered
    // by GetTextBufferByIndex include the terminator: a length of 2 leaves room for "O" alone and
    // answers 2, the whole "OK" answers 3, and a length of 0 answers 0 with an empty text.
    std::vector<std::string> expected = {
        "main = 1",
        "ok = 2",
        "side = 3",
        "= 1 [3]",
        // Routing inside the group delivers once and answers 0: the hover
        // messages end there, the press is delivered directly once more.
        "ls side 7015 640 200",
        "ls side 2003 640 200",
        "ls side 2000 640 200",
        "ls side 2000 640 200",
        "ls side 2011 640 200",
        "ls side 2011 640 200",
        "ls side 2004 640 200",
        "active side focus - capture - hover side drag - move - tooltip - cursor 640 200",
        "= 1",
        "cb ok 122 0 0",
        "= 0",
        "ls side 6 65 0",
        "ls side 41 98 0",
        "active side focus ok capture - hover side drag - move - tooltip - cursor 640 200",
        "= 0 \"\"",
        "= 2 \"O\"",
        // A length far past the text copies the whole text, without a buffer
        // of that length.
        "= 3 \"OK\"",
        "= 0xFF7F7F7F",
        "order main side",
        "screen 1024 768 virtual 0 0 1365 1024 scale 0.75",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}

// The bad line stands second, between a good "create" and an "echo", so that the reported line
// number, the exit code and the stop can be checked in one run.
TEST(ZptoolGui, ABadLineStopsWithItsNumberAndReason)
{
    // Each entry has one thing wrong, and the expected text names the offending word or the form
    // wanted. "send w 5" names a window that exists, so it is the missing words that are reported,
    // not the window.
    const struct
    {
        const char* line;
        const char* error;
    } cases[] = {
        {"frobnicate", "line 2: unknown command: frobnicate"},
        {"create a zpwnd 1 2", "line 2: too few words for create"},
        {"call NoSuchOperation", "line 2: unknown operation: NoSuchOperation"},
        {"send w 5", "line 2: send NAME MSG W L"},
        {"echo \"open", "line 2: unterminated text"},
        {"cursor x 1", "line 2: not a number: x"},
        {"down middle", "line 2: left or right, not middle"},
    };
    for (const auto& c : cases)
    {
        // A fresh directory for each case keeps one script from being seen by the next.
        TempDir dir;
        ToolResult r = RunEventScript(dir, std::string("create w zpwnd 0 0 10 10\n") + c.line + "\necho never\n");
        EXPECT_EQ(r.code, 1) << c.line;
        // The message is searched for rather than compared whole, so text printed around it may
        // change without breaking the test.
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.line << ": " << r.err;
        // The echo after the bad line must not run: a runner that reported the error and went on
        // would print "never".
        EXPECT_EQ(r.out.find("never"), std::string::npos) << c.line;
    }
}

TEST(ZptoolGui, ClassesAreListedSorted)
{
    ToolResult r = RunZptool("gui", "classes");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = OutputLines(r.out);
    // std::string compares by character code, so this is plain code order, not a language's
    // alphabet. An empty list would count as sorted too; the search for zpwnd below rules that
    // out.
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "zpwnd"), lines.end());
}

// Typed text is UTF-8 in the script and arrives as one message 41 per character, not per byte: C3
// A9 becomes the single code 233, U+00E9. The window is made active first, because that is where
// typed characters go.
TEST(ZptoolGui, TypedTextReachesTheActiveWindowAsCharacters)
{
    TempDir dir;
    // The closing wheel line adds nothing to the output, which the comparison of the complete list
    // below also holds it to. In the literal, the escaped quote after \xA9 ends the hex escape; a
    // letter from a to f or a digit there would be taken into it.
    ToolResult r = RunEventScript(dir, "create e zpwnd 0 0 100 100\n"
                                       "listener e\n"
                                       "call SetActiveWindowByIndex e 0\n"
                                       "text \"a \xC3\xA9\"\n"
                                       "wheel 120\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{"e = 1", "= 1", "ls e 41 97 0", "ls e 41 32 0",
                                                            "ls e 41 233 0"}));
}

// A layout is built from a file, written out again as layout text, and built from that text; both
// builds must list the same windows with the same numbers, names and rectangles.
TEST(ZptoolGui, LayoutListsItsWindowsAndItsWrittenTextBuildsTheSameOnes)
{
    TempDir dir;
    // The names ID_MAIN and ID_OK come from an included header, so the build has to resolve the
    // include and the defines before it can use the ids. The files are written with forward
    // slashes and asked for with backslashes below.
    dir.Write("System/Gui/t.h", "#define ID_MAIN 5\n#define ID_OK 6\n");
    dir.Write("System/Gui/t.rs", "#include \"t.h\"\n"
                                 "window{ class zpwnd; sid \"ID_MAIN\"; id ID_MAIN; pos 100, 50, 400, 300;"
                                 " makewindow;\n"
                                 "  window{ class zpwnd; sid \"ID_OK\"; id ID_OK; title \"OK\"; pos 10, 20, 80, 30;"
                                 " snap_right; }\n"
                                 "}\n");
    std::string written = dir.File("System/Gui/w.rs");
    // The single quotes keep the shell from touching the backslashes in the layout's name. The run
    // both lists the windows and writes the text to w.rs, in the same folder under the program
    // directory, so the second run can load it by name.
    ToolResult r = RunZptool("gui", "layout 'System\\Gui\\t.rs' --program " + ShellQuote(dir.Path()) + " --header " +
                                        ShellQuote(written) + " 5");
    ASSERT_EQ(r.code, 0) << r.err;
    // A pos is x, y, width and height, while the listing shows edges: 100, 50, 400, 300 becomes
    // 100 50 500 350. The child has snap_right, so its right edge is the parent's 500 and its left
    // edge 500 - 80 = 420, and the x of 10 plays no part. Its top is 50 + 20 = 70 and its bottom
    // 70 + 30 = 100.
    std::vector<std::string> expected = {
        "window 1 sid \"ID_MAIN\" class \"zpwnd\" rect 100 50 500 350 client 100 50 500 350 parent 0",
        "window 2 sid \"ID_OK\" class \"zpwnd\" rect 420 70 500 100 client 420 70 500 100 parent 1",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
    // The second run gets only the written file's name, so what it lists has to come from that
    // text. Comparing with the same expected list also catches a change in order, since the window
    // numbers follow it.
    ToolResult again = RunZptool("gui", "layout 'System\\Gui\\w.rs' --program " + ShellQuote(dir.Path()));
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(OutputLines(again.out), expected);

    // A layout that does not exist ends with exit code 1 and a message, not with an empty listing
    // and success.
    ToolResult missing = RunZptool("gui", "layout 'System\\Gui\\none.rs' --program " + ShellQuote(dir.Path()));
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot build the layout"), std::string::npos) << missing.err;
}

// Two layouts include each other. The build must end, make each window once and still succeed,
// with the cycle reported only as a warning on the error stream.
TEST(ZptoolGui, ALayoutInAnIncludeCycleIsBuiltOnceAndTheCycleShown)
{
    TempDir dir;
    // The include stands before the window in both files, which settles the order: a.rs enters
    // b.rs, where the include of a.rs is skipped, so B is made first as window 1 and A follows as
    // window 2.
    dir.Write("System/Gui/a.rs", "#include \"b.rs\"\nwindow{ class zpwnd; sid \"A\"; pos 0, 0, 10, 10; }\n");
    dir.Write("System/Gui/b.rs", "#include \"a.rs\"\nwindow{ class zpwnd; sid \"B\"; pos 0, 0, 10, 10; }\n");
    ToolResult r = RunZptool("gui", "layout 'System\\Gui\\a.rs' --program " + ShellQuote(dir.Path()));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // This must stop the test when it fails, since the next lines index the list. Exactly two
    // lines also means that neither window was built twice.
    ASSERT_EQ(lines.size(), 2u) << r.out;
    // rfind with position 0 can match only at the start of the string, so it tests for a prefix;
    // the rest of the line, with the rectangle, is left open.
    EXPECT_EQ(lines[0].rfind("window 1 sid \"B\"", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("window 2 sid \"A\"", 0), 0u) << lines[1];
    EXPECT_EQ(OutputLines(r.err),
              std::vector<std::string>{
                  "[WW] System\\Gui\\a.rs : includes itself through System\\Gui\\b.rs; the include is skipped"})
        << r.err;
}

// The build changes the texture service's transform while it loads and must put it back to 0 with
// factors of 1. The "service after" line shows the state left once the build is over, so a
// transform left switched on would appear there.
TEST(ZptoolGui, ALayoutBuildLoadsInterfaceTexturesAndGivesTheTransformBack)
{
    // The factor is the screen height over 1024. At 1280x1024 it is 1 and no "transform 1" line is
    // expected; at 1920x1200 it is 1200 / 1024 = 1.171875, switched on after load-option 0 and off
    // again after load-option 3.
    struct
    {
        const char* size;
        std::vector<std::string> service;
    } cases[] = {
        {"1280x1024",
         {"service load-option 0", "service load-option 3", "service transform 0 1.000000 1.000000",
          "service after category 3 transform 0 1.000000 1.000000"}},
        {"1920x1200",
         {"service load-option 0", "service transform 1 1.171875 1.171875", "service load-option 3",
          "service transform 0 1.000000 1.000000", "service after category 3 transform 0 1.000000 1.000000"}},
    };
    for (const auto& c : cases)
    {
        // This layout comes from the sample data in the source tree, not from a temporary
        // directory, so a change to frame.rs or its textures can change what is expected here.
        ToolResult r = RunZptool("gui", "layout 'System\\Gui\\frame.rs' --service --size " + std::string(c.size) +
                                            " --program " + ShellQuote(SourceDir() + "/data"));
        ASSERT_EQ(r.code, 0) << r.err;
        // The run lists the layout's windows as well. Only the lines that begin with "service "
        // are kept, in the order they were printed, because that order is what is compared.
        std::vector<std::string> service;
        for (const std::string& line : OutputLines(r.out))
            if (line.rfind("service ", 0) == 0)
                service.push_back(line);
        EXPECT_EQ(service, c.service) << c.size;
    }
}

// The table is sampled at its start, its end and two places between, with its exact length, so an
// entry added, removed or moved shows up.
TEST(ZptoolGui, KeywordsAreListedInTableOrder)
{
    ToolResult r = RunZptool("gui", "keywords");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = OutputLines(r.out);
    // The length is checked first because the lines below index the list.
    ASSERT_EQ(lines.size(), 213u);
    EXPECT_EQ(lines.front(), "50 window GTE_WINDOW");
    // The number printed is not simply the position plus 50: position 19 has 68, not 69, and the
    // last position, 212, has 261.
    EXPECT_EQ(lines[19], "68 obs GTE_OFFSETBYSIZE");
    // The tab before the name belongs to the expected line and must stay when this text is edited.
    EXPECT_EQ(lines[141], "190 fullscreen \tGTE_FULLSCREEN");
    EXPECT_EQ(lines.back(), "261 chat_linespan GTE_CHAT_LINESPAN");
}

// Builds the sample frame, prints the standard window's parts, drags the thumb of its vertical bar
// and prints the parts again. Only vpos may differ between the two "caption" lines.
TEST(ZptoolGui, EventsBuildTheSampleFrameAndDragItsThumb)
{
    TempDir dir;
    // The points in these sends are GUI units, as they go straight to the window and not through
    // the cursor. x = 590 lies in the bar, which starts at the client's right edge, 584; y = 110
    // lies on the thumb, which reaches from 106 to 106 + 91 = 197. The move to y = 160 is the drag
    // of 50.
    ToolResult r = RunEventScript(dir, "styles \"System\\Gui\\styles.txt\"\n"
                                       "layout \"System\\Gui\\frame.rs\"\n"
                                       "std ID_FRAME_PANEL\n"
                                       "callback ID_FRAME_PANEL 0\n"
                                       "send ID_FRAME_PANEL 2000 590 110\n"
                                       "send ID_FRAME_PANEL 2003 590 160\n"
                                       "send ID_FRAME_PANEL 2004 590 160\n"
                                       "std ID_FRAME_PANEL\n",
                                  "--no-core");
    ASSERT_EQ(r.code, 0) << r.err;
    // The thumb is 332 x 332 / 1200 = 91.85, cut to 91. The notice tells the share of the thumb's
    // free way, 50 / 241 = 0.2075, while vpos is taken over the whole bar, 1200 x 50 / 332 =
    // 180.7, cut to 180. The two numbers therefore do not convert into each other by the same
    // factor.
    std::vector<std::string> expected = {
        "styles 7",
        "layout 13",
        // Border 2 and caption 22, an 18 unit close icon 4 from the right,
        // the menu strip under the caption and the bar of 16 at the right.
        "caption 82 62 598 84 close 576 64 594 82 client 82 106 584 438 vpos 0 hpos 0",
        "cb ID_FRAME_PANEL 2011 590 110",
        "cb ID_FRAME_PANEL 2000 100 (590,110)",
        "cb ID_FRAME_PANEL 2003 590 110",
        "= 0",
        // The thumb (91 of the bar's 332 for 332 of 1200) moves 50 down:
        // 50 / (332 - 91) of the way, 1200 x 50 / 332 virtual units.
        "cb ID_FRAME_PANEL 2003 590 160",
        "cb ID_FRAME_PANEL 93 100 0.2075",
        "= 0",
        "cb ID_FRAME_PANEL 2004 100 0",
        "= 0",
        "caption 82 62 598 84 close 576 64 594 82 client 82 106 584 438 vpos 180 hpos 0",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}

// A click on a menu title opens a popup as a new window, and a click on one of its rows tells the
// choice and destroys the popup. The callback is set on the panel alone, yet it also prints the
// popup's notices, under the popup's own number.
TEST(ZptoolGui, MenuTitleOpensItsPopupAndAChoiceClosesIt)
{
    TempDir dir;
    // GUI units are 4/3 of the 1024 x 768 screen's pixels: (75, 72) is
    // (100, 96), on the title "File" of the panel's menu strip.
    ToolResult r = RunEventScript(dir, "layout \"System\\Gui\\frame.rs\"\n"
                                       "callback ID_FRAME_PANEL 0\n"
                                       "cursor 75 72\n"
                                       "click\n"
                                       "call GetClassNameByIndex #14\n"
                                       "call GetWindowRectByIndex #14 &i:0,0,0,0\n"
                                       "cursor 90 86\n"
                                       "frame\n"
                                       "click\n"
                                       "call IsWindowByIndex #14\n",
                                  "--no-core");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = OutputLines(r.out);
    // Looks for a complete line anywhere in the output, so these checks do not depend on the lines
    // between them or on their order.
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("= 0 \"menu\"")) << r.out;
    // Under the strip at the panel's client left; three rows of 14 and a
    // quarter and the border high, the widest text and two check columns
    // wide.
    EXPECT_TRUE(has("= 1 82 106 182 155")) << r.out;
    // (120, 114) lies in row (114 - 106) / 14 = 0: "Open", command 1.
    EXPECT_TRUE(has("cb #14 2 1 0")) << r.out;
    EXPECT_TRUE(has("cb #14 3 0 0")) << r.out;
    // The last answer is that of IsWindowByIndex: the popup no longer exists after the choice.
    EXPECT_EQ(lines.back(), "= 0") << r.out;
}

// RequestMessageBox only files a request; the box and its button exist from the next frame on. The
// same FindWindow is therefore asked before and after a frame, and once more after the click has
// closed the box.
TEST(ZptoolGui, MessageBoxOpensAtTheNextFrameAndClosesOnOk)
{
    TempDir dir;
    // The screen is 1024 x 768: the cursor's pixels are GUI units x 0.75.
    // The box sits in the middle of the 1365 x 1024 GUI, and so of the
    // screen; (532, 410) is (709, 546), on its button.
    ToolResult r = RunEventScript(dir, "create owner zpwndstd 600 600 100 100\n"
                                       "call RequestMessageBox \"Saved\" \"Note\" owner 9 0\n"
                                       "call FindWindow \"button\" \"Ok\"\n"
                                       "frame\n"
                                       "call FindWindow \"button\" \"Ok\" -> ok\n"
                                       "call GetWindowRectByIndex ok\n"
                                       "cursor 532 410\n"
                                       "frame\n"
                                       "click\n"
                                       "frame\n"
                                       "call IsWindowByIndex ok\n"
                                       "call FindWindow \"zpwndstd\" \"Note\"\n"
                                       "state\n");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = OutputLines(r.out);
    // The button spans 674 to 744 by 536 to 556, so the cursor at 709, 546 is its very middle and
    // small changes of its size do not move it off. After the box has gone, both searches fail and
    // owner is the active window again.
    std::vector<std::string> expected = {
        "owner = 1",
        "= 0",
        "= -",   // not before the next frame
        "= ok",
        "= 1 674 536 744 556",
        "sound 1 1.00",   // the button's click
        "= 0",
        "= -",
        "active owner focus - capture - hover - drag - move - tooltip - cursor 709 546",
    };
    EXPECT_EQ(lines, expected) << r.out;
}

// The switch is given two texts, "Off" and "On", and starts on the first, so one click must tell
// state 1 with "On". The second half gives the same window a tooltip text and shows it.
TEST(ZptoolGui, SwitchReportsItsStateTextAndTheTooltipHasItsName)
{
    TempDir dir;
    // The cursor at 150, 90 in pixels is 200, 120 in GUI units, the middle of a switch that covers
    // 100 to 300 by 100 to 140.
    ToolResult r = RunEventScript(dir, "create sw switch 100 100 200 40\n"
                                       "send sw 18000 \"Off\" 0\n"
                                       "send sw 18000 \"On\" 0\n"
                                       "callback sw 0\n"
                                       "call SetTooltipByIndex sw \"Toggle\"\n"
                                       "cursor 150 90\n"
                                       "frame\n"
                                       "click\n"
                                       "call ShowTooltip sw 1\n"
                                       "call IsTooltipShown\n"
                                       "call GetTextByIndex tooltip\n"
                                       "state\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string& out = r.out;
    EXPECT_NE(out.find("cb sw 18005 1 \"On\""), std::string::npos) << out;
    EXPECT_NE(out.find("sound 1 1.00"), std::string::npos) << out;
    EXPECT_NE(out.find(" \"Toggle\"\n"), std::string::npos) << out;   // the text of the window named tooltip
    // The state line has the label "tooltip" followed by a window's name, or "-" when none is
    // shown. The word twice means that the window shown is the one named tooltip.
    EXPECT_NE(out.find(" tooltip tooltip "), std::string::npos) << out;
}

// Reads two texts by key from the sample data through the translate command. The output is
// compared whole, so the order of the keys and the final line break count as well.
TEST(ZptoolGui, SampleTextsHoldTheMessageBoxTexts)
{
    ToolResult r = RunZptool("translate", "--texts " + ShellQuote(SourceDir() + "/data/System/Texts") +
                                              " --lang English msg_game_saved str_widgets_title");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "The game was saved.\nWidgets\n");
}

// Fit to text with the sample fonts: a single line is as wide as the text
// with the borders, margin and offset; the tight fit of a block is as wide
// as its glyphs; a block's fit is 5 taller than its lines.
TEST(ZptoolGui, TextsFitTheirText)
{
    TempDir dir;
    // The settings are sent before 9002, which does the fitting, so that they are already in force
    // when the size is worked out. The rectangles are asked for at the end in the order a, b, m,
    // w, which the indices 0 to 3 below rely on.
    ToolResult r = RunEventScript(dir, "create a text 0 0 40 40 \"Hi there\"\n"
                                       "create b text 0 100 40 40 \"Hi there\"\n"
                                       "send b 9004 10 0\n"
                                       "send a 9002 1 0\n"
                                       "send b 9002 1 0\n"
                                       "create m text 0 200 200 40 \"Hi there\"\n"
                                       "send m 98 0 1\n"
                                       "send m 9011 1 0\n"
                                       "send m 9002 1 0\n"
                                       "create w text 0 300 30 40 \"Hi there\"\n"
                                       "send w 98 0 1\n"
                                       "send w 9002 1 0\n"
                                       "call GetWindowRectByIndex a\n"
                                       "call GetWindowRectByIndex b\n"
                                       "call GetWindowRectByIndex m\n"
                                       "call GetWindowRectByIndex w\n",
                                  "--backend gl");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::array<int, 4>> rects;
    for (const std::string& line : OutputLines(r.out))
    {
        std::array<int, 4> v{};
        // The sends also answer with lines that begin with "= ". Requiring four numbers after "=
        // 1" picks out the rectangles alone, and each line is scanned by itself so that a match
        // cannot run on into the next one.
        if (std::sscanf(line.c_str(), "= 1 %d %d %d %d", &v[0], &v[1], &v[2], &v[3]) == 4)
            rects.push_back(v);
    }
    ASSERT_EQ(rects.size(), 4u) << r.out;
    // Widths are compared with each other and not with fixed numbers, so the test does not depend
    // on the exact glyph widths of the sample font.
    const int single = rects[0][2] - rects[0][0];
    EXPECT_GT(single, 4);
    EXPECT_EQ(rects[1][2] - rects[1][0], single + 20);   // right margin and offset, 10 each
    const int tight = rects[2][2] - rects[2][0];
    EXPECT_GT(tight, 0);
    EXPECT_LE(tight, single - 4);   // the glyphs, without the two borders
    // A block's fit adds 5 to the height of its lines, so a height of 5 would mean a block without
    // a line.
    EXPECT_GT(rects[2][3] - rects[2][1], 5);
    // Wrapped into 30 units the block takes more lines than the tight one.
    EXPECT_GT(rects[3][3] - rects[3][1], rects[2][3] - rects[2][1]);
}

// Drags a window from a cell of one field to a cell of another and checks who is told what, first
// with an owner that accepts and then with one that refuses.
TEST(ZptoolGui, DragFromOneWindowFieldToAnother)
{
    TempDir dir;
    // The cursor is in device pixels: the GUI scale is 0.75 on this screen.
    const std::string fields = "create a windowsfield 100 100 400 100\n"
                               "create b windowsfield 100 300 400 100\n"
                               "send a 10330 4 1\n"
                               "send b 10330 4 1\n"
                               "cell a 0 0 uid=a text=\"one\" proxy=\"drag me\" -> c0\n"
                               "cell a 0 0 uid=b\n"
                               "cell b 1 0 uid=a -> d1\n";
    // The press at 112, 112 pixels is 149, 149 in GUI units: (149 - 100) / 100 = 0, the cell of
    // c0. The release at 262, 262 is 349, 349, which lies in field b: (349 - 100) / 100 = 2 across
    // and (349 - 300) / 100 = 0 down, the free cell 2, 0.
    const std::string drag = "cursor 112 112\n"
                             "frame\n"
                             "down left\n"
                             "frame\n"
                             "cursor 262 262\n"
                             "frame 2\n"
                             "up left\n"
                             "frame\n";
    ToolResult r = RunEventScript(dir, fields + "callback a\ncallback b\n" + drag, "--no-core");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = OutputLines(r.out);
    // Keeps the answers, the query and the two events of interest. A "create" prints "a = 1",
    // which does not begin with "= ", so it is left out.
    std::vector<std::string> field;
    for (const std::string& line : lines)
        if (line.rfind("= ", 0) == 0 || line.find("drop-query") != std::string::npos ||
            line.find(" event 5 ") != std::string::npos || line.find(" event 14 ") != std::string::npos)
            field.push_back(line);
    // The order matters: b's owner is asked first, then b hears event 5 with the target and source
    // cells, and a hears event 14 last, with c0 as the dragged window and no cells.
    const std::vector<std::string> expected = {
        "= 1",
        "= 1",
        "= 1 window c0 cell 0 0",
        "= 0 window - cell 0 0",
        "= 1 window d1 cell 1 0",
        "cb b drop-query a b",
        "cb b event 5 window c0 other - dragged - x 2 y 0 cell 2 0 source 0 0",
        "cb a event 14 window c0 other - dragged c0 x 0 y 0 cell -1 -1 source -1 -1",
    };
    EXPECT_EQ(field, expected) << r.out;

    // A refusing owner stops the drop before any event.
    r = RunEventScript(dir, fields + "callback a\ncallback b refuse\n" + drag, "--no-core");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("cb b drop-query a b"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("cb b event 5"), std::string::npos) << r.out;
    // The source field is told event 14 whether the drop was accepted or refused, so an owner
    // cannot take that event alone as a sign that the window has moved.
    EXPECT_NE(r.out.find("cb a event 14 window c0"), std::string::npos) << r.out;
}

// Typed characters, a copy, a paste and Enter on one edit field. The clipboard is read with "clip"
// and filled with "paste", so both directions are seen from outside the field.
TEST(ZptoolGui, EditFieldCopiesAndPastesThroughTheClipboardWithCtrlKeys)
{
    TempDir dir;
    // The C++ compiler turns \t into a real tab, so the script itself contains that character. The
    // pasted text replaces "ab", loses its tab and is then cut to 8 characters, the number given
    // with 9008: "xy-longe". Were it cut before the tab was dropped, 7 would remain.
    ToolResult r = RunEventScript(dir, "create e edit 100 700 200 24\n"
                                       "callback e\n"
                                       "send e 13 1 0\n"
                                       "send e 9008 8 0\n"
                                       "text \"ab\"\n"
                                       "ctrl c\n"
                                       "clip\n"
                                       "paste \"x\ty-longer-than-eight\"\n"
                                       "ctrl v\n"
                                       "char 13\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{"e = 1", "= 0", "= 0", "cb e 41 0 97", "cb e 41 0 98",
                                                            "clip \"ab\"", "cb e 15 0 \"xy-longe\""}));
}

// With a colour as argument the command prints its hue, saturation and value and then the colour
// made from them again; with --hsv it prints only the colour.
TEST(ZptoolGui, ColourPrintsHsvAndBackAgain)
{
    // Value is in percent: 0x80 is 128 / 255 = 50.196. The result is opaque whatever alpha was
    // given, so 0x00FF0000 comes back as 0xFFFF0000. A hue of 360 equals 0 and gives red. For 240
    // 50 100, red and green are 0.5 x 255 = 127.5, cut to 0x7F.
    const struct
    {
        const char* args;
        std::vector<std::string> lines;
    } cases[] = {
        {"colour 0xFF00FF00", {"hsv 120.000 100.000 100.000", "rgb 0xFF00FF00"}},
        {"colour 0xFF808080", {"hsv 0.000 0.000 50.196", "rgb 0xFF808080"}},
        {"colour 0x00FF0000", {"hsv 0.000 100.000 100.000", "rgb 0xFFFF0000"}},
        {"colour --hsv 360 100 100", {"rgb 0xFFFF0000"}},
        {"colour --hsv 240 50 100", {"rgb 0xFF7F7FFF"}},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("gui", c.args);
        ASSERT_EQ(r.code, 0) << c.args << r.err;
        EXPECT_EQ(OutputLines(r.out), c.lines) << c.args;
    }
    // A word that is no number, one bad part of three, and a value wider than 32 bits must all be
    // refused; the last must not be shortened to 0xFFFFFFFF and accepted.
    for (const char* bad : {"colour green", "colour --hsv 1 x 3", "colour 0x1FFFFFFFF"})
        EXPECT_NE(RunZptool("gui", bad).code, 0) << bad;
}

// Checks that the caret counts in a multi-line field: key 0x25 is the left arrow, which moves the
// caret between "h" and "i", so the backspace, character 8, removes "h" and Enter commits "i".
// Without the move, "h" would remain.
TEST(ZptoolGui, MultiLineEditTakesTypedTextWithTheSampleFontAndCommitsOnEnter)
{
    TempDir dir;
    ToolResult r = RunEventScript(dir, "create n textedit 100 100 300 100\n"
                                       "callback n\n"
                                       "call SetActiveWindowByIndex n 0\n"
                                       "text \"hi\"\n"
                                       "key 0x25\n"
                                       "char 8\n"
                                       "char 13\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // The characters, the backspace among them, are told as 41, but the arrow key prints nothing
    // and Enter appears only as the commit 15 with the text.
    EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{"n = 1", "= 1", "cb n 41 0 104", "cb n 41 0 105",
                                                            "cb n 41 0 8", "cb n 15 0 \"i\""}));
}

TEST(ZptoolGui, DropListChoiceIsShownWithItsText)
{
    TempDir dir;
    // In GUI units the first click is at 113, 106, on the closed list of 100 to 250 by 100 to 120.
    // The second is at 120, 140, below it, where the opened list has its row "Green". The frame
    // between the clicks and the cursor moves lets the opened list take the pointer.
    ToolResult r = RunEventScript(dir, "create d droplist 100 100 150 20 \"\"\n"
                                       "callback d 0\n"
                                       "send d 1000 \"Red\" 0\n"
                                       "send d 1000 \"Green\" 0\n"
                                       "frame\n"
                                       "cursor 85 80\n"
                                       "frame\n"
                                       "click\n"
                                       "cursor 90 105\n"
                                       "frame\n"
                                       "click\n"
                                       "frame\n"
                                       "send d 1012 0 0 as text\n"
                                       "send d 1049 0 0\n"
                                       "send d 1003 0 0 as text\n",
                                  "--no-core");
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* line : {"cb d 1023 0 \"Green\"", "cb d 1508 1 \"Green\"", "cb d 1500 0 \"Green\"",
                             "= \"Green\"", "= 1", "= null"})
        EXPECT_NE(r.out.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.out;
}

// Asks the item's state before and after a click on its expander box, so the change can be put
// down to the click.
TEST(ZptoolGui, TreeExpanderClickIsShownByTheItemsState)
{
    TempDir dir;
    // Handles bound with "->" go back whole with &r:.
    ToolResult r = RunEventScript(dir, "create t tree 100 100 300 200 \"\"\n"
                                       "send t 9305 4 0\n"
                                       "send t 9301 \"Fruit\" 0 -> fruit\n"
                                       "send t 9309 \"fru\" &r:fruit\n"
                                       "send t 9301 \"Apple\" \"fru\" -> apple\n"
                                       "send t 9309 \"app\" &r:apple\n"
                                       "send t 9320 \"fru\" 0\n"
                                       "frame\n"
                                       "cursor 83 91\n"
                                       "frame\n"
                                       "click\n"
                                       "frame\n"
                                       "send t 9320 \"fru\" 0\n",
                                  "--no-core");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> answers;
    size_t at = 0;
    // Collects the answers from the raw text. The search includes the line break, so only lines
    // that begin with "= " match. Stepping over that break puts the position on "=", which keeps
    // the loop moving while the break at the end of the line is still ahead, so answers on
    // adjoining lines are both found.
    while ((at = r.out.find("\n= ", at)) != std::string::npos)
    {
        ++at;
        answers.push_back(r.out.substr(at, r.out.find('\n', at) - at));
    }
    // The index size() - 2 is unsigned and would wrap round to a huge number if there were fewer
    // than two answers.
    ASSERT_GE(answers.size(), 2u) << r.out;
    // Collapsed, then expanded by the click on its box.
    EXPECT_EQ(answers[answers.size() - 2], "= 0") << r.out;
    EXPECT_EQ(answers.back(), "= 1") << r.out;
    // The second item was added under the first's key.
    EXPECT_EQ(r.out.find("\n= 0\n= 0\n= 0\n= 0"), std::string::npos) << r.out;
}

// Opens a folder of the sample data, enters one of its subfolders and reads the new listing. The
// paths are printed as texts, in the notice as well as in the answer.
TEST(ZptoolGui, FileBrowserPathsAreShownAsText)
{
    TempDir dir;
    // Through the file service the listing has no parent entry: the folders
    // Maps and Notes, then the three files.
    ToolResult r = RunEventScript(dir, "create b filebrowser 100 100 300 300 \"Files\"\n"
                                       "callback b 0\n"
                                       "send b 3000 \"System\\Gui\\Browse\" 0\n"
                                       "send b 1001 0 0\n"
                                       "send b 1012 1 0 as text\n"
                                       "send b 1011 1 0\n"
                                       "send b 2005 110 105\n"
                                       "send b 3003 0 0 as text\n"
                                       "send b 1012 0 0 as text\n"
                                       "send b 1012 1 0 as text\n",
                                  "--no-core");
    ASSERT_EQ(r.code, 0) << r.err;
    // The block is one piece, so it also fixes the order: the notice 3007 with the new path comes
    // before the answer to the message that caused it. The 5 is two folders and three files.
    const std::string expected = "= 5\n= \"Notes\"\n= 0\n"
                                 "cb b 3007 0 \"System\\Gui\\Browse\\Notes\"\n= 0\n"
                                 "= \"System\\Gui\\Browse\\Notes\"\n= \"first.txt\"\n= null\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}

// Without a display the desktop makes room for the size asked: the screen,
// the GUI's virtual screen and its scale are those a desktop of that size
// gives, on either device.
TEST(ZptoolGui, HeadlessScreenIsTheSizeAsked)
{
    TempDir dir;
    const std::string script = dir.Write("screen.txt", "frame\nscreen\n");
    // The scale is the height over 1024 and the virtual screen is the pixel size divided by it,
    // cut to whole units: 1080 / 1024 = 1.0546875 and 1920 / 1.0546875 = 1820.4, so 1820.
    // 2560x1440 has the same shape and so the same virtual screen, with a scale of 1.40625.
    const struct
    {
        const char* size;
        const char* backend;
        const char* screen;
    } cases[] = {
        {"1024x768", "null", "screen 1024 768 virtual 0 0 1365 1024 scale 0.75"},
        {"1280x1024", "null", "screen 1280 1024 virtual 0 0 1280 1024 scale 1"},
        {"1280x1024", "gl", "screen 1280 1024 virtual 0 0 1280 1024 scale 1"},
        {"1920x1080", "null", "screen 1920 1080 virtual 0 0 1820 1024 scale 1.0546875"},
        {"2560x1440", "gl", "screen 2560 1440 virtual 0 0 1820 1024 scale 1.40625"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("gui", "events " + ShellQuote(script) + " --program " + SampleProgram() +
                                            " --no-core --size " + c.size + " --backend " + c.backend);
        ASSERT_EQ(r.code, 0) << c.size << " " << c.backend << ": " << r.err;
        // Comparing the whole output also shows that the frame line prints nothing by itself.
        EXPECT_EQ(r.out, std::string(c.screen) + "\n") << c.size << " " << c.backend;
    }
}

// A script's plain numbers are never read as addresses: a result read as a
// text or numbers, a notice whose value the script gave, and a message that
// reads one of the line's numbers as an address each fail their line with
// the reason, after what the lines before printed. "frame N" runs 1 to 1000
// frames.
TEST(ZptoolGui, NumbersWhereAddressesBelongAndFrameCountsFailTheLine)
{
    TempDir dir;
    // Message 47 answers the plain number 1, and the three readings of it as a text or numbers
    // would each go to address 1. In the two cases with a callback, the failing line still prints
    // its "= 0" before the error but no "cb" line. 2147483648 is one past the largest 32-bit int
    // and is reported as written, not wrapped to a negative number. A quoted "2" is a text, so it
    // is refused although 2 is in range.
    const struct
    {
        const char* script;
        const char* out;
        const char* err;
    } cases[] = {
        {"create w zpwndstd 10 10 100 100 1\nsend w 47 0 0 as text\n", "w = 1\n",
         "line 2: the result 1 of message 47 is no address of a text\n"},
        {"create w zpwndstd 10 10 100 100 1\nsend w 47 0 0 as int*\n", "w = 1\n",
         "line 2: the result 1 of message 47 is no address of a number\n"},
        {"create w zpwndstd 10 10 100 100 1\nsend w 47 0 0 as f4\n", "w = 1\n",
         "line 2: the result 1 of message 47 is no address of four numbers\n"},
        // The standard window hands what it does not know to its children,
        // whose callback prints it.
        {"create b zpwndstd 10 10 100 30\ncreate c zpwnd 0 0 10 10 0 b\ncallback c\nsend b 9800 7 0\n",
         "b = 1\nc = 2\n= 0\n", "line 4: message 9800 of c passes 7 where a pair of numbers belongs\n"},
        {"create b zpwndstd 10 10 100 30\ncreate c zpwnd 0 0 10 10 0 b\ncallback c\nsend b 18005 1 3\n",
         "b = 1\nc = 2\n= 0\n", "line 4: message 18005 of c passes 3 where a text belongs\n"},
        {"create k kvscroll 10 10 100 30\nsend k 4006 5 0\n", "k = 1\n",
         "line 2: memory fault: the line gives a number where its message wants an address\n"},
        {"frame 2\nframe 0\n", "", "line 2: frame N: N from 1 to 1000, not 0\n"},
        {"frame 1001\n", "", "line 1: frame N: N from 1 to 1000, not 1001\n"},
        {"frame -3\n", "", "line 1: frame N: N from 1 to 1000, not -3\n"},
        {"frame 2147483648\n", "", "line 1: frame N: N from 1 to 1000, not 2147483648\n"},
        {"frame \"2\"\n", "", "line 1: frame N: N from 1 to 1000, not 2\n"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunEventScript(dir, c.script, "--no-core");
        EXPECT_EQ(r.code, 1) << c.script;
        // The output is compared whole, so the results of the lines before the bad one must still
        // be there and nothing may follow them.
        EXPECT_EQ(r.out, c.out) << c.script;
        // The expected text ends in a line break, which pins the end of the message: nothing may
        // be added after it.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << c.script << r.err;
    }
}

// A real written into a window's text stays a double from the script line to
// the text: "%f" with six decimals, however large, and read back whole.
TEST(ZptoolGui, RealTextsKeepTheirDoubleValue)
{
    TempDir dir;
    // The count before the text includes the terminator: "2.500000" has 8 characters and answers
    // 9. 1e39 is beyond the range of a float, about 3.4e38, so a single-precision step on the way
    // would turn it into infinity. Its nearest double lies just below it and has 39 digits: 39 + 1
    // + 6 + 1 = 47. Reading back prints four decimals.
    const struct
    {
        const char* value;
        const char* text;
        const char* read;
    } cases[] = {
        {"2.5", "= 9 \"2.500000\"", "= 0 2.5000"},
        {"-0.125", "= 10 \"-0.125000\"", "= 0 -0.1250"},
        {"1e39", "= 47 \"999999999999999939709166371603178586112.000000\"",
         "= 0 999999999999999939709166371603178586112.0000"},
        {"-1e39", "= 48 \"-999999999999999939709166371603178586112.000000\"",
         "= 0 -999999999999999939709166371603178586112.0000"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunEventScript(dir,
                                      std::string("create t zpwnd 0 0 10 10\ncall SetTextFloatByIndex t ") + c.value +
                                          "\ncall GetTextByIndex t\ncall GetTextAsFloatByIndex t\n",
                                      "--no-core");
        ASSERT_EQ(r.code, 0) << c.value << r.err;
        EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{"t = 1", "= 0", c.text, c.read})) << c.value;
    }
    // 1e200 has 201 digits before the point: 207 characters and the end.
    ToolResult r = RunEventScript(dir, "create t zpwnd 0 0 10 10\ncall SetTextFloatByIndex t 1e200\n"
                                       "call GetTextByIndex t\n",
                                  "--no-core");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // The 50 characters are the 7 up to the opening quote and 43 digits. They differ from a plain
    // row of nines after the sixteenth digit, so they show that the double's exact value is
    // printed.
    EXPECT_EQ(lines[2].substr(0, 50), "= 208 \"9999999999999999697331222125103616594745032");
    // The nearest double lies just below 1e200, so 200 digits stand before the point; with the
    // point and six decimals that makes 207 characters, and 208 with the terminator. The whole
    // length is checked to show that the text is not cut at some buffer size.
    EXPECT_EQ(lines[2].size(), std::string("= 208 \"\"").size() + 207) << lines[2];
    EXPECT_EQ(lines[2].substr(lines[2].size() - 8), ".000000\"") << lines[2];
}

namespace {

// A script on a 1280 x 1024 screen, where GUI units are device pixels, its
// output lines without the cursor's move and enter notices.
std::vector<std::string> RunAtFullSize(const TempDir& dir, const std::string& script, std::string* err = nullptr)
{
    ToolResult r = RunZptool("gui", "events " + ShellQuote(dir.Write("full.txt", script)) + " --program " +
                                        SampleProgram() + " --size 1280x1024 --no-core");
    // This is an EXPECT because the ASSERT macros return without a value and so cannot be used in
    // a function that returns a vector. After a failed run, the failure is recorded and the lines
    // printed so far are still handed back.
    EXPECT_EQ(r.code, 0) << r.err;
    if (err)
        *err = r.err;
    std::vector<std::string> lines;
    for (const std::string& line : OutputLines(r.out))
        if (line.find(" 2003 ") == std::string::npos && line.find(" 7015 ") == std::string::npos)
            lines.push_back(line);
    return lines;
}

} // namespace

// The check box tells every press: 2011 and 2000 with the point as numbers,
// and a press in its box the new state once, on and off.
TEST(ZptoolGui, CheckBoxTellsItsPressesWithTheirPoint)
{
    TempDir dir;
    const std::vector<std::string> lines =
        RunAtFullSize(dir, "create c checkbox 100 100 200 20 0 \"Sound\"\n"
                           "send c 16 5 0\n"
                           "callback c\n"
                           "cursor 108 110\n"
                           "frame 3\n"
                           "click\n"
                           "send c 4001 0 0\n"
                           // Past the double-click time: a second press.
                           "frame 5\n"
                           "click\n"
                           "send c 4001 0 0\n"
                           "cursor 200 110\n"
                           "frame 5\n"
                           "click\n"
                           "send c 4001 0 0\n");
    // Notice 2 has the number 5 given with message 16 and then the new state, and it comes between
    // 2011 and 2000. The third press has no notice 2, because a click on the label does not switch
    // the box. 2004 comes twice for a release, once with the 5 and once with the point.
    const std::vector<std::string> expected = {
        "c = 1", "= 0",
        "cb c 2011 108 110", "cb c 2 5 1", "cb c 2000 108 110", "cb c 2004 5 0", "cb c 2004 108 110", "= 1",
        "cb c 2011 108 110", "cb c 2 5 0", "cb c 2000 108 110", "cb c 2004 5 0", "cb c 2004 108 110", "= 0",
        "cb c 2011 200 110", "cb c 2000 200 110", "cb c 2004 5 0", "cb c 2004 200 110", "= 0",
    };
    EXPECT_EQ(lines, expected);
}

// End, Home, Up and Down move a list's current row and tell it with 2000
// (the row as a number), after the key's own notice 6.
TEST(ZptoolGui, ListKeysMoveTheCurrentRowAndTellIt)
{
    TempDir dir;
    // The click on "alpha" sets the starting row and comes before the callback line, so its
    // notices stay out of the compared output.
    const std::vector<std::string> lines = RunAtFullSize(dir, "create l list 100 100 300 200 0 \"\"\n"
                                                              "send l 1000 \"alpha\" 0\n"
                                                              "send l 1000 \"beta\" 0\n"
                                                              "send l 1000 \"gamma\" 0\n"
                                                              "cursor 150 108\n"
                                                              "frame 3\n"
                                                              "click\n"
                                                              "callback l\n"
                                                              "key 40\n"
                                                              "send l 1003 0 0 as text\n"
                                                              "key 35\n"
                                                              "send l 1003 0 0 as text\n"
                                                              "key 40\n"
                                                              "key 38\n"
                                                              "send l 1003 0 0 as text\n"
                                                              "key 36\n"
                                                              "send l 1003 0 0 as text\n");
    const std::vector<std::string> expected = {
        "l = 1", "= 0", "= 1", "= 2",
        "cb l 6 0 40", "cb l 1023 0 1", "cb l 2000 0 1", "= \"beta\"",
        "cb l 6 0 35", "cb l 1023 0 2", "cb l 2000 0 2", "= \"gamma\"",
        // Down on the last row moves nothing.
        "cb l 6 0 40",
        "cb l 6 0 38", "cb l 1023 0 1", "cb l 2000 0 1", "= \"beta\"",
        "cb l 6 0 36", "cb l 1023 0 0", "cb l 2000 0 0", "= \"alpha\"",
    };
    EXPECT_EQ(lines, expected);
}

// A tree's label click hands its item, named as the script bound it; a
// collapse moves the selection out of the collapsed item.
TEST(ZptoolGui, TreeLabelClickNamesItsItem)
{
    TempDir dir;
    const std::vector<std::string> lines = RunAtFullSize(dir, "create t tree 100 100 300 200 \"\"\n"
                                                              "send t 9305 4 0\n"
                                                              "send t 9301 \"Fruit\" 0 -> fruit\n"
                                                              "send t 9309 \"fru\" &r:fruit\n"
                                                              "send t 9301 \"Apple\" \"fru\" -> apple\n"
                                                              "send t 9309 \"app\" &r:apple\n"
                                                              "cursor 111 121\n"
                                                              "frame 3\n"
                                                              "click\n"
                                                              "callback t\n"
                                                              "cursor 150 135\n"
                                                              "frame 10\n"
                                                              "click\n"
                                                              "send t 9306 0 0 -> selected\n"
                                                              "cursor 111 121\n"
                                                              "frame 10\n"
                                                              "click\n"
                                                              "send t 9320 \"fru\" 0\n"
                                                              "send t 9306 0 0 -> after\n");
    // Only answers and notices that name an item are kept, so the last four entries are the
    // click's notice, the first 9306 answer, the state of "fru" and the second 9306 answer. The
    // script's last lines and the indices below have to change together.
    std::vector<std::string> items;
    for (const std::string& line : lines)
        if (line.find(" item ") != std::string::npos || line.rfind("= ", 0) == 0)
            items.push_back(line);
    ASSERT_GE(items.size(), 4u);
    // "apple" is the name bound with "->" in the script, not the item's label "Apple" or its key
    // "app".
    EXPECT_EQ(items[items.size() - 4], "cb t 2000 0 item apple");
    EXPECT_EQ(items[items.size() - 2], "= 0");   // Fruit collapsed again
    // Selected: Apple, then Fruit once it is collapsed.
    const std::string selected = items[items.size() - 3], after = items.back();
    EXPECT_NE(selected, after);
    // The count is exact: the later click that collapses Fruit must not tell the click on Apple a
    // second time.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "cb t 2000 0 item apple"), 1);
}

// The colour selector opened for an owner: a channel edit is limited to 0 to
// 255 and every edit tells the owner the new colour.
TEST(ZptoolGui, ColourSelectorTellsItsOwnerAfterEveryChannelEdit)
{
    TempDir dir;
    std::string script = "create owner zpwnd 10 10 20 20\n"
                         "callback owner\n"
                         "call ShowColorSelector owner 77 0xff102030 -> selector\n"
                         "call GetTextByIndex colour_red\n";
    // The values try both limits and a text that is no number: 300 becomes 255, -5 becomes 0 and
    // "abc" becomes 0. Blue is edited twice in a row, so that one edit happens without a change of
    // focus.
    const struct
    {
        const char* field;
        const char* typed;
    } edits[] = {{"colour_red", "300"}, {"colour_green", "-5"}, {"colour_blue", "abc"}, {"colour_blue", "64"}};
    // For each edit, message 13 gives the field the focus, the text is replaced from outside, and
    // character 13, Enter, commits it. Giving the next field the focus makes the previous one
    // commit again, which explains the repeated notices below.
    for (const auto& e : edits)
        script += std::string("send ") + e.field + " 13 1 0\ncall SetTextByIndex " + e.field + " \"" + e.typed +
                  "\"\nsend " + e.field + " 41 13 0\ncall GetTextByIndex " + e.field + "\n";
    // The colour can also be set from outside. The owner is told of this too, and the fields
    // follow: the green of 0xFF204060 is 0x40, shown as 64.
    script += "call SetColorSelectorColour 0xff204060\ncall GetTextByIndex colour_green\n";
    std::vector<std::string> lines = RunAtFullSize(dir, script);
    // Only the owner's notices, the field texts and the selector.
    std::vector<std::string> shown;
    for (const std::string& line : lines)
        if (line.rfind("cb owner", 0) == 0 || line.find(" \"") != std::string::npos || line == "= selector")
            shown.push_back(line);
    // The colour builds up one channel at a time from 0xFF102030: red 255 gives 0xFFFF2030, green
    // 0 gives 0xFFFF0030, blue 0 gives 0xFFFF0000 and blue 64 gives 0xFFFF0040. The number before
    // a text is its length with the terminator, so "255" answers 4.
    const std::vector<std::string> expected = {
        "= selector", "= 3 \"16\"",
        "cb owner 9200 77 0xFFFF2030", "= 4 \"255\"",
        // The red field commits again as it loses the focus.
        "cb owner 9200 77 0xFFFF2030", "cb owner 9200 77 0xFFFF0030", "= 2 \"0\"",
        "cb owner 9200 77 0xFFFF0030", "cb owner 9200 77 0xFFFF0000", "= 2 \"0\"",
        // The blue field keeps the focus: no second commit.
        "cb owner 9200 77 0xFFFF0040", "= 3 \"64\"",
        "cb owner 9200 77 0xFF204060", "= 3 \"64\"",
    };
    EXPECT_EQ(shown, expected);
}
