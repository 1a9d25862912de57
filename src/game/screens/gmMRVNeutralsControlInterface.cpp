// The box that tells a player of a network game that they command the
// neutral side in the coming battle ("NeutralsControlInterface").

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVStartBattle.h"
#include "kernel/zp_translate.h"

namespace {

// Loads the continue message box, fills its text, caption and button, and widens the text field.
// The controls are looked up by id, and one the layout lacks is passed over without failing Open.
// A click on the button reaches OnGuiEvent, which closes the screen through the core under its
// registered name, or directly when there is no core. The single static screen is built and
// registered at program start.
constexpr const char* kNeutralsLayout = "system\\MRVMsgBox_Continue.rs";
constexpr int32_t kContinueButton = 10000;
// The continue box's own button, used when the layout has no 10000.
constexpr int32_t kBoxContinueButton = 10001;
constexpr int32_t kCaption = 10004;
constexpr int32_t kText = 10005;
constexpr int32_t kPicture = 10006;

// Defined before its registration, so it is constructed before the registration receives a
// reference to it.
GMMRV_NEUTRALS_CONTROL_INTERFACE s_neutralsControlInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_neutralsControlInterfaceScreenName(s_neutralsControlInterfaceScreen,
                                                                "NeutralsControlInterface");

} // namespace

GMMRV_NEUTRALS_CONTROL_INTERFACE::~GMMRV_NEUTRALS_CONTROL_INTERFACE() = default;

bool GMMRV_NEUTRALS_CONTROL_INTERFACE::Open()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (isOpen || !g_gui)
        return false;
    if (!g_gui->LoadLayout(&windows, kNeutralsLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        // Removes whatever windows the failed load may have left in the list, so that a later Open
        // starts from an empty one.
        DestroyWindows(windows);
        return false;
    }
    if (core)
        core->SetCursor(0);
    ZPUID text;
    ZPUID caption;
    ZPUID button;
    ZPUID picture;
    g_gui->FindById(&text, &windows, kText);
    g_gui->FindById(&caption, &windows, kCaption);
    g_gui->FindById(&button, &windows, kContinueButton);
    if (button.IsNull())
        g_gui->FindById(&button, &windows, kBoxContinueButton);
    g_gui->FindById(&picture, &windows, kPicture);
    if (!text.IsNull())
        g_gui->SetText(&text, TranslateText("str_neutrals_control", "str_neutrals_control"));
    if (!caption.IsNull())
        g_gui->SetText(&caption, TranslateText("str_neutrals_control_caption", "str_neutrals_control_caption"));
    if (!button.IsNull())
    {
        g_gui->ShowWindow(&button, kShowWindow);
        g_gui->SetText(&button, TranslateText("str_continue", "Continue"));
    }
    if (!picture.IsNull())
    {
        g_gui->SendMessage(&picture, 1, 4, 0);
        g_gui->ShowWindow(&picture, kShowWindow);
    }
    // The text takes the picture's place, as in the message box.
    RECT frame{};
    RECT area{};
    if (!text.IsNull() && windows.GetCount() > 0 && g_gui->GetClientRect(&windows[0], &frame) &&
        g_gui->GetClientRect(&text, &area))
    {
        // Makes the left margin equal to the right one: in a frame from 0 to 400, a text ending at
        // 380 gets x = 20 and then spans 20 to 380. The text's old left edge is not used.
        const int32_t x = int32_t(frame.left + (frame.right - area.right));
        const RECT placed{x, area.top, area.right, area.bottom};
        g_gui->SetWindowRect(&text, &placed, 1);
    }
    isOpen = true;
    return true;
}

void GMMRV_NEUTRALS_CONTROL_INTERFACE::Close()
{
    // Without windows there is nothing to take down, so a second call does nothing.
    if (windows.GetCount() == 0)
        return;
    DestroyWindows(windows);
    isOpen = false;
}

int32_t GMMRV_NEUTRALS_CONTROL_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    // Both ids count, because Open does not keep which of the two buttons it found.
    if (code == kWindowClicked && (control == kContinueButton || control == kBoxContinueButton))
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().CloseInterface("NeutralsControlInterface");
        else
            Close();
    }
    return 0;
}
