#pragma once
// The mission lobby: the map catalogue a lobby chooses from, the lobby room
// (members, attribute requests, the start handshake, chat), the game set-up
// rebuilt from the lobby data, the stream of numbered game messages, and the
// one interface through which the game talks to the current lobby.

#include "files/zp_file_index.h"
#include "files/zp_modifications.h"
#include "net/zp_net_catalogue.h"
#include "net/zp_net_game_stream.h"
#include "net/zp_net_message.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ZP_NET_STEAM;
struct NetMessageSource;
class ModExchange;
class ReplayWriter;
struct NetPlayersInfo;

// Lobby-room message ids and sizes.
constexpr uint32_t ZP_NM_KICK_MEMBER = 131;
constexpr uint32_t NM_ATTR_CHNG_REQ_SIZE = 60;
constexpr uint32_t NM_ATTR_CHNG_ACK_SIZE = 41;
constexpr uint32_t NM_KICK_MEMBER_SIZE = 28;
constexpr uint32_t NM_COMM_CHECK_SIZE = 32;
constexpr uint32_t NM_MISSION_START_SIZE = 41;
constexpr uint32_t NM_REQUEST_HISTORY_SIZE = 28;
constexpr uint32_t NM_GAME_HEADER_SIZE = 32;
constexpr uint32_t NM_NUMBERED_FIRST = 10000;
// The running game's session messages.
constexpr uint32_t NM_ROLL_CALL_SIZE = 40;
constexpr uint32_t NM_CHECK_REQUEST_SIZE = 20;
constexpr uint32_t NM_CHECK_ACK_SIZE = 24;
constexpr uint32_t NM_MAIN_REQUEST_SIZE = 32;
constexpr uint32_t NM_MAIN_ACK_SIZE = 20;
constexpr uint32_t NM_CLIENT_LIST_SIZE = 28;
constexpr uint32_t NM_READY_SIZE = 24;
constexpr uint32_t NM_PING_SIZE = 12;
constexpr uint32_t NM_END_WAIT_SIZE = 40;

// The six side keys in race order.
extern const char* const RaceKeys[6];
int32_t RaceIndexOfKey(const std::string& key);

// One map of the lobby's catalogue (the save lists keep their own
// MapListEntry until the two catalogues are one).
struct LobbyMapEntry
{
    std::string id;
    std::string title;
    std::string path;
    std::string minimap;
    std::vector<int32_t> races;
    ModDigests digests; // the map file's digests
    // The pack or modification that provides the file (a nil record for a
    // file of the program's own data).
    ModRecord mod;
};

using MapCatalogueList = std::vector<LobbyMapEntry>;

// The attributes of a scene file's global settings, in file order; false
// when the file cannot be read.
using MapAttributeReader =
    std::function<bool(const std::string& path, std::vector<std::pair<std::string, std::string>>& attributes)>;
// The "scene" files of a folder, in the order the file index gives them.
using MapFileLister = std::function<std::vector<std::string>(const char* folder)>;
// The digests of a map file computed now; false when it cannot be read.
using MapFileDigester = std::function<bool(const std::string& path, ModDigests& digests)>;

namespace MapCatalogue {
// The game's own reader and lister (the scene reader and the modification
// manager), installed once by the game core; the tool and the tests pass
// their own.
void SetSources(const MapAttributeReader& reader, const MapFileLister& lister);
// The multiplayer maps of "resources/"; true when a reader and a lister
// are installed.
bool Load(MapCatalogueList& catalogue);
bool Load(MapCatalogueList& catalogue, const MapAttributeReader& reader, const MapFileLister& lister);
// True when the file is a multiplayer map ("hotseatmap" present and at
// least one valid race among its "network_playside" attributes).
bool ReadMapInfo(const std::string& path, LobbyMapEntry& entry, const MapAttributeReader& reader);
// The single-player maps of "resources\": "hotseatmap" 0 or absent,
// "singlemap" non-zero or the id among the admitted names (any case), and
// a known "playerside"; appended to list. True when a reader and a lister
// are installed.
bool LoadMapInfo(MapCatalogueList& list, const std::vector<std::string>& admitted);
bool LoadMapInfo(MapCatalogueList& list, const std::vector<std::string>& admitted, const MapAttributeReader& reader,
                 const MapFileLister& lister);
// The map files' digests as the game computes them (installed with the
// sources); without one an entry's recorded digests stand for its file.
void SetDigester(const MapFileDigester& digester);
// The installed digester (empty when none is).
MapFileDigester Digester();
// The digests of the entry's file computed now; false when the file cannot
// be hashed.
bool FileDigests(const LobbyMapEntry& entry, ModDigests& digests);
// The first entry whose id equals id ignoring case, else null.
const LobbyMapEntry* FindMap(const MapCatalogueList& catalogue, const std::string& id);
const LobbyMapEntry& EmptyEntry();
// Appends the entry unless its id is there already; then logs the warning
// naming both paths and answers false.
bool AddEntry(MapCatalogueList& catalogue, const LobbyMapEntry& entry);
// The map value of the lobby data: the quoted map name and its digests.
std::string FormatMapValue(const LobbyMapEntry& entry);
bool ParseMapValue(const std::string& text, std::string& name, ModDigests& digests);
// The catalogue's entry of a map value, its digests those of its file
// computed now (the file may have changed since the catalogue was read) and
// its races sorted; sameDigests tells whether those digests are the value's.
// False (map untouched, sameDigests false) when the value does not parse or
// names no map of the catalogue.
bool EntryOfMapValue(const MapCatalogueList* catalogue, const std::string& text, LobbyMapEntry& map,
                     bool& sameDigests);
} // namespace MapCatalogue

using NetGuid = std::array<uint8_t, 16>;
bool IsNilGuid(const NetGuid& guid);
NetGuid MakeNetGuid();

// A read ZP_NM_LOBBY_ATTR_CHNG_REQ.
struct AttrRequest
{
    uint64_t lobbyId = 0;
    uint64_t requester = 0;
    uint64_t target = 0;
    NetGuid guid{};
    std::string key;
    std::string value;
};
bool ReadAttrRequest(const uint8_t* message, uint32_t size, AttrRequest& out, std::string& reason);
bool BuildAttrRequest(std::vector<uint8_t>& out, const AttrRequest& request);
struct AttrAck
{
    uint64_t lobbyId = 0;
    NetGuid guid{};
    uint8_t result = 0;
};
bool ReadAttrAck(const uint8_t* message, uint32_t size, AttrAck& out, std::string& reason);
// A start message's {member id, priority} records; false unless the
// priorities are a permutation of 0..n-1.
struct StartRecord
{
    uint64_t id = 0;
    uint32_t priority = 0;
};
bool ReadMissionStart(const uint8_t* message, uint32_t size, std::vector<StartRecord>& out, uint8_t& withState,
                      std::string& reason);
bool ReadCommCheck(const uint8_t* message, uint32_t size, uint64_t& sender, std::string& reason);
bool ReadHistoryRequest(const uint8_t* message, uint32_t size, uint64_t& sender, uint32_t& first, uint32_t& last,
                        std::string& reason);
// A chat entry: text, names and the notice flag.
bool ReadChatEntry(const uint8_t* message, uint32_t size, uint64_t& sender, std::string& text, std::string& first,
                   std::string& second, uint8_t& notice, std::string& reason);

// Whether the message may be taken in the lobby from that source: it came
// its own way, through this lobby's chat (not another's), from a member of
// the lobby, and names no other sender than the one that sent it. sender is
// the sender the transport reports (the local user for a message of the
// program itself); false with the reason otherwise.
bool CheckLobbyMessageSource(ZP_NET_STEAM& net, uint64_t lobby, const uint8_t* message,
                             const NetMessageSource& source, uint64_t& sender, std::string& reason);
// Whether the message removes the local user from the lobby: a kick message
// of the owner that names it, or the lobby server's word that it kicked it.
bool IsKickOfLocalUser(ZP_NET_STEAM& net, uint64_t lobby, const uint8_t* message, const NetMessageSource& source);

struct LobbyMember
{
    uint64_t id = 0;
    std::string name;
    uint8_t ready = 0;
    uint8_t checkRequestReceived = 0;
    uint8_t checkAcknowledged = 0;
    uint8_t invited = 0;
};

// The lobby's fields of one side record.
struct LobbySide
{
    std::string side;
    int32_t kind = 0; // 0 computer, 1 local, 2 remote
    uint64_t playerId = 0;
    std::string playerName;
    int32_t slot = -1;
    int32_t lord = 0, cash = 0, res = 0, exp = 0;
    int32_t priority = -1;
    uint8_t connected = 0, left = 0, invited = 0;
    uint32_t lastSequence = 0;
    float pauseTime = 0.f;
    // The running game's protocol: the connection check, the roll call and
    // the election, waiting for a dropped player.
    uint8_t connectionAcked = 0, rollAnswered = 0, inClientList = 0, waitingReady = 0, waitingPlayer = 0;
    uint8_t returning = 0, stateRequested = 0;
    std::vector<uint64_t> connections;
    // Ids this side's player had before he returned under another id.
    std::vector<uint64_t> formerIds;
};

struct LobbyGameSetup
{
    LobbyMapEntry map;
    std::vector<LobbySide> sides;
    float wturntime = 60.f, aturntime = 60.f, pausetime = 60.f;
    uint32_t battleduration = 4294967295u;
    uint8_t allowbeholders = 1, neutralscontrol = 1;
    uint32_t difficultylevel = 0;
};

// The set-up record of the side of that name (any case), or null: a side's
// player and network slot as the game's sides know them only by name.
const LobbySide* FindSideByName(const LobbyGameSetup& setup, const char* sideName);

// A saved game's settings and sides, for a lobby that continues it.
struct LobbySavedGame
{
    std::vector<std::pair<std::string, std::string>> settings;
    struct Side
    {
        std::string race;
        uint32_t lord = 0, cash = 0, res = 0, exp = 0;
    };
    std::vector<Side> sides;
    std::vector<uint8_t> bytes;
};

// A lobby chat message (type 120) of a sender: a typed line (notice 0) or a
// notice whose text is a text id filled by the two names (either may be
// null). The lobby id at 12 is left 0: the receiver fills it in.
std::vector<uint8_t> BuildLobbyChatMessage(uint64_t sender, const char* text, const char* first, const char* second,
                                           uint8_t notice);

// What shows a mission lobby's screen in the game: the screens install it
// (unset, a lobby shows nothing); true for the lobby of a loaded game.
void SetLobbyScreenOpener(void (*open)(bool loadedGame));

// The interface to the current lobby.
class LobbyInterface
{
public:
    virtual ~LobbyInterface() = default;
    virtual uint64_t GetLobbyId() = 0;
    virtual int32_t GetType() = 0;
    virtual NetGuid RequestAccess(uint32_t access) = 0;
    virtual bool IsPrivate() = 0;
    virtual bool AreAllPlayersReady() = 0;
    virtual NetGuid CanStart() = 0;
    virtual bool IsStarting() = 0;
    virtual bool IsStarted() = 0;
    virtual NetGuid AbortStart(uint32_t reason) = 0;
    virtual int32_t GetCountdownSeconds() = 0;
    virtual void ReturnToLobby() = 0;
    virtual bool IsInLobby() = 0;
    virtual uint64_t GetOwnerId() = 0;
    virtual bool IsOwner() = 0;
    virtual bool IsOwnerId(uint64_t id) = 0;
    virtual NetGuid SetReady(bool ready) = 0;
    virtual uint64_t GetPlayerIdBySlot(int32_t slot) = 0;
    virtual int32_t GetSlotByPlayerId(uint64_t id) = 0;
    virtual std::string GetPlayerNameBySlot(int32_t slot) = 0;
    virtual bool IsMemberReady(uint64_t id) = 0;
    virtual bool IsOutsider(uint64_t id) = 0;
    virtual bool IsModExchangeIdle() = 0;
    virtual void KickMember(uint64_t id) = 0;
    virtual bool IsGameOnHold() = 0;
    virtual bool IsSlotConnected(int32_t slot) = 0;
    virtual bool TakeSlotLeftFlag(int32_t slot) = 0;
    virtual bool IsMainMachine(uint64_t id) = 0;
    virtual void SendGameMessage(uint8_t* message) = 0;
    virtual void SendChat(const std::string& text) = 0;
    virtual void PostNotice(const char* key, const char* first, const char* second) = 0;
    virtual const NetMessageQueue& GetChatHistory() = 0;
    virtual uint32_t GetLastSequence() = 0;
    virtual const LobbyMember* FindMember(uint64_t id) = 0;
    virtual LobbySide* GetLocalPlayer() = 0;
    virtual void OpenLobbyScreen() = 0;
    virtual bool OnMessage(const uint8_t* message) = 0;
    virtual void Update(float seconds) = 0;
    virtual class LobbyRoom& GetRoom() = 0;
    virtual LobbyGameSetup& GetGameSetup() = 0;
    virtual void OpenReplayFile(const uint8_t* gameState) = 0;
    virtual const uint8_t* GetGameStateRecord() = 0;
    virtual void SetModQuestionsHeld(bool held) = 0;
    virtual void SetMapCatalogue(const MapCatalogueList* catalogue) = 0;
    virtual bool TakeError(std::string& text, bool& failed) = 0;
};

class MissionLobby;

// The lobby's wait box on screen: shown with its text id (show true) or
// hidden. The game installs it; without one a room only keeps its mark.
using LobbyWaitBoxShower = void (*)(const char* textId, bool show);
void SetLobbyWaitBoxShower(LobbyWaitBoxShower shower);

class LobbyRoom
{
public:
    LobbyRoom(MissionLobby& lobby, ZP_NET_STEAM& net, uint64_t lobbyId, uint8_t invited, uint8_t loadedGame,
              const MapCatalogueList* catalogue);
    // A room of no Steam lobby and no mission lobby (the replay lobby's):
    // the transport given talks to nobody.
    LobbyRoom(ZP_NET_STEAM& offline, const MapCatalogueList* catalogue);
    ~LobbyRoom();

    bool IsOwner() const;
    void UpdateMembers();
    LobbyMember* FindMember(uint64_t id);
    NetGuid RequestLobbyAttribute(const std::string& key, const std::string& value);
    NetGuid RequestMemberAttribute(uint64_t target, const std::string& key, const std::string& value);
    NetGuid RequestStart();
    NetGuid RequestStartValue(uint32_t reason);
    void ReturnToLobby();
    void FollowStart();
    void Update(float seconds);
    bool OnMessage(const uint8_t* message);
    // Answers whether the key was start or access.
    bool OnStartOrAccessRequest(const AttrRequest& request);
    // 1 allowed, 0 refused, -1 not start or access.
    int32_t MayRequestStartOrAccess(uint64_t requester, const std::string& key) const;
    void StartGame();
    // The owner as the transport reports it now.
    uint64_t CurrentOwner();
    // A member the start handshake waits for: one given a side, no outsider.
    bool IsStartPlayer(uint64_t id) const;
    // Remembers who answers a request seen in the lobby chat.
    void NoteRequest(const AttrRequest& request);
    // Whether the sender may answer the request an acknowledgement names:
    // the owner, or the member that carries out a request of its own data.
    bool MayAcknowledge(const uint8_t* message, uint32_t size, uint64_t sender, std::string& reason);
    void SendChat(const std::string& text);
    void PostNotice(const char* first, const char* key, const char* second);
    void SetAccess(uint32_t access);
    void UpdateFull();
    void KickMember(uint64_t id);
    std::string GetAiAttribute(uint32_t index, const char* key);
    void SetAiAttribute(uint32_t index, const char* key, const std::string& value);
    // The wait box with the text id (the game shows it through the
    // installed shower), and its end; the room marks whether it shows it.
    void ShowWaitBox(const char* key);
    void HideWaitBox();
    // (Re)creates the replay file and writes its header, the players info
    // and the game state when one is given (its size field gives its
    // length). A file that cannot be made is not written.
    void OpenReplayFile(const uint8_t* gameState);
    // Appends one numbered message to the replay file (when open).
    void AppendReplay(const uint8_t* message);
    void CloseReplayFile();
    bool IsReplayFileOpen() const;
    void SendAck(const NetGuid& guid, uint8_t result);
    std::string LobbyData(const char* key);
    std::string MemberData(uint64_t member, const char* key);
    uint64_t LocalId() const;
    std::string PersonaName(uint64_t id);
    // Sends to one peer; to the local user it loops back.
    void SendPeer(uint64_t peer, uint8_t* message);

    GameMessageStream stream;
    std::string errorText;
    uint8_t started = 0;
    uint8_t full = 1;
    const MapCatalogueList* catalogue = nullptr;
    std::vector<uint8_t> gameStateBytes;
    uint8_t loadedGame = 0;
    uint8_t inLobby = 0;
    uint8_t starting = 0;
    uint8_t checkPending = 0;
    float startTimer = -1.f;
    uint32_t memberLimit = 1;
    double runningTime = 0.0;
    uint32_t access = 0;
    uint64_t lobbyId = 0;
    uint64_t ownerId = 0;
    std::vector<LobbyMember> members;
    // The members the start handshake checks and the start message lists,
    // in member order (set with every refresh of the set-up).
    std::vector<uint64_t> startPlayers;
    NetMessageQueue chatHistory;
    // Members this owner kicked.
    std::vector<uint64_t> kicked;
    bool waitBoxShown = false;
    std::string waitBoxText;
    // The replay file's real path; empty: "$(UserFolder)\replay.mpl".
    std::string replayPath;

private:
    struct SeenRequest
    {
        NetGuid guid{};
        // The member that carries it out; 0: the owner.
        uint64_t answerer = 0;
    };

    MissionLobby* m_lobby = nullptr;
    ZP_NET_STEAM& m_net;
    std::unique_ptr<ReplayWriter> m_replay;
    std::vector<SeenRequest> m_seenRequests;
};

class MissionLobby final : public LobbyInterface
{
public:
    MissionLobby(ZP_NET_STEAM& net, uint64_t lobbyId, uint32_t joinMode, uint8_t invited, uint8_t loadedGame,
                 const MapCatalogueList* catalogue);
    ~MissionLobby() override;

    uint64_t GetLobbyId() override { return m_room.lobbyId; }
    int32_t GetType() override { return 1; }
    NetGuid RequestAccess(uint32_t access) override;
    bool IsPrivate() override;
    bool AreAllPlayersReady() override;
    NetGuid CanStart() override;
    bool IsStarting() override { return m_room.starting != 0; }
    bool IsStarted() override { return m_room.started != 0; }
    NetGuid AbortStart(uint32_t reason) override;
    int32_t GetCountdownSeconds() override;
    void ReturnToLobby() override;
    bool IsInLobby() override;
    uint64_t GetOwnerId() override { return m_room.ownerId; }
    bool IsOwner() override { return m_room.IsOwner(); }
    bool IsOwnerId(uint64_t id) override;
    NetGuid SetReady(bool ready) override;
    uint64_t GetPlayerIdBySlot(int32_t slot) override;
    int32_t GetSlotByPlayerId(uint64_t id) override;
    std::string GetPlayerNameBySlot(int32_t slot) override;
    bool IsMemberReady(uint64_t id) override;
    bool IsOutsider(uint64_t id) override;
    bool IsModExchangeIdle() override;
    void KickMember(uint64_t id) override { m_room.KickMember(id); }
    bool IsGameOnHold() override;
    bool IsSlotConnected(int32_t slot) override;
    bool TakeSlotLeftFlag(int32_t slot) override;
    bool IsMainMachine(uint64_t id) override { return id == mainId; }
    void SendGameMessage(uint8_t* message) override;
    void SendChat(const std::string& text) override { m_room.SendChat(text); }
    void PostNotice(const char* key, const char* first, const char* second) override
    {
        m_room.PostNotice(first, key, second);
    }
    const NetMessageQueue& GetChatHistory() override { return m_room.chatHistory; }
    uint32_t GetLastSequence() override { return m_room.stream.lastSequence; }
    const LobbyMember* FindMember(uint64_t id) override { return m_room.FindMember(id); }
    LobbySide* GetLocalPlayer() override;
    void OpenLobbyScreen() override;
    // A message delivered now by the transport: it came from the source the
    // transport reports.
    bool OnMessage(const uint8_t* message) override;
    // A message from that source (what a caller that keeps messages for
    // later hands over). One that may not come from there is logged and
    // dropped: handled, and nothing changes.
    bool OnMessageFrom(const uint8_t* message, const NetMessageSource& source);
    // Whether a message from that source may be taken (the sender as the
    // transport reports it in sender), else false with the reason.
    bool AcceptsMessage(const uint8_t* message, const NetMessageSource& source, uint64_t& sender,
                        std::string& reason);
    void Update(float seconds) override;
    LobbyRoom& GetRoom() override { return m_room; }
    LobbyGameSetup& GetGameSetup() override { return m_setup; }
    void OpenReplayFile(const uint8_t* gameState) override;
    const uint8_t* GetGameStateRecord() override { return nullptr; }
    void SetModQuestionsHeld(bool held) override { m_modQuestionsHeld = held ? 1 : 0; }
    void SetMapCatalogue(const MapCatalogueList* catalogue) override { m_room.catalogue = catalogue; }
    bool TakeError(std::string& text, bool& failed) override;

    // Lobby attributes and the set-up.
    NetGuid RequestMap(const LobbyMapEntry& entry);
    NetGuid RequestPlayside(uint64_t target, const std::string& race);
    NetGuid RequestMemberValue(uint64_t target, const char* key, uint32_t value);
    NetGuid RequestTime(const char* key, float seconds);
    NetGuid RequestSetting(const char* key, uint32_t value);
    bool MayChangeAttribute(uint64_t requester, const std::string& key, uint64_t target, bool granting);
    void OnAttributeRequest(const AttrRequest& request);
    bool SyncFromLobby();
    void ReadGameSettings();
    void BuildSides(bool all);
    bool LoadMap(const std::string& text, bool& sameDigests);
    void AssignSide(LobbySide& record, const std::string& race);
    std::vector<std::string> GetFreeRaces();
    bool IsRaceAvailable(uint64_t target, const std::string& race);
    void SetLoadedGame(const LobbySavedGame* information);
    void RequestSavedSideValues(const LobbySide& record, const LobbySavedGame::Side& saved);
    const std::vector<uint64_t>& GetOutsiders() const { return m_outsiders; }

    // The session's mod exchange (made by the lobby manager with the game's
    // host): stepped each frame, given the three mod messages, its status
    // text taken as the session's error. Null: none.
    void SetModExchange(std::unique_ptr<ModExchange> exchange);
    ModExchange* GetModExchange() { return m_modExchange.get(); }

    // Numbered game messages. from is the peer the transport delivered the
    // message from: the sender, or for a resend from the history the peer
    // this machine asked.
    void OnNumberedMessage(const uint8_t* message, uint64_t from);
    void FlushPending();
    void SendHistory(uint64_t peer, uint32_t first, uint32_t last);
    bool CheckHistory();
    void RequestHistory(uint64_t peer, uint32_t last);
    void EnterNormalMode();

    // The running game's protocol (zp_net_lobby_running.cpp): pings,
    // connection checks, roll calls, the election of the main machine and
    // waiting for dropped players.
    void UpdateRunning(float seconds);
    void StartCheckConnections(float extra);
    void InitiateRollCall(float extra);
    void SendRollCall();
    void EnterWaitList();
    void SendClientList();
    void OnMemberLeft(uint64_t id);
    std::string GetWaitingPlayerNames();
    void SendEndWaitPlayers();
    void SetPlayerPauseTime(uint64_t id, float seconds);

    // Returning to a running game (zp_net_lobby_return.cpp): the request of
    // a returning or invited machine, the main machine's answer, the game
    // state served by a peer and the final confirmation.
    void BeginReturn(uint32_t joinMode);
    void UpdateReturn(float seconds);
    void OnReturnStateTimer();
    void StartReconnect();
    void SendReconnectRequest();
    void OnGameStateLoaded(uint32_t sequence);
    bool IsAnyPlayerRequestingState();
    // A player asked for the game state and none of this machine's own
    // messages waits for a number (those are in its game already and would
    // reach the returning machine once more after the state).
    bool CanServeGameState();
    // The last numbered message this machine's game holds: stored messages
    // still waiting to be applied are not in it. A game state carries this
    // number; SendGameStateToRequesters sends the stored ones after it from
    // the history.
    uint32_t GetLastAppliedSequence();
    void SendGameStateToRequesters(const uint8_t* message);
    // Tells every player asking for the game state that it is held here
    // (ZP_NM_GAME_STATE_HELD): his wait for it starts again.
    void SendGameStateHeldToRequesters();
    std::string GetReturningPlayerNames();
    bool HasUnconnectedPeer();
    void RequestGameState();
    void SendGameStateReady();
    // This machine came back (join mode 1) or was invited into the running
    // game (join mode 2) and waits for or loads its game state.
    bool IsReturningMachine() const { return joinMode != 0; }
    // A ZP_NM_GAME_STATE is to be kept for this machine.
    bool WantsGameState() const { return stateWanted || stateComesWithStart || (joinMode != 0 && state >= 3); }
    uint32_t joinMode = 0;
    // Seconds a returning machine has waited for the lobby's data (-1: not
    // waiting).
    float returnDataWait = -1.f;
    float returnTimer = -1.f;
    uint32_t retryCounter = 0;
    uint64_t stateSourceId = 0;
    uint8_t stateWanted = 0;
    uint8_t returned = 0;
    uint8_t returnMode = 0;
    // Set by the game while a battle is under way: its game state could not
    // be written as it runs, so a reconnect request is answered with try
    // again, as during a roll call.
    uint8_t returnsHeld = 0;
    uint32_t rollCallNumber = 0;
    float pingTimer = 3.f;
    float waitPlayersTimer = 0.f;
    uint8_t connectionLost = 0;

    // Session fields used here.
    uint32_t state = 0;
    float checkTimer = -1.f;
    float stateTimer = -1.f;
    uint8_t excluded = 0;
    uint64_t mainId = 0;
    uint32_t requestedHistoryEnd = 0;
    // The peer asked last for the history or the game state: resends from
    // the history are taken from it only.
    uint64_t resendSource = 0;
    uint8_t stateComesWithStart = 0;
    // The reason the last request of this machine was refused, when it was
    // refused here (the owner's log text).
    std::function<void(uint64_t requester, const std::string& reason)> onRefused;

private:
    LobbySide* FindSideByPlayer(uint64_t id);
    // A side's player now or before he returned under another id.
    bool IsPlayerOfGame(uint64_t id) const;
    LobbySide* FindSideBySlot(int32_t slot);
    void Refuse(uint64_t requester, const char* reason);
    void OnReconnectReply(const NetPlayersInfo& info);
    void OpenReturningPeer(uint64_t id);
    void OnStart(const uint8_t* message, uint32_t size);
    bool TakeMessage(const uint8_t* message, const NetMessageSource& source);
    bool MaySendRunningMessage(const uint8_t* message, uint32_t size, uint64_t sender, std::string& reason);

    // The handlers of the message table (zp_net_catalogue.cpp): each takes a
    // message of its row's id and answers whether it was handled.
    bool OnClientUpdated(const uint8_t* message, uint32_t size);
    bool OnLobbyDataUpdated(const uint8_t* message, uint32_t size);
    bool OnLobbyMemberUpdated(const uint8_t* message, uint32_t size);
    bool OnAttrChangeRequest(const uint8_t* message, uint32_t size);
    bool OnAttrChangeAck(const uint8_t* message, uint32_t size);
    bool OnHistoryRequest(const uint8_t* message, uint32_t size);
    bool OnMissionStart(const uint8_t* message, uint32_t size);
    // The running game's session messages (their size checked before).
    bool OnPeerLost(const uint8_t* message, uint32_t size);
    bool OnCheckConnectionRequest(const uint8_t* message, uint32_t size);
    bool OnCheckConnectionAck(const uint8_t* message, uint32_t size);
    bool OnRollCall(const uint8_t* message, uint32_t size);
    bool OnCheckMainRequest(const uint8_t* message, uint32_t size);
    bool OnCheckMainAck(const uint8_t* message, uint32_t size);
    bool OnClientList(const uint8_t* message, uint32_t size);
    bool OnReady(const uint8_t* message, uint32_t size);
    bool OnEndWaitPlayers(const uint8_t* message, uint32_t size);
    // When no connected player waits for ready: the history checked and,
    // complete, normal mode.
    void AllReadyStep();
    // The return of a player.
    bool OnReturnGameRequest(const uint8_t* message, uint32_t size);
    bool OnReturnGameReply(const uint8_t* message, uint32_t size);
    bool OnReconnectRequest(const uint8_t* message, uint32_t size);
    bool OnPlayersInfo(const uint8_t* message, uint32_t size);
    bool OnGameStateRequest(const uint8_t* message, uint32_t size);
    bool OnGameStateHeld(const uint8_t* message, uint32_t size);
    bool OnGameStateReady(const uint8_t* message, uint32_t size);
    bool OnReconnectSuccess(const uint8_t* message, uint32_t size);

    LobbyRoom m_room;
    LobbyGameSetup m_setup;
    std::vector<uint64_t> m_outsiders;
    ZP_NET_STEAM& m_net;
    LobbySavedGame* m_saved = nullptr;
    uint8_t m_modQuestionsHeld = 0;
    std::unique_ptr<ModExchange> m_modExchange;
    friend class LobbyRoom;
    friend class NetCatalogueRows;
};

// The countdown of a start: ceil((start delay - timer) / period), never
// below 0.
int32_t CountdownSeconds(float startTimer, float startDelay, float period);
