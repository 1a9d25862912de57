// The lobby screens' link to the running game core: the lobby they show
// follows the core's lobby session, and their questions (whose turn, a lost
// connection, leaving) are answered by the core. The game screens' lobby
// session (the world map's chat and player list) is the core's session too.

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVLobbyScreens.h"
#include "game/screens/gmMRVLobbySession.h"
#include "net/zp_net_lobby_manager.h"

namespace {

LobbyInterface* CoreSession()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    return core && core->Net().lobbyManager ? core->Net().lobbyManager->GetSession() : nullptr;
}

// The core's lobby session as the game screens ask it.
LobbyInterfaceSession s_coreLobbySession(&CoreSession, [] {
    const GMMRVCORE* core = GMMRVCORE::Get();
    return core ? core->Net().Net_LocalId() : 0;
});

// A mission lobby's screen: from the screen on top with the fade, else
// opened at once (unless the core is closing its screens) with the music of
// the mode.
void OpenCoreLobbyScreen(bool loadedGame)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    const char* name = loadedGame ? "NetLoadMissionLobbyInterface" : "NetMissionLobbyInterface";
    ZPUID top;
    if (core->Screens().GetTopInterface(top))
    {
        core->Screens().SwitchInterfaceFaded(name, top);
        return;
    }
    if (!core->screensClosing && core->ShowInterface(name, false))
        core->Sound().PlayModeMusic();
}

// The lobby screens and the game screens follow the core's session; a
// session installed by someone else (a tool's) is left alone.
void FollowCoreSession(LobbyInterface* lobby)
{
    SetScreensLobby(lobby);
    if (lobby && !GetLobbySession())
        SetLobbySession(&s_coreLobbySession);
    else if (!lobby && GetLobbySession() == &s_coreLobbySession)
        SetLobbySession(nullptr);
}

class CoreLobbyScreensLink : public LobbyScreensLink
{
public:
    bool IsLocalTurn() override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->Net_IsLocalTurn();
    }
    bool IsLocalPlayerDisconnected() override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->Net().netLocalDisconnected;
    }
    void LeaveLobby() override
    {
        GMMRVCORE* core = GMMRVCORE::Get();
        if (core && core->Net().lobbyManager)
            core->Net().lobbyManager->LeaveLobby();
    }
    uint64_t LocalId() override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core ? core->Net().Net_LocalId() : 0;
    }
};

CoreLobbyScreensLink s_coreLobbyScreensLink;

struct InstallCoreLobbyScreensLink
{
    InstallCoreLobbyScreensLink()
    {
        SetLobbyScreensLink(&s_coreLobbyScreensLink);
        CoreNetGame::netScreensLobby = &FollowCoreSession;
        SetLobbyScreenOpener(&OpenCoreLobbyScreen);
    }
} s_installCoreLobbyScreensLink;

} // namespace
