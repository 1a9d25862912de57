// The progress bar (limits, lock, the bar's extent), the option grid
// (presses, options, cells), the button shelf (adding, scrolling, exclusive
// checks, the item state messages, removal), the pad strip's tiles and the
// minimap frame.

#include "gui/zp_wndbutton.h"
#include "gui/zp_wndprogress.h"
#include "gui/zp_wndshelf.h"
#include "gui_test_support.h"

#include <vector>

using namespace gui_test;

namespace {

// One message a window sent to its owner's callback, kept with its arguments so that a test can
// check both content and count.
struct Note
{
    int32_t window;
    uint32_t message;
    intptr_t wparam;
    intptr_t lparam;
};
// Global because the callback is a plain function that gets no pointer to the fixture. SetUp
// empties it, so notes do not pass from one test to the next.
std::vector<Note> g_notes;

intptr_t RecordProgressNote(int32_t window, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    g_notes.push_back(Note{window, message, wparam, lparam});
    return 0;
}

class Gauges : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_notes.clear();
    }
    intptr_t Send(int32_t w, uint32_t m, intptr_t a = 0, intptr_t b = 0) { return gui.SendMessageByIndex(w, m, a, b); }
    template <class T>
    T* Ptr(int32_t w)
    {
        // The cast is unchecked: T must be the class that the name given to CreateWindow stands
        // for, or the fields read through it are meaningless.
        return static_cast<T*>(gui.GetWindowPtrByIndex(w));
    }
};

} // namespace

TEST_F(Gauges, ProgressLimitsAndLock)
{
    int32_t p = gui.CreateWindow("progress", "", 0, 10, 10, 200, 20, 0);
    EXPECT_EQ(Ptr<ZPWNDPROGRESS>(p)->invBorder, 1);
    // The steps share one window and build on each other, so their order matters. 7000 sets the
    // range, 7001 the position and 7005 the lock; 7004 and 7002 read range and position back. The
    // position stays below the range: cutting the range from 10 to 3 pulls position 6 back to 2.
    const struct
    {
        uint32_t message;
        intptr_t w;
        intptr_t range, position;
    } steps[] = {
        {7000, 4, 4, 0},  {7001, 5, 4, 3},  // past the end: the last unit
        {7000, 0, 1, 0},                    // no range is one unit
        {7000, 10, 10, 0}, {7001, 6, 10, 6}, {7005, 1, 10, 6},
        {7000, 3, 10, 6},                   // locked: unchanged
        {7005, 0, 10, 6}, {7000, 3, 3, 2},  // unlocked: the position is cut
    };
    for (const auto& s : steps)
    {
        Send(p, s.message, s.w);
        EXPECT_EQ(Send(p, 7004), s.range) << s.message << " " << s.w;
        EXPECT_EQ(Send(p, 7002), s.position) << s.message << " " << s.w;
    }
}

TEST(ProgressGeometry, BarRight)
{
    // The bar ends at left + width x position / range, cut to whole pixels, plus one. With left 10
    // and width 200, 1 of 3 gives 10 + 66 + 1 = 77. Position 0 still leaves one pixel, and so does
    // a range of 0.
    const RECT client{10, 0, 210, 20};
    const struct
    {
        uint32_t position, range;
        int32_t right;
    } cases[] = {{0, 4, 11}, {1, 4, 61}, {3, 4, 161}, {1, 3, 77}, {2, 3, 144}, {0, 0, 11}};
    for (const auto& c : cases)
        EXPECT_EQ(ProgressBarRight(client, c.position, c.range), c.right) << c.position << "/" << c.range;
}

TEST_F(Gauges, OptionGridPresses)
{
    int32_t g = gui.CreateWindow("radiobutton", "", 0, 100, 100, 300, 100, 0);
    gui.SetCallbackByIndex(g, RecordProgressNote, 0);
    Send(g, 6000, 3, 2);
    auto* grid = Ptr<ZPWNDRADIOBUTTON>(g);
    ASSERT_EQ(grid->captions.size(), 6u);
    // The low word of lparam carries the option's id, 70 to 75, and the high word its index, so
    // option 4 is sent as (4 << 16) | 74.
    for (int32_t k = 0; k < 6; ++k)
        Send(g, 6001, reinterpret_cast<intptr_t>("opt"), (k << 16) | (70 + k));
    // Outside the grid: ignored.
    Send(g, 6001, reinterpret_cast<intptr_t>("x"), (6 << 16) | 99);
    // The options are 100 by 50 pixels and counted row by row: (250, 160) is column 1 of row 1, so
    // 1 x 3 + 1 = 4. The point (400, 200) lies on the far edges and still counts as the last
    // option.
    const struct
    {
        int32_t x, y;
        int32_t option;
    } cases[] = {
        {250, 160, 4}, {100, 100, 0}, {399, 199, 5}, {399, 100, 2}, {150, 180, 3}, {50, 50, -1}, {400, 200, 5},
    };
    for (const auto& c : cases)
    {
        // Option 1 is the answer of no case, so a press that selects nothing shows by the 1 that
        // remains.
        Send(g, 6003, 1);
        g_notes.clear();
        Send(g, WNDMSG_LBUTTONDOWN, c.x, c.y);
        if (c.option < 0)
        {
            EXPECT_TRUE(g_notes.empty()) << c.x << "," << c.y;
            EXPECT_EQ(grid->selected, 1u);
            continue;
        }
        EXPECT_EQ(grid->selected, uint32_t(c.option)) << c.x << "," << c.y;
        ASSERT_EQ(g_notes.size(), 1u) << c.x << "," << c.y;
        EXPECT_EQ(g_notes[0].message, 2u);
        EXPECT_EQ(g_notes[0].wparam, 70 + c.option);
    }
    // 6003 outside the grid and cells outside it change nothing.
    Send(g, 6003, 2);
    Send(g, 6003, 9);
    EXPECT_EQ(grid->selected, 2u);
    float uv[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // 6008 sets the cell of an option's selected look and 6009 that of its normal look. Index 6 is
    // past the six options.
    Send(g, 6008, 5, reinterpret_cast<intptr_t>(uv));
    Send(g, 6009, 6, reinterpret_cast<intptr_t>(uv));
    Send(g, 6009, 2, 0);
    EXPECT_FLOAT_EQ(grid->selectedCells[5][1], 0.5f);
    EXPECT_FLOAT_EQ(grid->normalCells[2][1], 0.0f);
    // A grid of no rows or columns is one option.
    Send(g, 6000, 0, 0);
    EXPECT_EQ(grid->OptionCount(), 1u);
    EXPECT_EQ(grid->selected, 0u);
}

TEST_F(Gauges, ShelfAddsItemsAndScrolls)
{
    int32_t s = gui.CreateWindow("shelf", "", 0, 100, 100, 100, 40, 0);
    auto* shelf = Ptr<ZPWNDSHELF>(s);
    std::vector<int32_t> items;
    for (int k = 0; k < 3; ++k)
        items.push_back(int32_t(Send(s, 10001)));
    // Three cells fit the 100 pixels: no bar, the window keeps its height.
    EXPECT_EQ(shelf->hScroll, 0);
    EXPECT_EQ(shelf->windowRect.bottom, 140);
    EXPECT_EQ(gui.GetWindowPtrByIndex(items[2])->windowRect.left, 164);
    items.push_back(int32_t(Send(s, 10001)));
    items.push_back(int32_t(Send(s, 10001)));
    // Five cells of 32 pixels need 160, more than the 100 there are, so the bar appears and the
    // window grows by 8 pixels.
    EXPECT_EQ(shelf->hScroll, 1);
    EXPECT_EQ(shelf->windowRect.bottom, 148);
    EXPECT_EQ(shelf->virtualClientRect.right - shelf->virtualClientRect.left, 160);
    for (size_t k = 0; k < items.size(); ++k)
        EXPECT_EQ(gui.GetWindowPtrByIndex(items[k])->windowRect.left, shelf->clientRect.left + int32_t(k) * 32);

    // An item is inert when its cell is not wholly in view. The offset is cut to whole cells: 40 /
    // 32 gives 1, so item 1 stands at the left edge, items 1 to 3 fill 96 of the 100 pixels and
    // item 4 is inert.
    const struct
    {
        int32_t scroll;
        std::vector<uint8_t> inert;
        int32_t firstLeft;   // of the first live item
    } cases[] = {
        {0, {0, 0, 0, 1, 1}, 0},
        {64, {1, 1, 0, 0, 0}, 2},
        {40, {1, 0, 0, 0, 1}, 1},
    };
    for (const auto& c : cases)
    {
        shelf->hScrollPos = c.scroll;
        // Writing the field moves no window; 10008 places the items for the new offset.
        Send(s, 10008);
        for (size_t k = 0; k < items.size(); ++k)
            EXPECT_EQ(gui.GetWindowPtrByIndex(items[k])->flagA, c.inert[k]) << c.scroll << " item " << k;
        EXPECT_EQ(gui.GetWindowPtrByIndex(items[size_t(c.firstLeft)])->windowRect.left, shelf->clientRect.left)
            << c.scroll;
    }
    // Cells of no width do not divide the scroll offset.
    Send(s, 10003, 0);
    Send(s, 10008);
    // Removal of the last item shrinks the list by one; 10000 empties it.
    Send(s, 10002, 4);
    EXPECT_EQ(shelf->items.GetCount(), 4u);
    EXPECT_EQ(Send(s, 10002, 9), 0);
    EXPECT_EQ(shelf->items.GetCount(), 4u);
    Send(s, 10000);
    EXPECT_EQ(shelf->items.GetCount(), 0u);
}

TEST_F(Gauges, ShelfItemStatesAndExclusiveChecks)
{
    int32_t s = gui.CreateWindow("shelf", "", 0, 100, 100, 200, 40, 0);
    // Exclusive mode governs clicks. The state messages below can still leave two items checked at
    // once.
    Send(s, 10005, 1);
    std::vector<int32_t> items;
    for (int k = 0; k < 4; ++k)
        items.push_back(int32_t(Send(s, 10001)));
    auto checked = [&]() {
        std::vector<intptr_t> out;
        for (size_t k = 0; k < items.size(); ++k)
            out.push_back(Send(s, 10007, intptr_t(k)));
        return out;
    };
    // 4002 and 10006 give item w the state l: item 0 too.
    Send(s, 4002, 0, 1);
    Send(s, 10006, 2, 1);
    EXPECT_EQ(checked(), (std::vector<intptr_t>{1, 0, 1, 0}));
    Send(s, 4002, 2, 0);
    EXPECT_EQ(checked(), (std::vector<intptr_t>{1, 0, 0, 0}));
    EXPECT_EQ(Send(s, 4001, 7), 0);
    // A click on item 1 checks it and unchecks the others.
    Click(100 + 32 + 10, 116);
    EXPECT_EQ(checked(), (std::vector<intptr_t>{0, 1, 0, 0}));
    Click(100 + 96 + 10, 116);
    EXPECT_EQ(checked(), (std::vector<intptr_t>{0, 0, 0, 1}));
    // Not exclusive: the others keep their state.
    Send(s, 10005, 0);
    Click(100 + 10, 116);
    EXPECT_EQ(checked(), (std::vector<intptr_t>{1, 0, 0, 1}));
}

TEST(PadStripGeometry, TilesUnder96PixelsAreOnlyCovers)
{
    // Two covers of 32 pixels stand at the ends, and whole 32-pixel tiles fill what is left: 200 -
    // 64 = 136 gives 4, 95 - 64 = 31 gives none. At width 40 the covers overlap, from 18 to 42.
    const struct
    {
        int32_t width;
        int32_t middle;
    } cases[] = {{40, 0}, {64, 0}, {95, 0}, {96, 1}, {128, 2}, {200, 4}};
    for (const auto& c : cases)
    {
        PadStripTiles t = PadStripLayout(RECT{10, 0, 10 + c.width, 24});
        EXPECT_EQ(t.middleCount, c.middle) << c.width;
        EXPECT_EQ(t.left.right, 42) << c.width;
        EXPECT_EQ(t.right.left, 10 + c.width - 32) << c.width;
    }
}

TEST_F(Gauges, PadStripAbsorbsTheMouseAndMinimapDrawsNothing)
{
    int32_t pad = gui.CreateWindow("scrollpadx", "", 0, 100, 100, 100, 24, 0);
    gui.SetCallbackByIndex(pad, RecordProgressNote, 0);
    EXPECT_EQ(Send(pad, WNDMSG_LBUTTONDOWN, 120, 110), 0);
    Send(pad, WNDMSG_LBUTTONUP, 120, 110);
    EXPECT_TRUE(g_notes.empty());
    int32_t map = gui.CreateWindow("minimap", "", 0, 300, 100, 100, 100, 0);
    gui.SetCallbackByIndex(map, RecordProgressNote, 0);
    EXPECT_NE(dynamic_cast<MinimapFrame*>(gui.GetWindowPtrByIndex(map)), nullptr);
    Send(map, WNDMSG_LBUTTONDOWN, 320, 120);
    EXPECT_FALSE(g_notes.empty());   // the standard window's press notices
}
