// The lobby manager, the lobby list search and the start-up lobby chooser.

#include "net/zp_net_lobby_manager.h"

#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "kernel/zp_log.h"
#include "net/zp_net_message.h"
#include "net/zp_net_replay.h"
#include "net/zp_net_steam.h"
#include "platform/win32/win_file.h"

#include <cinttypes>
#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace {

// Update applies the millisecond limit to the integer clock difference and the second limit to the
// converted float. Both stand for half a second, so they must be changed together.
constexpr float kMaxUpdateStep = 0.5f;
constexpr uint32_t kMaxUpdateMs = 500;

// A decimal number of lobby data ("" and text that is not a number: 0).
uint64_t DecimalOf(const std::string& text)
{
    // Reading stops at the first character that is not a digit and keeps what came before: "12ab"
    // gives 12, while "-5" or a leading blank gives 0. Callers treat 0 as "not set".
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            break;
        const uint64_t digit = uint64_t(c - '0');
        // A number too large for an id is no id at all.
        if (value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

bool ParseIdentity(const std::string& text, ModDigests& main, ModDigests& program)
{
    // The parser also fills a list of records, which is dropped here: identities are compared by
    // their main and program digests alone.
    CDynamicArray<ModRecord> records;
    return ParseModRecord(text.c_str(), main, program, records);
}

} // namespace

// ---------------------------------------------------------------------------
// Lobby list search

std::vector<LobbySearchFilter> LobbyListFilters(uint32_t type)
{
    std::vector<LobbySearchFilter> filters;
    // The third argument changes together with the value: type 0 is passed with 5, a nonzero type
    // with 2.
    filters.push_back(LobbySearchFilter::MakeNumeric("type", type ? type : 0u, type ? 2 : 5));
    filters.push_back(LobbySearchFilter::MakeNumeric("start", 0, 2));
    return filters;
}

void RefreshLobbyList(ZP_NET_STEAM& net, uint32_t type, LobbyList& list, uint32_t count)
{
    LogTrace("refresh lobbies list (type:%d)", int32_t(type));
    // Results are appended one message at a time, so the list has to be empty before the request
    // goes out; otherwise entries of an earlier search would stay at its front.
    list.clear();
    net.RequestLobbyList(LobbyListFilters(type), int32_t(count));
}

bool OnLobbyListMessage(ZP_NET_STEAM& net, const uint8_t* message, LobbyList& list)
{
    return OnLobbyListMessage(net, message, list, net.GetMessageSource());
}

// Returns true when the message is used up here, which includes refused and malformed items, and
// false when it is still of interest to others. The buffer must hold at least the 8 header bytes,
// as type and size are read before anything is checked.
bool OnLobbyListMessage(ZP_NET_STEAM& net, const uint8_t* message, LobbyList& list, const NetMessageSource& source)
{
    if (!message)
        return false;
    const uint32_t type = LoadU32LE(message);
    const uint32_t size = LoadU32LE(message + 4);
    // Item and end notices are produced by the local transport. Accepting them from another
    // machine would let it put lobbies into the list or end a search early.
    if ((type == ZP_NM_LOBBY_LIST_ITEM || type == ZP_NM_LOBBY_LIST_END) && source.kind != NetSourceKind::Local)
    {
        LogWarning("refused lobby message %u from [%" PRIu64 "]: a notice of the transport does not come from other "
                   "machines",
                   type, source.user);
        return true;
    }
    if (type == ZP_NM_LOBBY_LIST_END)
    {
        LogTrace("%d lobbie(s) found", int32_t(list.size()));
        // The end notice is reported as not handled, because LobbyManager::OnMessage also acts on
        // it to finish its own search.
        return false;
    }
    if (type != ZP_NM_LOBBY_LIST_ITEM)
        return false;
    // The fixed fields below reach up to offset 36, so a shorter message is dropped before they
    // are read.
    if (size < NM_LOBBY_LIST_ITEM_SIZE)
    {
        LogError("lobby list item of %u bytes refused", size);
        return true;
    }
    LobbyListEntry entry;
    entry.lobbyId = LoadU64LE(message + 20);
    entry.memberCount = LoadU32LE(message + 28);
    entry.memberLimit = LoadU32LE(message + 32);
    std::string text;
    // The message carries just the id and the member counts; type and map are looked up in the
    // lobby's data. A missing type becomes 0 through DecimalOf.
    net.GetLobbyDataDirect(text, entry.lobbyId, "type");
    entry.type = int32_t(DecimalOf(text));
    std::string map;
    net.GetLobbyDataDirect(map, entry.lobbyId, "map");
    // A lobby whose map value cannot be parsed is left out of the list, yet the message still
    // counts as handled.
    if (!MapCatalogue::ParseMapValue(map, entry.mapName, entry.mapDigests))
    {
        LogError("error map info in lobby : id=%" PRIu64 ", %s", entry.lobbyId, map.c_str());
        return true;
    }
    LogTrace("lobby found: id=%" PRIu64 ", type=%d, members=%d/%d", entry.lobbyId, entry.type,
             int32_t(entry.memberCount), int32_t(entry.memberLimit));
    list.push_back(std::move(entry));
    return true;
}

// ---------------------------------------------------------------------------
// Identity and map checks

std::string CheckIdentity(const std::string& identity, const std::string& localIdentity)
{
    // The result is a text id for the player, and an empty string means the two identities match.
    if (identity.empty())
        return "net_cant_join_lobby";
    ModDigests main, program, localMain, localProgram;
    if (!ParseIdentity(identity, main, program) || !ParseIdentity(localIdentity, localMain, localProgram))
        return "net_unknown_data_mismatch";
    // The program is compared before the main data, so when both differ the player is told about
    // the program.
    if (program != localProgram)
        return "net_exe_mudule_mismatch";
    if (main != localMain)
        return "net_main_data_mismatch";
    return std::string();
}

// ---------------------------------------------------------------------------
// Lobby manager

LobbyManager::LobbyManager(ZP_NET_STEAM* net, LobbyManagerHost host) : m_net(net), m_host(std::move(host)) {}

LobbyManager::~LobbyManager()
{
    // The session was given a pointer to m_maps, so it is destroyed here, while the members of the
    // manager still exist.
    m_session.reset();
}

std::string LobbyManager::LobbyData(uint64_t lobby, const char* key)
{
    // Without a network object the result is an empty string, which DecimalOf turns into 0.
    std::string out;
    if (m_net)
        m_net->GetLobbyDataDirect(out, lobby, key);
    return out;
}

std::string LobbyManager::LocalIdentity()
{
    return m_host.localIdentity ? m_host.localIdentity() : std::string();
}

void LobbyManager::WaitBox(const char* textId)
{
    // Callers pass an empty id when the wait is over.
    if (m_host.waitBox)
        m_host.waitBox(textId);
}

bool LobbyManager::CreateLobby(uint32_t kind)
{
    if (kind == LOBBY_KIND_REPLAY)
    {
        // A replay is played back locally: no Steam lobby, the file loads
        // at once.
        m_state = LOBBY_MANAGER_IDLE;
        auto replay = std::make_unique<ReplayLobby>(&m_maps);
        // An empty m_replayPath leaves the choice of file to the replay lobby. Loading comes
        // before LeaveLobby, so a file that fails to load does not cost the player the current
        // session.
        const bool loaded = m_replayPath.empty() ? replay->LoadReplayFile() : replay->LoadReplayFile(m_replayPath);
        if (!loaded)
        {
            m_replayError = replay->LoadError();
            return false;
        }
        m_replayError.clear();
        // A lobby this machine was in is left in order first.
        LeaveLobby();
        m_session = std::move(replay);
        return true;
    }
    // Success only means that the request was sent. The session is built in OnMessage when
    // ZP_NM_LOBBY_CREATE_ACK arrives.
    if (!m_net || !m_net->CreateLobby())
    {
        m_errorText = "net_cant_create_lobby";
        return false;
    }
    // The acknowledgement is honoured only in this state, and it takes the kind from
    // m_requestedKind, so both have to be kept until then.
    m_state = LOBBY_MANAGER_CREATING;
    m_requestedKind = kind;
    WaitBox("net_creating_lobby");
    if (m_host.setGameMode)
        m_host.setGameMode(LOBBY_GAME_MODE_NET_LOBBY);
    return true;
}

bool LobbyManager::SearchLobby(uint32_t kind)
{
    // One result is enough, because the end notice makes OnMessage join the front entry of m_list.
    if (m_net)
        RefreshLobbyList(*m_net, kind, m_list, 1);
    m_state = LOBBY_MANAGER_SEARCHING;
    WaitBox("net_searching_lobby");
    return true;
}

bool LobbyManager::FetchAndJoin(uint64_t lobby, bool returning, bool invited)
{
    if (!m_net || !m_net->IsLoggedOn())
        return false;
    if (!IsValidNetId(lobby))
    {
        // A bookmark or argument that names no lobby: nothing is asked of the
        // server, the player is told why.
        m_errorText = "net_cant_join_lobby";
        return false;
    }
    // Stored before either path below, since the session that needs it is created much later, on
    // the enter acknowledgement.
    m_invited = invited ? 1 : 0;
    // A nonzero type shows that the lobby's data is already at hand, so the join can start at
    // once. Otherwise the data is requested and ZP_NM_LOBBY_DATA_UPDATED carries on with the join.
    if (DecimalOf(LobbyData(lobby, "type")) != 0)
        return JoinLobby(lobby, returning);
    if (!m_net->RequestLobbyData(lobby))
        return false;
    WaitBox("net_fetching_lobby_data");
    // The state also remembers across the wait whether this is a return; m_pendingLobby remembers
    // which lobby was asked for.
    m_state = returning ? LOBBY_MANAGER_FETCHING_RETURN : LOBBY_MANAGER_FETCHING;
    m_pendingLobby = lobby;
    return true;
}

bool LobbyManager::JoinLobby(uint64_t lobby, bool returning)
{
    // The lobby parameter is a copy, so clearing the member does no harm when OnMessage passes
    // m_pendingLobby itself.
    m_pendingLobby = 0;
    const bool started = DecimalOf(LobbyData(lobby, "started")) != 0;
    // Entering a game that has already started is held to the same strict checks as returning to
    // one.
    const bool rejoin = returning || started;
    const std::string identity = LobbyData(lobby, "identity");
    const std::string local = LocalIdentity();
    // Equal texts need no parsing. Different texts may still pass CheckIdentity, which looks at
    // two digests and not at the other records.
    if (identity != local)
    {
        const std::string error = CheckIdentity(identity, local);
        if (!error.empty())
        {
            LogError("data identity error: %s", error.c_str());
            m_errorText = error;
            return false;
        }
    }
    if (rejoin)
    {
        // The map must already be present with the same digests when entering a running game.
        // CheckMap sets m_errorText itself, so no text is set here.
        if (!CheckMap(lobby, LobbyData(lobby, "map")))
        {
            LogError("can't return different map");
            return false;
        }
        // This is stricter than the check above: a fresh join accepts different texts with equal
        // digests, a rejoin does not.
        if (identity != local)
        {
            LogError("can't return different identity");
            m_errorText = "net_cant_join_lobby";
            return false;
        }
    }
    if (!m_net || !m_net->JoinLobby(lobby))
    {
        m_errorText = "net_cant_join_lobby";
        return false;
    }
    m_joinLobby = lobby;
    // Kept as a fallback for the enter acknowledgement, when the type may not be readable for a
    // moment.
    m_joinKind = uint32_t(DecimalOf(LobbyData(lobby, "type")));
    // A return takes precedence over a started game. OnMessage later turns these states into
    // session modes: JOINING 0, RETURNING 1, JOINING_STARTED 2.
    m_state = !rejoin ? LOBBY_MANAGER_JOINING : (returning ? LOBBY_MANAGER_RETURNING : LOBBY_MANAGER_JOINING_STARTED);
    WaitBox("net_joining_lobby");
    if (m_host.setGameMode)
        m_host.setGameMode(LOBBY_GAME_MODE_NET_LOBBY);
    return true;
}

void LobbyManager::LeaveLobby()
{
    // Going idle also drops a pending create, join, fetch or search: their answers are ignored
    // once the state no longer matches.
    m_state = LOBBY_MANAGER_IDLE;
    if (!m_session)
        return;
    // The id is read while the session still exists, as the session is the source of it.
    const uint64_t lobby = m_session->GetLobbyId();
    if (m_net && IsValidNetId(lobby))
        m_net->LeaveLobby(lobby);
    m_session.reset();
}

void LobbyManager::StepSession(float seconds)
{
    // A session that has lost its lobby is removed before the step, so Update is not called on it
    // again.
    if (m_session && !m_session->IsInLobby())
    {
        LogTrace("lobby session ended: no longer in lobby %" PRIu64, m_session->GetLobbyId());
        m_session.reset();
    }
    if (m_session)
        m_session->Update(seconds);
}

void LobbyManager::Update()
{
    const uint32_t now = m_host.clockMs ? m_host.clockMs() : 0;
    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFFB to 5
    // gives 10. The first call has no earlier time and steps by 0.
    uint32_t elapsed = m_clockStarted ? now - m_lastUpdate : 0;
    m_lastUpdate = now;
    m_clockStarted = true;
    if (elapsed > kMaxUpdateMs)
        elapsed = kMaxUpdateMs;
    // A frame of 16 ms steps the session by 0.016 s, while a stall of 3 s counts as 0.5 s and does
    // not make it jump.
    StepSession(std::min(kMaxUpdateStep, float(elapsed) * 0.001f));
    if (m_host.waitBoxCancelled && m_host.waitBoxCancelled())
    {
        WaitBox("");
        LogTrace("Leave lobby by user");
        LeaveLobby();
    }
}

// Needs m_net, which holds because CreateLobby enters the CREATING state only after m_net took the
// request. Each pair is written to the lobby data, which JoinLobby reads back, and to the search
// data.
void LobbyManager::WriteCreatorData(uint64_t lobby, uint32_t kind)
{
    const std::pair<const char*, std::string> data[] = {
        {"type", std::to_string(kind)}, {"start", "0"}, {"identity", LocalIdentity()}, {"started", "0"}};
    for (const auto& [key, value] : data)
    {
        m_net->SetLobbyData(lobby, key, value);
        m_net->SetSearchLobbyData(lobby, key, value);
    }
    m_net->SetLobbyMemberLimit(lobby, LOBBY_MEMBER_LIMIT);
}

bool LobbyManager::OnMessage(uint32_t type, const uint8_t* message)
{
    return OnMessage(type, message, m_net ? m_net->GetMessageSource() : NetMessageSource());
}

// With a mission lobby the decision is left to that lobby, which knows its members; reason is
// filled for the log when a message is refused.
bool LobbyManager::Accepts(const uint8_t* message, const NetMessageSource& source, std::string& reason)
{
    if (MissionLobby* mission = GetMissionLobby())
    {
        uint64_t sender = 0;
        return mission->AcceptsMessage(message, source, sender, reason);
    }
    // Without a lobby of a network game only the transport's own notices are
    // told apart.
    if (WayOfLobbyMessage(LoadU32LE(message)) == LobbyMessageWay::Transport && source.kind != NetSourceKind::Local)
    {
        reason = "a notice of the transport does not come from other machines";
        return false;
    }
    return true;
}

// A message passes the source check, then the kick check, then the manager's own handling by
// state, and whatever is not used up goes to the session. True means nobody else needs to see it.
bool LobbyManager::OnMessage(uint32_t type, const uint8_t* message, const NetMessageSource& source)
{
    if (!message)
        return false;
    const uint32_t size = LoadU32LE(message + 4);
    std::string reason;
    if (!Accepts(message, source, reason))
    {
        LogWarning("refused lobby message %u from [%" PRIu64 "]: %s", type, source.user, reason.c_str());
        // Refused messages count as handled, so they are not offered to anyone else.
        return true;
    }
    MissionLobby* mission = GetMissionLobby();
    if (mission && m_net && IsKickOfLocalUser(*m_net, mission->GetLobbyId(), message, source))
    {
        // Once: the session goes with the lobby, so the other of the two
        // messages finds none.
        LogTrace("Kicked from lobby %" PRIu64, mission->GetLobbyId());
        if (m_host.kicked)
            m_host.kicked();
        m_errorText = "net_you_kicked";
        LeaveLobby();
        return true;
    }
    switch (type)
    {
    case ZP_NM_LOBBY_CREATE_ACK:
    {
        WaitBox("");
        // A late acknowledgement, for example after the user cancelled, closes the box but creates
        // no session.
        if (m_state != LOBBY_MANAGER_CREATING || size < NM_LOBBY_ACK_SIZE)
            return true;
        const uint64_t lobby = LoadU64LE(message + 12);
        m_state = LOBBY_MANAGER_IDLE;
        if (!IsValidNetId(lobby))
        {
            std::string text;
            bool present = false;
            // When the id is not valid, the message may carry an error text at offset 20; a
            // general text stands in when there is none.
            ReadMessageString(message, size, 20, text, present);
            m_errorText = text.empty() ? "net_cant_create_lobby" : text;
            return true;
        }
        // The old session is destroyed before the new one is built, so the two never exist side by
        // side.
        m_session.reset();
        WriteCreatorData(lobby, m_requestedKind);
        // The creator enters with mode 0, like a fresh join, and with the invited flag set.
        m_session = CreateSession(m_requestedKind, lobby, 0, 1);
        // CreateSession returns null for a kind it cannot play.
        if (m_session)
            m_session->OpenLobbyScreen();
        m_requestedKind = 0;
        return true;
    }
    case ZP_NM_LOBBY_ENTER_ACK:
    {
        // Only a join that this manager started is completed; any other enter acknowledgement is
        // swallowed.
        if (m_state != LOBBY_MANAGER_JOINING && m_state != LOBBY_MANAGER_RETURNING &&
            m_state != LOBBY_MANAGER_JOINING_STARTED)
            return true;
        // Copied before the reset to idle, because the mode and the closing of the wait box below
        // depend on it.
        const LobbyManagerState state = m_state;
        m_state = LOBBY_MANAGER_IDLE;
        const uint64_t lobby = size >= NM_LOBBY_ACK_SIZE ? LoadU64LE(message + 12) : 0;
        if (!IsValidNetId(lobby))
        {
            std::string text;
            bool present = false;
            ReadMessageString(message, size, 20, text, present);
            m_errorText = text.empty() ? "net_cant_join_lobby" : text;
            WaitBox("");
            return true;
        }
        m_session.reset();
        const uint32_t mode = state == LOBBY_MANAGER_JOINING ? 0 : (state == LOBBY_MANAGER_RETURNING ? 1 : 2);
        // The lobby server may not answer its data while the entry settles:
        // the kind checked before the join stands for it.
        uint32_t kind = uint32_t(DecimalOf(LobbyData(lobby, "type")));
        // The remembered kind is used only for the lobby it was read from.
        if (kind == 0 && lobby == m_joinLobby)
            kind = m_joinKind;
        m_session = CreateSession(kind, lobby, mode, m_invited);
        if (!m_session)
        {
            if (m_host.netReset)
                m_host.netReset();
            return true;
        }
        // Only a fresh join closes the wait box and opens the lobby screen here; after a rejoin
        // the box is left standing.
        if (state == LOBBY_MANAGER_JOINING)
        {
            WaitBox("");
            m_session->OpenLobbyScreen();
        }
        return true;
    }
    case ZP_NM_LOBBY_DATA_UPDATED:
        if (m_state == LOBBY_MANAGER_FETCHING || m_state == LOBBY_MANAGER_FETCHING_RETURN)
        {
            const bool returning = m_state == LOBBY_MANAGER_FETCHING_RETURN;
            // State and box are cleared before JoinLobby runs, as it sets a new state and puts up
            // its own box.
            m_state = LOBBY_MANAGER_IDLE;
            const bool success = size >= NM_LOBBY_DATA_UPDATED_SIZE && message[20] != 0;
            WaitBox("");
            if (!success)
                m_errorText = "net_lobby_doesnt_exist";
            else if (DecimalOf(LobbyData(m_pendingLobby, "type")) != 0)
                JoinLobby(m_pendingLobby, returning);
            else
                m_errorText = "net_cant_get_lobby_data";
        }
        break;
    case ZP_NM_LOBBY_LIST_END:
        WaitBox("");
        if (m_state == LOBBY_MANAGER_SEARCHING)
        {
            // Idle has to be set first, since FetchAndJoin may move on to a fetching or joining
            // state that must not be overwritten.
            m_state = LOBBY_MANAGER_IDLE;
            if (!m_list.empty())
                FetchAndJoin(m_list.front().lobbyId, false, false);
            else
                m_errorText = "net_no_lobby_found";
        }
        break;
    case ZP_NM_LOBBY_JOIN_REQUEST:
        // A running game is not left for another lobby.
        if (mission && (mission->IsStarted() || mission->state != 0 || mission->IsReturningMachine()))
        {
            LogTrace("Ignore join request to lobby %" PRIu64 ": the game of lobby %" PRIu64 " runs",
                     size >= NM_LOBBY_JOIN_REQUEST_SIZE ? LoadU64LE(message + 28) : 0, mission->GetLobbyId());
            // Returning true keeps the request from the session and reports it as handled.
            return true;
        }
        break;
    default:
        break;
    }
    // The mission pointer was taken before the switch and is still valid, because the cases that
    // replace m_session return early. A mission lobby also gets the source, other sessions just
    // the message.
    if (mission)
        return mission->OnMessageFrom(message, source);
    return m_session ? m_session->OnMessage(message) : false;
}

MissionLobby* LobbyManager::GetMissionLobby()
{
    // The cast relies on type 1 being reported by MissionLobby objects and no others.
    return m_session && m_session->GetType() == 1 ? static_cast<MissionLobby*>(m_session.get()) : nullptr;
}

bool LobbyManager::IsGameOnHold()
{
    return m_session ? m_session->IsGameOnHold() : false;
}

bool LobbyManager::IsMainMachine(uint64_t id)
{
    return m_session ? m_session->IsMainMachine(id) : false;
}

bool LobbyManager::TakeError(std::string& text, bool& failed)
{
    // The manager's own error goes first and is never marked as failed; an error of the session
    // waits for a later call. The text is handed out once.
    if (!m_errorText.empty())
    {
        text = std::move(m_errorText);
        m_errorText.clear();
        failed = false;
        return true;
    }
    return m_session ? m_session->TakeError(text, failed) : false;
}

std::string LobbyManager::CheckIdentityOf(const std::string& identity)
{
    return CheckIdentity(identity, LocalIdentity());
}

// Returns the local entry of the lobby's map, or null with m_errorText set to tell an unreadable
// value, a missing map and a different map apart.
const LobbyMapEntry* LobbyManager::CheckMap(uint64_t lobby, const std::string& mapInfo)
{
    std::string name;
    ModDigests digests;
    if (!MapCatalogue::ParseMapValue(mapInfo, name, digests))
    {
        LogError("error map info in lobby : id=%" PRIu64 ", %s", lobby, mapInfo.c_str());
        m_errorText = "net_cant_join_lobby";
        return nullptr;
    }
    const LobbyMapEntry* entry = MapCatalogue::FindMap(m_maps, name);
    if (!entry)
    {
        m_errorText = "net_have_no_map";
        return nullptr;
    }
    ModDigests local;
    // A local file whose digests cannot be computed is treated like one that differs.
    if (!MapCatalogue::FileDigests(*entry, local) || local != digests)
    {
        m_errorText = "net_my_map_is_different";
        return nullptr;
    }
    return entry;
}

std::unique_ptr<LobbyInterface> LobbyManager::CreateSession(uint32_t kind, uint64_t lobby, uint32_t mode,
                                                            uint8_t invited)
{
    // Both playable kinds share one class; the argument 1 marks a saved game. Replays do not come
    // through here, as CreateLobby builds them itself.
    if (m_net && (kind == LOBBY_KIND_MISSION || kind == LOBBY_KIND_SAVED_GAME))
        return std::make_unique<MissionLobby>(*m_net, lobby, mode, invited, kind == LOBBY_KIND_SAVED_GAME ? 1 : 0,
                                              &m_maps);
    LogError("lobby %" PRIu64 " of kind %u cannot be played", lobby, kind);
    if (m_host.fatal)
        m_host.fatal();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Lobby bookmark

std::string LobbyBookmarkPath(const char* setting)
{
    return setting && *setting ? std::string(setting) : std::string("steam_lobby.txt");
}

uint64_t ParseLobbyBookmark(const std::string& bytes)
{
    // A 64-bit number has at most 20 digits, so 22 characters are enough. A line break after the
    // number simply ends it.
    return DecimalOf(bytes.substr(0, 22));
}

bool ReadLobbyBookmark(const std::string& path, uint64_t& lobby)
{
    // The return value tells whether the file exists, not whether it names a lobby: an unreadable
    // or empty file gives true with lobby 0.
    lobby = 0;
    if (!IsRegularFile(path.c_str()))
        return false;
    std::string bytes;
    if (ReadWholeFile(path.c_str(), bytes, 4096))
        lobby = ParseLobbyBookmark(bytes);
    return true;
}

bool WriteLobbyBookmark(const std::string& path, uint64_t lobby)
{
    std::string reason;
    if (ReplaceFileContents(path.c_str(), std::to_string(lobby), &reason))
        return true;
    LogError("lobby bookmark %s not written: %s", path.c_str(), reason.c_str());
    return false;
}

// ---------------------------------------------------------------------------
// Lobby chooser

LobbyChooser::LobbyChooser(LobbyManager& manager, const std::string& mapName, std::string bookmarkPath)
    : m_manager(manager), m_state(1), m_mapName(mapName), m_bookmarkPath(std::move(bookmarkPath))
{
}

LobbyChooser::LobbyChooser(LobbyManager& manager, uint64_t lobby, std::string bookmarkPath)
    : m_manager(manager), m_bookmarkPath(std::move(bookmarkPath))
{
    if (IsValidNetId(lobby))
    {
        m_lobby = lobby;
        m_state = 2;
        return;
    }
    // With no bookmark file the task ends in state 0. A bookmark without a usable id still goes to
    // state 2, where FetchAndJoin refuses it and sets the error text for the player.
    if (!ReadLobbyBookmark(m_bookmarkPath, m_lobby))
    {
        m_state = 0;
        return;
    }
    m_state = 2;
}

LobbyChooser::LobbyChooser(LobbyManager& manager, std::string bookmarkPath)
    : m_manager(manager), m_state(3), m_bookmarkPath(std::move(bookmarkPath))
{
}

bool LobbyChooser::OnMessage(uint32_t type, const uint8_t* message)
{
    return OnMessage(type, message, m_manager.Net() ? m_manager.Net()->GetMessageSource() : NetMessageSource());
}

// Always returns false: the chooser only watches the traffic to advance its state and leaves the
// messages to the other handlers.
bool LobbyChooser::OnMessage(uint32_t type, const uint8_t* message, const NetMessageSource& source)
{
    if (!message)
        return false;
    const uint32_t size = LoadU32LE(message + 4);
    // The transport's notices come from the transport, the answer to the
    // start request and the start from the owner.
    if (WayOfLobbyMessage(type) == LobbyMessageWay::Transport && source.kind != NetSourceKind::Local)
        return false;
    if ((type == ZP_NM_LOBBY_ATTR_CHNG_ACK || type == GMMRV_NM_MISSION_START_NOTICE) &&
        source.kind != NetSourceKind::Local)
    {
        LobbyInterface* session = m_manager.GetSession();
        // The owner stays 0 without a session or network object, and then the message is ignored.
        // Otherwise another member could make this machine believe the game has started.
        uint64_t owner = 0;
        if (session && m_manager.Net())
            m_manager.Net()->GetLobbyOwner(owner, session->GetLobbyId());
        if (!IsValidNetId(owner) || source.user != owner)
            return false;
    }
    switch (type)
    {
    case ZP_NM_LOBBY_CREATE_ACK:
        if (size >= NM_LOBBY_ACK_SIZE && IsValidNetId(LoadU64LE(message + 12)))
            WriteLobbyBookmark(m_bookmarkPath, LoadU64LE(message + 12));
        break;
    case ZP_NM_LOBBY_ATTR_CHNG_ACK:
        // The 16 bytes at offset 20 must equal the id of the request sent last, hence the minimum
        // size of 36. An answer to an earlier request does not advance the state.
        if (m_state == 12 && size >= 36 && std::memcmp(message + 20, m_startRequest.data(), 16) == 0)
            m_state = 13;
        break;
    case ZP_NM_LOBBY_LIST_ITEM:
        // The first usable item wins: the state leaves 7, so further items and the end notice of
        // this search have no effect.
        if (m_state == 7 && size >= NM_LOBBY_LIST_ITEM_SIZE)
        {
            m_lobby = LoadU64LE(message + 20);
            m_state = 2;
            LogTrace("auto selected lobby: %" PRIu64, m_lobby);
        }
        break;
    case ZP_NM_LOBBY_LIST_END:
        if (m_state == 7)
        {
            // The end notice in state 7 means that nothing was found; Run searches again after
            // five seconds.
            m_timer = 5.0f;
            m_state = 4;
        }
        break;
    case GMMRV_NM_MISSION_START_NOTICE:
        m_state = 14;
        break;
    default:
        break;
    }
    return false;
}

// States: 1 creates a lobby, 2 joins m_lobby, 3 searches, 7 awaits results and 4 pauses before the
// next search. 5 waits for the session, 11 for all players to be ready, 12 for the answer to the
// start request and 13 for the start itself; 15 pauses before another try. 0 and 14 are the ends,
// without and with a started game.
void LobbyChooser::Run(float dt)
{
    if (!m_manager.Net())
    {
        if (m_state != 0 && showBox)
            showBox("Msg_HLError", "net_multiplayer_unavailable");
        // State 0 also keeps the message box from appearing again on the next call.
        m_state = 0;
        return;
    }
    MissionLobby* session = m_manager.GetMissionLobby();
    // The owner's own start message loops back into its session without
    // passing the transport: a started session ends the task as the message
    // does.
    if (session && session->IsStarted() && m_state >= 5)
    {
        m_state = 14;
        return;
    }
    switch (m_state)
    {
    case 1:
        m_state = m_manager.CreateLobby(LOBBY_KIND_MISSION) ? 5 : 0;
        break;
    case 2:
        m_state = m_manager.FetchAndJoin(m_lobby, false, false) ? 5 : 0;
        break;
    case 3:
        // The search is requested directly and not through SearchLobby, whose SEARCHING state
        // would make the manager join the front entry by itself.
        RefreshLobbyList(*m_manager.Net(), LOBBY_KIND_MISSION, m_manager.GetLobbyList(), 1);
        m_state = 7;
        break;
    case 4:
        m_timer -= dt;
        if (m_timer <= 0.0f)
            m_state = 3;
        break;
    case 5:
        // The session appears only after the manager has handled the acknowledgement, so this
        // state may last many calls.
        if (!session)
            break;
        // Only the owner chooses the map; a machine that joined goes straight on to being ready.
        if (session->IsOwner())
        {
            const LobbyMapEntry* entry = MapCatalogue::FindMap(m_manager.Maps(), m_mapName);
            const NetGuid request = entry ? session->RequestMap(*entry) : NetGuid{};
            if (IsNilGuid(request) && showBox)
                showBox("Msg_HLError", "can't choose map");
        }
        session->SetReady(true);
        m_state = 11;
        break;
    case 11:
        // The session can vanish between calls, for example when StepSession drops it; the chooser
        // then waits for a new one.
        if (!session)
        {
            m_state = 5;
            break;
        }
        // On a machine that is not the owner this state lasts until the start notice or a started
        // session moves it to 14.
        if (session->IsOwner() && session->AreAllPlayersReady())
        {
            m_startRequest = session->CanStart();
            // A request that was not sent is asked again after the wait.
            if (IsNilGuid(m_startRequest))
            {
                m_timer = 3.0f;
                m_state = 15;
            }
            else
                m_state = 12;
        }
        break;
    case 13:
        // The start was acknowledged but is no longer under way, so the owner tries again after
        // three seconds.
        if (session && session->IsOwner() && !session->IsStarting())
        {
            m_timer = 3.0f;
            m_state = 15;
        }
        break;
    case 15:
        m_timer -= dt;
        // Going back to 11 checks again that everyone is ready before a new request is sent.
        if (m_timer < 0.0f)
            m_state = 11;
        break;
    default:
        break;
    }
}
