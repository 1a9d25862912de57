// The choice window and the message window.

#include "gui/zp_wnddialog.h"

#include "graphics/zp_font.h"
#include "graphics/zp_font_list.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "gui/zp_wndtext.h"
#include "Headers/igui.h"

#include <cstring>

namespace {

// Keeps two kinds of prompt. An option window collects texts through message 1000, measures each
// once into a hit rectangle stacked under the last, and later compares mouse points with those
// rectangles to recolour options and to notify of presses. The message window is instead assembled
// from stock windows and tracked in one shared record, s_message, which ShowMessageWindow fills,
// GetMessageWindow checks by uid and the button callback empties.
ZPWND* CreateDialog()
{
    return new zpwnddialog;
}
const WindowClassRegistrar s_dialogRegistrar("zpwnddialog", CreateDialog);

// Prefers the text font to the caption font and makes the choice current before returning it, so
// measuring and drawing use the same font. With neither set, the current font is returned.
ZP_FONTX* FontOf(ZPWND& window)
{
    if (!g_graphics)
        return nullptr;
    ZP_FONTX* font = window.textFont ? window.textFont : window.captionFont;
    if (font)
        g_graphics->SetCurrentFont(font);
    return g_graphics->GetCurrentFont();
}

// The message window: one at a time.
struct MessageWindowState
{
    ZPUID uid;   // the window by uid: an index may name another window later
    int32_t window = 0;
    int32_t text = 0;
    int32_t owner = 0;
    int32_t value = 0;
};
MessageWindowState s_message;

intptr_t MessageWindowCallback(int32_t index, uint32_t message, intptr_t wparam, intptr_t)
{
    (void)index;
    if (message != WNDMSG_CLICKED || !g_gui)
        return 0;
    if (wparam != 1001 && wparam != 1005 && wparam != 1006)
        return 0;
    // Window and owner are read out before the record is cleared, and the record is cleared before
    // the destroy message, so code run by the destruction already finds no message window open.
    int32_t window = GetMessageWindow();
    int32_t owner = s_message.owner;
    s_message = MessageWindowState{};
    if (window > 0)
        g_gui->SendMessageByIndex(window, WNDMSG_DESTROY, 0, 0);
    g_gui->SetActiveWindowByIndex(owner, 1);
    return 0;
}

} // namespace

RECT DialogOptionRect(const RECT& client, int32_t margin, int32_t width, int32_t height, const RECT* previous)
{
    // For client (10, 20, 210, 120), margin 5, width 195 and height 16 the first option gets (5,
    // 20, 200, 36).
    if (!previous)
        return RECT{client.left - margin, client.top, client.left + width - margin, client.top + height};
    return RECT{previous->left + margin, previous->top + height, previous->right + margin, previous->bottom + height};
}

zpwnddialog::zpwnddialog() = default;

intptr_t zpwnddialog::AddOption(const char* optionText)
{
    if (!optionText)
        return 0;
    DialogOption option;
    option.text = optionText;
    option.colour = normalColour;
    const int32_t margin = textOffsetX;
    const int32_t width = (clientRect.right - clientRect.left) - margin;
    int32_t height = 0;
    // Measured with the same width, indent and block mode that DrawOptions passes; without a font
    // the height stays 0.
    if (ZP_FONTX* font = FontOf(*this))
        height = font->DrawTextBox(margin, 0, optionText, width, firstLineIndent, blockMode, option.colour, false,
                                   false, nullptr);
    // Fixed here from the present client area and not recomputed later. The pointer to the last
    // element is used up before push_back, which may move the elements.
    option.hit = DialogOptionRect(clientRect, margin, width, height, options.empty() ? nullptr : &options.back().hit);
    options.push_back(option);
    return intptr_t(std::strlen(optionText));
}

void zpwnddialog::Hover(int32_t x, int32_t y)
{
    for (size_t k = 0; k < options.size(); ++k)
        if (IsPointInRect(options[k].hit, x, y))
        {
            if (int32_t(k) != hovered)
            {
                options[k].colour = hoverColour;
                if (hovered >= 0 && size_t(hovered) < options.size())
                    options[size_t(hovered)].colour = normalColour;
                hovered = int32_t(k);
            }
            return;
        }
    // The bounds test is needed because hovered can be an index the list does not have, such as
    // its initial 0 while there are no options.
    if (hovered >= 0 && size_t(hovered) < options.size())
        options[size_t(hovered)].colour = normalColour;
    hovered = -1;
}

void zpwnddialog::DrawOptions()
{
    if (!g_graphics || !shown)
        return;
    int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
    ZP_FONTX* font = FontOf(*this);
    g_graphics->ClipRectPush(clientRect);
    const int32_t margin = textOffsetX;
    const int32_t width = (clientRect.right - clientRect.left) - margin;
    int32_t y = clientRect.top + 14;
    // y advances by the height returned for each paragraph: from 34, heights 16 and 32 put the
    // third option at 82.
    for (const DialogOption& option : options)
        if (font)
            y += font->DrawTextBox(clientRect.left + margin, y, option.text.GetText(), width, firstLineIndent,
                                   blockMode, option.colour, false, true, nullptr);
    g_graphics->ClipRectPop();
    g_graphics->EndTechnique("diffuse_fill", handle);
}

intptr_t zpwnddialog::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (flagA)
        return 0;
    switch (message)
    {
    case WNDMSG_DRAW:
        DrawFrame(wparam, lparam);
        DrawOptions();
        return 0;
    case 67:
        // Options copy this colour when added, so existing ones keep the old colour until Hover
        // sets them back to normal.
        normalColour = uint32_t(wparam);
        return 0;
    case 68:
        hoverColour = uint32_t(wparam);
        return 0;
    case 1000:
        return AddOption(reinterpret_cast<const char*>(wparam));
    case 1007:
        // An index in range replaces only the text, keeping colour and hit rectangle; another
        // index, negative included, appends the text as message 1000 does.
        if (wparam >= 0 && size_t(wparam) < options.size())
        {
            options[size_t(wparam)].text = lparam ? reinterpret_cast<const char*>(lparam) : "";
            return 0;
        }
        return WindowProc(1000, lparam, 0);
    case WNDMSG_LBUTTONDOWN:
    {
        const int32_t x = int32_t(wparam), y = int32_t(lparam);
        // -1 means outside the client area. A 0 can be the first option or a miss, so the notice,
        // sent only for a hit, tells them apart.
        if (!IsPointInRect(clientRect, x, y))
            return -1;
        for (size_t k = 0; k < options.size(); ++k)
            if (IsPointInRect(options[k].hit, x, y))
            {
                Notify(WNDMSG_LBUTTONDOWN, id, intptr_t(k));
                return intptr_t(k);
            }
        return 0;
    }
    case WNDMSG_MOUSEMOVE:
        if (hoverTracking)
            Hover(int32_t(wparam), int32_t(lparam));
        return StandardProc(message, wparam, lparam);
    default:
        return StandardProc(message, wparam, lparam);
    }
}

int32_t ShowMessageWindow(const char* text, const char* title, int32_t owner, int32_t value, uint8_t noButton)
{
    if (!g_gui)
        return 0;
    int32_t width = 100;
    if (text && *text && g_graphics && g_graphics->GetFontList())
        if (ZP_FONTX* font = g_graphics->GetFontList()->GetStdFont(0))
            width += int32_t(font->GetTextWidth(text));
    if (int32_t open = GetMessageWindow(); open > 0)
        g_gui->DestroyWindowByIndex(open);
    // The owner is stored before creation but the window only after it, so a failed creation
    // leaves window 0 and GetMessageWindow reports none.
    s_message = MessageWindowState{};
    s_message.owner = owner;
    int32_t window = g_gui->CreateWindow("zpwndstd", title ? title : "", 0x33, 0, 0, width, 100, 0);
    if (window <= 0)
        return 0;
    RECT client{};
    g_gui->GetClientRectByIndex(window, &client);
    int32_t textWindow =
        g_gui->CreateWindow("text", text ? text : "", 0, 0, 0, client.right - client.left, 64, window);
    g_gui->SendMessageByIndex(textWindow, 9000, 1, 0);
    if (!noButton)
    {
        // In a client area 180 wide the button spans 100 to 170, ending 10 short of the right
        // edge.
        int32_t button = g_gui->CreateWindow("button", "Ok", 0x2, (client.right - client.left) - 80, 50, 70, 20,
                                             window);
        // 1001 is one of the three values MessageWindowCallback accepts as the wparam of a click.
        g_gui->SendMessageByIndex(button, 4003, 1001, 0);
        g_gui->SetCallbackByIndex(button, MessageWindowCallback, 0);
    }
    s_message.window = window;
    g_gui->GetWindowUid(&s_message.uid, window);
    s_message.text = textWindow;
    s_message.value = value;
    return window;
}

int32_t GetMessageWindow()
{
    if (!s_message.window || !g_gui)
        return 0;
    // If the uid no longer leads to the stored index, the whole record is emptied, owner and value
    // with it, and 0 is returned.
    ZPUID uid = s_message.uid;
    if (g_gui->GetWindowIndex(&uid) != s_message.window)
        s_message = MessageWindowState{};
    return s_message.window;
}

int32_t GetMessageWindowValue()
{
    // No uid check is made here; calling GetMessageWindow first empties the record of a window
    // that is gone, after which this gives 0.
    return s_message.value;
}
