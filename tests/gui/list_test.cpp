// The list box without a font (rows 20 pixels high): user blocks across
// deletes, unique rows, the snapshot, sorting, selection by mouse and keys
// with their notices, the wheel's limits and cell editing.

#include "gui/zp_wndlist.h"
#include "gui_test_support.h"

#include <array>
#include <cstring>
#include <string>

using namespace gui_test;

namespace
{

std::vector<Delivery> g_notices;

// Takes the place of a notify target: each notice is stored as raw numbers and answered with 0.
// Texts are not copied, so a pointer in a stored notice should not be read later.
intptr_t RecordListNotice(int32_t window, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    g_notices.push_back(Delivery{window, message, wparam, lparam});
    return 0;
}

// Fixture that drives the list through its message numbers, as a program would, and reaches into
// ZPWNDLIST directly for state such as the current row, the scroll offset and the caret.
class List : public GuiTest
{
  protected:
    int32_t MakeList(int32_t rowCount, int32_t height = 100)
    {
        // Emptied for each new list, so a test that makes several lists in a loop never counts the
        // notices of an earlier one.
        g_notices.clear();
        int32_t l = gui.CreateWindow("list", "", 0, 100, 100, 300, height, 0);
        L(l)->SetCallback(RecordListNotice, 0);
        for (int32_t k = 0; k < rowCount; ++k)
            Add(l, ("row" + std::to_string(k)).c_str());
        return l;
    }
    // The cast is unchecked, so the index must belong to a live window of class "list".
    ZPWNDLIST* L(int32_t index) { return static_cast<ZPWNDLIST*>(gui.GetWindowPtrByIndex(index)); }
    intptr_t Add(int32_t l, const char* text)
    {
        // The answer is the row's index; with unique rows switched on it can be the index of a row
        // that was already there.
        return gui.SendMessageByIndex(l, 1000, reinterpret_cast<intptr_t>(text), 0);
    }
    std::string Text(int32_t l, int32_t row, int32_t column = 0)
    {
        auto t = reinterpret_cast<const char*>(gui.SendMessageByIndex(l, 1012, row, column));
        return t ? t : "<none>";
    }
    // The y of a row's middle while the list is scrolled to the top.
    int32_t RowY(int32_t l, int32_t row)
    {
        ZPWNDLIST* w = L(l);
        // Each row is 20 high and 10 reaches its middle, so row 3 lies 70 below the start of the
        // rows. After scrolling the same y would hit another row.
        return w->clientRect.top + w->textOffsetRect[1] + w->clientOffsetRect[1] + row * 20 + 10;
    }
    void Press(int32_t l, int32_t row, bool shift = false, bool ctrl = false)
    {
        // 0x10 and 0x11 are the key codes of Shift and Ctrl. They must be set before the press,
        // which looks at them, and are cleared afterwards so that they do not affect later
        // messages.
        input.keysDown[0x10] = shift;
        input.keysDown[0x11] = ctrl;
        gui.SendMessageByIndex(l, WNDMSG_LBUTTONDOWN, L(l)->clientRect.left + 20, RowY(l, row));
        input.keysDown.clear();
    }
    std::vector<int32_t> Selected(int32_t l)
    {
        std::vector<int32_t> out;
        // Walks the rows in order, so the result is ascending whatever the order of the clicks.
        for (int32_t i = 0; i < int32_t(gui.SendMessageByIndex(l, 1001, 0, 0)); ++i)
            if (gui.SendMessageByIndex(l, 1013, i, 0))
                out.push_back(i);
        return out;
    }
    std::vector<intptr_t> Notices(uint32_t number)
    {
        std::vector<intptr_t> out;
        for (const Delivery& d : g_notices)
            if (d.message == number)
                out.push_back(d.lparam);
        return out;
    }
};

} // namespace

TEST_F(List, DeletingARowTakesItsUserBlockWithIt)
{
    int32_t l = MakeList(4);
    // Gives each row a block big enough for one int32_t. This comes before 1015 is used, whose
    // answer is the address written to below.
    gui.SendMessageByIndex(l, 1014, sizeof(int32_t), 0);
    for (int32_t i = 0; i < 4; ++i)
        *reinterpret_cast<int32_t*>(gui.SendMessageByIndex(l, 1015, i, 0)) = 100 + i;
    gui.SendMessageByIndex(l, 1040, 1, 0);
    // Rows -1 and 9 do not exist, and deleting them must change nothing: the count goes from 4 to
    // 3 because of row 1 alone.
    gui.SendMessageByIndex(l, 1040, -1, 0);
    gui.SendMessageByIndex(l, 1040, 9, 0);
    ASSERT_EQ(gui.SendMessageByIndex(l, 1001, 0, 0), 3);
    // Pairs of row and block value. After row 1 is gone, row 1 holds 102 and the text "row2", so
    // text and block have moved up together.
    const int32_t expected[][2] = {{0, 100}, {1, 102}, {2, 103}};
    for (const auto& e : expected)
    {
        EXPECT_EQ(Text(l, e[0]), "row" + std::to_string(e[1] - 100));
        EXPECT_EQ(*reinterpret_cast<int32_t*>(gui.SendMessageByIndex(l, 1015, e[0], 0)), e[1]) << e[0];
    }
    EXPECT_EQ(gui.SendMessageByIndex(l, 1015, 3, 0), 0);
    // A row added afterwards gets a fresh block of its own.
    EXPECT_EQ(Add(l, "new"), 3);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(gui.SendMessageByIndex(l, 1015, 2, 0)), 103);
}

TEST_F(List, UniqueRowsSnapshotAndSort)
{
    int32_t l = MakeList(0);
    gui.SendMessageByIndex(l, 1004, 1, 0);
    EXPECT_EQ(Add(l, "Pear"), 0);
    EXPECT_EQ(Add(l, "apple"), 1);
    // The repeated text adds no row and returns the existing index 0. The comparison respects
    // case, so "pear" on the next line becomes a row of its own.
    EXPECT_EQ(Add(l, "Pear"), 0);
    EXPECT_EQ(Add(l, "pear"), 2);
    EXPECT_EQ(gui.SendMessageByIndex(l, 1001, 0, 0), 3);

    // Takes the snapshot; 21321 then answers 1 if the list differs from it.
    gui.SendMessageByIndex(l, 21320, 0, 0);
    EXPECT_EQ(gui.SendMessageByIndex(l, 21321, 0, 0), 0);
    // Row and column are packed into wparam with the row in the high half: here row 2, column 0.
    gui.SendMessageByIndex(l, 1007, (2 << 16) | 0, reinterpret_cast<intptr_t>("plum"));
    EXPECT_EQ(gui.SendMessageByIndex(l, 21321, 0, 0), 1);
    // Restoring the old text brings the answer back to 0, so the contents are compared; a mere
    // "was touched" flag would stay at 1.
    gui.SendMessageByIndex(l, 1007, (2 << 16) | 0, reinterpret_cast<intptr_t>("pear"));
    EXPECT_EQ(gui.SendMessageByIndex(l, 21321, 0, 0), 0);
    gui.SendMessageByIndex(l, 1040, 2, 0);
    EXPECT_EQ(gui.SendMessageByIndex(l, 21321, 0, 0), 1);

    // 1035 keeps the order and texts but drops the selection.
    gui.SendMessageByIndex(l, 1011, 1, 0);
    gui.SendMessageByIndex(l, 1035, 0, 0);
    EXPECT_EQ(Text(l, 0), "Pear");
    EXPECT_EQ(Text(l, 1), "apple");
    EXPECT_TRUE(Selected(l).empty());
    // A range is lower-cased and ordered, empty texts last.
    Add(l, "");
    Add(l, "Banana");
    // The range covers all four rows: Pear, apple, an empty text and Banana. The sort changes the
    // stored texts to lower case, not just their order.
    L(l)->SortRows(0, 4);
    const char* sorted[] = {"apple", "banana", "pear", ""};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(Text(l, i), sorted[i]) << i;
}

TEST_F(List, MouseSelectionSingleAndMulti)
{
    const struct
    {
        bool multi;
        // Single selection ignores both keys. With multiple selection Shift selects from the
        // earlier press in either direction, so 3 then 0 gives 0 to 3. Ctrl flips one row, which
        // is why a second Ctrl press on row 1 leaves just 3, and a plain press drops the others.
        std::vector<std::array<int32_t, 3>> presses; // row, shift, ctrl
        std::vector<int32_t> selected;
    } cases[] = {
        {false, {{1, 0, 0}, {3, 0, 0}}, {3}},           {false, {{1, 0, 1}, {2, 1, 0}}, {2}},
        {true, {{1, 0, 0}, {3, 1, 0}}, {1, 2, 3}},      {true, {{3, 0, 0}, {0, 1, 0}}, {0, 1, 2, 3}},
        {true, {{1, 0, 0}, {3, 0, 1}}, {1, 3}},         {true, {{1, 0, 0}, {3, 0, 1}, {1, 0, 1}}, {3}},
        {true, {{1, 0, 0}, {3, 0, 1}, {2, 0, 0}}, {2}},
    };
    for (const auto& c : cases)
    {
        int32_t l = MakeList(4);
        gui.SendMessageByIndex(l, 1025, c.multi, 0);
        for (const auto& p : c.presses)
            Press(l, p[0], p[1] != 0, p[2] != 0);
        EXPECT_EQ(Selected(l), c.selected) << c.multi << " " << c.presses.size();
        EXPECT_FALSE(Notices(1041).empty());
        EXPECT_FALSE(Notices(1023).empty());
        gui.DestroyWindowByIndex(l);
    }
}

TEST_F(List, RightClickWithoutSelectingIgnoresTheRows)
{
    int32_t l = MakeList(4);
    // With 1052 set to 0 a right click neither selects nor sends 1053; set to 1, the same click
    // does both.
    gui.SendMessageByIndex(l, 1052, 0, 0);
    gui.SendMessageByIndex(l, WNDMSG_RBUTTONDOWN, L(l)->clientRect.left + 20, RowY(l, 2));
    EXPECT_TRUE(Selected(l).empty());
    EXPECT_TRUE(Notices(1053).empty());
    gui.SendMessageByIndex(l, 1052, 1, 0);
    gui.SendMessageByIndex(l, WNDMSG_RBUTTONDOWN, L(l)->clientRect.left + 20, RowY(l, 2));
    EXPECT_EQ(Selected(l), std::vector<int32_t>{2});
    EXPECT_EQ(Notices(1053), std::vector<intptr_t>{2});
}

TEST_F(List, KeysMoveTheCurrentRowAndScroll)
{
    // 100 pixels high: a few rows fit; twelve rows do not.
    int32_t l = MakeList(12);
    ZPWNDLIST* w = L(l);
    // Taken from the list and not written as a number, so the expected offsets follow the frame's
    // size. With 4 visible rows, for example, the last page would start at 8 * 20 = 160.
    const int32_t visible = w->VisibleRows();
    ASSERT_GT(visible, 0);
    ASSERT_LT(visible, 12);
    // Stands in for a first press. The next test sets highlighted alone, and there the Down key
    // does not move the row.
    w->highlighted = 1;
    w->editing = 0;
    const struct
    {
        // The keys are End, Up, Home, Up and Down. Up from row 11 to 10 keeps the offset, as row
        // 10 is still in view.
        int32_t key, current, offset;
    } steps[] = {
        {35, 11, (12 - visible) * 20}, {38, 10, (12 - visible) * 20}, {36, 0, 0}, {38, 0, 0}, {40, 1, 0},
    };
    for (const auto& s : steps)
    {
        g_notices.clear();
        gui.SendMessageByIndex(l, WNDMSG_KEYDOWN, s.key, 0);
        EXPECT_EQ(w->current, s.current) << s.key;
        EXPECT_EQ(w->vScrollPos, s.offset) << s.key;
        EXPECT_EQ(Notices(6), std::vector<intptr_t>{s.key});
        // Up on the first row has nowhere to go, so the test leaves open whether 2000 is sent
        // then. The key notice 6 is expected in any case.
        if (s.key != 38 || s.current != 0)
        {
            EXPECT_EQ(Notices(2000), std::vector<intptr_t>{s.current}) << s.key;
        }
        EXPECT_EQ(Selected(l), std::vector<int32_t>{s.current});
    }
    // Down walks to the last full page and no further.
    for (int32_t k = 0; k < 20; ++k)
        gui.SendMessageByIndex(l, WNDMSG_KEYDOWN, 40, 0);
    EXPECT_EQ(w->current, 11);
    EXPECT_EQ(w->vScrollPos, (12 - visible) * 20);

    // End on a list with fewer rows than fit keeps the offset at 0.
    int32_t shortList = MakeList(2);
    L(shortList)->highlighted = 1;
    L(shortList)->editing = 0;
    gui.SendMessageByIndex(shortList, WNDMSG_KEYDOWN, 35, 0);
    EXPECT_EQ(L(shortList)->current, 1);
    EXPECT_EQ(L(shortList)->vScrollPos, 0);
}

TEST_F(List, NewListIgnoresKeysUntilTheFirstPressButNotifies)
{
    int32_t l = MakeList(5);
    L(l)->highlighted = 1;
    gui.SendMessageByIndex(l, WNDMSG_KEYDOWN, 40, 0);
    EXPECT_EQ(L(l)->current, -1);
    // The key is reported although it moves nothing, so a program can still react to it.
    EXPECT_EQ(Notices(6), std::vector<intptr_t>{40});
    EXPECT_TRUE(Notices(2000).empty());
}

TEST_F(List, WheelScrollsByTwoRowsWithinLimits)
{
    const struct
    {
        // A top of -1 means "as far down as it goes", worked out below; other values are the first
        // row in view. One turn of -120 moves down two rows.
        int32_t rows, turns, delta, top;
    } cases[] = {{20, 1, -120, 2}, {20, 50, -120, -1}, {20, 50, 120, 0}, {3, 5, -120, 0}};
    for (const auto& c : cases)
    {
        int32_t l = MakeList(c.rows);
        ZPWNDLIST* w = L(l);
        w->highlighted = 1;
        Cursor(150, 130);
        Frame();
        // Set again after the frame, which may have changed it, so that the wheel message finds
        // the list in a known state.
        w->highlighted = 1;
        g_notices.clear();
        const int32_t h = w->clientRect.bottom - w->clientRect.top;
        // Rounds up, so a partly visible row counts. A client height of 90 gives 109 / 20 = 5, and
        // for 20 rows the lowest top row is then 20 - 5 - 1 = 14, an offset of 280.
        const int32_t fit = (h + 19) / 20;
        for (int32_t k = 0; k < c.turns; ++k)
            gui.SendMessageByIndex(l, WNDMSG_MOUSEWHEEL, c.delta, 0);
        const int32_t expected = c.top >= 0 ? c.top : c.rows - fit - 1;
        EXPECT_EQ(w->vScrollPos, expected * 20) << c.rows << " " << c.turns;
        // A notice is sent for each turn, even when the list is already at its limit.
        EXPECT_EQ(int32_t(Notices(119).size()), c.turns);
        gui.DestroyWindowByIndex(l);
    }
}

TEST_F(List, EditingCellsWithKeysCharactersAndNumericCells)
{
    int32_t l = MakeList(2);
    gui.SendMessageByIndex(l, 1005, 0, 0);
    gui.SendMessageByIndex(l, 1006, 0, 100);
    gui.SendMessageByIndex(l, 1006, 1, 100);
    gui.SendMessageByIndex(l, 1007, (1 << 16) | 1, reinterpret_cast<intptr_t>("12"));
    gui.SendMessageByIndex(l, 1030, 1, 0);
    ZPWNDLIST* w = L(l);
    w->numericCells = 1;
    Press(l, 1);
    // The columns are 100 wide, so 150 from the left falls in column 1.
    const int32_t x = w->clientRect.left + 150;
    gui.SendMessageByIndex(l, WNDMSG_LBUTTONDBLCLK, x, RowY(l, 1));
    ASSERT_EQ(w->editRow, 1);
    ASSERT_EQ(w->editing, 1);
    ASSERT_EQ(w->highlighted, 1);
    ASSERT_EQ(w->editColumn, 1);
    EXPECT_EQ(w->caret, 2);
    const struct
    {
        // A numeric cell refuses the letter, a second point and the minus, leaving text and caret
        // alone. From "12.5", Home puts the caret at 0, Delete takes the 1, Right steps past the 2
        // and Backspace removes it, which leaves ".5".
        uint32_t message;
        int32_t code;
        const char* text;
        int32_t caret;
    } steps[] = {
        {WNDMSG_CHAR, 'x', "12", 2},    {WNDMSG_CHAR, '.', "12.", 3},    {WNDMSG_CHAR, '.', "12.", 3},
        {WNDMSG_CHAR, '5', "12.5", 4},  {WNDMSG_KEYDOWN, 36, "12.5", 0}, {WNDMSG_CHAR, '-', "12.5", 0},
        {WNDMSG_KEYDOWN, 46, "2.5", 0}, {WNDMSG_KEYDOWN, 39, "2.5", 1},  {WNDMSG_KEYDOWN, 8, ".5", 0},
    };
    for (const auto& s : steps)
    {
        gui.SendMessageByIndex(l, s.message, s.code, 0);
        EXPECT_EQ(Text(l, 1, 1), s.text) << s.code;
        EXPECT_EQ(w->caret, s.caret) << s.code;
    }
    g_notices.clear();
    gui.SendMessageByIndex(l, WNDMSG_CHAR, '\r', 0);
    EXPECT_EQ(Notices(15), std::vector<intptr_t>{1});
    EXPECT_EQ(w->editing, 0);
    // The neighbouring row's cell must still be empty, so the typing went to the edited cell
    // alone.
    EXPECT_EQ(Text(l, 0, 1), "");
    // A read-only column answers a double-click with 2005 instead.
    gui.SendMessageByIndex(l, 1033, 1, 0);
    g_notices.clear();
    gui.SendMessageByIndex(l, WNDMSG_LBUTTONDBLCLK, x, RowY(l, 1));
    EXPECT_EQ(Notices(2005), std::vector<intptr_t>{1});
    EXPECT_EQ(w->editing, 0);
}

TEST_F(List, KeyQueryAnswersTheListsKeys)
{
    int32_t l = MakeList(1);
    // IsHighlighted is given a key code here and answers whether the list uses that key. Enter,
    // 13, is refused although the character '\r' ends an edit.
    for (int32_t key : {8, 35, 36, 37, 38, 39, 40, 46, 67})
        EXPECT_TRUE(L(l)->IsHighlighted(key)) << key;
    for (int32_t key : {13, 65, 9})
        EXPECT_FALSE(L(l)->IsHighlighted(key)) << key;
}

TEST_F(List, DragTogglesHoverSelectAndTheNotifyWindow)
{
    const int32_t watcher = Make(600, 100, 50, 50);
    const struct
    {
        bool multi, toggles, hover;
        std::vector<int32_t> selected;
    } cases[] = {
        // Press on row 1, then move over rows 2 and 3 with the button held.
        {true, true, false, {1, 2, 3}},
        {false, false, true, {3}},
        {true, false, true, {3}},
        {false, false, false, {1}},
    };
    for (const auto& c : cases)
    {
        int32_t l = MakeList(5);
        gui.SendMessageByIndex(l, 1025, c.multi, 0);
        gui.SendMessageByIndex(l, c.toggles ? 2008 : 2009, 0, 0);
        gui.SendMessageByIndex(l, 1056, c.hover, 0);
        // Names the window that is to receive the notices. The deliveries are cleared after this
        // set-up, so they count from the press or drag on.
        gui.SendMessageByIndex(l, 1022, watcher, 0);
        g_deliveries.clear();
        if (c.toggles)
        {
            // The drag starts from a selected row with the button held.
            gui.SendMessageByIndex(l, 1011, 1, 0);
            gui.SendMessageByIndex(l, 1021, 0, 0);
        }
        else
            Press(l, 1);
        for (int32_t row : {2, 3})
            gui.SendMessageByIndex(l, WNDMSG_MOUSEMOVE, L(l)->clientRect.left + 20, RowY(l, row));
        // Toggling adds each row passed over to the selected row 1. Hover selection moves a single
        // selection along, even in a multiple list, so 3 alone remains. With neither, the pressed
        // row stays selected.
        EXPECT_EQ(Selected(l), c.selected) << c.multi << c.toggles << c.hover;
        // The watcher heard of every run of the selection routine.
        const std::vector<int32_t> heard = Receivers(1023);
        if (!c.toggles)
        {
            EXPECT_FALSE(heard.empty());
            // One press and two moves, yet 1039 reaches a window just once.
            EXPECT_EQ(Receivers(1039).size(), 1u);
        }
        gui.DestroyWindowByIndex(l);
    }
}

TEST_F(List, StopAfterPressSkipsTheSelectionNotice)
{
    for (int32_t stop : {0, 1})
    {
        int32_t l = MakeList(3);
        gui.SendMessageByIndex(l, 1018, stop, 0);
        Press(l, 2);
        // The selection routine tells 1023 once; the press adds one more unless stopped.
        EXPECT_EQ(Notices(1023).size(), stop ? 1u : 2u) << stop;
        // The stop setting affects the additional 1023 alone; the press is still reported with its
        // row.
        EXPECT_EQ(Notices(1041), std::vector<intptr_t>{2});
        gui.DestroyWindowByIndex(l);
    }
}
