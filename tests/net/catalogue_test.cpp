// The message catalogue: every message builds to its fixed size and reads
// back field by field; texts and arrays that leave the message are refused.

#include "base/binary_io.h"
#include "net/zp_net_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NetCatalogue, EveryMessageBuildsToItsFixedSizeAndReadsBack)
{
    for (const NetMessageEntry& entry : NetMessageCatalogue())
    {
        std::vector<uint8_t> bytes;
        std::string reason;
        ASSERT_TRUE(BuildNetMessage(entry, {}, bytes, reason)) << entry.name << ": " << reason;
        EXPECT_EQ(bytes.size(), entry.fixedSize) << entry.name;
        EXPECT_EQ(LoadU32LE(bytes.data()), entry.id) << entry.name;
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadNetMessage(bytes.data(), uint32_t(bytes.size()), lines, reason)) << entry.name << ": " << reason;
        ASSERT_EQ(lines.size(), entry.fields.size() + 1) << entry.name;
        EXPECT_EQ(lines[0], "type " + entry.name);
        // Cut by one byte, the message is refused whatever its kind.
        bytes.pop_back();
        StoreU32LE(bytes.data() + 4, uint32_t(bytes.size()));
        EXPECT_FALSE(ReadNetMessage(bytes.data(), uint32_t(bytes.size()), lines, reason)) << entry.name;
    }
}

TEST(NetCatalogue, BuildersPresetIdsClockAndGameSequence)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<std::string> lines;
    };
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
    ASSERT_TRUE(BuildNetMessage(*entry, {{"units", "1,2,3,4"}, {"sides", "3,1,0"}}, base, reason)) << reason;
    struct Case
    {
        const char* name;
        uint32_t offset;
        uint32_t value;
    };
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
        EXPECT_TRUE(lines.empty()) << c.name;
        EXPECT_NE(reason.find("leaves the message"), std::string::npos) << c.name << ": " << reason;
    }
    std::vector<uint8_t> bytes = base;
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadNetMessage(bytes.data(), uint32_t(bytes.size()), lines, reason)) << reason;
    EXPECT_EQ(lines[8], "units 2 1 2 3 4");
    EXPECT_EQ(lines[9], "sides 1 3 1 0");

    const NetMessageEntry* unknownSub = FindNetMessage(11000, 7);
    EXPECT_EQ(unknownSub, nullptr);
    std::vector<uint8_t> command(56, 0);
    StoreU32LE(command.data(), 11000);
    StoreU32LE(command.data() + 4, 56);
    StoreU32LE(command.data() + 40, 7);
    EXPECT_FALSE(ReadNetMessage(command.data(), 56, lines, reason));
    EXPECT_EQ(reason, "unknown unit command 7");
}
}
