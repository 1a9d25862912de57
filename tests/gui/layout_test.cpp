// Layout scripts: the keyword table, the interpreter's shared rectangle,
// running parent, creation points, visibility and addressing, nesting, and
// the writers with the round trip through a written layout and its header.

#include "gui/gui_layout.h"
#include "gui_test_support.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>

using namespace gui_test;

namespace {

// Fixture that turns windows into plain text, so a test can compare a whole build with one string
// comparison. Build follows the flat out list and shows each window's parent number; Describe
// follows the parent and child links and shows nesting by indentation.
class Layout : public GuiTest
{
protected:
    // One line per window of the out list: "parent P rect L T R B shown S".
    std::vector<std::string> Build(const std::string& text, bool* ok = nullptr)
    {
        GuiIndexes out;
        // The result is handed back and not asserted here, because the limit tests expect false
        // and still examine the windows that were built before the stop.
        bool result = gui.ParseLayoutTextAndBuild(text.c_str(), &out, nullptr, 0, 0);
        if (ok)
            *ok = result;
        std::vector<std::string> lines;
        for (int32_t index : out)
        {
            ZPWND* w = gui.GetWindowPtrByIndex(index);
            // An entry without a window keeps its place as "none", so the positions in the
            // returned list still match the order of the blocks in the script.
            if (!w)
            {
                lines.push_back("none");
                continue;
            }
            RECT r = w->GetWindowRect();
            std::ostringstream line;
            line << "parent " << w->GetParent() << " rect " << r.left << ' ' << r.top << ' ' << r.right << ' '
                 << r.bottom << " shown " << int(w->shown);
            lines.push_back(line.str());
        }
        return lines;
    }

    // The tree below a window, one line per window, depth first.
    void Describe(int32_t index, int depth, std::string& out)
    {
        // The pointer is used without a null check, so the caller must pass the index of a live
        // window. Tests pass entries of an out list from a build that succeeded.
        ZPWND* w = gui.GetWindowPtrByIndex(index);
        RECT r = w->GetWindowRect();
        std::ostringstream line;
        // The window's index and its parent's index are left out, so a tree rebuilt under other
        // numbers can still compare equal; the leading spaces carry the depth instead. The switch
        // back to std::dec matters because std::hex stays in force on the stream and would also
        // change the flag values that follow the colour.
        line << std::string(size_t(depth), ' ') << w->className.GetText() << " sid \"" << w->idName.GetText()
             << "\" id " << w->id << " tag " << w->tag << " title \"" << w->text.GetText() << "\" rect " << r.left
             << ' ' << r.top << ' ' << r.right << ' ' << r.bottom << " back " << std::hex << w->backColour
             << std::dec << " std " << int(w->stdBackground) << " lock " << int(w->moveLock) << " snap "
             << w->snapFlags << '\n';
        out += line.str();
        // The children append to the same string after their parent's line, which gives the depth
        // first order and makes the order of siblings part of the comparison.
        w->ForEachChild([&](int32_t child) {
            Describe(child, depth + 1, out);
            return true;
        });
    }
};

// Messages whose wparam is a text, with the text copied as it arrives.
std::vector<std::string> g_texts;
class TextRecordingWindow : public ZPWND
{
public:
    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override
    {
        // The cast to a text is limited to these four messages, since wparam of other messages
        // need not be a pointer. A null text is written as "(null)", which is how mitem_separator
        // shows up in the menu test: "14 (null) 0".
        if (message == 1000 || message == 12 || message == 14 || message == 6001)
            g_texts.push_back(std::to_string(message) + " " +
                              (wparam ? reinterpret_cast<const char*>(wparam) : "(null)") + " " +
                              std::to_string(lparam));
        // The message still goes on to the base class, so recording does not replace the normal
        // handling.
        return ZPWND::WindowProc(message, wparam, lparam);
    }
};
ZPWND* CreateTextRecording()
{
    return new TextRecordingWindow;
}
// A static object, so the class name "textrec" is registered before the tests of this file run and
// a script can ask for it with "class textrec;".
const WindowClassRegistrar s_textClass("textrec", CreateTextRecording);

// Opened in binary so that the \r\n line ends reach the comparison unchanged. A file that cannot
// be opened gives an empty string, not an error, so a caller sees a missing file as a failed text
// comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(LayoutKeywords, TableRowsIdsAndTokenNames)
{
    const GuiKeywordRow* rows = GetGuiKeywordTable();
    std::set<int32_t> ids;
    std::map<int32_t, int> uses;
    for (uint32_t i = 0; i < GUI_KEYWORD_COUNT; ++i)
    {
        // The set is sorted, so its first and last elements serve below as the lowest and highest
        // id.
        ids.insert(rows[i].id);
        ++uses[rows[i].id];
        bool tab = rows[i].tokenName[0] == '\t';
        // Comparing two truth values checks both directions: ids 190 to 192 must have a token name
        // that starts with a tab, and no other row may have one. Id 191 with "\tGTE_SCREEN_WDT" is
        // an example.
        EXPECT_EQ(tab, rows[i].id >= 190 && rows[i].id <= 192) << rows[i].keyword;
    }
    EXPECT_EQ(*ids.begin(), 50);
    EXPECT_EQ(*ids.rbegin(), 261);
    EXPECT_EQ(ids.count(101), 0u);
    // Ids 50 to 261 span 212 values. With 101 absent, 211 distinct ids mean that there is no other
    // gap in the range.
    EXPECT_EQ(ids.size(), 211u);
    // An id need not be unique: 68 and 82 each belong to two rows, so code that looks up a row by
    // id cannot assume a single match.
    EXPECT_EQ(uses[68], 2);
    EXPECT_EQ(uses[82], 2);

    // These lookups go by word through a parser that was given to SFGui, so they check what a
    // script would find and do not depend on the order of the table rows.
    ZP_PARSER parser(true);
    SFGui(&parser);
    const struct
    {
        const char* word;
        int32_t id;
        const char* tokenName;
    } cases[] = {
        {"WINDOW", 50, "GTE_WINDOW"},           {"obs", 68, "GTE_OFFSETBYSIZE"},
        {"extends", 82, "GTE_EXTENDS"},         {"vcr", 73, "GTE_VIRTUAL_CLIENTRECT_SIZE"},
        {"screen_wdt", 191, "\tGTE_SCREEN_WDT"}, {"text_color", 130, "TEXT_COLOR"},
        {"chat_linespan", 261, "GTE_CHAT_LINESPAN"},
    };
    for (const auto& c : cases)
    {
        // FindKeyword returns a position, or a negative number for an unknown word. The ASSERT
        // stops the test before such a number is cast to unsigned and used as an index.
        int32_t at = parser.FindKeyword(c.word);
        ASSERT_GE(at, 0) << c.word;
        EXPECT_EQ(parser.GetKeyword(uint32_t(at)).id, c.id) << c.word;
        EXPECT_STREQ(parser.GetKeyword(uint32_t(at)).tokenName, c.tokenName) << c.word;
    }
}

TEST_F(Layout, InterpreterCases)
{
    // In the first case pos gives 10 20 110 70, and obs 1, 0 moves that by one width of 100 to 110
    // 20 210 70. The second block inherits this rectangle and is placed relative to the first
    // window: 110 + 110 = 220 and 20 + 20 = 40. Its wdt 30 changes the width, giving 250 on the
    // right, while the inherited height of 50 gives 90 at the bottom.
    const struct
    {
        const char* name;
        const char* text;
        // One Build line per entry of the out list. Parent 0 means top level, and parent 1 is the
        // first window of the case, which holds because each case starts after a Shutdown.
        std::vector<std::string> windows;
    } cases[] = {
        {"the rectangle is shared and the first window is the running parent",
         "window{ class testrec; pos 10, 20, 100, 50; obs 1, 0; } window{ class testrec; wdt 30; }",
         {"parent 0 rect 110 20 210 70 shown 1", "parent 1 rect 220 40 250 90 shown 1"}},
        {"noparent leaves the next block at the top level",
         "window{ pos 0, 0, 100, 100; noparent; } window{ xpos 50; }",
         {"parent 0 rect 0 0 100 100 shown 1", "parent 0 rect 50 0 100 100 shown 1"}},
        {"pop_pos gives back the pushed rectangle and nothing on an empty stack",
         "window{ pos 0, 0, 10, 10; push_pos; offset 5, 5; noparent; } window{ pop_pos; noparent; }"
         "window{ pop_pos; noparent; }",
         {"parent 0 rect 5 5 15 15 shown 1", "parent 0 rect 0 0 10 10 shown 1", "parent 0 rect 0 0 10 10 shown 1"}},
        {"an element image creates the window, a later pos moves it",
         "window{ pos 100, 100, 200, 200; sc_image c_border \"none.tga\"; pos 10, 10, 50, 50; shrink 1, 1, 1, 1; }",
         {"parent 0 rect 10 10 60 60 shown 1"}},
        {"a nested block before makewindow gets its block's window as parent",
         "window{ pos 0, 0, 300, 300; noparent; window{ pos 5, 5, 10, 10; } } window{ pos 1, 1, 2, 2; }",
         {"parent 0 rect 0 0 300 300 shown 1", "parent 1 rect 5 5 15 15 shown 1",
          "parent 0 rect 1 1 3 3 shown 1"}},
        {"children of a hidden window are hidden",
         "window{ pos 0, 0, 100, 100; visible 0; makewindow; window{ pos 0, 0, 10, 10; } }",
         {"parent 0 rect 0 0 100 100 shown 0", "parent 1 rect 0 0 10 10 shown 0"}},
        {"coordinates far off any screen are held at 2^20 units, never overflowing",
         "window{ pos 2147483647, -2147483647, 300, 10; offset 2147483647, 5; obs 2000, 2000; }",
         {"parent 0 rect 1048576 -1028571 1048576 -1028561 shown 1"}},
        {"comments and line breaks are no tokens",
         "// a panel\nwindow // its block\n{\n\tpos 1, 2, 3, 4; /* size */\n}\n",
         {"parent 0 rect 1 2 4 6 shown 1"}},
        {"a block without its brace creates nothing, stray words are skipped",
         "junk ; window pos; window{ winsize 7, 8; move_to_zero; } 12 }",
         {"none", "parent 0 rect 0 0 7 8 shown 1"}},
    };
    for (const auto& c : cases)
    {
        // Both resets are needed for the fixed numbers in the table: the parent numbers count from
        // a fresh set of windows, and the shared rectangle must start at zero. Otherwise a block
        // that sets just part of it, such as "xpos 50", could pick up values from the case before.
        gui.Shutdown();
        gui.SetLayoutRect(RECT{});
        bool ok = false;
        // In the overflow case the top is held at -1048576, then offset adds 5 and obs adds 2000
        // heights of 10, so it ends at -1048576 + 5 + 20000 = -1028571. Left and right are both
        // held at 1048576, which leaves a width of 0.
        EXPECT_EQ(Build(c.text, &ok), c.windows) << c.name;
        // Malformed input is no failure: the case with stray words and a block without its brace
        // must still return true.
        EXPECT_TRUE(ok) << c.name;
    }
}

// Both axes are combined into one technique name, so the order of the statements must not matter
// and "clampu; clampv;" has to end up the same as "clamp;". The window's own clampU and clampV
// follow the clamp statements alone; mirroring leaves them at 0.
TEST_F(Layout, TextureAddressingPicksTheBackgroundTechnique)
{
    const struct
    {
        const char* statements;
        const char* technique;   // null: none sent
        int clampU, clampV;
    } cases[] = {
        {"clamp;", "interface_clamp", 1, 1},
        {"clampu; clampv;", "interface_clamp", 1, 1},
        {"clampu; mirrorv;", "interface_clamp_u_mirror_v", 1, 0},
        {"clampu;", "interface_clamp_u", 1, 0},
        {"clampv; mirroru;", "interface_clamp_v_mirror_u", 0, 1},
        {"clampv;", "interface_clamp_v", 0, 1},
        {"mirroru; mirrorv;", "interface_mirror_uv", 0, 0},
        {"mirroru;", "interface_mirror_u", 0, 0},
        {"mirrorv;", "interface_mirror_v", 0, 0},
        {"", nullptr, 0, 0},
    };
    for (const auto& c : cases)
    {
        gui.Shutdown();
        // Deliveries collect across builds, so they are emptied here; otherwise a technique sent
        // in the previous case would be counted again.
        g_deliveries.clear();
        GuiIndexes out;
        std::string text = std::string("window{ class testrec; ") + c.statements + " }";
        ASSERT_TRUE(gui.ParseLayoutTextAndBuild(text.c_str(), &out, nullptr, 0, 0));
        std::vector<std::string> techniques;
        // Element 0 is the background, and messages for other elements are passed over. The name
        // is copied into a string at once. Comparing the whole list with a single entry also
        // proves that the technique is sent once, not once per statement.
        for (const Delivery& d : g_deliveries)
            if (d.message == WNDMSG_SETELEMENTTECHNIQUE && d.wparam == 0)
                techniques.emplace_back(reinterpret_cast<const char*>(d.lparam));
        if (c.technique)
            EXPECT_EQ(techniques, std::vector<std::string>{c.technique}) << c.statements;
        else
            EXPECT_TRUE(techniques.empty()) << c.statements;
        ZPWND* w = gui.GetWindowPtrByIndex(out[0]);
        EXPECT_EQ(w->clampU, c.clampU) << c.statements;
        EXPECT_EQ(w->clampV, c.clampV) << c.statements;
    }
}

// The clamp is forced when the screen differs from 1280 by 1024, but a tiled background has to
// repeat past its edge, and a script that gives its own uv rectangle keeps control of the
// addressing. Those two cases must stay unclamped although the screen is scaled.
TEST_F(Layout, OffTheDesignScreenClampIsForcedUnlessTiledOrGivenUv)
{
    const struct
    {
        RECT screen;
        const char* statements;
        bool clamped;
        // The factor comes from the height: 1200 / 1024 = 1.171875. The width would give 1920 /
        // 1280 = 1.5, so a mix-up of the axes shows here.
        float scale;
    } cases[] = {
        {{0, 0, 1280, 1024}, "", false, 1.0f},
        {{0, 0, 1920, 1200}, "", true, 1200.0f / 1024.0f},
        {{0, 0, 1920, 1200}, "background_tiling 1;", false, 1200.0f / 1024.0f},
        {{0, 0, 1920, 1200}, "background_uv_rect 0, 0, 0.5, 0.5;", false, 1200.0f / 1024.0f},
    };
    for (const auto& c : cases)
    {
        gui.Shutdown();
        // The screen has to be set before the build, since the build is what works out the scale
        // that is read afterwards.
        display.screen = c.screen;
        GuiIndexes out;
        std::string text = std::string("window{ ") + c.statements + " }";
        ASSERT_TRUE(gui.ParseLayoutTextAndBuild(text.c_str(), &out, nullptr, 0, 0));
        EXPECT_FLOAT_EQ(gui.GetLayoutScale(), c.scale) << c.statements;
        EXPECT_EQ(gui.GetWindowPtrByIndex(out[0])->clampU != 0, c.clamped) << c.statements;
    }
}

TEST_F(Layout, ABuildLoadsInterfaceTexturesAndScalesOnlyWhileItRuns)
{
    // The expected calls are in order. The transform goes on after load option 0 and is put back
    // after load option 3. At 1600 by 1024 the factor is 1.0, yet the transform is still set,
    // because the width differs from the design screen; at 1280 by 1024 it is not set at all.
    struct
    {
        RECT screen;
        // When set, the display starts with a 0.5 by 2.0 transform, and the build must end by
        // restoring exactly that instead of switching the transform off.
        bool savedScaled;
        std::vector<std::string> calls;
    } cases[] = {
        {{0, 0, 1280, 1024}, false, {"load option 0", "load option 3", "transform off"}},
        {{0, 0, 1920, 1200},
         false,
         {"load option 0", "transform 1.171875 1.171875", "load option 3", "transform off"}},
        // A transform in force before the build is the one given back.
        {{0, 0, 1600, 1024}, true, {"load option 0", "transform 1.000000 1.000000", "load option 3",
                                    "transform 0.500000 2.000000"}},
    };
    for (const auto& c : cases)
    {
        gui.Shutdown();
        display.screen = c.screen;
        display.transform = GuiDisplay::Transform{c.savedScaled, c.savedScaled ? 0.5f : 1.0f,
                                                  c.savedScaled ? 2.0f : 1.0f};
        // Cleared after the set-up and right before the build, so that what is recorded belongs to
        // the build.
        display.calls.clear();
        GuiIndexes out;
        ASSERT_TRUE(gui.ParseLayoutTextAndBuild("window{ }", &out, nullptr, 0, 0));
        std::vector<std::string> seen;
        // rfind with position 0 is a test for "starts with". Other display calls are ignored, so
        // the test does not depend on what else a build does.
        for (const std::string& call : display.calls)
            if (call.rfind("load option", 0) == 0 || call.rfind("transform", 0) == 0)
                seen.push_back(call);
        EXPECT_EQ(seen, c.calls) << c.screen.right;
    }
}

TEST_F(Layout, NestingDeeperThanTheLimitIsRefusedWithALogLine)
{
    std::string text;
    // Four hundred open blocks, well past the limit of 256, followed by the same number of closing
    // braces, so the text itself is balanced and depth is the one thing wrong with it.
    for (int i = 0; i < 400; ++i)
        text += "window{ ";
    for (int i = 0; i < 400; ++i)
        text += "} ";
    LogCapture log;
    bool ok = true;
    std::vector<std::string> windows = Build(text, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.Contains("window blocks nested deeper than 256")) << log.Text();
    // One line, although 144 blocks lie beyond the limit: the refusal must not be repeated for
    // each of them. The windows made down to the limit stay in the out list.
    EXPECT_EQ(log.Count("nested deeper"), 1u);
    EXPECT_EQ(windows.size(), size_t(GUI_LAYOUT_MAX_DEPTH));
}

TEST_F(Layout, MoreWindowsThanTheLimitStopTheBuildWithALogLine)
{
    std::string text;
    // 4196 blocks are 100 more than the limit, which shows that the build stops at the first one
    // too many and reports it once instead of 100 times.
    for (int i = 0; i < 4196; ++i)
        text += "window{ } ";
    LogCapture log;
    bool ok = true;
    std::vector<std::string> windows = Build(text, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(log.Count("more than 4096 windows"), 1u) << log.Text();
    EXPECT_EQ(windows.size(), 4096u);
    // The count starts again with every layout.
    std::string small;
    for (int i = 0; i < 10; ++i)
        small += "window{ } ";
    // There is no Shutdown in between, so the 4096 earlier windows have not been cleared away. The
    // limit therefore applies to the windows of one layout and not to all that exist.
    EXPECT_EQ(Build(small, &ok).size(), 10u);
    EXPECT_TRUE(ok);
}

TEST_F(Layout, AClassNoLinkedLibraryRegistersGetsAPlainWindowAndSaysSo)
{
    // The game's widgets register with the game's widget library, which this
    // binary links; a class nothing registers (a game widget in a program
    // without that library) still builds, as a plain window, with an error.
    const struct
    {
        const char* className;
        bool registered;
    } cases[] = {
        {"uniticon3", true},
        {"KVGRID", true},
        {"townicon", true},
        {"uniticon9", false},
    };
    for (const auto& c : cases)
    {
        gui.Shutdown();
        // A new capture for each case, so the counts and the check for an empty log do not see
        // messages from the class before.
        LogCapture log;
        GuiIndexes out;
        const std::string text = std::string("window{ class ") + c.className + "; pos 0, 0, 64, 64; }";
        // An unknown class is not a build failure: the call returns true in both kinds of case,
        // and just the log and the class name tell them apart.
        ASSERT_TRUE(gui.ParseLayoutTextAndBuild(text.c_str(), &out, nullptr, 0, 0)) << c.className;
        ASSERT_EQ(out.GetCount(), 1u) << c.className;
        ZPWND* w = gui.GetWindowPtrByIndex(out[0]);
        ASSERT_NE(w, nullptr) << c.className;
        const std::string unknown = std::string("unknown window class \"") + c.className + "\"";
        if (c.registered)
        {
            // Compared without regard to case, so the registered spelling of a class may differ
            // from the one in the script.
            EXPECT_STRCASEEQ(w->className.GetText(), c.className);
            EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
        }
        else
        {
            // The plain window does not keep the name that was asked for; its class name is empty.
            EXPECT_STREQ(w->className.GetText(), "");
            EXPECT_EQ(log.Count(unknown), 1u) << log.Text();
            EXPECT_TRUE(log.Contains(LOG_PREFIX_ERROR)) << log.Text();
        }
    }
}

TEST_F(Layout, ALayoutInAnIncludeCycleBuildsEachWindowOnceAndNamesTheCycle)
{
    // The title identifies the file a window came from. As each include line stands before the
    // file's own window, an included file's windows are built first.
    auto window = [](const char* title) { return std::string("window{ class testrec; title \"") + title + "\"; }\n"; };
    const struct
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // the first is loaded
        std::vector<std::string> titles;
        // The warning names the file as the include line spells it, so "SELF.rs" keeps its
        // capitals while "./dot.rs" appears with a backslash. For longer cycles it lists the files
        // passed on the way: a.rs to b.rs to c.rs and back gives "through b.rs, c.rs".
        const char* line; // the one warning, if any
    } cases[] = {
        {"itself", {{"self.rs", "#include \"SELF.rs\"\n" + window("S")}}, {"S"},
         "SELF.rs : includes itself; the include is skipped"},
        {"itself by another spelling", {{"dot.rs", "#include \"./dot.rs\"\n" + window("D")}}, {"D"},
         ".\\dot.rs : includes itself; the include is skipped"},
        {"through one other",
         {{"a.rs", "#include \"b.rs\"\n" + window("A")}, {"b.rs", "#include \"a.rs\"\n" + window("B")}},
         {"B", "A"},
         "a.rs : includes itself through b.rs; the include is skipped"},
        {"through two others",
         {{"a.rs", "#include \"b.rs\"\n" + window("A")},
          {"b.rs", "#include \"c.rs\"\n" + window("B")},
          {"c.rs", "#include \"a.rs\"\n" + window("C")}},
         {"C", "B", "A"},
         "a.rs : includes itself through b.rs, c.rs; the include is skipped"},
        {"a cycle below the first file",
         {{"a.rs", "#include \"b.rs\"\n" + window("A")},
          {"b.rs", "#include \"c.rs\"\n" + window("B")},
          {"c.rs", "#include \"b.rs\"\n" + window("C")}},
         {"C", "B", "A"},
         "b.rs : includes itself through c.rs; the include is skipped"},
        {"one file twice, no cycle",
         {{"a.rs", "#include \"b.rs\"\n#include \"b.rs\"\n" + window("A")}, {"b.rs", window("B")}},
         {"B", "A"},
         nullptr},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        // The includes are relative names, so the test has to run inside the folder that holds the
        // files. Being declared after dir, this object is destroyed before it.
        WorkingFolder here(dir.Path());
        ASSERT_TRUE(here.Ok());
        for (const auto& [name, text] : c.files)
            dir.Write(name, text);
        LogCapture log;
        GuiIndexes out;
        ASSERT_TRUE(gui.LoadLayoutFile(c.files[0].first.c_str(), &out, nullptr, 0, 0)) << c.what;
        std::vector<std::string> titles;
        for (int32_t index : out)
            titles.push_back(gui.GetWindowPtrByIndex(index)->text.GetText());
        // In the case of two files, a.rs pulls in b.rs, whose include of a.rs is skipped, so B is
        // built and then A. A file included twice without a cycle also gives its window once, but
        // with no warning.
        EXPECT_EQ(titles, c.titles) << c.what;
        // The total number of lines is checked as well as the text, so an additional message, for
        // instance about a file not found, would fail the case.
        EXPECT_EQ(log.Lines().size(), c.line ? 1u : 0u) << c.what << "\n" << log.Text();
        if (c.line)
        {
            EXPECT_EQ(log.Count(c.line), 1u) << c.what << "\n" << log.Text();
            EXPECT_TRUE(log.Contains(LOG_PREFIX_WARNING)) << c.what;
        }
    }
}

TEST_F(Layout, MenuStatementsAndItemsReachTheWindow)
{
    GuiIndexes out;
    g_texts.clear();
    ASSERT_TRUE(gui.ParseLayoutTextAndBuild("window{ class textrec; makewindow; item \"first\";"
                                            " menu \"File\" { mitem \"Open\", 7; mitem_separator; }"
                                            " listitem \"a\"; radioitem \"r\", 5; }",
                                            &out, nullptr, 0, 0));
    // The arrival order differs from the script. The listitem stands before the radioitem but its
    // 1000 arrives last, while the item statement's 1000 arrives first. The number after a menu or
    // radio entry is passed as lparam, and entries without one carry 0.
    EXPECT_EQ(g_texts, (std::vector<std::string>{"1000 first 0", "12 File 0", "14 Open 7", "14 (null) 0",
                                                 "6001 r 5", "1000 a 0"}));
}

TEST_F(Layout, WrittenLayoutAndHeaderBuildTheSameTreeAgain)
{
    const char* text = "window{ class testrec; sid \"ID_MAIN\"; id 1000; title \"Main\"; pos 100, 50, 400, 300;"
                       " backcolor 0xFF102030; movelock; makewindow;"
                       "  window{ class testrec; sid \"ID_OK\"; id 1001; title \"OK\"; pos 10, 20, 80, 30;"
                       "    snap_right; snap_bottom; }"
                       "  window{ class testrec; title \"Label\"; pos 10, 60, 80, 30; nostdbackground; }"
                       "}";
    GuiIndexes out;
    ASSERT_TRUE(gui.ParseLayoutTextAndBuild(text, &out, nullptr, 0, 0));
    std::string before;
    Describe(out[0], 0, before);

    TempDir dir;
    std::string layout = dir.File("frame.rs");
    // One call writes two files: the layout at the given path and a header beside it whose name
    // and include guard derive from the layout's, so frame.rs gives frame.h and __FRAME_H__. The
    // third window has no sid and so gets no define.
    ASSERT_TRUE(gui.WriteWindowIdHeader(out[0], layout.c_str(), 1000));
    EXPECT_EQ(ReadFile(dir.File("frame.h")), "#ifndef __FRAME_H__\r\n"
                                             "#define __FRAME_H__\r\n"
                                             "#define ID_MAIN\t1000\r\n"
                                             "#define ID_OK\t1001\r\n"
                                             "#endif\r\n");
    std::string written = ReadFile(layout);
    // Checks the start of the text alone; the rest is covered by the round trip below.
    EXPECT_EQ(written.rfind("#include \"frame.h\"\r\nwindow{\r\n\tclass \"testrec\";\r\n", 0), 0u) << written;

    // The old windows and the shared rectangle are dropped first, so the second tree can come from
    // nothing but the written files.
    gui.Shutdown();
    gui.SetLayoutRect(RECT{});
    GuiIndexes again;
    ASSERT_TRUE(gui.LoadLayoutFile(layout.c_str(), &again, nullptr, 0, 0));
    ASSERT_EQ(again.GetCount(), 3u);
    std::string after;
    Describe(again[0], 0, after);
    EXPECT_EQ(after, before);
    // And writing the rebuilt tree gives the same text.
    CString rewritten("#include \"frame.h\"\r\n");
    // The include line is put in by hand because WriteLayoutByIndex adds just the window blocks to
    // the text it is given. Equality then shows that a second write changes nothing.
    ASSERT_TRUE(gui.WriteLayoutByIndex(again[0], &rewritten, 0x10000));
    EXPECT_EQ(std::string(rewritten.GetText()), written);
}

TEST_F(Layout, AFailedHeaderWriteKeepsTheOldFiles)
{
    GuiIndexes out;
    // One window serves both cases, as a failed write leaves the windows themselves alone.
    ASSERT_TRUE(gui.ParseLayoutTextAndBuild("window{ sid \"ID_A\"; }", &out, nullptr, 0, 0));
    const struct
    {
        const char* name;
        bool layoutExisted;
    } cases[] = {{"an old layout comes back", true}, {"a new layout is removed", false}};
    for (const auto& c : cases)
    {
        TempDir dir;
        std::string layout = dir.File("screen.rs");
        if (c.layoutExisted)
            dir.Write("screen.rs", "old layout");
        // A folder where the header should go cannot be replaced by a file.
        ASSERT_EQ(mkdir(dir.File("screen.h").c_str(), 0700), 0);
        // The file inside makes the folder non-empty, so it cannot simply be removed to make room,
        // and its content is checked at the end to show that the folder was left as it was.
        dir.Write("screen.h/keep", "x");
        LogCapture log;
        EXPECT_FALSE(gui.WriteWindowIdHeader(out[0], layout.c_str(), 1)) << c.name;
        EXPECT_TRUE(log.Contains("cannot write the window-id header")) << log.Text();
        struct stat st;
        // The layout must match the state before the call in both cases: the old text is back, or
        // stat fails because no file remains. A new layout next to an old header would leave the
        // pair out of step.
        if (c.layoutExisted)
            EXPECT_EQ(ReadFile(layout), "old layout") << c.name;
        else
            EXPECT_NE(stat(layout.c_str(), &st), 0) << c.name;
        EXPECT_EQ(ReadFile(dir.File("screen.h/keep")), "x");
    }
}

TEST_F(Layout, WrittenTopLevelWindowsStayTopLevelWhenReadAgain)
{
    GuiIndexes out;
    // The second block has no noparent of its own; it is at the top level because the first block
    // declined to become the running parent.
    ASSERT_TRUE(gui.ParseLayoutTextAndBuild("window{ pos 0, 0, 50, 50; noparent; } window{ pos 60, 0, 50, 50; }",
                                            &out, nullptr, 0, 0));
    CString text;
    for (int32_t index : out)
        ASSERT_TRUE(gui.WriteLayoutByIndex(index, &text, 0x10000));
    // The writer has to put noparent in the text. Without it the first window would become the
    // running parent when the text is read, and the second window would turn into its child.
    EXPECT_NE(std::string(text.GetText()).find("noparent;\r\nmakewindow;\r\n"), std::string::npos);
    gui.Shutdown();
    GuiIndexes again;
    ASSERT_TRUE(gui.ParseLayoutTextAndBuild(text.GetText(), &again, nullptr, 0, 0));
    ASSERT_EQ(again.GetCount(), 2u);
    for (int32_t index : again)
        EXPECT_EQ(gui.GetParentByIndex(index), 0);
    RECT r{};
    gui.GetWindowRectByIndex(again[1], &r);
    // The first window starts at 0, so a left edge of 60 does not by itself reveal a wrong parent;
    // the parent check above does that.
    EXPECT_EQ(r.left, 60);
}
