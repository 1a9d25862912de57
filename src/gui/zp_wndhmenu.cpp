// The menu bar: titles laid out from the left edge, each opening a popup
// menu of its commands under it.

#include "gui/zp_wndhmenu.h"

#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "Headers/igui.h"

#include <strings.h>

namespace {

// Keeps a horizontal bar of titles and shows one popup menu at a time for the title being pressed
// or hovered. Message 12 adds a title with an empty command list and message 14 adds a command to
// a title's list, the two vectors being matched by index. Mouse messages run HitTitle and pass the
// title and its rectangle to OpenMenu, which creates a "menu" window and copies the commands into
// it by messages. The popup is remembered by index and uid until ClosePopup or the
// destroyed-window message resets that state.
ZPWND* CreateMenuBar()
{
    return new ZPWNDHMENU;
}
const WindowClassRegistrar s_menuBarRegistrar("hmenu", CreateMenuBar);

// Width of a text in the standard font 0; 0 without a graphics service.
int32_t TextWidth(const CString& text)
{
    if (!g_graphics || text.IsEmpty())
        return 0;
    // The width is measured in whichever font is current, so font 0 is selected first. Draw
    // selects the same font, which keeps drawn titles and their hit areas in step.
    g_graphics->SelectStdFont(0);
    // Passing the title as an argument of "%s" keeps a percent sign in it from being read as a
    // format.
    return g_graphics->GetTextWidth("%s", text.GetText());
}

const char* MenuTextArg(intptr_t value)
{
    return reinterpret_cast<const char*>(value);
}

} // namespace

ZPWNDHMENU::ZPWNDHMENU()
{
    typeName = "ZPWNDHMENU";
    catchAll = 1;
}

ZPWNDHMENU::~ZPWNDHMENU()
{
    // OpenMenu may hang the popup on the bar's parent instead of the bar, so it is closed here
    // explicitly.
    ClosePopup();
    if (g_gui)
        g_gui->RemoveDestroyListener(index, 0);
}

void ZPWNDHMENU::ClosePopup()
{
    // The popup is checked by its uid: a popup closed by a command choice
    // leaves its index to the next window the manager makes.
    if (openPopup && g_gui && g_gui->GetWindowIndex(&openPopupUid) == openPopup)
        g_gui->DestroyWindowByIndex(openPopup);
    // These are reset even when no window was destroyed, so a repeated call finds nothing to
    // close.
    openPopup = 0;
    openPopupUid = ZPUID();
    openTitle = -1;
    popupOpen = 0;
}

void ZPWNDHMENU::SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint)
{
    ZPWND::SetWindowPos(x, y, width, height, repaint);
}

// The bar starts with 8 pixels and each title adds its width plus 8: titles 30 and 40 wide give 8
// + 38 + 48 = 94. HitTitle and Draw step by the same amounts, so the spacing must change in all
// three together.
int32_t ZPWNDHMENU::GetBarWidth()
{
    int32_t width = 8;
    for (const CString& title : titles)
        width += TextWidth(title) + 8;
    return width;
}

// Walks the titles from the left edge and returns the first one containing the point. With widths
// 30 and 40, title 0 spans 8 to 38 and title 1 spans 46 to 86; the gaps between them belong to no
// title. On a miss titleRect is left as the caller set it.
int32_t ZPWNDHMENU::HitTitle(int32_t x, int32_t y, RECT* titleRect)
{
    if (y < windowRect.top || y > windowRect.bottom)
        return -1;
    int32_t at = 8;
    for (size_t i = 0; i < titles.size(); ++i)
    {
        int32_t w = TextWidth(titles[i]);
        RECT r{windowRect.left + at, windowRect.top, windowRect.left + at + w, windowRect.bottom};
        if (IsPointInRect(r, x, y))
        {
            if (titleRect)
                *titleRect = RECT{r.left - clientRect.left, 0, r.right - clientRect.left, r.bottom - r.top};
            return int32_t(i);
        }
        at += w + 8;
    }
    return -1;
}

// Replaces the open popup with the given title's menu. Asking for the title already open does
// nothing, and an index outside the titles, such as the -1 of a miss, just closes the old popup.
void ZPWNDHMENU::OpenMenu(int32_t title, const RECT& titleRect)
{
    if (!g_gui || (popupOpen && title == openTitle))
        return;
    ClosePopup();
    if (title < 0 || size_t(title) >= titles.size())
        return;
    // Moving left by 8 undoes the margin in front of the title: title 0 starts at 8, so its popup
    // opens at x 0 when the window and client share a left edge.
    int32_t x = titleRect.left - 8, y;
    int32_t popupParent;
    if (parent != 0 && g_gui->IsWindowByIndex(parent))
    {
        popupParent = parent;
        // A parent that answers with nonzero gets y from titleRect.top, which HitTitle sets to 0;
        // otherwise the popup starts below the bar's client height.
        y = g_gui->SendMessageByIndex(parent, WNDMSG_HASCAPTION, 0, 0) ? titleRect.top
                                                                       : clientRect.bottom - clientRect.top;
    }
    else
    {
        popupParent = index > 0 ? index : 0;
        y = titleRect.bottom;
    }
    int32_t popup = g_gui->CreateWindow("menu", "popup", WNDFLAG_BORDER, x, y, 200, 200, popupParent);
    // ClosePopup has already cleared the popup fields, so a failed creation leaves the bar with no
    // open title.
    if (!popup)
        return;
    g_gui->SetCallbackByIndex(popup, callback, 0);
    const MenuCommandList& list = *commands[size_t(title)];
    for (size_t i = 0; i < list.texts.size(); ++i)
    {
        // Message 14 stores a null text as "%" with id -1. Both are tested, so a command with text
        // "%" and another id is still sent as a command.
        bool separator = list.ids[i] == -1 && list.texts[i] == "%";
        g_gui->SendMessageByIndex(popup, 1000, separator ? 0 : intptr_t(list.texts[i].GetText()), list.ids[i]);
        // The popup's messages 19 and 51 get the entry's position here, not its id, which relies
        // on the entries being added in list order.
        g_gui->SendMessageByIndex(popup, 19, intptr_t(i), list.flags[i]);
        if (list.values[i])
            g_gui->SendMessageByIndex(popup, 51, intptr_t(i), list.values[i]);
    }
    g_gui->SendMessageByIndex(popup, 39, 0, 0);
    openPopup = popup;
    g_gui->GetWindowUid(&openPopupUid, popup);
    openTitle = title;
    popupOpen = 1;
    // Lets WNDMSG_WINDOWDESTROYED reset the bar when the popup goes away by other means than
    // ClosePopup.
    g_gui->AddDestroyListener(index, 0);
    g_gui->SetActiveWindowByIndex(popup, 0);
}

void ZPWNDHMENU::Draw()
{
    if (!g_graphics)
        return;
    if (stdBackground)
    {
        g_graphics->SetTexture(nullptr, 0);
        drawTechniqueState = g_graphics->BeginTechnique("diffuse_fill", drawTechniqueState);
        g_graphics->DrawTexturedRect(windowRect, backColour, nullptr);
        drawTechniqueState = g_graphics->EndTechnique("diffuse_fill", drawTechniqueState);
    }
    g_graphics->SelectStdFont(0);
    ZP_FONTX* font = g_graphics->GetCurrentFont();
    g_graphics->ClipRectPush(clientRect);
    int32_t at = 8;
    for (size_t i = 0; i < titles.size(); ++i)
    {
        if (font)
            font->DrawText(windowRect.left + at, windowRect.top, titles[i].GetText(),
                           int32_t(i) == hoveredTitle ? 0xFF000000u : 0xFFFFFFFFu, false, false);
        at += TextWidth(titles[i]) + 8;
    }
    // The window's own text is set against the right edge with 8 pixels to spare.
    if (!text.IsEmpty() && font)
        font->DrawText(clientRect.right - TextWidth(text) - 8, windowRect.top, text.GetText(), 0xFF000000u, false,
                       false);
    g_graphics->ClipRectPop();
}

// Cases that break go on to BroadcastMessage at the end, while cases that return stop the message
// here.
intptr_t ZPWNDHMENU::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (flagA)
        return 0;
    switch (message)
    {
    case WNDMSG_DRAW:
        if (shown)
            Draw();
        break;
    case 1: case 3: case 4: case 7: case 16: case 18: case 21: case 22: case 23: case 24: case 25: case 26:
    case 27: case 30: case 31: case 32: case 33: case 34: case 36: case 37: case 38: case 43: case 45: case 46:
    case 66: case 73: case 74: case 75: case 76:
        return ZPWND::WindowProc(message, wparam, lparam);
    case 12:
        if (!wparam)
            return -1;
        titles.emplace_back(MenuTextArg(wparam));
        // The list is pushed together with the title so that one index serves both; that index is
        // returned for use in message 14.
        commands.push_back(std::make_unique<MenuCommandList>());
        return intptr_t(titles.size() - 1);
    case 14:
    {
        size_t title = size_t((uint32_t(lparam) >> 16) & 0xFFFFu);
        if (title >= commands.size())
            return 0;
        MenuCommandList& list = *commands[title];
        // The high word of lparam is the title and the low word a signed id: 0x00020005 adds id 5
        // to title 2, and a low word of 0xFFFF gives -1.
        int32_t commandId = wparam ? int32_t(int16_t(lparam & 0xFFFF)) : -1;
        list.texts.emplace_back(wparam ? MenuTextArg(wparam) : "%");
        // The four vectors are indexed in parallel, so every added command must extend all of
        // them.
        list.ids.push_back(commandId);
        list.flags.push_back(0);
        list.values.push_back(0);
        if (callback)
            callback(index, 9701, commandId, GetBarWidth());
        return intptr_t(list.texts.size() - 1);
    }
    case 19:
        // Matches by command id across all titles. A popup already open keeps its old flags,
        // because OpenMenu copies them when it fills the popup.
        for (auto& list : commands)
            for (size_t i = 0; i < list->ids.size(); ++i)
                if (list->ids[i] == int32_t(wparam))
                    list->flags[i] = lparam != 0;
        break;
    case 20:
        for (auto& list : commands)
            for (size_t i = 0; i < list->ids.size(); ++i)
                if (list->ids[i] == int32_t(wparam))
                    return list->flags[i];
        return 0;
    case WNDMSG_WINDOWDESTROYED:
        if (openPopup && int32_t(wparam) == openPopup)
        {
            openPopup = 0;
            openPopupUid = ZPUID();
            openTitle = -1;
            popupOpen = 0;
            pressed = 0;
        }
        break;
    case 51:
    {
        // Here the low word is the command's position in its list, not its id.
        size_t title = size_t((uint32_t(lparam) >> 16) & 0xFFFFu), command = size_t(lparam & 0xFFFF);
        if (title < commands.size() && command < commands[title]->values.size())
            commands[title]->values[command] = int32_t(wparam);
        break;
    }
    case 52:
        for (size_t i = 0; i < titles.size(); ++i)
            if (!titles[i].IsEmpty() && wparam && strcasecmp(titles[i].GetText(), MenuTextArg(wparam)) == 0)
                return intptr_t(i);
        return -1;
    case 53:
        if (size_t(wparam) < commands.size())
            *commands[size_t(wparam)] = MenuCommandList{};
        break;
    case 65:
    {
        size_t title = size_t((uint32_t(lparam) >> 16) & 0xFFFFu), command = size_t(lparam & 0xFFFF);
        if (wparam && title < commands.size() && command < commands[title]->texts.size())
            commands[title]->texts[command] = MenuTextArg(wparam);
        break;
    }
    case 106:
        if (size_t(wparam) < titles.size())
            titles.erase(titles.begin() + wparam);
        break;
    case 112:
        for (size_t i = 0; i < titles.size(); ++i)
            if (strcasecmp(titles[i].GetText(), wparam ? MenuTextArg(wparam) : "") == 0)
                return intptr_t(i);
        return -1;
    case WNDMSG_LBUTTONDOWN:
    {
        int32_t x = int32_t(wparam), y = int32_t(lparam);
        if (!IsPointInRect(windowRect, x, y))
        {
            pressed = 0;
            if (popupOpen && g_gui)
                g_gui->SendMessageByIndex(openPopup, WNDMSG_LBUTTONDOWN, x, y);
            break;
        }
        pressed = 1;
        // An open popup can overlap the bar; a press inside its client area is not taken as a
        // press on a title.
        if (popupOpen && g_gui)
        {
            RECT popupClient{};
            if (g_gui->GetClientRectByIndex(openPopup, &popupClient) && IsPointInRect(popupClient, x, y))
                break;
        }
        RECT titleRect{};
        hoveredTitle = HitTitle(x, y, &titleRect);
        // With a popup open, a press between titles matches neither branch and leaves the popup as
        // it is.
        if (!popupOpen || (hoveredTitle >= 0 && hoveredTitle != openTitle))
            OpenMenu(hoveredTitle, titleRect);
        else if (hoveredTitle == openTitle)
        {
            pressed = 0;
            if (g_gui)
                g_gui->SendMessageByIndex(openPopup, WNDMSG_LBUTTONDOWN, x, y);
        }
        break;
    }
    case WNDMSG_MOUSEMOVE:
    {
        if (!g_graphics)
            break;
        int32_t x = int32_t(wparam), y = int32_t(lparam);
        int32_t previous = hoveredTitle;
        RECT titleRect{};
        hoveredTitle = HitTitle(x, y, &titleRect);
        // Movement switches between menus but does not open the first one, since both branches
        // need popupOpen.
        if (pressed && popupOpen && hoveredTitle >= 0 && hoveredTitle != previous)
            OpenMenu(hoveredTitle, titleRect);
        else if (IsPointInRect(windowRect, x, y) && popupOpen && hoveredTitle >= 0 && hoveredTitle != openTitle)
            OpenMenu(hoveredTitle, titleRect);
        break;
    }
    case 9700:
        return GetBarWidth();
    default:
        break;
    }
    BroadcastMessage(message, wparam, lparam);
    return 0;
}
