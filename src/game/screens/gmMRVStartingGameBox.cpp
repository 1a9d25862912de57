// The start countdown box ("StartingGameBoxInterface"): the lobby's countdown
// and the button that interrupts the start.

#include "game/screens/gmMRVLobbyScreens.h"

#include "net/zp_net_lobby.h"

namespace {

StartingGameBoxInterface s_startingGameBoxInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_startingGameBoxInterfaceScreenName(s_startingGameBoxInterfaceScreen,
                                                               "StartingGameBoxInterface");

} // namespace

bool StartingGameBoxInterface::Open()
{
    if (!OpenBox("str_net_game_starting", "str_interrupt", true))
        return false;
    SetBoxText("");
    isOpen = true;
    return true;
}

void StartingGameBoxInterface::Update()
{
    if (!isOpen)
        return;
    LobbyInterface* lobby = GetScreensLobby();
    SetBoxText(StartCountdownText(lobby ? lobby->GetCountdownSeconds() : 0));
}

void StartingGameBoxInterface::OnButton()
{
    LobbyInterface* lobby = GetScreensLobby();
    if (!lobby)
        return;
    NetGuid guid = lobby->AbortStart(2);
    // A member who interrupts withdraws his ready mark.
    if (!lobby->IsOwner())
        guid = lobby->SetReady(false);
    if (!IsNilGuid(guid))
        WaitButton();
}
