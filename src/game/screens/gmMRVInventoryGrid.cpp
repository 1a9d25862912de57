// The inventory screens' item grid and category filter.

#include "game/screens/gmMRVInventoryGrid.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_array.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

#include <Headers/igui.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The grid's flags and its cells' class.
constexpr intptr_t kGridInventoryGridFlags = 773;
constexpr const char* kGridItemCellClass = "zpwndkvitem";
constexpr int32_t kGridRuneType = 10;

// Window messages of the grid, its cells and the scroll bar.
constexpr uint32_t kGridMsgFieldSize = 10349;
constexpr uint32_t kGridMsgFieldAddItem = 10328;
constexpr uint32_t kGridMsgFieldLastCell = 10322;
constexpr uint32_t kGridMsgFieldCells = 10306;
constexpr uint32_t kGridMsgFieldScrollTo = 10345;
constexpr uint32_t kGridMsgGreyed = 132;
constexpr uint32_t kGridMsgRuneLook = 10200;
constexpr uint32_t kGridMsgRuneGlow = 141;
constexpr uint32_t kGridMsgBarSetPosition = 4006;
constexpr uint32_t kGridMsgBarGetPosition = 4007;
constexpr uint32_t kGridMsgBarSetStep = 4009;
constexpr uint32_t kGridMsgBarSetRange = 5000;
constexpr uint32_t kGridMsgBarSetStyle = 5012;
constexpr intptr_t kGridBarStyle = 7;
constexpr int32_t kGridNotifyBarReleased = 2004;
constexpr int32_t kGridNotifyBarMoved = 4008;
constexpr uint32_t kGridMsgChecked = 4002;
constexpr uint32_t kGridMsgGetChecked = 4001;
constexpr int32_t kGridNotifyClicked = 2;

// Carries the float's bit pattern in an integer message argument: 1.0f goes out as 0x3F800000.
// Passing through uint32_t keeps the upper half zero where intptr_t has 64 bits.
intptr_t GridFloatBitsOf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return intptr_t(bits);
}

// The reverse of GridFloatBitsOf. Only the low 32 bits count, so a negative float whose bits
// arrived as a sign-extended int32_t still comes back intact.
float GridFloatOfBits(intptr_t value)
{
    const uint32_t bits = uint32_t(value);
    float out = 0.0f;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// The window fills the array through its address. True means only that a live window was asked;
// the array may still be empty.
bool GridGridCells(const ZPUID& gridWindow, CDynamicArray<WindowsFieldCell>& out)
{
    if (!g_gui || gridWindow.IsNull() || !g_gui->IsWindow(&gridWindow))
        return false;
    g_gui->SendMessage(&gridWindow, kGridMsgFieldCells, reinterpret_cast<intptr_t>(&out), 0);
    return true;
}

} // namespace

// A linear search by uid, so the cost grows with the database. The result points at the database's
// own entry and must not be freed by the caller.
const MRVITEM* ItemProfileFromId(const ZPUID& id)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    const gmMRVItemDatabase* items = core ? core->itemDatabase : nullptr;
    if (!items || id.IsNull() || !g_kernel || !g_kernel->IsObjectValid(id))
        return nullptr;
    // Items of units share the profiles' kind: only a profile of the
    // database counts.
    for (uint32_t i = 0; i < items->GetCount(); ++i)
        if (const MRVITEM* item = items->ItemAt(i); item && item->uid == id)
            return item;
    return nullptr;
}

intptr_t InventoryWindowCallback(int32_t window, uint32_t code, intptr_t control, intptr_t value)
{
    // A zero control holds no record address, so such a message takes the ordinary path to the
    // core's handler below.
    if ((code == FIELDMSG_EVENT || code == FIELDMSG_DROPQUERY) && control != 0)
    {
        GMMRVCORE* core = GMMRVCORE::Get();
        const int32_t id = g_gui ? g_gui->GetWindowIdByIndex(window) : 0;
        return core ? core->Screens().OnInterfaceCommand(window, int32_t(code), id, control) : 0;
    }
    return CoreWindowCallback(window, code, control, value);
}

// --- InventoryGrid ---

void InventoryGrid::Init(const ZPUID& gridWindow)
{
    // The window is stored even when there is no GUI; the size then stays 0 x 0. The next place
    // and the count are not touched here, so call Clear before refilling a grid that already had
    // items.
    grid = gridWindow;
    columns = rows = 0;
    if (!g_gui || grid.IsNull())
        return;
    // The window writes both sizes through the two addresses. They start at 0 for a window that
    // does not answer, and negatives are cut to 0 because -1 as uint32_t would be 4294967295
    // columns.
    int32_t size[2] = {0, 0};
    g_gui->SendMessage(&grid, kGridMsgFieldSize, reinterpret_cast<intptr_t>(&size[0]), reinterpret_cast<intptr_t>(&size[1]));
    columns = uint32_t(size[0] > 0 ? size[0] : 0);
    rows = uint32_t(size[1] > 0 ? size[1] : 0);
    g_gui->SendMessage(&grid, FIELDMSG_CLEAR, 0, 0);
    g_gui->SendMessage(&grid, FIELDMSG_SETCHILDCLASS, reinterpret_cast<intptr_t>(kGridItemCellClass), 0);
    g_gui->SendMessage(&grid, FIELDMSG_SETFLAGS, kGridInventoryGridFlags, 0);
}

void InventoryGrid::Clear()
{
    if (g_gui && !grid.IsNull())
        g_gui->SendMessage(&grid, FIELDMSG_CLEAR, 0, 0);
    // The counters restart even without a window, because AddItem also advances them without one.
    nextColumn = nextRow = count = 0;
}

// Cells run down a column before the next one starts: with 3 rows the fifth item lands in column
// 1, row 1. The visible column count is no limit here; later columns are reached by scrolling.
bool InventoryGrid::AddItem(const MRVITEM* item, int32_t itemCount, bool greyed)
{
    WindowsFieldItem cell;
    cell.Reset();
    cell.x = int32_t(nextColumn);
    cell.y = int32_t(nextRow);
    cell.width = cell.height = 1;
    if (item && itemCount > 0)
    {
        cell.uid = item->uid;
        cell.tooltip = item->name;
        // Counts from 1000 up get no number text. Below that the proxy text is one less than the
        // cell's own: a stack of 5 gives "5" and "4", a single item "1" and "0".
        if (itemCount < 1000)
        {
            char text[16];
            std::snprintf(text, sizeof text, "%d", itemCount);
            cell.childText = text;
            std::snprintf(text, sizeof text, "%d", itemCount - 1);
            cell.proxyText = text;
        }
    }
    if (g_gui && !grid.IsNull())
    {
        g_gui->SendMessage(&grid, kGridMsgFieldAddItem, reinterpret_cast<intptr_t>(&cell), 0);
        // The new cell's window is found by asking for the last cell directly after the add, so
        // nothing may add another cell in between. A negative window index leaves nothing to
        // style.
        const auto* last =
            reinterpret_cast<const WindowsFieldCell*>(g_gui->SendMessage(&grid, kGridMsgFieldLastCell, 0, 0));
        if (last && last->window >= 0)
        {
            if (greyed)
                g_gui->SendMessageByIndex(last->window, kGridMsgGreyed, 1, 0);
            if (item && item->type == kGridRuneType)
            {
                g_gui->SendMessageByIndex(last->window, kGridMsgRuneLook, 1, 0);
                g_gui->SendMessageByIndex(last->window, kGridMsgRuneGlow, 0, 0);
            }
        }
    }
    ++count;
    // With 0 rows this test holds every time, so each item starts a new column instead of dividing
    // or looping on a zero.
    if (++nextRow >= rows)
    {
        nextRow = 0;
        ++nextColumn;
    }
    return true;
}

int32_t InventoryGrid::ScrollMax(uint32_t itemCount, uint32_t visibleColumns, uint32_t visibleRows)
{
    if (visibleRows == 0)
        return 0;
    // Rounds up to whole columns: 10 items in 3 rows fill (10 + 2) / 3 = 4 columns, and with 2
    // visible the maximum is 2. The 64-bit sum cannot wrap for counts near the 32-bit limit.
    const int64_t filled = (int64_t(itemCount) + visibleRows - 1) / visibleRows;
    const int64_t max = filled - int64_t(visibleColumns);
    return max > 0 ? int32_t(max) : 0;
}

int32_t InventoryGrid::SnapPosition(float position)
{
    // NaN and the infinities have no integer value, and converting them would be undefined
    // behaviour.
    if (!std::isfinite(position))
        return 0;
    // The cast below truncates toward zero, so the half is added away from zero first: 2.4 gives
    // 2, 2.5 gives 3 and -2.5 gives -3. The limits are tested in double, which holds both exactly,
    // before the cast could overflow.
    const double rounded = position > 0.0f ? double(position) + 0.5 : double(position) - 0.5;
    if (rounded >= 2147483647.0)
        return INT32_MAX;
    if (rounded <= -2147483648.0)
        return INT32_MIN;
    return int32_t(rounded);
}

// Call it after the grid has been refilled, since it works from count. The old position is read
// first and written back last, clamped to the new range, so a refill keeps the player's place
// where that still exists.
void InventoryGrid::UpdateScrollbar()
{
    if (!g_gui || scrollbar.IsNull() || !g_gui->IsWindow(&scrollbar))
        return;
    // Enabled only when items overflow the visible cells: a 4 x 3 grid needs a thirteenth item.
    // The product is taken in 64 bits.
    g_gui->EnableWindow(&scrollbar, uint64_t(count) > uint64_t(columns) * rows ? 1 : 0);
    float position = 0.0f;
    g_gui->SendMessage(&scrollbar, kGridMsgBarGetPosition, reinterpret_cast<intptr_t>(&position), 0);
    g_gui->SendMessage(&scrollbar, kGridMsgBarSetStep, GridFloatBitsOf(1.0f), 0);
    const int32_t max = ScrollMax(count, columns, rows);
    // The range takes a plain integer, while the step takes float bits and the position a float's
    // address.
    g_gui->SendMessage(&scrollbar, kGridMsgBarSetRange, 0, max);
    g_gui->SendMessage(&scrollbar, kGridMsgBarSetStyle, kGridBarStyle, 0);
    if (!std::isfinite(position) || position < 0.0f)
        position = 0.0f;
    // If the bar stood at 5 and the shorter list allows only 2, both the bar and the grid go to 2.
    if (position > float(max))
        position = float(max);
    g_gui->SendMessage(&scrollbar, kGridMsgBarSetPosition, reinterpret_cast<intptr_t>(&position), 0);
    if (!grid.IsNull())
        g_gui->SendMessage(&grid, kGridMsgFieldScrollTo, intptr_t(int32_t(position)), 0);
}

int32_t InventoryGrid::OnNotify(int32_t window, int32_t message, int32_t control, intptr_t value)
{
    if (!g_gui)
        return 0;
    // A release is matched by the window index of the sender, a move by the bar's window id in the
    // value. On release the bar itself jumps to a whole column, 2.6 becoming 3.
    if (message == kGridNotifyBarReleased && !scrollbar.IsNull() && window == g_gui->GetWindowIndex(&scrollbar))
    {
        float position = 0.0f;
        g_gui->SendMessage(&scrollbar, kGridMsgBarGetPosition, reinterpret_cast<intptr_t>(&position), 0);
        float snapped = float(SnapPosition(position));
        g_gui->SendMessage(&scrollbar, kGridMsgBarSetPosition, reinterpret_cast<intptr_t>(&snapped), 0);
    }
    else if (message == kGridNotifyBarMoved && !scrollbar.IsNull() && g_gui->IsWindow(&scrollbar) &&
             value == g_gui->GetWindowId(&scrollbar))
    {
        // The bar reports its value's bits where a control id would stand.
        if (!grid.IsNull())
            g_gui->SendMessage(&grid, kGridMsgFieldScrollTo, SnapPosition(GridFloatOfBits(control)), 0);
    }
    else if (message == FIELDMSG_DROPQUERY && value != 0 && !grid.IsNull())
    {
        // The value must be the full record address, which is how InventoryWindowCallback delivers
        // it. Only a drop from this grid onto itself is refused; for other drops the record keeps
        // its answer.
        auto* query = reinterpret_cast<WindowsFieldDropQuery*>(value);
        const int32_t own = g_gui->GetWindowIndex(&grid);
        if (query->sourceField == query->targetField && query->targetField == own)
            query->allowed = 0;
    }
    return 0;
}

// Asks the window for its cells on every call, so no cell indices are stored that a refill could
// make stale.
const MRVITEM* InventoryGrid::FindItemByCell(const ZPUID& gridWindow, int32_t cellWindow)
{
    CDynamicArray<WindowsFieldCell> cells;
    if (!GridGridCells(gridWindow, cells))
        return nullptr;
    for (const WindowsFieldCell& cell : cells)
        if (cell.window == cellWindow)
            return ItemProfileFromId(cell.uid);
    return nullptr;
}

// True for an empty place as well, where FindItemByCell gives null: the two together tell an empty
// cell from a window outside the grid.
bool InventoryGrid::HasCell(const ZPUID& gridWindow, int32_t cellWindow)
{
    CDynamicArray<WindowsFieldCell> cells;
    if (!GridGridCells(gridWindow, cells))
        return false;
    for (const WindowsFieldCell& cell : cells)
        if (cell.window == cellWindow)
            return true;
    return false;
}

// --- ItemFilter ---

void ItemFilter::SetButton(int32_t index, const ZPUID& button)
{
    // Keeps both the array access and the shift by index in range.
    if (index < 0 || index >= ITEM_FILTER_BUTTONS)
        return;
    buttons[index] = button;
    if (g_gui && !button.IsNull())
        g_gui->SendMessage(&button, kGridMsgChecked, (uint32_t(mask) >> index) & 1u, 0);
}

// One click can change the state of several buttons, so the mask is pushed to all of them,
// replacing whatever the clicked button shows by itself.
void ItemFilter::Refresh()
{
    for (int32_t i = 0; i < ITEM_FILTER_BUTTONS; ++i)
        if (g_gui && !buttons[i].IsNull())
            g_gui->SendMessage(&buttons[i], kGridMsgChecked, (uint32_t(mask) >> i) & 1u, 0);
}

int32_t ItemFilter::NextMask(int32_t mask, int32_t index, bool checked)
{
    // A mask of -1 shows everything. Checking button 2 gives 4, that category alone; unchecking it
    // then returns to -1. From -1 all buttons are checked, so the first click on button 2 unchecks
    // it and also gives 4.
    if (checked)
        return int32_t(1u << index);
    return mask != -1 ? -1 : int32_t(1u << index);
}

bool ItemFilter::OnClick(int32_t message, int32_t control)
{
    if (message != kGridNotifyClicked || !g_gui)
        return false;
    for (int32_t i = 0; i < ITEM_FILTER_BUTTONS; ++i)
    {
        if (buttons[i].IsNull() || !g_gui->IsWindow(&buttons[i]) || g_gui->GetWindowId(&buttons[i]) != control)
            continue;
        // The button is asked for its state before Refresh overwrites it, because NextMask depends
        // on that state.
        const bool checked = g_gui->SendMessage(&buttons[i], kGridMsgGetChecked, 0, 0) != 0;
        mask = NextMask(mask, i, checked);
        Refresh();
        return true;
    }
    return false;
}

// Negative types also count as 0. The result stays within 0..3, which the shift in Accepts and the
// four buttons rely on.
int32_t ItemFilter::GetCategory(int32_t itemType)
{
    if (itemType <= 8)
        return 0;
    if (itemType == 9)
        return 1;
    if (itemType == 10)
        return 2;
    return 3;
}

bool ItemFilter::Accepts(int32_t itemType) const
{
    // With mask 4 only type 10 passes: its category is 2, and 4 >> 2 leaves bit 1 set. The
    // unsigned cast makes the shift of -1 well defined, and every category passes.
    return ((uint32_t(mask) >> GetCategory(itemType)) & 1u) != 0;
}
