// The pause box ("PauseBoxInterface").
#include "game/screens/gmMRVPauseBox.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"

#include <Headers/igui.h>

namespace {

constexpr const char* kPauseBoxLayout = "system\\MRVMsgBox_Continue.rs";
constexpr int32_t kPauseContinue = 10000;
// The continue box's own button, used when the layout has no 10000.
constexpr int32_t kPauseBoxContinue = 10001;
constexpr int32_t kPauseCaption = 10004;
constexpr int32_t kPauseText = 10005;
constexpr int32_t kPausePicture = 10006;

GMMRV_PAUSE_BOX_INTERFACE* s_pauseBox = nullptr;

} // namespace

GMMRV_PAUSE_BOX_INTERFACE::GMMRV_PAUSE_BOX_INTERFACE()
{
    windowList = &windows;
    s_pauseBox = this;
}

GMMRV_PAUSE_BOX_INTERFACE* GMMRV_PAUSE_BOX_INTERFACE::Get()
{
    return s_pauseBox;
}

int32_t GMMRV_PAUSE_BOX_INTERFACE::OnMessage(MESSAGE& message)
{
    if (message.PeekType() == 's')
    {
        const char* value = message.GetString();
        caption = value ? value : "";
    }
    if (message.PeekType() == 's')
    {
        const char* value = message.GetString();
        text = value ? value : "";
    }
    if (message.PeekType() == 'u')
        continueButton = message.GetUnsigned() != 0;
    return 1;
}

bool GMMRV_PAUSE_BOX_INTERFACE::Open()
{
    if (isOpen || !g_gui)
        return false;
    if (!g_gui->LoadLayout(&windows, kPauseBoxLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core)
        core->SetCursor(0);
    ZPUID textWindow;
    ZPUID captionWindow;
    ZPUID button;
    ZPUID picture;
    g_gui->FindById(&textWindow, &windows, kPauseText);
    g_gui->FindById(&captionWindow, &windows, kPauseCaption);
    g_gui->FindById(&button, &windows, kPauseContinue);
    if (button.IsNull())
        g_gui->FindById(&button, &windows, kPauseBoxContinue);
    g_gui->FindById(&picture, &windows, kPausePicture);
    if (!textWindow.IsNull())
        g_gui->SetText(&textWindow, text.GetText());
    if (!captionWindow.IsNull())
        g_gui->SetText(&captionWindow, caption.GetText());
    if (!button.IsNull())
        g_gui->ShowWindow(&button, continueButton ? kShowWindow : kHideWindow);
    continueShown = continueButton && !button.IsNull();
    if (!picture.IsNull())
    {
        g_gui->SendMessage(&picture, 1, 4, 0);
        g_gui->ShowWindow(&picture, kShowWindow);
    }
    if (core)
    {
        core->Screens().LockCameraControl();
        cameraHeld = true;
    }
    open = true;
    isOpen = true;
    return true;
}

void GMMRV_PAUSE_BOX_INTERFACE::Close()
{
    if (open)
    {
        open = false;
        if (cameraHeld)
            if (GMMRVCORE* core = GMMRVCORE::Get())
                core->Screens().UnlockCameraControl();
        cameraHeld = false;
    }
    DestroyWindows(windows);
    isOpen = false;
}

void GMMRV_PAUSE_BOX_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!open || !core || core->View().TurnTimer().IsPaused())
        return;
    ZPUID top;
    if (core->Screens().GetTopInterface(top) && top == id)
        core->Screens().CloseInterface(GetName().GetText());
}

int32_t GMMRV_PAUSE_BOX_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    if (code == kWindowClicked && (control == kPauseContinue || control == kPauseBoxContinue) && continueButton)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->View().TurnTimer().SetPause(false);
    return 0;
}

namespace {

GMMRV_PAUSE_BOX_INTERFACE s_pauseBoxInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_pauseBoxInterfaceScreenName(s_pauseBoxInterfaceScreen, "PauseBoxInterface");

} // namespace
