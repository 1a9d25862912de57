// The window base: forwarding and broadcast, notifications of SetWindowPos,
// Show, texts, element indexes, fade, blob and the hit test.

#include "gui_test_support.h"

#include "support/log_capture.h"

#include <cstring>

using namespace gui_test;

namespace {

// Puts the window base through its messages and direct calls, and checks the results, the window's
// state and what reached other windows. CreateRecording makes the windows of class testrec, which
// the static registrar below ties to that name before any test runs. Messages that reach such
// windows are read back through g_deliveries and Receivers, while messages that reach a callback
// are kept by RecordCallback in s_callbacks. Both lists only grow, so a test clears them right
// before the step it measures; otherwise messages from its own setup would count.
ZPWND* CreateRecording()
{
    return new RecordingWindow;
}
const WindowClassRegistrar s_testClass("testrec", CreateRecording);

// Static, so it outlives a single test; SetUp empties it to keep one test's calls out of the next.
std::vector<Delivery> s_callbacks;
intptr_t RecordCallback(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    s_callbacks.push_back(Delivery{index, message, wparam, lparam});
    // Any value but 0 would do: the cases without a callback answer expect 0, so a 5 from
    // DispatchMessage shows that the callback's answer was passed on.
    return 5;
}

class Window : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        s_callbacks.clear();
    }
};

} // namespace

TEST_F(Window, CallbackTakesUnhandledMessagesInPlaceOfTheChildrenButDrawingReachesThem)
{
    struct Case
    {
        bool callback;
        uint32_t message;
        bool childGetsIt;
        intptr_t result;
        size_t callbackCalls;
    };
    // Message 9999 goes to the child without a callback, and to the callback alone once one is
    // set. Drawing skips the callback and still reaches the child. A double click reaches both,
    // and the callback's 5 is the result. A button press stays away from the child and calls the
    // callback three times in one dispatch.
    const Case cases[] = {
        {false, 9999, true, 0, 0}, {true, 9999, false, 5, 1},       {true, WNDMSG_DRAW, true, 0, 0},
        {true, WNDMSG_LBUTTONDBLCLK, true, 5, 1}, {true, WNDMSG_LBUTTONDOWN, false, 5, 3},
    };
    for (const Case& c : cases)
    {
        int32_t parent = Make(0, 0, 100, 100);
        int32_t child = Make(10, 10, 20, 20, parent);
        if (c.callback)
            gui.SetCallbackByIndex(parent, RecordCallback, 0);
        // Making the windows and setting the callback may already have left entries, so both lists
        // are emptied just before the dispatch.
        g_deliveries.clear();
        s_callbacks.clear();
        intptr_t r = gui.DispatchMessage(parent, c.message, 1, 2);
        std::vector<int32_t> got = Receivers(c.message);
        bool childGot = std::find(got.begin(), got.end(), child) != got.end();
        EXPECT_EQ(childGot, c.childGetsIt) << c.message;
        EXPECT_EQ(r, c.result) << c.message;
        EXPECT_EQ(s_callbacks.size(), c.callbackCalls) << c.message;
        // Each case gets a new pair of windows, so a callback set in one case is not still in
        // place for the next.
        gui.DestroyWindowByIndex(child);
        gui.DestroyWindowByIndex(parent);
    }
}

TEST_F(Window, BroadcastHonoursTheChildLimitExceptForDestroyAndNeverPassesTheId)
{
    int32_t parent = Make(0, 0, 100, 100);
    int32_t a = Make(0, 0, 5, 5, parent), b = Make(0, 0, 5, 5, parent), c = Make(0, 0, 5, 5, parent);
    // With a limit of 2, an ordinary broadcast stops after a and b. Destroy has to reach c as
    // well, and the id message reaches no child even though the limit would let two have it.
    gui.SetChildLimitByIndex(parent, 2);
    const struct
    {
        uint32_t message;
        std::vector<int32_t> reached;
    } cases[] = {{9000, {a, b}}, {WNDMSG_DESTROY, {a, b, c}}, {WNDMSG_SETID, {}}};
    for (const auto& k : cases)
    {
        g_deliveries.clear();
        gui.BroadcastMessageByIndex(parent, k.message, 0, 0);
        EXPECT_EQ(Receivers(k.message), k.reached) << k.message;
    }
}

TEST_F(Window, SetWindowPosNotifiesMovesAndResizesWithPackedLowBits)
{
    int32_t w = Make(10, 20, 30, 40);
    gui.SetCallbackByIndex(w, RecordCallback, 0);
    // The cases build on each other: each starts from the rectangle the one before left, so only
    // the difference is notified. The position packs y above x and the size packs height above
    // width, 16 bits each. In the last case x = -1 keeps its low bits 0xFFFF without spilling into
    // y, and width 0x10005 is cut to 5. The move comes before the resize.
    const struct
    {
        int32_t x, y, width, height;
        std::vector<Delivery> expected;
    } cases[] = {
        {10, 20, 30, 40, {}},
        {11, 20, 30, 40, {{w, WNDMSG_MOVED, 0, (20 << 16) | 11}}},
        {11, 20, 31, 40, {{w, WNDMSG_RESIZED, 0, (40 << 16) | 31}}},
        {-1, 2, 0x10005, 3,
         {{w, WNDMSG_MOVED, 0, (2 << 16) | 0xFFFF}, {w, WNDMSG_RESIZED, 0, (3 << 16) | 5}}},
    };
    for (const auto& c : cases)
    {
        s_callbacks.clear();
        gui.SetWindowPosByIndex(w, c.x, c.y, c.width, c.height, 1);
        EXPECT_EQ(s_callbacks, c.expected) << c.x << "," << c.width;
    }
}

TEST_F(Window, MovingAParentCarriesItsChildren)
{
    int32_t parent = Make(100, 100, 200, 200);
    int32_t child = Make(10, 10, 20, 20, parent);
    RECT r;
    ASSERT_TRUE(gui.GetWindowRectByIndex(child, &r));
    EXPECT_EQ(r.left, 110);
    // The child keeps its offset of (10, 10) from the parent, so its screen corner goes from (110,
    // 110) to (60, 70) without a call on the child.
    gui.MoveWindowByIndex(parent, 50, 60);
    ASSERT_TRUE(gui.GetWindowRectByIndex(child, &r));
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.top, 70);
}

TEST_F(Window, ShowWithTheKeepChildrenBitLeavesThemAlone)
{
    int32_t parent = Make(0, 0, 100, 100);
    int32_t child = Make(0, 0, 5, 5, parent);
    // The value 2 hides; the added 0x10000 bit keeps the change from passing down to the children.
    gui.ShowWindowByIndex(parent, 2 | 0x10000);
    EXPECT_FALSE(gui.IsVisibleByIndex(parent));
    EXPECT_TRUE(gui.IsVisibleByIndex(child));
    // The parent is hidden already, yet the call must still run through to the child.
    gui.ShowWindowByIndex(parent, 2);
    EXPECT_FALSE(gui.IsVisibleByIndex(child));
    // A value of 7 must not bring the hidden window back.
    gui.ShowWindowByIndex(parent, 7);
    EXPECT_FALSE(gui.IsVisibleByIndex(parent));
}

TEST_F(Window, TextBufferCopiesWhatFitsAndNothingForNoRoom)
{
    int32_t w = Make(0, 0, 5, 5);
    gui.SetTextByIndex(w, "hello");
    // Lengths and results count the terminator, so "hello" needs 6. A length of 4 leaves room for
    // three letters and the zero, and 1 for the zero alone. With 0 or a negative length nothing is
    // written.
    const struct
    {
        int32_t length;
        int32_t result;
        const char* text;
    } cases[] = {{10, 6, "hello"}, {6, 6, "hello"}, {4, 4, "hel"}, {1, 1, ""}, {0, 0, "#"}, {-5, 0, "#"}};
    for (const auto& c : cases)
    {
        char buffer[16];
        std::memset(buffer, '#', sizeof(buffer));
        // Ends the filler after one character, so an untouched buffer reads as "#" and differs
        // from an empty string that was written.
        buffer[1] = 0;
        EXPECT_EQ(gui.GetTextBufferByIndex(w, buffer, c.length), c.result) << c.length;
        EXPECT_STREQ(buffer, c.text) << c.length;
    }
    EXPECT_EQ(gui.GetTextLengthByIndex(w), 6);
}

TEST_F(Window, ElementIndexesOutsideTheTableAreRefusedAndLogged)
{
    int32_t w = Make(0, 0, 5, 5);
    ZPWND* window = gui.GetWindowPtrByIndex(w);
    // 19 is the first index past the table, as 18 is accepted below.
    const intptr_t indexes[] = {19, -1, 1000};
    for (intptr_t index : indexes)
    {
        // A new capture for each index, so an earlier index's error can't satisfy the check.
        LogCapture log;
        EXPECT_EQ(gui.DispatchMessage(w, WNDMSG_SETELEMENTCOLOR, index, 0x12345678), 0);
        EXPECT_TRUE(log.Contains("ERROR: zp_wnd, ")) << index;
    }
    gui.DispatchMessage(w, WNDMSG_SETELEMENTCOLOR, 18, 0x12345678);
    EXPECT_EQ(window->elements[18].colour, 0x12345678u);
}

TEST_F(Window, FadeBlobAndHitOffsets)
{
    int32_t w = Make(100, 100, 50, 50);
    ZPWND* window = gui.GetWindowPtrByIndex(w);
    // The scale runs backwards: 255 gives a fade of 0 and 0 gives 1.
    gui.DispatchMessage(w, WNDMSG_SETFADE, 1, 255);
    EXPECT_EQ(window->fade, 0.0f);
    gui.DispatchMessage(w, WNDMSG_SETFADE, 1, 0);
    EXPECT_EQ(window->fade, 1.0f);

    const char data[4] = {1, 2, 3, 4};
    char out[4] = {};
    gui.DispatchMessage(w, WNDMSG_SETBLOB, reinterpret_cast<intptr_t>(data), 4);
    // A buffer one byte short is refused with 0 instead of getting a part of the blob's size.
    EXPECT_EQ(gui.DispatchMessage(w, WNDMSG_GETBLOB, reinterpret_cast<intptr_t>(out), 3), 0);
    EXPECT_EQ(gui.DispatchMessage(w, WNDMSG_GETBLOB, reinterpret_cast<intptr_t>(out), 4), 4);
    EXPECT_EQ(std::memcmp(out, data, 4), 0);

    Cursor(96, 96);
    gui.GetCursorPos(nullptr);
    EXPECT_EQ(gui.GetChildUnderCursorByIndex(w), 0);
    // The cursor at 96 is 4 short of the window's edge at 100. Offsets of -5 move the left and top
    // edges to 95, which takes it in.
    const int32_t grow[4] = {-5, -5, 5, 5};
    gui.DispatchMessage(w, WNDMSG_SETCLIENTOFFSETRECT, reinterpret_cast<intptr_t>(grow), 0);
    EXPECT_EQ(gui.GetChildUnderCursorByIndex(w), w);
}

TEST_F(Window, ClickedNotificationCarriesIdAndTag)
{
    int32_t w = Make(0, 0, 5, 5);
    gui.SetWindowIdByIndex(w, 12);
    gui.SetTagByIndex(w, 34);
    ZPWND* window = gui.GetWindowPtrByIndex(w);
    // Without a callback there is nobody to tell, and the result says so.
    EXPECT_FALSE(window->NotifyClicked());
    gui.SetCallbackByIndex(w, RecordCallback, 0);
    EXPECT_TRUE(window->NotifyClicked());
    EXPECT_EQ(s_callbacks, (std::vector<Delivery>{{w, WNDMSG_CLICKED, 12, 34}}));
}

TEST_F(Window, AddressTechniqueFirstMatchWins)
{
    int32_t w = Make(0, 0, 5, 5);
    ZPWND* window = gui.GetWindowPtrByIndex(w);
    // Each slot holds 100 plus its index, so the expected number shows which slot was picked.
    for (int i = 0; i < 8; ++i)
        window->addressTechniques[i] = 100 + i;
    // Both clamps win over everything, then mixed pairs have slots of their own: clamp u with
    // mirror v is 6, clamp v with mirror u is 7. On one axis clamp beats mirror, so clamp u with
    // mirror u gives 1 and not 3. With no flag set the answer is -1.
    const struct
    {
        uint8_t cu, cv, mu, mv;
        int32_t technique;
    } cases[] = {{1, 1, 1, 1, 100}, {1, 0, 0, 1, 106}, {1, 0, 1, 0, 101}, {0, 1, 1, 0, 107}, {0, 1, 0, 1, 102},
                 {0, 0, 1, 1, 105}, {0, 0, 1, 0, 103}, {0, 0, 0, 1, 104}, {0, 0, 0, 0, -1}};
    for (const auto& c : cases)
    {
        window->clampU = c.cu;
        window->clampV = c.cv;
        window->mirrorU = c.mu;
        window->mirrorV = c.mv;
        EXPECT_EQ(window->PickAddressTechnique(), c.technique);
    }
}

TEST_F(Window, WriteLayoutLinesOfTheBase)
{
    int32_t parent = Make(100, 50, 400, 300);
    int32_t w = Make(10, 20, 30, 40, parent, WNDFLAG_NOSTDBACKGROUND | WNDFLAG_MOVELOCK);
    ZPWND* window = gui.GetWindowPtrByIndex(w);
    gui.SetSidByIndex(w, "ID_OK");
    gui.SetTextByIndex(w, "OK");
    // The colour is written as a signed 32-bit number: 0xFF102030 becomes -15720400.
    gui.DispatchMessage(w, WNDMSG_SETBACKCOLOR, intptr_t(0xFF102030u), 0);
    window->snapFlags = 0x1 | 0x10 | 0x20 | 0x80;
    // Text already in the string has to survive, since WriteLayout appends.
    CString out("before\r\n");
    EXPECT_TRUE(window->WriteLayout(out, 4096));
    // The position is relative to the parent, 10, 20 and not 110, 70. The one sid supplies both
    // the bare id line and the quoted sid line. The flag lines carry no tab.
    EXPECT_STREQ(out.GetText(), "before\r\n"
                                "\tclass \"testrec\";\r\n"
                                "\tid ID_OK;\r\n"
                                "\tsid \"ID_OK\";\r\n"
                                "\ttitle \"OK\";\r\n"
                                "\tbackcolor -15720400;\r\n"
                                "\tpos 10, 20, 30, 40;\r\n"
                                "nostdbackground;\r\n"
                                "movelock;\r\n"
                                "snap_left;\r\n"
                                "snap_height;\r\n"
                                "snap_width;\r\n"
                                "snap_vcenter;\r\n");
}
