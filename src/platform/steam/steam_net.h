#pragma once
// The network share of the Steam interface under a narrow form of our own:
// the logged-on user and personas, lobbies (create, enter, leave, search,
// members, owner, limit, type, joinable, searchable data, chat) and reliable
// peer packets on one channel. A back end answers the calls at once and
// queues what arrives later (call results and callbacks, numbered as the
// platform numbers them) until RunCallbacks has pumped it and NextEvent hands
// it out, all on the main thread.
//
// Back ends: none (no lobby server: nothing runs, nobody is logged on), an
// in-process hub of several users for tests (steam_net_hub.h), and the lobby
// server over XMPP with peer packets over UDP (steam_net_xmpp.h).

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Callback and call-result ids.
constexpr int32_t k_iPersonaStateChange = 304;
constexpr int32_t k_iGameLobbyJoinRequested = 333;
constexpr int32_t k_iAvatarImageLoaded = 334;
constexpr int32_t k_iLobbyInvite = 503;
constexpr int32_t k_iLobbyEnter = 504;
constexpr int32_t k_iLobbyDataUpdate = 505;
constexpr int32_t k_iLobbyChatUpdate = 506;
constexpr int32_t k_iLobbyChatMsg = 507;
constexpr int32_t k_iLobbyMatchList = 510;
constexpr int32_t k_iLobbyCreated = 513;
constexpr int32_t k_iP2PSessionRequest = 1202;
constexpr int32_t k_iP2PSessionConnectFail = 1203;

// Lobby types.
constexpr int32_t k_ELobbyTypePrivate = 0;
constexpr int32_t k_ELobbyTypeFriendsOnly = 1;
constexpr int32_t k_ELobbyTypePublic = 2;
constexpr int32_t k_ELobbyTypeInvisible = 3;

// Entry answers of k_iLobbyEnter.
constexpr int32_t k_EChatRoomEnterResponseSuccess = 1;
constexpr int32_t k_EChatRoomEnterResponseDoesntExist = 2;
constexpr int32_t k_EChatRoomEnterResponseNotAllowed = 3;
constexpr int32_t k_EChatRoomEnterResponseFull = 4;
constexpr int32_t k_EChatRoomEnterResponseError = 5;

// Member changes of k_iLobbyChatUpdate (bits).
constexpr uint32_t k_EChatMemberStateChangeEntered = 0x01;
constexpr uint32_t k_EChatMemberStateChangeLeft = 0x02;
constexpr uint32_t k_EChatMemberStateChangeDisconnected = 0x04;
constexpr uint32_t k_EChatMemberStateChangeKicked = 0x08;

// Persona change bit: gone offline.
constexpr uint32_t k_EPersonaChangeGoneOffline = 0x08;

// Result codes besides those of steam_api.h.
constexpr int32_t k_EResultNoConnection = 3;
constexpr int32_t k_EResultAccessDenied = 15;
constexpr int32_t k_EResultTimeout = 16;
constexpr int32_t k_EResultLimitExceeded = 25;

// Comparisons of the search filters (ELobbyComparison).
constexpr int32_t k_ELobbyComparisonEqualToOrLessThan = -2;
constexpr int32_t k_ELobbyComparisonLessThan = -1;
constexpr int32_t k_ELobbyComparisonEqual = 0;
constexpr int32_t k_ELobbyComparisonGreaterThan = 1;
constexpr int32_t k_ELobbyComparisonEqualToOrGreaterThan = 2;
constexpr int32_t k_ELobbyComparisonNotEqual = 3;

// Error of k_iP2PSessionConnectFail: the peer could not be reached or went away.
constexpr int32_t k_EP2PSessionErrorTimeout = 4;

// One thing that arrived: which fields mean something depends on the id.
struct SteamNetEvent
{
    int32_t id = 0;
    uint64_t lobby = 0; // 504, 505, 506, 507, 513, 333, 503
    uint64_t user = 0;  // the member, sender, remote or friend
    // 513: result; 504: entry answer; 1203: session error; 505: success
    // (1 or 0); 510: 1 on an input/output failure.
    int32_t result = 0;
    uint32_t flags = 0;              // 506: member change bits; 304: persona change bits
    std::vector<uint8_t> data;       // 507: the chat entry
    std::vector<uint64_t> lobbies;   // 510: the matching lobbies
};

// One condition of a lobby search.
struct SteamLobbyFilter
{
    std::string key;
    std::string value;
    int32_t comparison = k_ELobbyComparisonEqual;
    bool numeric = false;
};

// Whether a lobby's searchable data passes every filter (a numeric filter
// compares the lobby's value, read as a decimal number, with the filter's).
bool SteamLobbyMatches(const std::vector<std::pair<std::string, std::string>>& data,
                       const std::vector<SteamLobbyFilter>& filters);

class SteamNetBackend
{
public:
    virtual ~SteamNetBackend() = default;

    // A lobby server is configured (the platform "runs").
    virtual bool IsRunning() = 0;
    virtual bool LoggedOn() = 0;
    virtual uint64_t GetSteamID() = 0;
    virtual std::string GetPersonaName(uint64_t user) = 0;
    // 184 x 184 RGBA pixels into out: 1 filled, 0 no picture, -1 asked for
    // (k_iAvatarImageLoaded follows).
    virtual int32_t GetAvatarRGBA(uint64_t user, std::vector<uint8_t>& out) = 0;

    // Lobbies. CreateLobby and JoinLobby answer whether the request went out;
    // their results arrive as 513 and 504; RequestLobbyList as 510.
    virtual bool CreateLobby(int32_t type, int32_t maxMembers) = 0;
    virtual bool JoinLobby(uint64_t lobby) = 0;
    virtual void LeaveLobby(uint64_t lobby) = 0;
    virtual bool RequestLobbyData(uint64_t lobby) = 0;
    virtual uint64_t GetLobbyOwner(uint64_t lobby) = 0;
    virtual bool SetLobbyMemberLimit(uint64_t lobby, int32_t limit) = 0;
    virtual int32_t GetLobbyMemberLimit(uint64_t lobby) = 0;
    virtual int32_t GetNumLobbyMembers(uint64_t lobby) = 0;
    virtual uint64_t GetLobbyMemberByIndex(uint64_t lobby, int32_t index) = 0;
    virtual bool IsUserInLobby(uint64_t lobby, uint64_t user) = 0;
    virtual std::string GetLobbyData(uint64_t lobby, const std::string& key) = 0;
    virtual std::vector<std::pair<std::string, std::string>> GetAllLobbyData(uint64_t lobby) = 0;
    // Owner only.
    virtual bool SetLobbyData(uint64_t lobby, const std::string& key, const std::string& value) = 0;
    virtual bool SetLobbyType(uint64_t lobby, int32_t type) = 0;
    virtual bool SetLobbyJoinable(uint64_t lobby, bool joinable) = 0;
    // Owner only: the server removes the member from the lobby (every member
    // sees it leave with the kicked bit).
    virtual bool KickLobbyMember(uint64_t lobby, uint64_t user) = 0;
    // The chat entry reaches every member, the sender included.
    virtual bool SendLobbyChatMsg(uint64_t lobby, const void* data, uint32_t size) = 0;
    // Public joinable lobbies passing the filters, with at least
    // slotsAvailable free places, at most maxResults of them.
    virtual bool RequestLobbyList(const std::vector<SteamLobbyFilter>& filters, int32_t slotsAvailable,
                                  int32_t maxResults) = 0;

    // Peer packets, reliable and in order per peer.
    virtual bool SendP2PPacket(uint64_t remote, const void* data, uint32_t size) = 0;
    virtual bool IsP2PPacketAvailable(uint32_t& size) = 0;
    virtual bool ReadP2PPacket(void* buffer, uint32_t size, uint32_t& read, uint64_t& remote) = 0;
    virtual bool AcceptP2PSessionWithUser(uint64_t remote) = 0;
    virtual bool GetP2PSessionActive(uint64_t remote) = 0;

    // Pumps the connections without waiting.
    virtual void RunCallbacks() = 0;
    // The next queued event; false when none waits.
    virtual bool NextEvent(SteamNetEvent& out) = 0;
};

// The back end the game's transport uses (null: none).
void SteamNet_SetBackend(std::unique_ptr<SteamNetBackend> backend);
SteamNetBackend* SteamNet_GetBackend();
