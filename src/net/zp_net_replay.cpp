// The replay file: its writer (the room's open file, records 1 to 3 at the
// start, every numbered message as it becomes part of the local sequence),
// the readers of its records, and the replay lobby that loads it.

#include "net/zp_net_replay.h"

#include "base/binary_io.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"

#include <strings.h>

namespace {

// A replay larger than this is not read (a hostile size never becomes one
// huge allocation).
constexpr uint64_t kReplayReadLimit = 256ull * 1024ull * 1024ull;

// Text offsets are signed 32-bit fields in the record; the cast keeps their bit pattern.
void StoreI32LE(uint8_t* p, int32_t value)
{
    StoreU32LE(p, uint32_t(value));
}

// The caller stores the text's offset before this call, while out.size() is still the position of
// the first character. An empty text still adds its NUL, so its offset is not 0, the value that
// stands for no string.
void AppendText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

} // namespace

// Both ReplayWriter::Open and LoadReplayFile take the empty path as a failure, so callers need no
// kernel check of their own.
std::string ReplayFilePath()
{
    if (!g_kernel)
        return std::string();
    CString path;
    g_kernel->ExpandVariables(path, REPLAY_FILE_NAME);
    return ResolvePath(path.GetText());
}

// ---------------------------------------------------------------- records

std::vector<uint8_t> BuildReplayHeader(const std::string& startTime, const std::string& mapText, uint32_t difficulty)
{
    // The texts go behind the fixed part, each offset counted from its own field. With a start
    // time of 5 characters, field 12 gets 24 - 12 = 12, the text and its NUL fill bytes 24 to 29,
    // and field 16 gets 30 - 16 = 14. Each append may move the buffer, so out.data() is taken anew
    // for every store.
    std::vector<uint8_t> out(NM_REPLAY_HEADER_SIZE, 0);
    StoreU32LE(out.data(), ZP_NM_REPLAY_HEADER);
    StoreI32LE(out.data() + 12, int32_t(out.size() - 12));
    AppendText(out, startTime);
    StoreI32LE(out.data() + 16, int32_t(out.size() - 16));
    AppendText(out, mapText);
    StoreU32LE(out.data() + 20, difficulty);
    // The size is known only after both texts are in. Write takes its byte count from this field
    // and NextReplayRecord steps by it.
    StoreU32LE(out.data() + 4, uint32_t(out.size()));
    return out;
}

// The record must really have size bytes behind it. A missing text and an empty one are both
// refused, because without a map text no map can be looked up.
bool ReadReplayMapText(const uint8_t* record, uint32_t size, std::string& mapText, std::string& reason)
{
    mapText.clear();
    // A header shorter than its fixed part has no map text to read.
    if (size < NM_REPLAY_HEADER_SIZE)
    {
        reason = "header shorter than 24 bytes";
        return false;
    }
    bool present = false;
    if (!ReadMessageString(record, size, 16, mapText, present))
    {
        reason = "map text leaves the header";
        return false;
    }
    if (!present || mapText.empty())
    {
        reason = "no map text";
        return false;
    }
    return true;
}

// The map text is read first because its check of the 24 fixed bytes also covers the start time
// field and the difficulty at bytes 20 to 23. A missing start time is no error. When the start
// time is refused, mapText has already been filled.
bool ReadReplayHeader(const uint8_t* record, uint32_t size, std::string& startTime, std::string& mapText,
                      uint32_t& difficulty, std::string& reason)
{
    if (!ReadReplayMapText(record, size, mapText, reason))
        return false;
    bool present = false;
    if (!ReadMessageString(record, size, 12, startTime, present))
    {
        reason = "start time leaves the header";
        return false;
    }
    difficulty = LoadU32LE(record + 20);
    return true;
}

// Steps through the bytes by each record's own size field and returns a pointer into them, so the
// buffer must outlive the record. With 40 bytes left and a size of 30, the record is returned and
// 10 bytes remain; the next call finds fewer than 12 and reports "truncated".
const uint8_t* NextReplayRecord(const uint8_t* end, const uint8_t*& cursor, std::string* why)
{
    if (why)
        why->clear();
    // The reason stays empty here, which lets the caller tell a clean end from a damaged tail.
    if (!cursor || !end || cursor >= end)
        return nullptr;
    const size_t left = size_t(end - cursor);
    if (left < 12)
    {
        if (why)
            *why = "truncated";
        return nullptr;
    }
    const uint32_t size = LoadU32LE(cursor + 4);
    // A record below 12 bytes would leave the cursor where it is (0) or
    // inside its own header: the list ends there.
    if (size < 12)
    {
        if (why)
            *why = "bad size";
        return nullptr;
    }
    // The size is compared with what is left before the cursor moves, so the cursor never passes
    // the end.
    if (size > left)
    {
        if (why)
            *why = "truncated";
        return nullptr;
    }
    const uint8_t* record = cursor;
    cursor += size;
    return record;
}

// ---------------------------------------------------------------- writer

ReplayWriter::ReplayWriter() : m_file(std::make_unique<OsFile>()) {}

// Defined here because the header only forward-declares OsFile, and deleting it through the
// unique_ptr needs the complete type.
ReplayWriter::~ReplayWriter() = default;

// Closes the previous file first, so after a failed open the writer is closed and later writes do
// nothing. An empty path fails without a log line.
bool ReplayWriter::Open(const std::string& path)
{
    Close();
    if (path.empty())
        return false;
    bool linkRemoved = false;
    if (!CreateInPlaceOfLink(*m_file, path.c_str(), &linkRemoved))
    {
        LogWarning("Can't create replay file %s", path.c_str());
        return false;
    }
    return true;
}

// The size field must be final before the call, since it alone decides how many bytes are read
// from the pointer. With no open file the call does nothing, so a game whose replay could not be
// created can go on calling it.
void ReplayWriter::Write(const uint8_t* record)
{
    if (!record || !m_file->IsOpen())
        return;
    size_t done = 0;
    m_file->Write(record, LoadU32LE(record + 4), &done);
}

void ReplayWriter::Close()
{
    if (m_file->IsOpen())
        m_file->Close();
}

bool ReplayWriter::IsOpen() const
{
    return m_file->IsOpen();
}

// The order of the writes is the order LoadReplayBytes demands: header, players, then the optional
// game state. Numbered messages may follow through AppendReplay only after these.
void LobbyRoom::OpenReplayFile(const uint8_t* gameState)
{
    if (!m_replay)
        m_replay = std::make_unique<ReplayWriter>();
    m_replay->Close();
    if (!m_replay->Open(replayPath.empty() ? ReplayFilePath() : replayPath))
        return;
    m_replay->Write(BuildReplayHeader(GetStartTimeText(), LobbyData("map"),
                                      uint32_t(TextToInt(LobbyData("difficultylevel").c_str()))));
    NetPlayersInfo info;
    info.player = LocalId();
    // Without a lobby the list is empty, but the record is still written, because the loader
    // refuses a replay with no players info.
    if (m_lobby)
        for (const LobbySide& side : m_lobby->GetGameSetup().sides)
            info.records.push_back(MakePlayerRecord(side));
    std::vector<uint8_t> players;
    if (BuildPlayersInfo(players, info))
        m_replay->Write(players);
    if (gameState)
        m_replay->Write(gameState);
}

// Messages must come in sequence order without gaps, since the loader refuses a replay whose
// numbers do not rise by one. Before the first OpenReplayFile there is no writer and the call does
// nothing.
void LobbyRoom::AppendReplay(const uint8_t* message)
{
    if (m_replay)
        m_replay->Write(message);
}

// The writer object is kept, so a later OpenReplayFile can use it again.
void LobbyRoom::CloseReplayFile()
{
    if (m_replay)
        m_replay->Close();
}

bool LobbyRoom::IsReplayFileOpen() const
{
    return m_replay && m_replay->IsOpen();
}

// ---------------------------------------------------------------- lobby

namespace {

// The transport of every replay lobby's room: it talks to nobody and holds
// no state of its own, so one serves them all.
ZP_NET_STEAM& OfflineTransport()
{
    static ZP_NET_STEAM s_transport;
    // The initializer runs once, on the first call and after the transport is constructed, so the
    // transport is already offline when a room receives it.
    static const bool s_offline = [] {
        s_transport.SetOffline(true);
        return true;
    }();
    (void)s_offline;
    return s_transport;
}

} // namespace

ReplayLobby::ReplayLobby(const MapCatalogueList* catalogue) : m_room(OfflineTransport(), catalogue)
{
    // The replay header has no fields for these three times, so they are set here and loading
    // leaves them alone.
    m_setup.wturntime = m_setup.aturntime = m_setup.pausetime = 600.f;
}

ReplayLobby::~ReplayLobby()
{
    LogTrace("Delete replay lobby");
}

uint64_t ReplayLobby::GetPlayerIdBySlot(int32_t slot)
{
    for (const LobbySide& side : m_setup.sides)
        if (side.slot == slot)
            return side.playerId;
    return 0;
}

// Every side filled from a replay has the same id, so REPLAY_WATCHED_PLAYER_ID gives the slot of
// the first such side in the map's race order, not of a particular player.
int32_t ReplayLobby::GetSlotByPlayerId(uint64_t id)
{
    for (const LobbySide& side : m_setup.sides)
        if (side.playerId == id)
            return side.slot;
    return -1;
}

std::string ReplayLobby::GetPlayerNameBySlot(int32_t slot)
{
    for (const LobbySide& side : m_setup.sides)
        if (side.slot == slot)
            return side.playerName;
    return std::string();
}

bool ReplayLobby::IsSlotConnected(int32_t slot)
{
    for (const LobbySide& side : m_setup.sides)
        if (side.slot == slot)
            return IsValidNetId(side.playerId) && side.connected;
    return false;
}

// Reading the flag clears it: a departure is reported once, and the next call for that slot
// answers false.
bool ReplayLobby::TakeSlotLeftFlag(int32_t slot)
{
    for (LobbySide& side : m_setup.sides)
        if (side.slot == slot)
        {
            if (!side.left)
                return false;
            side.left = 0;
            return true;
        }
    return false;
}

LobbySide* ReplayLobby::GetLocalPlayer()
{
    // The room's transport is offline: its local id is 0, which no side of
    // a loaded replay carries.
    const uint64_t local = m_room.LocalId();
    // The validity test keeps an invalid local id from matching a side that holds the same value.
    for (LobbySide& side : m_setup.sides)
        if (IsValidNetId(local) && side.playerId == local)
            return &side;
    return nullptr;
}

// The pointer leads into the room's own buffer, so it must not be kept across another load, which
// may replace those bytes.
const uint8_t* ReplayLobby::GetGameStateRecord()
{
    return m_room.gameStateBytes.empty() ? nullptr : m_room.gameStateBytes.data();
}

// Hands the text over once and clears it, as a moved-from string has no guaranteed content. With
// no error pending, both outputs stay untouched.
bool ReplayLobby::TakeError(std::string& text, bool& failed)
{
    if (m_room.errorText.empty())
        return false;
    text = std::move(m_room.errorText);
    m_room.errorText.clear();
    failed = false;
    return true;
}

// Always answers false, so a loader can log, record and leave in one statement. The text is kept
// twice because TakeError empties the room's copy while LoadError must still answer afterwards.
bool ReplayLobby::Fail(const char* text)
{
    LogTrace("%s", text);
    m_loadError = text;
    m_room.errorText = text;
    return false;
}

// The result tells whether the map was resolved; sameDigests is separate, so that the caller can
// report a differing map with its own text. The side list is rebuilt, dropping the players of an
// earlier load.
bool ReplayLobby::LoadSetupMap(const std::string& mapText, bool& sameDigests)
{
    if (!MapCatalogue::EntryOfMapValue(m_room.catalogue, mapText, m_setup.map, sameDigests))
        return false;
    // One side record per race of the map, named with its key.
    const std::vector<int32_t>& races = m_setup.map.races;
    m_setup.sides.assign(races.size(), LobbySide());
    // A race outside 0 to 5 gets an empty key, which no player record can match, because the
    // loader skips empty side names.
    for (size_t i = 0; i < races.size(); ++i)
        m_setup.sides[i].side = races[i] >= 0 && races[i] <= 5 ? RaceKeys[races[i]] : "";
    return true;
}

bool ReplayLobby::LoadReplayFile()
{
    return LoadReplayFile(ReplayFilePath());
}

bool ReplayLobby::LoadReplayFile(const std::string& path)
{
    if (path.empty() || !IsRegularFile(path.c_str()))
        return Fail("Can't open replay file");
    OsFile file;
    if (!file.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING))
        return Fail("Can't open replay file");
    uint64_t size = 0;
    if (!file.GetSize(size) || size == 0)
        return Fail("Empty replay file");
    // Checked before the buffer is sized, so that the limit bounds the allocation. A file of
    // exactly 256 MB is still read.
    if (size > kReplayReadLimit)
        return Fail("Error read replay file");
    std::vector<uint8_t> bytes;
    bytes.resize(size_t(size));
    size_t done = 0;
    // A short read is a failure too; otherwise the zeroed rest of the buffer would be parsed as
    // records.
    if (!file.Read(bytes.data(), bytes.size(), &done) || done != bytes.size())
        return Fail("Error read replay file");
    return LoadReplayBytes(bytes.data(), bytes.size());
}

// Takes the records in their fixed order and stops at the first one that breaks it. A failure
// midway leaves the setup partly filled, so the result must be checked before the lobby is used.
bool ReplayLobby::LoadReplayBytes(const uint8_t* bytes, size_t size)
{
    m_loadError.clear();
    if (!bytes || size == 0)
        return Fail("Empty replay file");
    const uint8_t* const end = bytes + size;
    const uint8_t* cursor = bytes;

    // 3: the header.
    const uint8_t* header = NextReplayRecord(end, cursor);
    if (!header || LoadU32LE(header) != ZP_NM_REPLAY_HEADER)
        return Fail("No header in replay");
    const uint32_t headerSize = LoadU32LE(header + 4);

    // 4: the map and the difficulty.
    std::string mapText, reason;
    bool same = false;
    // Success here also proves that the header has its 24 fixed bytes, which the read of the
    // difficulty at offset 20 relies on.
    if (!ReadReplayMapText(header, headerSize, mapText, reason) || !LoadSetupMap(mapText, same))
        return Fail("Error map name in replay");
    if (!same)
        return Fail("Map in replay is different");
    m_setup.difficultylevel = LoadU32LE(header + 20);

    // 5: the players.
    const uint8_t* players = NextReplayRecord(end, cursor);
    if (!players || LoadU32LE(players) != ZP_NM_PLAYERS_INFO)
        return Fail("No players info in replay");
    NetPlayersInfo info;
    if (!ReadPlayersInfo(players, LoadU32LE(players + 4), info, reason))
    {
        LogTrace("players info: %s", reason.c_str());
        return Fail("Error in players_info in replay");
    }
    // Each player is matched to a map side by its key, ignoring case. One player without a
    // matching side fails the whole load.
    for (const NetPlayerRecord& player : info.records)
    {
        LobbySide* side = nullptr;
        for (LobbySide& record : m_setup.sides)
            if (!player.side.empty() && strcasecmp(record.side.c_str(), player.side.c_str()) == 0)
            {
                side = &record;
                break;
            }
        if (!side)
            return Fail("Error in players_info in replay");
        FillFromPlayerRecord(*side, player);
        // Must follow FillFromPlayerRecord, which sets the recorded id and clears connected for a
        // player who was absent. Replacing both makes each filled side count as present.
        side->playerId = REPLAY_WATCHED_PLAYER_ID;
        side->connected = 1;
    }

    // 6: the game state, when there is one.
    const uint8_t* before = cursor;
    // The state is optional: a record of another type is put back by resetting the cursor, so the
    // message loop below sees it first.
    if (const uint8_t* state = NextReplayRecord(end, cursor))
    {
        if (LoadU32LE(state) == ZP_NM_GAME_STATE)
            m_room.gameStateBytes.assign(state, state + LoadU32LE(state + 4));
        else
            cursor = before;
    }

    // 7: the game messages; the queue grows once.
    uint64_t queued = 0;
    {
        // A separate cursor measures the messages without consuming them, counting 4 extra bytes
        // for each: records of 40 and 52 bytes reserve 44 + 56 = 100.
        const uint8_t* scan = cursor;
        while (const uint8_t* record = NextReplayRecord(end, scan))
            queued += 4 + uint64_t(LoadU32LE(record + 4));
    }
    // Keeps the total within 32 bits, so the cast for Reserve loses nothing.
    if (queued > 0xFFFFFFF0u)
        return Fail("Error read replay file");
    NetMessageQueue& queue = m_room.stream.processing;
    queue.Reserve(uint32_t(queued));
    uint32_t previous = 0;
    bool first = true;
    std::string why;
    while (const uint8_t* record = NextReplayRecord(end, cursor, &why))
    {
        const uint32_t type = LoadU32LE(record);
        const uint32_t recordSize = LoadU32LE(record + 4);
        // A numbered message carries its number after the 32-byte header.
        if (type < NM_NUMBERED_FIRST || recordSize < NM_GAME_HEADER_SIZE + 4)
            return Fail("Error in q-messages in replay");
        const uint32_t number = LoadU32LE(record + 32);
        // The first number may be anything, and each later one must be exactly one higher: 501,
        // 502, 504 fails at 504.
        if (!first && number != previous + 1)
            return Fail("Error in q-messages numbers in replay");
        if (first)
            m_firstSequence = number;
        first = false;
        previous = number;
        queue.Append(record);
    }
    // The cursor still stands at the record that ended the loop, so its offset can be logged. A
    // damaged tail does not fail the load; the messages before it are kept.
    if (why == "bad size")
        LogTrace("Replay record of %u bytes at %u ends the messages", LoadU32LE(cursor + 4),
                 uint32_t(cursor - bytes));
    else if (why == "truncated")
        LogTrace("Replay ends inside a record at %u", uint32_t(cursor - bytes));
    m_lastSequence = first ? 0 : previous;
    LogTrace("Replay is loaded");
    return true;
}
