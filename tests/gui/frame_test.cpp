// The frame step: routing of presses (modal window, modal groups, capture,
// right button, drag and drop, caption moves), sending while the game core
// exists, hover messages, keys, focus, tooltips, cursor overlays and the GUI
// scale.

#include "gui_test_support.h"

#include "game/core/gmMRVCore.h"

#include <algorithm>

using namespace gui_test;

namespace {
// Adds nothing to GuiTest. The records below live outside the fixture, so a test that reads
// s_clicks or s_hooked has to clear them first.
class GuiFrame : public GuiTest
{
};

std::vector<Delivery> s_clicks;
intptr_t ClickCallback(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message == WNDMSG_CLICKED)
        s_clicks.push_back(Delivery{index, message, wparam, lparam});
    return 0;
}

// Writes into the shared g_deliveries, so Receivers can list draws in the order they happened. The
// tooltip test relies on this to see which window was drawn last.
intptr_t RecordDraw(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message == WNDMSG_DRAW)
        g_deliveries.push_back(Delivery{index, message, wparam, lparam});
    return 0;
}

std::vector<std::pair<int32_t, intptr_t>> s_hooked;
void Hook(int32_t, int32_t code, intptr_t wparam, int32_t)
{
    s_hooked.push_back({code, wparam});
}
} // namespace

TEST_F(GuiFrame, PressUnderAModalActiveWindowReachesOnlyItsSubtree)
{
    int32_t other = Make(0, 0, 100, 100);
    int32_t modal = Make(200, 0, 100, 100);
    gui.GetWindowPtrByIndex(modal)->modal = 1;
    // The point lies in the other window, outside the modal one. The press is dropped: it neither
    // activates that window nor reaches the modal window in its place.
    Click(50, 50);
    EXPECT_EQ(gui.GetActiveIndex(), modal);
    EXPECT_TRUE(Receivers(WNDMSG_LBUTTONDOWN).empty());
    Click(250, 50);
    EXPECT_EQ(Receivers(WNDMSG_LBUTTONDOWN), (std::vector<int32_t>{modal}));
    // The modal window also blocks activation by a direct call, not just by a press.
    EXPECT_FALSE(gui.SetActiveWindowByIndex(other, 1));
}

TEST_F(GuiFrame, ModalGroupTakesPressesMeantForWindowsOutsideIt)
{
    // The point (50, 50) lies in both windows. A group answer of 1 ends the press there, while 0
    // lets it go on to the target. The point (150, 150) is in the target only, so no group window
    // can be asked and nobody receives the press.
    const struct
    {
        int32_t x, y;
        intptr_t groupAnswer;
        std::vector<int>   // 0 = group window, 1 = target
            receivers;
    } cases[] = {{50, 50, 1, {0}}, {50, 50, 0, {0, 1}}, {150, 150, 1, {}}};
    for (const auto& c : cases)
    {
        int32_t member = Make(0, 0, 100, 100);
        int32_t target = Make(0, 0, 200, 200);
        Win(member)->answers[WNDMSG_LBUTTONDOWN] = c.groupAnswer;
        GuiIndexes group;
        group.Add(member);
        ASSERT_TRUE(gui.PushModalGroupByIndexes(42, &group));
        EXPECT_EQ(gui.GetActiveIndex(), member);
        // With the member on top, the press at (50, 50) would be meant for the group window
        // itself, and the case of a press meant for an outsider would not be tested.
        gui.BringToFrontByIndex(target);   // activation raised the member
        g_deliveries.clear();
        Click(c.x, c.y);
        std::vector<int32_t> expected;
        for (int r : c.receivers)
            expected.push_back(r == 0 ? member : target);
        EXPECT_EQ(Receivers(WNDMSG_LBUTTONDOWN), expected) << c.x << " " << c.groupAnswer;
        // A key that was never pushed pops nothing, so the pop with key 42 still finds its group.
        EXPECT_FALSE(gui.PopModalGroup(7));
        EXPECT_TRUE(gui.PopModalGroup(42));
        EXPECT_FALSE(gui.IsModalGroupCurrent());
        gui.DestroyWindowByIndex(member);
        gui.DestroyWindowByIndex(target);
    }
}

TEST_F(GuiFrame, RoutingAnswersOfAModalGroup)
{
    int32_t member = Make(0, 0, 100, 100);
    int32_t outside = Make(300, 300, 10, 10);
    EXPECT_EQ(gui.RouteMessageByIndex(outside, 0, 0, 0), -1);
    EXPECT_EQ(gui.RouteMessageByIndex(outside, 9000, 0, 0), -1);   // no group: 0 becomes -1
    GuiIndexes group;
    group.Add(member);
    gui.PushModalGroupByIndexes(1, &group);
    // With a group in place, message 0 works as a question about membership: 1 for a window in the
    // group, 0 for one outside it.
    EXPECT_EQ(gui.RouteMessageByIndex(member, 0, 0, 0), 1);
    EXPECT_EQ(gui.RouteMessageByIndex(outside, 0, 0, 0), 0);
    EXPECT_EQ(gui.RouteMessageByIndex(outside, 9000, 5, 5), 0);    // not a routed message
    Win(member)->answers[WNDMSG_MOUSEMOVE] = 9;
    // The answer is the member's own, because (5, 5) lies inside it. At (500, 500) no group window
    // is under the point and routing answers -1.
    EXPECT_EQ(gui.RouteMessageByIndex(outside, WNDMSG_MOUSEMOVE, 5, 5), 9);
    EXPECT_EQ(gui.RouteMessageByIndex(outside, WNDMSG_MOUSEMOVE, 500, 500), -1);
    // Clearing takes the windows out but leaves the group itself on the stack, which is why the
    // pop of key 1 still succeeds. After that pop there is no group left to add to.
    gui.GroupClear();
    EXPECT_EQ(gui.RouteMessageByIndex(outside, WNDMSG_MOUSEMOVE, 5, 5), -1);
    EXPECT_TRUE(gui.PopModalGroup(1));
    EXPECT_FALSE(gui.GroupAddIndex(member));
}

TEST_F(GuiFrame, CaptureTakesBothButtonsAndRightPressesNeverActivate)
{
    int32_t a = Make(0, 0, 100, 100);
    int32_t b = Make(200, 0, 100, 100);
    gui.SetCaptureByIndex(a);
    // The cursor is over b, yet both halves of the click go to a, which holds the capture. The
    // click also leaves a active.
    Click(250, 50);
    EXPECT_EQ(Receivers(WNDMSG_LBUTTONDOWN), (std::vector<int32_t>{a}));
    EXPECT_EQ(Receivers(WNDMSG_LBUTTONUP), (std::vector<int32_t>{a}));
    EXPECT_TRUE(gui.ReleaseCapture());
    // Nothing is captured any more, so a second release reports false.
    EXPECT_FALSE(gui.ReleaseCapture());
    g_deliveries.clear();
    Cursor(250, 50);
    // The second argument is the right button. Its press and release reach b under the cursor, but
    // a stays the active window.
    Frame(INPUT_STATE_UP, INPUT_STATE_PRESSED);
    Frame(INPUT_STATE_UP, INPUT_STATE_RELEASED);
    EXPECT_EQ(Receivers(WNDMSG_RBUTTONDOWN), (std::vector<int32_t>{b}));
    EXPECT_EQ(Receivers(WNDMSG_RBUTTONUP), (std::vector<int32_t>{b}));
    EXPECT_EQ(gui.GetActiveIndex(), a);
}

TEST_F(GuiFrame, DraggedChildIsDroppedOnTheWindowBelowOrOnNothing)
{
    // The point (200, 200) is inside the parent and (500, 500) is over no window at all.
    const struct
    {
        int32_t dropX, dropY;
        bool onParent;
    } cases[] = {{200, 200, true}, {500, 500, false}};
    for (const auto& c : cases)
    {
        int32_t parent = Make(0, 0, 300, 300);
        int32_t child = Make(10, 10, 50, 50, parent);
        Win(child)->draggable = true;
        Cursor(20, 20);
        Frame();
        Frame(INPUT_STATE_PRESSED);
        EXPECT_EQ(gui.GetDraggedWindowIndex(), child);
        Cursor(c.dropX, c.dropY);
        Frame(INPUT_STATE_HELD);
        RECT r;
        gui.GetWindowRectByIndex(child, &r);
        // The child is grabbed at (20, 20), 10 inside its corner at (10, 10), and keeps that
        // distance while dragged. A cursor at 200 therefore puts its left edge at 190.
        EXPECT_EQ(r.left, c.dropX - 10);
        EXPECT_EQ(r.top, c.dropY - 10);
        Frame(INPUT_STATE_RELEASED);
        EXPECT_EQ(gui.GetDraggedWindowIndex(), 0);
        // The dragged child is told the window it landed on, or 0 for none. The parent hears of
        // the drop only when it is that window.
        EXPECT_EQ(Win(child)->ended, (std::vector<int32_t>{c.onParent ? parent : 0}));
        EXPECT_EQ(Win(parent)->dropped, c.onParent ? std::vector<int32_t>{child} : std::vector<int32_t>{});
        gui.DestroyWindowByIndex(parent);
        gui.Update();
    }
}

TEST_F(GuiFrame, CaptionMoveFollowsTheCursorAndItsReleaseSendsNoButtonUp)
{
    int32_t w = Make(0, 0, 100, 100);
    ZPWND* window = gui.GetWindowPtrByIndex(w);
    window->hasCaption = 1;
    // The caption rectangle deliberately covers the close icon as well. The press at (95, 10) lies
    // in both, which shows that the icon takes precedence over a move.
    window->captionRect = RECT{0, 0, 100, 20};
    window->closeIconRect = RECT{90, 0, 100, 20};
    Cursor(95, 10);
    Frame();
    Frame(INPUT_STATE_PRESSED);
    EXPECT_EQ(gui.GetMoveIndex(), 0);   // the close icon is no caption
    Frame(INPUT_STATE_RELEASED);
    Cursor(10, 10);
    Frame();
    Frame(INPUT_STATE_PRESSED);
    EXPECT_EQ(gui.GetMoveIndex(), w);
    g_deliveries.clear();
    Cursor(60, 40);
    Frame(INPUT_STATE_HELD);
    // A second held frame with the cursor at rest must not move the window again. The cursor went
    // from (10, 10) to (60, 40), so the window ends at (50, 30).
    Frame(INPUT_STATE_HELD);
    Frame(INPUT_STATE_RELEASED);
    EXPECT_EQ(gui.GetMoveIndex(), 0);
    EXPECT_TRUE(Receivers(WNDMSG_LBUTTONUP).empty());
    RECT r;
    gui.GetWindowRectByIndex(w, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 30);
}

TEST_F(GuiFrame, CursorMovesSendLeaveEnterAndMove)
{
    int32_t a = Make(0, 0, 100, 100);
    int32_t b = Make(200, 0, 100, 100);
    Cursor(50, 50);
    Frame();
    // Drops what the first frame sent while the cursor arrived over a, so that only the change
    // from a to b is counted.
    g_deliveries.clear();
    Cursor(250, 50);
    Frame();
    // The cursor has not moved since the last frame, so this one adds no messages. The pairs
    // expected below all come from the frame before.
    Frame();
    // Without a modal group routing delivers and answers non-zero, so the
    // procedure is called once more directly.
    EXPECT_EQ(Receivers(WNDMSG_MOUSELEAVE), (std::vector<int32_t>{a, a}));
    EXPECT_EQ(Receivers(WNDMSG_MOUSEENTER), (std::vector<int32_t>{b, b}));
    EXPECT_EQ(Receivers(WNDMSG_MOUSEMOVE), (std::vector<int32_t>{b, b}));
    EXPECT_EQ(gui.GetLastOverIndex(), b);
}

TEST_F(GuiFrame, HotkeysKeysCharactersAndWheel)
{
    int32_t action = input.FindOrAddAction("TestHotkey", nullptr, false);
    input.BindKey(action, 'H');
    int32_t active = Make(0, 0, 10, 10);
    int32_t listener = Make(20, 0, 10, 10);
    int32_t hot = Make(40, 0, 10, 10);
    gui.ShowWindowByIndex(hot, 1);
    gui.SetHotkeyByIndex(hot, "TestHotkey");
    gui.SetCallbackByIndex(hot, ClickCallback, 0);
    // The hotkey window must not be the active one: its click has to come from the key binding and
    // not from activation.
    gui.SetActiveWindowByIndex(active, 0);
    gui.AddMessageListener(listener, WNDMSG_KEYDOWN);
    gui.AddKeyboardHook(Hook);
    s_clicks.clear();
    s_hooked.clear();

    // The hotkey is bound to H alone, so holding any one of the three modifier keys keeps it from
    // firing.
    const struct
    {
        int32_t heldModifier;
        bool clicked;
    } cases[] = {{0, true}, {17, false}, {18, false}, {16, false}};
    for (const auto& c : cases)
    {
        s_clicks.clear();
        input.keysDown.clear();
        if (c.heldModifier)
            input.keysDown[c.heldModifier] = true;
        gui.ProcessKeyboard(0x100, 'H');
        EXPECT_EQ(s_clicks.size(), c.clicked ? 1u : 0u) << c.heldModifier;
    }
    input.keysDown.clear();

    g_deliveries.clear();
    gui.ProcessKeyboard(0x100, 'Q');
    // The active window is asked first and the listener after it. Once the active window answers
    // 1, as set below, the key is used up and the listener no longer hears of it.
    EXPECT_EQ(Receivers(WNDMSG_KEYDOWN), (std::vector<int32_t>{active, listener}));
    Win(active)->answers[WNDMSG_KEYDOWN] = 1;
    g_deliveries.clear();
    gui.ProcessKeyboard(0x100, 'Q');
    EXPECT_EQ(Receivers(WNDMSG_KEYDOWN), (std::vector<int32_t>{active}));
    g_deliveries.clear();
    gui.ProcessKeyboard(0x102, 'q');
    gui.ProcessKeyboard(0x20A, 120);
    gui.ProcessKeyboard(0x999, 3);
    EXPECT_EQ(Receivers(WNDMSG_CHAR), (std::vector<int32_t>{active}));
    EXPECT_EQ(Receivers(WNDMSG_MOUSEWHEEL), (std::vector<int32_t>{listener}));
    // Only the last three entries matter, since earlier keys went through the hook too. The hook
    // sees 41 for 0x102 and 42 for 0x20A, while the unknown 0x999 is passed on unchanged.
    std::vector<std::pair<int32_t, intptr_t>> tail(s_hooked.end() - 3, s_hooked.end());
    EXPECT_EQ(tail, (std::vector<std::pair<int32_t, intptr_t>>{{41, 'q'}, {42, 120}, {0x999, 3}}));

    // A focused, highlighted window keeps keys from the hotkeys.
    s_clicks.clear();
    gui.SetFocusByIndex(listener);
    gui.ProcessKeyboard(0x100, 'H');
    EXPECT_TRUE(s_clicks.empty());
}

TEST_F(GuiFrame, FocusMessagesAndTheTabWalkOverSiblings)
{
    int32_t parent = Make(0, 0, 100, 100);
    int32_t a = Make(0, 0, 5, 5, parent), b = Make(0, 0, 5, 5, parent), c = Make(0, 0, 5, 5, parent);
    gui.GetWindowPtrByIndex(a)->tabStop = 1;
    gui.GetWindowPtrByIndex(c)->tabStop = 1;
    gui.SetFocusByIndex(a);
    EXPECT_EQ(Receivers(WNDMSG_SETFOCUS), (std::vector<int32_t>{a}));
    EXPECT_TRUE(gui.IsFocusedWindowFlagSet());
    // The walk skips b, which has no tabStop, and from the last sibling wraps round to the first:
    // a, c, a.
    gui.FocusNextSibling();
    EXPECT_EQ(gui.GetFocusIndex(), c);
    gui.FocusNextSibling();
    EXPECT_EQ(gui.GetFocusIndex(), a);
    EXPECT_FALSE(gui.GetWindowPtrByIndex(c)->highlighted);
    gui.SetFocusByIndex(b);
    // Only one entry, although the walk above took the focus from both a and c: moving with
    // FocusNextSibling sends no WNDMSG_KILLFOCUS, while SetFocusByIndex does.
    EXPECT_EQ(Receivers(WNDMSG_KILLFOCUS), (std::vector<int32_t>{a}));
    gui.SetFocusByIndex(0);
    EXPECT_EQ(gui.GetFocusIndex(), 0);
    EXPECT_FALSE(gui.IsFocusedWindowFlagSet());
}

TEST_F(GuiFrame, ScaleOfTheScreen)
{
    // The scale is the screen height over 1024, so 1080 gives 1.0546875. Cursor and width are
    // divided by it and cut to whole numbers: 1920 becomes 1820. The virtual height stays 1024,
    // and linear filtering is asked for only when the scale is not 1.
    const struct
    {
        int32_t width, height;
        float scale;
        bool linear;
        int32_t cursorX, cursorY, guiX, guiY, virtualWidth;
    } cases[] = {{1280, 1024, 1.0f, false, 1280, 1024, 1280, 1024, 1280},
                 {1920, 1080, 1.0546875f, true, 1920, 1080, 1820, 1024, 1820}};
    for (const auto& c : cases)
    {
        display.screen = RECT{0, 0, c.width, c.height};
        // A "linear" left over from an earlier case would otherwise count for this one.
        display.calls.clear();
        Cursor(c.cursorX, c.cursorY);
        gui.Update();
        gui.Update();
        EXPECT_EQ(gui.GetGuiScale(), c.scale);
        POINT p;
        gui.GetCursorPos(&p);
        EXPECT_EQ(p.x, c.guiX);
        EXPECT_EQ(p.y, c.guiY);
        bool linear = std::find(display.calls.begin(), display.calls.end(), "linear") != display.calls.end();
        EXPECT_EQ(linear, c.linear);
        RECT v;
        gui.GetVirtualScreenRect(&v);
        EXPECT_EQ(v.right, c.virtualWidth);
        EXPECT_EQ(v.bottom, 1024);
    }
}

TEST_F(GuiFrame, GroupWindowsMayEditTheGroupWhileAsked)
{
    int32_t first = Make(0, 0, 100, 100);
    int32_t second = Make(0, 0, 100, 100);
    int32_t outside = Make(300, 300, 10, 10);
    GuiIndexes group;
    group.Add(first);
    group.Add(second);
    gui.PushModalGroupByIndexes(3, &group);
    Win(first)->answers[WNDMSG_MOUSEMOVE] = 7;
    // The group is asked from its last window to its first. The second window takes itself out
    // while being asked, and the walk must still reach the first one, whose 7 becomes the answer.
    Win(second)->actions[WNDMSG_MOUSEMOVE] = [&] { gui.GroupRemoveIndex(second); };
    g_deliveries.clear();
    EXPECT_EQ(gui.RouteMessageByIndex(outside, WNDMSG_MOUSEMOVE, 5, 5), 7);
    EXPECT_EQ(Receivers(WNDMSG_MOUSEMOVE), (std::vector<int32_t>{second, first}));
    // A window that pops the group ends the walk: the last answer was 0.
    Win(first)->actions[WNDMSG_MOUSEMOVE] = [&] { gui.PopModalGroup(3); };
    Win(first)->answers.clear();
    GuiIndexes both;
    both.Add(first);
    both.Add(second);
    gui.PushModalGroupByIndexes(4, &both);
    // The stack now holds keys 3, 4 and 3. During the walk the first window pops the top group,
    // which makes group 4 current. The walk stops there and does not start asking the windows of
    // group 4, and two of the three groups remain.
    gui.PushModalGroupByIndexes(3, &group);
    g_deliveries.clear();
    EXPECT_EQ(gui.RouteMessageByIndex(outside, WNDMSG_MOUSEMOVE, 5, 5), 0);
    EXPECT_EQ(Receivers(WNDMSG_MOUSEMOVE), (std::vector<int32_t>{second, first}));
    EXPECT_EQ(gui.GetModalGroupCount(), 2u);   // the first push of key 3 stays
}

TEST_F(GuiFrame, TopWindowAtPrefersDepthThenTheLaterOfEqualOrHigherLevel)
{
    int32_t a = Make(0, 0, 100, 100);
    int32_t child = Make(10, 10, 20, 20, a);
    int32_t b = Make(0, 0, 100, 100);
    EXPECT_EQ(gui.GetTopWindowAt(15, 15), b);   // levels all 0 before the frame
    gui.Update();                               // the child's level becomes 1
    // The child at level 1 wins over b at level 0, although b was made later and covers the same
    // point.
    EXPECT_EQ(gui.GetTopWindowAt(15, 15), child);
    // This point is outside the child, so a and b compete at the same level and the later one
    // wins.
    EXPECT_EQ(gui.GetTopWindowAt(50, 90), b);
    EXPECT_EQ(gui.GetTopWindowAt(500, 500), -1);
    // Show state 2 takes b out of the search, which uncovers a at the same point.
    gui.ShowWindowByIndex(b, 2);
    EXPECT_EQ(gui.GetTopWindowAt(50, 90), a);
}

TEST_F(GuiFrame, TooltipShowsNextToTheCursorAndGoesWhenTheHoverChanges)
{
    int32_t action = input.FindOrAddAction("TipKey", nullptr, false);
    input.BindKey(action, 'K');
    int32_t a = Make(100, 100, 200, 40);
    int32_t b = Make(500, 100, 100, 100);
    gui.SetTooltipByIndex(a, "Open");
    gui.SetHotkeyByIndex(a, "TipKey");
    Cursor(150, 110);
    gui.Update();
    gui.ShowTooltip(a, 1, nullptr);
    ASSERT_TRUE(gui.IsTooltipShown());
    int32_t tip = gui.GetTooltipIndex();
    CString text;
    gui.GetTextByIndex(tip, &text);
    // The window's own text is used because ShowTooltip was given null. The key bound to its
    // hotkey is added in brackets.
    EXPECT_STREQ(text.GetText(), "Open (K)");
    RECT r;
    gui.GetWindowRectByIndex(tip, &r);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 110 + 32);   // below the anchor, then clear of the cursor square
    EXPECT_EQ(gui.GetTopWindowAt(160, 145), -1);   // the tooltip is never a top window
    // Drawn last, after a frame has passed since its creation and the
    // tooltip delay has run out; its owner-draw callback records the drawing.
    gui.SetWindowFlagBByIndex(tip, 1);
    gui.SetCallbackByIndex(tip, RecordDraw, 0);
    gui.Update();
    g_deliveries.clear();
    gui.Update();
    EXPECT_TRUE(Receivers(WNDMSG_DRAW).empty() || Receivers(WNDMSG_DRAW).back() != tip);   // still waiting
    // Sets the shared timer to the full delay, which saves running frames until it gets there.
    GuiManager::s_tooltipTimer = GuiManager::GetTooltipDelay();
    g_deliveries.clear();
    gui.Update();
    std::vector<int32_t> drawn = Receivers(WNDMSG_DRAW);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back(), tip);
    EXPECT_FALSE(gui.IsVisibleByIndex(tip));   // hidden again between frames
    // A new hover window removes it.
    Cursor(550, 150);
    gui.Update();
    EXPECT_FALSE(gui.IsTooltipShown());
    EXPECT_FALSE(gui.IsWindowByIndex(tip));
    // Switched off, nothing shows; an empty text shows nothing either.
    gui.EnableTooltips(0);
    // The switch also overrules a text handed in directly. Window b further down has no text of
    // its own and is given null, so it shows nothing even with tooltips on.
    gui.ShowTooltip(a, 1, "x");
    EXPECT_FALSE(gui.IsTooltipShown());
    gui.EnableTooltips(1);
    gui.ShowTooltip(b, 1, nullptr);
    EXPECT_FALSE(gui.IsTooltipShown());
}

TEST_F(GuiFrame, SendingRoutesThroughTheGroupWhileTheGameCoreExists)
{
    int32_t member = Make(0, 0, 100, 100);
    int32_t outside = Make(300, 300, 10, 10);
    GuiIndexes group;
    group.Add(member);
    gui.PushModalGroupByIndexes(1, &group);
    Win(member)->answers[WNDMSG_MOUSEMOVE] = 4;
    g_deliveries.clear();
    EXPECT_EQ(gui.SendMessageByIndex(outside, WNDMSG_MOUSEMOVE, 5, 5), 0);   // no core: straight to the window
    EXPECT_EQ(Receivers(WNDMSG_MOUSEMOVE), (std::vector<int32_t>{outside}));
    // The mere existence of this object turns sending from direct to routed. It has to be declared
    // after the direct send above, and it lives until the test ends.
    GMMRVCORE core;
    g_deliveries.clear();
    // The send goes to outside, but the member under (5, 5) receives it and supplies the answer 4.
    EXPECT_EQ(gui.SendMessageByIndex(outside, WNDMSG_MOUSEMOVE, 5, 5), 4);
    EXPECT_EQ(Receivers(WNDMSG_MOUSEMOVE), (std::vector<int32_t>{member}));
    // Routing finds no group window there (-1): the send answers 0 without delivering.
    g_deliveries.clear();
    EXPECT_EQ(gui.SendMessageByIndex(outside, WNDMSG_MOUSEMOVE, 500, 500), 0);
    EXPECT_TRUE(Receivers(WNDMSG_MOUSEMOVE).empty());
    // Messages that are not routed go to the window itself.
    g_deliveries.clear();
    gui.SendMessageByIndex(outside, 9000, 0, 0);
    EXPECT_EQ(Receivers(9000), (std::vector<int32_t>{outside}));
}

TEST_F(GuiFrame, CursorOverlaysAreDrawnAtTheCursorAndStacked)
{
    struct Overlay : GuiCursorOverlay
    {
        std::vector<POINT> draws;
        void Draw(int32_t x, int32_t y) override { draws.push_back(POINT{x, y}); }
    } first, second;
    Cursor(40, 30);
    gui.SetCursorOverlay(&first);
    gui.Update();
    ASSERT_EQ(first.draws.size(), 1u);
    EXPECT_EQ(first.draws[0].x, 40);
    EXPECT_EQ(first.draws[0].y, 30);
    // Saves the first overlay before the second replaces it. The matching pop brings it back, so
    // its count of draws goes on from 1 to 2.
    gui.PushCursorOverlay();
    gui.SetCursorOverlay(&second);
    gui.Update();
    EXPECT_EQ(second.draws.size(), 1u);
    gui.PopCursorOverlay();
    gui.Update();
    EXPECT_EQ(first.draws.size(), 2u);
    gui.PopCursorOverlay();   // nothing saved: no overlay
    gui.Update();
    EXPECT_EQ(first.draws.size(), 2u);
    EXPECT_EQ(second.draws.size(), 1u);
}

TEST_F(GuiFrame, TextureRectangleWithoutATextureIsTheWholeImageFlipped)
{
    int32_t w = Make(0, 0, 10, 10);
    ZPWND* window = gui.GetWindowPtrByIndex(w);
    // The four values are left, top, right and bottom. A flip in U swaps the first with the third
    // and a flip in V the second with the fourth, so {0, 0, 1, 1} becomes {1, 0, 0, 1} or {0, 1,
    // 1, 0}.
    const struct
    {
        uint8_t flipU, flipV;
        float uv[4];
    } cases[] = {{0, 0, {0, 0, 1, 1}}, {1, 0, {1, 0, 0, 1}}, {0, 1, {0, 1, 1, 0}}, {1, 1, {1, 1, 0, 0}}};
    for (const auto& c : cases)
    {
        gui.SetTextureRectEx(w, nullptr, 0, c.flipU, c.flipV, 0);
        EXPECT_EQ(window->elements[0].customUV, 1);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(window->elements[0].uv[i], c.uv[i]) << int(c.flipU) << int(c.flipV) << i;
    }
}
