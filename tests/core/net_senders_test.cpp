// The core's unit-command senders: what they hand to the session in a
// network game, read back through the message catalogue, and that nothing
// leaves outside one.

#include "base/binary_io.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "net/zp_net_catalogue.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The core's send hook is a plain function pointer and can't carry state, so the capture goes
// through this global. Each test points it at a local vector and sets it back to null before that
// vector goes out of scope.
std::vector<std::vector<uint8_t>>* s_sentGameMessages = nullptr;

// The 32-bit little-endian word at offset 4 is the length of the whole message counted from its
// first byte, so the copy takes the header too. The bytes are copied here, so the tests can read
// them after the send has returned.
void CaptureGameMessage(GMMRVCORE&, const uint8_t* message)
{
    if (s_sentGameMessages)
        s_sentGameMessages->emplace_back(message, message + LoadU32LE(message + 4));
}

TEST(NetSenders, UnitCommandsCarryTheirFieldsInANetworkGameOnly)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GMMRVCORE core;
    std::vector<std::vector<uint8_t>> sent;
    s_sentGameMessages = &sent;
    core.Net().netSendGameMessage = &CaptureGameMessage;
    MRVUNIT unit;
    unit.networkId = 7;
    MRVUNIT other;
    other.networkId = 9;
    // The same calls run once outside a network game and once inside, so the only difference
    // between the two results is the core's state.
    auto sendAll = [&] {
        core.Net().Net_SendMove(&unit, 120);
        core.Net().Net_SendInteract(&unit, 33);
        core.Net().Net_SendRessurect(&unit, &other, 64, "fx_rise");
        core.Net().Net_SendRessurect(&unit, nullptr, 65, nullptr);
        core.Net().Net_SendSpentUp(&unit, 3);
        core.Net().Net_SendAddEffect(&unit, &other, -1, nullptr, "poison", true, 2, 5);
    };
    sendAll();
    EXPECT_TRUE(sent.empty()) << "outside a network game nothing is sent";

    core.networkGame = 1;
    core.localTurn = true;
    sendAll();
    // One entry per call in sendAll, in call order. A null target unit travels as 4294967295,
    // which is -1 in 32 bits, and a null effect name reads back as "none". For the added effect
    // the second unit passed is the source, hence 9.
    const std::vector<std::vector<std::string>> want = {
        {"type GMMRV_NM_UNIT_CMD.MOVE", "sender 0", "game_sequence 0", "unit 7", "clock -1", "hex 120"},
        {"type GMMRV_NM_UNIT_CMD.INTERACT", "sender 0", "game_sequence 0", "unit 7", "clock -1", "class_id 33"},
        {"type GMMRV_NM_UNIT_CMD.RESSURECT", "sender 0", "game_sequence 0", "unit 7", "clock -1", "hex 64", "other 9",
         "effect \"fx_rise\""},
        {"type GMMRV_NM_UNIT_CMD.RESSURECT", "sender 0", "game_sequence 0", "unit 7", "clock -1", "hex 65",
         "other 4294967295", "effect none"},
        {"type GMMRV_NM_UNIT_CMD.SPENT_UP", "sender 0", "game_sequence 0", "unit 7", "clock -1", "points 3"},
        {"type GMMRV_NM_UNIT_CMD.ADD_EFFECT", "sender 0", "game_sequence 0", "unit 7", "clock -1", "source 9",
         "source_side 4294967295", "draws 0", "skill none", "effect \"poison\"", "resisted 1", "param1 2", "param2 5"},
    };
    // Has to stop the test on a mismatch, because the loop below indexes the expected list by the
    // position of the sent message.
    ASSERT_EQ(sent.size(), want.size());
    for (size_t i = 0; i < sent.size(); ++i)
    {
        std::vector<std::string> lines;
        std::string reason;
        ASSERT_TRUE(ReadNetMessage(sent[i].data(), uint32_t(sent[i].size()), lines, reason)) << i << ": " << reason;
        EXPECT_EQ(lines, want[i]) << i;
    }

    // A move is sent only on the local turn.
    sent.clear();
    core.localTurn = false;
    core.Net().Net_SendMove(&unit, 5);
    EXPECT_TRUE(sent.empty());
    s_sentGameMessages = nullptr;
}

TEST(NetSenders, DeleteItemWithoutAUnitIsAnErrorAndSendsNothing)
{
    LogCapture log;
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GMMRVCORE core;
    std::vector<std::vector<uint8_t>> sent;
    s_sentGameMessages = &sent;
    core.Net().netSendGameMessage = &CaptureGameMessage;
    core.networkGame = 1;
    core.Net().Net_SendDeleteItem(nullptr, "potion");
    EXPECT_TRUE(log.Contains("cant delete item: user not found")) << log.Text();
    // With neither a unit nor an item the call returns without logging, so the count of errors
    // stays at the one from the call before.
    core.Net().Net_SendDeleteItem(nullptr, nullptr);
    EXPECT_EQ(log.Count("cant delete item"), 1u);
    MRVUNIT unit;
    unit.networkId = 4;
    core.Net().Net_SendDeleteItem(&unit, "potion");
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::string> lines;
    std::string reason;
    ASSERT_TRUE(ReadNetMessage(sent[0].data(), uint32_t(sent[0].size()), lines, reason)) << reason;
    // The item name is the last field of the message, so the fields shared with other commands are
    // not compared here.
    EXPECT_EQ(lines.back(), "item \"potion\"");
    s_sentGameMessages = nullptr;
}
}
