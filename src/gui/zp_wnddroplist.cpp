// The drop list: items, the popup list box and its closing, the press and
// the drawing of the field with its drop button.

#include "gui/zp_wnddroplist.h"

#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "Headers/igui.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{

// Lets the user pick one of a list of texts through a field that creates a separate list box on
// demand. Press opens that box with OpenPopup, which sends it the items and records the pair in
// the global g_guiPopup; messages 1023 and 1039 then choose a row through Choose, which sets the
// text and notifies. Press, 1039 and the close message defer the closing: they raise closePending,
// and the next call of WindowProc destroys the popup. PopupCallback routes presses and releases
// from the popup to s_last, the drop list that last handled a message.
ZPWND* CreateDropList()
{
    return new ZPWNDDROPLIST;
}
const WindowClassRegistrar s_dropListRegistrar("droplist", CreateDropList);

intptr_t PopupCallback(int32_t, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // Presses and releases outside the popup carry the point; the standard
    // window's own press notice carries a record's address instead.
    constexpr intptr_t kFar = intptr_t(1) << 20;
    const bool point = wparam > -kFar && wparam < kFar && lparam > -kFar && lparam < kFar;
    if ((message == WNDMSG_LBUTTONDOWN || message == WNDMSG_LBUTTONUP) && point && ZPWNDDROPLIST::s_last)
        return g_gui ? g_gui->DispatchMessage(ZPWNDDROPLIST::s_last->index, message, wparam, lparam) : 0;
    return 0;
}

// Takes the pointer by reference so that the member itself becomes null and a second call releases
// nothing.
void ReleaseDropListTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

const char* Text(intptr_t value)
{
    return value ? reinterpret_cast<const char*>(value) : nullptr;
}

} // namespace

ZPWNDDROPLIST::ZPWNDDROPLIST()
{
    typeName = "ZPWNDDROPLIST";
    highlighted = 0;
    invBorder = 1;
    backColour = 0xffdfdfdfu;
}

ZPWNDDROPLIST::~ZPWNDDROPLIST()
{
    items.clear();
    ReleaseDropListTexture(popupSelectionTexture);
    DestroyPopup();
    // The two globals hold this window's index and address; both are cleared so that a later press
    // or popup callback does not reach a destroyed window.
    if (g_guiPopup.window == index)
        g_guiPopup = GuiPopupState{};
    if (s_last == this)
        s_last = nullptr;
}

void ZPWNDDROPLIST::DestroyPopup()
{
    // The index is tested first because the popup may already have been destroyed elsewhere. popup
    // becomes -1 in either case, but g_guiPopup is left to the caller.
    if (popup >= 0 && g_gui && g_gui->IsWindowByIndex(popup))
    {
        g_gui->RemoveTooltipWindow(popup);
        g_gui->DestroyWindowByIndex(popup);
    }
    popup = -1;
}

void ZPWNDDROPLIST::SetFont(const char* name)
{
    ZPWNDSTD::SetFont(name);
    // Message 1041 stores the name for the next popup; OpenPopup reads it, so a popup already open
    // is not changed by it. A null name leaves the stored one.
    WindowProc(1041, reinterpret_cast<intptr_t>(name), 0);
}

void ZPWNDDROPLIST::SelectIndex(intptr_t row)
{
    // Sends no notice of its own. A row outside the list, such as -1, clears both index and text.
    if (row >= 0 && row < intptr_t(items.size()))
    {
        selected = int32_t(row);
        SetText(items[size_t(row)].GetText());
    }
    else
    {
        selected = -1;
        SetText("");
    }
}

void ZPWNDDROPLIST::Choose(intptr_t row)
{
    // Unlike in SelectIndex, a bad row or a closed popup changes nothing. A valid row notifies
    // twice: 1023 with the text and 1028 with the row.
    if (popup < 0 || row < 0 || row >= intptr_t(items.size()))
        return;
    selected = int32_t(row);
    SetText(items[size_t(row)].GetText());
    Notify(1023, id, reinterpret_cast<intptr_t>(text.GetText()));
    Notify(1028, id, row);
}

RECT ZPWNDDROPLIST::OpenPopup()
{
    RECT parentClient{};
    if (ZPWND* p = g_gui ? g_gui->GetWindowPtrByIndex(parent) : nullptr)
        parentClient = p->GetClientRect();
    highlighted = 1;
    int32_t width = windowRect.right - windowRect.left;
    if (g_graphics)
    {
        if (textFont)
            g_graphics->SetCurrentFont(textFont);
        if (ZP_FONTX* font = g_graphics->GetCurrentFont())
            for (const CString& item : items)
                width = std::max(width, int32_t(font->GetTextWidth(item.GetText())));
    }
    // Coordinates are relative to the parent's client area and keep the right edges in line. With
    // a field from 200 to 300, a widest item of 140, a parent client left of 20 and textOffsetX 4,
    // x is 144 and the right edge 280, which is 300 - 20.
    const int32_t x = windowRect.right - width - parentClient.left + textOffsetX;
    const int32_t y = windowRect.bottom - borderWidth - parentClient.top;
    // Height 0 in every case: the popup grows with its rows, and one that
    // would start below the screen is cut at the screen's bottom by the list.
    RECT r{x, y, x + width - textOffsetX, y};
    if (!g_gui)
        return r;
    const int32_t self = index;
    popup = g_gui->CreateWindow("list", "", 0x202, r.left, r.top, r.right - r.left, 0, parent);
    // window names the drop list and related the list box; Press depends on this when it looks up
    // the owner of an open popup.
    g_guiPopup.window = self;
    g_guiPopup.related = popup;
    if (!popupStyle.IsEmpty())
        g_gui->ApplyStyle(popup, popupStyle.GetText(), 1.0f);
    g_gui->SendMessageByIndex(popup, 1050, 0, 0);
    g_gui->SendMessageByIndex(popup, 1056, 1, 0);
    if (!popupFont.IsEmpty())
        g_gui->SetFontByIndex(popup, popupFont.GetText());
    if (popupSelectionTexture)
        g_gui->SendMessageByIndex(popup, 1045, reinterpret_cast<intptr_t>(popupSelectionTexture), 0);
    g_gui->SendMessageByIndex(popup, 1021, 0, 0);
    g_gui->SendMessageByIndex(popup, 1022, self, 0);
    g_gui->SendMessageByIndex(popup, 1024, 1, 0);
    g_gui->AddTooltipWindow(popup);
    g_gui->SetActiveWindowByIndex(popup, 1);
    if (ZPWND* w = g_gui->GetWindowPtrByIndex(popup))
        w->SetCallback(PopupCallback, 0);
    for (const CString& item : items)
        g_gui->SendMessageByIndex(popup, 1000, reinterpret_cast<intptr_t>(item.GetText()), 0);
    // Sent after the rows, since it refers to one of them by index.
    g_gui->SendMessageByIndex(popup, 1011, selected, 0);
    // 1036 goes out only when the rows do not fit: 12 rows of 16 make 192, more than a popup 160
    // high.
    if (ZPWND* w = g_gui->GetWindowPtrByIndex(popup))
        if (w->lineHeight * int32_t(items.size()) > w->windowRect.bottom - w->windowRect.top)
            g_gui->SendMessageByIndex(popup, 1036, 1, selected);
    // The popup gets the focus, then the field is made active again in place of the popup
    // activated above.
    g_gui->SetFocusByIndex(popup);
    g_gui->SetActiveWindowByIndex(self, 1);
    return r;
}

intptr_t ZPWNDDROPLIST::Press(int32_t x, int32_t y)
{
    if (!disabled)
        Notify(2011, x, y);
    // Another drop list's popup is closed before this one can open, even when this field is
    // disabled. The cast passes over a popup owner of another class.
    if (g_gui && g_guiPopup.window != index && g_gui->IsWindowByIndex(g_guiPopup.window))
        if (auto* other = dynamic_cast<ZPWNDDROPLIST*>(g_gui->GetWindowPtrByIndex(g_guiPopup.window)))
        {
            other->DestroyPopup();
            g_guiPopup = GuiPopupState{};
        }
    if (disabled)
        return 0;
    const POINT point{x, y};
    if (popup < 0 && IsPointInWindow(point))
    {
        OpenPopup();
        return 1;
    }
    // A press inside the open list answers 0 and changes nothing here; with no popup and a point
    // outside the field, the standard window handles it.
    ZPWND* list = popup >= 0 && g_gui ? g_gui->GetWindowPtrByIndex(popup) : nullptr;
    if (list && list->IsPointInWindow(point))
        return 0;
    if (popup < 0)
        return StandardProc(WNDMSG_LBUTTONDOWN, x, y);
    // Reached with the popup open and the press outside it, the field included, so a second press
    // on the field closes it. The destruction waits for the next message because this call may
    // come from the popup's own PopupCallback.
    highlighted = 0;
    closePending = 1;
    if (!text.IsEmpty())
        Notify(1500, id, reinterpret_cast<intptr_t>(text.GetText()));
    if (g_gui)
    {
        g_gui->SetActiveWindowByIndex(-1, 1);
        const int32_t top = g_gui->GetTopWindowAt(x, y);
        if (top > 0 && top != index)
            g_gui->SendMessageByIndex(top, 1021, x, y);
    }
    return 1;
}

void ZPWNDDROPLIST::Draw()
{
    // Done before the visibility test, so that a field being hidden passes its state on to the
    // open popup too.
    if (popup >= 0 && g_gui && g_gui->IsWindowByIndex(popup))
        g_gui->ShowWindowByIndex(popup, shown ? 0 : 2);
    if (!shown)
        return;
    DrawFrame(0, 0);
    if (!g_graphics)
        return;
    g_graphics->ClipRectPush(clientRect);
    if (textFont)
        g_graphics->SetCurrentFont(textFont);
    if (ZP_FONTX* font = g_graphics->GetCurrentFont())
    {
        const uint32_t colour = (disabled || fade > 0.0f) ? 0xff373737u : 0xff000000u;
        const int32_t h = clientRect.bottom - clientRect.top;
        const int32_t ty = clientRect.top + std::abs(h - lineHeight) / 2 + textOffsetY;
        int32_t t = g_graphics->BeginTechnique("font", -1);
        font->DrawText(clientRect.left + textOffsetX + 4, ty, text.GetText(), colour, false, false);
        g_graphics->EndTechnique("font", t);
    }
    if (iconsTexture)
    {
        const float full[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        const float* uv = full;
        const RECT& c = clientRect;
        // The offsets are x, y, width and height from the client corner: 80, 2, 16, 16 at (10, 10)
        // give (90, 12, 106, 28).
        if (customButtonRect)
            buttonRect =
                RECT{c.left + buttonOffsets[0], c.top + buttonOffsets[1], c.left + buttonOffsets[0] + buttonOffsets[2],
                     c.top + buttonOffsets[1] + buttonOffsets[3]};
        else if (customButtonTexture)
            buttonRect = RECT{c.right + 5 - (c.bottom - c.top), c.top, c.right + 5, c.bottom};
        else
        {
            // For client (0, 0, 100, 20) side is 22 and the button (80, 0, 102, 20); clipping cuts
            // what passes the client's right edge. Only this case uses one cell of the icon
            // texture instead of the whole.
            const RECT g{c.left, c.top - 1, c.right + 1, c.bottom + 1};
            const int32_t side = g.bottom - g.top;
            buttonRect = RECT{g.right - side + 1, g.top + 1, g.right + 1, g.bottom - 1};
            uv = g_stdIconCells[7];
        }
        g_graphics->SetTexture(iconsTexture, 0);
        int32_t t = g_graphics->BeginTechnique("ialpha", -1);
        g_graphics->DrawTexturedRect(buttonRect, 0xffffffffu, uv);
        g_graphics->EndTechnique("ialpha", t);
    }
    g_graphics->ClipRectPop();
}

intptr_t ZPWNDDROPLIST::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // Runs before the flagA test, so the deferred close is carried out by whatever message comes
    // next, even one that is then ignored. The flag is cleared first so that messages sent from
    // here do not start the close again.
    if (closePending)
    {
        closePending = 0;
        if (popup >= 0 && g_gui && g_gui->IsWindowByIndex(popup))
        {
            g_gui->RemoveTooltipWindow(popup);
            g_gui->SendMessageByIndex(popup, WNDMSG_DESTROY, 0, 0);
        }
        popup = -1;
        if (g_guiPopup.window == index)
            g_guiPopup = GuiPopupState{};
        if (g_gui)
            g_gui->SetActiveWindowByIndex(index, 1);
    }
    if (flagA)
        return 0;
    s_last = this;
    const int32_t count = int32_t(items.size());
    switch (message)
    {
    case WNDMSG_DRAW: Draw(); return 0;
    case 1000:
        if (Text(wparam))
            items.emplace_back(Text(wparam));
        break;
    case 1001: return count;
    case 1008:
        items.clear();
        SetText("");
        break;
    case 1011: SelectIndex(wparam); break;
    case 1012: return reinterpret_cast<intptr_t>(text.GetText());
    case 1023: Choose(wparam); break;
    case 1037:
        // The selection is dropped first, so a text without an exact match leaves the field empty;
        // 1504 keeps the selection in that case.
        SelectIndex(-1);
        for (int32_t i = 0; i < count; ++i)
            if (Text(wparam) && std::strcmp(items[size_t(i)].GetText(), Text(wparam)) == 0)
            {
                SelectIndex(i);
                break;
            }
        break;
    case 1039:
        // Choose has to come before the close, since it does nothing once popup is -1.
        Choose(wparam);
        Notify(1508, selected, reinterpret_cast<intptr_t>(text.GetText()));
        highlighted = 0;
        if (g_gui)
            g_gui->SetActiveWindowByIndex(-1, 1);
        closePending = 1;
        break;
    case 1041:
        if (Text(wparam))
            popupFont = Text(wparam);
        break;
    case 1044:
        ReleaseDropListTexture(popupSelectionTexture);
        if (g_graphics && Text(wparam))
        {
            g_graphics->SetTextureLoadOption(0);
            popupSelectionTexture = g_graphics->LoadTexture(Text(wparam), nullptr, false, false);
        }
        return reinterpret_cast<intptr_t>(popupSelectionTexture);
    case 1045:
        // The field takes over the texture and will release it later; handing in the one it
        // already holds must not release it.
        if (reinterpret_cast<GENERAL_TEXTURE*>(wparam) != popupSelectionTexture)
            ReleaseDropListTexture(popupSelectionTexture);
        popupSelectionTexture = reinterpret_cast<GENERAL_TEXTURE*>(wparam);
        return wparam;
    case 1047: return reinterpret_cast<intptr_t>(popupSelectionTexture);
    case 1048:
        // The search ignores case and starts after wparam: 2 starts at row 3, a negative value at
        // row 0. It does not wrap around.
        for (int32_t i = wparam < 0 ? 0 : int32_t(wparam) + 1; i < count; ++i)
            if (Text(lparam) && strcasecmp(items[size_t(i)].GetText(), Text(lparam)) == 0)
                return i;
        return -1;
    case 1049: return selected;
    case 1501: closeOnRelease = wparam != 0; break;
    case 1503:
        selected = int32_t(wparam);
        SelectIndex(wparam);
        break;
    case 1504:
        if (wparam != -1 && Text(wparam))
            for (int32_t i = 0; i < count; ++i)
                if (std::strcmp(items[size_t(i)].GetText(), Text(wparam)) == 0)
                {
                    SelectIndex(i);
                    break;
                }
        break;
    case 1505:
        if (g_graphics && Text(wparam))
        {
            ReleaseDropListTexture(iconsTexture);
            iconsTexture = g_graphics->LoadTexture(Text(wparam), nullptr, false, false);
            customButtonTexture = 1;
        }
        break;
    case 1506: popupStyle = Text(wparam) ? Text(wparam) : ""; return 1;
    case WNDMSG_CLOSEPOPUP:
        if (popup >= 0)
        {
            closePending = 1;
            // With nothing selected, the row is asked of the popup, which still exists because the
            // close is deferred.
            if (selected < 0 && g_gui)
                SelectIndex(g_gui->SendMessageByIndex(popup, 1002, 0, 0));
            else if (selected >= 0)
                Notify(1508, id, selected);
        }
        break;
    case 1509:
        if (wparam)
        {
            std::memcpy(buttonOffsets, reinterpret_cast<const int32_t*>(wparam), sizeof(buttonOffsets));
            customButtonRect = 1;
        }
        break;
    case WNDMSG_LBUTTONDOWN: return Press(int32_t(wparam), int32_t(lparam));
    case WNDMSG_MOUSEMOVE:
        if (popup >= 0 && g_gui && g_gui->IsWindowByIndex(popup))
            g_gui->SendMessageByIndex(popup, WNDMSG_MOUSEMOVE, wparam, lparam);
        break;
    case WNDMSG_LBUTTONUP:
        Notify(WNDMSG_LBUTTONUP, wparam, lparam);
        if (closeOnRelease && popup >= 0)
        {
            DestroyPopup();
            g_guiPopup = GuiPopupState{};
        }
        if (!text.IsEmpty())
            Notify(1500, id, reinterpret_cast<intptr_t>(text.GetText()));
        break;
    case 7109: textOffsetY = int32_t(wparam); break;
    case 9010:
        textOffsetX = int32_t(wparam);
        textOffsetY = int32_t(lparam);
        break;
    default: return StandardProc(message, wparam, lparam);
    }
    // Cases that break reach this broadcast; those that return answer the sender and skip it.
    if (g_gui && g_gui->IsWindowByIndex(index))
        BroadcastMessage(message, wparam, lparam);
    return 0;
}
