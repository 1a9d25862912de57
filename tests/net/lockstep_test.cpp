// The checked readers of the numbered game messages and the running
// session's protocol messages as a mission lobby takes them: lists whose
// count and offset leave the message are refused, unit commands shorter than
// their sub-command's body are refused, roll calls of another number are
// ignored and a client list drops the players it does not name.

#include "base/binary_io.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Message(uint32_t type, uint32_t size)
{
    std::vector<uint8_t> m(size, 0);
    StoreU32LE(m.data(), type);
    StoreU32LE(m.data() + 4, size);
    return m;
}

TEST(LockstepReaders, ArraysInsideTheMessageOnly)
{
    struct Case
    {
        uint32_t size, count;
        int32_t offset;
        bool ok;
        uint32_t first;
    };
    const Case cases[] = {
        {64, 2, 16, true, 56},         // two words ending at the last byte
        {64, 3, 16, false, 0},         // the third word leaves the message
        {64, 0, 9999, true, 0},        // an empty array: its offset is not followed
        {64, 1, -60, false, 0},        // before the message
        {64, 0x40000001, 8, false, 0}, // a count whose byte size wraps
        {44, 1, 8, false, 0},          // the reference itself leaves the message
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> m = Message(GMMRV_NM_CLEANUP_DEAD_UNITS, 64);
        StoreU32LE(m.data() + 40, c.count);
        StoreU32LE(m.data() + 44, uint32_t(c.offset));
        uint32_t count = 7, first = 7;
        EXPECT_EQ(ReadMessageArray(m.data(), c.size, 40, 4, count, first), c.ok) << c.count << " " << c.offset;
        EXPECT_EQ(first, c.first) << c.count << " " << c.offset;
        EXPECT_EQ(count, c.ok ? c.count : 0u);
    }
}

TEST(LockstepReaders, UnitCommandsShorterThanTheirBodyAreRefused)
{
    struct Case
    {
        uint32_t id, sub, size;
        bool ok;
    };
    const Case cases[] = {
        {11000, UNIT_CMD_MOVE, 60, true},        {11000, UNIT_CMD_MOVE, 59, false},
        {11000, UNIT_CMD_USEITEM, 73, true},     {11000, UNIT_CMD_USEITEM, 72, false},
        {11000, UNIT_CMD_ADD_EFFECT, 78, false}, {11000, UNIT_CMD_PROCESSPATH, 64, true},
        {11000, 6, 52, true},                    // no such sub-command: nothing to read
        {11000, UNIT_CMD_DEFEND, 51, false},     // shorter than the command's header
        {GMMRV_NM_MAKE_UNIT, 0, 71, false},      {GMMRV_NM_MAKE_UNIT, 0, 72, true},
        {GMMRV_NM_OBJECTS_SYNC, 0, 51, false},   {GMMRV_NM_MISSION_NEXT_TURN, 0, 55, false},
        {GMMRV_NM_BATTLE_END, 0, 40, true},      {GMMRV_NM_LIGHT_HISTORY_AREA, 0, 52, false},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> m = Message(c.id, c.size < 44 ? 44 : c.size);
        StoreU32LE(m.data() + 4, c.size);
        if (c.size >= 44)
            StoreU32LE(m.data() + 40, c.sub);
        std::string reason;
        EXPECT_EQ(CheckGameMessage(m.data(), c.size, reason), c.ok) << c.id << " " << c.sub << " " << c.size;
        EXPECT_EQ(reason.empty(), c.ok) << reason;
    }
    // A size field that differs from the message is refused.
    std::vector<uint8_t> m = Message(GMMRV_NM_DELETE_UNIT, 44);
    std::string reason;
    EXPECT_FALSE(CheckGameMessage(m.data(), 48, reason));
}

TEST(LockstepReaders, SyncTextMustEndInsideTheMessage)
{
    std::vector<uint8_t> m = Message(GMMRV_NM_OBJECTS_SYNC, 56);
    StoreU32LE(m.data() + 48, 4);
    std::memcpy(m.data() + 52, "unit", 4); // no NUL before the end
    std::string text;
    bool present = false;
    EXPECT_FALSE(ReadMessageString(m.data(), 56, 48, text, present));
    m.push_back(0);
    StoreU32LE(m.data() + 4, 57);
    EXPECT_TRUE(ReadMessageString(m.data(), 57, 48, text, present));
    EXPECT_EQ(text, "unit");
}

// A started game of three players (none of them this machine) on a lobby of
// the hub whose only other member is the second player: what the lobby
// sends is never read, what it receives is the test's, from that player.
struct RunningLobby
{
    static constexpr uint64_t kPlayer = 0x0110000100000010ull;
    SteamNetHub hub;
    std::unique_ptr<SteamNetHubUser> local = hub.AddUser(0x0110000100000001ull, "local");
    std::unique_ptr<SteamNetHubUser> second = hub.AddUser(kPlayer + 1, "second");
    ZP_NET_STEAM net;
    uint64_t lobbyId = 0;
    std::unique_ptr<MissionLobby> owned;

    RunningLobby()
    {
        net.SetBackend(local.get());
        net.Init();
        local->CreateLobby(0, 10);
        SteamNetEvent event;
        local->RunCallbacks();
        while (local->NextEvent(event))
            lobbyId = event.id == k_iLobbyCreated ? event.lobby : lobbyId;
        second->JoinLobby(lobbyId);
        owned = std::make_unique<MissionLobby>(net, lobbyId, 0, 0, 0, nullptr);
        MissionLobby& lobby = *owned;
        lobby.state = 5;
        lobby.GetRoom().started = 1;
        lobby.GetGameSetup().sides.resize(3);
        for (uint32_t i = 0; i < 3; ++i)
        {
            LobbySide& side = lobby.GetGameSetup().sides[i];
            side.playerId = kPlayer + i;
            side.priority = side.slot = int32_t(i);
            side.connected = 1;
        }
    }
    MissionLobby& Lobby() { return *owned; }
    LobbySide& Side(uint32_t i) { return owned->GetGameSetup().sides[i]; }
    // A message of the second player as it arrives.
    void FromSecond(const std::vector<uint8_t>& message)
    {
        const bool chat = WayOfLobbyMessage(LoadU32LE(message.data())) == LobbyMessageWay::LobbyChat;
        owned->OnMessageFrom(message.data(),
                             {chat ? NetSourceKind::LobbyChat : NetSourceKind::Peer, kPlayer + 1, lobbyId});
    }
    std::vector<uint8_t> RollCall(uint64_t sender, uint32_t number, uint32_t count, int32_t offset)
    {
        std::vector<uint8_t> m = Message(ZP_NM_ROLL_CALL, 40 + 8);
        StoreU64LE(m.data() + 20, sender);
        StoreU32LE(m.data() + 28, number);
        StoreU32LE(m.data() + 32, count);
        StoreU32LE(m.data() + 36, uint32_t(offset));
        StoreU64LE(m.data() + 40, kPlayer + 2);
        return m;
    }
};

TEST(LockstepSession, RollCallsOfAnotherNumberOrLeavingTheMessageAreIgnored)
{
    QuietLog quiet;
    struct Case
    {
        uint32_t number, count;
        int32_t offset;
        bool taken;
    };
    const Case cases[] = {
        {0, 1, 8, true},   // the local number, one connection listed
        {1, 1, 8, false},  // another roll call's number
        {0, 2, 8, false},  // the second id leaves the message
        {0, 1, 900, false} // the list lies outside
    };
    for (const Case& c : cases)
    {
        RunningLobby running;
        std::vector<uint8_t> m = running.RollCall(RunningLobby::kPlayer + 1, c.number, c.count, c.offset);
        running.FromSecond(m);
        EXPECT_EQ(running.Side(1).rollAnswered, c.taken ? 1 : 0) << c.number << " " << c.count << " " << c.offset;
        // Taken: with nobody else in the lobby every answer is in, and the
        // election moves on to the wait list with the next number.
        EXPECT_EQ(running.Lobby().state, c.taken ? 7u : 5u);
        EXPECT_EQ(running.Lobby().rollCallNumber, c.taken ? 1u : 0u);
        if (c.taken)
        {
            ASSERT_EQ(running.Side(1).connections.size(), 1u);
            EXPECT_EQ(running.Side(1).connections[0], RunningLobby::kPlayer + 2);
            EXPECT_EQ(running.Lobby().mainId, RunningLobby::kPlayer + 1) << "the only answer is the candidate";
        }
    }
}

TEST(LockstepSession, AClientListDropsTheUnlistedAndIsRefusedWhenItLeavesTheMessage)
{
    QuietLog quiet;
    const auto list = [](uint32_t count, int32_t offset) {
        std::vector<uint8_t> m = Message(ZP_NM_CLIENT_LIST, 28 + 16);
        StoreU32LE(m.data() + 20, count);
        StoreU32LE(m.data() + 24, uint32_t(offset));
        StoreU64LE(m.data() + 28, RunningLobby::kPlayer + 1);
        StoreU64LE(m.data() + 36, RunningLobby::kPlayer + 2);
        return m;
    };
    {
        RunningLobby running;
        running.Lobby().state = 7;
        std::vector<uint8_t> m = list(3, 8); // a third id past the end
        running.FromSecond(m);
        EXPECT_EQ(running.Lobby().state, 7u);
        EXPECT_EQ(running.Side(0).connected, 1);
    }
    {
        RunningLobby running;
        running.Lobby().state = 5; // not waiting for a list
        std::vector<uint8_t> m = list(2, 8);
        running.FromSecond(m);
        EXPECT_EQ(running.Lobby().state, 5u);
        EXPECT_EQ(running.Side(0).connected, 1);
    }
    {
        RunningLobby running;
        running.Lobby().state = 6;
        std::vector<uint8_t> m = list(2, 8);
        running.FromSecond(m);
        EXPECT_EQ(running.Lobby().mainId, RunningLobby::kPlayer + 1) << "the main machine comes first";
        EXPECT_EQ(running.Side(0).connected, 0);
        EXPECT_EQ(running.Side(0).left, 1);
        EXPECT_EQ(running.Side(0).waitingPlayer, 1);
        EXPECT_EQ(running.Lobby().waitPlayersTimer, float(WaitPlayersTime));
        EXPECT_EQ(running.Side(1).connected, 1);
        EXPECT_EQ(running.Lobby().GetWaitingPlayerNames(), running.Side(0).playerName);
        // The wait ends when its time has run out.
        for (int i = 0; i < WaitPlayersTime * 2 + 2; ++i)
            running.Lobby().Update(0.5f);
        EXPECT_EQ(running.Side(0).waitingPlayer, 0);
        EXPECT_EQ(running.Lobby().waitPlayersTimer, 0.f);
    }
}

// A member of the lobby who plays no side of the game (the second player's
// side went to someone else) takes no part in its roll calls and elections:
// what he sends changes nothing and is logged.
TEST(LockstepSession, SessionMessagesOfAMemberWhoPlaysNoSideAreDropped)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> message;
        uint32_t state;
    };
    RunningLobby sample;
    std::vector<uint8_t> mainRequest = Message(ZP_NM_CHECK_MAIN_REQUEST, 32);
    StoreU64LE(mainRequest.data() + 20, RunningLobby::kPlayer + 1);
    std::vector<uint8_t> clientList = Message(ZP_NM_CLIENT_LIST, 28 + 8);
    StoreU32LE(clientList.data() + 20, 1);
    StoreU32LE(clientList.data() + 24, 8);
    StoreU64LE(clientList.data() + 28, RunningLobby::kPlayer + 1);
    std::vector<uint8_t> endWait = Message(GMMRV_NM_END_WAIT_PLAYERS, 40 + 4);
    StoreU64LE(endWait.data() + 16, RunningLobby::kPlayer + 1);
    StoreU32LE(endWait.data() + 32, 1);
    StoreU32LE(endWait.data() + 36, 8);
    StoreU32LE(endWait.data() + 40, 2);
    const Case cases[] = {
        {"a roll call", sample.RollCall(RunningLobby::kPlayer + 1, 0, 1, 8), 5},
        {"a main request", mainRequest, 6},
        {"a client list", clientList, 7},
        {"the end of the wait", endWait, 5},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        RunningLobby running;
        running.Lobby().state = c.state;
        running.Side(1).playerId = RunningLobby::kPlayer + 9;
        running.Side(2).waitingPlayer = 1;
        running.FromSecond(c.message);
        EXPECT_EQ(running.Lobby().state, c.state) << c.what;
        EXPECT_EQ(running.Lobby().mainId, 0u) << c.what;
        EXPECT_EQ(running.Lobby().checkTimer, -1.f) << c.what;
        EXPECT_EQ(running.Side(0).connected, 1) << c.what;
        EXPECT_EQ(running.Side(2).waitingPlayer, 1) << c.what;
        EXPECT_TRUE(log.Contains("the sender plays no side of the game")) << c.what;
    }
}

TEST(LockstepSession, EndWaitPlayersListsInsideTheMessageOnly)
{
    QuietLog quiet;
    for (const bool inside : {true, false})
    {
        RunningLobby running;
        running.Side(2).waitingPlayer = 1;
        std::vector<uint8_t> m = Message(GMMRV_NM_END_WAIT_PLAYERS, 44);
        StoreU64LE(m.data() + 16, RunningLobby::kPlayer + 1);
        StoreU32LE(m.data() + 32, inside ? 1 : 2);
        StoreU32LE(m.data() + 36, 8);
        StoreU32LE(m.data() + 40, 2);
        running.FromSecond(m);
        EXPECT_EQ(running.Side(2).waitingPlayer, inside ? 0 : 1);
    }
}

} // namespace
