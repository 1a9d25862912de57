// The tooltip: one "text" window next to the cursor with the tooltip text of
// the window that asks for it (and the name of its hotkey's key), kept inside
// the virtual screen and clear of the cursor.

#include "gui/gui_manager.h"

#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_input.h"

#include <strings.h>

namespace {

bool Intersects(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

void GuiManager::ShowTooltip(int32_t index, uint8_t show, const char* text)
{
    ZPWND* owner = Window(index);
    if (!m_tooltipsEnabled || !show || !owner || !owner->shown || owner->disabled)
    {
        HideTooltip();
        return;
    }
    CString tip = (text && *text) ? CString(text) : owner->tooltip;
    if (tip.IsEmpty())
    {
        HideTooltip();
        return;
    }
    if (owner->hotkeyAction != -1 && g_input)
    {
        CString key = g_input->GetActionKeyName(owner->hotkeyAction);
        CString suffix;
        suffix.Format(" (%s)", key.GetText());
        tip += suffix;
    }
    if (ZPWND* shown = Window(m_tooltipIndex); shown && strcasecmp(shown->text.GetText(), tip.GetText()) != 0)
        HideTooltip();

    RECT anchor = owner->GetClientRect();
    POINT cursor{};
    GetCursorPos(&cursor);
    int32_t width = anchor.right - anchor.left;
    ZP_FONTX* font = g_graphics ? g_graphics->GetCurrentFont() : nullptr;
    int32_t lineHeight = font ? int32_t(g_graphics->GetCurrentFontHeight()) : 0;
    if (font && width <= lineHeight && anchor.bottom - anchor.top <= lineHeight)
        anchor = RECT{cursor.x, cursor.y + lineHeight, cursor.x + 1, cursor.y + lineHeight + 1};
    else
        anchor = RECT{cursor.x, anchor.top, cursor.x + width, anchor.bottom};

    if (ZPWND* tipWindow = Window(m_tooltipIndex))
    {
        RECT r = tipWindow->GetWindowRect();
        if (r.left != anchor.left || r.right != anchor.right)
            MoveWindowByIndex(m_tooltipIndex, anchor.left, anchor.bottom);
    }
    else
    {
        int32_t created = CreateWindow("text", tip.GetText(), WNDFLAG_BORDER, anchor.left, anchor.bottom, 256, 25, 0);
        ZPWND* made = Window(created);
        if (!made)
            return;
        m_tooltipIndex = created;
        if (s_tooltipTimer > GetTooltipDelay())
            s_tooltipTimer = 0.0f;
        made->backShadow = 1;
        const struct
        {
            uint32_t message;
            intptr_t wparam;
            intptr_t lparam;
        } settings[] = {{WNDMSG_SETBACKCOLOR, intptr_t(0xFFF0F0F0u), 0},
                        {WNDMSG_SETFONTCOLOR, intptr_t(0xFF000000u), 0},
                        {98, 0, 1},
                        {116, 1, 0},
                        {9012, 1, 0},
                        {9011, 1, 0},
                        {9002, 1, 0},
                        {9000, 1, 0}};
        for (const auto& setting : settings)
            SendMessageByIndex(created, setting.message, setting.wparam, setting.lparam);
    }

    ZPWND* tipWindow = Window(m_tooltipIndex);
    if (!tipWindow)
        return;
    RECT r = tipWindow->GetWindowRect();
    RECT start = r;
    RECT screen;
    GetVirtualScreenRect(&screen);
    auto shift = [&](int32_t dx, int32_t dy) {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    };
    if (r.bottom > screen.bottom)
        shift(0, screen.bottom - r.bottom);
    if (r.right > screen.right)
        shift(screen.right - r.right, 0);
    if (Intersects(r, RECT{cursor.x, cursor.y, cursor.x + 32, cursor.y + 32}))
        shift(0, cursor.y + 32 - r.top);
    if (r.left < 0)
        shift(-r.left, 0);
    if (r.top < 0)
        shift(0, -r.top);
    if (r.right > screen.right - 2)
        shift(screen.right - 2 - r.right, 0);
    if (r.bottom > 1024 - 2)
        shift(0, 1024 - 2 - r.bottom);
    if (r.left != start.left || r.top != start.top)
        MoveWindowByIndex(m_tooltipIndex, r.left, r.top);
}
