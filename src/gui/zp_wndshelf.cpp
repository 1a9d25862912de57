// The button shelf, the pad strip and the minimap frame.

#include "gui/zp_wndshelf.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"

#include <algorithm>

namespace {

// Registers three window classes and implements them. The shelf holds the window indices of the
// buttons it creates, places them one cell apart and forwards state messages to them by position.
// Its horizontal scroll position belongs to the standard window; WindowProc compares it before and
// after the standard handling and lays the buttons out again when it moved. The pad strip loads
// three textures once and draws them as two covers with repeated tiles between. The minimap frame
// behaves as a standard window except that it ignores drawing.
ZPWND* CreateShelf()
{
    return new ZPWNDSHELF;
}
ZPWND* CreatePadStrip()
{
    return new PadStrip;
}
ZPWND* CreateMinimapFrame()
{
    return new MinimapFrame;
}
const WindowClassRegistrar s_shelf("shelf", CreateShelf);
const WindowClassRegistrar s_padStrip("scrollpadx", CreatePadStrip);
const WindowClassRegistrar s_minimap("minimap", CreateMinimapFrame);

constexpr int32_t kShelfBarHeight = 8;
constexpr int32_t kPadTile = 32;

const char* const kPadTextures[3] = {"Resources\\Interface\\Scroll\\scroll2_slider_leftcover.t",
                                     "Resources\\Interface\\Scroll\\scroll2_slider.t",
                                     "Resources\\Interface\\Scroll\\scroll2_slider_rightcover.t"};

// Has to cover the numbers from 4000 up that the shelf's switch handles; one left out would go
// through StandardProc as well.
bool IsShelfMessage(uint32_t m)
{
    return (m >= 4000 && m <= 4003) || m == 4099 || (m >= 10000 && m <= 10008);
}

ZPWND* Item(int32_t index)
{
    return g_gui ? g_gui->GetWindowPtrByIndex(index) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Button shelf

ZPWNDSHELF::ZPWNDSHELF()
{
    typeName = "ZPWNDSHELF";
    scrollBarWidths[0] = kShelfBarHeight;
}

// A position past the end, or a negative one cast to unsigned, answers 0 without sending anything.
intptr_t ZPWNDSHELF::SendItem(uint32_t item, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (item >= items.GetCount() || !g_gui)
        return 0;
    return g_gui->SendMessageByIndex(items[item], message, wparam, lparam);
}

// Creates a button in the next cell and answers its window index, or the failed creation's value,
// zero or less, with the list unchanged. With 32-pixel cells in a 100-pixel client, three buttons
// take 96 and fit; the fourth makes 128, so the bar is switched on and the window grows by 8.
int32_t ZPWNDSHELF::AddItem()
{
    if (!g_gui)
        return 0;
    scrollBarWidths[0] = kShelfBarHeight;
    const int32_t cw = CellWidth(), ch = CellHeight();
    const int32_t count = int32_t(items.GetCount());
    int32_t item = g_gui->CreateWindow("button", "", 0x2, cell.left + count * cw, cell.top, cw, ch, index);
    if (item <= 0)
        return item;
    items.Add(item);
    g_gui->SendMessageByIndex(item, WNDMSG_SETMSG97FLAG, 1, 0);
    g_gui->SetCallbackByIndex(item, callback, 0);
    // The new button gets the toggle mode here because message 4000 reached only the buttons that
    // existed when it came.
    if (toggleItems || exclusive)
        g_gui->SendMessageByIndex(item, 4000, 1, 0);
    const int32_t n = int32_t(items.GetCount());
    // The virtual client rectangle spans all the cells, whether they fit or not.
    virtualClientRect = RECT{clientRect.left, clientRect.top, clientRect.left + cw * n, clientRect.bottom};
    const RECT w = windowRect;
    if (cw * n <= clientRect.right - clientRect.left)
    {
        // The height changes only when hScroll flips. Without this test each further button would
        // change the window by another 8 pixels.
        if (hScroll)
        {
            hScroll = 0;
            SetWindowPos(w.left, w.top, w.right - w.left, w.bottom - w.top - kShelfBarHeight, 1);
        }
    }
    else
    {
        if (!hScroll)
        {
            hScroll = 1;
            SetWindowPos(w.left, w.top, w.right - w.left, w.bottom - w.top + kShelfBarHeight, 1);
        }
        for (int32_t k = 0; k < n; ++k)
            if (ZPWND* p = Item(items[uint32_t(k)]))
                p->SetWindowPos(clientRect.left + k * cw, clientRect.top + cell.top, cw, ch, 1);
    }
    return item;
}

void ZPWNDSHELF::RemoveItem(uint32_t item)
{
    if (item >= items.GetCount())
        return;
    // The index is read before RemoveAt drops it, and the button leaves the list before it is
    // destroyed, so no message sent meanwhile can reach it through the list.
    const int32_t window = items[item];
    items.RemoveAt(item);
    if (g_gui)
        g_gui->SendMessageByIndex(window, WNDMSG_DESTROY, 0, 0);
}

// Scrolls by whole cells. With 32-pixel cells, a scroll position of 70 and a 100-pixel client,
// first is 2 and visible is 3, so items 2, 3 and 4 take places 0, 1 and 2. The others get flag A
// set and keep their old rectangles.
void ZPWNDSHELF::LayoutItems()
{
    const int32_t cw = CellWidth(), ch = CellHeight();
    // Cells of no width cannot be counted across the client.
    if (cw <= 0 || !g_gui)
        return;
    const int32_t first = hScrollPos / cw;
    const int32_t visible = (clientRect.right - clientRect.left) / cw;
    for (uint32_t k = 0; k < items.GetCount(); ++k)
    {
        const int32_t at = int32_t(k) - first;
        const bool live = at >= 0 && at < visible;
        g_gui->SetWindowFlagAByIndex(items[k], live ? 0 : 1);
        if (ZPWND* p = Item(items[k]); p && live)
            p->SetWindowPos(clientRect.left + cell.left + at * cw, clientRect.top + cell.top, cw, ch, 1);
    }
}

intptr_t ZPWNDSHELF::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // Kept because StandardProc can move the scroll position while it handles the message.
    const int32_t scrollBefore = hScrollPos;
    // The shelf's own messages address its items one by one; the standard
    // window would hand them to every item as well.
    const intptr_t standard = IsShelfMessage(message) ? 0 : StandardProc(message, wparam, lparam);
    if (hScrollPos != scrollBefore)
        LayoutItems();
    switch (message)
    {
    case WNDMSG_LOADBACKIMAGE:
    case WNDMSG_SETBACKTILING:
    case WNDMSG_SETTEXTURESCALE:
    case WNDMSG_LOADBACKACTIVEIMAGE:
    case WNDMSG_SETELEMENTIMAGE:
    case WNDMSG_SETELEMENTACTIVEIMAGE:
    case WNDMSG_SETELEMENTDISABLEDIMAGE:
    case WNDMSG_SETELEMENTMOUSEOVERIMAGE:
    case WNDMSG_GETBLOB:
        // These messages pass the standard window's answer on; the default case drops it and
        // answers 0.
        return standard;
    case WNDMSG_SETID:
    case 4003:
        id = int32_t(wparam);
        return 0;
    case 4000:
        toggleItems = wparam != 0;
        // The mode goes to the existing buttons here, and AddItem applies it to later ones.
        for (uint32_t k = 0; k < items.GetCount(); ++k)
            SendItem(k, 4000, wparam, 0);
        return 0;
    case 4001:
    case 10007:
        return SendItem(uint32_t(wparam), 4001, wparam, 0);
    case 4002:
    case 10006:
        // Item w takes the state l.
        SendItem(uint32_t(wparam), 4002, lparam, 0);
        return 0;
    case 4099:
        // wparam is a window index here, not a position as in 4001 and 4002. Every button is
        // cleared first and the named one then takes the state in lparam, so at most one stays
        // checked.
        if (exclusive)
        {
            for (uint32_t k = 0; k < items.GetCount(); ++k)
                SendItem(k, 4002, 0, 0);
            if (g_gui)
                g_gui->SendMessageByIndex(int32_t(wparam), 4002, lparam, 0);
        }
        return 0;
    case 10000:
        // The list is emptied after the loop, since SendItem looks each window up in it.
        for (uint32_t k = 0; k < items.GetCount(); ++k)
            SendItem(k, WNDMSG_DESTROY, 0, 0);
        items.RemoveAll();
        return 0;
    case 10001:
        return AddItem();
    case 10002:
        RemoveItem(uint32_t(wparam));
        return 0;
    case 10003:
        // Sets the cell's right edge, which equals the width only while cell.left is 0: with left
        // 4, a value of 36 gives 32-pixel cells.
        cell.right = int32_t(wparam);
        return 0;
    case 10004:
        cell.bottom = int32_t(wparam);
        return 0;
    case 10005:
        exclusive = wparam != 0;
        return 0;
    case 10008:
        // RemoveItem leaves the remaining buttons where they are; this layout closes the gap.
        LayoutItems();
        return 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Pad strip

PadStripTiles PadStripLayout(const RECT& c)
{
    // The two covers stand at the ends and whole tiles are counted between them: a 200-pixel
    // client holds 6 tiles, less 2 covers gives 4. Below 64 pixels the count is held at 0 and the
    // covers overlap.
    PadStripTiles t;
    t.left = RECT{c.left, c.top, c.left + kPadTile, c.bottom};
    t.right = RECT{c.right - kPadTile, c.top, c.right, c.bottom};
    t.middleCount = std::max((c.right - c.left) / kPadTile - 2, 0);
    return t;
}

PadStrip::PadStrip()
{
    if (g_graphics)
        for (int k = 0; k < 3; ++k)
            covers[k] = g_graphics->LoadTexture(kPadTextures[k], nullptr, false, false);
}

PadStrip::~PadStrip()
{
    // Each texture loaded in the constructor is one reference, given back here; a slot that failed
    // to load stays null and is skipped.
    for (GENERAL_TEXTURE*& t : covers)
    {
        if (t)
            t->Release();
        t = nullptr;
    }
}

void PadStrip::DrawStrip()
{
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const PadStripTiles t = PadStripLayout(clientRect);
    int32_t handle = g_graphics->BeginTechnique("cursor", -1);
    g_graphics->SetTexture(covers[0], 0);
    g_graphics->DrawTexturedRect(t.left, 0xFFFFFFFFu, kWhole);
    g_graphics->SetTexture(covers[1], 0);
    for (int32_t k = 0; k < t.middleCount; ++k)
    {
        // Tile k starts one place further on, because the left cover takes the first 32 pixels.
        const int32_t left = clientRect.left + kPadTile * (k + 1);
        g_graphics->DrawTexturedRect(RECT{left, clientRect.top, left + kPadTile, clientRect.bottom}, 0xFFFFFFFFu,
                                     kWhole);
    }
    g_graphics->SetTexture(covers[2], 0);
    g_graphics->DrawTexturedRect(t.right, 0xFFFFFFFFu, kWhole);
    g_graphics->EndTechnique("cursor", handle);
}

intptr_t PadStrip::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        if (shown && g_graphics)
            DrawStrip();
        return 0;
    case WNDMSG_LBUTTONDOWN:
    case WNDMSG_MOUSEMOVE:
    case WNDMSG_LBUTTONUP:
        // Mouse presses, moves and releases end here, so the standard window handling never sees
        // them on the strip.
        return 0;
    default:
        return StandardProc(message, wparam, lparam);
    }
}

// ---------------------------------------------------------------------------
// Minimap frame

intptr_t MinimapFrame::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message == WNDMSG_DRAW)
        return 0;
    return StandardProc(message, wparam, lparam);
}
