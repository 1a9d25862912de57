// The popup menu: items, sizing to the widest text, drawing with the hovered
// row and check marks, and the press that runs an item and closes the menu.

#include "gui/zp_wndmenu.h"

#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"

#include <algorithm>

namespace {

// Builds and runs a popup list of commands. Message 1000 adds one row and resizes the window
// around the list; mouse moves and presses turn a point into a row through RowAt. A press hands
// that row to the item's own handler or else to the window callback, then marks the menu for
// destruction. Drawing and hit testing share the row height and the hovered index, so a row is hit
// where it was drawn.
ZPWND* CreatePopupMenu()
{
    return new ZPWNDMENU;
}
const WindowClassRegistrar s_popupMenuRegistrar("menu", CreatePopupMenu);

void FillMenuRect(const RECT& r, uint32_t colour)
{
    g_graphics->DrawTexturedRect(r, colour, nullptr);
}

} // namespace

ZPWNDMENU::ZPWNDMENU()
{
    typeName = "zpwndmenu";
    vScroll = hScroll = 0;
    backColour = 0xFFB0B0B0u;
    catchAll = 1;
    stayOpen = 0;
}

// The requested width and height are ignored, because the size follows from the items. With rows
// of 20, three items and a widest text of 100, the menu is 100 + 2 * 32 = 164 wide and 3 * 20 + 20
// / 4 = 65 high, before border and caption are added.
void ZPWNDMENU::SetWindowPos(int32_t x, int32_t y, int32_t, int32_t, int32_t repaint)
{
    int32_t row = RowHeight();
    int32_t width = widest + 2 * checkColumn;
    int32_t height = row * int32_t(items.size()) + row / 4;
    if (border)
    {
        width += 2 * borderWidth;
        height += 2 * borderWidth;
    }
    if (hasCaption)
        height += captionHeight;
    ZPWNDSTD::SetWindowPos(x, y, width, height, repaint);
}

// The quarter row of padding below the last item still maps to an index: with three rows of 20, an
// offset of 62 gives 3. Check the result against the item count before indexing, as Press does.
int32_t ZPWNDMENU::RowAt(int32_t x, int32_t y) const
{
    if (!IsPointInRect(clientRect, x, y))
        return -1;
    return (y - clientRect.top) / RowHeight();
}

// A press outside the rows runs nothing but still closes the menu, unless stayOpen is set.
void ZPWNDMENU::Press(int32_t x, int32_t y)
{
    if (pressGuard)
        return;
    hovered = RowAt(x, y);
    if (destroyMarked)
        return;
    if (hovered >= 0 && size_t(hovered) < items.size())
    {
        const MenuItem& item = items[size_t(hovered)];
        if (item.handler)
            item.handler(index, WNDMSG_CLICKED, item.commandId, hovered);
        else if (callback)
            callback(index, WNDMSG_CLICKED, item.commandId, hovered);
    }
    if (!stayOpen)
        MarkDestroy();
}

void ZPWNDMENU::DrawItems()
{
    int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
    g_graphics->SetTexture(nullptr, 0);
    g_graphics->SelectStdFont(1);
    ZP_FONTX* font = g_graphics->GetCurrentFont();
    g_graphics->ClipRectPush(clientRect);
    int32_t row = RowHeight();
    for (size_t i = 0; i < items.size(); ++i)
    {
        const MenuItem& item = items[i];
        int32_t y = clientRect.top + int32_t(i) * row;
        if (item.commandId == -1 && item.text == "%")
        {
            // The light bar starts one pixel below the dark one and covers its second line. In a
            // row of 20 this leaves dark at 10 and light at 11 and 12, which looks like a groove.
            FillMenuRect(RECT{clientRect.left, y + row / 2, clientRect.right, y + row / 2 + 2}, 0xFF2F2F2Fu);
            FillMenuRect(RECT{clientRect.left, y + row / 2 + 1, clientRect.right, y + row / 2 + 3}, 0xFFBFBFBFu);
            continue;
        }
        bool hot = int32_t(i) == hovered;
        if (hot)
            FillMenuRect(RECT{clientRect.left, y, clientRect.right, y + row}, 0xFF5F5F5Fu);
        if (item.checked)
        {
            int32_t cx = clientRect.left + checkColumn / 2 + 2, cy = y + row / 2 - 2;
            FillMenuRect(RECT{cx, cy, cx + 4, cy + 4}, hot ? 0xFFFFFFFFu : 0x00000000u);
        }
        if (font)
            font->DrawText(clientRect.left + checkColumn, y, item.text.GetText(), hot ? 0xFFFFFFFFu : 0xFF000000u,
                           false, false);
    }
    g_graphics->ClipRectPop();
    g_graphics->EndTechnique("diffuse_fill", handle);
}

intptr_t ZPWNDMENU::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (!g_graphics || destroyMarked)
        return 0;
    pressed = 1;
    vScroll = hScroll = 0;
    switch (message)
    {
    case WNDMSG_DRAW:
        pressGuard = 0;
        StandardProc(message, wparam, lparam);
        if (shown)
            DrawItems();
        return 0;
    case WNDMSG_CREATE:
        StandardProc(message, wparam, 1);
        stayOpen = (uint32_t(wparam) & WNDFLAG_100) != 0;
        return 0;
    case WNDMSG_SETBACKCOLOR:
        StandardProc(message, wparam, lparam);
        return 0;
    case WNDMSG_DESTROY:
    case WNDMSG_SETSHOWN:
        ZPWND::WindowProc(message, wparam, lparam);
        return 0;
    case 19:
        // The cast turns a negative index into a huge one, so this single comparison rejects both
        // ends.
        if (size_t(wparam) < items.size())
            items[size_t(wparam)].checked = lparam != 0;
        break;
    case 20:
        return size_t(wparam) < items.size() ? items[size_t(wparam)].checked : 0;
    case 39:
        // Presses are ignored from here until the next draw, or a mouse move onto a row, clears
        // the guard.
        pressGuard = 1;
        break;
    case 51:
        if (size_t(wparam) < items.size())
            items[size_t(wparam)].handler = reinterpret_cast<MenuItemHandler>(lparam);
        break;
    case 54:
        return size_t(wparam) < items.size() ? reinterpret_cast<intptr_t>(items[size_t(wparam)].text.GetText()) : 0;
    case 73:
    case 74:
    case 75:
    case 76:
        return ZPWND::WindowProc(message, wparam, lparam);
    case 1000:
    {
        MenuItem& item = items.emplace_back();
        // A null text makes a separator: DrawItems recognises it by the text "%" together with the
        // default command id -1.
        if (!wparam)
            item.text = "%";
        else
        {
            item.text = reinterpret_cast<const char*>(wparam);
            item.commandId = int32_t(lparam);
            g_graphics->SelectStdFont(1);
            widest = std::max(widest, g_graphics->GetTextWidth("%s", item.text.GetText()));
        }
        RECT r = windowRect;
        // The zeros are placeholders; the override works out the size from the new item count and
        // widest text.
        SetWindowPos(r.left, r.top, 0, 0, 1);
        break;
    }
    case WNDMSG_LBUTTONDOWN:
        Press(int32_t(wparam), int32_t(lparam));
        break;
    case WNDMSG_MOUSEMOVE:
        hovered = RowAt(int32_t(wparam), int32_t(lparam));
        if (hovered >= 0)
            pressGuard = 0;
        break;
    default:
        break;
    }
    BroadcastMessage(message, wparam, lparam);
    return 0;
}
