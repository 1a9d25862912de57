#pragma once
// The lobby session of a running network game as the game screens ask it:
// the lobby's id, its members by network slot, its owner, the kick, the chat
// and its history. The multiplayer layer installs its session here; until
// then there is none and the screens' network parts stay quiet.

#include "kernel/zp_string.h"
#include "net/zp_net_message.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class LobbyInterface;

// A chat message of the lobby (network message 120): the lobby it belongs
// to, its sender's player id, whether it is a notice of the lobby itself,
// and its text.
struct LobbyChatMessage
{
    uint64_t lobbyId = 0;
    uint64_t senderId = 0;
    bool notice = false;
    CString text;
};

constexpr int32_t kLobbyChatMessage = 120;

// A lobby chat message as the network delivers it (its type 120 message:
// lobby id at 12, sender at 20, notice flag at 40, the text and its two
// names by their offsets) as the screens show it, the text produced as the
// chat shows it. False for a message too short or whose texts lie outside it.
bool ReadLobbyChatMessage(const uint8_t* message, LobbyChatMessage& out);

class LobbySessionInterface
{
public:
    virtual ~LobbySessionInterface() = default;
    virtual uint64_t GetLobbyId() = 0;
    virtual uint64_t GetPlayerIdBySlot(int32_t slot) = 0;
    // -1 for a player in no slot.
    virtual int32_t GetSlotByPlayerId(uint64_t player) = 0;
    virtual CString GetPlayerNameBySlot(int32_t slot) = 0;
    virtual bool IsOwner() = 0;
    virtual void KickMember(uint64_t player) = 0;
    virtual void SendChat(const char* text) = 0;
    virtual std::vector<LobbyChatMessage> GetChatHistory() = 0;
    // The local user's id (the transport's).
    virtual uint64_t GetLocalUserId() = 0;
    // The network slot of a side (-1 for none) and whether that slot's
    // player is present: the side record keeps neither yet.
    virtual int32_t GetSideSlot(const char* sideName) = 0;
    virtual bool IsSlotPresent(int32_t slot) = 0;
};

// The session over a mission lobby: every answer reads the lobby the getter
// gives at that moment (without one, the answers of no lobby), the local
// user's id from the other getter.
class LobbyInterfaceSession final : public LobbySessionInterface
{
public:
    LobbyInterfaceSession(std::function<LobbyInterface*()> lobby, std::function<uint64_t()> localId)
        : m_lobby(std::move(lobby)), m_localId(std::move(localId))
    {
    }
    uint64_t GetLobbyId() override;
    uint64_t GetPlayerIdBySlot(int32_t slot) override;
    int32_t GetSlotByPlayerId(uint64_t player) override;
    CString GetPlayerNameBySlot(int32_t slot) override;
    bool IsOwner() override;
    void KickMember(uint64_t player) override;
    void SendChat(const char* text) override;
    std::vector<LobbyChatMessage> GetChatHistory() override;
    uint64_t GetLocalUserId() override;
    int32_t GetSideSlot(const char* sideName) override;
    bool IsSlotPresent(int32_t slot) override;

private:
    std::function<LobbyInterface*()> m_lobby;
    std::function<uint64_t()> m_localId;
};

LobbySessionInterface* GetLobbySession();
void SetLobbySession(LobbySessionInterface* lobby);

// A usable network id (IsValidNetId): the network layer's rule.
// A colour macro's text as a number: hexadecimal after "0x" or "#", else
// decimal; false (out unchanged) for text that is no whole number of 32 bits.
bool ParseChatColour(const char* text, uint32_t& out);
