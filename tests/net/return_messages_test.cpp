// The messages of a return into a running game: what the builders write
// reads back the same, and the readers refuse messages whose sizes, counts
// or string offsets do not fit.

#include "base/binary_io.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_return.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace return_messages_test {

// Builds the list the players-info tests share, with one record of each kind the reader accepts: 0
// for a connected player, 1 for a computer side, 2 for a returning one. The message's own player
// id is carl's, the returning player.
NetPlayersInfo ThreePlayers()
{
    NetPlayersInfo info;
    info.player = 0x0110000100000031ull;
    info.rollCall = 7;
    NetPlayerRecord a;
    a.side = "empire";
    a.name = "anna";
    a.playerId = 0x0110000100000011ull;
    a.slot = 0;
    a.priority = 0;
    a.kind = 0;
    a.lord = 1;
    a.cash = 2;
    a.res = 3;
    a.exp = 4;
    a.pauseTime = 12.5f;
    // Copying the first record carries its cash, res, exp and pause time of 12.5 into carl's. Only
    // the fields set below tell the two apart.
    NetPlayerRecord c = a;
    c.side = "undead";
    c.name = "carl";
    c.playerId = 0x0110000100000031ull;
    c.slot = 2;
    c.priority = 2;
    c.kind = 2;
    c.waitingPlayer = 1;
    // The computer side keeps an empty name, so the round trip also covers a string of no
    // characters.
    NetPlayerRecord ai;
    ai.side = "elves";
    ai.playerId = 1;
    ai.kind = 1;
    // The order matters: the read-back test compares by index, and the broken-message test spoils
    // the fields of the first record.
    info.records = {a, ai, c};
    return info;
}

TEST(ReturnMessages, PlayersInfoReadsBackRecordByRecord)
{
    const NetPlayersInfo info = ThreePlayers();
    std::vector<uint8_t> message;
    ASSERT_TRUE(BuildPlayersInfo(message, info));
    EXPECT_EQ(LoadU32LE(message.data()), ZP_NM_PLAYERS_INFO);
    // The size field at +4 counts the whole message, header included, and the readers compare it
    // with the length they are handed.
    EXPECT_EQ(LoadU32LE(message.data() + 4), message.size());
    // Records of 49 bytes packed from +42, the strings after them.
    EXPECT_EQ(LoadU32LE(message.data() + 38), 8u);
    // Three records end at 42 + 147 = 189. The message must be longer than that because the
    // strings follow.
    EXPECT_EQ(message.size() > 42 + 3 * 49u, true);
    NetPlayersInfo back;
    std::string reason;
    ASSERT_TRUE(ReadPlayersInfo(message.data(), uint32_t(message.size()), back, reason)) << reason;
    EXPECT_EQ(back.player, info.player);
    EXPECT_EQ(back.rollCall, 7u);
    // An assert, not an expect, because the loop below indexes three records of the list that was
    // read.
    ASSERT_EQ(back.records.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const NetPlayerRecord& w = info.records[i];
        const NetPlayerRecord& r = back.records[i];
        EXPECT_EQ(r.side, w.side);
        EXPECT_EQ(r.name, w.name);
        EXPECT_EQ(r.playerId, w.playerId);
        EXPECT_EQ(r.slot, w.slot);
        EXPECT_EQ(r.priority, w.priority);
        EXPECT_EQ(r.kind, w.kind);
        EXPECT_EQ(r.cash, w.cash);
        // Exact comparison of floats is fine here: 12.5 has an exact binary form and the message
        // carries it unchanged.
        EXPECT_EQ(r.pauseTime, w.pauseTime);
        EXPECT_EQ(r.waitingPlayer, w.waitingPlayer);
    }
    // An answer without records: no record offset.
    NetPlayersInfo again;
    // Both the buffer and the target still hold the three-record message. The builder must
    // therefore replace the old bytes, and the reader must clear the old records, or the size and
    // emptiness checks below fail.
    again.tryAgain = 1;
    ASSERT_TRUE(BuildPlayersInfo(message, again));
    EXPECT_EQ(message.size(), NM_PLAYERS_INFO_SIZE);
    ASSERT_TRUE(ReadPlayersInfo(message.data(), uint32_t(message.size()), back, reason));
    EXPECT_EQ(back.tryAgain, 1);
    EXPECT_TRUE(back.records.empty());
}

// Each case spoils one thing in a good message and expects the reason that belongs to it, so the
// order of the reader's checks matters too.
TEST(ReturnMessages, BrokenPlayersInfoIsRefused)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE(BuildPlayersInfo(good, ThreePlayers()));
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(std::vector<uint8_t>&);
        const char* reason;
    };
    // The record offset at +38 counts from the count field at +34: the good value 8 gives 42, 0
    // lands on the count itself, and 0xFFFFFF00, taken as -256, falls before the message. A count
    // of 0xFFFFFFFF times 49 does not fit in 32 bits, so a wrapped product must not pass as a
    // small one. The cut message also gets its size field rewritten to 41, otherwise the two sizes
    // would disagree as well.
    const Case cases[] = {
        {"cut below the fixed part", [](std::vector<uint8_t>& m) { m.resize(41); StoreU32LE(m.data() + 4, 41); },
         "message too short"},
        {"size field larger than the bytes", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 4, uint32_t(m.size() + 1)); },
         "size field differs from the bytes"},
        {"more records than bytes", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 34, 1000); },
         "player records leave the message"},
        {"a huge record count", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 34, 0xFFFFFFFFu); },
         "player records leave the message"},
        {"records before the message", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 38, 0xFFFFFF00u); },
         "player records leave the message"},
        {"records over the fixed part", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 38, 0); },
         "player records leave the message"},
        {"a side name past the end", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 42, 0x10000); },
         "a player record's name leaves the message"},
        {"a player name before the message", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 46, 0xFFFF0000u); },
         "a player record's name leaves the message"},
        {"a name without its end", [](std::vector<uint8_t>& m) { m.back() = 'x'; },
         "a player record's name leaves the message"},
        {"an unknown kind", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 42 + 24, 3); },
         "a player record of an unknown kind"},
        {"another message", [](std::vector<uint8_t>& m) { StoreU32LE(m.data(), ZP_NM_GAME_STATE); }, "not a player list"},
    };
    for (const Case& c : cases)
    {
        // A fresh copy for each case, so that one case's damage does not reach the next.
        std::vector<uint8_t> message = good;
        c.spoil(message);
        NetPlayersInfo out;
        std::string reason;
        EXPECT_FALSE(ReadPlayersInfo(message.data(), uint32_t(message.size()), out, reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
        // A refused message must leave no records behind, even when the fault lies in a name or
        // kind and not in the fixed part.
        EXPECT_TRUE(out.records.empty()) << c.what;
    }
}

// Checks the mapping from a lobby side to a record kind and back. The way back is lossy: an absent
// player flagged as returning becomes kind 1 and comes back with both flags 0, as does the
// computer side with id 2 that went in connected.
TEST(ReturnMessages, SideRecordsTravelAsPlayerRecords)
{
    struct Case
    {
        uint64_t id;
        uint8_t connected, returning;
        uint32_t kind;
    };
    // Computer sides and absent players are kind 1 whatever their flags.
    const Case cases[] = {
        {0x0110000100000011ull, 1, 0, 0}, {0x0110000100000011ull, 1, 1, 2}, {0x0110000100000011ull, 0, 0, 1},
        {0x0110000100000011ull, 0, 1, 1}, {2, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        LobbySide side;
        side.side = "elves";
        side.playerId = c.id;
        side.playerName = "bert";
        side.connected = c.connected;
        side.returning = c.returning;
        side.slot = 1;
        side.priority = 3;
        side.cash = 40;
        side.pauseTime = 9.f;
        const NetPlayerRecord record = MakePlayerRecord(side);
        EXPECT_EQ(record.kind, c.kind) << c.id << " " << int(c.connected) << int(c.returning);
        LobbySide back;
        // Both fields start nonzero so that the checks below show they were overwritten, not
        // merely left at zero.
        back.stateRequested = 1;
        back.waitingPlayer = 1;
        FillFromPlayerRecord(back, record);
        EXPECT_EQ(back.playerId, c.id);
        EXPECT_EQ(back.slot, 1);
        EXPECT_EQ(back.priority, 3);
        EXPECT_EQ(back.cash, 40);
        EXPECT_EQ(back.playerName, "bert");
        EXPECT_EQ(back.stateRequested, 0);
        EXPECT_EQ(back.connected, c.kind != 1 ? 1 : 0);
        EXPECT_EQ(back.returning, c.kind == 2 ? 1 : 0);
        // A connected player waits for nobody.
        EXPECT_EQ(back.waitingPlayer, c.kind == 0 ? 0 : side.waitingPlayer);
    }
}

TEST(ReturnMessages, GameStateReadsBackAndRefusesWhatDoesNotFit)
{
    NetGameState state;
    state.sequence = 41;
    state.clock = 3.25f;
    state.random[0] = 0x11111111u;
    state.random[1] = 0x22222222u;
    state.random[2] = 0x33333333u;
    state.random[3] = 0x44444444u;
    state.draws = 0xABCD;
    // The quotes and the space must come through untouched, since the saved game travels as raw
    // bytes with a length.
    const std::string save = "save_info \"x\";";
    state.bytes.assign(save.begin(), save.end());
    std::vector<uint8_t> message;
    ASSERT_TRUE(BuildGameStateMessage(message, state));
    EXPECT_EQ(message.size(), NM_GAME_STATE_SIZE + save.size());
    EXPECT_EQ(LoadU32LE(message.data() + 48), save.size());
    // The offset counts from the length field at +48, so 8 puts the saved bytes at +56.
    EXPECT_EQ(LoadU32LE(message.data() + 52), 8u);
    // The draw count is stored low byte first: 0xABCD becomes CD, then AB.
    EXPECT_EQ(message[44], 0xCD);
    EXPECT_EQ(message[45], 0xAB);
    NetGameState back;
    std::string reason;
    ASSERT_TRUE(ReadGameStateMessage(message.data(), uint32_t(message.size()), back, reason)) << reason;
    EXPECT_EQ(back.sequence, 41u);
    EXPECT_EQ(back.clock, 3.25f);
    EXPECT_EQ(back.random[2], 0x33333333u);
    EXPECT_EQ(back.draws, 0xABCD);
    EXPECT_EQ(std::string(back.bytes.begin(), back.bytes.end()), save);

    struct Case
    {
        const char* what;
        void (*spoil)(std::vector<uint8_t>&);
        const char* reason;
    };
    // Offsets are again relative, here to +48: 0xFFFFFFF0, taken as -16, points to +32 inside the
    // fixed part, while 0xFFFFFF00 falls before the message. The size of 56 covers the fixed part
    // alone, but 14 saved bytes follow. The clock at +24 is overwritten with 0x7FC00000, the bit
    // pattern of a quiet NaN.
    const Case cases[] = {
        {"cut to the header", [](std::vector<uint8_t>& m) { m.resize(12); StoreU32LE(m.data() + 4, 12); },
         "message too short"},
        {"size field smaller than the bytes", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 4, 56); },
         "size field differs from the bytes"},
        {"more saved bytes than the message", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 48, 1000); },
         "the saved game leaves the message"},
        {"saved bytes before the message", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 52, 0xFFFFFF00u); },
         "the saved game leaves the message"},
        {"saved bytes over the fixed part", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 52, 0xFFFFFFF0u); },
         "the saved game leaves the message"},
        {"a clock that is no number", [](std::vector<uint8_t>& m) { StoreU32LE(m.data() + 24, 0x7FC00000u); },
         "the game clock is no number"},
        {"another message", [](std::vector<uint8_t>& m) { StoreU32LE(m.data(), ZP_NM_PLAYERS_INFO); }, "not a game state"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> spoiled = message;
        c.spoil(spoiled);
        EXPECT_FALSE(ReadGameStateMessage(spoiled.data(), uint32_t(spoiled.size()), back, reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
}

TEST(ReturnMessages, FixedMessagesCarryTheirPlayerAndFlag)
{
    // One builder and one reader serve these types. The reader takes no expected type, so telling
    // them apart is left to whoever calls it.
    for (uint32_t type : {ZP_NM_RETURN_GAME_REQUEST, ZP_NM_RETURN_GAME_REPLY, ZP_NM_RECONNECT_REQUEST})
    {
        std::vector<uint8_t> message;
        BuildReturnFlagMessage(message, type, 0x0110000100000077ull, 1);
        ASSERT_EQ(message.size(), 29u);
        uint64_t player = 0;
        uint8_t flag = 0;
        std::string reason;
        ASSERT_TRUE(ReadReturnFlagMessage(message.data(), 29, player, flag, reason));
        EXPECT_EQ(player, 0x0110000100000077ull);
        EXPECT_EQ(flag, 1);
        // One byte short: the size field still says 29 while the length given is 28. The next
        // check turns this round, with a field of 30 over 29 bytes.
        EXPECT_FALSE(ReadReturnFlagMessage(message.data(), 28, player, flag, reason)) << type;
        StoreU32LE(message.data() + 4, 30);
        EXPECT_FALSE(ReadReturnFlagMessage(message.data(), 29, player, flag, reason)) << type;
    }
    // These carry the player id without the flag byte, hence 28 bytes and not 29.
    for (uint32_t type : {ZP_NM_GAME_STATE_REQUEST, ZP_NM_GAME_STATE_READY, ZP_NM_RECONNECT_SUCCESS,
                          ZP_NM_GAME_STATE_HELD})
    {
        std::vector<uint8_t> message;
        BuildReturnPlayerMessage(message, type, 0x0110000100000078ull);
        ASSERT_EQ(message.size(), 28u);
        uint64_t player = 0;
        std::string reason;
        ASSERT_TRUE(ReadReturnPlayerMessage(message.data(), 28, player, reason));
        EXPECT_EQ(player, 0x0110000100000078ull);
        EXPECT_FALSE(ReadReturnPlayerMessage(message.data(), 27, player, reason)) << type;
        // A null pointer is refused even with a fitting length, so the reader must test it before
        // loading any field.
        EXPECT_FALSE(ReadReturnPlayerMessage(nullptr, 28, player, reason)) << type;
    }
}

} // namespace return_messages_test
