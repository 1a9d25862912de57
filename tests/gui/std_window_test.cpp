// The standard window: the frame layout at placement, scrolling by steps and
// by set, the close icon, thumbs and buttons, dragging with a refused drop,
// and its layout lines.

#include "gui/zp_wndhmenu.h"
#include "gui/zp_wndstd.h"
#include "gui_test_support.h"

#include <sstream>
#include <string>

using namespace gui_test;

namespace {

struct Call
{
    int32_t window;
    uint32_t message;
    intptr_t wparam;
    intptr_t lparam;
};
std::vector<Call> g_calls;
intptr_t g_answer = 0;
float g_lastFloat = -1.0f;

intptr_t RecordStdWindowNotice(int32_t window, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // For these two messages lparam points to a float. It is read during the call, since the
    // pointer stored in g_calls may no longer be good once the sender returns.
    if (message == 93 || message == 95)
        g_lastFloat = *reinterpret_cast<const float*>(lparam);
    g_calls.push_back(Call{window, message, wparam, lparam});
    // Message 110 asks whether a drop is accepted: zero refuses it and nonzero accepts it.
    return message == 110 ? g_answer : 0;
}

// Picks the recorded calls of one message, so a test can count them without depending on what else
// the window sent.
std::vector<uint32_t> Messages(uint32_t only)
{
    std::vector<uint32_t> out;
    for (const Call& c : g_calls)
        if (c.message == only)
            out.push_back(c.message);
    return out;
}

std::string RectString(const RECT& r)
{
    std::ostringstream s;
    s << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom;
    return s.str();
}

class StdWindow : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_calls.clear();
        g_answer = 0;
        g_lastFloat = -1.0f;
    }
    ZPWNDSTD* Std(int32_t index) { return static_cast<ZPWNDSTD*>(gui.GetWindowPtrByIndex(index)); }
    // A window with a vertical bar over a virtual height, placed again.
    ZPWNDSTD* Scrolling(int32_t virtualHeight, int32_t height = 40, uint32_t extra = 0)
    {
        int32_t w = gui.CreateWindow("zpwndstd", "", extra, 0, 0, 200, height, 0);
        gui.SendMessageByIndex(w, WNDMSG_SETVSCROLL, 1, 0);
        ZPWNDSTD* s = Std(w);
        // The virtual height is written straight into the field, so the placement on the next line
        // has to follow it to bring the bar and its thumb up to date.
        s->virtualClientRect = RECT{0, 0, 0, virtualHeight};
        s->SetWindowPos(0, 0, 200, height, 1);
        return s;
    }
};

} // namespace

// The caption and the menu strip are 22 high, a border takes 2 on each side and a scroll bar is 16
// thick. With caption and border the client top is therefore 100 + 2 + 22 = 124. The close icon's
// right edge is 400 - 4 = 396, and its left edge 18 less, 378. When both bars are present, each
// stops at 384 or 284, leaving the corner square to neither.
TEST_F(StdWindow, FrameLayoutAtPlacement)
{
    const struct
    {
        const char* name;
        uint32_t flags;
        std::vector<uint32_t> messages;   // sent before placing again
        std::string expected;
    } cases[] = {
        {"caption and close icon", 0x1 | 0x8, {},
         "client 100 122 400 300 caption 100 100 400 122 close 378 102 396 120"},
        {"caption, border and close icon: client at top + 24, an 18 unit icon 4 from the right", 0x1 | 0x2 | 0x8, {},
         "client 102 124 398 298 caption 102 102 398 124 close 376 104 394 122"},
        {"border alone", 0x2, {}, "client 102 102 398 298 caption 0 0 0 0 close 0 0 0 0"},
        {"vertical bar", 0, {WNDMSG_SETVSCROLL},
         "client 100 100 384 300 caption 0 0 0 0 close 0 0 0 0 vbar 384 100 400 300"},
        {"both bars", 0, {WNDMSG_SETVSCROLL, WNDMSG_SETHSCROLL},
         "client 100 100 384 284 caption 0 0 0 0 close 0 0 0 0 vbar 384 100 400 284 hbar 100 284 400 300"},
        {"menu strip under the caption", 0x1, {11},
         "client 100 144 400 300 caption 100 100 400 122 close 0 0 0 0 menu 100 122 400 144"},
    };
    for (const auto& c : cases)
    {
        gui.Shutdown();
        int32_t w = gui.CreateWindow("zpwndstd", "", c.flags, 100, 100, 300, 200, 0);
        for (uint32_t m : c.messages)
            gui.SendMessageByIndex(w, m, 1, 0);
        ZPWNDSTD* s = Std(w);
        s->SetWindowPos(100, 100, 300, 200, 1);
        std::string got = "client " + RectString(s->clientRect) + " caption " + RectString(s->captionRect) + " close " +
                          RectString(s->closeIconRect);
        // Bars and menu are added to the text only when switched on, so a part that appears
        // unasked also fails the comparison.
        if (s->vScroll)
            got += " vbar " + RectString(s->vScrollRect);
        if (s->hScroll)
            got += " hbar " + RectString(s->hScrollRect);
        if (s->catchAll)
            got += " menu " + RectString(s->menuRect);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Wparam 1 scrolls down by 10, 0 scrolls up by 10, and any other value tried here, 7, is ignored.
// The furthest position is the virtual height less the client height: eight steps over 100 - 40
// stop at 60, not 80. Going up from 5 stops at 0.
TEST_F(StdWindow, ScrollStepsStopAtTheEndAndAtZero)
{
    const struct
    {
        int32_t virtualHeight, clientHeight, start;
        std::vector<int> steps;   // wparam of message 91
        int32_t position;
    } cases[] = {
        {100, 40, 0, {1}, 10},
        {100, 40, 0, {1, 1, 1, 1, 1, 1, 1, 1}, 60},
        {100, 40, 5, {0}, 0},
        {100, 40, 30, {0}, 20},
        {100, 40, 30, {7}, 30},
        // A client taller than its virtual extent has nothing to scroll.
        {30, 40, 0, {1}, 0},
        {0, 40, 0, {1, 0}, 0},
    };
    for (const auto& c : cases)
    {
        gui.Shutdown();
        ZPWNDSTD* s = Scrolling(c.virtualHeight, c.clientHeight);
        s->vScrollPos = c.start;
        for (int step : c.steps)
            gui.SendMessageByIndex(s->index, 91, step, 0);
        EXPECT_EQ(s->vScrollPos, c.position) << c.virtualHeight << " " << c.start;
    }
}

// The thumb's height is the visible share of the bar, 40 * 40 / 100 = 16. One step to position 10
// puts its top at 10 * 40 / 100 = 4. Message 94 takes a pointer to a fraction of the scrollable
// distance, so 0.5 of 60 gives position 30 and a top of 12.
TEST_F(StdWindow, ThumbFollowsThePositionAndAZeroExtentHasNone)
{
    ZPWNDSTD* s = Scrolling(100, 40);
    EXPECT_EQ(RectString(s->vThumb), "184 0 200 16");
    gui.SendMessageByIndex(s->index, 91, 1, 0);
    EXPECT_EQ(RectString(s->vThumb), "184 4 200 20");
    float half = 0.5f;
    gui.SendMessageByIndex(s->index, 94, reinterpret_cast<intptr_t>(&half), 0);
    EXPECT_EQ(s->vScrollPos, 30);
    EXPECT_EQ(RectString(s->vThumb), "184 12 200 28");
    gui.Shutdown();
    ZPWNDSTD* empty = Scrolling(0, 40);
    // Only the height is compared: a thumb with equal top and bottom covers nothing, wherever it
    // lies.
    EXPECT_EQ(empty->vThumb.top, empty->vThumb.bottom);
}

// The grab offset is kept during the drag, so the cursor at 17 puts the thumb's top at 17 - 5 =
// 12. The thumb can travel 40 - 16 = 24 pixels, which makes that the fraction 0.5 and the scroll
// position 30. At 39 the top would be 34 and is held at 24, fraction 1.0.
TEST_F(StdWindow, DraggingTheThumbScrollsAndTellsTheFraction)
{
    ZPWNDSTD* s = Scrolling(100, 40);
    gui.SetCallbackByIndex(s->index, RecordStdWindowNotice, 0);
    gui.SendMessageByIndex(s->index, WNDMSG_LBUTTONDOWN, 190, 5);   // grab 5 below the thumb top
    gui.SendMessageByIndex(s->index, WNDMSG_MOUSEMOVE, 190, 17);
    EXPECT_EQ(s->vThumb.top, 12);
    EXPECT_EQ(s->vScrollPos, 30);
    EXPECT_FLOAT_EQ(g_lastFloat, 0.5f);
    gui.SendMessageByIndex(s->index, WNDMSG_MOUSEMOVE, 190, 39);   // held at the bar's end
    EXPECT_EQ(RectString(s->vThumb), "184 24 200 40");
    EXPECT_FLOAT_EQ(g_lastFloat, 1.0f);
    // Outside the window the move is not taken.
    gui.SendMessageByIndex(s->index, WNDMSG_MOUSEMOVE, 190, 500);
    EXPECT_EQ(s->vThumb.top, 24);
    EXPECT_EQ(s->mouseOver, 0);
    // The release comes from outside the window and must still let go of the thumb, or the next
    // move inside would continue the drag.
    gui.SendMessageByIndex(s->index, WNDMSG_LBUTTONUP, 190, 500);
    EXPECT_EQ(s->vThumbGrab, 0);
}

namespace {
int g_steps = 0;
// Counts the scroll messages as windows handle them. These are sent by the window to itself and so
// would not show up as a call made by the test.
void CountSteps(ZPWND*, uint32_t message, intptr_t, intptr_t)
{
    if (message == 91)
        ++g_steps;
}
} // namespace

TEST_F(StdWindow, HeldScrollButtonStepsOncePerPress)
{
    ZPWNDSTD* s = Scrolling(100, 60);
    gui.SendMessageByIndex(s->index, WNDMSG_SETVSCROLLBUTTONS, 1, 0);
    // Scrolling placed the window before the buttons were turned on, so it is placed again before
    // their rectangles are read. Each is 8 high, at either end of the bar.
    s->SetWindowPos(0, 0, 200, 60, 1);
    EXPECT_EQ(RectString(s->vButtonRects[0]), "184 0 200 8");
    EXPECT_EQ(RectString(s->vButtonRects[1]), "184 52 200 60");
    g_steps = 0;
    // The hook is a static shared by all windows, so it is set only around the presses and cleared
    // before the checks that follow.
    ZPWND::s_traceHook = CountSteps;
    gui.SendMessageByIndex(s->index, WNDMSG_LBUTTONDOWN, 190, 55);
    // A second press without a release between them stands for a held button and must not scroll
    // again. After the release the next press counts, which makes two.
    gui.SendMessageByIndex(s->index, WNDMSG_LBUTTONDOWN, 190, 55);
    EXPECT_EQ(g_steps, 1);
    gui.SendMessageByIndex(s->index, WNDMSG_LBUTTONUP, 190, 55);
    gui.SendMessageByIndex(s->index, WNDMSG_LBUTTONDOWN, 190, 55);
    ZPWND::s_traceHook = nullptr;
    EXPECT_EQ(g_steps, 2);
    EXPECT_EQ(s->vButtonPressed[1], 1);
    EXPECT_EQ(s->vButtonPressed[0], 0);
}

// The icon covers 378 to 396 across and 102 to 120 down, so (385, 110) is on it and (200, 200) is
// in the client area. Starting or ending elsewhere cancels the close.
TEST_F(StdWindow, CloseIconClosesOnlyWhenPressAndReleaseAreOnIt)
{
    const struct
    {
        POINT press, release;
        bool closes;
    } cases[] = {
        {{385, 110}, {385, 110}, true},
        {{385, 110}, {200, 200}, false},
        {{200, 200}, {385, 110}, false},
    };
    for (const auto& c : cases)
    {
        gui.Shutdown();
        g_calls.clear();
        int32_t w = gui.CreateWindow("zpwndstd", "", 0x1 | 0x8, 100, 100, 300, 200, 0);
        gui.SetCallbackByIndex(w, RecordStdWindowNotice, 0);
        gui.SetCallbackDataByIndex(w, nullptr);
        gui.SendMessageByIndex(w, WNDMSG_LBUTTONDOWN, c.press.x, c.press.y);
        gui.SendMessageByIndex(w, WNDMSG_LBUTTONUP, c.release.x, c.release.y);
        EXPECT_EQ(Messages(WNDMSG_DESTROY).size(), c.closes ? 1u : 0u);
        // The window is only marked at this point and can still be reached by its index, which is
        // why the flag can be read after the close.
        EXPECT_EQ(Std(w)->destroyMarked != 0, c.closes);
    }
}

// BeginDrag must come before the move, because a refused drop restores the placement the window
// had when the drag began: 10, 20 with size 50 gives "10 20 60 70". An accepted drop leaves it at
// 200, 220. Flag 0x1000 is what allows dragging, and the last window, made without it, refuses to
// begin.
TEST_F(StdWindow, ARefusedDropGoesBackToWhereTheDragBegan)
{
    for (intptr_t answer : {0, 1})
    {
        gui.Shutdown();
        g_answer = answer;
        int32_t parent = gui.CreateWindow("zpwndstd", "", 0, 0, 0, 500, 500, 0);
        int32_t w = gui.CreateWindow("zpwndstd", "", 0x1000, 10, 20, 50, 50, parent);
        gui.SetCallbackByIndex(w, RecordStdWindowNotice, 0);
        ZPWNDSTD* s = Std(w);
        ASSERT_TRUE(s->BeginDrag());
        EXPECT_EQ(s->dragState, 2);
        s->SetWindowPos(200, 220, 50, 50, 1);
        s->EndDrag(7);
        EXPECT_EQ(s->dragState, 0);
        EXPECT_EQ(RectString(s->windowRect), answer ? "200 220 250 270" : "10 20 60 70") << answer;
    }
    int32_t fixed = gui.CreateWindow("zpwndstd", "", 0, 0, 0, 10, 10, 0);
    EXPECT_FALSE(Std(fixed)->BeginDrag());
}

TEST_F(StdWindow, LayoutLinesEndWithTheFrameFlags)
{
    int32_t w = gui.CreateWindow("zpwndstd", "", 0x1 | 0x2 | 0x8, 0, 0, 10, 10, 0);
    CString out;
    ASSERT_TRUE(Std(w)->WriteLayout(out, 4096));
    std::string text = out.GetText();
    EXPECT_NE(text.find("\tclass \"zpwndstd\";\r\n"), std::string::npos);
    // The three endings are 9, 10 and 12 characters with their line breaks, 31 in all. Comparing
    // the tail fixes their order and shows that nothing follows them.
    EXPECT_EQ(text.substr(text.size() - 31), "border;\r\ncaption;\r\ncloseicon;\r\n");
}

// A nonzero lparam confines the colour to the window itself, so the child keeps its default grey.
// Zero passes it down to the children as well.
TEST_F(StdWindow, BackColourWithoutStopRecoloursTheSubtree)
{
    int32_t parent = gui.CreateWindow("zpwndstd", "", 0, 0, 0, 100, 100, 0);
    int32_t child = gui.CreateWindow("zpwndstd", "", 0, 0, 0, 10, 10, parent);
    gui.SendMessageByIndex(parent, WNDMSG_SETBACKCOLOR, intptr_t(0xFF112233u), 1);
    EXPECT_EQ(Std(child)->backColour, 0xFF7F7F7Fu);
    gui.SendMessageByIndex(parent, WNDMSG_SETBACKCOLOR, intptr_t(0xFF445566u), 0);
    EXPECT_EQ(Std(child)->backColour, 0xFF445566u);
    EXPECT_EQ(Std(parent)->backColour, 0xFF445566u);
}

TEST_F(StdWindow, AMenuStripWithAnOpenPopupShutsDownCleanly)
{
    int32_t w = gui.CreateWindow("zpwndstd", "", 0x40, 0, 0, 300, 200, 0);
    ASSERT_EQ(gui.SendMessageByIndex(w, 12, reinterpret_cast<intptr_t>("File"), 0), 0);
    // Message 14 packs two numbers into lparam: the title's index in the high 16 bits and the
    // command's id in the low 16.
    gui.SendMessageByIndex(w, 14, reinterpret_cast<intptr_t>("Open"), (0 << 16) | 1);
    ZPWNDHMENU& bar = Std(w)->GetMenuBar();
    bar.OpenMenu(0, RECT{8, 0, 40, 22});
    int32_t popup = bar.GetOpenPopup();
    ASSERT_GT(popup, 0);
    EXPECT_TRUE(gui.IsClassByIndex(popup, "menu"));
    // The popup belongs to the window and not to the bar, so both the window's and the bar's
    // teardown can reach it.
    EXPECT_EQ(gui.GetParentByIndex(popup), w);
    // The bar's destructor destroys the popup, which activates the dying
    // window once more.
    gui.Shutdown();
    EXPECT_EQ(gui.GetLiveCount(), 0u);
}

// Message 12 returns the new title's index, or -1 without a text. Message 14 returns the command's
// index within its title, so "Copy" is 0 again under Edit. A null text makes a separator, stored
// as "%" with id -1 whatever id was passed. A title that doesn't exist also answers 0, so that
// result alone doesn't prove a command was added.
TEST_F(StdWindow, MenuBarCommandsSeparatorsAndFlags)
{
    int32_t bar = gui.CreateWindow("hmenu", "", 0, 0, 0, 300, 20, 0);
    auto send = [&](uint32_t m, intptr_t a, intptr_t b) { return gui.SendMessageByIndex(bar, m, a, b); };
    EXPECT_EQ(send(12, reinterpret_cast<intptr_t>("File"), 0), 0);
    EXPECT_EQ(send(12, reinterpret_cast<intptr_t>("Edit"), 0), 1);
    EXPECT_EQ(send(12, 0, 0), -1);
    EXPECT_EQ(send(14, reinterpret_cast<intptr_t>("Open"), (0 << 16) | 7), 0);
    EXPECT_EQ(send(14, 0, (0 << 16) | 9), 1);
    EXPECT_EQ(send(14, reinterpret_cast<intptr_t>("Copy"), (1 << 16) | 7), 0);
    EXPECT_EQ(send(14, reinterpret_cast<intptr_t>("Lost"), (5 << 16) | 7), 0);
    auto* menu = static_cast<ZPWNDHMENU*>(gui.GetWindowPtrByIndex(bar));
    const MenuCommandList* file = menu->GetCommands(0);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->texts[1].GetText(), "%");
    EXPECT_EQ(file->ids[1], -1);
    // Message 19 sets the flag of every command with the id, in every title.
    send(19, 7, 1);
    EXPECT_EQ(file->flags[0], 1);
    EXPECT_EQ(menu->GetCommands(1)->flags[0], 1);
    EXPECT_EQ(send(20, 7, 0), 1);
    // Titles are found regardless of case, so "EDIT" gives the index of "Edit".
    EXPECT_EQ(send(52, reinterpret_cast<intptr_t>("EDIT"), 0), 1);
    EXPECT_EQ(send(112, reinterpret_cast<intptr_t>("none"), 0), -1);
}
