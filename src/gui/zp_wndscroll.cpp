// The panel stack: loading panels, laying them out, the wheel, its messages
// and its clipped broadcast.

#include "gui/zp_wndscroll.h"

#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "gui/zp_wndhmenu.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <algorithm>

namespace {

// Stacks panels loaded from layout scripts and keeps them placed one below the other. Each panel
// is a list of window indices: the first is its header window, and the second is a switch whose
// answer to 4001 tells whether the panel is open. LoadPanel appends a list and records the
// header's full height under the same position in openHeights. WindowProc lays the stack out
// before it handles a message, so a new scroll offset takes effect with the next message. The key
// listener is added at the first message and removed in the destructor.
ZPWND* CreatePanelStack()
{
    return new ZPWNDSCROLL;
}
const WindowClassRegistrar s_panelStackRegistrar("scroll", CreatePanelStack);

constexpr int32_t kWheelStep = 20;

} // namespace

ZPWNDSCROLL::ZPWNDSCROLL()
{
    typeName = "ZPWNDSCROLL";
    // Standard font 0 (the file gStdFontName0 names), as a reference of the window's own.
    if (g_graphics)
    {
        const char* name = g_kernel ? g_kernel->GetStringVar("gStdFontName0", nullptr) : nullptr;
        textFont = g_graphics->CreateFont(name);
        if (textFont)
            lineHeight = int32_t(textFont->GetLineHeight());
    }
    fontColour = int32_t(0xFF000000u);
}

ZPWNDSCROLL::~ZPWNDSCROLL()
{
    // A cleared listenerPending means WindowProc did add the listener, so there is one to remove.
    if (!listenerPending && g_gui)
        g_gui->RemoveMessageListener(index, WNDMSG_KEYDOWN);
    panels.clear();
    openHeights.RemoveAll();
}

// Keys stop here. With a child limit of 0 the children get nothing but the destroy message, which
// has to reach them so that they go with the stack.
void ZPWNDSCROLL::BroadcastMessage(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (!g_gui || message == WNDMSG_KEYDOWN)
        return;
    if (childLimit == 0 && message != WNDMSG_DESTROY)
        return;
    const bool draw = message == WNDMSG_DRAW && g_graphics;
    // The clip rectangle is pushed and popped around each child, so the clip stack is balanced
    // again before the next one draws.
    ForEachChild([&](int32_t child) {
        if (draw)
            g_graphics->ClipRectPush(clientRect);
        g_gui->DispatchMessage(child, message, wparam, lparam);
        if (draw)
            g_graphics->ClipRectPop();
        return true;
    });
}

// Reaches the panels loaded by the time of the call; LoadPanel does not hand this callback to
// later ones.
void ZPWNDSCROLL::SetCallbackEverywhere(WindowCallback cb)
{
    callback = cb;
    if (menuBar)
        menuBar->callback = cb;
    if (!g_gui)
        return;
    for (const auto& panel : panels)
        for (int32_t window : *panel)
            g_gui->SetCallbackByIndex(window, cb, 0);
}

// A panel number out of range, or a panel with fewer than two windows, answers 0, which
// LayoutPanels reads as closed.
intptr_t ZPWNDSCROLL::SwitchAnswer(uint32_t panel)
{
    if (panel >= panels.size() || panels[panel]->GetCount() < 2 || !g_gui)
        return 0;
    return g_gui->SendMessageByIndex((*panels[panel])[1], 4001, 0, 0);
}

void ZPWNDSCROLL::LayoutPanels()
{
    if (!g_gui)
        return;
    // The offset is 0 or negative after a wheel turn, so scrolling down moves the first panel
    // above the client top.
    int32_t y = clientRect.top + scrollOffset;
    for (uint32_t k = 0; k < panels.size(); ++k)
    {
        const CDynamicArray<int32_t>& panel = *panels[k];
        if (panel.GetCount() < 2)
            continue;
        ZPWND* header = g_gui->GetWindowPtrByIndex(panel[0]);
        if (!header)
            continue;
        const RECT r = header->GetWindowRect();
        const bool open = SwitchAnswer(k) != 0;
        // The child limit goes with the height: 1 for a closed strip, no practical limit for an
        // open panel.
        header->SetChildLimit(open ? 0xFFFFFFFFu : 1u);
        const int32_t height = open ? openHeights[k] : kClosedHeight;
        header->SetWindowPos(r.left, r.top, r.right - r.left, height, 1);
        g_gui->MoveWindowByIndex(panel[0], r.left, y);
        // One pixel separates the panels: a 28-pixel strip at y 100 puts the next panel at 129.
        y += (r.bottom - r.top) + 1;
    }
}

// A script that loads but creates no window still becomes a panel and returns true; LayoutPanels
// passes over it.
bool ZPWNDSCROLL::LoadPanel(const char* fileName)
{
    if (!fileName || !*fileName || !g_gui)
        return false;
    GuiIndexes created;
    if (!g_gui->LoadLayoutFile(fileName, &created, nullptr, 0, 0))
    {
        LogWarning("GUI: the panel stack cannot load the panel %s", fileName);
        return false;
    }
    auto panel = std::make_unique<CDynamicArray<int32_t>>();
    for (int32_t window : created)
        panel->Add(window);
    panels.push_back(std::move(panel));
    // openHeights grows together with panels, because LayoutPanels reads both with the same
    // position.
    openHeights.SetSize(uint32_t(panels.size()));
    if (created.GetCount() == 0)
        return true;
    const int32_t header = created[0];
    g_gui->SendMessageByIndex(header, WNDMSG_SETBORDERWIDTH, 1, 0);
    if (ZPWND* h = g_gui->GetWindowPtrByIndex(header))
    {
        const RECT r = h->GetWindowRect();
        // The height is taken before the first layout can shrink the header to the closed strip;
        // afterwards the full height could not be read back from the window.
        openHeights[uint32_t(panels.size() - 1)] = r.bottom - r.top;
    }
    g_gui->SetParentByIndex(header, index);
    g_gui->SetChildLimitByIndex(header, 1);
    return true;
}

intptr_t ZPWNDSCROLL::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (destroyMarked)
        return 0;
    if (listenerPending && g_gui)
    {
        // The flag is cleared before the call, so a message arriving during the registration would
        // not register the stack twice.
        listenerPending = 0;
        g_gui->AddMessageListener(index, WNDMSG_KEYDOWN);
    }
    if (g_graphics)
        LayoutPanels();
    switch (message)
    {
    case WNDMSG_DRAW:
        return g_graphics ? StandardProc(message, wparam, lparam) : 0;
    case WNDMSG_SETBACKCOLOR:
    case WNDMSG_SETSTDBACKGROUND:
    case WNDMSG_SETSHOWN:
    case WNDMSG_SETELEMENTIMAGE:
    case WNDMSG_SETELEMENTACTIVEIMAGE:
    case WNDMSG_SETELEMENTDISABLEDIMAGE:
    case WNDMSG_SETELEMENTMOUSEOVERIMAGE:
        return ZPWND::WindowProc(message, wparam, lparam);
    case WNDMSG_SETID:
        id = int32_t(wparam);
        return 0;
    case WNDMSG_SETFONTCOLOR:
        fontColour = int32_t(wparam);
        return 0;
    case WNDMSG_MOUSEWHEEL:
    {
        POINT cursor{};
        if (g_gui)
            g_gui->GetCursorPos(&cursor);
        if (IsPointInRect(clientRect, cursor.x, cursor.y))
        {
            if (wparam > 0)
                scrollOffset += kWheelStep;
            else if (wparam < 0)
                scrollOffset -= kWheelStep;
            // Offset 0 is the top of the stack: from -10 a wheel step up gives 10, which is cut
            // back to 0.
            scrollOffset = std::min(scrollOffset, 0);
        }
        return 0;
    }
    case 9000:
        flagA9000 = wparam != 0;
        return 0;
    case 9002:
        flagB9002 = wparam != 0;
        return 0;
    case 9401:
        LoadPanel(reinterpret_cast<const char*>(wparam));
        return 0;
    // Finds a panel window by id and answers its window index, the first match in loading order,
    // or 0 when none has the id.
    case 9402:
        for (const auto& panel : panels)
            for (int32_t window : *panel)
                if (ZPWND* w = g_gui ? g_gui->GetWindowPtrByIndex(window) : nullptr; w && w->id == int32_t(wparam))
                    return window;
        return 0;
    case 9403:
        // The unsigned cast turns a negative panel number into a huge one, which the range test
        // rejects.
        if (uint32_t(wparam) < panels.size() && panels[size_t(wparam)]->GetCount() >= 2 && g_gui)
            g_gui->SendMessageByIndex((*panels[size_t(wparam)])[1], 4002, lparam, 0);
        return 0;
    case 9404:
        return intptr_t(panels.size());
    case 9405:
        return SwitchAnswer(uint32_t(wparam));
    case 9406:
        return scrollOffset;
    case 9407:
        scrollOffset = int32_t(wparam);
        return 0;
    case 21320:
    case 21321:
        if (!g_gui)
            return 0;
        for (const auto& panel : panels)
            for (int32_t window : *panel)
            {
                intptr_t r = g_gui->SendMessageByIndex(window, message, 0, 0);
                // 21321 is a query that ends at the first window with a nonzero answer; 21320 goes
                // to every panel window and answers 0.
                if (message == 21321 && r)
                    return r;
            }
        return 0;
    default:
        return StandardProc(message, wparam, lparam);
    }
}
