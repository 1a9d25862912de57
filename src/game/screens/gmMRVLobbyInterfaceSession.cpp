// The game screens' lobby session over a mission lobby: each answer asks the
// lobby of the moment.

#include "game/screens/gmMRVLobbySession.h"

#include "net/zp_net_lobby.h"

uint64_t LobbyInterfaceSession::GetLobbyId()
{
    LobbyInterface* lobby = m_lobby();
    return lobby ? lobby->GetLobbyId() : 0;
}

uint64_t LobbyInterfaceSession::GetPlayerIdBySlot(int32_t slot)
{
    LobbyInterface* lobby = m_lobby();
    return lobby ? lobby->GetPlayerIdBySlot(slot) : 0;
}

int32_t LobbyInterfaceSession::GetSlotByPlayerId(uint64_t player)
{
    LobbyInterface* lobby = m_lobby();
    return lobby ? lobby->GetSlotByPlayerId(player) : -1;
}

CString LobbyInterfaceSession::GetPlayerNameBySlot(int32_t slot)
{
    LobbyInterface* lobby = m_lobby();
    return CString(lobby ? lobby->GetPlayerNameBySlot(slot).c_str() : "");
}

bool LobbyInterfaceSession::IsOwner()
{
    LobbyInterface* lobby = m_lobby();
    return lobby && lobby->IsOwner();
}

void LobbyInterfaceSession::KickMember(uint64_t player)
{
    if (LobbyInterface* lobby = m_lobby())
        lobby->KickMember(player);
}

void LobbyInterfaceSession::SendChat(const char* text)
{
    if (LobbyInterface* lobby = m_lobby(); lobby && text)
        lobby->SendChat(text);
}

std::vector<LobbyChatMessage> LobbyInterfaceSession::GetChatHistory()
{
    std::vector<LobbyChatMessage> lines;
    LobbyInterface* lobby = m_lobby();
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

uint64_t LobbyInterfaceSession::GetLocalUserId()
{
    return m_localId ? m_localId() : 0;
}

int32_t LobbyInterfaceSession::GetSideSlot(const char* sideName)
{
    LobbyInterface* lobby = m_lobby();
    const LobbySide* side = lobby ? FindSideByName(lobby->GetGameSetup(), sideName) : nullptr;
    return side ? side->slot : -1;
}

bool LobbyInterfaceSession::IsSlotPresent(int32_t slot)
{
    LobbyInterface* lobby = m_lobby();
    return lobby && slot >= 0 && lobby->IsSlotConnected(slot);
}
