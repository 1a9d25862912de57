// Replays: the records of the replay file read back safely, the replay
// lobby's loading with its failures and edge cases, the lobby manager's
// replay kind, and the file a mission lobby writes.

#include "base/binary_io.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_replay.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "platform/win32/win_file.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace replay_test {

using Bytes = std::vector<uint8_t>;

// Records lie back to back in a replay file with no count or padding between them, so appending
// the bytes is enough to build one.
void Append(Bytes& out, const Bytes& record)
{
    out.insert(out.end(), record.begin(), record.end());
}

// The message is zero except for its type at 0, its size at 4 and its number at 32. A size below
// 36 leaves no room for the number, which is then not written; one case below asks for 20 bytes to
// get such a message. The size must be at least 8 for the first two fields.
Bytes Numbered(uint32_t number, uint32_t type = 10014, uint32_t size = 40)
{
    Bytes message(size, 0);
    StoreU32LE(message.data(), type);
    StoreU32LE(message.data() + 4, size);
    if (size >= 36)
        StoreU32LE(message.data() + 32, number);
    return message;
}

// The players info and game state records as the room writes them.
Bytes PlayersRecord(const NetPlayersInfo& info)
{
    // A fatal assertion needs a function that returns nothing, so a failed build is recorded as a
    // test failure and the incomplete record is still returned.
    Bytes record;
    if (!BuildPlayersInfo(record, info))
        ADD_FAILURE() << "players info not built";
    return record;
}

Bytes StateRecord(const NetGameState& state)
{
    Bytes record;
    if (!BuildGameStateMessage(record, state))
        ADD_FAILURE() << "game state not built";
    return record;
}

// One value fills all the bytes, so two different fills make digests that differ everywhere. The
// catalogue's map uses 7, and the altered map uses 9.
ModDigests Digests(uint8_t fill)
{
    ModDigests digests;
    std::memset(digests.bytes, fill, sizeof digests.bytes);
    return digests;
}

LobbyMapEntry SampleMap()
{
    LobbyMapEntry map;
    map.id = "mp_sample";
    map.path = "resources/mp_sample.scene";
    // The order of the races decides the order of the sides after loading: empire, elves, undead.
    // The sample players are listed in the same order.
    map.races = {5, 1, 2};
    map.digests = Digests(7);
    return map;
}

// The three records cover the three kinds: 0 for a connected player, 1 for a computer side and 2
// for a returning player. The computer side is left without a name on purpose, because the tests
// of empty names rely on its name offset being 0.
NetPlayersInfo SamplePlayers()
{
    NetPlayersInfo info;
    info.player = 0x0110000100000042ull;
    NetPlayerRecord human;
    human.side = "empire";
    human.name = "Ada";
    human.playerId = 0x0110000100000042ull;
    human.slot = 0;
    human.priority = 0;
    human.kind = 0;
    human.lord = 3;
    human.cash = 500;
    human.res = 7;
    human.exp = 11;
    human.pauseTime = 42.5f;
    human.waitingPlayer = 1;
    NetPlayerRecord computer;
    computer.side = "elves";
    computer.playerId = 1;
    computer.kind = 1;
    computer.cash = 250;
    NetPlayerRecord returning;
    returning.side = "undead";
    returning.name = "Bo";
    returning.playerId = 0x0110000100000043ull;
    returning.slot = 1;
    returning.priority = 1;
    returning.kind = 2;
    returning.waitingPlayer = 1;
    info.records = {human, computer, returning};
    return info;
}

// The map text is passed in freely, so a test can name a map the catalogue does not know or give
// other digests. The default difficulty of 2 is what the load test later expects in the setup.
Bytes Header(const std::string& mapText, uint32_t difficulty = 2)
{
    return BuildReplayHeader("Start time : 17-12-2026 01:55:00", mapText, difficulty);
}

Bytes SampleHeader()
{
    return Header(MapCatalogue::FormatMapValue(SampleMap()));
}

Bytes HeaderAndPlayers()
{
    Bytes file = SampleHeader();
    Append(file, PlayersRecord(SamplePlayers()));
    return file;
}

// The defaults describe a failed load, so an expected failure needs just its text and still checks
// that nothing was queued and no game state kept.
struct LoadResult
{
    std::string text; // "ok" or the failure's log text
    uint32_t queued = 0, first = 0, last = 0;
    bool state = false;
};

LoadResult Load(const Bytes& file, const MapCatalogueList& catalogue)
{
    QuietLog quiet;
    ReplayLobby lobby(&catalogue);
    LoadResult result;
    // A failed load returns early with the counts at zero. A load that works but has no messages
    // also gives 0 for the first and last number, so the text is what tells the two apart.
    if (!lobby.LoadReplayBytes(file.data(), file.size()))
    {
        result.text = lobby.LoadError();
        return result;
    }
    result.text = "ok";
    result.queued = lobby.GetRoom().stream.processing.GetCount();
    result.first = lobby.FirstSequence();
    result.last = lobby.LastSequence();
    result.state = lobby.GetGameStateRecord() != nullptr;
    return result;
}

std::string TempPath(const char* name)
{
    // An empty TMPDIR counts as unset. The process id in the name keeps test processes that run at
    // the same time from touching each other's files.
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/zp_replay_" + std::to_string(getpid()) + "_" + name;
}

TEST(ReplayRecords, PlayersInfoAndGameStateReadBackAsBuilt)
{
    const NetPlayersInfo info = SamplePlayers();
    const Bytes record = PlayersRecord(info);
    // Three records of fixed size follow the fixed part, and the texts come after them. The total
    // is therefore at least this much, and more by the length of the texts.
    ASSERT_EQ(record.size() >= NM_PLAYERS_INFO_SIZE + 3 * NM_PLAYER_RECORD_SIZE, true);
    EXPECT_EQ(LoadU32LE(record.data()), ZP_NM_PLAYERS_INFO);
    EXPECT_EQ(LoadU32LE(record.data() + 4), record.size());
    // The sample never sets a roll call, so the field at 30 must hold the value that stands for
    // none.
    EXPECT_EQ(LoadU32LE(record.data() + 30), NM_NO_ROLL_CALL);
    NetPlayersInfo read;
    std::string reason;
    ASSERT_TRUE(ReadPlayersInfo(record.data(), uint32_t(record.size()), read, reason)) << reason;
    EXPECT_EQ(read.player, info.player);
    EXPECT_EQ(read.rollCall, NM_NO_ROLL_CALL);
    ASSERT_EQ(read.records.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const NetPlayerRecord& a = info.records[i];
        const NetPlayerRecord& b = read.records[i];
        EXPECT_EQ(b.side, a.side);
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.playerId, a.playerId);
        EXPECT_EQ(b.slot, a.slot);
        EXPECT_EQ(b.priority, a.priority);
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.cash, a.cash);
        EXPECT_EQ(b.pauseTime, a.pauseTime);
        EXPECT_EQ(b.waitingPlayer, a.waitingPlayer);
    }
    // The records lie back to back, 49 bytes each, right after the fixed part.
    EXPECT_EQ(LoadU64LE(record.data() + NM_PLAYERS_INFO_SIZE + NM_PLAYER_RECORD_SIZE + 8), 1u);

    NetGameState state;
    state.sequence = 12;
    state.clock = 3.5f;
    state.random[0] = 1;
    state.random[3] = 0xdeadbeefu;
    state.draws = 77;
    state.bytes = {'s', 'a', 'v', 'e'};
    const Bytes stateRecord = StateRecord(state);
    // The saved bytes follow the fixed part directly, with no terminator or padding: four letters
    // add exactly four bytes.
    EXPECT_EQ(stateRecord.size(), NM_GAME_STATE_SIZE + 4);
    NetGameState back;
    ASSERT_TRUE(ReadGameStateMessage(stateRecord.data(), uint32_t(stateRecord.size()), back, reason)) << reason;
    EXPECT_EQ(back.sequence, 12u);
    EXPECT_EQ(back.clock, 3.5f);
    EXPECT_EQ(back.random[3], 0xdeadbeefu);
    EXPECT_EQ(back.draws, 77);
    EXPECT_EQ(back.bytes, state.bytes);
}

// Each case starts from a good record, overwrites one 32-bit field and may cut the end, so a
// refusal can be traced to that one change. The size passed in is the real length after the cut,
// while the size field inside keeps its old value.
TEST(ReplayRecords, HostilePlayersInfoIsRefusedBeforeUse)
{
    const Bytes good = PlayersRecord(SamplePlayers());
    struct Case
    {
        const char* what;
        uint32_t offset;
        uint32_t value;
        uint32_t cut; // bytes cut off the end
    };
    const uint32_t firstRecord = NM_PLAYERS_INFO_SIZE;
    // The count of 4 is one more than the three records present. The huge count times 49 bytes
    // does not fit into 32 bits. The offsets from 0xFFFFF000 up are negative when read as signed.
    // Kind 3 is the first value past the known 0 to 2. The last two cases write the type that is
    // already there, so the cut alone matters; the final one leaves 41 bytes and splits the offset
    // field at 38.
    const Case cases[] = {
        {"count beyond the record", 34, 4, 0},
        {"count huge", 34, 0x7FFFFFFFu, 0},
        {"records before the fixed part", 38, 0, 0},
        {"records offset far outside", 38, 0x7FFFFFF0u, 0},
        {"negative records offset", 38, 0xFFFFFF00u, 0},
        {"side name offset outside", firstRecord, 100000, 0},
        {"side name offset negative", firstRecord, 0xFFFFF000u, 0},
        {"player name offset outside", firstRecord + 4, 0x7FFFFFFFu, 0},
        {"kind unknown", firstRecord + 24, 3, 0},
        {"strings cut off", 0, ZP_NM_PLAYERS_INFO, 3},
        {"fixed part cut", 0, ZP_NM_PLAYERS_INFO, uint32_t(good.size()) - 41},
    };
    for (const Case& c : cases)
    {
        Bytes record = good;
        StoreU32LE(record.data() + c.offset, c.value);
        record.resize(record.size() - c.cut);
        NetPlayersInfo read;
        std::string reason;
        EXPECT_FALSE(ReadPlayersInfo(record.data(), uint32_t(record.size()), read, reason)) << c.what;
        // A refusal must also say why, since the callers print or log the text.
        EXPECT_FALSE(reason.empty()) << c.what;
    }
}

// Twelve bytes is the smallest record, in the file as well as in its size field. The reason tells
// a proper end from damage: with no bytes left the result is null and the reason empty, while a
// bad size or a short rest fills it in.
TEST(ReplayRecords, NextRecordNeedsTwelveBytesAndAFittingSize)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool found;
        const char* why;
    };
    Bytes exact = Numbered(1);
    Bytes twelve(12, 0);
    StoreU32LE(twelve.data() + 4, 12);
    Bytes zero(16, 0);
    Bytes eleven(16, 0);
    StoreU32LE(eleven.data() + 4, 11);
    // The size field says 41 while 40 bytes are present, the smallest possible excess.
    Bytes beyond = Numbered(1);
    StoreU32LE(beyond.data() + 4, 41);
    const Case cases[] = {
        {"a whole record", exact, true, ""},
        {"twelve bytes", twelve, true, ""},
        {"size 0", zero, false, "bad size"},
        {"size 11", eleven, false, "bad size"},
        {"size beyond the end", beyond, false, "truncated"},
        {"fewer than 12 bytes", Bytes(11, 0), false, "truncated"},
        {"nothing", Bytes(), false, ""},
    };
    for (const Case& c : cases)
    {
        const uint8_t* begin = c.bytes.data();
        const uint8_t* cursor = begin;
        std::string why;
        const uint8_t* record = NextReplayRecord(begin + c.bytes.size(), cursor, &why);
        EXPECT_EQ(record != nullptr, c.found) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
        // The cursor moves past a record found and stays otherwise.
        EXPECT_EQ(cursor, c.found ? begin + c.bytes.size() : begin) << c.what;
    }
}

// A player who is not connected is written as kind 1, the same as a computer side, so the mapping
// does not restore each state. An id such as 3 is no player's id, and the connected flag is then
// ignored.
TEST(ReplayRecords, PlayerKindsMapBothWays)
{
    struct Case
    {
        uint64_t id;
        uint8_t connected, returning;
        uint32_t kind;
    };
    const Case cases[] = {
        {0x0110000100000042ull, 1, 0, 0},
        {0x0110000100000042ull, 1, 1, 2},
        {0x0110000100000042ull, 0, 0, 1},
        // A computer side: kind 1 whatever its flags say.
        {3, 1, 0, 1},
        {0, 0, 0, 1},
    };
    for (const Case& c : cases)
    {
        LobbySide side;
        side.playerId = c.id;
        side.connected = c.connected;
        side.returning = c.returning;
        EXPECT_EQ(PlayerKindOf(side), c.kind) << c.id << " " << int(c.connected) << int(c.returning);
    }
    struct Back
    {
        uint32_t kind;
        uint8_t connected, returning, waiting;
    };
    // The record has its waiting flag set for each kind, yet kind 0 ends with it cleared and kinds
    // 1 and 2 keep it. The side's own state request is preset to 1 to show that filling resets it.
    for (const Back& b : {Back{0, 1, 0, 0}, Back{1, 0, 0, 1}, Back{2, 1, 1, 1}})
    {
        NetPlayerRecord player;
        player.kind = b.kind;
        player.waitingPlayer = 1;
        player.cash = 9;
        LobbySide side;
        side.stateRequested = 1;
        FillFromPlayerRecord(side, player);
        EXPECT_EQ(side.connected, b.connected) << b.kind;
        EXPECT_EQ(side.returning, b.returning) << b.kind;
        EXPECT_EQ(side.waitingPlayer, b.waiting) << b.kind;
        EXPECT_EQ(side.stateRequested, 0) << b.kind;
        EXPECT_EQ(side.cash, 9) << b.kind;
    }
}

// Damage at the end of the file shortens the replay but does not fail it, whereas a wrong type, a
// break in the numbering or a mismatch with the catalogue fails the load with its own text. The
// numbering may start anywhere but must then rise by one.
TEST(ReplayLobbyLoad, LoadsWhatItCanAndFailsWithItsLogText)
{
    MapCatalogueList catalogue{SampleMap()};
    const Bytes players = PlayersRecord(SamplePlayers());
    NetGameState state;
    state.sequence = 6;
    state.bytes = {'x'};

    const auto withMessages = [&](std::initializer_list<uint32_t> numbers) {
        Bytes file = HeaderAndPlayers();
        for (uint32_t n : numbers)
            Append(file, Numbered(n));
        return file;
    };
    Bytes cutMessage = withMessages({7, 8, 9});
    // Five bytes less leave message 9 with a size field of 40 and only 35 bytes. It is left out,
    // and 7 and 8 stay loaded.
    cutMessage.resize(cutMessage.size() - 5);
    Bytes withState = HeaderAndPlayers();
    // The state carries sequence 6 and the message after it number 7, so the message continues the
    // state.
    Append(withState, StateRecord(state));
    Append(withState, Numbered(7));
    Bytes stateOnly = HeaderAndPlayers();
    Append(stateOnly, StateRecord(state));
    Bytes lowType = HeaderAndPlayers();
    Append(lowType, Numbered(1, 9999));
    Bytes lowTypeAfterState = withState;
    // Type 132 is that of the replay header. It is known, but after the state it is still below
    // 10000 and not allowed.
    Append(lowTypeAfterState, Numbered(8, 132));
    // A header of exactly 12 bytes that says 132: the header check passes,
    // the map name decides.
    Bytes twelve(12, 0);
    StoreU32LE(twelve.data(), ZP_NM_REPLAY_HEADER);
    StoreU32LE(twelve.data() + 4, 12);
    Append(twelve, players);
    // A 20-byte header whose map offset points into the next record.
    Bytes shortHeader = SampleHeader();
    shortHeader.resize(20);
    StoreU32LE(shortHeader.data() + 4, 20);
    // The offset counts from its own field: 16 plus 8 is 24, four bytes past the end of the
    // 20-byte header. The bytes there exist in the file but belong to the players record, so the
    // bound must be the record and not the file.
    StoreU32LE(shortHeader.data() + 16, 8);
    Append(shortHeader, players);
    Bytes zeroSize = withMessages({1, 2});
    Append(zeroSize, Bytes(16, 0));
    // Message 3 would continue the numbering, but the list has already ended at the record of size
    // 0. The expected last number is therefore 2.
    Append(zeroSize, Numbered(3));
    Bytes elevenSize = withMessages({4});
    Bytes eleven(16, 0);
    // The type is a valid one, so it is the size of 11 that ends the list.
    StoreU32LE(eleven.data(), 10014);
    StoreU32LE(eleven.data() + 4, 11);
    Append(elevenSize, eleven);
    Bytes headerZeroSize = HeaderAndPlayers();
    StoreU32LE(headerZeroSize.data() + 4, 0);
    Bytes noHeader = players;
    Bytes headerOnly = SampleHeader();
    Bytes unknownMap = Header("\"mp_other\" " + std::string(96, '0'));
    Append(unknownMap, players);
    LobbyMapEntry changed = SampleMap();
    // The id still matches the catalogue and just the digests differ, which must give a different
    // text than an unknown map.
    changed.digests = Digests(9);
    Bytes otherDigests = Header(MapCatalogue::FormatMapValue(changed));
    Append(otherDigests, players);
    NetPlayersInfo strangers = SamplePlayers();
    // The map has no such side, so the record reads correctly by itself and fails when it is
    // matched with the map's sides.
    strangers.records[1].side = "dwarves";
    Bytes unknownSide = SampleHeader();
    Append(unknownSide, PlayersRecord(strangers));
    Bytes hugeCount = HeaderAndPlayers();
    // The players record starts where the header ends, and its count field lies 34 bytes into it.
    StoreU32LE(hugeCount.data() + SampleHeader().size() + 34, 0x10000000u);
    Bytes headerless = SampleHeader();
    Append(headerless, Numbered(1));
    Bytes noNumber = HeaderAndPlayers();
    // With 20 bytes the message ends before offset 32, where its number would be. It must be
    // refused and not read from beyond its end.
    Append(noNumber, Numbered(0, 10014, 20));

    struct Case
    {
        const char* what;
        Bytes file;
        LoadResult expected;
    };
    const Case cases[] = {
        {"header and players only", HeaderAndPlayers(), {"ok", 0, 0, 0, false}},
        {"messages from any number", withMessages({7, 8, 9}), {"ok", 3, 7, 9, false}},
        {"messages from 0", withMessages({0, 1}), {"ok", 2, 0, 1, false}},
        {"ends in the middle of a message", cutMessage, {"ok", 2, 7, 8, false}},
        {"a game state", withState, {"ok", 1, 7, 7, true}},
        {"a game state only", stateOnly, {"ok", 0, 0, 0, true}},
        {"a record of size 0 ends the list", zeroSize, {"ok", 2, 1, 2, false}},
        {"a record of size 11 ends the list", elevenSize, {"ok", 1, 4, 4, false}},
        {"a type below 10000", lowType, {"Error in q-messages in replay"}},
        {"a type below 10000 after the state", lowTypeAfterState, {"Error in q-messages in replay"}},
        {"a numbered record without its number", noNumber, {"Error in q-messages in replay"}},
        {"a gap", withMessages({3, 5}), {"Error in q-messages numbers in replay"}},
        {"a repeat", withMessages({3, 4, 4}), {"Error in q-messages numbers in replay"}},
        {"going back", withMessages({3, 2}), {"Error in q-messages numbers in replay"}},
        {"a 12-byte header", twelve, {"Error map name in replay"}},
        {"a header shorter than 24 bytes", shortHeader, {"Error map name in replay"}},
        {"a header of size 0", headerZeroSize, {"No header in replay"}},
        {"no header", noHeader, {"No header in replay"}},
        {"fewer than 12 bytes", Bytes(11, 1), {"No header in replay"}},
        {"empty", Bytes(), {"Empty replay file"}},
        {"a map not in the catalogue", unknownMap, {"Error map name in replay"}},
        {"a map with other digests", otherDigests, {"Map in replay is different"}},
        {"header only", headerOnly, {"No players info in replay"}},
        {"messages but no players info", headerless, {"No players info in replay"}},
        {"a side the map does not have", unknownSide, {"Error in players_info in replay"}},
        {"a player count beyond the record", hugeCount, {"Error in players_info in replay"}},
    };
    for (const Case& c : cases)
    {
        const LoadResult result = Load(c.file, catalogue);
        EXPECT_EQ(result.text, c.expected.text) << c.what;
        EXPECT_EQ(result.queued, c.expected.queued) << c.what;
        EXPECT_EQ(result.first, c.expected.first) << c.what;
        EXPECT_EQ(result.last, c.expected.last) << c.what;
        EXPECT_EQ(result.state, c.expected.state) << c.what;
    }
}

// The forms in the table differ in bytes but mean the same to the loader. A name offset of 0 and
// an offset to a lone NUL both give an empty name. Without records the load still succeeds and has
// three sides, because the sides come from the map and are just not filled.
TEST(ReplayLobbyLoad, EmptyNamesAndEmptyListsLoadInEitherForm)
{
    QuietLog quiet;
    MapCatalogueList catalogue{SampleMap()};
    const Bytes players = PlayersRecord(SamplePlayers());
    // The computer side's empty name is written as offset 0.
    const uint32_t computerName = NM_PLAYERS_INFO_SIZE + NM_PLAYER_RECORD_SIZE + 4;
    ASSERT_EQ(LoadU32LE(players.data() + computerName), 0u);

    // The same name as an offset to a lone NUL at the end.
    Bytes pointed = players;
    pointed.push_back(0);
    // The offset is counted from the field that holds it to the NUL, now the last byte. The byte
    // has to be appended first, since both the offset and the size field below are worked out from
    // the new length.
    StoreU32LE(pointed.data() + computerName, uint32_t(pointed.size() - 1 - computerName));
    StoreU32LE(pointed.data() + 4, uint32_t(pointed.size()));
    // No records, the first-record offset 0 or pointing past the fixed part.
    NetPlayersInfo none;
    none.player = 0x0110000100000042ull;
    const Bytes noRecords = PlayersRecord(none);
    Bytes noRecordsOffset = noRecords;
    // With a count of 0 no record is read, so it must not matter where the offset points.
    StoreU32LE(noRecordsOffset.data() + 38, NM_PLAYERS_INFO_SIZE - 34);
    // A pause time that is no number.
    Bytes noNumber = players;
    // The pause time lies 44 bytes into a record. These bits are a NaN, which would not compare
    // equal to anything, itself included, so the expected 0 shows that loading replaced it.
    StoreU32LE(noNumber.data() + NM_PLAYERS_INFO_SIZE + 44, 0x7FC00000u);

    struct Case
    {
        const char* what;
        // The cases refer to the byte vectors above and do not copy them, so those must stay alive
        // and unchanged until the loop is done.
        const Bytes& players;
        int32_t computerCash; // -1: no side filled
        float firstPause;
    };
    const Case cases[] = {
        {"name offset 0", players, 250, 42.5f},
        {"name at a lone NUL", pointed, 250, 42.5f},
        {"no records, offset 0", noRecords, -1, 0.f},
        {"no records, offset past the fixed part", noRecordsOffset, -1, 0.f},
        {"a pause time that is no number", noNumber, 250, 0.f},
    };
    for (const Case& c : cases)
    {
        Bytes file = SampleHeader();
        Append(file, c.players);
        ReplayLobby lobby(&catalogue);
        ASSERT_TRUE(lobby.LoadReplayBytes(file.data(), file.size())) << c.what << ": " << lobby.LoadError();
        const std::vector<LobbySide>& sides = lobby.GetGameSetup().sides;
        ASSERT_EQ(sides.size(), 3u) << c.what;
        EXPECT_EQ(sides[1].playerName, "") << c.what;
        EXPECT_EQ(sides[0].pauseTime, c.firstPause) << c.what;
        // The computer side shows whether records were applied. Filled, it has its cash of 250 and
        // the watched id; unfilled, its player id is still 0.
        if (c.computerCash < 0)
            EXPECT_EQ(sides[1].playerId, 0u) << c.what;
        else
        {
            EXPECT_EQ(sides[1].cash, c.computerCash) << c.what;
            EXPECT_EQ(sides[1].playerId, REPLAY_WATCHED_PLAYER_ID) << c.what;
        }
    }
}

TEST(ReplayLobbyLoad, SidesAreWatchedAndTheLobbyAnswersAsAFinishedGame)
{
    QuietLog quiet;
    MapCatalogueList catalogue{SampleMap()};
    Bytes file = HeaderAndPlayers();
    Append(file, Numbered(1));
    ReplayLobby lobby(&catalogue);
    ASSERT_TRUE(lobby.LoadReplayBytes(file.data(), file.size())) << lobby.LoadError();
    const LobbyGameSetup& setup = lobby.GetGameSetup();
    EXPECT_EQ(setup.map.id, "mp_sample");
    EXPECT_EQ(setup.difficultylevel, 2u);
    // The replay header holds a start time, a map and a difficulty but no turn times, so these
    // values are set by the loading itself.
    EXPECT_EQ(setup.wturntime, 600.f);
    EXPECT_EQ(setup.aturntime, 600.f);
    EXPECT_EQ(setup.pausetime, 600.f);
    // One side per race of the map, in race order, each filled and watched.
    ASSERT_EQ(setup.sides.size(), 3u);
    EXPECT_EQ(setup.sides[0].side, "empire");
    EXPECT_EQ(setup.sides[1].side, "elves");
    EXPECT_EQ(setup.sides[2].side, "undead");
    for (const LobbySide& side : setup.sides)
    {
        // The ids from the file are replaced: the two players and the computer side with id 1 end
        // with the same watched id, and the computer side also counts as connected.
        EXPECT_EQ(side.playerId, REPLAY_WATCHED_PLAYER_ID) << side.side;
        EXPECT_EQ(side.connected, 1) << side.side;
    }
    EXPECT_EQ(setup.sides[0].playerName, "Ada");
    EXPECT_EQ(setup.sides[0].cash, 500);
    EXPECT_EQ(setup.sides[0].pauseTime, 42.5f);
    // The record says 1 here, but the player is of kind 0, for which the waiting flag is cleared.
    EXPECT_EQ(setup.sides[0].waitingPlayer, 0);
    EXPECT_EQ(setup.sides[1].cash, 250);
    EXPECT_EQ(setup.sides[2].returning, 1);
    EXPECT_EQ(lobby.GetType(), 3);
    EXPECT_EQ(lobby.GetLobbyId(), 0u);
    EXPECT_TRUE(lobby.IsStarted());
    EXPECT_FALSE(lobby.IsStarting());
    EXPECT_TRUE(lobby.AreAllPlayersReady());
    EXPECT_TRUE(lobby.IsMainMachine(0x0110000100000042ull));
    EXPECT_FALSE(lobby.IsOwner());
    EXPECT_FALSE(lobby.IsGameOnHold());
    EXPECT_EQ(lobby.GetLocalPlayer(), nullptr);
    // The watched sides share one id, so a player is told apart by slot. Slot 1 is the returning
    // player's.
    EXPECT_EQ(lobby.GetPlayerNameBySlot(1), "Bo");
    EXPECT_TRUE(lobby.IsSlotConnected(1));
    EXPECT_EQ(lobby.GetGameStateRecord(), nullptr);
    // It takes no message and sends nothing: the queue keeps what it loaded.
    const Bytes incoming = Numbered(2);
    EXPECT_FALSE(lobby.OnMessage(incoming.data()));
    Bytes outgoing = Numbered(2);
    lobby.SendGameMessage(outgoing.data());
    EXPECT_EQ(lobby.GetRoom().stream.processing.GetCount(), 1u);
    std::string error;
    // The flag starts as true so that the check further down proves TakeError wrote false into it.
    bool failed = true;
    EXPECT_FALSE(lobby.TakeError(error, failed));

    // A failed load leaves its log text for TakeError once.
    ReplayLobby broken(&catalogue);
    const Bytes headerOnly = SampleHeader();
    EXPECT_FALSE(broken.LoadReplayBytes(headerOnly.data(), headerOnly.size()));
    ASSERT_TRUE(broken.TakeError(error, failed));
    EXPECT_EQ(error, "No players info in replay");
    EXPECT_FALSE(failed);
    EXPECT_FALSE(broken.TakeError(error, failed));
}

// An empty expected text stands for a load that works. A path that cannot be opened and a file
// without bytes give different texts, and the error of a good load stays empty.
TEST(ReplayLobbyLoad, FilesThatCannotBeReadFailWithTheirText)
{
    QuietLog quiet;
    MapCatalogueList catalogue{SampleMap()};
    const std::string missing = TempPath("missing.mpl");
    const std::string empty = TempPath("empty.mpl");
    ASSERT_TRUE(ReplaceFileContents(empty.c_str(), "", 0));
    const std::string good = TempPath("good.mpl");
    Bytes file = HeaderAndPlayers();
    Append(file, Numbered(5));
    ASSERT_TRUE(ReplaceFileContents(good.c_str(), file.data(), file.size()));
    struct Case
    {
        std::string path;
        std::string text;
    };
    // The third path is built from an empty name, and no test creates a file under it.
    for (const Case& c : {Case{missing, "Can't open replay file"}, Case{empty, "Empty replay file"},
                          Case{TempPath(""), "Can't open replay file"}, Case{good, ""}})
    {
        ReplayLobby lobby(&catalogue);
        EXPECT_EQ(lobby.LoadReplayFile(c.path), c.text.empty()) << c.path;
        EXPECT_EQ(lobby.LoadError(), c.text) << c.path;
    }
    std::remove(empty.c_str());
    std::remove(good.c_str());
}

TEST(ReplayLobbyManager, KindThreeLoadsTheReplayAsTheSession)
{
    QuietLog quiet;
    const std::string path = TempPath("manager.mpl");
    Bytes file = HeaderAndPlayers();
    Append(file, Numbered(1));
    Append(file, Numbered(2));
    ASSERT_TRUE(ReplaceFileContents(path.c_str(), file.data(), file.size()));
    // No network object is passed, because loading a replay from a file needs none.
    LobbyManager manager(nullptr, LobbyManagerHost());
    // The map must be in the manager's catalogue before the lobby is created, since loading looks
    // up the map named in the file.
    manager.Maps().push_back(SampleMap());
    // The failure comes first, to show that it leaves no session behind and that the same manager
    // can then load a good file.
    manager.SetReplayFile(path + ".none");
    EXPECT_FALSE(manager.CreateLobby(LOBBY_KIND_REPLAY));
    EXPECT_EQ(manager.GetSession(), nullptr);
    EXPECT_EQ(manager.ReplayError(), "Can't open replay file");
    manager.SetReplayFile(path);
    ASSERT_TRUE(manager.CreateLobby(LOBBY_KIND_REPLAY));
    ASSERT_NE(manager.GetSession(), nullptr);
    EXPECT_EQ(manager.GetSession()->GetType(), 3);
    // The replay is the session but no mission lobby, and the manager stays idle, as there is no
    // joining or creating to wait for.
    EXPECT_EQ(manager.GetMissionLobby(), nullptr);
    EXPECT_EQ(manager.GetState(), LOBBY_MANAGER_IDLE);
    EXPECT_EQ(manager.GetSession()->GetRoom().stream.processing.GetCount(), 2u);
    EXPECT_TRUE(manager.IsMainMachine(12345));
    manager.LeaveLobby();
    EXPECT_EQ(manager.GetSession(), nullptr);
    std::remove(path.c_str());
}

// The file a mission lobby writes: one user on the hub owning a lobby.
struct SoloInbox
{
    std::vector<Bytes> messages;
};
// The callback is a plain function without a context argument, so it finds its inbox through this
// pointer. The inbox is a local of the test, and the pointer has to go back to null before that
// local ends.
SoloInbox* s_inbox = nullptr;
void Collect(uint32_t, const uint8_t* message)
{
    // The size field at 4 gives the length to copy. With a copy the test can read the message
    // after the callback has returned.
    if (s_inbox)
        s_inbox->messages.emplace_back(message, message + LoadU32LE(message + 4));
}

// The file is split with the reader that the replay lobby's own tests cover. The loop ends at the
// first record that is not whole, and the flag reports whether that was damage or simply the end
// of the file.
std::vector<Bytes> Records(const std::string& path, bool& truncated)
{
    std::string bytes;
    ReadWholeFile(path.c_str(), bytes, 1u << 20);
    std::vector<Bytes> out;
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes.data());
    const uint8_t* cursor = begin;
    std::string why;
    while (const uint8_t* record = NextReplayRecord(begin + bytes.size(), cursor, &why))
        out.emplace_back(record, record + LoadU32LE(record + 4));
    truncated = !why.empty();
    return out;
}

TEST(ReplayWriter, MissionLobbyWritesHeaderPlayersStateAndStoredMessages)
{
    QuietLog quiet;
    SteamNetHub hub;
    const uint64_t id = 0x0110000100000042ull;
    auto user = hub.AddUser(id, "solo");
    ZP_NET_STEAM net;
    // The backend and the callback are set before Init, so the network object has both from its
    // first step.
    net.SetBackend(user.get());
    net.SetMessageCallback(&Collect);
    net.Init();
    SoloInbox inbox;
    s_inbox = &inbox;
    ASSERT_TRUE(net.CreateLobby());
    uint64_t lobbyId = 0;
    // Creating a lobby is answered by a later message, so the network is stepped up to ten times
    // until the acknowledgement brings the id, stored at offset 12.
    for (int i = 0; i < 10 && !lobbyId; ++i)
    {
        net.Process(2);
        for (const auto& m : inbox.messages)
            if (LoadU32LE(m.data()) == ZP_NM_LOBBY_CREATE_ACK)
                lobbyId = LoadU64LE(m.data() + 12);
    }
    ASSERT_NE(lobbyId, 0u);
    inbox.messages.clear();
    MapCatalogueList catalogue{SampleMap()};
    MissionLobby lobby(net, lobbyId, 0, 0, 0, &catalogue);
    // The map and difficulty as the owner sets them.
    net.SetLobbyData(lobbyId, "map", MapCatalogue::FormatMapValue(SampleMap()));
    net.SetLobbyData(lobbyId, "difficultylevel", "3");
    for (int i = 0; i < 6; ++i)
    {
        net.Process(2);
        std::vector<Bytes> messages;
        // Swapping empties the inbox before the messages are handled. A message that the callback
        // adds meanwhile goes into the emptied vector and cannot disturb the loop over this one.
        messages.swap(inbox.messages);
        for (const auto& m : messages)
            lobby.OnMessage(m.data());
        lobby.Update(0.1f);
    }
    s_inbox = nullptr;
    ASSERT_EQ(lobby.GetGameSetup().sides.size(), 3u);
    // The sides as a start leaves them: each with its race, the players
    // connected.
    const char* races[] = {"empire", "elves", "undead"};
    for (size_t i = 0; i < 3; ++i)
    {
        LobbySide& side = lobby.GetGameSetup().sides[i];
        lobby.AssignSide(side, races[i]);
        // Computer sides carry small ids that are not valid network ids, so they stay unconnected
        // and are written as kind 1.
        side.connected = IsValidNetId(side.playerId) ? 1 : 0;
    }

    NetGameState state;
    // The state has sequence 0 because the messages after it start at 1, which makes the written
    // file load without a gap.
    state.sequence = 0;
    state.bytes = {'s', 'a', 'v', 'e', 'd'};
    const Bytes stateRecord = StateRecord(state);
    struct Case
    {
        const char* what;
        const uint8_t* state;
        std::vector<uint32_t> types;
    };
    // The types stand in file order: the header, the players, the state if there is one, then four
    // messages. Three of those are the arrivals 1, 2 and 3, and the fourth is the message sent by
    // this machine.
    const Case cases[] = {
        {"without a game state", nullptr, {132, 124, 10014, 10014, 10014, 10014}},
        {"with a game state", stateRecord.data(), {132, 124, 126, 10014, 10014, 10014, 10014}},
    };
    const std::string path = TempPath("written.mpl");
    for (const Case& c : cases)
    {
        LobbyRoom& room = lobby.GetRoom();
        room.replayPath = path;
        // Both cases use the same lobby. The first leaves the stream at number 4, and without this
        // reset the second would take 1 to 3 for old messages.
        room.stream.lastSequence = 0;
        // A file from before is replaced at the start.
        ASSERT_TRUE(ReplaceFileContents(path.c_str(), "old bytes of another game"));
        lobby.OpenReplayFile(c.state);
        ASSERT_TRUE(room.IsReplayFileOpen()) << c.what;
        // Arrivals are written once each, in order, when they are stored:
        // 2 waits for 1, the repeat of 1 is not written again.
        for (uint32_t n : {2u, 1u, 1u, 3u})
        {
            const Bytes message = Numbered(n);
            room.stream.Arrive(message.data());
        }
        // A message this machine numbers is written as it is numbered.
        lobby.state = 5;
        // The message goes in with number 0 and is found in the file as 4, the next after the
        // three arrivals.
        Bytes own = Numbered(0);
        lobby.SendGameMessage(own.data());
        lobby.state = 0;
        // The file is closed before it is read back, so nothing written can still be waiting in a
        // buffer.
        room.CloseReplayFile();
        bool truncated = true;
        const std::vector<Bytes> records = Records(path, truncated);
        EXPECT_FALSE(truncated) << c.what;
        std::vector<uint32_t> types;
        for (const Bytes& record : records)
            types.push_back(LoadU32LE(record.data()));
        EXPECT_EQ(types, c.types) << c.what;
        // The checks below index the first records directly, so too short a list has to stop the
        // test here.
        ASSERT_GE(records.size(), 5u) << c.what;
        // The header: start time, the lobby's full map identity text, the
        // difficulty.
        std::string start, map, reason;
        uint32_t difficulty = 0;
        ASSERT_TRUE(ReadReplayHeader(records[0].data(), uint32_t(records[0].size()), start, map, difficulty, reason))
            << reason;
        EXPECT_EQ(start.rfind("Start time : ", 0), 0u) << start;
        EXPECT_EQ(map, MapCatalogue::FormatMapValue(SampleMap()));
        EXPECT_EQ(difficulty, 3u);
        // The players: the local id, no roll call, one record per side; the
        // owner is a connected player, computer sides kind 1 below 16.
        NetPlayersInfo info;
        ASSERT_TRUE(ReadPlayersInfo(records[1].data(), uint32_t(records[1].size()), info, reason)) << reason;
        EXPECT_EQ(info.player, id);
        EXPECT_EQ(info.rollCall, NM_NO_ROLL_CALL);
        EXPECT_EQ(info.tryAgain, 0);
        ASSERT_EQ(info.records.size(), 3u);
        int computers = 0;
        for (const NetPlayerRecord& player : info.records)
        {
            if (player.playerId == id)
                EXPECT_EQ(player.kind, 0u);
            else
            {
                EXPECT_EQ(player.kind, 1u) << player.side;
                EXPECT_LT(player.playerId, 16u) << player.side;
                ++computers;
            }
        }
        EXPECT_EQ(computers, 2);
        if (c.state)
        {
            EXPECT_EQ(records[2], stateRecord);
        }
        std::vector<uint32_t> numbers;
        // The first message follows the header and the players, and also the state where the case
        // has one, so the numbers start at index 2 or 3.
        for (size_t i = c.state ? 3 : 2; i < records.size(); ++i)
            numbers.push_back(LoadU32LE(records[i].data() + 32));
        EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 4})) << c.what;

        // The replay lobby reads the written file back.
        ReplayLobby replay(&catalogue);
        // Writer and loader are checked against each other: the same four messages, the last
        // number and the difficulty of 3 must come back, and a game state exactly when one was
        // given.
        ASSERT_TRUE(replay.LoadReplayFile(path)) << replay.LoadError();
        EXPECT_EQ(replay.GetRoom().stream.processing.GetCount(), 4u);
        EXPECT_EQ(replay.LastSequence(), 4u);
        EXPECT_EQ(replay.GetGameStateRecord() != nullptr, c.state != nullptr);
        EXPECT_EQ(replay.GetGameSetup().difficultylevel, 3u);
    }
    std::remove(path.c_str());
    net.LeaveLobby(lobbyId);
}

} // namespace replay_test
