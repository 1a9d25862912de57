#pragma once
// The lobby manager: the one current lobby session of the game and the steps
// that lead into one (create, search, fetch a lobby's data, check the game
// data and the map, join, leave), the lobby list of a search, and the start-up
// lobby chooser that brings an unattended machine into a game and remembers
// its lobby in the bookmark file.

#include "files/zp_file_index.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_steam.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZP_NET_STEAM;

// Lobby kinds (lobby data "type").
constexpr uint32_t LOBBY_KIND_MISSION = 1;
constexpr uint32_t LOBBY_KIND_REPLAY = 3;
constexpr uint32_t LOBBY_KIND_SAVED_GAME = 4;
constexpr int32_t LOBBY_MEMBER_LIMIT = 10;
// The game message that starts a mission.
constexpr uint32_t GMMRV_NM_MISSION_START_NOTICE = 9997;
// The game mode of the network lobby, which the manager asks the game to
// enter when it creates or joins a lobby (the game's MRV_GAME_MODE_NET_LOBBY).
constexpr int32_t LOBBY_GAME_MODE_NET_LOBBY = 17;

// One lobby of a search (72 bytes in its stored form).
struct LobbyListEntry
{
    uint64_t lobbyId = 0;
    int32_t type = 0;
    std::string mapName;
    uint32_t memberLimit = 0;
    uint32_t memberCount = 0;
    ModDigests mapDigests;
};
using LobbyList = std::vector<LobbyListEntry>;

// Starts a search for lobbies of the kind (0: every kind that is set) that
// have not begun their start; the list is emptied, results come as notices.
void RefreshLobbyList(ZP_NET_STEAM& net, uint32_t type, LobbyList& list, uint32_t count);
// The filters such a search sends.
std::vector<LobbySearchFilter> LobbyListFilters(uint32_t type);
// Takes a list item (true: handled); the end of the list is logged and left
// to the others (false). A list item that is no notice of the transport is
// refused (handled). The source is the one the transport reports now, or the
// one given.
bool OnLobbyListMessage(ZP_NET_STEAM& net, const uint8_t* message, LobbyList& list);
bool OnLobbyListMessage(ZP_NET_STEAM& net, const uint8_t* message, LobbyList& list, const NetMessageSource& source);

// Compares a lobby's identity text with the local one: "" when they match,
// else the text id of the refusal.
std::string CheckIdentity(const std::string& identity, const std::string& localIdentity);

// What the manager asks of the game around it (all may be left empty).
struct LobbyManagerHost
{
    // Shows the wait box with the text id; an empty id closes it.
    std::function<void(const char* textId)> waitBox;
    // Whether the wait box is up and the user pressed its cancel button.
    std::function<bool()> waitBoxCancelled;
    std::function<void(int32_t mode)> setGameMode;
    // The game's network reset (a session that could not be made).
    std::function<void()> netReset;
    // The local user was kicked: flags cleared, screens closed, main menu.
    std::function<void()> kicked;
    // The divergence handling of the game ("Fatal for net game").
    std::function<void()> fatal;
    // The local identity text of the game data.
    std::function<std::string()> localIdentity;
    // The milliseconds clock (timeGetTime).
    std::function<uint32_t()> clockMs;
};

enum LobbyManagerState : int32_t
{
    LOBBY_MANAGER_IDLE = 0,
    LOBBY_MANAGER_CREATING = 1,
    LOBBY_MANAGER_JOINING = 2,
    LOBBY_MANAGER_SEARCHING = 3,
    LOBBY_MANAGER_RETURNING = 4,
    LOBBY_MANAGER_JOINING_STARTED = 5,
    LOBBY_MANAGER_FETCHING = 6,
    LOBBY_MANAGER_FETCHING_RETURN = 7,
};

class LobbyManager
{
public:
    LobbyManager(ZP_NET_STEAM* net, LobbyManagerHost host);
    virtual ~LobbyManager();

    // Kind 3 (a replay) loads the replay file into a replay lobby that
    // becomes the session at once; other kinds create a Steam lobby.
    bool CreateLobby(uint32_t kind);
    // The replay file kind 3 loads (a real path; empty: the user folder's).
    void SetReplayFile(const std::string& path) { m_replayPath = path; }
    // The log text of the last replay that failed to load.
    const std::string& ReplayError() const { return m_replayError; }
    bool SearchLobby(uint32_t kind);
    bool FetchAndJoin(uint64_t lobby, bool returning, bool invited);
    bool JoinLobby(uint64_t lobby, bool returning);
    void LeaveLobby();
    void Update();
    // A message the transport delivers now (its source is the one the
    // transport reports), or one from the given source. A message that may
    // not come from there is logged and consumed; a join request while the
    // game runs is consumed.
    bool OnMessage(uint32_t type, const uint8_t* message);
    bool OnMessage(uint32_t type, const uint8_t* message, const NetMessageSource& source);
    // Whether a message from that source may be taken, else false with the
    // reason.
    bool Accepts(const uint8_t* message, const NetMessageSource& source, std::string& reason);
    MissionLobby* GetMissionLobby();
    LobbyInterface* GetSession() { return m_session.get(); }
    virtual bool IsGameOnHold();
    bool IsMainMachine(uint64_t id);
    bool TakeError(std::string& text, bool& failed);
    std::string CheckIdentityOf(const std::string& identity);
    const LobbyMapEntry* CheckMap(uint64_t lobby, const std::string& mapInfo);
    std::unique_ptr<LobbyInterface> CreateSession(uint32_t kind, uint64_t lobby, uint32_t mode, uint8_t invited);

    LobbyManagerState GetState() const { return m_state; }
    LobbyList& GetLobbyList() { return m_list; }
    MapCatalogueList& Maps() { return m_maps; }
    ZP_NET_STEAM* Net() const { return m_net; }
    // Steps the session by the given seconds (what Update does with the
    // clock's difference).
    void StepSession(float seconds);

private:
    std::string LobbyData(uint64_t lobby, const char* key);
    std::string LocalIdentity();
    void WaitBox(const char* textId);
    void WriteCreatorData(uint64_t lobby, uint32_t kind);

    ZP_NET_STEAM* m_net = nullptr;
    LobbyManagerHost m_host;
    uint32_t m_requestedKind = 0;
    uint64_t m_pendingLobby = 0;
    std::unique_ptr<LobbyInterface> m_session;
    LobbyManagerState m_state = LOBBY_MANAGER_IDLE;
    uint8_t m_invited = 0;
    // The lobby last joined and its kind as read before the join.
    uint64_t m_joinLobby = 0;
    uint32_t m_joinKind = 0;
    MapCatalogueList m_maps;
    std::string m_errorText;
    uint32_t m_lastUpdate = 0;
    bool m_clockStarted = false;
    LobbyList m_list;
    std::string m_replayPath;
    std::string m_replayError;
};

// The bookmark file's path: the setting "NetworkLobbyFile" when given, else
// "steam_lobby.txt".
std::string LobbyBookmarkPath(const char* setting);
// The lobby id of a bookmark's bytes: at most the first 22 read as unsigned
// decimal text up to the first non-digit (0 when none).
uint64_t ParseLobbyBookmark(const std::string& bytes);
// false when the file is missing; a file that cannot be read gives lobby 0.
bool ReadLobbyBookmark(const std::string& path, uint64_t& lobby);
bool WriteLobbyBookmark(const std::string& path, uint64_t lobby);

// The start-up task of the multiplayer start modes.
class LobbyChooser
{
public:
    // A lobby to create on this map.
    LobbyChooser(LobbyManager& manager, const std::string& mapName, std::string bookmarkPath);
    // A lobby to join: the id when valid, else the one of the bookmark.
    LobbyChooser(LobbyManager& manager, uint64_t lobby, std::string bookmarkPath);
    // A lobby to search for.
    LobbyChooser(LobbyManager& manager, std::string bookmarkPath);
    virtual ~LobbyChooser() = default;

    // The message from the source the transport reports now, or from the
    // given one: the chooser follows the transport's notices and the owner's
    // answers only.
    virtual bool OnMessage(uint32_t type, const uint8_t* message);
    bool OnMessage(uint32_t type, const uint8_t* message, const NetMessageSource& source);
    // One step; dt is the kernel's time step.
    virtual void Run(float dt);
    virtual bool IsFinished() const { return m_state == 14; }

    int32_t GetState() const { return m_state; }
    uint64_t GetLobby() const { return m_lobby; }
    // Shows an error box (caption text id, text id); left empty in tests.
    std::function<void(const char* caption, const char* text)> showBox;

private:
    LobbyManager& m_manager;
    int32_t m_state = 0;
    uint64_t m_lobby = 0;
    std::string m_mapName;
    float m_timer = 0.0f;
    NetGuid m_startRequest{};
    std::string m_bookmarkPath;
};
