// The list box: rows and their user blocks, the selection routine, presses,
// keys, the wheel, cell editing, adding, deleting, sorting and drawing.

#include "gui/zp_wndlist.h"

#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "Headers/igui.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace
{

// Runs a list box whose rows, selection, scrolling, cell editing and drawing are all driven
// through WindowProc. Rows live in one vector beside a buffer of equal-sized user blocks, while
// current, lastSelected and each row's mark describe the selection. Drawing and hit testing find
// the first visible row from the pixel offset vScrollPos through TopRow. Mouse and key handling
// passes rows to Select or Toggle, and Select reports to the owner and to a second window. Such a
// report may destroy the list, so Press and Key test for that and stop.
ZPWND* CreateList()
{
    return new ZPWNDLIST;
}
const WindowClassRegistrar s_listRegistrar("list", CreateList);

constexpr int32_t kBackspace = 8, kEnd = 35, kHome = 36, kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kDelete = 46,
                  kKeyC = 67, kShift = 0x10, kCtrl = 0x11;
constexpr uint32_t kOtherSelected = 0xff8f8f8fu;

bool Held(int32_t key)
{
    // Bit 0x8000 of the key state marks a key that is down. Without an input service no key counts
    // as held.
    return g_input && (g_input->IsKeyDown(key, false, false) & 0x8000) != 0;
}

// Makes the window's font, if it has one, the current font, and this lasts after the call. The
// result can be null, so callers test it before measuring.
ZP_FONTX* ListFont(ZPWND& window)
{
    if (!g_graphics)
        return nullptr;
    if (window.textFont)
        g_graphics->SetCurrentFont(window.textFont);
    return g_graphics->GetCurrentFont();
}

// Takes the pointer by reference and nulls it, so releasing the same member again does nothing.
void ReleaseListTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

GENERAL_TEXTURE* LoadListTexture(intptr_t name)
{
    if (!g_graphics || !name)
        return nullptr;
    return g_graphics->LoadTexture(reinterpret_cast<const char*>(name), nullptr, false, false);
}

} // namespace

ZPWNDLIST::ZPWNDLIST()
{
    typeName = "ZPWNDLIST";
    scrollBarWidths[1] = 32;
    backColour = 0xffdfdfdfu;
    invBorder = 1;
    pressed = 0;
    // Column 0 has a width entry from the start: columnWidths holds one entry more than
    // extraColumns.
    columnWidths.assign(1, 0);
    // WindowProc reloads both colours from elements 14 and 15 at every message, so the starting
    // values must be stored there too.
    elements[14].colour = selectedTextColour;
    elements[15].colour = selectionColour;
}

ZPWNDLIST::~ZPWNDLIST()
{
    // The listeners are added at the first message, not at construction, so there is nothing to
    // remove while they are still pending.
    if (g_gui && !listenersPending)
    {
        g_gui->RemoveMessageListener(index, WNDMSG_CHAR);
        g_gui->RemoveMessageListener(index, WNDMSG_KEYDOWN);
    }
    ReleaseRows();
}

void ZPWNDLIST::ReleaseRows()
{
    rows.clear();
    userBlocks.clear();
    ReleaseListTexture(iconTexture);
    // A selection texture the list does not own stays with its provider; just the pointer is
    // dropped.
    if (ownsSelectionTexture)
        ReleaseListTexture(selectionTexture);
    selectionTexture = nullptr;
    ReleaseListTexture(stripeTexture);
}

bool ZPWNDLIST::Alive()
{
    return !g_gui || g_gui->IsWindowByIndex(index);
}

// Notifies the owner and returns whether the list still exists. The index is copied beforehand
// because the owner may destroy the window during the call; on false the caller must return
// without further work.
bool ZPWNDLIST::Tell(uint32_t number, intptr_t value)
{
    const int32_t self = index;
    Notify(number, id, value);
    return !g_gui || g_gui->IsWindowByIndex(self);
}

// Kept at 1 or more because the scroll and hit-test code divides by it.
int32_t ZPWNDLIST::RowHeight() const
{
    return std::max(1, lineHeight + extraRowHeight);
}

// Counts whole rows only: a client 105 high with rows of 20 gives 5.
int32_t ZPWNDLIST::VisibleRows() const
{
    return (clientRect.bottom - clientRect.top) / RowHeight();
}

// Rounds to the nearest row instead of cutting off: with rows of 20, an offset of 29 gives row 1
// and 30 gives row 2.
int32_t ZPWNDLIST::TopRow() const
{
    return int32_t(std::lround(double(vScrollPos) / RowHeight()));
}

bool ZPWNDLIST::InRowsArea(int32_t x, int32_t y) const
{
    return IsPointInRect(clientRect, x, y) && !((vScroll || forceVScroll) && IsPointInRect(vScrollRect, x, y)) &&
           !(hScroll && IsPointInRect(hScrollRect, x, y));
}

// With the rows starting at y 100, a height of 20 and row 3 on top, y 145 gives 45 / 20 = 2, plus
// 3, so row 5. The thumb, the space above the rows and the space below the last row give -1.
int32_t ZPWNDLIST::RowAt(int32_t x, int32_t y) const
{
    if ((vScroll || forceVScroll) && IsPointInRect(vThumb, x, y))
        return -1;
    const int32_t top = clientRect.top + textOffsetRect[1] + clientOffsetRect[1];
    // Tested before the division, which rounds toward zero: 5 pixels above the rows would
    // otherwise count as row 0.
    if (y < top)
        return -1;
    int32_t row = (y - top) / RowHeight();
    if (vScroll || forceVScroll)
        row += TopRow();
    return row < RowCount() ? row : -1;
}

// Places the thumb in proportion to the scroll offset and keeps its height: a track of 200, an
// extent of 1000 and an offset of 250 put it 50 below the track's top. The product is taken in 64
// bits so that long lists do not overflow it.
void ZPWNDLIST::MoveThumb()
{
    const int32_t extent = virtualClientRect.bottom - virtualClientRect.top;
    if (extent == 0)
        return;
    const int32_t height = vThumb.bottom - vThumb.top;
    vThumb.top = vScrollRect.top + int32_t(int64_t(vScrollRect.bottom - vScrollRect.top) * vScrollPos / extent);
    vThumb.bottom = vThumb.top + height;
}

// Makes a row current, marks it and reports it as 1023 to the owner and then to notifyWindow. With
// clampSelection a row out of range becomes the last row, or -1 in an empty list. After it returns
// the list may be gone.
void ZPWNDLIST::Select(int32_t row, POINT point)
{
    if (noSelect)
        return;
    if (clampSelection && (row < 0 || row >= RowCount()))
        row = RowCount() - 1;
    // In paragraph mode the point chooses the row and the row argument is not used; if the point
    // hits no row, current stays as it was.
    if (paragraphMode)
    {
        for (int32_t i = 0; i < RowCount(); ++i)
            if (IsPointInRect(rows[size_t(i)]->rect, point.x, point.y))
            {
                rows[size_t(i)]->selected = 1;
                current = lastSelected = i;
                break;
            }
    }
    else
    {
        current = row;
        // Only single selection takes the mark off the previous row. With multiSelect marks add
        // up, which lets Press build a range by repeated calls.
        if (!multiSelect && lastSelected >= 0 && lastSelected < RowCount())
            rows[size_t(lastSelected)]->selected = 0;
        if (current >= 0 && current < RowCount())
            rows[size_t(current)]->selected = 1;
        lastSelected = current;
    }
    // The index is kept in a local because the message to notifyWindow can end in this list's
    // destruction as well.
    const int32_t self = index;
    if (!Tell(1023, current))
        return;
    if (notifyWindow >= 0 && g_gui && g_gui->IsWindowByIndex(notifyWindow))
        g_gui->SendMessageByIndex(notifyWindow, 1023, current, 0);
    if (g_gui && !g_gui->IsWindowByIndex(self))
        return;
    if (current == -1)
    {
        topRow = 0;
        vScrollPos = paragraphMode && !rows.empty() ? rows[0]->height : 0;
    }
}

// Removes the marks and lastSelected but leaves current, so the arrow keys go on from the same
// row.
void ZPWNDLIST::ClearSelection()
{
    if (noSelect)
        return;
    for (auto& r : rows)
        r->selected = 0;
    lastSelected = -1;
}

// Flips one row's mark in multi-select mode without telling anyone. The row becomes current even
// when its mark was just taken off.
void ZPWNDLIST::Toggle(int32_t row)
{
    if (!multiSelect || noSelect || row < 0 || row >= RowCount())
        return;
    rows[size_t(row)]->selected ^= 1;
    current = lastSelected = row;
}

void ZPWNDLIST::UpdateExtent()
{
    const int32_t h = RowHeight();
    const RECT before = windowRect;
    if (autoHeight)
    {
        RECT w = windowRect;
        // Ten rows of 20 make the window 204 high, 4 pixels being added to the rows.
        w.bottom = w.top + h * RowCount() + 4;
        ZPWNDSTD::SetWindowPos(w.left, w.top, w.right - w.left, w.bottom - w.top, 0);
        virtualClientRect = clientRect;
        RECT screen{0, 0, 1024, 768};
        if (g_gui)
            g_gui->GetVirtualScreenRect(&screen);
        // A window reaching past the bottom of the screen is cut off there and gets a vertical
        // scroll bar for the rows that no longer fit.
        if (windowRect.bottom > screen.bottom)
        {
            vScroll = 1;
            ZPWNDSTD::SetWindowPos(windowRect.left, windowRect.top, windowRect.right - windowRect.left,
                                   std::max(0, screen.bottom - windowRect.top), 0);
        }
        return;
    }
    virtualClientRect = clientRect;
    virtualClientRect.bottom = clientRect.top + h * RowCount();
    bool relayout = false;
    // The bar appears as soon as the rows fill the client exactly. Nothing in this method turns it
    // off again; Clear does that.
    if (virtualClientRect.bottom - virtualClientRect.top >= clientRect.bottom - clientRect.top && !vScroll)
    {
        vScroll = 1;
        relayout = true;
    }
    // The width for the widest text includes the indent, the gap and, with icons, the square icon
    // plus its 4 pixels of margin.
    const int32_t needed = indent + widestText + gap + (iconColumn ? h + 4 : 0);
    if (!paragraphMode && virtualClientRect.right - virtualClientRect.left < needed)
    {
        virtualClientRect.right = virtualClientRect.left + needed;
        relayout = true;
    }
    if (paragraphMode)
        hScroll = 0;
    if (relayout)
    {
        // The extent is saved and written back, so whatever the layout call does to it does not
        // last. Calling the base SetWindowPos directly also avoids this class's override, which
        // would select the current row again and notify.
        const RECT extent = virtualClientRect;
        ZPWNDSTD::SetWindowPos(before.left, before.top, before.right - before.left, before.bottom - before.top, 0);
        virtualClientRect = extent;
    }
}

// Appends a row and returns its index. With uniqueRows an equal text, compared with case, adds
// nothing and returns the existing row's index. A null text counts as empty.
int32_t ZPWNDLIST::AddRow(const char* text)
{
    const char* t = text ? text : "";
    if (uniqueRows)
        for (int32_t i = 0; i < RowCount(); ++i)
            if (std::strcmp(rows[size_t(i)]->text.GetText(), t) == 0)
                return i;
    auto row = std::make_unique<Row>();
    row->text = t;
    // The colour is copied now, so a later message 67 affects rows added after it and not this
    // one.
    row->colour = rowColour;
    // Draw and EditedText index the columns up to extraColumns without checking the vector's size,
    // so every row must have them all.
    row->columns.resize(size_t(extraColumns));
    ZP_FONTX* font = ListFont(*this);
    if (paragraphMode)
    {
        const int32_t width = (clientRect.right - clientRect.left) - (vScrollRect.right - vScrollRect.left) - gap;
        int32_t height = RowHeight();
        // The text box call is used for the height it returns; a paragraph is never lower than one
        // plain row.
        if (font)
            height = std::max(height, font->DrawTextBox(0, 0, t, width, firstLineIndent, blockMode,
                                                        uint32_t(fontColour), false, false, nullptr));
        row->rect = RECT{clientRect.left, clientRect.top, clientRect.left + width, clientRect.top + height};
        row->height = height;
    }
    if (font)
        widestText = std::max(widestText, int32_t(font->GetTextWidth(t)));
    rows.push_back(std::move(row));
    UpdateExtent();
    // The buffer must keep userBlockSize bytes for every row, since message 1015 finds a block by
    // multiplying the row index.
    userBlocks.resize(size_t(userBlockSize) * rows.size());
    if (autoScroll && RowHeight() * RowCount() > clientRect.bottom - clientRect.top)
    {
        // Shows the end of the list: 12 rows of 20 in a client 100 high have 5 visible, so row 7
        // goes on top at offset 140. UpdateExtent has run by then and may have changed the client.
        topRow = RowCount() - VisibleRows();
        vScrollPos = topRow * RowHeight();
    }
    return RowCount() - 1;
}

void ZPWNDLIST::DeleteRow(int32_t row)
{
    if (row < 0 || row >= RowCount())
        return;
    rows.erase(rows.begin() + row);
    // The row's user block goes with it, so every later row keeps its own.
    const size_t size = size_t(userBlockSize);
    // With blocks of 8 bytes, deleting row 2 removes bytes 16 up to 24. A buffer that does not
    // reach that far is left alone.
    if (size && userBlocks.size() >= size * (size_t(row) + 1))
        userBlocks.erase(userBlocks.begin() + ptrdiff_t(size * size_t(row)),
                         userBlocks.begin() + ptrdiff_t(size * (size_t(row) + 1)));
}

// Drops the rows, their blocks and the scroll position, but keeps columns, widths and textures.
void ZPWNDLIST::Clear()
{
    rows.clear();
    userBlocks.clear();
    virtualClientRect = clientRect;
    // UpdateExtent only ever switches the bar on, so it has to be switched off here before the
    // layout.
    vScroll = 0;
    const RECT w = windowRect;
    ZPWNDSTD::SetWindowPos(w.left, w.top, w.right - w.left, w.bottom - w.top, 0);
    topRow = 0;
    vScrollPos = 0;
}

// Rebuilds the list from its first-column texts alone. The new rows come from AddRow, with the
// default row colour, empty extra columns and no marks. The range runs from start up to but not
// including end, and is cut to the list.
void ZPWNDLIST::SortRows(int32_t start, int32_t end)
{
    std::vector<std::string> texts;
    texts.reserve(rows.size());
    for (const auto& r : rows)
        texts.emplace_back(r->text.GetText());
    Clear();
    start = std::max(start, 0);
    end = std::min(end, int32_t(texts.size()));
    for (int32_t i = start; i < end; ++i)
        for (char& c : texts[size_t(i)])
            c = char(std::tolower(static_cast<unsigned char>(c)));
    // Ascending by bytes; empty texts go after every non-empty one.
    if (start < end)
        std::stable_sort(texts.begin() + start, texts.begin() + end, [](const std::string& x, const std::string& y) {
            // Two empty texts compare as equal, which the sort needs for a consistent order. The
            // texts "b", "" and "a" come out as "a", "b" and "".
            if (x.empty() || y.empty())
                return !x.empty() && y.empty();
            return x < y;
        });
    for (const std::string& t : texts)
        AddRow(t.c_str());
}

void ZPWNDLIST::SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint)
{
    ZPWNDSTD::SetWindowPos(x, y, width, height, repaint);
    // Selecting the current row again repeats the 1023 notification at every move or resize made
    // through this override.
    if (current >= 0 && current < RowCount())
        Select(current, POINT{0, 0});
    // With no extra columns the single column follows the client width; otherwise the widths set
    // by message 1006 stay.
    if (extraColumns == 0 && !columnWidths.empty())
        columnWidths[0] = clientRect.right - clientRect.left;
}

// The list claims its movement, deletion and copy keys whether or not it has rows; for other keys
// a claim by a child window is enough.
uint8_t ZPWNDLIST::IsHighlighted(int32_t key)
{
    switch (key)
    {
    case kBackspace:
    case kEnd:
    case kHome:
    case kLeft:
    case kUp:
    case kRight:
    case kDown:
    case kDelete:
    case kKeyC: return 1;
    default: break;
    }
    uint8_t any = 0;
    ForEachChild([&](int32_t child) {
        ZPWND* w = g_gui ? g_gui->GetWindowPtrByIndex(child) : nullptr;
        if (w && w->IsHighlighted(key))
        {
            any = 1;
            return 0;
        }
        return 1;
    });
    return any;
}

// Returns the cell being edited, column 0 being the row's text and column n its extra column n -
// 1. The indices are tested at every call because rows can be deleted while editing is on; null
// then means there is no cell.
CString* ZPWNDLIST::EditedText()
{
    if (!editing || editRow < 0 || editRow >= RowCount() || editColumn < 0 || editColumn > extraColumns)
        return nullptr;
    Row& r = *rows[size_t(editRow)];
    return editColumn == 0 ? &r.text : &r.columns[size_t(editColumn - 1)];
}

// Handles a press in a fixed order: range anchors, focus, selection, notifications, then the
// standard handling. Each step that can run outside code is followed by a test that the list still
// exists.
intptr_t ZPWNDLIST::Press(uint32_t message, int32_t x, int32_t y)
{
    if (disabled)
        return 0;
    const bool shift = Held(kShift), ctrl = Held(kCtrl);
    const bool inside = IsPointInWindow(POINT{x, y});
    // A plain press sets the anchor and a press with shift sets the other end. The thumb is left
    // out, so dragging the scroll bar does not move the anchor.
    if (multiSelect && inside && !((vScroll || forceVScroll) && IsPointInRect(vThumb, x, y)))
    {
        if (!shift)
            rangeAnchor = RowAt(x, y);
        else
        {
            rangeEnd = RowAt(x, y);
            if (rangeAnchor == -1)
                rangeAnchor = rangeEnd;
        }
    }
    editing = 0;
    if (inside)
    {
        if (g_gui)
            g_gui->SetFocusByIndex(index);
        highlighted = 1;
    }
    else
    {
        if (g_gui)
        {
            g_gui->SetFocusByIndex(-1);
            g_gui->ReleaseCapture();
        }
        // A press outside gives up focus and highlight, and the owner's callback receives the
        // press itself with its position.
        const int32_t self = index;
        if (callback)
            callback(index, message, x, y);
        if (g_gui && !g_gui->IsWindowByIndex(self))
            return 0;
        highlighted = 0;
        return StandardProc(message, x, y);
    }
    pressed = 1;
    // Presses on the scroll bars leave the selection alone and go to the standard handling.
    if (!InRowsArea(x, y))
        return StandardProc(message, x, y);
    if (noSelect)
        return 0;
    const int32_t row = RowAt(x, y);
    const bool toggles = multiSelect && dragToggles;
    if (toggles)
        Toggle(row);
    else if (multiSelect)
    {
        if (ctrl)
        {
            // With ctrl only the pressed row changes and the other marks stay. Taking a mark off
            // does not go through Select, so that step sends no 1023 of its own.
            if (row >= 0 && rows[size_t(row)]->selected)
                rows[size_t(row)]->selected = 0;
            else
                Select(row, POINT{x, y});
        }
        else
        {
            ClearSelection();
            if (row >= 0)
            {
                if (rangeAnchor == -1)
                    Select(row, POINT{x, y});
                else
                    for (int32_t i = std::min(rangeAnchor, row); i <= std::max(rangeAnchor, row); ++i)
                        Select(i, POINT{x, y});
            }
        }
        if (!Alive())
            return 0;
        if (!shift && rangeEnd != -1 && row != 0)
            rangeAnchor = rangeEnd = -1;
    }
    else if (row >= 0)
    {
        ClearSelection();
        Select(row, POINT{x, y});
    }
    if (!Alive())
        return 0;
    if (!toggles && notifyWindow >= 0 && g_gui && g_gui->IsWindowByIndex(notifyWindow))
    {
        g_gui->SendMessageByIndex(notifyWindow, 1039, current, 0);
        if (!Alive())
            return 0;
    }
    // The owner hears 1041 for a left press and 1053 for the other button, in addition to the 1023
    // already sent by Select.
    if (current >= 0 && current < RowCount() && !Tell(message == WNDMSG_LBUTTONDOWN ? 1041 : 1053, current))
        return 0;
    StandardProc(message, x, y);
    if (!Alive())
        return 0;
    // Returning 1 here also leaves out the final 1023 below.
    if (stopAfterPress)
        return 1;
    if (current >= 0 && current < RowCount())
        Tell(1023, current);
    return 0;
}

// Works only while the list is highlighted. The owner is told the key first; then an edited cell
// takes it, and otherwise it moves the selection or scrolls.
intptr_t ZPWNDLIST::Key(int32_t key)
{
    if (!highlighted || disabled)
        return 0;
    if (!Tell(6, key))
        return 0;
    if (CString* cell = EditedText())
    {
        std::string t = cell->GetText();
        const int32_t length = int32_t(t.size());
        // The cell's text may have been replaced by message 1007 since the last key, so the caret
        // is brought back inside it.
        caret = std::clamp(caret, 0, length);
        switch (key)
        {
        case kBackspace:
            if (caret > 0)
                t.erase(size_t(--caret), 1);
            break;
        case kEnd: caret = length; break;
        case kHome: caret = 0; break;
        case kLeft:
            caret = std::max(0, caret - 1);
            // Restarting the blink keeps the caret visible right after it moves.
            caretBlink = 0.0f;
            break;
        case kRight:
            caret = std::min(length, caret + 1);
            caretBlink = 0.0f;
            break;
        case kDelete:
            if (caret < length)
                t.erase(size_t(caret), 1);
            break;
        default: break;
        }
        *cell = t.c_str();
        Tell(119, key);
        return 0;
    }
    if (editing || rows.empty())
        return 0;
    const int32_t h = RowHeight(), count = RowCount(), visible = VisibleRows();
    const bool selectable = !noSelect;
    // Selects a row for the keyboard and reports it as 2000. Single selection clears the old mark,
    // while multi-selection keeps it. False means the list is gone, and the key handling must
    // return at once.
    auto move = [&](int32_t row) {
        current = row;
        if (!multiSelect)
            ClearSelection();
        Select(current, POINT{0, 0});
        return Alive() && Tell(2000, current);
    };
    switch (key)
    {
    case kEnd:
        if (selectable && !move(count - 1))
            return 0;
        // Puts the last page in view: 30 rows with 10 visible and a height of 20 give an offset of
        // 400. A list shorter than the page stays at 0.
        vScrollPos = std::max(0, count - visible) * h;
        break;
    case kHome:
        if (selectable)
        {
            if (!move(0))
                return 0;
            if (current < TopRow())
                vScrollPos = 0;
        }
        else
            vScrollPos = 0;
        break;
    case kUp:
        if (selectable)
        {
            // With nothing selected current is -1, and this moves to row 0.
            if (current != 0 && !move(std::max(0, current - 1)))
                return 0;
            if (current < TopRow())
                vScrollPos = current * h;
        }
        else
            vScrollPos = std::max(0, vScrollPos - h);
        break;
    case kDown:
        if (selectable)
        {
            if (current != count - 1 && !move(std::min(count - 1, current + 1)))
                return 0;
            // Scrolls just far enough to show the row at the bottom: with row 2 on top and 10
            // visible, moving to row 12 gives (12 - 10 + 1) * 20 = 60, so row 3 is on top.
            if (current >= TopRow() + visible)
                vScrollPos = (current - visible + 1) * h;
        }
        else
            vScrollPos = std::min(vScrollPos + h, std::max(0, count - visible) * h);
        break;
    case kKeyC:
        if (Held(kCtrl) && current >= 0 && current < count)
            ZP_CPU::SetClipboardText(rows[size_t(current)]->text.GetText());
        break;
    default: break;
    }
    MoveThumb();
    return 0;
}

void ZPWNDLIST::Character(uint32_t code)
{
    CString* cell = EditedText();
    if (!cell)
        return;
    if (code == '\r')
    {
        highlighted = 0;
        // The column is copied and editing switched off before the owner hears 15, so its handler
        // finds the edit already finished.
        const int32_t column = editColumn;
        editing = 0;
        Tell(15, column);
        return;
    }
    // Backspace is carried out in Key. Codes that do not fit one byte cannot be stored in the cell
    // and are dropped.
    if (code == kBackspace || code < 20 || code > 255)
        return;
    std::string t = cell->GetText();
    caret = std::clamp(caret, 0, int32_t(t.size()));
    if (numericCells)
    {
        const bool digit = code >= '0' && code <= '9';
        // A minus is accepted only into an empty cell and a point only once, so "-1.5" can be
        // typed but "1-5" and "1.2.3" cannot.
        const bool minus = code == '-' && t.empty();
        const bool point = code == '.' && t.find('.') == std::string::npos;
        if (!digit && !minus && !point)
            return;
    }
    t.insert(size_t(caret), 1, char(code));
    ++caret;
    *cell = t.c_str();
}

// Scrolls by two rows when the cursor is over the list and its rows fill the client. The owner
// hears 119 in either case, as long as the list is highlighted.
intptr_t ZPWNDLIST::Wheel(intptr_t delta)
{
    if (!highlighted)
        return 0;
    POINT c{};
    if (g_gui)
        g_gui->GetCursorPos(&c);
    const int32_t h = RowHeight();
    // Rounded up so that a partly visible row counts: a client 105 high with rows of 20 gives 6,
    // where VisibleRows gives 5.
    const int32_t fit = (clientRect.bottom - clientRect.top + h - 1) / h;
    if (IsPointInWindow(c) && !rows.empty() && RowCount() >= fit)
    {
        int32_t top = TopRow();
        if (delta < 0)
            top = std::min(top + 2, std::max(0, RowCount() - fit - 1));
        else if (delta > 0)
            top = std::max(0, top - 2);
        topRow = top;
        vScrollPos = top * h;
        MoveThumb();
    }
    Tell(119, delta);
    return 1;
}

// Moves by a tenth of the full extent and stops at the ends: with an extent of 1000 and a client
// of 200 the step is 100 and the limit 800, so going forward from 750 ends at 800.
void ZPWNDLIST::ScrollTenth(bool vertical, intptr_t forward)
{
    if (vertical)
    {
        if (rows.empty() || RowCount() < VisibleRows())
            return;
        const int32_t extent = virtualClientRect.bottom - virtualClientRect.top;
        const int32_t step = extent / 10;
        const int32_t limit = std::max(0, extent - (clientRect.bottom - clientRect.top));
        vScrollPos = forward ? std::min(vScrollPos + step, limit) : std::max(0, vScrollPos - step);
        topRow = TopRow();
        MoveThumb();
        return;
    }
    const int32_t extent = virtualClientRect.right - virtualClientRect.left;
    const int32_t step = extent / 10;
    const int32_t limit = std::max(0, extent - (clientRect.right - clientRect.left));
    hScrollPos = forward ? std::min(hScrollPos + step, limit) : std::max(0, hScrollPos - step);
}

void ZPWNDLIST::Draw()
{
    if (!shown)
        return;
    DrawFrame(0, 0);
    if (g_kernel)
    {
        // The caret shows in the first half of the cycle, below 0.5. The time advances only here,
        // so blinking depends on the window being drawn.
        caretBlink += g_kernel->GetTimeStep();
        if (caretBlink >= 1.0f)
            caretBlink = 0.0f;
    }
    if (!g_graphics)
        return;
    const int32_t h = RowHeight();
    const int32_t originX = clientRect.left + textOffsetRect[0] + clientOffsetRect[0];
    const int32_t originY = clientRect.top + textOffsetRect[1] + clientOffsetRect[1];
    RECT clip{clientRect.left + textOffsetRect[0] + clientOffsetRect[0], originY,
              clientRect.right + textOffsetRect[2] + clientOffsetRect[2],
              clientRect.bottom + textOffsetRect[3] + clientOffsetRect[3]};
    ZP_FONTX* font = ListFont(*this);
    g_graphics->ClipRectPush(clip);
    const bool anyEdit = EditedText() != nullptr;
    // Paints a rectangle by repeating the texture at its own size, so 64 pixels over a texture 32
    // wide give 2 repeats, or with a flat colour if there is no texture. An alpha of 0 draws
    // nothing, 255 uses the opaque technique and values between use the blended one.
    auto fill = [&](const RECT& r, uint32_t colour, GENERAL_TEXTURE* texture) {
        if (texture)
        {
            const float uv[4] = {0.0f, 0.0f, float(r.right - r.left) / std::max(1u, texture->GetWidth()),
                                 float(r.bottom - r.top) / std::max(1u, texture->GetHeight())};
            g_graphics->SetTexture(texture, 0);
            int32_t t = g_graphics->BeginTechnique("font", -1);
            g_graphics->DrawTexturedRect(r, 0xffffffffu, uv);
            g_graphics->EndTechnique("font", t);
            return;
        }
        if ((colour >> 24) == 0)
            return;
        const char* name = (colour >> 24) == 255 ? "diffuse_fill" : "diffuse_fill_alpha";
        g_graphics->SetTexture(nullptr, 0);
        int32_t t = g_graphics->BeginTechnique(name, -1);
        g_graphics->DrawTexturedRect(r, colour, nullptr);
        g_graphics->EndTechnique(name, t);
    };
    auto caretAt = [&](int32_t x, int32_t y, const CString& text, uint32_t colour) {
        if (!font)
            return;
        // The caret is drawn at the measured width of the text in front of it, with its position
        // held inside the text.
        std::string before(text.GetText(), size_t(std::clamp(caret, 0, int32_t(std::strlen(text.GetText())))));
        font->DrawText(x + int32_t(font->GetTextWidth(before.c_str())), y, "|", colour, false, false);
    };
    int32_t y = originY;
    int32_t drawn = 0;
    for (int32_t i = TopRow(); i >= 0 && i < RowCount() && y < clip.bottom; ++i, ++drawn)
    {
        Row& row = *rows[size_t(i)];
        int32_t x = originX - hScrollPos + (i < indentedRows ? indent : 0) + (iconColumn ? h + 4 : 0) + gap;
        RECT rr = paragraphMode ? row.rect : RECT{clip.left, y, clip.right, y + h};
        rr.left += selectionInsets[0];
        rr.top += selectionInsets[1];
        rr.right += selectionInsets[2];
        rr.bottom += selectionInsets[3];
        // Stripes follow the position on screen, not the row index, so they stay in place while
        // the rows scroll.
        if (stripeTexture && drawn % 2 == 1)
            fill(rr, 0, stripeTexture);
        // Selection colours are hidden while a cell is edited, so the edited row appears in its
        // normal colour.
        const bool showSelected = row.selected && !anyEdit;
        if (showSelected)
        {
            RECT s{rr.left + selectionInsets[0], rr.top + selectionInsets[1], rr.right + selectionInsets[2],
                   rr.bottom + selectionInsets[3]};
            if (vScroll || forceVScroll)
                s.right = vScrollRect.left + selectionInsets[2];
            // The current row gets the selection colour or texture; other marked rows get the
            // plain colour kOtherSelected.
            if (i == current)
                fill(s, selectionColour, selectionTexture);
            else
                fill(rr, kOtherSelected, nullptr);
        }
        const uint32_t colour = showSelected ? selectedTextColour : row.colour;
        const bool editThisRow = anyEdit && i == editRow && caretBlink < 0.5f;
        if (font)
        {
            int32_t t = g_graphics->BeginTechnique("font", -1);
            if (rightAligned)
                font->DrawText(clientRect.right - int32_t(font->GetTextWidth(row.text.GetText())) - clientRect.left -
                                   2 + originX,
                               y, row.text.GetText(), colour, false, false);
            else
                font->DrawText(x, y, row.text.GetText(), colour, false, false);
            if (editThisRow && editColumn == 0)
                caretAt(x, y, row.text, row.colour);
            int32_t cx = originX + gap;
            for (int32_t k = 0; k < extraColumns; ++k)
            {
                // An extra column starts after the widths of all columns before it: widths of 100
                // and 50 place the first at 100 and the second at 150, plus the gap. A column
                // without a width entry adds 0.
                cx += k < int32_t(columnWidths.size()) ? columnWidths[size_t(k)] : 0;
                font->DrawText(cx, y, row.columns[size_t(k)].GetText(), colour, false, false);
                if (editThisRow && editColumn == k + 1)
                    caretAt(cx, y, row.columns[size_t(k)], row.colour);
            }
            g_graphics->EndTechnique("font", t);
        }
        if (iconColumn && row.hasIcon && iconTexture)
        {
            g_graphics->SetTexture(iconTexture, 0);
            int32_t t = g_graphics->BeginTechnique("ialpha", -1);
            // The icon is a square as high as the row, 4 pixels from the left edge, which is the h
            // + 4 that the text's x leaves free.
            g_graphics->DrawTexturedRect(RECT{clientRect.left + 4, y, clientRect.left + 4 + h, y + h}, 0xffffffffu,
                                         row.iconUV);
            g_graphics->EndTechnique("ialpha", t);
        }
        y += paragraphMode ? row.height : h;
    }
    if (gridLines)
    {
        g_graphics->SetTexture(nullptr, 0);
        int32_t t = g_graphics->BeginTechnique("diffuse_fill", -1);
        // The lines are fixed to the client and do not move with the scroll offset. Rows are
        // always drawn from a whole row on top, so the lines still fall between plain rows.
        for (int32_t ly = clientRect.top + h; ly < clientRect.bottom; ly += h)
            g_graphics->DrawTexturedRect(RECT{clientRect.left, ly, clientRect.right, ly + 1}, kOtherSelected, nullptr);
        int32_t lx = clientRect.left;
        for (int32_t w : columnWidths)
        {
            lx += w;
            // The first column without a width ends the vertical lines, even if later columns have
            // one.
            if (w <= 0 || lx >= clientRect.right)
                break;
            g_graphics->DrawTexturedRect(RECT{lx, clientRect.top, lx + 1, clientRect.bottom}, kOtherSelected, nullptr);
        }
        g_graphics->EndTechnique("diffuse_fill", t);
    }
    g_graphics->ClipRectPop();
}

// Gives every message to a handler here or to StandardProc. Many settings are changed by a message
// of their own, and row numbers are tested with inRange before use.
intptr_t ZPWNDLIST::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (destroyMarked)
        return 0;
    // The first message handled with a manager present registers the keyboard listeners, once; the
    // destructor relies on this flag.
    if (listenersPending && g_gui)
    {
        listenersPending = 0;
        g_gui->AddMessageListener(index, WNDMSG_CHAR);
        g_gui->AddMessageListener(index, WNDMSG_KEYDOWN);
    }
    // Elements 14 and 15 are the lasting place of these colours. Messages 68 and 69 therefore
    // write both copies, or their change would be undone at the next message.
    selectedTextColour = elements[14].colour;
    selectionColour = elements[15].colour;
    // Taken before the message is handled, so it is out of date as soon as a case adds or removes
    // rows.
    const int32_t count = RowCount();
    auto inRange = [&](intptr_t row) { return row >= 0 && row < count; };
    switch (message)
    {
    case WNDMSG_DRAW: Draw(); return 0;
    case 1:
    case 3: return StandardProc(message, wparam, lparam);
    case 4: StandardProc(message, wparam, lparam); return 1;
    case 7:
    case 21:
    case 45:
    case 71:
    case 72:
    case 73:
    case 74:
    case 75:
    case 76:
    case 77:
    case 78:
    case 79:
    case 80:
    case 81:
    case 82:
    case 87:
    case 88:
    case 89:
    case 90:
    case 94:
    case 96:
    case 100:
    case 101:
    case 102:
    case 104:
    case 105:
    case 114:
    case 116:
    case 124:
    case 125:
    case 131:
    case 819:
    case 820:
    case 821:
    case 822:
    case 823:
    case 824:
    case 825:
    case 833:
    case 834:
    case 836:
    case 7105:
    case 7106:
    case 7107:
    case 7108: return StandardProc(message, wparam, lparam);
    case WNDMSG_KEYDOWN: Key(int32_t(wparam)); return 0;
    case WNDMSG_CHAR:
        if (highlighted && !disabled)
            Character(uint32_t(wparam));
        return 0;
    case WNDMSG_MOUSEWHEEL: return Wheel(wparam);
    case WNDMSG_LBUTTONDOWN: return Press(message, int32_t(wparam), int32_t(lparam));
    case WNDMSG_RBUTTONDOWN:
        // Unless right clicks select, a right press inside does nothing and one outside ends
        // editing and gives up focus.
        if (rightClickSelects)
            return Press(message, int32_t(wparam), int32_t(lparam));
        if (!IsPointInWindow(POINT{int32_t(wparam), int32_t(lparam)}))
        {
            editing = 0;
            highlighted = 0;
            if (g_gui)
                g_gui->SetFocusByIndex(-1);
        }
        return 0;
    case WNDMSG_MOUSEMOVE: {
        StandardProc(message, wparam, lparam);
        if (!Alive() || !pressed)
            return 0;
        // While the thumb is dragged the owner hears the scroll position and the selection is left
        // alone.
        if (vThumbGrab)
            return Tell(119, vScrollPos), 0;
        if (noSelect)
            return 0;
        const int32_t x = int32_t(wparam), y = int32_t(lparam);
        const int32_t top = clientRect.top + textOffsetRect[1] + clientOffsetRect[1];
        const int32_t row = y >= top ? (y - top) / RowHeight() + TopRow() : -1;
        // Skipping the last row handled means a drag toggles a row once on entering it, not at
        // every small movement over it.
        if (!InRowsArea(x, y) || row < 0 || row >= RowCount() || row == lastSelected)
            return 0;
        if (multiSelect && dragToggles)
            Toggle(row);
        else if (hoverSelect)
        {
            // Select does not remove the old mark in multi-selection, so it is done here and the
            // mark follows the cursor.
            if (multiSelect && lastSelected >= 0 && lastSelected < RowCount())
                rows[size_t(lastSelected)]->selected = 0;
            Select(row, POINT{x, y});
        }
        return 0;
    }
    case WNDMSG_LBUTTONUP:
    case WNDMSG_RBUTTONUP: {
        StandardProc(message, wparam, lparam);
        if (!Alive())
            return 0;
        pressed = 0;
        if (IsPointInWindow(POINT{int32_t(wparam), int32_t(lparam)}))
            highlighted = 1;
        else
        {
            // Releasing outside the window finishes an edit, and the owner hears 15 with the
            // column, as it does for the return key.
            if (EditedText() && !Tell(15, editColumn))
                return 0;
            highlighted = 0;
            editing = 0;
        }
        return 1;
    }
    case WNDMSG_LBUTTONDBLCLK: {
        const int32_t x = int32_t(wparam), y = int32_t(lparam);
        if (IsPointInWindow(POINT{x, y}))
            highlighted = 1;
        // The row comes from current, set by an earlier press, and not from the position of the
        // double click; just the column is worked out from x.
        if (!InRowsArea(x, y) || current < 0 || current >= count)
            return 0;
        editRow = current;
        editColumn = 0;
        int32_t right = clientRect.left;
        // With widths 100, 50 and 80, x at 120 passes the edge at 100 and stops before 150, so
        // column 1 is chosen. A point past the last edge gets the last column, and both limits
        // keep the index valid for the row.
        for (size_t k = 0; k < columnWidths.size() && int32_t(k) <= extraColumns; ++k)
        {
            right += columnWidths[k];
            editColumn = int32_t(k);
            if (x < right)
                break;
        }
        const CString* cell =
            editColumn == 0 ? &rows[size_t(current)]->text : &rows[size_t(current)]->columns[size_t(editColumn - 1)];
        caret = int32_t(std::strlen(cell->GetText()));
        const bool readOnly =
            std::find(readOnlyColumns.begin(), readOnlyColumns.end(), editColumn) != readOnlyColumns.end();
        // A cell that cannot be edited reports 2005 instead, and its row number is returned.
        if (!editableCells || readOnly)
        {
            Tell(2005, current);
            return current;
        }
        if (g_gui)
            g_gui->SetFocusByIndex(index);
        highlighted = 1;
        editing = 1;
        caretBlink = 0.0f;
        return 0;
    }
    case 2008:
    case 2009: dragToggles = message == 2008; return 0;
    case 1000: return AddRow(reinterpret_cast<const char*>(wparam));
    case 1001: return count;
    case 1002:
    case 1019:
        for (int32_t i = 0; i < count; ++i)
            if (rows[size_t(i)]->selected)
                return i;
        return -1;
    case 1003: return inRange(current) ? reinterpret_cast<intptr_t>(rows[size_t(current)]->text.GetText()) : 0;
    case 1004: uniqueRows = wparam == 1; return 0;
    case 1005:
        ++extraColumns;
        for (auto& r : rows)
            r->columns.resize(size_t(extraColumns));
        columnWidths.resize(size_t(extraColumns) + 1, 0);
        return 0;
    case 1006:
        if (wparam >= 0 && wparam < intptr_t(columnWidths.size()))
            columnWidths[size_t(wparam)] = int32_t(lparam);
        return 0;
    case 1007: {
        // The row is in the high word and the column in the low word: 0x00030002 sets column 2 of
        // row 3. A null text empties the cell.
        const int32_t row = int32_t((uintptr_t(wparam) >> 16) & 0xffff), column = int32_t(wparam & 0xffff);
        const char* t = lparam ? reinterpret_cast<const char*>(lparam) : "";
        if (inRange(row) && column <= extraColumns)
        {
            if (column == 0)
                rows[size_t(row)]->text = t;
            else
                rows[size_t(row)]->columns[size_t(column - 1)] = t;
        }
        return 0;
    }
    case 1008: Clear(); return 0;
    case 1010:
        clampSelection = wparam != 0;
        if (clampSelection && !inRange(current))
            current = 0;
        return 0;
    case 1011:
        if (noSelect || !inRange(wparam))
            return 0;
        // Selects without notifying the owner and without removing the marks of other rows.
        rows[size_t(wparam)]->selected = 1;
        current = lastSelected = int32_t(wparam);
        editing = 0;
        return 0;
    case 1012:
        if (!inRange(wparam) || lparam < 0 || lparam > extraColumns)
            return 0;
        return reinterpret_cast<intptr_t>(lparam == 0 ? rows[size_t(wparam)]->text.GetText()
                                                      : rows[size_t(wparam)]->columns[size_t(lparam - 1)].GetText());
    case 1013: return inRange(wparam) && rows[size_t(wparam)]->selected ? 1 : 0;
    case 1014:
        userBlockSize = std::max<int32_t>(0, int32_t(wparam));
        userBlocks.resize(size_t(userBlockSize) * rows.size());
        return 0;
    case 1015:
        if (!inRange(wparam) || userBlockSize == 0)
            return 0;
        // The pointer holds only until the buffer is resized or cleared, for example when a row is
        // added.
        return reinterpret_cast<intptr_t>(userBlocks.data() + size_t(userBlockSize) * size_t(wparam));
    case 1016:
        if (wparam)
        {
            ReleaseListTexture(iconTexture);
            iconTexture = LoadListTexture(wparam);
        }
        // A null name keeps the present texture, so the message can be sent just to add to the row
        // height. The icon column exists only if a texture is loaded.
        iconColumn = iconTexture != nullptr;
        extraRowHeight += int32_t(lparam);
        return 0;
    case 1017:
        if (inRange(wparam) && lparam)
        {
            std::memcpy(rows[size_t(wparam)]->iconUV, reinterpret_cast<const float*>(lparam), sizeof(float) * 4);
            rows[size_t(wparam)]->hasIcon = 1;
        }
        return 0;
    case 1018: stopAfterPress = wparam != 0; return 0;
    case 1020:
        // The value counts column 0 as well, so 4 means three extra columns. Values below 2 are
        // ignored, which means this message cannot remove the last extra column.
        if (wparam < 2 || wparam - 1 == extraColumns)
            return 0;
        extraColumns = int32_t(wparam) - 1;
        for (auto& r : rows)
            r->columns.resize(size_t(extraColumns));
        columnWidths.resize(size_t(extraColumns) + 1, 0);
        return 0;
    case 1021: pressed = 1; return 1;
    case 1055: pressed = 0; return 1;
    case 1022: notifyWindow = int32_t(wparam); return 0;
    case 1024: autoHeight = wparam != 0; return 0;
    case 1025: multiSelect = wparam != 0; return 0;
    case 1029: gridLines = wparam != 0; return 0;
    case 1030: editableCells = wparam != 0; return 0;
    case 1034: autoScroll = wparam != 0; return 0;
    case 1038: rightAligned = wparam != 0; return 0;
    case 1043: noSelect = wparam != 0; return 0;
    case 1050: editing = wparam != 0; return 0;
    case 1052: rightClickSelects = wparam != 0; return 0;
    case 1056: hoverSelect = wparam != 0; return 0;
    case 1026: topRow = TopRow(); return topRow;
    case 1027:
        topRow = int32_t(wparam);
        vScrollPos = topRow * RowHeight();
        return 0;
    case 1031: ClearSelection(); return 0;
    case 1032: return editColumn;
    case 1033:
        if (std::find(readOnlyColumns.begin(), readOnlyColumns.end(), int32_t(wparam)) == readOnlyColumns.end())
            readOnlyColumns.push_back(int32_t(wparam));
        return 0;
    case 1035: SortRows(0, 0); return 0;
    case 1036: {
        const int32_t row = wparam == 1 ? int32_t(lparam) : current;
        if (!vScroll || row == -1)
            return 0;
        // Puts the row on top, lparam's row if wparam is 1 and the current row otherwise. A row
        // past the end goes back to row 0.
        topRow = row >= count ? 0 : row;
        vScrollPos = topRow * RowHeight();
        MoveThumb();
        return 1;
    }
    case 1037: {
        const char* t = wparam ? reinterpret_cast<const char*>(wparam) : "";
        for (int32_t i = 0; i < count; ++i)
            if (std::strcmp(rows[size_t(i)]->text.GetText(), t) == 0)
            {
                // The first row whose text matches exactly, including case, is selected without a
                // notification.
                rows[size_t(i)]->selected = 1;
                current = lastSelected = i;
                editing = 0;
                return 1;
            }
        return 0;
    }
    case 1040: DeleteRow(int32_t(wparam)); return 0;
    case 1042:
        if (count > VisibleRows())
        {
            topRow = count - VisibleRows();
            vScrollPos = topRow * RowHeight();
            MoveThumb();
        }
        return 0;
    case 1044:
        if (ownsSelectionTexture)
            ReleaseListTexture(selectionTexture);
        selectionTexture = LoadListTexture(wparam);
        ownsSelectionTexture = lparam != 0;
        return reinterpret_cast<intptr_t>(selectionTexture);
    case 1045:
        if (ownsSelectionTexture)
            ReleaseListTexture(selectionTexture);
        // Takes the caller's texture as it is. A nonzero lparam passes ownership to the list,
        // which then releases it on replacement or destruction.
        selectionTexture = reinterpret_cast<GENERAL_TEXTURE*>(wparam);
        ownsSelectionTexture = lparam != 0;
        return wparam;
    case 1047: return reinterpret_cast<intptr_t>(selectionTexture);
    case 1051:
        ReleaseListTexture(stripeTexture);
        stripeTexture = LoadListTexture(wparam);
        return 0;
    case 1054:
        if (inRange(wparam))
            rows[size_t(wparam)]->colour = uint32_t(lparam);
        return 0;
    case 67: rowColour = uint32_t(wparam); return 0;
    case 68: selectedTextColour = elements[14].colour = uint32_t(wparam); return 0;
    case 69: selectionColour = elements[15].colour = uint32_t(wparam); return 0;
    case 16:
    case 30: id = int32_t(wparam); return 0;
    case 28:
        if (lparam != 0)
            StandardProc(message, wparam, lparam);
        return 0;
    case 91:
    case 92: ScrollTenth(message == 91, wparam); return 0;
    case 98:
        paragraphMode = lparam != 0;
        hScroll = 0;
        return 0;
    case 7110:
        if (wparam)
            std::memcpy(selectionInsets, reinterpret_cast<const int32_t*>(wparam), sizeof(selectionInsets));
        return 0;
    case 10422: {
        if (!wparam || !g_graphics)
            return 0;
        ZP_FONTX* font = ListFont(*this);
        if (!font)
            return 0;
        // Greedy word wrap at the row width.
        const int32_t width = (clientRect.right - clientRect.left) - (vScrollRect.right - vScrollRect.left) - gap;
        intptr_t last = 0;
        std::string line, word;
        const std::string all = reinterpret_cast<const char*>(wparam);
        auto flush = [&]() {
            last = AddRow(line.c_str());
            line.clear();
        };
        size_t p = 0;
        // At the last word the search finds no separator and q becomes the text's length, so p
        // then passes the end and the loop stops.
        while (p <= all.size())
        {
            const size_t q = std::min(all.find_first_of(" \n", p), all.size());
            word = all.substr(p, q - p);
            const std::string tried = line.empty() ? word : line + " " + word;
            // If "aa bb" fits but "aa bb cc" does not, the rows are "aa bb" and "cc". A single
            // word wider than the row is not split, because an empty line accepts any word.
            if (!line.empty() && int32_t(font->GetTextWidth(tried.c_str())) > width)
            {
                flush();
                line = word;
            }
            else
                line = tried;
            // A line break adds the line even when it is empty, so two breaks in a row give an
            // empty row.
            if (q < all.size() && all[q] == '\n')
                flush();
            p = q + 1;
        }
        if (!line.empty())
            flush();
        // This is the index returned for the last row added, or 0 if none was.
        return last;
    }
    case 21320:
        // Stores copies of the rows, so later changes to the list do not reach the snapshot.
        snapshot.clear();
        for (const auto& r : rows)
            snapshot.push_back(*r);
        return 0;
    case 21321:
        // Returns 1 if the list differs from the snapshot. Just the number of rows and the
        // first-column texts count; changed colours, marks or extra columns are not noticed.
        if (snapshot.size() != rows.size())
            return 1;
        for (size_t i = 0; i < rows.size(); ++i)
            if (std::strcmp(snapshot[i].text.GetText(), rows[i]->text.GetText()) != 0)
                return 1;
        return 0;
    default: break;
    }
    const intptr_t result = StandardProc(message, wparam, lparam);
    return result;
}
