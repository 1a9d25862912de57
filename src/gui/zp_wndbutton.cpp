// The push button, the switch and the check box: their messages,
// notifications, presses with the once-per-frame guard, hotkeys and drawing.

#include "gui/zp_wndbutton.h"

#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_font_list.h"
#include "gui/gui_game.h"
#include "gui/gui_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

ZPWND* CreateButton()
{
    return new zpwndbutton;
}
ZPWND* CreateSwitch()
{
    return new ZPWNDSWITCH;
}
ZPWND* CreateCheckBox()
{
    return new ZPWNDCHECKBOX;
}
// Each registrar ties a class name to one of the factory functions above. They are namespace-scope
// objects, so they are built during static initialisation rather than by a call from here.
const WindowClassRegistrar s_buttonRegistrar("button", CreateButton);
const WindowClassRegistrar s_switchRegistrar("switch", CreateSwitch);
const WindowClassRegistrar s_checkBoxRegistrar("checkbox", CreateCheckBox);

constexpr float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};

void Move(RECT& r, int32_t dx, int32_t dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// A slot owns one reference to its texture. The pointer is taken by reference and nulled after the
// release, so releasing the same slot again does nothing.
void ReleaseSlot(GENERAL_TEXTURE*& slot)
{
    if (slot)
        slot->Release();
    slot = nullptr;
}

// The name is a C string pointer carried in an integer message argument. The old texture goes
// first, so a zero name, or no graphics service, leaves the slot empty; the load messages below
// can therefore also be used to clear a slot.
GENERAL_TEXTURE* LoadSlot(GENERAL_TEXTURE*& slot, intptr_t name)
{
    ReleaseSlot(slot);
    if (name && g_graphics)
        slot = g_graphics->LoadTexture(reinterpret_cast<const char*>(name), nullptr, false, false);
    return slot;
}

const char* ButtonTextArg(intptr_t value)
{
    return reinterpret_cast<const char*>(value);
}

// The font of the graphics service's standard font number (the file named by
// gStdFontName0..3), as a reference of the window's own.
ZP_FONTX* StandardFont(int number)
{
    if (!g_graphics)
        return nullptr;
    // The prefix is 12 characters and an int needs at most 11 more, so with the terminator 24 of
    // the 32 bytes are enough.
    char name[32];
    std::snprintf(name, sizeof name, "gStdFontName%d", number);
    const char* value = g_kernel ? g_kernel->GetStringVar(name, nullptr) : nullptr;
    return g_graphics->CreateFont(value);
}

// Without a graphics service the old font and line height stay as they are. If the new font cannot
// be made, the slot becomes null but lineHeight keeps its previous value.
void ReplaceFont(ZP_FONTX*& slot, int number, int32_t& lineHeight)
{
    if (!g_graphics)
        return;
    if (slot)
        g_graphics->ReleaseFont(slot);
    slot = StandardFont(number);
    if (slot)
        lineHeight = int32_t(slot->GetLineHeight());
}

// Callbacks and notifications may destroy the window that sends them. Callers copy uid to a local
// before such a call and ask here afterwards; on true they must return without touching a member.
// A missing GUI manager also counts as gone.
bool IsGone(const ZPUID& self)
{
    // GetWindowIndex takes a non-const pointer, so it is given a copy.
    ZPUID copy = self;
    return !g_gui || g_gui->GetWindowIndex(&copy) <= 0;
}

} // namespace

// Centres the text, then adds the offset; raised text sits 2 pixels up and left. In a 100 by 30
// rectangle at the origin, text 40 wide and 12 high lands at (30, 9), or (28, 7) when raised. Text
// wider than the rectangle starts left of it: 140 in 100 gives -20.
POINT ButtonTextPosition(const RECT& rect, int32_t textWidth, int32_t fontHeight, POINT textOffset, bool raised)
{
    POINT p{rect.left + ((rect.right - rect.left) - textWidth) / 2 + textOffset.x,
            rect.top + ((rect.bottom - rect.top) - fontHeight) / 2 + textOffset.y};
    if (raised)
    {
        p.x -= 2;
        p.y -= 2;
    }
    return p;
}

// The 20 leaves a 4 pixel gap after the 16 pixel box of BoxRect. With a client height of 20, a 14
// pixel font starts 3 below the top and a 24 pixel font 2 above it.
POINT CheckBoxCaptionPosition(const RECT& client, int32_t fontHeight)
{
    // Centred in the client height, below the client top (signed: a font
    // taller than the box goes above the top instead of far below).
    return POINT{client.left + 20, client.top + ((client.bottom - client.top) - fontHeight) / 2};
}

RECT ProgressOverlayRect(const RECT& client, float fraction)
{
    RECT r = client;
    r.top = r.bottom - int32_t(float(client.bottom - client.top) * (1.0f - fraction));
    return r;
}

// ---------------------------------------------------------------------------
// Push button

zpwndbutton::zpwndbutton()
{
    backTint = int32_t(0xFFB0B0B0u);
    typeName = "zpwndbutton";
    // The random start keeps the glows of different buttons from moving in step; message 10500
    // sets the phase back to 0.
    glowPhase = float(std::rand()) * 0.00021362957f;
    // ReplaceFont releases whatever textFont holds, so the field must already be null or a valid
    // font at this point.
    ReplaceFont(textFont, 0, lineHeight);
    if (g_graphics)
    {
        glowTexture = g_graphics->LoadTexture("Resources//Interface//cursor_glow.t", nullptr, false, false);
        glowTechnique = g_graphics->FindTechnique("interface_kv_glow_item");
    }
}

zpwndbutton::~zpwndbutton()
{
    ReleaseSlot(image);
    ReleaseSlot(glowTexture);
    ReleaseSlot(pressedOverlay);
    ReleaseSlot(progressOverlay);
}

// Copies the texture rectangle of the first background element; out must have room for four
// floats.
void zpwndbutton::BackgroundRect(float* out) const
{
    std::memcpy(out, elements[0].uv, 4 * sizeof(float));
}

// Kept apart from ButtonProc so that the switch can handle its own messages first and then call
// the button logic directly.
intptr_t zpwndbutton::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    return ButtonProc(message, wparam, lparam);
}

// Decides whether a press or double click at this point counts. A press already taken in the
// current frame blocks a second one, and with requireCursor set the window must also be the one
// under the cursor.
bool zpwndbutton::TakesPress(int32_t x, int32_t y)
{
    if (ignoreMouse || lastPressFrame == int32_t(GuiManager::s_frameNumber))
        return false;
    RECT work = useWindowRect ? windowRect : clientRect;
    // While pressed, the hit area shifts by the same offset as the drawn image.
    POINT offset = pressed ? clickOffset : POINT{0, 0};
    Move(work, offset.x, offset.y);
    if (!IsPointInRect(work, x, y) || disabled)
        return false;
    return !requireCursor || (g_gui && g_gui->GetWindowUnderCursorByIndex() == index);
}

// Sends 4099 with the button's index and its present state, so pressed must be updated before the
// call.
void zpwndbutton::NotifyParent()
{
    if (msg97Flag && g_gui && g_gui->IsWindowByIndex(parent))
        g_gui->SendMessageByIndex(parent, 4099, index, pressed);
}

// The callback takes precedence and the listener is used only when there is none. The callback
// gets the tag as its last argument, the listener gets 0.
void zpwndbutton::SendClick()
{
    if (callback)
        callback(index, WNDMSG_CLICKED, id, tag);
    else if (listener)
        listener->OnWindowMessage(index, WNDMSG_CLICKED, id, 0);
}

// Returns 1 both for a press that was taken and for one that was refused; 0 means a handler
// destroyed the window on the way.
intptr_t zpwndbutton::Press(int32_t x, int32_t y)
{
    if (!TakesPress(x, y))
        return 1;
    // Stamped before anything is sent out, so a handler that feeds the same press back in this
    // frame is refused by TakesPress.
    lastPressFrame = int32_t(GuiManager::s_frameNumber);
    ZPUID self = uid;
    // A plain button only goes down here and sends its click from Release. A toggle flips at once
    // and sends the click now, with the new state in place of the tag.
    if (!toggle)
    {
        pressed = 1;
        invBorder = 1;
    }
    else
    {
        pressed = !pressed;
        invBorder = pressed;
        if (callback)
            callback(index, WNDMSG_CLICKED, id, pressed);
        if (IsGone(self))
            return 0;
        NotifyParent();
        if (IsGone(self))
            return 0;
    }
    Notify(WNDMSG_LBUTTONDOWN, id, 0);
    if (IsGone(self))
        return 0;
    // Message 128 with 1 marks the press; Release sends it again with 0.
    BroadcastMessage(128, 1, 0);
    if (GuiGame* game = GetGuiGame())
        game->PlayInterfaceSound(1, 1.0f);
    return 1;
}

// Ends a press. A plain button pops up wherever the mouse is released but clicks only when
// released inside; a toggle keeps the state that Press gave it.
void zpwndbutton::Release(int32_t x, int32_t y)
{
    if (ignoreMouse)
        return;
    RECT work = useWindowRect ? windowRect : clientRect;
    POINT offset = pressed ? clickOffset : POINT{0, 0};
    Move(work, offset.x, offset.y);
    // Tested before pressed is cleared, because the offset of the hit area depends on it.
    bool inside = IsPointInRect(work, x, y);
    ZPUID self = uid;
    if (pressed && !toggle)
    {
        pressed = 0;
        invBorder = 0;
        if (inside)
        {
            // The parent hears of the change before the click goes out, and pressed is already 0,
            // so 4099 carries 0.
            NotifyParent();
            if (IsGone(self))
                return;
            SendClick();
            if (IsGone(self))
                return;
        }
    }
    // The window holding the capture reports the button-up even when the mouse has left it, so a
    // drag that ends outside is still closed for the handler.
    if (inside || (g_gui && g_gui->GetCaptureIndex() == index))
    {
        BroadcastMessage(128, 0, 0);
        if (callback)
            callback(index, WNDMSG_LBUTTONUP, id, 0);
        else if (listener)
            listener->OnWindowMessage(index, WNDMSG_LBUTTONUP, id, 0);
    }
}

// An action of -1 means no hotkey. A plain button clicks without going down; a toggle flips as it
// does for a mouse press. Keys that do not match go on to the base class.
bool zpwndbutton::ProcessHotkey(int32_t keyCode)
{
    if (shown && !disabled && hotkeyAction != -1 && g_input && g_input->IsKeyBound(hotkeyAction, keyCode))
    {
        if (!toggle)
        {
            SendClick();
            // Returns at once without reading a member, since the click handler may have destroyed
            // the button.
            return true;
        }
        pressed = !pressed;
        invBorder = pressed;
        ZPUID self = uid;
        SendClick();
        if (!IsGone(self))
            NotifyParent();
        return true;
    }
    return ZPWND::ProcessHotkey(keyCode);
}

// Messages take one of three ways: the first list goes straight to the base class, the button's
// own mouse messages skip StandardProc, and all others run StandardProc first and then the second
// switch, which mostly returns the result obtained there.
intptr_t zpwndbutton::ButtonProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (flagA)
        return 0;
    switch (message)
    {
    case 100:
    case 101:
    case 102:
    case 104:
    case 105:
    case 109:
    case 110:
    case 111:
    case 117:
        return ZPWND::WindowProc(message, wparam, lparam);
    default:
        break;
    }
    // The double click is the button's own too: the base would pass every
    // one on, unguarded by the frame.
    const bool own = message == WNDMSG_LBUTTONDOWN || message == WNDMSG_MOUSEMOVE || message == WNDMSG_LBUTTONUP ||
                     message == WNDMSG_LBUTTONDOWN2 || message == WNDMSG_LBUTTONDBLCLK;
    intptr_t result = 0;
    if (!own)
    {
        if (message == WNDMSG_DRAW)
        {
            // A toggle that is down shows its alternate text if it has one. The text is swapped in
            // before StandardProc and put back after DrawButton, so both see the same caption and
            // the stored one survives.
            const bool alternate = toggle && pressed && !alternateText.IsEmpty();
            CString kept;
            if (alternate)
            {
                kept = text;
                text = alternateText;
            }
            ZPUID self = uid;
            result = StandardProc(message, wparam, lparam);
            // A button embedded in another widget (index 0) is in no window
            // table: only a listed one can be gone.
            if (index != 0 && IsGone(self))
                return 0;
            DrawButton();
            if (alternate)
                text = kept;
            return result;
        }
        ZPUID self = uid;
        result = StandardProc(message, wparam, lparam);
        if (IsGone(self))
            return 0;
    }
    switch (message)
    {
    case 7:
    case 17:
    case 21:
    case 22:
    case 62:
    case 66:
    case 73:
    case 74:
    case 75:
    case 76:
        return result;
    case WNDMSG_SETMSG97FLAG:
        msg97Flag = wparam != 0;   // report state changes to the parent (4099)
        return result;
    case WNDMSG_CREATE:
        // Bit 0x2000 of the creation flags suppresses the caption in DrawButton.
        noText = (uint32_t(wparam) & 0x2000) != 0;
        return result;
    case WNDMSG_SETID:
    case 4003:
        id = int32_t(wparam);
        return result;
    case 44:
        pressedBackColour = uint32_t(wparam);
        return result;
    case 4000:
        toggle = wparam != 0;
        return result;
    case 4001:
        return pressed ? 1 : 0;
    // Sets the state silently: neither the callback nor the parent is told. Only a toggle also
    // gets the matching border.
    case 4002:
        pressed = wparam != 0;
        if (toggle)
            invBorder = pressed;
        return result;
    case 4004:
        // A zero name drops the image, and DrawButton goes back to glow and text.
        if (!wparam)
        {
            ReleaseSlot(image);
            return result;
        }
        LoadSlot(image, wparam);
        // lparam may point to four floats giving the part of the texture to show; they are copied,
        // so the caller's array need not outlive the call. Without it the background element's
        // rectangle is used.
        if (lparam)
            std::memcpy(imageRect, reinterpret_cast<const float*>(lparam), sizeof imageRect);
        else
            BackgroundRect(imageRect);
        // The geometry is unchanged; the call only has the window apply its position again now
        // that the image is set.
        SetWindowPos(windowRect.left, windowRect.top, windowRect.right - windowRect.left,
                     windowRect.bottom - windowRect.top, 1);
        return result;
    case 4005:
        if (wparam)
        {
            std::memcpy(pressedImageRect, reinterpret_cast<const float*>(wparam), sizeof pressedImageRect);
            hasPressedImageRect = 1;
        }
        return result;
    case 4006:
        LoadSlot(pressedOverlay, wparam);
        return result;
    case 4097:
        LoadSlot(progressOverlay, wparam);
        return result;
    case 4098:
        // A zero total is ignored, which avoids the division and keeps the last progress. 30 of
        // 120 gives 0.25.
        if (uint32_t(lparam) != 0)
            progress = float(uint32_t(wparam)) / float(uint32_t(lparam));
        return result;
    // Derives the highlight tint from the normal one. Alpha is kept and each colour channel is
    // brightened about 1.45 times and capped: 100 becomes 144 and 200 becomes 255. The colour in
    // use changes at the next tint update.
    case 4100:
    {
        normalTint = uint32_t(wparam);
        uint32_t out = normalTint & 0xFF000000u;
        for (int shift : {16, 8, 0})
        {
            // The cap must come before the shift, or an overflowing channel would spill into the
            // next one.
            float c = std::min(1.0f, float((normalTint >> shift) & 0xFFu) * 0.0056818184f);
            out |= uint32_t(c * 255.0f) << shift;
        }
        highlightTint = out;
        return result;
    }
    case 4101:
        if (!wparam)
            return 0;
        alternateText = ButtonTextArg(wparam);
        return result;
    case 4102:
        ignoreMouse = wparam != 0;
        return result;
    case 7013:
        // Moves both the pressed image and the pressed hit area; the overlays use a fixed shift of
        // 2 instead.
        clickOffset = POINT{int32_t(wparam), int32_t(lparam)};
        return result;
    case 9010:
        textOffset = POINT{int32_t(wparam), int32_t(lparam)};
        return result;
    case 10314:
        noHighlight = wparam != 0;
        return result;
    case 10500:
        glowOn = wparam != 0;
        glowPhase = 0.0f;
        return result;
    case 10501:
        return glowOn;
    case 10502:
        LoadSlot(glowTexture, wparam);
        return result;
    // 21320 remembers the current state and 21321 answers 1 if the state now differs from the
    // remembered one.
    case 21320:
        savedPressed = pressed;
        return result;
    case 21321:
        return savedPressed != pressed ? 1 : 0;
    case WNDMSG_LBUTTONDOWN:
    {
        ZPUID self = uid;
        result = Press(int32_t(wparam), int32_t(lparam));
        if (IsGone(self))
            return 0;
        // Passed on whether or not the press was taken.
        BroadcastMessage(message, wparam, lparam);
        return result;
    }
    case WNDMSG_LBUTTONDBLCLK:
        // Shares the frame stamp with Press, so only the first of the two in a frame is accepted.
        // It sends a notification but changes no state. No check is needed afterwards because only
        // a local is returned.
        if (TakesPress(int32_t(wparam), int32_t(lparam)))
        {
            lastPressFrame = int32_t(GuiManager::s_frameNumber);
            Notify(WNDMSG_LBUTTONDBLCLK, id, 0);
        }
        return result;
    case WNDMSG_LBUTTONUP:
    {
        ZPUID self = uid;
        Release(int32_t(wparam), int32_t(lparam));
        if (IsGone(self))
            return 0;
        BroadcastMessage(message, wparam, lparam);
        return 0;
    }
    case WNDMSG_MOUSEMOVE:
    {
        RECT work = useWindowRect ? windowRect : clientRect;
        POINT offset = pressed ? clickOffset : POINT{0, 0};
        Move(work, offset.x, offset.y);
        int32_t x = int32_t(wparam), y = int32_t(lparam);
        // The window with the capture goes on reporting moves after the mouse has left it.
        if (IsPointInRect(work, x, y) || (g_gui && g_gui->GetCaptureIndex() == index))
        {
            ZPUID self = uid;
            if (!tooltip.IsEmpty() && g_gui)
                g_gui->ShowTooltip(index, 1, nullptr);
            Notify(WNDMSG_MOUSEMOVE, x, y);
            if (IsGone(self))
                return 0;
            // Hover needs this window to be the one under the cursor, so a captured button loses
            // its highlight when the mouse moves off it.
            if (!noHighlight)
            {
                bool hover = !disabled && g_gui && g_gui->GetWindowUnderCursorByIndex() == index;
                backTint = int32_t(hover ? highlightTint : normalTint);
                mouseOver = hover;
            }
        }
        BroadcastMessage(message, wparam, lparam);
        return 0;
    }
    case WNDMSG_LBUTTONDOWN2:
        BroadcastMessage(message, wparam, lparam);
        return 0;
    default:
        return result;
    }
}

// Draws in a fixed order, later steps covering earlier ones: pressed background, then either the
// image or glow and text, then the progress, pressed and busy overlays.
void zpwndbutton::DrawButton()
{
    // 1. Tint.
    if (g_gui && g_gui->RouteMessageByIndex(index, WNDMSG_DRAW, 0, 0) != 0)
    {
        bool enabled = !disabled;
        // With noHighlight set, an enabled button wears the highlight tint all the time. Otherwise
        // it is given to a toggle that is down or to the window under the cursor. A disabled
        // button gets the normal tint.
        bool high = (noHighlight && enabled) || (toggle && pressed && enabled) ||
                    (enabled && g_gui->GetWindowUnderCursorByIndex() == index);
        backTint = int32_t(high ? highlightTint : normalTint);
    }
    // 2.-3.
    if (ownerDraw || !shown || !g_graphics)
        return;
    bool greyed = false;
    if (disabled || fade > 0.0f)
    {
        g_graphics->SetGrayscale(true, disabled ? 1.0f : fade);
        greyed = true;
    }
    const RECT work = useWindowRect ? windowRect : clientRect;
    const POINT offset = pressed ? clickOffset : POINT{0, 0};
    // 4. Pressed background.
    if (pressedBackColour != backColour && pressed && !disabled && stdBackground)
    {
        g_graphics->SetTexture(nullptr, 0);
        int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
        g_graphics->DrawTexturedRect(clientRect, pressedBackColour, nullptr);
        g_graphics->EndTechnique("diffuse_fill", handle);
    }
    // The image takes the place of both glow and caption; a button with an image shows neither
    // from here.
    if (image)
    {
        // 5. Image.
        RECT r = clientRect;
        Move(r, offset.x, offset.y);
        g_graphics->SetTexture(image, 0);
        fontTechnique = g_graphics->BeginTechnique("font", fontTechnique);
        // A pressed button without a rectangle of its own for that state falls back to the normal
        // one.
        g_graphics->DrawTexturedRect(r, uint32_t(backTint), pressed && hasPressedImageRect ? pressedImageRect : imageRect);
        g_graphics->EndTechnique("font", fontTechnique);
    }
    else
    {
        // 6. Glow and text.
        if (glowOn)
        {
            // Time advances only while the glow is drawn, so the animation pauses when the button
            // is hidden.
            glowPhase += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
            GENERAL_TEXTURE* back = elements[0].image;
            float uv0[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            if (elements[0].customUV)
                std::memcpy(uv0, elements[0].uv, sizeof uv0);
            else if (elements[0].tileMode == 1 && back && back->GetWidth() && back->GetHeight())
            {
                uv0[2] = float(clientRect.right - clientRect.left) / float(back->GetWidth()) * textureScale;
                uv0[3] = float(clientRect.bottom - clientRect.top) / float(back->GetHeight()) * textureScale;
            }
            // The glow texture is sampled through a window 0.2 wide and high that slides along u:
            // speed 0.1 at phase 3 shows 0.3 to 0.5.
            float u = glowSpeed * glowPhase;
            const float uv1[4] = {u, 0.0f, u + 0.2f, 0.2f};
            // One set of coordinates per texture stage: the background on stage 0, the glow on
            // stage 1.
            const float sets[2][4] = {{uv0[0], uv0[1], uv0[2], uv0[3]}, {uv1[0], uv1[1], uv1[2], uv1[3]}};
            g_graphics->SetTexture(back, 0);
            g_graphics->SetTexture(glowTexture, 1);
            glowTechnique = g_graphics->BeginTechnique("interface_kv_glow_item", glowTechnique);
            g_graphics->DrawTexturedRectUV(clientRect, 0xFFFFFFFFu, sets, 2);
            g_graphics->EndTechnique("interface_kv_glow_item", glowTechnique);
            // Unbinds the second stage so that the glow texture does not stay bound for the draws
            // that follow.
            g_graphics->SetTexture(nullptr, 1);
        }
        if (!noText && !text.IsEmpty())
        {
            g_graphics->ClipRectPush(work);
            if (textFont)
                g_graphics->SetCurrentFont(textFont);
            if (ZP_FONTX* font = g_graphics->GetCurrentFont())
            {
                // Measured from the font actually in use, which is the current one when the button
                // has no font of its own.
                lineHeight = int32_t(font->GetLineHeight());
                int32_t width = int32_t(font->GetTextWidth(text.GetText()));
                // Raised text moves 2 pixels down and right when the button goes down. A disabled
                // button keeps the raised position even if pressed.
                POINT p = ButtonTextPosition(work, width, lineHeight, textOffset, !pressed || disabled);
                fontTechnique = g_graphics->BeginTechnique("font", fontTechnique);
                font->DrawText(p.x, p.y, text.GetText(), uint32_t(fontColour), false, false);
                g_graphics->EndTechnique("font", fontTechnique);
            }
            g_graphics->ClipRectPop();
        }
    }
    // 7. Progress overlay.
    if (progressOverlay)
    {
        RECT r = clientRect;
        if (pressed)
            Move(r, 2, 2);
        r = ProgressOverlayRect(r, progress);
        // The texture starts at v = progress, matching the trimmed rectangle. At 0.25 the lower
        // three quarters of the texture fill the lower three quarters of the button, so the
        // picture is uncovered rather than squeezed.
        const float uv[4] = {0.0f, progress, 1.0f, 1.0f};
        g_graphics->SetTexture(progressOverlay, 0);
        fontTechnique = g_graphics->BeginTechnique("font", fontTechnique);
        g_graphics->DrawTexturedRect(r, 0xFFFFFFFFu, uv);
        g_graphics->EndTechnique("font", fontTechnique);
    }
    // 8. Pressed overlay.
    if (pressed && pressedOverlay)
    {
        RECT r = clientRect;
        Move(r, 2, 2);
        g_graphics->SetTexture(pressedOverlay, 0);
        fontTechnique = g_graphics->BeginTechnique("font", fontTechnique);
        g_graphics->DrawTexturedRect(r, 0xFFFFFFFFu, kWhole);
        g_graphics->EndTechnique("font", fontTechnique);
    }
    // 9. Busy overlay and greying.
    if (busy)
        DrawBusyOverlay();
    // Grayscale is a setting of the shared graphics service, so it has to be undone before other
    // windows draw.
    if (greyed)
        g_graphics->SetGrayscale(false, 1.0f);
}

// ---------------------------------------------------------------------------
// Switch

namespace {

// The new reference is taken before the old one is dropped; if both are the same texture, it could
// otherwise be destroyed in between.
void Hold(GENERAL_TEXTURE*& slot, GENERAL_TEXTURE* texture)
{
    if (texture)
        texture->AddRef();
    ReleaseSlot(slot);
    slot = texture;
}

} // namespace

ZPWNDSWITCH::ZPWNDSWITCH()
{
    imageRect[0] = imageRect[1] = 0.0f;
    imageRect[2] = imageRect[3] = 1.0f;
}

ZPWNDSWITCH::~ZPWNDSWITCH()
{
    // The states and the default image hold references of their own. The one in image belongs to
    // the base class, whose destructor runs afterwards and releases it.
    for (SwitchState& state : states)
        ReleaseSlot(state.texture);
    ReleaseSlot(defaultImage);
    states.clear();
}

// Takes its own reference to the texture, so the caller keeps its own. Null text is stored as
// empty, and the first state added becomes the current one.
void ZPWNDSWITCH::AddState(const char* stateText, GENERAL_TEXTURE* texture)
{
    SwitchState state;
    state.text = stateText ? stateText : "";
    Hold(state.texture, texture);
    states.push_back(state);
    if (current < 0)
        MakeCurrent(0);
}

// Shows the given state, or the default image for -1. The caller must have checked the upper
// bound. A state without a texture leaves image empty, so the button draws as text.
void ZPWNDSWITCH::MakeCurrent(int32_t state)
{
    current = state;
    GENERAL_TEXTURE* texture = state >= 0 ? states[size_t(state)].texture : defaultImage;
    if (state >= 0 && !texture)
        texture = nullptr;
    Hold(image, texture);
    BackgroundRect(imageRect);
}

// Moves to the next state that is not marked skip, wrapping at the end. With three states, current
// 2 and state 0 skipped, step 1 looks at 0 and step 2 settles on 1.
void ZPWNDSWITCH::Advance(int32_t x, int32_t y)
{
    if (ignoreMouse || disabled || !shown || current < 0 || states.empty())
        return;
    RECT work = useWindowRect ? windowRect : clientRect;
    POINT offset = pressed ? clickOffset : POINT{0, 0};
    Move(work, offset.x, offset.y);
    if (!IsPointInRect(work, x, y))
        return;
    const int32_t count = int32_t(states.size());
    // Stays on the current state if all the others are skipped or there is just one; the callback
    // is sent even then.
    int32_t next = current;
    for (int32_t step = 1; step < count; ++step)
    {
        int32_t k = (current + step) % count;
        if (!states[size_t(k)].skip)
        {
            next = k;
            break;
        }
    }
    MakeCurrent(next);
    // The last argument points into the stored state text, so a receiver that needs it longer
    // should copy it.
    if (callback)
        callback(index, 18005, next, reinterpret_cast<intptr_t>(states[size_t(next)].text.GetText()));
}

intptr_t ZPWNDSWITCH::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (flagA)
        return 0;
    auto inRange = [&](intptr_t k) { return k >= 0 && size_t(k) < states.size(); };
    switch (message)
    {
    // Handled fully here and not by the button: the texture becomes the default image, which
    // MakeCurrent shows for -1. The image on display is left alone.
    case 4004:
        ReleaseSlot(defaultImage);
        if (wparam && LoadSlot(defaultImage, wparam))
            SetWindowPos(windowRect.left, windowRect.top, windowRect.right - windowRect.left,
                         windowRect.bottom - windowRect.top, 1);
        return 0;
    case 18000:
        AddState(ButtonTextArg(wparam), reinterpret_cast<GENERAL_TEXTURE*>(lparam));
        return 0;
    case 18001:
    {
        GENERAL_TEXTURE* texture = nullptr;
        LoadSlot(texture, lparam);
        AddState(ButtonTextArg(wparam), texture);
        // AddState has taken its own reference, so the one from loading is given back.
        ReleaseSlot(texture);
        return 0;
    }
    case 18002:
        for (SwitchState& state : states)
            ReleaseSlot(state.texture);
        states.clear();
        // image still holds a reference to the last shown texture until this call replaces it with
        // the default one.
        MakeCurrent(-1);
        return 0;
    case 18003:
        return current;
    case 18004:
    {
        // Static, so that the pointer returned for an index out of range stays valid after the
        // call.
        static const CString s_empty;
        return reinterpret_cast<intptr_t>(inRange(wparam) ? states[size_t(wparam)].text.GetText() : s_empty.GetText());
    }
    case 18006:
        if (!inRange(wparam))
            return 0;
        MakeCurrent(int32_t(wparam));
        return 1;
    case 18007:
        // Picks the first state whose text matches without regard to case. A null text matches
        // nothing, and no callback is sent.
        for (size_t k = 0; k < states.size() && wparam; ++k)
            if (strcasecmp(states[k].text.GetText(), ButtonTextArg(wparam)) == 0)
            {
                MakeCurrent(int32_t(k));
                return 1;
            }
        return 0;
    case 18008:
        if (!inRange(wparam))
            return 0;
        // The mark affects only stepping by mouse; 18006 and 18007 can still select a skipped
        // state.
        states[size_t(wparam)].skip = lparam != 0;
        return 1;
    case 18009:
        return intptr_t(states.size());
    case WNDMSG_LBUTTONDOWN:
    case WNDMSG_RBUTTONDOWN:
    // Double clicks advance as well, so the second of two quick clicks is not lost. All three
    // messages then go on to ButtonProc for the usual press handling.
    case WNDMSG_LBUTTONDBLCLK:
    {
        ZPUID self = uid;
        Advance(int32_t(wparam), int32_t(lparam));
        if (IsGone(self))
            return 0;
        break;
    }
    default:
        break;
    }
    return ButtonProc(message, wparam, lparam);
}

// ---------------------------------------------------------------------------
// Check box

ZPWNDCHECKBOX::ZPWNDCHECKBOX()
{
    pressed = 0;
    stdBackground = 0;
    border = 0;
    typeName = "ZPWNDCHECKBOX";
}

// A 16 pixel square at the left edge, centred in height: a client height of 20 puts it 2 below the
// top.
RECT ZPWNDCHECKBOX::BoxRect() const
{
    int32_t top = clientRect.top + ((clientRect.bottom - clientRect.top) - 16) / 2;
    return RECT{clientRect.left, top, clientRect.left + 16, top + 16};
}

void ZPWNDCHECKBOX::DrawBox()
{
    if (!shown || !g_graphics)
        return;
    // If the list or the font is missing, the caption uses whatever font is current.
    ZP_FONTX* font = g_graphics->GetFontList() ? g_graphics->GetFontList()->GetStdFont(1) : nullptr;
    if (font)
        g_graphics->SetCurrentFont(font);
    g_graphics->ClipRectPush(clientRect);
    if (iconsTexture)
    {
        // Cells 2 (checked) and 3 (empty) of the standard icon table.
        g_graphics->SetTexture(iconsTexture, 0);
        techniqueStates[3] = g_graphics->BeginTechnique("ialpha", techniqueStates[3]);
        g_graphics->DrawTexturedRect(BoxRect(), 0xFFFFFFFFu, checked ? g_stdIconCells[2] : g_stdIconCells[3]);
        g_graphics->EndTechnique("ialpha", techniqueStates[3]);
    }
    if (ZP_FONTX* current = g_graphics->GetCurrentFont(); current && !text.IsEmpty())
    {
        POINT p = CheckBoxCaptionPosition(clientRect, int32_t(current->GetLineHeight()));
        int32_t handle = g_graphics->BeginTechnique("font", -1);
        current->DrawText(p.x, p.y, text.GetText(), 0xFF000000u, false, false);
        g_graphics->EndTechnique("font", handle);
    }
    g_graphics->ClipRectPop();
}

// Calls StandardProc directly and bypasses ButtonProc, so the button's press, toggle and image
// messages do not apply here. The left press skips StandardProc too and is handled below.
intptr_t ZPWNDCHECKBOX::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (flagA)
        return 0;
    ZPUID self = uid;
    intptr_t result = 0;
    if (message != WNDMSG_LBUTTONDOWN)
    {
        result = StandardProc(message, wparam, lparam);
        if (IsGone(self))
            return 0;
    }
    switch (message)
    {
    case WNDMSG_DRAW:
        DrawBox();
        return result;
    case WNDMSG_SETID:
        id = int32_t(wparam);
        return result;
    case WNDMSG_LBUTTONDOWN:
    {
        int32_t x = int32_t(wparam), y = int32_t(lparam);
        // One press can send three callbacks in this order: the raw press at any position, the
        // click with the new state if the box was hit, and the press again if it was inside the
        // client area. Each may destroy the window, hence the check after each.
        if (callback)
            callback(index, WNDMSG_LBUTTONDOWN2, x, y);
        if (IsGone(self))
            return 0;
        // Only the box itself flips the state; a press on the caption does not.
        if (IsPointInRect(BoxRect(), x, y))
        {
            checked = !checked;
            if (callback)
                callback(index, WNDMSG_CLICKED, id, checked);
            if (IsGone(self))
                return 0;
        }
        if (callback && IsPointInRect(clientRect, x, y))
            callback(index, WNDMSG_LBUTTONDOWN, x, y);
        if (IsGone(self))
            return 0;
        BroadcastMessage(message, wparam, lparam);
        return 1;
    }
    case WNDMSG_MOUSEMOVE:
    case WNDMSG_LBUTTONUP:
        // No check is needed after this callback, because only the local result is returned.
        if (callback)
            callback(index, message, wparam, lparam);
        return result;
    case 4001:
        return checked;
    case 4002:
        // Sets the state without a callback.
        checked = wparam != 0;
        pressed = checked;
        return result;
    default:
        return result;
    }
}
