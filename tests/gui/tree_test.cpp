// The tree view without graphics (labels are 0 wide): keys, adding under a
// missing key, check columns, expanders that move the selection, label
// clicks with their notices, and the origin with check columns.

#include "gui/zp_wndtree.h"
#include "gui_test_support.h"

#include <cstring>

using namespace gui_test;

namespace
{

std::vector<Delivery> g_treeNotices;

intptr_t RecordTree(int32_t window, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // The tree's own notices; the standard window's press notices carry a
    // point record instead of an item.
    // (A window being destroyed is no tree any more.)
    auto* tree = dynamic_cast<ZPWNDTREE*>(g_gui->GetWindowPtrByIndex(window));
    if (message != 9315 && message != 9321 &&
        !(message == 2000 && tree && tree->Contains(reinterpret_cast<const ZPWNDTREE_ITEM*>(lparam))))
        return 0;
    g_treeNotices.push_back(Delivery{window, message, wparam, lparam});
    return 0;
}

class Tree : public GuiTest
{
  protected:
    int32_t t = 0;
    ZPWNDTREE* T() { return static_cast<ZPWNDTREE*>(gui.GetWindowPtrByIndex(t)); }
    intptr_t Add(const char* text, const char* parentKey, const char* key)
    {
        intptr_t item =
            gui.SendMessageByIndex(t, 9301, reinterpret_cast<intptr_t>(text), reinterpret_cast<intptr_t>(parentKey));
        if (item)
            gui.SendMessageByIndex(t, 9309, reinterpret_cast<intptr_t>(key), item);
        return item;
    }
    // Keys are four bytes: three letters and the terminator.
    void SetUp() override
    {
        GuiTest::SetUp();
        g_treeNotices.clear();
        t = gui.CreateWindow("tree", "", 0, 100, 100, 300, 200, 0);
        T()->SetCallback(RecordTree, 0);
        T()->lineHeight = 20;
        gui.SendMessageByIndex(t, 9305, 4, 0);
        gui.SendMessageByIndex(t, 9307, reinterpret_cast<intptr_t>("All"), 0);
        Add("Fruit", nullptr, "fru");
        Add("Apple", "fru", "app");
        Add("Pear", "fru", "pea");
        Add("Veg", nullptr, "veg");
    }
    intptr_t Find(const char* key) { return gui.SendMessageByIndex(t, 9318, reinterpret_cast<intptr_t>(key), 0); }
    intptr_t Expanded(const char* key) { return gui.SendMessageByIndex(t, 9320, reinterpret_cast<intptr_t>(key), 0); }
    // Row r's y (rows counted from the root at 0) and the pen x' of depth d.
    int32_t RowY(int32_t r) { return T()->clientRect.top + r * 20; }
    int32_t PenX(int32_t depth)
    {
        return T()->clientRect.left + 1 + 18 * int32_t(T()->root.checks.size()) + 18 * (depth + 1);
    }
};

} // namespace

TEST_F(Tree, KeysFindItemsAndMissingParentsAddNothing)
{
    EXPECT_NE(Find("app"), 0);
    EXPECT_EQ(Find("xyz"), 0);
    // Only the data size is compared: bytes after the fourth do not count.
    const char longer[] = "app\0more";
    EXPECT_EQ(Find(longer), Find("app"));
    EXPECT_EQ(Find("apx"), 0);
    EXPECT_EQ(Add("Lost", "zzz", "los"), 0);
    EXPECT_EQ(Find("los"), 0);
    EXPECT_EQ(gui.SendMessageByIndex(t, 9316, Find("pea"), 0) != 0, true);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(gui.SendMessageByIndex(t, 9316, Find("pea"), 0)), "pea", 4), 0);
    // An unknown handle does nothing.
    EXPECT_EQ(gui.SendMessageByIndex(t, 9316, 12345, 0), 0);
}

TEST_F(Tree, OriginWithThreeColumns)
{
    gui.SendMessageByIndex(t, 9313, 3, 0);
    // x0 = C.left + 1 + 18 x 3 = C.left + 55; labels start at x' - 9.
    const int32_t left = T()->clientRect.left;
    EXPECT_EQ(PenX(0) - 9, left + 64);
    EXPECT_EQ(PenX(1) - 9, left + 82);
    // A label click on the root's row at its label start selects the root.
    gui.SendMessageByIndex(t, WNDMSG_LBUTTONDOWN, left + 64, RowY(0) + 5);
    EXPECT_EQ(gui.SendMessageByIndex(t, 9306, 0, 0), reinterpret_cast<intptr_t>(&T()->root));
}

TEST_F(Tree, CheckBoxClicksToggleAndNotifyWithoutSelecting)
{
    gui.SendMessageByIndex(t, 9313, 2, 0);
    gui.SendMessageByIndex(t, 9322, reinterpret_cast<intptr_t>("fru"), 1);
    const int32_t left = T()->clientRect.left;
    const struct
    {
        int32_t row, column;
        const char* key;
    } clicks[] = {{1, 0, "fru"}, {2, 1, "app"}, {4, 0, "veg"}};
    for (const auto& c : clicks)
    {
        g_treeNotices.clear();
        gui.SendMessageByIndex(t, WNDMSG_LBUTTONDOWN, left + 1 + c.column * 20 + 5, RowY(c.row) + 5);
        EXPECT_EQ(gui.SendMessageByIndex(t, 9317, c.column, Find(c.key)), 1) << c.key;
        EXPECT_EQ(gui.SendMessageByIndex(t, 9319, 0, 0), c.column);
        ASSERT_EQ(g_treeNotices.size(), 1u);
        EXPECT_EQ(g_treeNotices[0].message, 9315u);
        EXPECT_EQ(g_treeNotices[0].lparam, Find(c.key));
        EXPECT_EQ(gui.SendMessageByIndex(t, 9306, 0, 0), 0);
    }
    gui.SendMessageByIndex(t, 9314, (1 << 16) | 0, Find("app"));
    EXPECT_EQ(gui.SendMessageByIndex(t, 9317, 1, Find("app")), 0);
}

TEST_F(Tree, ExpandersToggleAndCollapsingMovesTheSelection)
{
    // Collapsed: the rows are root, Fruit, Veg.
    const int32_t boxX = PenX(1) - 27, boxY = RowY(1) + 10;
    gui.SendMessageByIndex(t, WNDMSG_LBUTTONDOWN, boxX, boxY);
    EXPECT_EQ(Expanded("fru"), 1);
    EXPECT_TRUE(g_treeNotices.empty());
    EXPECT_EQ(gui.SendMessageByIndex(t, 9306, 0, 0), 0);
    // Select Pear (row 3, depth 2) by its label, then collapse Fruit.
    gui.SendMessageByIndex(t, WNDMSG_LBUTTONDOWN, PenX(2) - 9, RowY(3) + 5);
    EXPECT_EQ(gui.SendMessageByIndex(t, 9306, 0, 0), Find("pea"));
    ASSERT_EQ(g_treeNotices.size(), 2u);
    EXPECT_EQ(g_treeNotices[0].message, 2000u);
    EXPECT_EQ(g_treeNotices[0].lparam, Find("pea"));
    EXPECT_EQ(g_treeNotices[1].message, 9321u);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(g_treeNotices[1].lparam), "pea", 4), 0);
    gui.SendMessageByIndex(t, WNDMSG_LBUTTONDOWN, boxX, boxY);
    EXPECT_EQ(Expanded("fru"), 0);
    EXPECT_EQ(gui.SendMessageByIndex(t, 9306, 0, 0), Find("fru"));
    // A leaf has no expander: clicking its place changes nothing.
    gui.SendMessageByIndex(t, WNDMSG_LBUTTONDOWN, PenX(1) - 27, RowY(2) + 10);
    EXPECT_EQ(Expanded("veg"), 0);
    // Clearing forgets every item and the selection.
    gui.SendMessageByIndex(t, 9300, 0, 0);
    EXPECT_EQ(Find("fru"), 0);
    EXPECT_EQ(gui.SendMessageByIndex(t, 9306, 0, 0), 0);
}

TEST_F(Tree, WheelScrollsByTwoRowsWithinTheContent)
{
    // 30 top-level items more: 33 rows (the root, Fruit collapsed, Veg and
    // the new ones) in a 200-pixel view.
    for (int32_t i = 0; i < 30; ++i)
        gui.SendMessageByIndex(t, 9301, reinterpret_cast<intptr_t>("Item"), 0);
    ZPWNDTREE* w = T();
    w->highlighted = 1;
    Cursor(150, 150);
    Frame();
    w->highlighted = 1;
    ASSERT_EQ(gui.GetWindowUnderCursorByIndex(), t);
    const int32_t rows = (w->virtualClientRect.bottom - w->virtualClientRect.top) / 20;
    const int32_t visible = (w->clientRect.bottom - w->clientRect.top) / 20;
    ASSERT_EQ(rows, 33);
    const struct
    {
        int32_t turns, delta, row;
    } cases[] = {{1, -120, 2}, {3, -120, 8}, {2, 120, 4}};
    for (const auto& c : cases)
    {
        for (int32_t k = 0; k < c.turns; ++k)
            gui.SendMessageByIndex(t, WNDMSG_MOUSEWHEEL, c.delta, 0);
        EXPECT_EQ(w->vScrollPos, c.row * 20) << c.turns << " " << c.delta;
    }
    // At the end the thumb stays on its bar and the offset follows it: no
    // further than one row past the last full page.
    for (int32_t k = 0; k < 50; ++k)
        gui.SendMessageByIndex(t, WNDMSG_MOUSEWHEEL, -120, 0);
    EXPECT_GT(w->vScrollPos, (rows - visible - 1) * 20);
    EXPECT_LE(w->vScrollPos, (rows - visible + 1) * 20);
    EXPECT_LE(w->vThumb.bottom, w->vScrollRect.bottom);
    for (int32_t k = 0; k < 50; ++k)
        gui.SendMessageByIndex(t, WNDMSG_MOUSEWHEEL, 120, 0);
    EXPECT_EQ(w->vScrollPos, 0);
    // Without the highlight the wheel does nothing.
    w->highlighted = 0;
    gui.SendMessageByIndex(t, WNDMSG_MOUSEWHEEL, -120, 0);
    EXPECT_EQ(w->vScrollPos, 0);
}
