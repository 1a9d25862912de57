// The window field: placement with and without limits, growth, the
// coordinate messages, immediate and smooth scrolling on a stepped clock,
// sorting, selection, removal and drops between fields.

#include "gui/zp_wndfield.h"
#include "gui_test_support.h"
#include "platform/win32/win_time.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"

#include <string>
#include <vector>

using namespace gui_test;

namespace {

// Drives the window field through its messages and checks its slots, the pixel places of its child
// windows and what it reports to its owner. The fixture puts in a clock that moves only when a
// test changes g_now, and each field made by MakeField gets FieldOwner as callback. That callback
// appends events, drop queries and scroll states to g_seen in order of arrival, and can veto a
// drop. Tests add cells with Add, look up slots through F and compare window places through Rect.
// The globals outlive a test, so SetUp resets them.
uint64_t g_now = 1000;
uint64_t SteppedClock()
{
    return g_now;
}

// One shape for three messages. For an event, window and x, y are the child and its cell; for a
// drop query, window is the source field and x the target field; for a scroll state, window is the
// field and x, y the scroll position. Kind is -1 for the last two.
struct Seen
{
    uint32_t message;
    int32_t kind;
    int32_t window;
    int32_t x, y;
};
std::vector<Seen> g_seen;
// While set, FieldOwner answers each drop query with a refusal.
bool g_refuseDrops = false;

intptr_t FieldOwner(int32_t, uint32_t message, intptr_t wparam, intptr_t)
{
    if (message == FIELDMSG_EVENT)
    {
        auto* e = reinterpret_cast<WindowsFieldEvent*>(wparam);
        // Copies the values out, so nothing in g_seen points into the sender's struct after the
        // callback returns.
        g_seen.push_back(Seen{message, e->kind, e->window, e->x, e->y});
    }
    else if (message == FIELDMSG_DROPQUERY)
    {
        auto* q = reinterpret_cast<WindowsFieldDropQuery*>(wparam);
        g_seen.push_back(Seen{message, -1, q->sourceField, q->targetField, 0});
        // The veto is written into the query itself; the callback's return value is 0 either way.
        if (g_refuseDrops)
            q->allowed = 0;
    }
    else if (message == FIELDMSG_SCROLLSTATE)
    {
        auto* s = reinterpret_cast<WindowsFieldScrollState*>(wparam);
        g_seen.push_back(Seen{message, -1, s->fieldIndex, int32_t(s->scrollX), int32_t(s->scrollY)});
    }
    return 0;
}

class Field : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_seen.clear();
        g_refuseDrops = false;
        g_now = 1000;
        SetMillisecondClock(SteppedClock);
    }
    void TearDown() override
    {
        // Takes the stepped clock out again, so that later tests don't run on a clock that stands
        // still.
        SetMillisecondClock(nullptr);
        GuiTest::TearDown();
    }
    int32_t MakeField(int32_t x, int32_t y, int32_t w, int32_t h)
    {
        int32_t i = gui.CreateWindow("windowsfield", "", 0, x, y, w, h, 0);
        // Set after creation, so messages sent while the window is being created don't reach
        // g_seen.
        gui.SetCallbackByIndex(i, FieldOwner, 0);
        return i;
    }
    // The cast holds only for indexes that came from MakeField.
    ZPWNDFIELD* F(int32_t i) { return static_cast<ZPWNDFIELD*>(gui.GetWindowPtrByIndex(i)); }
    // Answers 1 when the cell was placed and 0 when it was refused. The object number fills three
    // parts of the id, so ZPUID(7, 2, 2, 2) in a check is the cell added with object 2.
    intptr_t Add(int32_t field, int32_t x, int32_t y, uint32_t object = 1)
    {
        WindowsFieldCell c;
        c.x = x;
        c.y = y;
        c.uid = ZPUID(7, object, object, object);
        c.proxyText = "proxy";
        return gui.SendMessageByIndex(field, FIELDMSG_ADDCELL, reinterpret_cast<intptr_t>(&c), 1);
    }
    RECT Rect(int32_t w)
    {
        RECT r{};
        gui.GetWindowRectByIndex(w, &r);
        return r;
    }
};

TEST_F(Field, PlacementSearchesWithinTheLimits)
{
    struct Case
    {
        int32_t limitX, limitY, adds;
        int32_t accepted;
        std::vector<std::pair<int32_t, int32_t>> cellsOfFirst;
    };
    // The search fills a column downwards before it moves right. With no limit on y, all six cells
    // stay in column 0; with 4 x 3, the fourth goes to column 1, and the thirteenth is refused
    // because 4 * 3 = 12 cells are taken.
    const Case cases[] = {
        {4, -1, 6, 6, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}},
        {4, 3, 13, 12, {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}},
    };
    for (const Case& c : cases)
    {
        int32_t f = MakeField(0, 0, 400, 200);
        gui.SendMessageByIndex(f, FIELDMSG_SETLIMITS, c.limitX, c.limitY);
        int32_t accepted = 0;
        std::vector<std::pair<int32_t, int32_t>> placed;
        for (int32_t n = 0; n < c.adds; ++n)
        {
            // The position is left at its default, which asks the field to search. The field
            // writes the cell it found back into the struct, along with the pixel place and the
            // new window.
            WindowsFieldCell cell;
            cell.uid = ZPUID(7, uint32_t(n), 1, 1);
            if (gui.SendMessageByIndex(f, FIELDMSG_ADDCELL, reinterpret_cast<intptr_t>(&cell), 1))
            {
                ++accepted;
                placed.emplace_back(cell.x, cell.y);
                EXPECT_EQ(cell.pixelX, cell.x * 100);
                EXPECT_GT(cell.createdWindow, 0);
            }
        }
        EXPECT_EQ(accepted, c.accepted) << c.limitX << " x " << c.limitY;
        // Cuts the twelve placements of the second case down to the six that are listed.
        placed.resize(c.cellsOfFirst.size());
        EXPECT_EQ(placed, c.cellsOfFirst);
        EXPECT_EQ(F(f)->occupiedCount, c.accepted);
        EXPECT_EQ(F(f)->cells.GetCount(), uint32_t(c.accepted));
        gui.DestroyWindowByIndex(f);
    }
}

TEST_F(Field, PlacementWithoutLimitsRefusesAnyCellAndTakenCells)
{
    int32_t f = MakeField(0, 0, 400, 200);
    // Asking for a free cell needs a limit to search within; without one it is refused.
    EXPECT_EQ(Add(f, -1, 0), 0);
    EXPECT_EQ(Add(f, 2, 1), 1);
    // A different id doesn't help: the cell is already taken.
    EXPECT_EQ(Add(f, 2, 1, 2), 0);
    WindowsFieldCell c;
    c.x = c.y = 0;
    // With 0 as the last argument the message answers 1, yet the occupied count below stays at 1.
    EXPECT_EQ(gui.SendMessageByIndex(f, FIELDMSG_ADDCELL, reinterpret_cast<intptr_t>(&c), 0), 1);
    EXPECT_EQ(F(f)->occupiedCount, 1);
    // The grid grew to the cell and the view with it.
    EXPECT_EQ(F(f)->gridWidth, 3u);
    EXPECT_EQ(F(f)->gridHeight, 2u);
    // Until a grid dimension is set, the view follows the grid.
    EXPECT_EQ(F(f)->visibleWidth, 3);
    // A grid too large to allocate is refused, not a crash.
    EXPECT_EQ(Add(f, 0x7FFFFFF0, 0x7FFFFFF0, 3), 0);
    EXPECT_EQ(Add(f, 100000, 100000, 3), 0);
    // 301 * 301 is 90601 slots, which fits easily in 32 bits but exceeds the limit of 65536. The
    // two calls above would overflow a 32-bit product.
    EXPECT_EQ(Add(f, 300, 300, 3), 0);
    EXPECT_EQ(F(f)->occupiedCount, 1);
    // The refused cells have left the grid at its old size and the first slot in place.
    EXPECT_EQ(F(f)->gridWidth, 3u);
    EXPECT_EQ(F(f)->SlotAt(2, 1)->uid, ZPUID(7, 1, 1, 1));
    // 256 x 256 slots is the largest grid.
    EXPECT_EQ(Add(f, 255, 255, 4), 1);
    EXPECT_EQ(F(f)->slots.size(), 65536u);
}

TEST_F(Field, GrowthKeepsTheSlots)
{
    int32_t f = MakeField(0, 0, 400, 200);
    ASSERT_EQ(Add(f, 0, 0, 1), 1);
    ASSERT_EQ(Add(f, 1, 1, 2), 1);
    // Kept from before the growth. The grid goes from 2 x 2 to 4 x 5, which changes the flat index
    // of (1, 1), so slots must be carried over by coordinate and not by index.
    int32_t a = F(f)->SlotAt(0, 0)->window, b = F(f)->SlotAt(1, 1)->window;
    ASSERT_EQ(Add(f, 3, 4, 3), 1);
    EXPECT_EQ(F(f)->SlotAt(0, 0)->window, a);
    EXPECT_EQ(F(f)->SlotAt(1, 1)->window, b);
    EXPECT_EQ(F(f)->SlotAt(1, 1)->uid, ZPUID(7, 2, 2, 2));
    // A window of -1 marks an empty slot.
    EXPECT_EQ(F(f)->SlotAt(1, 0)->window, -1);
    // Covers the slots added by the growth as well as the carried ones.
    for (const WindowsFieldSlot& s : F(f)->slots)
        EXPECT_EQ(s.owner, F(f));
}

TEST_F(Field, GridDimensionZeroGivesOneCellOfTheWindowSize)
{
    int32_t f = MakeField(10, 10, 400, 200);
    gui.SendMessageByIndex(f, FIELDMSG_GRIDDIMENSION, 0, 0);
    EXPECT_EQ(F(f)->visibleWidth, 1);
    EXPECT_EQ(F(f)->visibleHeight, 1);
    RECT r = Rect(f);
    EXPECT_EQ(F(f)->cellWidth, r.right - r.left);
    EXPECT_EQ(F(f)->cellHeight, r.bottom - r.top);
    gui.SendMessageByIndex(f, FIELDMSG_GRIDDIMENSION, 4, 2);
    // A quarter of the window's width: 400 / 4 = 100.
    EXPECT_EQ(F(f)->cellWidth, (r.right - r.left) / 4);
    ASSERT_EQ(Add(f, 6, 3), 1);
    EXPECT_EQ(F(f)->visibleWidth, 4);   // fixed by grid_dimension
}

TEST_F(Field, CoordinatesAtMarginsAndGaps)
{
    int32_t f = MakeField(100, 100, 400, 200);
    gui.SendMessageByIndex(f, 10303, 40, 0);
    gui.SendMessageByIndex(f, FIELDMSG_SETGAPS, 10, 6);
    gui.SendMessageByIndex(f, FIELDMSG_GRIDDIMENSION, 4, 2);
    // The grid dimension derives the cell size from the window, so these two messages come after
    // it; the rectangle checks below then find cells of 40 x 40.
    gui.SendMessageByIndex(f, 10317, 40, 0);
    gui.SendMessageByIndex(f, 10318, 40, 0);
    gui.SendMessageByIndex(f, 10348, 3, 2);
    RECT r = Rect(f);
    struct Case
    {
        int32_t x, y;
        intptr_t result;
        POINT cell;
    };
    // Cells repeat every 40 + 10 = 50 pixels across and 40 + 6 = 46 down, so +49, +45 is the last
    // point of the first cell and +50, +46 the first of the next. +200 would be column 4 of 4 and
    // is outside, as is -50, a full row above. The 3, 2 offset that shifts cell rectangles plays
    // no part here.
    const Case cases[] = {
        {r.left, r.top, 1, {0, 0}},
        {r.left + 49, r.top + 45, 1, {0, 0}},
        {r.left + 50, r.top + 46, 1, {1, 1}},
        {r.left - 25, r.top, 1, {0, 0}},   // half a cell left truncates toward zero
        {r.left + 200, r.top, 0, {0, 0}},
        {r.left, r.top - 50, 0, {0, 0}},
    };
    for (const Case& c : cases)
    {
        // The -7 values make an answer that was never written differ from the cell 0, 0.
        POINT p{c.x, c.y}, out{-7, -7};
        EXPECT_EQ(gui.SendMessageByIndex(f, FIELDMSG_POINTTOCELL, reinterpret_cast<intptr_t>(&p),
                                         reinterpret_cast<intptr_t>(&out)),
                  c.result)
            << c.x << "," << c.y;
        if (c.result)
        {
            EXPECT_TRUE(out.x == c.cell.x && out.y == c.cell.y) << out.x << "," << out.y;
        }
    }
    POINT cell{2, 1};
    int32_t rect[4] = {};
    // The rectangle is relative to the field, not to the screen: it starts at 103, 48 although the
    // field stands at 100, 100.
    gui.SendMessageByIndex(f, FIELDMSG_CELLRECT, reinterpret_cast<intptr_t>(&cell), reinterpret_cast<intptr_t>(rect));
    EXPECT_EQ(rect[0], 2 * 50 + 3);
    EXPECT_EQ(rect[1], 46 + 2);
    EXPECT_EQ(rect[2], rect[0] + 40);
    EXPECT_EQ(rect[3], rect[1] + 40);
    // 120 / 50 is column 2 and 50 / 46 is row 1.
    Cursor(r.left + 120, r.top + 50);
    auto* p = reinterpret_cast<POINT*>(gui.SendMessageByIndex(f, FIELDMSG_CURSORCELL, 0, 0));
    EXPECT_EQ(p->x, 2);
    EXPECT_EQ(p->y, 1);
}

TEST_F(Field, ImmediateScrollMovesChildrenAndReports)
{
    int32_t f = MakeField(0, 0, 400, 200);
    // Without flags the field scrolls at once, with no draw messages and no clock involved.
    gui.SendMessageByIndex(f, FIELDMSG_SETFLAGS, 0, 0);
    gui.SendMessageByIndex(f, FIELDMSG_GRIDDIMENSION, 2, 1);
    ASSERT_EQ(Add(f, 0, 0, 1), 1);
    ASSERT_EQ(Add(f, 1, 0, 2), 1);
    // Nothing lies right of the view.
    EXPECT_EQ(gui.SendMessageByIndex(f, FIELDMSG_SCROLL, 1, 0), 0);
    ASSERT_EQ(Add(f, 3, 0, 3), 1);
    int32_t third = F(f)->SlotAt(3, 0)->window;
    // Column 3 lies outside a view of two columns, so its window exists but stays hidden.
    EXPECT_FALSE(gui.IsVisibleByIndex(third));
    EXPECT_EQ(gui.SendMessageByIndex(f, FIELDMSG_SCROLL, 2, 0), 1);
    EXPECT_EQ(F(f)->scrollX, 2u);
    EXPECT_TRUE(gui.IsVisibleByIndex(third));
    // Column 3 is now one column into the view, and a column is 400 / 2 = 200 wide.
    EXPECT_EQ(Rect(third).left, Rect(f).left + 200);
    EXPECT_FALSE(gui.IsVisibleByIndex(F(f)->SlotAt(0, 0)->window));
    // The refused scroll above sent no report; only the one that moved did.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, uint32_t(FIELDMSG_SCROLLSTATE));
    EXPECT_EQ(g_seen[0].x, 2);
    // Left past 0 stops at 0.
    EXPECT_EQ(gui.SendMessageByIndex(f, FIELDMSG_SCROLL, -5, 0), 1);
    EXPECT_EQ(F(f)->scrollX, 0u);
    g_seen.clear();
    // Already at 0: the request is still answered with 1, but as nothing moves the owner hears
    // nothing.
    EXPECT_EQ(gui.SendMessageByIndex(f, FIELDMSG_SCROLL, -3, 0), 1);
    EXPECT_TRUE(g_seen.empty());
}

TEST_F(Field, SmoothScrollRunsOnTheTickCount)
{
    int32_t f = MakeField(0, 0, 400, 100);
    gui.SendMessageByIndex(f, FIELDMSG_GRIDDIMENSION, 4, 1);
    // Milliseconds per cell, so the scroll by 3 below takes 600.
    ASSERT_EQ(F(f)->scrollTime, 200u);
    for (int32_t x = 0; x < 8; ++x)
        ASSERT_EQ(Add(f, x, 0, uint32_t(x + 1)), 1);
    ASSERT_EQ(gui.SendMessageByIndex(f, FIELDMSG_SCROLL, 3, 0), 1);
    // A second request is refused while the first is pending, even before it has started to move.
    EXPECT_EQ(gui.SendMessageByIndex(f, FIELDMSG_SCROLL, 1, 0), 0);
    const int32_t first = F(f)->SlotAt(0, 0)->window, fourth = F(f)->SlotAt(3, 0)->window;
    const int32_t left = Rect(f).left;
    gui.SendMessageByIndex(f, WNDMSG_DRAW, 0, 0);   // starts
    EXPECT_TRUE(F(f)->scrolling);
    // Children are disabled for the length of the scroll and enabled again at its end.
    EXPECT_FALSE(gui.IsWindowEnabledByIndex(first));
    g_now += 300;   // a cell and a half
    gui.SendMessageByIndex(f, WNDMSG_DRAW, 0, 0);
    // Column 3 starts at 300, and 300 ms at 200 ms a cell moves it 150 to the left.
    EXPECT_EQ(Rect(fourth).left, left + 150);
    EXPECT_TRUE(F(f)->scrolling);
    EXPECT_EQ(gui.SendMessageByIndex(f, FIELDMSG_SCROLL, 1, 0), 0);
    g_now += 299;
    gui.SendMessageByIndex(f, WNDMSG_DRAW, 0, 0);
    EXPECT_TRUE(F(f)->scrolling);
    // The scroll position changes only when the movement is over, so at 599 ms it is still the old
    // one.
    EXPECT_EQ(F(f)->scrollX, 0u);
    g_now += 1;   // 600 ms from the request
    gui.SendMessageByIndex(f, WNDMSG_DRAW, 0, 0);
    EXPECT_FALSE(F(f)->scrolling);
    EXPECT_EQ(F(f)->scrollX, 3u);
    EXPECT_TRUE(gui.IsWindowEnabledByIndex(first));
    EXPECT_EQ(Rect(fourth).left, left);
    EXPECT_TRUE(gui.IsVisibleByIndex(fourth));
    EXPECT_FALSE(gui.IsVisibleByIndex(F(f)->SlotAt(2, 0)->window));
}

TEST_F(Field, ScrollTimeIsTheSettingAtConstruction)
{
    ZP_SCRIPT_VALUE* setting = GetGlobalVariable(GetScriptGlobals(), "WindowFieldScrollTime");
    ASSERT_NE(setting, nullptr);
    EXPECT_EQ(WindowFieldScrollTime, 200);
    setting->SetInt(50);
    const int32_t f = MakeField(0, 0, 400, 100);
    // Restored right after the field is made: the 50 below proves that the value was read at
    // construction, and other tests find the setting unchanged.
    setting->SetInt(200);
    EXPECT_EQ(F(f)->scrollTime, 50u);
    // One cell at 50 ms a cell.
    gui.SendMessageByIndex(f, FIELDMSG_GRIDDIMENSION, 1, 1);
    ASSERT_EQ(Add(f, 0, 0, 1), 1);
    ASSERT_EQ(Add(f, 1, 0, 2), 1);
    ASSERT_EQ(gui.SendMessageByIndex(f, FIELDMSG_SCROLL, 1, 0), 1);
    gui.SendMessageByIndex(f, WNDMSG_DRAW, 0, 0);
    g_now += 50;
    gui.SendMessageByIndex(f, WNDMSG_DRAW, 0, 0);
    EXPECT_FALSE(F(f)->scrolling);
    EXPECT_EQ(F(f)->scrollX, 1u);
}

// Maps the null id's 0xFFFFFFFF to 1000, above the object numbers used here. Cast to a signed
// value directly it would be -1 and put empty cells first.
class ByObject final : public WindowsFieldComparer
{
public:
    int32_t Compare(const ZPUID* a, const ZPUID* b) override
    {
        // Empty cells (null ids) sort last.
        return int32_t(a->object == 0xFFFFFFFFu ? 1000 : a->object) - int32_t(b->object == 0xFFFFFFFFu ? 1000 : b->object);
    }
};

TEST_F(Field, SortingOrdersSlotsAndKeepsEmptyCells)
{
    int32_t f = MakeField(0, 0, 400, 200);
    ASSERT_EQ(Add(f, 0, 0, 5), 1);
    ASSERT_EQ(Add(f, 1, 1, 2), 1);
    ASSERT_EQ(Add(f, 0, 1, 9), 1);
    ByObject byObject;
    gui.SendMessageByIndex(f, FIELDMSG_SORT, reinterpret_cast<intptr_t>(&byObject), 0);
    std::vector<uint32_t> order;
    for (const WindowsFieldSlot& s : F(f)->slots)
        order.push_back(s.window == -1 ? 0 : s.uid.object);
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 5, 9, 0}));
    EXPECT_EQ(F(f)->gridWidth, 2u);
    // Sorting moves the child windows along with their slots: row 1 starts 100 pixels down.
    EXPECT_EQ(Rect(F(f)->SlotAt(0, 1)->window).top, Rect(f).top + 100);
}

TEST_F(Field, SelectionMessages)
{
    int32_t f = MakeField(0, 0, 400, 200);
    // Children of this class have their messages recorded in g_deliveries, which the highlight
    // check reads.
    gui.SendMessageByIndex(f, FIELDMSG_SETCHILDCLASS, reinterpret_cast<intptr_t>("testrec"), 0);
    ASSERT_EQ(Add(f, 0, 0, 1), 1);
    ASSERT_EQ(Add(f, 1, 1, 2), 1);
    // Outside the grid, 10340 and 10343 answer -1, while the query 10342 answers 0, the same as
    // for an unselected cell.
    EXPECT_EQ(gui.SendMessageByIndex(f, 10340, 5, 5), -1);
    EXPECT_EQ(gui.SendMessageByIndex(f, 10343, 5, 5), -1);
    EXPECT_EQ(gui.SendMessageByIndex(f, 10342, 5, 5), 0);
    EXPECT_EQ(gui.SendMessageByIndex(f, 10340, 1, 1), 1);
    EXPECT_EQ(gui.SendMessageByIndex(f, 10342, 1, 1), 1);
    const Delivery highlight{F(f)->SlotAt(1, 1)->window, WNDMSG_SETBORDERHIGHLIGHT, 1, 0};
    EXPECT_EQ(g_deliveries.back(), highlight);
    gui.SendMessageByIndex(f, 10343, 0, 0);
    // The second 10340 on this cell takes its selection back, so the list below holds only cell 0,
    // 0, which 10343 selected.
    gui.SendMessageByIndex(f, 10340, 1, 1);
    CDynamicArray<WindowsFieldSelection> selected;
    gui.SendMessageByIndex(f, 10341, 0, reinterpret_cast<intptr_t>(&selected));
    ASSERT_EQ(selected.GetCount(), 1u);
    EXPECT_EQ(selected[0].uid, ZPUID(7, 1, 1, 1));
    // Without an array to fill, the list message answers -1.
    EXPECT_EQ(gui.SendMessageByIndex(f, 10341, 0, 0), -1);
    gui.SendMessageByIndex(f, 10346, 0, 0);
    EXPECT_EQ(gui.SendMessageByIndex(f, 10342, 0, 0), 0);
}

TEST_F(Field, RemovalAndClearing)
{
    int32_t f = MakeField(0, 0, 400, 200);
    ASSERT_EQ(Add(f, 0, 0, 1), 1);
    ASSERT_EQ(Add(f, 1, 0, 2), 1);
    ZPUID two(7, 2, 2, 2);
    // Removal goes by id and finds the cell by itself; the slot is emptied and both counts drop to
    // 1.
    gui.SendMessageByIndex(f, FIELDMSG_REMOVEUID, reinterpret_cast<intptr_t>(&two), 0);
    EXPECT_EQ(F(f)->SlotAt(1, 0)->window, -1);
    EXPECT_EQ(F(f)->occupiedCount, 1);
    EXPECT_EQ(F(f)->cells.GetCount(), 1u);
    gui.SendMessageByIndex(f, FIELDMSG_CLEAR, 0, 0);
    EXPECT_EQ(F(f)->occupiedCount, 0);
    // Clearing empties the slots but keeps the grid at its size.
    EXPECT_EQ(F(f)->gridWidth, 2u);
    EXPECT_EQ(F(f)->SlotAt(0, 0)->window, -1);
}

TEST_F(Field, DropsBetweenFields)
{
    const int32_t a = MakeField(0, 0, 400, 100), b = MakeField(0, 200, 400, 100);
    for (int32_t f : {a, b})
    {
        gui.SendMessageByIndex(f, FIELDMSG_GRIDDIMENSION, 4, 1);
        gui.SendMessageByIndex(f, FIELDMSG_SETFLAGS, 0, 0);
    }
    ASSERT_EQ(Add(a, 0, 0, 1), 1);
    ASSERT_EQ(Add(b, 1, 0, 2), 1);
    const int32_t child = F(a)->SlotAt(0, 0)->window;
    // Refused by the owner's query.
    g_refuseDrops = true;
    // Puts the child over column 1 of the lower field, whose columns are 100 wide; the cursor is
    // set to the middle of that cell.
    gui.MoveWindowByIndex(child, 100, 200);
    Cursor(150, 250);
    EXPECT_EQ(gui.SendMessageByIndex(b, 111, 0, child), 0);
    // A veto ends the drop at the query, so no event follows it.
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, uint32_t(FIELDMSG_DROPQUERY));
    EXPECT_EQ(g_seen[0].window, a);
    g_refuseDrops = false;
    g_seen.clear();
    // Onto the occupied cell: refused, and the next drag of that field's child is swallowed.
    EXPECT_EQ(gui.SendMessageByIndex(b, 111, 0, child), 0);
    // The owner gets the query first and then the event, even though the occupied cell refuses the
    // drop in the end.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].kind, 5);   // inside the other field: placed at the nearest cell
    EXPECT_EQ(g_seen[1].x, 1);
    EXPECT_EQ(F(b)->refuseNextDrag, 1);
    // Message 109 starts a drag. The mark left by the refused drop makes this one answer 0 and is
    // used up by it.
    EXPECT_EQ(ZPWNDFIELD::ChildCallback(F(b)->SlotAt(1, 0)->window, 109, F(b)->SlotAt(1, 0)->window, 0), 0);
    EXPECT_EQ(F(b)->refuseNextDrag, 0);
    g_seen.clear();
    // Onto a free cell: accepted, the target slot takes the source's id.
    gui.MoveWindowByIndex(child, 300, 200);
    Cursor(350, 250);
    EXPECT_EQ(gui.SendMessageByIndex(b, 111, 0, child), 1);
    EXPECT_EQ(F(b)->SlotAt(3, 0)->uid, ZPUID(7, 1, 1, 1));
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].kind, 5);
    EXPECT_EQ(g_seen[1].window, child);
    EXPECT_EQ(g_seen[1].x, 3);
    // A flag refuses drops of kind 5.
    gui.SendMessageByIndex(b, FIELDMSG_SETFLAGS, FIELDFLAG_REFUSEPLACE, 0);
    // Column 2 is free, so the flag alone causes the refusal.
    gui.MoveWindowByIndex(child, 200, 200);
    Cursor(250, 250);
    EXPECT_EQ(gui.SendMessageByIndex(b, 111, 0, child), 0);
}

TEST_F(Field, DropInsideTheFieldMovesTheChild)
{
    const int32_t f = MakeField(0, 0, 400, 100);
    gui.SendMessageByIndex(f, FIELDMSG_GRIDDIMENSION, 4, 1);
    ASSERT_EQ(Add(f, 0, 0, 1), 1);
    const int32_t child = F(f)->SlotAt(0, 0)->window;
    gui.MoveWindowByIndex(child, 190, 0);   // nearer to cell 2 than to cell 1
    Cursor(250, 50);
    // Source and target are the same field, so the window itself moves from slot 0 to slot 2 and
    // keeps its index.
    EXPECT_EQ(gui.SendMessageByIndex(f, 111, 0, child), 1);
    EXPECT_EQ(F(f)->SlotAt(0, 0)->window, -1);
    EXPECT_EQ(F(f)->SlotAt(2, 0)->window, child);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].kind, 5);
    EXPECT_EQ(g_seen[1].x, 2);
    // The drag ends on the field: the child goes to its new cell.
    g_seen.clear();
    // Message 110 ends the drag and places the window at 2 * 100 = 200, away from the 190 where it
    // was let go.
    EXPECT_EQ(gui.SendMessageByIndex(f, 110, child, f), 1);
    EXPECT_EQ(Rect(child).left, Rect(f).left + 200);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].kind, 14);
    EXPECT_EQ(g_seen[0].x, 2);
    // Onto its own cell: nothing happens.
    gui.MoveWindowByIndex(child, 200, 0);
    EXPECT_EQ(gui.SendMessageByIndex(f, 111, 0, child), 0);
}

TEST_F(Field, RefusedDropOntoAnOccupiedCellScrollsToTheFreeCell)
{
    const int32_t a = MakeField(0, 0, 400, 100), b = MakeField(0, 200, 400, 100);
    for (int32_t f : {a, b})
    {
        gui.SendMessageByIndex(f, FIELDMSG_GRIDDIMENSION, 4, 1);
        gui.SendMessageByIndex(f, FIELDMSG_SETFLAGS, 0, 0);
    }
    ASSERT_EQ(Add(a, 0, 0, 1), 1);
    // Column 4 is the only gap, just right of the four visible columns. Bringing it into view
    // takes a scroll of 4 - 3 = 1.
    for (int32_t x : {0, 1, 2, 3, 5})
        ASSERT_EQ(Add(b, x, 0, uint32_t(10 + x)), 1);
    const int32_t child = F(a)->SlotAt(0, 0)->window;
    gui.MoveWindowByIndex(child, 100, 200);
    Cursor(150, 250);
    EXPECT_EQ(gui.SendMessageByIndex(b, 111, 0, child), 0);
    // The first free cell from the target is column 4: one column to the right.
    EXPECT_EQ(F(b)->scrollX, 1u);
    // In order: the drop query, the placement event and the scroll report.
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[1].kind, 5);
    EXPECT_EQ(g_seen[2].message, uint32_t(FIELDMSG_SCROLLSTATE));
    // With the no-scroll flag the view stays.
    gui.SendMessageByIndex(b, FIELDMSG_SETFLAGS, FIELDFLAG_NOAUTOSCROLL, 0);
    // Brings the view back to column 0, so that an unwanted scroll would show in the last check.
    gui.SendMessageByIndex(b, 10345, 0, 0);
    // Clears the mark left by the first refusal, so the second drop starts from the same state.
    F(b)->refuseNextDrag = 0;
    EXPECT_EQ(gui.SendMessageByIndex(b, 111, 0, child), 0);
    EXPECT_EQ(F(b)->scrollX, 0u);
}

TEST_F(Field, ShowReachesChildrenOutsideTheViewAndTheListenerDescribesAWindow)
{
    const int32_t f = MakeField(0, 0, 400, 100);
    gui.SendMessageByIndex(f, FIELDMSG_SETCHILDCLASS, reinterpret_cast<intptr_t>("testrec"), 0);
    gui.SendMessageByIndex(f, FIELDMSG_GRIDDIMENSION, 2, 1);
    ASSERT_EQ(Add(f, 0, 0, 1), 1);
    ASSERT_EQ(Add(f, 3, 0, 2), 1);
    const int32_t outside = F(f)->SlotAt(3, 0)->window;
    EXPECT_FALSE(gui.IsVisibleByIndex(outside));
    gui.ShowWindowByIndex(f, 2);
    gui.ShowWindowByIndex(f, 0);
    EXPECT_TRUE(gui.IsVisibleByIndex(outside));
    g_deliveries.clear();
    // Called directly with the child's index; the field answers by sending message 9 to that child
    // and no other recorded window.
    F(f)->OnWindowMessage(outside, 0, 0, 0);
    ASSERT_EQ(Receivers(9), std::vector<int32_t>{outside});
}

TEST_F(Field, DragBeginMakesTheDragImageAndDropRemovesIt)
{
    int32_t f = MakeField(0, 0, 400, 100);
    ASSERT_EQ(Add(f, 0, 0, 1), 1);
    const int32_t child = F(f)->SlotAt(0, 0)->window;
    EXPECT_EQ(gui.SendMessageByIndex(f, 109, child, 0), 1);
    // Copied because the field clears its own member when the drag ends, while the test still has
    // to ask about the window.
    ZPUID proxy = F(f)->dragProxy;
    ASSERT_TRUE(gui.IsWindow(&proxy));
    EXPECT_EQ(gui.GetParentByIndex(gui.GetWindowIndex(&proxy)), f);
    gui.SendMessageByIndex(f, 110, child, f);
    EXPECT_TRUE(F(f)->dragProxy.IsNull());
    // The field forgets the drag image at once; whether the window itself is gone is checked only
    // after Update.
    gui.Update();
    EXPECT_FALSE(gui.IsWindow(&proxy));
}

} // namespace
