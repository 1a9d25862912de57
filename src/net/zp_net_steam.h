#pragma once
// ZP_NET_STEAM: the network transport service. It gives the game the local
// user, personas and avatars; reliable numbered peer messages delivered in
// each peer's order, acknowledged cumulatively and resent after a loss; the
// lobbies with a local cache of lobby and member data replicated through
// lobby chat; and every result and change as a notice through the one
// message callback. It runs over the network back end of the platform layer
// (steam_net.h), on the main thread.

#include "kernel/zp_mel.h"
#include "net/zp_net_message.h"
#include "net/zp_net_page_pool.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SteamNetBackend;
struct SteamNetEvent;
class GENERAL_TEXTURE;

using NetMessageCallback = void (*)(uint32_t type, const uint8_t* message);

// Where a message handed to the message callback came from.
enum class NetSourceKind : uint8_t
{
    // The program itself: a notice of the transport, or a message a caller
    // hands over directly.
    Local,
    // A lobby chat entry; its sender is the one the lobby server reports.
    LobbyChat,
    // A peer packet; its sender is the remote it came from.
    Peer,
};

struct NetMessageSource
{
    NetSourceKind kind = NetSourceKind::Local;
    uint64_t user = 0;  // the chat entry's sender or the remote
    uint64_t lobby = 0; // the chat entry's lobby
};

// What a peer's messages ahead of the next one may hold: an honest peer's
// messages arrive in order, so only a few wait for a lost or late one.
// Beyond these a message is dropped (its sender still keeps it for a resend).
constexpr uint32_t NET_EARLY_MAX_MESSAGES = 1024;
constexpr uint32_t NET_EARLY_MAX_BYTES = 16u << 20;
constexpr uint32_t NET_EARLY_MAX_AHEAD = 4096;
// And what all peers' early queues hold together.
constexpr uint64_t NET_EARLY_MAX_BYTES_ALL = 64u << 20;

struct NetPeer
{
    uint64_t id = 0;
    uint32_t lastSent = 0;
    uint32_t lastDelivered = 0;
    uint32_t lastAckSent = 0;
    uint32_t bytesSinceAck = 0;
    uint8_t imitatedDisconnect = 0;
    // The early queue was full once (said in the log once).
    uint8_t earlyFullLogged = 0;
    NetMessageQueue early;
    NetMessageQueue unacknowledged;
};

struct LobbyAttribute
{
    std::string name;
    std::string value;
    uint8_t changed = 0;
    uint8_t removed = 0;
    uint8_t stale = 0;
};

struct LobbyAttributeSet
{
    uint64_t ownerId = 0;
    std::vector<LobbyAttribute> attributes;

    void Set(const std::string& name, const std::string& value);
    void MarkRemoved(const std::string& name);
    void MarkAllStale();
    // Applies a received attribute of that kind; false for an unknown kind.
    bool Apply(uint8_t kind, const std::string& name, const std::string& value);
    const LobbyAttribute* Find(const std::string& name) const;
};

struct LobbyCacheRecord
{
    uint64_t lobbyId = 0;
    uint64_t localId = 0;
    uint8_t isOwner = 0;
    uint8_t fullResend = 0;
    LobbyAttributeSet lobbyData;
    std::vector<LobbyAttributeSet> members;

    LobbyAttributeSet* FindMember(uint64_t id);
    LobbyAttributeSet& MemberSet(uint64_t id);
};

struct LobbySearchFilter
{
    std::string key;
    std::string value;
    uint8_t comparison = 2;
    uint8_t numeric = 0;

    static LobbySearchFilter MakeNumeric(const char* key, uint32_t number, uint8_t comparison);
};

// A read ZP_NM_LOBBY_ATTR.
struct LobbyAttrMessage
{
    uint64_t lobbyId = 0;
    std::string name;
    std::string value;
    bool hasName = false;
    bool hasValue = false;
    uint64_t ownerId = 0;
    uint8_t kind = 0;
};

// Reads a ZP_NM_LOBBY_ATTR; false with the reason for a message that is too
// short, whose size field differs from size, or whose strings leave it.
bool ReadLobbyAttrMessage(const uint8_t* message, uint32_t size, LobbyAttrMessage& out, std::string& reason);
// Builds one in the page; false when it does not fit.
bool BuildLobbyAttrMessage(NetPage& page, uint64_t ownerId, uint8_t kind, const char* name, const char* value);

// Result texts of the lobby operations.
const char* ResultText(int32_t result);
const char* EnterResponseText(int32_t response);
const char* MemberChangeText(uint32_t bit);

class ZP_NET_STEAM : public ZP_MEL_SERVICE
{
public:
    ZP_NET_STEAM();
    ~ZP_NET_STEAM() override;

    // The back end this transport talks to (null: the process's own).
    void SetBackend(SteamNetBackend* backend) { m_backend = backend; }
    // A transport that talks to no back end at all (not even the process's
    // own): every call answers as a machine that is not logged on. The
    // replay lobby's room has one.
    void SetOffline(bool offline) { m_offline = offline; }

    int32_t Process(int32_t phase) override;
    uint32_t GetFlags() override { return 4; }
    bool Init() override;
    const char* GetKind() override { return "service"; }

    uint64_t& GetLocalId(uint64_t& out) const;
    bool IsNetworkAvailable();
    bool IsLoggedOn();
    const char* GetUnavailableReason();
    void GetPersonaName(std::string& out, uint64_t user);
    void GetLocalPersonaName(std::string& out);
    // The 184 x 184 picture in BGRA order, or false (see the texture note in
    // the source).
    bool GetAvatarPixels(uint64_t user, std::vector<uint8_t>& bgra);

    bool CreateLobby();
    bool JoinLobby(uint64_t lobby);
    void LeaveLobby(uint64_t lobby);
    bool RequestLobbyData(uint64_t lobby);
    void GetLobbyOwner(uint64_t& out, uint64_t lobby);
    bool SetLobbyMemberLimit(uint64_t lobby, int32_t limit);
    int32_t GetNumLobbyMembers(uint64_t lobby);
    void GetLobbyMemberByIndex(uint64_t& out, uint64_t lobby, int32_t index);
    bool IsUserInLobby(uint64_t lobby, uint64_t user);
    void GetLobbyData(std::string& out, uint64_t lobby, const char* key);
    void GetLobbyMemberData(std::string& out, uint64_t lobby, uint64_t member, const char* key);
    bool SetLobbyData(uint64_t lobby, const char* key, const std::string& value);
    void GetLobbyDataDirect(std::string& out, uint64_t lobby, const char* key);
    bool SetSearchLobbyData(uint64_t lobby, const char* key, const std::string& value);
    bool SetLocalMemberData(uint64_t lobby, const char* key, const std::string& value);
    bool DeleteLobbyData(uint64_t lobby, const char* key);
    bool SetLobbyType(uint64_t lobby, int32_t kind);
    bool SetLobbyJoinable(uint64_t lobby, bool joinable);
    bool KickLobbyMember(uint64_t lobby, uint64_t member);
    bool SendLobbyChatMsg(uint64_t lobby, const uint8_t* message);
    void RequestLobbyList(const std::vector<LobbySearchFilter>& filters, int32_t maxResults);

    bool SendMessage(const uint64_t& peer, uint8_t* message);
    void ResendPending(const uint64_t& peer);
    void RemovePeer(const uint64_t& peer);
    void RemoveAllPeers();
    bool GetP2PSessionState(const uint64_t& peer);
    void SetMessageCallback(NetMessageCallback callback) { m_callback = callback; }
    // Where the message the callback is given now came from (Local outside
    // a delivery): the sender a message names in its body is no proof of it.
    const NetMessageSource& GetMessageSource() const { return m_source; }
    void Disconnect();
    void Reset();
    void ImitateDisconnect(const uint64_t& peer, bool disconnect, bool report);

    // Inspection for tools and tests.
    NetPeer* FindPeerIfAny(uint64_t id);
    LobbyCacheRecord* FindLobby(uint64_t lobby);
    const std::vector<LobbyCacheRecord>& GetLobbies() const { return m_lobbies; }
    // Takes one received packet as the receive step does (what the back end
    // hands over); false when it was refused.
    bool ReceivePacket(uint64_t remote, const uint8_t* bytes, uint32_t read);

private:
    SteamNetBackend* Backend() const;
    NetPeer& FindPeer(uint64_t id);
    void Deliver(NetPeer& peer, const uint8_t* message);
    bool KeepEarly(NetPeer& peer, const uint8_t* message, uint32_t size);
    void DeliverOne(NetPeer& peer, const uint8_t* message);
    void Dispatch(uint32_t type, const uint8_t* message, const NetMessageSource& source = NetMessageSource());
    void FlushLobbies();
    void Broadcast(LobbyAttributeSet& set, bool changesOnly, uint64_t lobby);
    void OnEvent(const SteamNetEvent& event);
    void OnLobbyChatMsg(uint64_t lobby, uint64_t sender, const std::vector<uint8_t>& data);
    void OnLobbyAttribute(uint64_t lobby, uint64_t sender, const uint8_t* message, uint32_t size);
    void SendLobbyNotice(uint32_t type, uint64_t lobby, const char* textId);
    void SendDataUpdated(uint64_t lobby, uint8_t success);

    uint64_t m_localId = 0;
    NetMessageCallback m_callback = nullptr;
    NetMessageSource m_source;
    NetPage m_noticePage;
    std::vector<uint8_t> m_receiveBuffer;
    bool m_createPending = false;
    bool m_enterPending = false;
    uint8_t m_listBusy = 0;
    std::vector<std::unique_ptr<NetPeer>> m_peers;
    std::vector<LobbyCacheRecord> m_lobbies;
    SteamNetBackend* m_backend = nullptr;
    bool m_offline = false;
};

