// The lobby screens' link to the running game core: the lobby they show
// follows the core's lobby session, and their questions (whose turn, a lost
// connection, leaving) are answered by the core.

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVLobbyScreens.h"
#include "net/zp_net_lobby_manager.h"

namespace {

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
        return core && core->netLocalDisconnected;
    }
    void LeaveLobby() override
    {
        GMMRVCORE* core = GMMRVCORE::Get();
        if (core && core->lobbyManager)
            core->lobbyManager->LeaveLobby();
    }
    uint64_t LocalId() override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core ? core->Net_LocalId() : 0;
    }
};

CoreLobbyScreensLink s_coreLobbyScreensLink;

struct InstallCoreLobbyScreensLink
{
    InstallCoreLobbyScreensLink()
    {
        SetLobbyScreensLink(&s_coreLobbyScreensLink);
        GMMRVCORE::netScreensLobby = &SetScreensLobby;
    }
} s_installCoreLobbyScreensLink;

} // namespace
