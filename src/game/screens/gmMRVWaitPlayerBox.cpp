// The wait-for-players box ("WaitPlayerBoxInterface"): which players a running
// network game waits for and how long, and, on the machine whose turn it is,
// the button that stops waiting.

#include "game/screens/gmMRVLobbyScreens.h"

#include "game/core/gmMRVCore.h"
#include "kernel/zp_message.h"

namespace {

WaitPlayerBoxInterface s_waitPlayerBoxInterfaceScreen;
// The registration takes the screen by reference and stands below it, because statics in one
// source file are constructed in the order they are defined.
GMMRV_SCREEN_REGISTRATION s_waitPlayerBoxInterfaceScreenName(s_waitPlayerBoxInterfaceScreen,
                                                             "WaitPlayerBoxInterface");

// Whole seconds of a running wait timer, 0 when it does not run.
int32_t WaitSeconds()
{
    if (!GetScreensMissionLobby())
        return 0;
    // The fraction is cut off, so 12.8 gives 12 and 0.9 gives 0. The box therefore counts the wait
    // as over once less than a full second is left.
    const float timer = GetLobbyScreensLink().GetWaitTimer();
    return timer > 0.f ? int32_t(timer) : 0;
}

} // namespace

// False means there is nothing to wait for, either no whole second or no names, and Update closes
// the box on it. The turn is read again on each refresh, so the button follows a change of turn
// while the box is open.
bool WaitPlayerBoxInterface::RefreshText()
{
    const int32_t seconds = WaitSeconds();
    if (seconds == 0)
        return false;
    const std::string names = GetLobbyScreensLink().GetWaitingPlayerNames();
    if (names.empty())
        return false;
    SetBoxText(WaitPlayersText(names, seconds));
    buttonShown = GetLobbyScreensLink().IsLocalTurn();
    ShowButton(buttonShown);
    if (g_gui && windows.GetCount() > 0)
        FitText();
    return true;
}

bool WaitPlayerBoxInterface::Open()
{
    if (!OpenBox("str_pause_caption", "str_stop_waiting", false))
        return false;
    isOpen = true;
    // The result is not needed here: if there is nothing to show, the next Update closes the box.
    RefreshText();
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->Screens().LockCameraControl();
        // Remembers that the lock was taken, so that Close releases it only when Open got it.
        m_cameraHeld = true;
    }
    return true;
}

void WaitPlayerBoxInterface::Close()
{
    if (!isOpen)
        return;
    isOpen = false;
    if (m_cameraHeld)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().UnlockCameraControl();
    m_cameraHeld = false;
    shownText = "";
    DestroyWindows(windows);
}

void WaitPlayerBoxInterface::Update()
{
    if (isOpen && !RefreshText())
        Close();
}

int32_t WaitPlayerBoxInterface::OnMessage(MESSAGE&)
{
    // An open box ignores the message, so it is not opened or added to the open interfaces twice.
    if (isOpen)
        return 0;
    GMMRVCORE* core = GMMRVCORE::Get();
    // Open stands last in the chain, so no windows are built unless a wait runs and the core
    // allows saving.
    if (WaitSeconds() > 0 && core && core->CanSaveGame() && Open())
        core->Screens().AddOpenInterface(id);
    return 1;
}

void WaitPlayerBoxInterface::OnButton()
{
    // The turn is asked again at the click, since it may have changed after the button was last
    // shown.
    if (GetLobbyScreensLink().IsLocalTurn() && GetScreensMissionLobby())
        GetLobbyScreensLink().SendEndWaitPlayers();
}
