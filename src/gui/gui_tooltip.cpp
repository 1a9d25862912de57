// The tooltip: one "text" window next to the cursor with the tooltip text of
// the window that asks for it (and the name of its hotkey's key), kept inside
// the virtual screen and clear of the cursor.

#include "gui/gui_manager.h"

#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"
#include "gui/zp_wndstd.h"
#include "kernel/zp_input.h"

#include <cstring>

#include <strings.h>

namespace {

// The comparisons are strict, so rectangles that merely touch do not count: one ending at x = 10
// and one starting there are apart.
bool Intersects(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

// Picks the text, works out an anchor near the cursor, moves the existing tooltip or creates one,
// and last corrects its position. A hidden or disabled owner, or an empty text, hides the tooltip
// instead.
void GuiManager::ShowTooltip(int32_t index, uint8_t show, const char* text)
{
    ZPWND* owner = Window(index);
    if (!m_tooltipsEnabled || !show || !owner || !owner->shown || owner->disabled)
    {
        HideTooltip();
        return;
    }
    // The caller's text goes before the owner's own; an empty string counts as none given.
    CString tip = (text && *text) ? CString(text) : owner->tooltip;
    if (tip.IsEmpty())
    {
        HideTooltip();
        return;
    }
    // An action of -1 means no hotkey. Otherwise the key's name is appended, as in "Save (F5)".
    if (owner->hotkeyAction != -1 && g_input)
    {
        CString key = g_input->GetActionKeyName(owner->hotkeyAction);
        CString suffix;
        suffix.Format(" (%s)", key.GetText());
        tip += suffix;
    }
    // A changed text is not written into the old window: that one is hidden, and a new one is
    // created below if none is left. Texts that differ only in case count as the same.
    if (ZPWND* shown = Window(m_tooltipIndex); shown && strcasecmp(shown->text.GetText(), tip.GetText()) != 0)
        HideTooltip();

    RECT anchor = owner->GetClientRect();
    POINT cursor{};
    GetCursorPos(&cursor);
    int32_t width = anchor.right - anchor.left;
    ZP_FONTX* font = g_graphics ? g_graphics->GetCurrentFont() : nullptr;
    int32_t lineHeight = font ? int32_t(g_graphics->GetCurrentFontHeight()) : 0;
    // An owner no larger than one text line is anchored to the cursor instead of its own bottom
    // edge. With the cursor at (100, 100) and a line height of 16, the tooltip starts at x = 100,
    // y = 117.
    if (font && width <= lineHeight && anchor.bottom - anchor.top <= lineHeight)
        anchor = RECT{cursor.x, cursor.y + lineHeight, cursor.x + 1, cursor.y + lineHeight + 1};
    else
        anchor = RECT{cursor.x, anchor.top, cursor.x + width, anchor.bottom};

    if (ZPWND* tipWindow = Window(m_tooltipIndex))
    {
        RECT r = tipWindow->GetWindowRect();
        if (r.left != anchor.left || r.right != anchor.right)
            MoveWindowByIndex(m_tooltipIndex, anchor.left, anchor.bottom);
        // The owner's style, if it has one, goes before the general tooltip style; ApplyStyle
        // returns early when the style is already on.
        const CString& style = !owner->ownTooltipStyle.IsEmpty() ? owner->ownTooltipStyle : m_tooltipStyle;
        if (!style.IsEmpty())
            ApplyStyle(m_tooltipIndex, style.GetText(), 1.0f);
    }
    else
    {
        int32_t created = CreateWindow("text", tip.GetText(), WNDFLAG_BORDER, anchor.left, anchor.bottom, 256, 25, 0);
        ZPWND* made = Window(created);
        if (!made)
            return;
        m_tooltipIndex = created;
        // Shown once the tooltip timer reaches the delay (the standard
        // window's drawing counts it).
        if (auto* delayed = dynamic_cast<ZPWNDSTD*>(made))
            delayed->delayedShow = 1;
        // A timer already past the delay starts over, so the new tooltip waits as well; one still
        // counting is left to run.
        if (s_tooltipTimer > GetTooltipDelay())
            s_tooltipTimer = 0.0f;
        made->backShadow = 1;
        if (!m_tooltipStyle.IsEmpty())
            ApplyStyle(created, m_tooltipStyle.GetText(), 1.0f);
        // Sent after the style has been applied, so these two colours replace the ones the style
        // set.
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

    // Looked up again, since styling and messages may have run code that removed the window.
    ZPWND* tipWindow = Window(m_tooltipIndex);
    if (!tipWindow)
        return;
    RECT r = tipWindow->GetWindowRect();
    RECT start = r;
    RECT screen;
    GetVirtualScreenRect(&screen);
    // Moves the whole rectangle, so its size is kept. The corrections work on r, and the window
    // itself is moved once at the end if the result differs from start.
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
    // Keeps a 32 by 32 area at the cursor free by moving down: with the cursor at y = 500 and the
    // top at 480 the shift is 52, giving 532. The checks after it can move the tooltip again, so
    // their order matters.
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

// Finds a height for a box of fixed aspect by adding one line at a time until the text wrapped to
// the matching width is lower than the box. With lines of 20 and aspect 2, a text needing 60 at
// width 40 and 40 at width 80 goes on to height 60, since an equal height still counts as too
// tall.
int32_t FitTextHeight(int32_t lineHeight, float aspect, size_t textLength, int32_t (*measure)(void*, int32_t),
                      void* user)
{
    if (lineHeight <= 0)
        return 0;
    int32_t n = lineHeight;
    // One character a line is the tallest layout there is.
    const int64_t tallest = int64_t(textLength + 1) * lineHeight;
    // The limit ends the loop even if measure never falls below n: three characters at 20 a line
    // give a limit of 80, so n stops at 100 at the latest.
    while (int64_t(n) <= tallest && measure(user, int32_t(float(n) * aspect)) >= n)
        n += lineHeight;
    return n;
}

namespace {

// Carries the font and text through the untyped user pointer. Both are borrowed and needed just
// while FitTextHeight runs.
struct FitMeasure
{
    ZP_FONTX* font;
    const char* text;
};

int32_t MeasureFit(void* user, int32_t width)
{
    auto* m = static_cast<FitMeasure*>(user);
    return m->font->DrawTextBox(0, 0, m->text, width, 0, 0, 0xFFFFFFFFu, false, false, nullptr);
}

} // namespace

// Keeps the left and top edges and sets the other two, with aspect as width over height: a height
// of 60 and aspect 2 give 120 by 60. On failure the rectangle is untouched.
bool GuiManager::FitTextRect(RECT* rect, const char* text, const char* fontName, float aspect)
{
    if (!rect || !g_graphics)
        return false;
    ZP_FONTX* font = g_graphics->CreateFont(fontName);
    if (!font)
        return false;
    const int32_t h = int32_t(font->GetLineHeight());
    FitMeasure m{font, text ? text : ""};
    const int32_t n = FitTextHeight(h, aspect, std::strlen(m.text), MeasureFit, &m);
    rect->right = rect->left + int32_t(float(n) * aspect);
    rect->bottom = rect->top + n;
    g_graphics->ReleaseFont(font);
    return true;
}
