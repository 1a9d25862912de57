// The window field: placement, growth, removal, sorting, scrolling,
// selection, coordinates, drag and drop and the child callback.

#include "gui/zp_wndfield.h"

#include "Headers/igui.h"
#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "platform/win32/win_time.h"
#include "script/zp_global_variables.h"

#include <algorithm>
#include <cmath>
#include <new>

// Keeps a grid of slots, stored column by column in one vector, and lays a child window over the
// field for each filled slot. WindowProc is the entry: adding a cell runs through Place,
// EnsureSlot, GrowGrid and CreateChild, which also adds a record to the cells list handed to the
// callback and the listener. Children answer to ChildCallback, which leads their mouse and drag
// messages back to the parent field. A smooth scroll is armed by Scroll, advanced by draw messages
// through SmoothStep and closed by FinishScroll, and the scroll origin changes only at its end.
// Growing or sorting replaces the vector, so slot pointers must be fetched again afterwards.
int32_t WindowFieldScrollTime = 200;
ZP_SETTING(WindowFieldScrollTime);

namespace {

ZPWND* CreateField()
{
    return new ZPWNDFIELD;
}
const WindowClassRegistrar s_fieldRegistrar("windowsfield", CreateField);

constexpr uint32_t kScissorTestState = 174;
// A child's WNDMSG_CLICKED with this wparam makes ChildCallback destroy the field's popupWindow.
constexpr int32_t kClosePopupCode = 212121;
constexpr int32_t kChildIdBase = 122334;
// The cap is on the product, not on a side: 256 by 256 is exactly 65536 and still passes, 256 by
// 257 is refused.
constexpr uint64_t kMaxGridSlots = 65536;

// The point of message 10326, shared by every field.
POINT s_cursorCell{0, 0};

// The result stays null unless the window exists and answers FIELDMSG_GETFIELD by writing its own
// pointer, so callers can try any window index and test for null.
ZPWNDFIELD* FieldOf(int32_t window)
{
    ZPWNDFIELD* field = nullptr;
    if (g_gui && g_gui->IsWindowByIndex(window))
        g_gui->SendMessageByIndex(window, FIELDMSG_GETFIELD, 0, reinterpret_cast<intptr_t>(&field));
    return field;
}

int32_t Sign(int32_t v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

} // namespace

// Message 10347 resets an item whose cell lies outside the grid, so the asker sees window -1 and
// position -1, -1 instead of stale values.
void WindowsFieldItem::Reset()
{
    uid = ZPUID();
    x = y = -1;
    width = height = 1;
    reserved[0] = reserved[1] = 0;
    childText = "";
    proxyText = "";
    window = -1;
}

ZPWNDFIELD::ZPWNDFIELD()
{
    typeName = "windowsfield";
    // The setting is copied once here, so changing it later does not alter the pace of this field.
    // SmoothStep reads the value as milliseconds per cell.
    scrollTime = uint32_t(WindowFieldScrollTime);
}

ZPWNDFIELD::~ZPWNDFIELD()
{
    slots.clear();
    // The drag image is a window of its own and not held by any slot, so it has to be ended
    // separately.
    DestroyDragImage();
}

// The index is x * gridHeight + y: with a grid height of 4, cell (2, 1) is slot 9. Cells outside
// the grid give null, which callers use as their range check. The pointer is good only until
// GrowGrid or Sort swaps the vector.
WindowsFieldSlot* ZPWNDFIELD::SlotAt(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || uint32_t(x) >= gridWidth || uint32_t(y) >= gridHeight)
        return nullptr;
    return &slots[size_t(x) * gridHeight + size_t(y)];
}

// Linear search over the whole grid. Empty slots hold -1, so asking for -1 would return the first
// empty slot; pass the index of a real child.
WindowsFieldSlot* ZPWNDFIELD::SlotOfWindow(int32_t window)
{
    for (WindowsFieldSlot& s : slots)
        if (s.window == window)
            return &s;
    return nullptr;
}

// Reverse of SlotAt: slot 9 with a grid height of 4 gives x = 9 / 4 = 2 and y = 9 % 4 = 1. A null
// pointer or one outside this field's vector is refused and leaves x and y untouched, so a slot of
// another field must be asked of its owner.
bool ZPWNDFIELD::CellOfSlot(const WindowsFieldSlot* slot, int32_t& x, int32_t& y) const
{
    if (!slot || gridHeight == 0 || slot < slots.data() || slot >= slots.data() + slots.size())
        return false;
    size_t n = size_t(slot - slots.data());
    x = int32_t(n / gridHeight);
    y = int32_t(n % gridHeight);
    return true;
}

// Offset from the field's corner to the item's corner. u and v count cells from the scroll origin
// and may be fractions during a smooth scroll. With cell width 40, item width 32, gap 2, margin 5
// and u = 1.5 the result is 4 + 63 + 5 = 72. The item must not be larger than its cell, because
// the difference is halved as an unsigned number.
POINT ZPWNDFIELD::PixelOffset(double u, double v) const
{
    POINT p;
    p.x = int32_t(uint32_t(cellWidth - itemWidth) >> 1) + int32_t(std::trunc(u * double(cellWidth + gapX))) + marginX;
    p.y = int32_t(uint32_t(cellHeight - itemHeight) >> 1) + int32_t(std::trunc(v * double(cellHeight + gapY))) +
          marginY;
    return p;
}

// The window rectangle drawn in by the margins on all four sides, in the same coordinates as
// windowRect. Children receive it with message 127.
RECT ZPWNDFIELD::ClipRect() const
{
    return RECT{windowRect.left + marginX, windowRect.top + marginY, windowRect.right - marginX,
                windowRect.bottom - marginY};
}

// u and v are relative to the scroll origin, not grid cells: callers subtract the scroll first.
// The field's own corner is added because the move takes the same coordinates as windowRect.
void ZPWNDFIELD::MoveChildTo(int32_t window, double u, double v)
{
    POINT p = PixelOffset(u, v);
    g_gui->MoveWindowByIndex(window, windowRect.left + p.x, windowRect.top + p.y);
}

// The new size must not be smaller than the current one in either direction, since every old cell
// is copied. A plain resize would not do: the height is the stride, so cell (2, 1) moves from slot
// 9 to slot 13 when the height grows from 4 to 6. On failure the grid is left as it was. The child
// windows themselves are not touched, their indices just move along.
bool ZPWNDFIELD::GrowGrid(uint32_t width, uint32_t height)
{
    if (width == gridWidth && height == gridHeight)
        return true;
    // Grids are small (tens of cells); one beyond this many slots is not
    // allocated and the placement or drop asking for it is refused.
    const uint64_t count = uint64_t(width) * uint64_t(height);
    if (count > kMaxGridSlots)
        return false;
    std::vector<WindowsFieldSlot> grown;
    try
    {
        grown.resize(size_t(count));
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    for (uint32_t i = 0; i < gridWidth; ++i)
        for (uint32_t j = 0; j < gridHeight; ++j)
        {
            WindowsFieldSlot& from = slots[size_t(i) * gridHeight + j];
            WindowsFieldSlot& to = grown[size_t(i) * height + j];
            to.uid = from.uid;
            to.spare = from.spare;
            to.tooltip = from.tooltip;
            to.image = from.image;
            to.childText = from.childText;
            to.proxyText = from.proxyText;
            to.proxyClass = from.proxyClass;
            to.window = from.window;
        }
    for (WindowsFieldSlot& s : grown)
        s.owner = this;
    // The swap comes after all copying, so a failed allocation cannot leave half a grid. The old
    // slots die with the local vector, and pointers into them with it.
    slots.swap(grown);
    gridWidth = width;
    gridHeight = height;
    return true;
}

// Returns the slot of a cell, growing the grid when the cell lies outside it. Negative cells and
// cells at or past a limit give null; a negative limit means none. Growth never shrinks the other
// side: a 3 by 2 grid asked for (4, 0) becomes 5 by 2.
WindowsFieldSlot* ZPWNDFIELD::EnsureSlot(int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || (limitX >= 0 && x >= limitX) || (limitY >= 0 && y >= limitY))
        return nullptr;
    if (uint32_t(x) >= gridWidth || uint32_t(y) >= gridHeight)
    {
        if (!GrowGrid(std::max(gridWidth, uint32_t(x) + 1), std::max(gridHeight, uint32_t(y) + 1)))
            return nullptr;
        // Until FIELDMSG_GRIDDIMENSION fixes the visible size, the visible part widens along with
        // the grid. Afterwards new cells beyond it have to be scrolled to.
        if (!fixedVisibleSize)
        {
            visibleWidth = std::max(visibleWidth, x + 1);
            visibleHeight = std::max(visibleHeight, y + 1);
        }
    }
    return SlotAt(x, y);
}

// Makes the child window for a slot and its record in the cells list. It reports nothing back:
// when the window cannot be created it returns before touching the slot or the list, and Place
// detects that from the unchanged record count.
void ZPWNDFIELD::CreateChild(WindowsFieldSlot& slot, int32_t x, int32_t y, const WindowsFieldCell& cell)
{
    POINT p = PixelOffset(double(x) - double(scrollX), double(y) - double(scrollY));
    // Children are created relative to the field's client origin.
    int32_t child =
        g_gui->CreateWindow(childClass.GetText(), "", WNDFLAG_DRAGGABLE, p.x, p.y, itemWidth, itemHeight, index);
    if (child <= 0)
        return;
    // The child learns its cell's id from 46000 (effect icons, item slots,
    // portraits), so the slot holds the new id before the message.
    slot.uid = cell.uid;
    g_gui->SendMessageByIndex(child, 46000, reinterpret_cast<intptr_t>(&slot.uid), 0);
    if (flags & FIELDFLAG_NOSTDBACKGROUND)
        g_gui->SendMessageByIndex(child, WNDMSG_SETSTDBACKGROUND, 0, 0);
    if (flags & FIELDFLAG_MSG141)
        g_gui->SendMessageByIndex(child, 141, 1, 0);
    // A former child is destroyed only once its replacement exists, so a failed creation does not
    // cost the slot its window.
    if (slot.window > 0)
        g_gui->SendMessageByIndex(slot.window, WNDMSG_DESTROY, 0, 0);
    slot.window = child;
    slot.serial = serial++;
    slot.uid = cell.uid;
    slot.image = cell.image;
    slot.tooltip = cell.tooltip;
    g_gui->SendMessageByIndex(child, 10200, 0, 0);
    // From here on the child's messages reach ChildCallback, which finds the field again through
    // the child's parent.
    g_gui->SetCallbackByIndex(child, &ZPWNDFIELD::ChildCallback, 0);
    g_gui->SetCallbackDataByIndex(child, listener);
    if (!(g_graphics && g_graphics->IsGuiScalingEnabled()))
        g_gui->SendMessageByIndex(child, WNDMSG_SETNOBACKFILTERING, 1, 0);
    g_gui->SendMessageByIndex(child, WNDMSG_LOADBACKIMAGE, reinterpret_cast<intptr_t>(slot.image.GetText()), 0);
    // The serial has already been advanced, so the id is one ahead of slot.serial: a child with
    // serial 0 gets id 122335.
    g_gui->SetWindowIdByIndex(child, kChildIdBase + serial);
    g_gui->SetTooltipByIndex(child, slot.tooltip.GetText());
    g_gui->SendMessageByIndex(child, WNDMSG_SETBACKUV, reinterpret_cast<intptr_t>(childUV), 0);
    g_gui->SendMessageByIndex(child, WNDMSG_SETBACKCUSTOMUV, 1, 0);
    RECT clip = ClipRect();
    g_gui->SendMessageByIndex(child, 127, 1, reinterpret_cast<intptr_t>(&clip));
    // The unsigned comparison covers both sides at once: a column left of the view gives -1, which
    // becomes 4294967295 and fails the test like one past the right edge. Mode 2 hides and mode 0
    // shows; children of a field that is not shown start hidden.
    if (!shown || uint32_t(x - int32_t(scrollX)) >= uint32_t(visibleWidth) ||
        uint32_t(y - int32_t(scrollY)) >= uint32_t(visibleHeight))
        g_gui->ShowWindowByIndex(child, 2);
    else
        g_gui->ShowWindowByIndex(child, 0);
    // The record's position is relative to the scroll origin at the moment of creation, while the
    // slot's position in the vector gives the grid cell.
    WindowsFieldCell& record = cells.AddNew();
    record.window = child;
    record.uid = slot.uid;
    record.x = x - int32_t(scrollX);
    record.y = y - int32_t(scrollY);
    record.width = cellWidth;
    record.height = cellHeight;
    record.image = slot.image;
}

// Returns 1 when a child was placed and 0 otherwise. Without limits the caller must name an exact,
// empty cell. With at least one limit set, a negative coordinate means "search this direction" and
// a given one is kept: (-1, -1) with limits 3 and 2 tries (0, 0), (0, 1), (1, 0) and so on, while
// (1, -1) searches column 1 alone. On success the cell carries back its position and the new
// window.
intptr_t ZPWNDFIELD::Place(WindowsFieldCell& cell)
{
    int32_t x = cell.x, y = cell.y;
    if (limitX < 0 && limitY < 0)
    {
        if (x < 0 || y < 0)
            return 0;
        if (WindowsFieldSlot* s = SlotAt(x, y); s && s->window != -1)
            return 0;
    }
    else
    {
        bool found = false;
        for (int32_t cx = std::max(x, 0); !found && (limitX < 0 || cx < limitX); ++cx)
        {
            for (int32_t cy = std::max(y, 0); limitY < 0 || cy < limitY; ++cy)
            {
                WindowsFieldSlot* s = SlotAt(cx, cy);
                // A cell outside the grid counts as free. That also ends the search along a
                // direction without a limit, at the latest one step past the grid's edge;
                // EnsureSlot then grows the grid to it.
                if (!s || s->window == -1)
                {
                    x = cx;
                    y = cy;
                    found = true;
                    break;
                }
                if (y >= 0)
                    break;
            }
            if (found || x >= 0)
                break;
        }
        if (!found)
            return 0;
    }
    WindowsFieldSlot* slot = EnsureSlot(x, y);
    if (!slot)
        return 0;
    // CreateChild adds exactly one record on success, so an unchanged count means the window could
    // not be made.
    const uint32_t before = cells.GetCount();
    CreateChild(*slot, x, y, cell);
    if (cells.GetCount() == before)
        return 0;   // the slot stays as it was
    ++occupiedCount;
    cell.x = x;
    cell.y = y;
    cell.createdWindow = slot->window;
    // Plain product of cell and size, without gaps, margins or scroll: column 3 at width 40 gives
    // 120. Use FIELDMSG_CELLRECT for the place inside the field.
    cell.pixelX = x * cellWidth;
    cell.pixelY = y * cellHeight;
    slot->proxyClass = cell.proxyClass;
    slot->childText = cell.childText;
    slot->proxyText = cell.proxyText;
    g_gui->SendMessageByIndex(slot->window, 10600, reinterpret_cast<intptr_t>(slot->childText.GetText()), 0);
    NotifyCellList();
    return 1;
}

// Receivers get the address of the live list, not a copy, so later additions and removals change
// what it points to. The callback hears it before the listener.
void ZPWNDFIELD::NotifyCellList()
{
    intptr_t list = reinterpret_cast<intptr_t>(&cells);
    if (callback)
        callback(index, FIELDMSG_CELLLIST, list, 0);
    if (listener)
        listener->OnWindowMessage(index, FIELDMSG_CELLLIST, list, 0);
}

// Both receivers see the same event object, and what they write stays in it: Drop reads
// event.handled after this call to decide whether it still has to scroll.
void ZPWNDFIELD::NotifyEvent(WindowsFieldEvent& event, intptr_t lparam)
{
    intptr_t e = reinterpret_cast<intptr_t>(&event);
    if (callback)
        callback(index, FIELDMSG_EVENT, e, lparam);
    if (listener)
        listener->OnWindowMessage(index, FIELDMSG_EVENT, e, lparam);
}

// Empties one slot but leaves it in the grid, so the neighbours keep their cells. An empty slot is
// skipped, which lets Clear call this for the whole grid without upsetting occupiedCount.
void ZPWNDFIELD::RemoveSlotChild(WindowsFieldSlot& slot)
{
    if (slot.window == -1)
        return;
    const int32_t child = slot.window;
    // The record goes before the window is destroyed, so the list no longer names the child while
    // its destroy message runs.
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        if (cells[i].window == child)
        {
            cells.RemoveAt(i);
            break;
        }
    if (g_gui->IsWindowByIndex(child))
    {
        g_gui->ShowWindowByIndex(child, 2);
        g_gui->SendMessageByIndex(child, WNDMSG_DESTROY, 0, 0);
    }
    slot.serial = 0;
    slot.window = -1;
    slot.spare = -1;
    slot.uid = ZPUID();
    slot.tooltip = "";
    slot.image = "";
    --occupiedCount;
}

// Removes the children but keeps the grid size and the scroll origin. Receivers get one notice
// with the empty list rather than one per child.
void ZPWNDFIELD::Clear()
{
    DestroyDragImage();
    for (WindowsFieldSlot& s : slots)
        RemoveSlotChild(s);
    occupiedCount = 0;
    cells.RemoveAll();
    NotifyCellList();
}

// Selection sort into a second vector: each pass takes the smallest slot left and marks it by
// setting its window to 0, a value that neither an empty slot (-1) nor a child (positive) has.
// Equal slots keep their order because a later one must compare below zero to win. Empty slots
// take part, so the comparer also meets their ids. The result runs down the first column, then the
// next.
void ZPWNDFIELD::Sort(WindowsFieldComparer* comparer)
{
    if (!comparer)
        return;
    std::vector<WindowsFieldSlot> sorted(slots.size());
    for (WindowsFieldSlot& s : sorted)
        s.owner = this;
    for (size_t n = 0; n < slots.size(); ++n)
    {
        WindowsFieldSlot* best = nullptr;
        for (WindowsFieldSlot& s : slots)
        {
            if (s.window == 0)
                continue;
            if (!best || comparer->Compare(&s.uid, &best->uid) < 0)
                best = &s;
        }
        if (!best)
            break;
        WindowsFieldSlot& to = sorted[n];
        to.uid = best->uid;
        to.spare = best->spare;
        to.tooltip = best->tooltip;
        to.image = best->image;
        to.childText = best->childText;
        to.proxyText = best->proxyText;
        to.proxyClass = best->proxyClass;
        to.window = best->window;
        if (best->window > 0)
            g_gui->ShowWindowByIndex(best->window, 2);
        best->window = 0;
    }
    slots.swap(sorted);
    // The passes above hid all children; only those that now fall into the visible part are shown
    // again, moved to their new cells.
    for (int32_t u = 0; u < visibleWidth; ++u)
        for (int32_t v = 0; v < visibleHeight; ++v)
            if (WindowsFieldSlot* s = SlotAt(int32_t(scrollX) + u, int32_t(scrollY) + v); s && s->window > 0)
            {
                g_gui->ShowWindowByIndex(s->window, 0);
                MoveChildTo(s->window, u, v);
            }
}

void ZPWNDFIELD::EnableChildren(uint8_t enable)
{
    childrenEnabled = enable;
    for (WindowsFieldSlot& s : slots)
        if (s.window > 0)
            g_gui->EnableWindowByIndex(s.window, enable);
}

// Moves the view by whole cells. Returns 1 when the scroll was done or started or there was
// nothing to move, and 0 when it was refused, which includes an empty grid. Moves past the start
// are cut short: from column 2, dx = -5 becomes -2.
intptr_t ZPWNDFIELD::Scroll(int32_t dx, int32_t dy)
{
    if (scrollX >= gridWidth || scrollY >= gridHeight)
        return 0;
    int64_t tx = int64_t(scrollX) + dx, ty = int64_t(scrollY) + dy;
    if (tx < 0)
    {
        tx = 0;
        dx = -int32_t(scrollX);
    }
    if (ty < 0)
    {
        ty = 0;
        dy = -int32_t(scrollY);
    }
    if (dx == 0 && dy == 0)
        return 1;
    // A running smooth scroll still works from the old origin, distances and start time, so a
    // second one must not overwrite them.
    if ((flags & FIELDFLAG_SMOOTH) && (scrollPending || scrolling))
        return 0;
    const int32_t ax = std::abs(dx), ay = std::abs(dy);
    const int32_t sx = Sign(dx), sy = Sign(dy);
    auto occupiedWhere = [&](auto test) {
        for (uint32_t i = 0; i < gridWidth; ++i)
            for (uint32_t j = 0; j < gridHeight; ++j)
                if (slots[size_t(i) * gridHeight + j].window != -1 && test(i, j))
                    return true;
        return false;
    };
    // Scrolling right needs an occupied column past the right edge of the current view: at origin
    // 0 with 5 visible columns, one in column 5 or later. Scrolling down needs an occupied row at
    // or below the new top row. This keeps the view from running off into empty cells.
    if (sx > 0 && !occupiedWhere([&](uint32_t i, uint32_t) { return int64_t(i) >= int64_t(scrollX) + visibleWidth; }))
        return 0;
    if (sy > 0 && !occupiedWhere([&](uint32_t, uint32_t j) { return int64_t(j) >= ty; }))
        return 0;
    distanceX = ax;
    distanceY = ay;
    stepX = sx;
    stepY = sy;
    // The longer direction sets the length of a smooth scroll, counted in cells.
    scrollSteps = double(std::max(ax, ay));
    targetScrollX = uint32_t(tx);
    targetScrollY = uint32_t(ty);
    if (!(flags & FIELDFLAG_SMOOTH))
    {
        for (uint32_t i = 0; i < gridWidth; ++i)
            for (uint32_t j = 0; j < gridHeight; ++j)
            {
                const int32_t w = slots[size_t(i) * gridHeight + j].window;
                if (w <= 0)
                    continue;
                // Position in the new view, worked out from the old origin: column 3 with origin 1
                // and dx = 1 lands at 1. That is why scrollX and scrollY are updated after the
                // loop and not before.
                int64_t u = int64_t(i) - dx - int64_t(scrollX), v = int64_t(j) - dy - int64_t(scrollY);
                if (u >= 0 && u < visibleWidth && v >= 0 && v < visibleHeight)
                {
                    MoveChildTo(w, double(u), double(v));
                    g_gui->ShowWindowByIndex(w, 0);
                }
                else
                    g_gui->ShowWindowByIndex(w, 2);
            }
        scrollX = uint32_t(tx);
        scrollY = uint32_t(ty);
        // The state lives on the stack for the length of the two calls, so receivers must copy
        // what they want to keep.
        WindowsFieldScrollState state;
        state.fieldIndex = index;
        state.field = this;
        state.gridWidth = gridWidth;
        state.gridHeight = gridHeight;
        state.visibleWidth = visibleWidth;
        state.visibleHeight = visibleHeight;
        state.scrollX = scrollX;
        state.scrollY = scrollY;
        state.cellWidth = cellWidth;
        state.cellHeight = cellHeight;
        state.occupiedCount = occupiedCount;
        state.flags = flags;
        state.scrollTime = scrollTime;
        state.childClass = childClass;
        intptr_t s = reinterpret_cast<intptr_t>(&state);
        if (callback)
            callback(index, FIELDMSG_SCROLLSTATE, s, 0);
        if (listener)
            listener->OnWindowMessage(index, FIELDMSG_SCROLLSTATE, s, 0);
        return 1;
    }
    // Only arms the scroll: the next draw message turns pending into scrolling. The clock starts
    // here, so the first step already includes the time until that draw.
    scrollPending = 1;
    scrollStartTime = GetTickCount();
    return 1;
}

void ZPWNDFIELD::SmoothStep()
{
    // Cells travelled so far: 300 ms at 200 ms per cell is 1.5. The unsigned subtraction stays
    // right when GetTickCount wraps around, and a scroll time of 0 is taken as 1 to avoid dividing
    // by zero.
    const double t = double(uint32_t(GetTickCount() - scrollStartTime)) / double(scrollTime ? scrollTime : 1);
    // Each direction stops at its own distance, so on a diagonal scroll the shorter one rests
    // while the longer one finishes.
    const double px = std::min(t, double(distanceX)), py = std::min(t, double(distanceY));
    // The range of cells that can come into view at some point of the scroll; anything outside it
    // is hidden at once. With origin 2, 5 visible columns and a move of 3 to the right this is
    // columns 2 to 9.
    int64_t x0 = scrollX, x1 = int64_t(scrollX) + visibleWidth - 1;
    if (stepX > 0)
        x1 = std::min<int64_t>(x1 + distanceX, gridWidth);
    else if (stepX < 0)
        x0 = int64_t(scrollX) - distanceX;
    int64_t y0 = scrollY, y1 = int64_t(scrollY) + visibleHeight - 1;
    if (stepY > 0)
        y1 = std::min<int64_t>(y1 + distanceY, gridHeight);
    else if (stepY < 0)
        y0 = int64_t(scrollY) - distanceY;
    const RECT clip = ClipRect();
    for (uint32_t i = 0; i < gridWidth; ++i)
        for (uint32_t j = 0; j < gridHeight; ++j)
        {
            const int32_t w = slots[size_t(i) * gridHeight + j].window;
            if (w <= 0)
                continue;
            if (int64_t(i) < x0 || int64_t(i) > x1 || int64_t(j) < y0 || int64_t(j) > y1)
            {
                g_gui->ShowWindowByIndex(w, 2);
                continue;
            }
            g_gui->SendMessageByIndex(w, 127, 1, reinterpret_cast<intptr_t>(&clip));
            MoveChildTo(w, double(i) - stepX * px - double(scrollX), double(j) - stepY * py - double(scrollY));
            RECT r{};
            g_gui->GetWindowRectByIndex(w, &r);
            // Touching edges count as meeting, so a child that has just slid out may still be
            // shown here; FinishScroll hides that last column or row.
            const bool meets = r.left <= windowRect.right && windowRect.left <= r.right &&
                               r.top <= windowRect.bottom && windowRect.top <= r.bottom;
            g_gui->ShowWindowByIndex(w, meets ? 0 : 2);
        }
    if (t >= scrollSteps)
        FinishScroll();
}

// Ends a smooth scroll: moves the origin, hides what just left the view and enables the children
// that the first draw disabled.
void ZPWNDFIELD::FinishScroll()
{
    if (g_graphics)
        g_graphics->SetRenderState(kScissorTestState, 0);
    scrolling = 0;
    const uint32_t nx = uint32_t(std::min<int64_t>(int64_t(scrollX) + int64_t(stepX) * distanceX, gridWidth));
    const uint32_t ny = uint32_t(std::min<int64_t>(int64_t(scrollY) + int64_t(stepY) * distanceY, gridHeight));
    auto hide = [&](int32_t x, int32_t y) {
        if (WindowsFieldSlot* s = SlotAt(x, y); s && s->window > 0)
            g_gui->ShowWindowByIndex(s->window, 2);
    };
    // The column or row lying right beside the new view. Going right from origin 2 to 3 it is
    // column 2; going left from 3 to 2 with 5 visible columns it is column 7. It is clamped to the
    // grid, and -1 means no move in that direction.
    int32_t column = -1, row = -1;
    if (stepX > 0)
        column = std::max<int32_t>(int32_t(nx) - 1, 0);
    else if (stepX < 0)
        column = std::min<int32_t>(visibleWidth + int32_t(nx), int32_t(gridWidth) - 1);
    if (stepY > 0)
        row = std::max<int32_t>(int32_t(ny) - 1, 0);
    else if (stepY < 0)
        row = std::min<int32_t>(visibleHeight + int32_t(ny), int32_t(gridHeight) - 1);
    if (column >= 0)
        for (int32_t v = 0; v < visibleHeight; ++v)
            hide(column, int32_t(scrollY) + v);
    if (row >= 0)
        for (int32_t u = 0; u < visibleWidth; ++u)
            hide(int32_t(scrollX) + u, row);
    // The origin changes last because the hiding above still counts from the old one.
    scrollX = nx;
    scrollY = ny;
    EnableChildren(1);
}

// Can be called at any time: without a drag image it does nothing, and the id is cleared at the
// end, so a second call is harmless. If the window outlives DestroyWindow, it is sent the destroy
// message directly.
void ZPWNDFIELD::DestroyDragImage()
{
    if (dragProxy.IsNull())
        return;
    if (g_gui && g_gui->IsWindow(&dragProxy))
    {
        ZPUID proxy = dragProxy;
        g_gui->DestroyWindow(&proxy);
        if (g_gui->IsWindow(&proxy))
            g_gui->SendMessage(&proxy, WNDMSG_DESTROY, 0, 0);
    }
    dragProxy = ZPUID();
}

WindowsFieldEvent ZPWNDFIELD::BaseEvent(const WindowsFieldSlot* slot)
{
    WindowsFieldEvent e;
    if (slot)
    {
        e.window = slot->window;
        e.uid = slot->uid;
    }
    e.fieldIndex = index;
    e.field = this;
    return e;
}

// Start of a drag (message 109). It shows the cell's tooltip if there is one and, if the slot has
// a proxyText, builds a separate drag image window at the child's place. Without a class of its
// own the image takes the child's class. A return of 1 does not mean that an image was made.
intptr_t ZPWNDFIELD::DragBegin(int32_t child)
{
    g_gui->SendMessageByIndex(child, 127, 0, 0);
    WindowsFieldSlot* slot = SlotOfWindow(child);
    if (!slot)
        return 1;
    if (!slot->tooltip.IsEmpty())
    {
        g_gui->HideTooltip();
        g_gui->ShowTooltip(child, 1, nullptr);
    }
    if (slot->proxyText.IsEmpty())
        return 1;
    CString cls = slot->proxyClass;
    if (cls.IsEmpty())
        g_gui->GetClassNameByIndexStr(&cls, child);
    int32_t cx = 0, cy = 0;
    CellOfSlot(slot, cx, cy);
    POINT p = PixelOffset(double(cx) - double(scrollX), double(cy) - double(scrollY));
    // The former image must go before dragProxy is overwritten, since that id is the only hold on
    // the window.
    DestroyDragImage();
    g_gui->CreateWindowByUid(&dragProxy, cls.GetText(), "", 0, p.x, p.y, itemWidth, itemHeight, &uid);
    if (!g_gui->IsWindow(&dragProxy))
        return 1;
    ZPUID proxy = dragProxy;
    g_gui->ShowWindow(&proxy, 0);
    g_gui->SendMessage(&proxy, WNDMSG_SETNOBACKFILTERING, 1, 0);
    intptr_t texture = g_gui->SendMessageByIndex(child, WNDMSG_GETBACKIMAGE, 0, 0);
    if (texture)
        g_gui->SendMessage(&proxy, WNDMSG_SETBACKIMAGETEXTURE, texture, 0);
    else
        g_gui->SendMessage(&proxy, WNDMSG_LOADBACKIMAGE, reinterpret_cast<intptr_t>(slot->image.GetText()), 0);
    if (captionFont)
        g_gui->SetFont(&proxy, captionFont->GetName());
    g_gui->SendMessage(&proxy, 46000, reinterpret_cast<intptr_t>(&slot->uid), 0);
    if (flags & FIELDFLAG_NOSTDBACKGROUND)
        g_gui->SendMessage(&proxy, WNDMSG_SETSTDBACKGROUND, 0, 0);
    if (flags & FIELDFLAG_MSG141)
        g_gui->SendMessage(&proxy, 141, 1, 0);
    g_gui->SendMessage(&proxy, 10200, 0, 0);
    g_gui->SendMessage(&proxy, 10600, reinterpret_cast<intptr_t>(slot->proxyText.GetText()), 0);
    if (!(g_graphics && g_graphics->IsGuiScalingEnabled()))
        g_gui->SendMessage(&proxy, WNDMSG_SETNOBACKFILTERING, 1, 0);
    g_gui->SendMessage(&proxy, WNDMSG_LOADBACKIMAGE, reinterpret_cast<intptr_t>(slot->image.GetText()), 0);
    return 1;
}

// A window was dropped on this field (message 111). The steps are: ask the receivers, find the
// source slot, pick the nearest cell, judge how far the window lies inside, then report the event
// and move the data. Several checks return early, some with 1 although nothing moved, so the
// result alone does not tell whether a slot changed.
intptr_t ZPWNDFIELD::Drop(int32_t dragged)
{
    DestroyDragImage();
    const int32_t sourceIndex = g_gui->GetParentByIndex(dragged);
    // The dragged window's parent must be of this field's registered class; otherwise it could not
    // answer FIELDMSG_FINDSLOT with a slot.
    if (sourceIndex <= 0 || !g_gui->IsClassByIndex(sourceIndex, g_gui->GetRegisteredClassByIndex(index)))
        return 0;
    WindowsFieldDropQuery query;
    query.sourceField = sourceIndex;
    query.targetField = index;
    intptr_t q = reinterpret_cast<intptr_t>(&query);
    if (callback)
        callback(index, FIELDMSG_DROPQUERY, q, 0);
    if (listener)
        listener->OnWindowMessage(index, FIELDMSG_DROPQUERY, q, 0);
    if (!query.allowed)
        return 0;
    const bool sameField = sourceIndex == index;
    WindowsFieldSlot* source = nullptr;
    if (sameField)
        source = SlotOfWindow(dragged);
    else
        g_gui->SendMessageByIndex(sourceIndex, FIELDMSG_FINDSLOT, dragged, reinterpret_cast<intptr_t>(&source));
    if (!source || !source->owner)
        return 0;
    // The slot lies in its owner's vector, so only the owner can turn the pointer into a cell.
    ZPWNDFIELD* sourceField = source->owner;
    int32_t srcX = -1, srcY = -1;
    sourceField->CellOfSlot(source, srcX, srcY);

    // The cell nearest to the dropped window.
    RECT d{};
    g_gui->GetWindowRectByIndex(dragged, &d);
    const RECT dropped = d;
    // Pushes the rectangle back inside the window, so a drop slightly over the edge still picks a
    // border cell. With a window from 100 to 300, a drop at 90 to 130 becomes 100 to 140, and one
    // at 280 to 320 gets left = 260. The last two steps move only left and top, as nothing else is
    // read afterwards.
    if (d.left < windowRect.left)
    {
        d.right += windowRect.left - d.left;
        d.left = windowRect.left;
    }
    if (d.top < windowRect.top)
    {
        d.bottom += windowRect.top - d.top;
        d.top = windowRect.top;
    }
    if (d.right > windowRect.right)
        d.left -= d.right - windowRect.right;
    if (d.bottom > windowRect.bottom)
        d.top -= d.bottom - windowRect.bottom;
    const int32_t pitchX = cellWidth + gapX, pitchY = cellHeight + gapY;
    if (pitchX <= 0 || pitchY <= 0)
        return 0;
    int32_t tx = (d.left - windowRect.left) / pitchX, ty = (d.top - windowRect.top) / pitchY;
    // Rounds to the nearer cell: with a pitch of 42, an offset of 65 gives 1 with remainder 23,
    // and since 23 is at least 21 the column becomes 2.
    if ((d.left - windowRect.left) % pitchX >= pitchX / 2)
        ++tx;
    if ((d.top - windowRect.top) % pitchY >= pitchY / 2)
        ++ty;
    tx += int32_t(scrollX);
    ty += int32_t(scrollY);
    WindowsFieldSlot* target = SlotAt(tx, ty);
    if (!target)
    {
        if (tx < 0 || ty < 0)
            return 0;
        const ptrdiff_t keep = sameField ? source - slots.data() : 0;
        EnsureSlot(std::max(tx, visibleWidth - 1), std::max(ty, visibleHeight - 1));
        if (sameField)
            source = slots.data() + keep;   // the grid may have moved
        target = SlotAt(tx, ty);
        if (!target)
            return 0;
        if (sameField && target->window != -1)
            return 0;
    }
    if (target == source)
        return 0;
    // An occupied target hears of the drop through its child, which gets the source's child text
    // even if the checks below refuse the move.
    if (target->window > 0)
        g_gui->SendMessageByIndex(target->window, 10600, reinterpret_cast<intptr_t>(source->childText.GetText()), 0);

    POINT cursor{};
    g_gui->GetCursorPos(&cursor);
    const bool cursorIn = IsPointInRect(windowRect, cursor.x, cursor.y);
    // 0 means the window counts as inside, 1 outside and 2 partly inside. A drop from another
    // field starts at 1 and becomes 2 as soon as one corner is inside. Within the same field it is
    // 0 when the window's middle is inside and either the cursor or the whole window is too.
    int placement = 1;
    if (sameField)
    {
        const int32_t midX = (dropped.left + dropped.right) / 2, midY = (dropped.top + dropped.bottom) / 2;
        const bool within = (cursorIn || dropped.left >= windowRect.left) && (cursorIn || dropped.top >= windowRect.top) &&
                            (cursorIn || dropped.right <= windowRect.right) &&
                            (cursorIn || dropped.bottom <= windowRect.bottom) && IsPointInRect(windowRect, midX, midY);
        placement = within ? 0 : 1;
    }
    const bool corners[4] = {IsPointInRect(windowRect, dropped.left, dropped.top),
                             IsPointInRect(windowRect, dropped.right, dropped.top),
                             IsPointInRect(windowRect, dropped.left, dropped.bottom),
                             IsPointInRect(windowRect, dropped.right, dropped.bottom)};
    if (placement == 1 && (corners[0] || corners[1] || corners[2] || corners[3]))
        placement = 2;

    // First free cell from the target on, down its column and then through the following ones; a
    // slot with the source's id counts as free. If there is none, the target itself stays. The
    // result is used for the automatic scroll below.
    int32_t sx = tx, sy = ty;
    bool found = false;
    for (int32_t i = tx; !found && i < int32_t(gridWidth); ++i)
        for (int32_t j = (i == tx ? ty : 0); j < int32_t(gridHeight); ++j)
        {
            WindowsFieldSlot* s = SlotAt(i, j);
            if (s->window == -1 || s->uid == source->uid)
            {
                sx = i;
                sy = j;
                found = true;
                break;
            }
        }

    WindowsFieldEvent event = BaseEvent(nullptr);
    event.window = dragged;
    event.otherWindow = target->window;
    event.uid = source->uid;
    event.sourceX = srcX;
    event.sourceY = srcY;
    // Kind 5 reports the target cell. Kinds 6 (same field) and 8 (another field) report the cell
    // the window came from. Either group can be refused by its own flag.
    if (placement != 1)
    {
        if (flags & FIELDFLAG_REFUSEPLACE)
            return 0;
        event.kind = 5;
        event.x = tx;
        event.y = ty;
    }
    else
    {
        if (flags & FIELDFLAG_REFUSEOTHER)
            return 0;
        event.kind = sameField ? 6 : 8;
        event.x = srcX;
        event.y = srcY;
    }
    // With the cursor outside the field nothing is moved and no event is sent. The same holds
    // below for a window counted as partly inside unless all four corners lie in the field.
    if (!cursorIn)
        return 1;
    if (placement == 2 && !(corners[0] && corners[1] && corners[2] && corners[3]))
        return 1;
    if (target->window != -1)
    {
        if (target->owner != source->owner)
        {
            // ChildCallback swallows the next drag message from one of this field's children and
            // clears the mark again.
            refuseNextDrag = 1;
            NotifyEvent(event, 0);
            if (!event.handled && !(flags & FIELDFLAG_NOAUTOSCROLL))
            {
                int32_t ex = sx - int32_t(scrollX) + 1, ey = sy - int32_t(scrollY) + 1;
                // Scrolls just far enough to bring the free cell to the far edge: column 7 at
                // origin 0 with 5 visible columns gives 8 - 5 = 3, and the view then shows columns
                // 3 to 7. A cell already in view gives 0.
                if (ex > 0)
                    ex = std::max(ex - visibleWidth, 0);
                if (ey > 0)
                    ey = std::max(ey - visibleHeight, 0);
                Scroll(ex, ey);
            }
        }
        return 0;
    }
    target->uid = source->uid;
    target->spare = source->spare;
    target->tooltip = source->tooltip;
    target->image = source->image;
    target->childText = source->childText;
    target->proxyText = source->proxyText;
    target->proxyClass = source->proxyClass;
    const int32_t cx = (cursor.x - windowRect.left) / pitchX + int32_t(scrollX);
    const int32_t cy = (cursor.y - windowRect.top) / pitchY + int32_t(scrollY);
    // The cell under the cursor can differ from the target, which follows the dropped window's
    // corner. It is reported only when it lies in the grid.
    if (SlotAt(cx, cy))
    {
        event.cellX = cx;
        event.cellY = cy;
    }
    // Within one field the child just changes slots, so occupiedCount stays as it is. From another
    // field only the data was copied, and the target has no window when the event goes out.
    if (sameField)
    {
        target->window = source->window;
        source->window = -1;
    }
    NotifyEvent(event, 0);
    return 1;
}

// End of a drag (message 110). When it ended on this field, the child is put back on the cell of
// the slot that holds it now, which is the new cell if Drop has already moved it. Event 14 goes
// out in either case, with the target window as its lparam.
intptr_t ZPWNDFIELD::DragEnd(int32_t child, int32_t target)
{
    DestroyDragImage();
    WindowsFieldSlot* slot = SlotOfWindow(child);
    if (!slot)
        return 0;
    int32_t x = 0, y = 0;
    CellOfSlot(slot, x, y);
    intptr_t result = 0;
    if (target == index)
    {
        POINT p = PixelOffset(double(x) - double(scrollX), double(y) - double(scrollY));
        g_gui->MoveWindowByIndex(slot->window, clientRect.left + p.x, clientRect.top + p.y);
        result = 1;
    }
    WindowsFieldEvent event = BaseEvent(slot);
    event.kind = 14;
    event.draggedWindow = child;
    event.x = x;
    event.y = y;
    NotifyEvent(event, target);
    return result;
}

// The result may lie outside the grid, so pass it through SlotAt. The division is unsigned: a
// cursor 5 pixels left of the first column gives a column of about 102 million at a pitch of 42,
// not 0, and SlotAt answers null. False means that a pitch is zero.
bool ZPWNDFIELD::CursorCell(int32_t& x, int32_t& y)
{
    POINT cursor{};
    g_gui->GetCursorPos(&cursor);
    const uint32_t px = uint32_t(cellWidth + gapX), py = uint32_t(cellHeight + gapY);
    if (!px || !py)
        return false;
    x = int32_t(uint32_t(cursor.x - marginX - windowRect.left) / px + scrollX);
    y = int32_t(uint32_t(cursor.y - marginY - windowRect.top) / py + scrollY);
    return true;
}

// Points are compared with windowRect, so they must be in the same coordinates. Left presses and
// double clicks (kinds 1 and 0) report a cell even without a slot; right button events (2 and 3)
// fill in the cell only when there is one. The pixel offset is counted from the grid's origin,
// without taking off the scroll.
intptr_t ZPWNDFIELD::ClickEvent(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    const int32_t x = int32_t(wparam), y = int32_t(lparam);
    if (!IsPointInRect(windowRect, x, y))
        return 1;
    const uint32_t px = uint32_t(cellWidth + gapX), py = uint32_t(cellHeight + gapY);
    if (!px || !py)
        return 1;
    const int32_t cx = int32_t(uint32_t(x - marginX - windowRect.left) / px + scrollX);
    const int32_t cy = int32_t(uint32_t(y - marginY - windowRect.top) / py + scrollY);
    WindowsFieldSlot* slot = SlotAt(cx, cy);
    WindowsFieldEvent event;
    const POINT offset = PixelOffset(cx, cy);
    if (message == WNDMSG_LBUTTONDOWN || message == WNDMSG_LBUTTONDBLCLK)
    {
        event.kind = message == WNDMSG_LBUTTONDOWN ? 1 : 0;
        event.window = slot ? slot->window : -1;
        event.cellX = cx;
        event.cellY = cy;
        event.x = offset.x;
        event.y = offset.y;
        if (slot)
            event.uid = slot->uid;
        event.fieldIndex = index;
        intptr_t e = reinterpret_cast<intptr_t>(&event);
        // For the left button each receiver gets the raw message first and the event second.
        // HoverEvent sends them the other way round.
        if (callback)
        {
            callback(index, message, wparam, lparam);
            callback(index, FIELDMSG_EVENT, e, 0);
        }
        if (listener)
        {
            listener->OnWindowMessage(index, message, wparam, lparam);
            listener->OnWindowMessage(index, FIELDMSG_EVENT, e, 0);
        }
        return 1;
    }
    event.kind = message == WNDMSG_RBUTTONDOWN ? 2 : 3;
    if (slot)
    {
        event.window = slot->window;
        event.uid = slot->uid;
        event.x = offset.x;
        event.y = offset.y;
        event.cellX = cx;
        event.cellY = cy;
    }
    event.fieldIndex = index;
    event.field = this;
    NotifyEvent(event, 0);
    return 1;
}

intptr_t ZPWNDFIELD::HoverEvent(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    int32_t cx = 0, cy = 0;
    WindowsFieldEvent event;
    event.kind = message == WNDMSG_MOUSEMOVE ? 10 : (message == WNDMSG_MOUSEENTER ? 11 : 12);
    if (CursorCell(cx, cy))
        if (WindowsFieldSlot* slot = SlotAt(cx, cy))
        {
            event.window = slot->window;
            event.uid = slot->uid;
            POINT cursor{};
            g_gui->GetCursorPos(&cursor);
            // The slot's window and id are reported for the whole cell, but the cell position only
            // while the cursor is on the child itself, not in the gap or border around it.
            if (slot->window > 0 && g_gui->IsPointInWindowByIndex(slot->window, cursor.x, cursor.y))
            {
                event.cellX = cx;
                event.cellY = cy;
            }
        }
    event.fieldIndex = index;
    event.field = this;
    intptr_t e = reinterpret_cast<intptr_t>(&event);
    if (callback)
    {
        callback(index, FIELDMSG_EVENT, e, 0);
        callback(index, message, wparam, lparam);
    }
    if (listener)
    {
        listener->OnWindowMessage(index, FIELDMSG_EVENT, e, 0);
        listener->OnWindowMessage(index, message, wparam, lparam);
    }
    return 1;
}

// Mode 0 clears, 1 sets and 2 toggles. The mark belongs to the slot, so an empty cell can be
// selected too; only the highlight needs a child. Returns -1 for a cell outside the grid.
intptr_t ZPWNDFIELD::SetSelection(int32_t x, int32_t y, int mode)
{
    WindowsFieldSlot* slot = SlotAt(x, y);
    if (!slot)
        return -1;
    slot->selected = mode == 2 ? uint8_t(!slot->selected) : uint8_t(mode);
    if (slot->window > 0)
        g_gui->SendMessageByIndex(slot->window, WNDMSG_SETBORDERHIGHLIGHT, slot->selected, 0);
    return 1;
}

void ZPWNDFIELD::Show(uint32_t mode)
{
    ZPWND::Show(mode);
    // With this bit set the change stays with the field itself and the children keep their state.
    if (mode & 0x10000u)
        return;
    for (WindowsFieldSlot& s : slots)
        if (s.window > 0)
            g_gui->ShowWindowByIndex(s.window, mode);
}

// Looks for the field first as the window's parent, then as the window itself, and sends that
// window message 9 with an event of kind 9. The incoming message and its parameters are not used.
// The window is set again because BaseEvent leaves it out when no slot holds it.
intptr_t ZPWNDFIELD::OnWindowMessage(int32_t windowIndex, uint32_t, intptr_t, intptr_t)
{
    if (!g_gui)
        return 0;
    ZPWNDFIELD* field = FieldOf(g_gui->GetParentByIndex(windowIndex));
    if (!field)
        field = FieldOf(windowIndex);
    if (!field)
        return 0;
    WindowsFieldEvent event = field->BaseEvent(field->SlotOfWindow(windowIndex));
    event.kind = 9;
    event.window = windowIndex;
    g_gui->SendMessageByIndex(windowIndex, 9, reinterpret_cast<intptr_t>(&event), 0);
    return 0;
}

intptr_t ZPWNDFIELD::ChildCallback(int32_t child, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (!g_gui)
        return 0;
    const int32_t parentIndex = g_gui->GetParentByIndex(child);
    switch (message)
    {
    case WNDMSG_CLICKED:
        if (wparam == kClosePopupCode)
        {
            if (ZPWNDFIELD* field = FieldOf(parentIndex))
            {
                if (field->popupWindow > 0)
                    g_gui->SendMessageByIndex(field->popupWindow, WNDMSG_DESTROY, 0, 0);
                field->popupWindow = -1;
            }
        }
        return 0;
    case 109:
    case 110:
    case 111:
    {
        ZPWNDFIELD* field = FieldOf(parentIndex);
        if (!field)
            return 0;
        // Works once: Drop sets the mark after hitting an occupied cell of this field, and the
        // first drag message after that is dropped here.
        if (field->refuseNextDrag)
        {
            field->refuseNextDrag = 0;
            return 0;
        }
        return g_gui->DispatchMessage(parentIndex, message, wparam, lparam);
    }
    case WNDMSG_MOVED:
    {
        ZPWNDFIELD* field = FieldOf(parentIndex);
        if (!field)
            return 0;
        // WNDMSG_MOVED does not say which child moved, so the index is lent to the field for the
        // length of the dispatch. It must return to -1, or a move of the field itself would be
        // taken for one of the child.
        field->movingChild = child;
        intptr_t r = g_gui->DispatchMessage(parentIndex, message, wparam, lparam);
        field->movingChild = -1;
        return r;
    }
    case WNDMSG_LBUTTONDOWN:
        if (ZPWND* parent = g_gui->GetWindowPtrByIndex(parentIndex); parent && g_gui->IsWindowByIndex(parentIndex))
            if (ZPWNDFIELD* field = FieldOf(parentIndex))
                field->ClickEvent(message, wparam, lparam);
        return 0;
    case WNDMSG_RBUTTONDOWN:
    case WNDMSG_LBUTTONUP:
    case WNDMSG_LBUTTONDBLCLK:
    case WNDMSG_RBUTTONUP:
    {
        // The parent gets the real cursor position instead of the child's parameters, since
        // ClickEvent checks the point against the field's windowRect.
        POINT cursor{};
        g_gui->GetCursorPos(&cursor);
        if (parentIndex > 0 && g_gui->IsWindowByIndex(parentIndex))
            return g_gui->DispatchMessage(parentIndex, message, cursor.x, cursor.y);
        return 0;
    }
    case WNDMSG_MOUSEMOVE:
    case WNDMSG_MOUSEENTER:
    case WNDMSG_MOUSELEAVE:
    {
        ZPWNDFIELD* field = FieldOf(parentIndex);
        if (!field)
            return 0;
        WindowsFieldSlot* slot = field->SlotOfWindow(child);
        WindowsFieldEvent event = field->BaseEvent(slot);
        event.kind = message == WNDMSG_MOUSEMOVE ? 10 : (message == WNDMSG_MOUSEENTER ? 11 : 12);
        int32_t x = 0, y = 0;
        if (slot && field->CellOfSlot(slot, x, y) &&
            g_gui->IsPointInWindowByIndex(child, int32_t(wparam), int32_t(lparam)))
        {
            event.cellX = x;
            event.cellY = y;
        }
        intptr_t e = reinterpret_cast<intptr_t>(&event);
        // Only the event is passed on here. The raw mouse message goes to the receivers when the
        // field itself is hovered, through HoverEvent.
        if (field->callback)
            field->callback(field->index, FIELDMSG_EVENT, e, 0);
        if (field->listener)
            field->listener->OnWindowMessage(field->index, FIELDMSG_EVENT, e, 0);
        return 0;
    }
    default:
        return 0;
    }
}

intptr_t ZPWNDFIELD::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        // The first draw after Scroll only switches the state and disables the children, so they
        // take no input while they move. The steps begin with the next draw.
        if (scrollPending)
        {
            scrollPending = 0;
            scrolling = 1;
            EnableChildren(0);
            return ZPWNDSTD::WindowProc(message, wparam, lparam);
        }
        if (scrolling)
        {
            // The field is drawn first and the children are moved after it, so the new positions
            // show with what is drawn later.
            intptr_t r = ZPWNDSTD::WindowProc(message, wparam, lparam);
            SmoothStep();
            return r;
        }
        break;
    case WNDMSG_DESTROY:
        cells.RemoveAll();
        break;
    case 109:
        return DragBegin(int32_t(wparam));
    case 110:
        return DragEnd(int32_t(wparam), int32_t(lparam));
    case 111:
        return Drop(int32_t(lparam));
    case WNDMSG_MOVED:
        // A dragged child's tooltip is shown again with each move. movingChild is set only when
        // the message came through ChildCallback.
        if (movingChild != -1 && g_gui->IsDraggedWindowByIndex(movingChild))
            if (WindowsFieldSlot* s = SlotOfWindow(movingChild); s && !s->tooltip.IsEmpty())
                g_gui->ShowTooltip(movingChild, 1, nullptr);
        break;
    case WNDMSG_LBUTTONDOWN:
    case WNDMSG_LBUTTONDBLCLK:
    case WNDMSG_RBUTTONDOWN:
    case WNDMSG_RBUTTONUP:
        return ClickEvent(message, wparam, lparam);
    case WNDMSG_MOUSEMOVE:
    case WNDMSG_MOUSEENTER:
    case WNDMSG_MOUSELEAVE:
        return HoverEvent(message, wparam, lparam);
    case WNDMSG_LBUTTONUP:
    case WNDMSG_LBUTTONDOWN2:
        return 1;
    case FIELDMSG_ADDCELL:
        // lparam acts as a switch: with 0 nothing is placed although 1 is returned, so senders
        // pass 1.
        if (!lparam || !wparam)
            return 1;
        return Place(*reinterpret_cast<WindowsFieldCell*>(wparam));
    case FIELDMSG_ADDCELLS:
        if (wparam)
            for (WindowsFieldCell& c : *reinterpret_cast<CDynamicArray<WindowsFieldCell>*>(wparam))
                WindowProc(FIELDMSG_ADDCELL, reinterpret_cast<intptr_t>(&c), 1);
        return 1;
    case 10303:
        cellWidth = cellHeight = itemWidth = itemHeight = int32_t(wparam);
        return 1;
    case 10304:
    case 10315:
        return cellWidth;
    case 10306:
        // With no cells the caller's array is left as it is, not emptied.
        if (wparam && !cells.IsEmpty())
            *reinterpret_cast<CDynamicArray<WindowsFieldCell>*>(wparam) = cells;
        return 1;
    case 10307:
        return 0;
    case FIELDMSG_REMOVEWINDOW:
        if (WindowsFieldSlot* s = SlotOfWindow(int32_t(wparam)))
            RemoveSlotChild(*s);
        return 1;
    case FIELDMSG_REMOVEUID:
        if (wparam)
            for (WindowsFieldSlot& s : slots)
                if (s.window != -1 && s.uid == *reinterpret_cast<const ZPUID*>(wparam))
                {
                    // Removing a child does not change the vector, so the loop's reference stays
                    // good. Only the first slot with this id is emptied.
                    RemoveSlotChild(s);
                    break;
                }
        return 1;
    case FIELDMSG_CLEAR:
        Clear();
        return 1;
    case 10316:
        return cellHeight;
    case 10317:
        cellWidth = itemWidth = int32_t(wparam);
        return 1;
    case 10318:
        cellHeight = itemHeight = int32_t(wparam);
        return 1;
    case FIELDMSG_FINDSLOT:
        // The pointer leads straight into the vector, so use it before anything can grow or sort
        // the grid.
        if (lparam)
            *reinterpret_cast<WindowsFieldSlot**>(lparam) = SlotOfWindow(int32_t(wparam));
        return 1;
    case FIELDMSG_SETCHILDCLASS:
        if (wparam)
            childClass = reinterpret_cast<const char*>(wparam);
        return 1;
    case 10322:
        // Points into the live list; adding or removing a cell can make it stale.
        return cells.IsEmpty() ? 0 : reinterpret_cast<intptr_t>(&cells[cells.GetCount() - 1]);
    case 10323:
        return uint32_t(wparam) < cells.GetCount() ? reinterpret_cast<intptr_t>(&cells[uint32_t(wparam)]) : 0;
    case 10324:
        return 1;
    case FIELDMSG_CURSORCELL:
    {
        POINT cursor{};
        g_gui->GetCursorPos(&cursor);
        const uint32_t px = uint32_t(cellWidth + gapX), py = uint32_t(cellHeight + gapY);
        // Unlike CursorCell, the margins are not taken off here. The result sits in a point shared
        // by all fields, so read it before the next such message.
        s_cursorCell.x = px ? int32_t(uint32_t(cursor.x - windowRect.left) / px + scrollX) : 0;
        s_cursorCell.y = py ? int32_t(uint32_t(cursor.y - windowRect.top) / py + scrollY) : 0;
        return reinterpret_cast<intptr_t>(&s_cursorCell);
    }
    case 10327:
        // The parameter is inverted: nonzero disables the children.
        EnableChildren(wparam ? 0 : 1);
        return 1;
    case 10328:
    {
        if (!wparam)
            return 0;
        auto* item = reinterpret_cast<WindowsFieldItem*>(wparam);
        WindowsFieldCell cell;
        cell.uid = item->uid;
        cell.x = item->x;
        cell.y = item->y;
        cell.width = item->width;
        cell.height = item->height;
        cell.value = item->value;
        cell.tooltip = item->tooltip;
        cell.image = item->image;
        cell.proxyClass = item->proxyClass;
        cell.childText = item->childText;
        cell.proxyText = item->proxyText;
        // The item is turned into a cell for the usual path, and the window and pixel position are
        // copied back, since the temporary cell dies here.
        intptr_t r = WindowProc(FIELDMSG_ADDCELL, reinterpret_cast<intptr_t>(&cell), 1);
        item->window = cell.createdWindow;
        item->pixelX = cell.pixelX;
        item->pixelY = cell.pixelY;
        return r;
    }
    case FIELDMSG_SCROLL:
        return Scroll(int32_t(wparam), int32_t(lparam));
    case FIELDMSG_GRIDDIMENSION:
        visibleWidth = std::max<int32_t>(int32_t(wparam), 1);
        visibleHeight = std::max<int32_t>(int32_t(lparam), 1);
        // The cells share out the window as it is now, without gaps, and the remainder is left
        // over: 200 pixels for 3 columns gives 66 each and 2 spare. A later change of the window's
        // size does not recompute them.
        cellWidth = itemWidth = int32_t(uint32_t(windowRect.right - windowRect.left) / uint32_t(visibleWidth));
        cellHeight = itemHeight = int32_t(uint32_t(windowRect.bottom - windowRect.top) / uint32_t(visibleHeight));
        fixedVisibleSize = 1;
        return 1;
    case FIELDMSG_SETFLAGS:
        flags = uint32_t(wparam);
        return 1;
    case FIELDMSG_GETFIELD:
        if (lparam)
            *reinterpret_cast<ZPWNDFIELD**>(lparam) = this;
        return 1;
    case FIELDMSG_SETLIMITS:
        // A limit of 0 or more also switches Place from exact cells to searching. Cells already
        // past a new limit stay.
        limitX = int32_t(wparam);
        limitY = int32_t(lparam);
        return 1;
    case FIELDMSG_SETGAPS:
        gapX = int32_t(wparam);
        gapY = int32_t(lparam);
        return 1;
    case FIELDMSG_SORT:
        Sort(reinterpret_cast<WindowsFieldComparer*>(wparam));
        return 1;
    case 10338:
        if (wparam && lparam)
            std::copy_n(reinterpret_cast<const float*>(lparam), 4, childUV);
        else
        {
            childUV[0] = childUV[1] = 0.0f;
            childUV[2] = childUV[3] = 1.0f;
        }
        return 1;
    case 10339:
        // The messages that set the cell size also reset the item size to it, so send this one
        // after them.
        itemWidth = int32_t(wparam);
        itemHeight = int32_t(lparam);
        return 1;
    case 10340:
        return SetSelection(int32_t(wparam), int32_t(lparam), 2);
    case 10341:
    {
        if (!lparam)
            return -1;
        auto* out = reinterpret_cast<CDynamicArray<WindowsFieldSelection>*>(lparam);
        // Selected cells are added behind what the array already holds, in column order. A field
        // without children reports none, even if empty cells are marked.
        if (!cells.IsEmpty())
            for (uint32_t i = 0; i < gridWidth; ++i)
                for (uint32_t j = 0; j < gridHeight; ++j)
                    if (const WindowsFieldSlot& s = slots[size_t(i) * gridHeight + j]; s.selected)
                        out->Add(WindowsFieldSelection{int32_t(i), int32_t(j), s.uid});
        return 1;
    }
    case 10342:
    {
        WindowsFieldSlot* s = SlotAt(int32_t(wparam), int32_t(lparam));
        return s ? s->selected : 0;
    }
    case 10343:
        return SetSelection(int32_t(wparam), int32_t(lparam), 1);
    case 10344:
        return SetSelection(int32_t(wparam), int32_t(lparam), 0);
    case 10345:
        // An absolute target put as a relative move. The answer is 1 even if Scroll refuses it.
        Scroll(int32_t(wparam) - int32_t(scrollX), int32_t(lparam) - int32_t(scrollY));
        return 1;
    case 10346:
        for (WindowsFieldSlot& s : slots)
        {
            s.selected = 0;
            if (s.window > 0)
                g_gui->SendMessageByIndex(s.window, WNDMSG_SETBORDERHIGHLIGHT, 0, 0);
        }
        return 1;
    case 10347:
    {
        auto* item = reinterpret_cast<WindowsFieldItem*>(lparam);
        if (!item)
            return 1;
        // The item's x and y are the question. For a cell outside the grid they come back as -1
        // through Reset.
        if (WindowsFieldSlot* s = SlotAt(item->x, item->y))
        {
            item->uid = s->uid;
            item->window = s->window;
            item->tooltip = s->tooltip;
            item->image = s->image;
            item->proxyClass = s->proxyClass;
            item->childText = s->childText;
            item->proxyText = s->proxyText;
            item->reserved[0] = item->reserved[1] = 0;
        }
        else
            item->Reset();
        return 1;
    }
    case 10348:
        marginX = int32_t(wparam);
        marginY = int32_t(lparam);
        return 1;
    case 10349:
        if (wparam)
            *reinterpret_cast<int32_t*>(wparam) = visibleWidth;
        if (lparam)
            *reinterpret_cast<int32_t*>(lparam) = visibleHeight;
        return 1;
    case FIELDMSG_POINTTOCELL:
    {
        if (!wparam || !lparam)
            return 0;
        const POINT p = *reinterpret_cast<const POINT*>(wparam);
        const int32_t px = cellWidth + gapX, py = cellHeight + gapY;
        if (px == 0 || py == 0)
            return 0;
        const int32_t q = (p.x - windowRect.left) / px, r = (p.y - windowRect.top) / py;
        // Only cells in the visible part are reported, and the output is written only on success.
        // The answer is the grid cell with the scroll added: view column 1 at origin 3 is column
        // 4.
        if (q < 0 || q >= visibleWidth || r < 0 || r >= visibleHeight)
            return 0;
        *reinterpret_cast<POINT*>(lparam) = POINT{q + int32_t(scrollX), r + int32_t(scrollY)};
        return 1;
    }
    case FIELDMSG_CELLRECT:
    {
        if (!wparam || !lparam)
            return 0;
        const POINT c = *reinterpret_cast<const POINT*>(wparam);
        // Takes a grid cell and gives a rectangle relative to the field's corner, not to the
        // screen. Whether the cell exists or is in view is not checked, so it may lie outside the
        // field.
        const POINT p = PixelOffset(double(c.x) - double(scrollX), double(c.y) - double(scrollY));
        int32_t* out = reinterpret_cast<int32_t*>(lparam);
        out[0] = p.x;
        out[1] = p.y;
        out[2] = p.x + cellWidth;
        out[3] = p.y + cellHeight;
        return 1;
    }
    default:
        break;
    }
    return ZPWNDSTD::WindowProc(message, wparam, lparam);
}
