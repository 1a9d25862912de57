// The manager's window table: allocation, creation, destruction, the
// drawing list, snapping, centring, walks while windows come and go, and the
// id forms.

#include "gui_test_support.h"

#include <string>

using namespace gui_test;

namespace {
// Exercises a GuiManager through its index and uid calls, then reads the results back from
// getters, the drawing list and the recorded g_deliveries. Make creates plain windows, and Win
// gives access to per-message actions that run while the manager is walking its windows.
// Destruction has two stages that several tests rely on: the destroyed window leaves at once,
// while its descendants stay alive, marked, until gui.Update() runs a frame. Tests that check
// message traffic clear g_deliveries after their setup, so that creation messages don't count.
class Manager : public GuiTest
{
};

// Returns window indexes from the back of the screen to the front: bringing a window to the front
// moves it to the end of this list. Child windows don't appear in it.
std::vector<int32_t> DrawOrder(const GuiManager& gui)
{
    std::vector<int32_t> out;
    for (const GuiManager::DrawEntry& e : gui.GetDrawList())
        out.push_back(e.windowIndex);
    return out;
}
} // namespace

TEST_F(Manager, IndexesStartAtOneAreReusedAndTheTableGrowsInBlocksOf256)
{
    // No block exists before the first window. Index 0 means "no window", so the first block of
    // 256 slots holds windows 1 to 255, and window 256 needs a second block: capacity 512 with 256
    // live windows.
    EXPECT_EQ(gui.GetCapacity(), 0u);
    int32_t first = Make(0, 0, 1, 1);
    EXPECT_EQ(first, 1);
    gui.DestroyWindowByIndex(first);
    EXPECT_EQ(Make(0, 0, 1, 1), 1);
    for (int i = 2; i <= 255; ++i)
        ASSERT_EQ(Make(0, 0, 1, 1), i);
    EXPECT_EQ(gui.GetCapacity(), 256u);
    EXPECT_EQ(Make(0, 0, 1, 1), 256);
    EXPECT_EQ(gui.GetCapacity(), 512u);
    EXPECT_EQ(gui.GetLiveCount(), 256u);
    // A hole in the table is filled before an index past the end is used, so the next window gets
    // 17 and not 257.
    gui.DestroyWindowByIndex(17);
    EXPECT_EQ(Make(0, 0, 1, 1), 17);
}

TEST_F(Manager, CreationFormsAndTheirRefusals)
{
    // An unregistered class name still makes a window. It keeps the name it was given, while its
    // registered class reads as an empty string.
    int32_t unknown = gui.CreateWindow("nosuchclass", "t", 0, 0, 0, 1, 1, 0);
    ASSERT_NE(unknown, 0);
    EXPECT_STREQ(gui.GetClassNameByIndex(unknown), "nosuchclass");
    EXPECT_STREQ(gui.GetRegisteredClassByIndex(unknown), "");
    // Class lookup ignores case: "ZPWND" finds the class registered as "zpwnd".
    int32_t base = gui.CreateWindow("ZPWND", "t", 0, 0, 0, 1, 1, 0);
    EXPECT_STREQ(gui.GetRegisteredClassByIndex(base), "zpwnd");
    // The last argument is the parent. No window has index 99, so creation is refused with 0,
    // whereas a parent of 0, or an empty uid below, makes a top-level window.
    EXPECT_EQ(gui.CreateWindow("zpwnd", "t", 0, 0, 0, 1, 1, 99), 0);
    ZPUID none, made;
    gui.CreateWindowByUid(&made, "zpwnd", "x", 0, 0, 0, 1, 1, &none);
    EXPECT_TRUE(gui.IsWindow(&made));
    EXPECT_EQ(gui.FindWindow("zpwnd", "x"), gui.GetWindowIndex(&made));
    EXPECT_EQ(gui.FindWindow("zpwnd", "y"), 0);
}

TEST_F(Manager, CentredChildSitsInTheMiddleOfTheParentClientArea)
{
    int32_t parent = Make(40, 30, 400, 300);
    int32_t child = Make(0, 0, 100, 50, parent, WNDFLAG_CENTER);
    RECT r;
    ASSERT_TRUE(gui.GetWindowRectByIndex(child, &r));
    // The requested position 0, 0 gives way to the centre: (400 - 100) / 2 = 150 and (300 - 50) /
    // 2 = 125, added to the parent's corner. A top-level window is centred on the 1280 by 1024
    // screen instead.
    EXPECT_EQ(r.left, 40 + 150);
    EXPECT_EQ(r.top, 30 + 125);
    gui.CenterWindow(parent);
    ASSERT_TRUE(gui.GetWindowRectByIndex(parent, &r));
    EXPECT_EQ(r.left, (1280 - 400) / 2);
    EXPECT_EQ(r.top, (1024 - 300) / 2);
}

TEST_F(Manager, DestroyingTheActiveWindowActivatesItsParentAndLeavesChildrenUntilTheFrame)
{
    int32_t top = Make(0, 0, 300, 300);
    int32_t middle = Make(0, 0, 100, 100, top);
    int32_t leaf = Make(0, 0, 10, 10, middle);
    ASSERT_TRUE(gui.SetActiveWindowByIndex(middle, 0));
    gui.DestroyWindowByIndex(middle);
    EXPECT_EQ(gui.GetActiveIndex(), top);
    ASSERT_TRUE(gui.IsWindowByIndex(leaf));
    // The leaf must still be reachable here, marked but alive; the Update below is what removes
    // it.
    EXPECT_TRUE(gui.GetWindowPtrByIndex(leaf)->destroyMarked);
    gui.Update();
    EXPECT_FALSE(gui.IsWindowByIndex(leaf));
    EXPECT_TRUE(gui.IsWindowByIndex(top));
}

TEST_F(Manager, DescendantsOfADestroyedWindowLeaveAtTheNextFrameEvenWhenItsIndexIsTaken)
{
    int32_t top = Make(0, 0, 300, 300);
    int32_t child = Make(0, 0, 100, 100, top);
    int32_t grandchild = Make(0, 0, 10, 10, child);
    gui.DestroyWindowByIndex(top);
    // The child was made under this very index, so a sweep that looked up parents by number alone
    // would take the newcomer for its living parent and keep it. Until the frame, the live count
    // of 3 is the newcomer, the child and the grandchild.
    int32_t newcomer = Make(0, 0, 50, 50);
    EXPECT_EQ(newcomer, top);   // the freed index is taken again
    EXPECT_EQ(gui.GetLiveCount(), 3u);
    gui.Update();
    EXPECT_FALSE(gui.IsWindowByIndex(child));
    EXPECT_FALSE(gui.IsWindowByIndex(grandchild));
    EXPECT_TRUE(gui.IsWindowByIndex(newcomer));
    EXPECT_EQ(gui.GetLiveCount(), 1u);
}

TEST_F(Manager, MarkedWindowsGoInTheFrameAndDestroyListenersHearOfEach)
{
    int32_t listener = Make(0, 0, 1, 1);
    gui.AddDestroyListener(listener, 0);
    int32_t top = Make(0, 0, 300, 300);
    int32_t a = Make(0, 0, 10, 10, top);
    int32_t b = Make(0, 0, 10, 10, top);
    gui.DispatchMessage(a, WNDMSG_DESTROY, 0, 0);
    // Cleared after the destroy message, so a notice found below must have been sent during
    // Update.
    g_deliveries.clear();
    gui.Update();
    EXPECT_FALSE(gui.IsWindowByIndex(a));
    EXPECT_TRUE(gui.IsWindowByIndex(b));
    std::vector<intptr_t> told;
    for (const Delivery& d : g_deliveries)
        if (d.message == WNDMSG_WINDOWDESTROYED && d.window == listener)
            told.push_back(d.wparam);
    // The notice carries the destroyed window's index in wparam. The surviving sibling b must not
    // be reported.
    EXPECT_EQ(told, (std::vector<intptr_t>{a}));
}

TEST_F(Manager, DrawListEdits)
{
    int32_t a = Make(0, 0, 1, 1), b = Make(0, 0, 1, 1), c = Make(0, 0, 1, 1);
    EXPECT_EQ(DrawOrder(gui), (std::vector<int32_t>{a, b, c}));
    gui.BringToFrontByIndex(a);
    EXPECT_EQ(DrawOrder(gui), (std::vector<int32_t>{b, c, a}));
    gui.SendToBackByIndex(a);
    EXPECT_EQ(DrawOrder(gui), (std::vector<int32_t>{a, b, c}));
    // Puts the first window directly after the second: a, b, c becomes b, c, a.
    EXPECT_TRUE(gui.ReorderWindowsByIndex(a, c));
    EXPECT_EQ(DrawOrder(gui), (std::vector<int32_t>{b, c, a}));
    // It is the second window that moves, to just after the first: b, c, a becomes b, a, c.
    gui.PlaceBelowByIndex(b, a);
    EXPECT_EQ(DrawOrder(gui), (std::vector<int32_t>{b, a, c}));
    int32_t child = Make(0, 0, 1, 1, b);
    gui.PlaceBelowByIndex(child, b);   // child is not in the list: b goes to the end
    EXPECT_EQ(DrawOrder(gui), (std::vector<int32_t>{a, c, b}));
    EXPECT_FALSE(gui.ReorderWindowsByIndex(child, a));
    gui.SortDrawOrder();
    EXPECT_EQ(gui.GetDrawList().front().order, -1);
}

TEST_F(Manager, SetParentMovesIntoTheNewParentAndRefusesTopLevel)
{
    int32_t p = Make(100, 100, 200, 200);
    int32_t w = Make(5, 5, 10, 10);
    EXPECT_EQ(gui.SetParentByIndex(w, 0), 0);
    // Both calls return 0, so the return value does not tell the refusal from the move; the checks
    // that follow do. The window leaves the drawing list, and its old position 5 now counts from
    // the parent's left edge, giving 105.
    EXPECT_EQ(gui.SetParentByIndex(w, p), 0);
    EXPECT_EQ(DrawOrder(gui), (std::vector<int32_t>{p}));
    EXPECT_EQ(gui.GetParentByIndex(w), p);
    RECT r;
    gui.GetWindowRectByIndex(w, &r);
    EXPECT_EQ(r.left, 105);
}

TEST_F(Manager, SnappingTable)
{
    const struct
    {
        uint32_t flags;
        RECT expected;
    } cases[] = {
        {0x0, {10, 20, 110, 70}},      {0x1, {3, 20, 103, 70}},       {0x2, {1173, 20, 1273, 70}},
        {0x3, {-4, 20, 1276, 70}},     {0x4, {10, 4, 110, 54}},        {0x8, {10, 968, 110, 1018}},
        {0xC, {10, -2, 110, 48}},       {0x40, {590, 20, 690, 70}},     {0x80, {10, 487, 110, 537}},
    };
    for (const auto& c : cases)
    {
        int32_t w = Make(10, 20, 100, 50);
        // Margins run left, top, right, bottom. For 0x2 the right edge is 1280 - 7 = 1273. For 0x3
        // the window takes the full width of 1280, shifted by 3 - 7 = -4. For 0xC it keeps its
        // height of 50 and its top is 4 - 6 = -2. The centring flags 0x40 and 0x80 ignore margins:
        // (1280 - 100) / 2 = 590.
        const int32_t margins[4] = {3, 4, 7, 6};
        gui.DispatchMessage(w, WNDMSG_SETSNAPOFFSET, reinterpret_cast<intptr_t>(margins), 0);
        gui.SetSnapByIndex(w, c.flags);
        RECT r;
        gui.GetWindowRectByIndex(w, &r);
        EXPECT_EQ(r.left, c.expected.left) << std::hex << c.flags;
        EXPECT_EQ(r.top, c.expected.top) << std::hex << c.flags;
        EXPECT_EQ(r.right, c.expected.right) << std::hex << c.flags;
        EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.flags;
        EXPECT_EQ(gui.GetSnapByIndex(w), c.flags);
        gui.DestroyWindowByIndex(w);
    }
}

TEST_F(Manager, BroadcastSurvivesAChildRemovingAnEarlierSibling)
{
    int32_t parent = Make(0, 0, 100, 100);
    int32_t a = Make(0, 0, 1, 1, parent), b = Make(0, 0, 1, 1, parent), c = Make(0, 0, 1, 1, parent);
    // Removing a while b is being served shifts the later children in a plain list, so a walk
    // counting positions would skip c. All three must still receive the message, in order.
    Win(b)->actions[9001] = [&] { gui.DestroyWindowByIndex(a); };
    g_deliveries.clear();
    gui.BroadcastMessageByIndex(parent, 9001, 0, 0);
    EXPECT_EQ(Receivers(9001), (std::vector<int32_t>{a, b, c}));
}

TEST_F(Manager, DrawingSurvivesAWindowDestroyingAnEarlierOne)
{
    int32_t a = Make(0, 0, 1, 1), b = Make(0, 0, 1, 1), c = Make(0, 0, 1, 1);
    Win(b)->actions[WNDMSG_DRAW] = [&] { gui.DestroyWindowByIndex(a); };
    g_deliveries.clear();
    gui.Update();
    EXPECT_EQ(Receivers(WNDMSG_DRAW), (std::vector<int32_t>{a, b, c}));
}

TEST_F(Manager, IdFormsFindByIdOrTagAndFormattedTextsStopAt255)
{
    int32_t a = Make(0, 0, 1, 1), b = Make(0, 0, 1, 1);
    gui.SetWindowIdByIndex(a, 5);
    gui.SetTagByIndex(b, 6);
    GuiUids uids;
    uids.Add(Uid(a));
    uids.Add(Uid(b));
    ZPUID found;
    // Here 6 is b's tag and not its id, so the uid form matches on either.
    gui.FindById(&found, &uids, 6);
    EXPECT_EQ(gui.GetWindowIndex(&found), b);
    GuiIndexes indexes;
    indexes.Add(a);
    indexes.Add(b);
    EXPECT_EQ(gui.FindIndexById(&indexes, 5), a);
    EXPECT_EQ(gui.FindIndexById(&indexes, 6), 0);   // the index forms look at the id alone

    std::string longText(400, 'x');
    gui.SetTextByIdFormat(&uids, 5, "%s!", longText.c_str());
    CString text;
    // The 400 letters and the "!" are cut to 255 characters; the returned 256 also counts the
    // terminator.
    EXPECT_EQ(gui.GetTextByIndex(a, &text), 256);
    EXPECT_EQ(std::string(text.GetText()), std::string(255, 'x'));
    gui.SetTextByIdIndexesFormat(&indexes, 5, "%d-%s", 7, "ok");
    gui.GetTextByIndex(a, &text);
    EXPECT_STREQ(text.GetText(), "7-ok");
}

TEST_F(Manager, UidFormsRefuseDeadAndForeignIds)
{
    int32_t a = Make(0, 0, 1, 1);
    ZPUID uid = Uid(a);
    EXPECT_EQ(gui.GetWindowIndex(&uid), a);
    int foreign = 0;
    // This uid is live in the id table but stands for an int, not a window, so being registered is
    // not enough to pass as a window.
    ZPUID other = ids.Add(&foreign, 17);
    EXPECT_EQ(gui.GetWindowIndex(&other), 0);
    EXPECT_EQ(gui.GetTag(&other), -1);
    gui.DestroyWindowByIndex(a);
    EXPECT_FALSE(gui.IsWindow(&uid));
    EXPECT_EQ(gui.GetTagByIndex(a), -1);
}

TEST_F(Manager, TextValuesReadWholeNumbersOrTheDefault)
{
    int32_t w = Make(0, 0, 1, 1);
    // The whole text must be a number, so "12a" gives the default. "-5" read as unsigned wraps to
    // 0xFFFFFFFB, values too large stop at the type's maximum, and the unusable radix 99 gives the
    // default.
    const struct
    {
        const char* text;
        int32_t radix;
        int32_t asInt;
        uint32_t asUInt;
    } reads[] = {
        {"12", 10, 12, 12u},           {"12a", 10, -7, 77u},       {"1F", 16, 31, 31u},
        {"", 10, -7, 77u},             {"-5", 10, -5, 0xFFFFFFFBu}, {"99999999999", 10, INT32_MAX, 0xFFFFFFFFu},
        {"12", 99, -7, 77u},
    };
    for (const auto& r : reads)
    {
        gui.SetTextByIndex(w, r.text);
        EXPECT_EQ(gui.GetTextAsIntByIndex(w, -7, r.radix), r.asInt) << r.text;
        EXPECT_EQ(gui.GetTextAsUIntByIndex(w, 77u, r.radix), r.asUInt) << r.text;
    }
    gui.SetTextByIndex(w, "2.5x");
    EXPECT_EQ(gui.GetTextAsFloatByIndex(w, 1.25), 1.25);
    EXPECT_EQ(gui.GetTextAsIntByIndex(999, 3, 10), 3);

    const struct
    {
        int kind;   // 0 int, 1 uint
        int64_t value;
        int32_t radix;
        const char* text;
    } writes[] = {{0, -12, 10, "-12"}, {0, -1, 16, "ffffffff"}, {1, 255, 2, "11111111"}, {1, 35, 36, "z"}};
    for (const auto& c : writes)
    {
        if (c.kind == 0)
            gui.SetTextIntByIndex(w, int32_t(c.value), c.radix);
        else
            gui.SetTextUIntByIndex(w, uint32_t(c.value), c.radix);
        CString text;
        gui.GetTextByIndex(w, &text);
        EXPECT_STREQ(text.GetText(), c.text);
    }
    gui.SetTextFloatByIndex(w, 2.5);
    CString text;
    gui.GetTextByIndex(w, &text);
    EXPECT_STREQ(text.GetText(), "2.500000");
    EXPECT_EQ(gui.GetTextAsFloatByIndex(w, 0.0), 2.5);
}
