// The mod download box ("DownloadingModBoxInterface"): the bytes received of
// the bytes expected while the lobby owner's packs arrive, and the button that
// leaves the lobby.

#include "game/screens/gmMRVLobbyScreens.h"

#include "net/zp_net_lobby.h"
#include "net/zp_net_mod_exchange.h"

namespace {

DownloadingModBoxInterface s_downloadingModBoxInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_downloadingModBoxInterfaceScreenName(s_downloadingModBoxInterfaceScreen,
                                                                 "DownloadingModBoxInterface");

} // namespace

bool DownloadingModBoxInterface::Open()
{
    if (!OpenBox("net_mods_download_caption", "str_interrupt", true))
        return false;
    isOpen = true;
    Update();
    return true;
}

void DownloadingModBoxInterface::Update()
{
    if (!isOpen)
        return;
    MissionLobby* lobby = GetScreensMissionLobby();
    if (!lobby)
        return;
    // A lobby without an exchange has asked for nothing yet.
    ModExchange* exchange = lobby->GetModExchange();
    SetBoxText(exchange ? ModDownloadText(exchange->expectedBytes, exchange->received) : ModDownloadText(0, 0));
}

void DownloadingModBoxInterface::OnButton()
{
    if (NetMissionLobbyInterface* screen = NetMissionLobbyInterface::Current())
        screen->LeaveLobbyToMainMenu();
    else if (GetScreensLobby())
        GetLobbyScreensLink().LeaveLobby();
}
