// The message catalogue: every message builds to its fixed size and reads
// back field by field; texts and arrays that leave the message are refused.

#include "base/binary_io.h"
#include "net/zp_net_catalogue.h"
#include "net/zp_net_lobby.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes messages through the catalogue in both directions: FindNetMessage or the full catalogue
// supplies an entry, BuildNetMessage turns it and named text values into bytes, and ReadNetMessage
// turns the bytes back into text lines. The refusal tests damage a well-formed message at known
// offsets and look at the reason given. The last test feeds catalogue-built bytes to the lobby's
// own readers, so the two descriptions of the layout cannot drift apart unnoticed. Words 0 and 4
// of a message hold its id and its size, and both are little-endian.
TEST(NetCatalogue, EveryMessageBuildsToItsFixedSizeAndReadsBack)
{
    for (const NetMessageEntry& entry : NetMessageCatalogue())
    {
        std::vector<uint8_t> bytes;
        std::string reason;
        // With no values given every field takes its preset, and arrays and texts add nothing
        // beyond the fixed size.
        ASSERT_TRUE(BuildNetMessage(entry, {}, bytes, reason)) << entry.name << ": " << reason;
        EXPECT_EQ(bytes.size(), entry.fixedSize) << entry.name;
        EXPECT_EQ(LoadU32LE(bytes.data()), entry.id) << entry.name;
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadNetMessage(bytes.data(), uint32_t(bytes.size()), lines, reason)) << entry.name << ": " << reason;
        // One line per field, plus the leading "type" line.
        ASSERT_EQ(lines.size(), entry.fields.size() + 1) << entry.name;
        EXPECT_EQ(lines[0], "type " + entry.name);
        // Cut by one byte, the message is refused whatever its kind.
        bytes.pop_back();
        // The size word is lowered along with the buffer, so the refusal comes from the missing
        // byte and not from a size that disagrees with the length passed in.
        StoreU32LE(bytes.data() + 4, uint32_t(bytes.size()));
        EXPECT_FALSE(ReadNetMessage(bytes.data(), uint32_t(bytes.size()), lines, reason)) << entry.name;
    }
}

TEST(NetCatalogue, BuildersPresetIdsClockAndGameSequence)
{
    struct Case
    {
        const char* name;
        // Field name and value as text. The order is free: SPENT_SKILL names its unit last, yet
        // the lines come back in the message's own order.
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<std::string> lines;
    };
    // Fields left out show their presets: an unset side or unit reads 4294967295, which is -1 as
    // an unsigned 32-bit value, while the clock is printed signed as -1. The game sequence is
    // preset to 4294967295 in ordinary game messages but to 0 in unit commands, and
    // ARENA_UNIT_STATE lists none.
    const Case cases[] = {
        {"GMMRV_NM_TOWN_DESTROY", {{"town", "9"}},
         {"type GMMRV_NM_TOWN_DESTROY", "sender 0", "delivery 0", "flags 0", "game_sequence 4294967295", "town 9",
          "side 4294967295"}},
        {"GMMRV_NM_UNIT_CMD.MOVE", {{"hex", "120"}},
         {"type GMMRV_NM_UNIT_CMD.MOVE", "sender 0", "game_sequence 0", "unit 4294967295", "clock -1", "hex 120"}},
        {"GMMRV_NM_UNIT_CMD.SPENT_SKILL", {{"points", "2"}, {"skill", "charge"}, {"unit", "5"}},
         {"type GMMRV_NM_UNIT_CMD.SPENT_SKILL", "sender 0", "game_sequence 0", "unit 5", "clock -1", "points 2",
          "skill \"charge\""}},
        {"GMMRV_NM_CLEANUP_DEAD_UNITS", {{"units", "4,5"}},
         {"type GMMRV_NM_CLEANUP_DEAD_UNITS", "sender 0", "delivery 0", "flags 0", "game_sequence 4294967295",
          "units 2 4 5"}},
        {"GMMRV_NM_ARENA_UNIT_STATE", {{"decision", "1"}, {"unit", "77"}},
         {"type GMMRV_NM_ARENA_UNIT_STATE", "sender 0", "delivery 0", "flags 0", "decision 1", "unit 77"}},
    };
    for (const Case& c : cases)
    {
        const NetMessageEntry* entry = FindNetMessage(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        std::vector<uint8_t> bytes;
        std::string reason;
        ASSERT_TRUE(BuildNetMessage(*entry, c.values, bytes, reason)) << reason;
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadNetMessage(bytes.data(), uint32_t(bytes.size()), lines, reason)) << reason;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(NetCatalogue, ArraysAndTextsThatLeaveTheMessageAreRefused)
{
    const NetMessageEntry* entry = FindNetMessage("GMMRV_NM_MISSION_START_TURN");
    ASSERT_NE(entry, nullptr);
    std::vector<uint8_t> base;
    std::string reason;
    // Both arrays are filled, so each case below spoils one word of a message that is otherwise
    // valid.
    ASSERT_TRUE(BuildNetMessage(*entry, {{"units", "1,2,3,4"}, {"sides", "3,1,0"}}, base, reason)) << reason;
    struct Case
    {
        const char* name;
        uint32_t offset;
        uint32_t value;
    };
    // Byte 52 holds the count of units and byte 56 their offset; byte 64 is the offset of sides.
    // The overflow case matters because with entries of two 32-bit values 0x20000001 x 8 is
    // 0x100000008, which cut to 32 bits is only 8 and would look like a single entry that fits.
    const Case cases[] = {
        {"count past the end", 52, 4},
        {"count x width overflowing 32 bits", 52, 0x20000001u},
        {"offset before the message", 56, uint32_t(-60)},
        {"offset past the end", 64, 0x1000},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = base;
        StoreU32LE(bytes.data() + c.offset, c.value);
        std::vector<std::string> lines;
        EXPECT_FALSE(ReadNetMessage(bytes.data(), uint32_t(bytes.size()), lines, reason)) << c.name;
        // Fields ahead of the broken array are readable, but a refused message must not leave a
        // partial listing behind.
        EXPECT_TRUE(lines.empty()) << c.name;
        EXPECT_NE(reason.find("leaves the message"), std::string::npos) << c.name << ": " << reason;
    }
    // The untouched message still reads, which ties the refusals above to the changed words.
    std::vector<uint8_t> bytes = base;
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadNetMessage(bytes.data(), uint32_t(bytes.size()), lines, reason)) << reason;
    // The number after the name counts entries, not values: four values make 2 units of two values
    // each, and three values make 1 side entry of three.
    EXPECT_EQ(lines[8], "units 2 1 2 3 4");
    EXPECT_EQ(lines[9], "sides 1 3 1 0");

    const NetMessageEntry* unknownSub = FindNetMessage(11000, 7);
    EXPECT_EQ(unknownSub, nullptr);
    // The id, the size and the command number at byte 40 are filled in by hand, since the
    // catalogue has no entry to build command 7 from. The size word agrees with the 56 bytes,
    // leaving the command number as the reason for the refusal.
    std::vector<uint8_t> command(56, 0);
    StoreU32LE(command.data(), 11000);
    StoreU32LE(command.data() + 4, 56);
    StoreU32LE(command.data() + 40, 7);
    EXPECT_FALSE(ReadNetMessage(command.data(), 56, lines, reason));
    EXPECT_EQ(reason, "unknown unit command 7");
}
}

namespace {

// Returns an empty vector for an unknown name. It uses EXPECT because the ASSERT macros return
// without a value and so work only in void functions, which is why the null entry needs its own
// check.
std::vector<uint8_t> BuildCatalogued(const char* name, const std::vector<std::pair<std::string, std::string>>& values)
{
    const NetMessageEntry* entry = FindNetMessage(name);
    EXPECT_NE(entry, nullptr) << name;
    std::vector<uint8_t> bytes;
    std::string reason;
    if (entry)
    {
        EXPECT_TRUE(BuildNetMessage(*entry, values, bytes, reason)) << name << ": " << reason;
    }
    return bytes;
}

// The lobby room's messages as the catalogue builds them are what the
// lobby's own readers take: the same fields at the same places.
TEST(NetCatalogue, LobbyRoomMessagesReadBackThroughTheLobbyReaders)
{
    std::string reason;
    {
        std::vector<uint8_t> m = BuildCatalogued("ZP_NM_LOBBY_ATTR_CHNG_REQ",
                                            {{"lobby", "5"}, {"requester", "7"}, {"target", "9"}, {"guid_low", "258"},
                                             {"guid_high", "3"}, {"key", "playside"}, {"value", "elves"}});
        AttrRequest request;
        ASSERT_TRUE(ReadAttrRequest(m.data(), uint32_t(m.size()), request, reason)) << reason;
        EXPECT_EQ(request.lobbyId, 5u);
        EXPECT_EQ(request.requester, 7u);
        EXPECT_EQ(request.target, 9u);
        EXPECT_EQ(request.key, "playside");
        EXPECT_EQ(request.value, "elves");
        // The guid is the low half followed by the high half, each little-endian: 258 is 0x0102
        // and gives bytes 2 and 1 at the front, and 3 lands in byte 8. The remaining bytes stay
        // zero.
        NetGuid guid{};
        guid[0] = 2;
        guid[1] = 1;
        guid[8] = 3;
        EXPECT_EQ(request.guid, guid);
        // Without a key the request is refused.
        std::vector<uint8_t> keyless = BuildCatalogued("ZP_NM_LOBBY_ATTR_CHNG_REQ", {{"value", "elves"}});
        EXPECT_FALSE(ReadAttrRequest(keyless.data(), uint32_t(keyless.size()), request, reason));
    }
    // The catalogue builds result 2 without complaint; it is the lobby's reader that limits the
    // value to 0 or 1.
    for (const char* result : {"0", "1", "2"})
    {
        std::vector<uint8_t> m = BuildCatalogued("ZP_NM_LOBBY_ATTR_CHNG_ACK", {{"guid_high", "1"}, {"result", result}});
        AttrAck ack;
        const bool read = ReadAttrAck(m.data(), uint32_t(m.size()), ack, reason);
        EXPECT_EQ(read, std::string(result) != "2") << result;
        if (read)
        {
            EXPECT_EQ(ack.result, uint8_t(result[0] - '0'));
            EXPECT_EQ(ack.guid[8], 1);
        }
    }
    struct HistoryCase
    {
        const char* first;
        const char* last;
        bool read;
    };
    // The range includes both ends, so 9 to 9 is a valid request for one message, while 10 to 9
    // runs backwards and is refused.
    for (const HistoryCase& c : {HistoryCase{"5", "9", true}, HistoryCase{"9", "9", true}, HistoryCase{"10", "9", false}})
    {
        std::vector<uint8_t> m =
            BuildCatalogued("ZP_NM_REQUEST_HISTORY", {{"sender_id", "77"}, {"first", c.first}, {"last", c.last}});
        uint64_t sender = 0;
        uint32_t first = 0, last = 0;
        EXPECT_EQ(ReadHistoryRequest(m.data(), uint32_t(m.size()), sender, first, last, reason), c.read) << c.first;
        if (c.read)
        {
            EXPECT_EQ(sender, 77u);
            EXPECT_EQ(first, uint32_t(std::stoul(c.first)));
            EXPECT_EQ(last, 9u);
        }
    }
    for (const char* name : {"GMMRV_NM_COMM_CHECK_REQ", "GMMRV_NM_COMM_CHECK_ACK"})
    {
        std::vector<uint8_t> m = BuildCatalogued(name, {{"sender", "4242"}});
        uint64_t sender = 0;
        ASSERT_TRUE(ReadCommCheck(m.data(), uint32_t(m.size()), sender, reason)) << name << reason;
        EXPECT_EQ(sender, 4242u) << name;
    }
    struct StartCase
    {
        const char* members; // {id low, id high, priority} per member
        bool read;
    };
    // Priorities must be a permutation of 0 to n-1 for n members: 1, 0, 2 is fine for three.
    const StartCase starts[] = {
        {"11,0,1,22,0,0,33,0,2", true},
        {"11,0,1,22,0,1", false}, // a priority twice
        {"11,0,0,22,0,2", false}, // 2 out of 0..1
    };
    for (const StartCase& c : starts)
    {
        std::vector<uint8_t> m = BuildCatalogued("GMMRV_NM_MISSION_START", {{"members", c.members}, {"with_state", "1"}});
        std::vector<StartRecord> records;
        uint8_t withState = 0;
        EXPECT_EQ(ReadMissionStart(m.data(), uint32_t(m.size()), records, withState, reason), c.read) << c.members;
        if (c.read)
        {
            ASSERT_EQ(records.size(), 3u);
            // Records keep the order of the message and are not sorted by priority: member 11
            // stays first although member 22 has priority 0.
            EXPECT_EQ(records[0].id, 11u);
            EXPECT_EQ(records[0].priority, 1u);
            EXPECT_EQ(records[2].id, 33u);
            EXPECT_EQ(records[2].priority, 2u);
            EXPECT_EQ(withState, 1);
        }
    }
    std::vector<uint8_t> kick = BuildCatalogued("ZP_NM_KICK_MEMBER", {{"member", "99"}});
    // Asserted before the loads below, the furthest of which covers bytes 20 to 27. This message
    // is compared directly with its expected places instead of through a reader.
    ASSERT_EQ(kick.size(), NM_KICK_MEMBER_SIZE);
    EXPECT_EQ(LoadU64LE(kick.data() + 20), 99u);
    EXPECT_EQ(LoadU32LE(kick.data()), ZP_NM_KICK_MEMBER);
}

} // namespace
