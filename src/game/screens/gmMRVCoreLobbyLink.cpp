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
    return core && core->lobbyManager ? core->lobbyManager->GetSession() : nullptr;
}

// The core's lobby session as the game screens ask it. Every answer reads
// the session of the moment: without one the answers are those of no lobby.
class CoreLobbySession : public LobbySessionInterface
{
public:
    uint64_t GetLobbyId() override
    {
        LobbyInterface* lobby = CoreSession();
        return lobby ? lobby->GetLobbyId() : 0;
    }
    uint64_t GetPlayerIdBySlot(int32_t slot) override
    {
        LobbyInterface* lobby = CoreSession();
        return lobby ? lobby->GetPlayerIdBySlot(slot) : 0;
    }
    int32_t GetSlotByPlayerId(uint64_t player) override
    {
        LobbyInterface* lobby = CoreSession();
        return lobby ? lobby->GetSlotByPlayerId(player) : -1;
    }
    CString GetPlayerNameBySlot(int32_t slot) override
    {
        LobbyInterface* lobby = CoreSession();
        return CString(lobby ? lobby->GetPlayerNameBySlot(slot).c_str() : "");
    }
    bool IsOwner() override
    {
        LobbyInterface* lobby = CoreSession();
        return lobby && lobby->IsOwner();
    }
    void KickMember(uint64_t player) override
    {
        if (LobbyInterface* lobby = CoreSession())
            lobby->KickMember(player);
    }
    void SendChat(const char* text) override
    {
        if (LobbyInterface* lobby = CoreSession(); lobby && text)
            lobby->SendChat(text);
    }
    std::vector<LobbyChatMessage> GetChatHistory() override
    {
        std::vector<LobbyChatMessage> lines;
        LobbyInterface* lobby = CoreSession();
        if (!lobby)
            return lines;
        const NetMessageQueue& history = lobby->GetChatHistory();
        for (uint32_t at = 0; at < history.GetUsedBytes(); at = history.NextRecord(at))
        {
            LobbyChatMessage line;
            if (ReadLobbyChatMessage(history.MessageAt(at), line))
                lines.push_back(line);
        }
        return lines;
    }
    uint64_t GetLocalUserId() override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core ? core->Net_LocalId() : 0;
    }
    int32_t GetSideSlot(const char* sideName) override
    {
        LobbyInterface* lobby = CoreSession();
        const LobbySide* side = lobby ? FindSideByName(lobby->GetGameSetup(), sideName) : nullptr;
        return side ? side->slot : -1;
    }
    bool IsSlotPresent(int32_t slot) override
    {
        LobbyInterface* lobby = CoreSession();
        return lobby && slot >= 0 && lobby->IsSlotConnected(slot);
    }
};

CoreLobbySession s_coreLobbySession;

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
    if (core->GetTopInterface(top))
    {
        core->SwitchInterfaceFaded(name, top);
        return;
    }
    if (!core->screensClosing && core->ShowInterface(name, false))
        core->PlayModeMusic();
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
        GMMRVCORE::netScreensLobby = &FollowCoreSession;
        SetLobbyScreenOpener(&OpenCoreLobbyScreen);
    }
} s_installCoreLobbyScreensLink;

} // namespace
