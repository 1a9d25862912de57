// The full-screen message screen ("FullscreenMessageInterface").

#include "game/screens/gmMRVFullscreenMessage.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"

#include <Headers/igui.h>

namespace {

// Keeps one text and one button caption and puts them into a layout that is loaded only while the
// screen is open. SetText stores a changed value first and refreshes its window second; on a
// closed screen the refresh does nothing, and Open shows the stored values once the layout is
// there. A click on the button sets a flag that lasts until the next Open. A static object at the
// end hands SetText and the reading of that flag to the core's network game.
constexpr int32_t kFullscreenText = 10005;
constexpr int32_t kFullscreenButton = 10000;
GMMRV_FULLSCREEN_MESSAGE_INTERFACE* s_fullscreenMessage = nullptr;

} // namespace

GMMRV_FULLSCREEN_MESSAGE_INTERFACE::GMMRV_FULLSCREEN_MESSAGE_INTERFACE()
{
    windowList = &windows;
    // The pointer is null from constant initialization until this runs, so an earlier SetText
    // finds no screen and returns.
    s_fullscreenMessage = this;
}

GMMRV_FULLSCREEN_MESSAGE_INTERFACE* GMMRV_FULLSCREEN_MESSAGE_INTERFACE::Get()
{
    return s_fullscreenMessage;
}

void GMMRV_FULLSCREEN_MESSAGE_INTERFACE::SetText(const char* newText, const char* newCaption)
{
    GMMRV_FULLSCREEN_MESSAGE_INTERFACE* screen = Get();
    if (!screen)
        return;
    const CString textValue = newText ? newText : "";
    const CString captionValue = newCaption ? newCaption : "";
    if (textValue != screen->text)
    {
        screen->text = textValue;
        screen->ShowText();
    }
    if (captionValue != screen->caption)
    {
        screen->caption = captionValue;
        screen->ShowButton();
    }
}

void GMMRV_FULLSCREEN_MESSAGE_INTERFACE::ShowText()
{
    if (!g_gui || windows.GetCount() == 0)
        return;
    g_gui->SetTextById(&windows, kFullscreenText, text.GetText());
    // Counts real refreshes only: an open whose layout has windows adds 2, one here and one in
    // ShowButton.
    ++windowUpdates;
}

void GMMRV_FULLSCREEN_MESSAGE_INTERFACE::ShowButton()
{
    if (!g_gui || windows.GetCount() == 0)
        return;
    ZPUID button;
    g_gui->FindById(&button, &windows, kFullscreenButton);
    if (caption.IsEmpty())
        g_gui->ShowWindow(&button, kHideWindow);
    else
    {
        g_gui->SetText(&button, caption.GetText());
        g_gui->ShowWindow(&button, kShowWindow);
    }
    ++windowUpdates;
}

bool GMMRV_FULLSCREEN_MESSAGE_INTERFACE::Open()
{
    if (isOpen || !g_gui)
        return false;
    // The layout goes under the screen's parent; the screens have none.
    if (!g_gui->LoadLayout(&windows, "system\\MRVFullscreenMsg.rs", ScreenWindowCallback(*this), nullptr, 0))
    {
        // A failed load may leave part of the layout behind; isOpen is still false and the camera
        // not yet locked, so nothing else needs undoing.
        DestroyWindows(windows);
        return false;
    }
    isOpen = true;
    // A press kept from an earlier message must not answer this one.
    pressed = false;
    ShowText();
    ShowButton();
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->SetCursor(0);
        core->Screens().LockCameraControl();
        cameraHeld = true;
    }
    return true;
}

void GMMRV_FULLSCREEN_MESSAGE_INTERFACE::Close()
{
    if (!isOpen)
        return;
    // Unlocks only what Open locked, so an open without a core does not release a lock held by
    // another screen.
    if (cameraHeld)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().UnlockCameraControl();
    cameraHeld = false;
    DestroyWindows(windows);
    isOpen = false;
}

int32_t GMMRV_FULLSCREEN_MESSAGE_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    // Without a caption the button is hidden, and a click on its id does not count.
    if (code == kWindowClicked && control == kFullscreenButton && !caption.IsEmpty())
        pressed = true;
    return 0;
}

int32_t GMMRV_FULLSCREEN_MESSAGE_INTERFACE::OnMessage(MESSAGE& message)
{
    if (FullscreenMessageSetText shown; ReadNotice(message, shown))
        text = shown.text ? shown.text : "";
    return 1;
}

namespace {

GMMRV_FULLSCREEN_MESSAGE_INTERFACE s_fullscreenMessageInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_fullscreenMessageInterfaceScreenName(s_fullscreenMessageInterfaceScreen,
                                                                  "FullscreenMessageInterface");

// The core's network game sets the texts and reads the button through these.
bool FullscreenMessagePressed()
{
    const GMMRV_FULLSCREEN_MESSAGE_INTERFACE* screen = GMMRV_FULLSCREEN_MESSAGE_INTERFACE::Get();
    // Reading does not clear the press, so repeated calls keep answering true until the screen
    // opens again.
    return screen && screen->pressed;
}

struct InstallFullscreenMessageLink
{
    InstallFullscreenMessageLink()
    {
        CoreNetGame::netFullscreenSetText = &GMMRV_FULLSCREEN_MESSAGE_INTERFACE::SetText;
        CoreNetGame::netFullscreenPressed = &FullscreenMessagePressed;
    }
} s_installFullscreenMessageLink;

} // namespace
