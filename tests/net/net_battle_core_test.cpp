// A battle of a network game on one game core: the battle record sent by the
// acting machine and taken back by another, the confirmations that let the
// arena start, the party places a confirming machine sends, the retreat,
// and the battle messages that do not fit (refused, the game ended, never
// read past their end). And the mission around it: players that leave and
// come back, the map's end.

#include "base/binary_io.h"
#include "game-scene/scene_test_support.h"
#include "game/core/gmMRVUnitCheck.h"
#include "game/scene/gmMRVLogicMap.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/zp_unit_states.h"
#include "kernel/zp_message.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::vector<uint8_t>> s_battleSent;

void KeepBattleMessage(GMMRVCORE&, const uint8_t* message)
{
    s_battleSent.emplace_back(message, message + LoadU32LE(message + 4));
}

// The messages of one id among those sent.
std::vector<std::vector<uint8_t>> SentOf(uint32_t id)
{
    std::vector<std::vector<uint8_t>> found;
    for (const std::vector<uint8_t>& m : s_battleSent)
        if (LoadU32LE(m.data()) == id)
            found.push_back(m);
    return found;
}

// A network game on one core: the local human ("empire") with a leader, a
// party member and a reserve unit, a remote human ("elves") with a leader,
// a computer side ("legions") with a leader; network ids 1..5 in that order.
struct BattleNet : SceneWorld
{
    BattleNet()
    {
        s_battleSent.clear();
        map.SetSize(6, 5);
        core.worldScene.hexmap = &map;
        core.networkGame = 1;
        core.localTurn = true;
        core.Net().netFatalBoxOpen = true;
        core.Net().netQueue = &queue;
        core.Net().netSendGameMessage = &KeepBattleMessage;
        AddSide(RaceKeys[0], 0, 0);
        AddSide(RaceKeys[1], 1, 0);
        AddSide(RaceKeys[2], 2, 0);
        AddSide(RaceKeys[3], 0, 0);
        knight = &Make("knight", "knight", RaceKeys[1], 7);
        squire = &Make("squire", "squire", RaceKeys[1], 7);
        archer = &Make("archer", "archer", RaceKeys[1], 7);
        elf = &Make("elf", "elf_lord", RaceKeys[2], 8);
        demon = &Make("demon", "demon", RaceKeys[3], 9);
        for (MRVUNIT* unit : {knight, squire, archer, elf, demon})
        {
            core.Net().Net_AddNetUnit(unit->id, false, false);
            made.push_back(unit->id);
        }
        knight->AddPartyMember(squire);
        knight->AddToReserve(archer);
    }
    ~BattleNet()
    {
        core.Net().netSendGameMessage = nullptr;
        core.Net().netQueue = nullptr;
        core.Battle().battle.Reset();
        if (MRVUNIT::FromId(made[0]))
            knight->DisbandParty(false);
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
        for (const ZPUID& id : made)
            delete MRVUNIT::FromId(id);
        s_battleSent.clear();
    }
    void Push(const std::vector<uint8_t>& m) { queue.Append(m.data()); }
    bool Fatal() const { return log.Contains("Fatal for net game"); }
    BattleInfo Record(MRVUNIT* attacker, MRVUNIT* defender) const
    {
        BattleInfo record;
        record.attacker = attacker;
        record.defender = defender;
        record.arenaName = "resources\\arenas\\meadow.scene";
        record.node = 8;
        record.attackerHex = 7;
        return record;
    }

    LogCapture log;
    ZPHexmap map;
    NetMessageQueue queue;
    // The units made, by id (a battle may take one off the map).
    std::vector<ZPUID> made;
    MRVUNIT* knight = nullptr;
    MRVUNIT* squire = nullptr;
    MRVUNIT* archer = nullptr;
    MRVUNIT* elf = nullptr;
    MRVUNIT* demon = nullptr;
};

TEST(NetBattle, TheBattleRecordSentIsTheRecordAnotherMachineTakes)
{
    BattleNet net;
    ASSERT_EQ(net.elf->networkId, 4);
    BattleInfo record = net.Record(net.knight, net.elf);
    record.neutralsSide = RaceKeys[1];
    record.flags[BATTLE_FLAG_GARRISON] = false;
    net.core.Net().Net_SendStartBattle(record);
    record.Clear();
    const auto sent = SentOf(GMMRV_NM_MISSION_START_BATTLE);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& m = sent[0];
    EXPECT_EQ(LoadU32LE(m.data() + 48), 1u);
    EXPECT_EQ(LoadU32LE(m.data() + 52), 4u);
    EXPECT_EQ(LoadU32LE(m.data() + 56), 0xFFFFFFFFu);
    EXPECT_EQ(LoadU32LE(m.data() + 60), 0xFFFFFFFFu);
    EXPECT_EQ(LoadU32LE(m.data() + 64), 8u);
    EXPECT_EQ(LoadU32LE(m.data() + 68), 7u);
    std::string arena, neutrals;
    bool present = false;
    ASSERT_TRUE(ReadMessageString(m.data(), uint32_t(m.size()), 40, arena, present));
    EXPECT_EQ(arena, "resources\\arenas\\meadow.scene");
    ASSERT_TRUE(ReadMessageString(m.data(), uint32_t(m.size()), 44, neutrals, present));
    EXPECT_EQ(neutrals, RaceKeys[1]);

    // The other machine: numbered in its queue, the start-battle screen with
    // both confirmations open and the fighters stopped.
    net.knight->targetHex = 8;
    std::vector<uint8_t> numbered = m;
    StoreU32LE(numbered.data() + 32, 1);
    net.core.localTurn = false;
    net.Push(numbered);
    net.core.Net().Net_ProcessGameMessages();
    EXPECT_FALSE(net.Fatal()) << net.log.Text();
    EXPECT_TRUE(net.log.Contains("process @00001 GMMRV_NM_MISSION_START_BATTLE"));
    EXPECT_EQ(net.core.gameMode, MRV_GAME_MODE_START_BATTLE);
    EXPECT_EQ(net.core.Battle().battle.attacker, net.knight);
    EXPECT_EQ(net.core.Battle().battle.defender, net.elf);
    EXPECT_STREQ(net.core.Battle().battle.arenaName.GetText(), "resources\\arenas\\meadow.scene");
    EXPECT_EQ(net.core.Battle().battle.node, 8);
    EXPECT_EQ(net.core.Battle().battle.attackerHex, 7);
    EXPECT_EQ(net.knight->targetHex, -1);
    EXPECT_TRUE(net.core.Net().netBattleStartPending);
    ASSERT_EQ(net.core.Battle().battle.netSides.GetCount(), 2u);
    EXPECT_STREQ(net.core.Battle().battle.netSides[0].GetText(), RaceKeys[1]);
    EXPECT_STREQ(net.core.Battle().battle.netSides[1].GetText(), RaceKeys[2]);
    EXPECT_EQ(net.core.Battle().battle.netReady[0], 0);
    EXPECT_EQ(net.core.Battle().battle.netReady[1], 0);
}

// The arena starts once every human fighting side confirmed: a computer
// side's confirmation counts as given, this machine's own one is given by
// its player's fight.
TEST(NetBattle, TheArenaWaitsForEveryHumanConfirmation)
{
    struct Case
    {
        const char* label;
        bool computerDefender;
        bool localFights;
        bool remoteConfirms;
        bool confirmed;
    };
    const Case cases[] = {
        {"nobody confirmed", false, false, false, false},
        {"only this machine", false, true, false, false},
        {"only the remote machine", false, false, true, false},
        {"both humans", false, true, true, true},
        {"against a computer side, this machine fought", true, true, false, true},
        {"against a computer side, nobody", true, false, false, false},
    };
    for (const Case& c : cases)
    {
        BattleNet net;
        net.core.Battle().battle.Assign(net.Record(net.knight, c.computerDefender ? net.demon : net.elf));
        net.core.Net().Net_OpenStartBattle();
        ASSERT_TRUE(net.core.Net().netBattleStartPending) << c.label;
        if (c.localFights)
            net.core.Net().Net_SendArenaReady();
        if (c.remoteConfirms)
            net.core.Battle().battle.netReady[1] = 1;
        EXPECT_EQ(net.core.Net().Net_BattleConfirmed(), c.confirmed) << c.label;
        // The acting machine sends its confirmation once, and no layout.
        EXPECT_TRUE(SentOf(9988).empty()) << c.label;
    }
}

// When the start-battle time runs out on the acting machine, its fight is
// chosen for it: the battle save, then the confirmation to the rival.
TEST(NetBattle, TheStartBattleTimeRunningOutConfirmsTheFight)
{
    BattleNet net;
    net.core.worldScene.CurrentSide = RaceKeys[1];
    net.core.Battle().battle.Assign(net.Record(net.knight, net.elf));
    net.core.Net().Net_OpenStartBattle();
    net.core.gameMode = MRV_GAME_MODE_START_BATTLE;
    net.core.Net().netBattleTimer = 1.0f;
    EXPECT_FALSE(net.core.Net().Net_UpdateBattleTimer(0.5f));
    EXPECT_FALSE(net.core.Net().netLocalBattleAnswered) << "time is left";
    EXPECT_TRUE(net.core.Net().Net_UpdateBattleTimer(0.75f));
    EXPECT_TRUE(net.core.Net().netLocalBattleAnswered);
    ASSERT_GE(net.core.Battle().battle.netReady.GetCount(), 1u);
    EXPECT_EQ(net.core.Battle().battle.netReady[0], 1) << "the local side is ready";
    const std::vector<CoreRecord>& records = TraceOf(net.core).GetRecords();
    const auto named = [&](const char* operation) {
        return std::find_if(records.begin(), records.end(),
                            [&](const CoreRecord& r) { return r.operation == operation; });
    };
    ASSERT_NE(named("WriteBattleSave"), records.end());
    ASSERT_NE(named("Net_SendArenaReady"), records.end());
    EXPECT_LT(named("WriteBattleSave"), named("Net_SendArenaReady"));
    // Once: the timer below 0 does not fight again.
    EXPECT_FALSE(net.core.Net().Net_UpdateBattleTimer(0.5f));
}

TEST(NetBattle, APartyLayoutPutsTheFightersBackInTheirPlaces)
{
    BattleNet net;
    net.knight->stackPosition[0] = 0;
    net.knight->stackPosition[1] = 1;
    net.squire->stackPosition[0] = 2;
    net.squire->stackPosition[1] = 3;
    net.archer->stackPosition[0] = 4;
    net.archer->stackPosition[1] = 5;
    const std::vector<uint8_t> layout = net.core.Net().Net_BuildPartyLayout(*net.knight);
    ASSERT_EQ(layout.size(), 40u + 3 * 16);
    EXPECT_EQ(LoadU32LE(layout.data()), 9988u);
    EXPECT_EQ(LoadU32LE(layout.data() + 32), 3u);
    const uint8_t* records = layout.data() + 32 + LoadU32LE(layout.data() + 36);
    const uint32_t ids[] = {1, 2, 3};
    const uint8_t party[] = {1, 1, 0};
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(LoadU32LE(records + 16 * i), ids[i]) << i;
        EXPECT_EQ(LoadU32LE(records + 16 * i + 4), 2 * i) << i;
        EXPECT_EQ(LoadU32LE(records + 16 * i + 8), 2 * i + 1) << i;
        EXPECT_EQ(records[16 * i + 12], party[i]) << i;
    }

    // On the acting machine the party was changed meanwhile: the layout
    // received for the attacker puts it back.
    net.core.Battle().battle.Assign(net.Record(net.knight, net.elf));
    net.core.Net().Net_OnPartyLayout(layout.data(), uint32_t(layout.size()));
    ASSERT_EQ(net.core.Net().netAttackerLayout.size(), 3u * 16);
    EXPECT_TRUE(net.core.Net().netDefenderLayout.empty());
    net.knight->DisbandParty(false);
    net.knight->AddToReserve(net.squire);
    net.knight->AddPartyMember(net.archer);
    net.squire->stackPosition[0] = 9;
    net.core.Net().Net_ApplyPartyLayout(net.core.Net().netAttackerLayout);
    ASSERT_EQ(net.knight->partyMembers.GetCount(), 1u);
    EXPECT_EQ(net.knight->partyMembers[0], net.squire->id);
    ASSERT_EQ(net.knight->reserve.GetCount(), 1u);
    EXPECT_EQ(net.knight->reserve[0], net.archer->id);
    EXPECT_EQ(net.squire->stackPosition[0], 2);

    // A layout whose records leave the notice is refused.
    std::vector<uint8_t> broken = layout;
    StoreU32LE(broken.data() + 32, 40);
    net.core.Net().netAttackerLayout.clear();
    net.core.Net().Net_OnPartyLayout(broken.data(), uint32_t(broken.size()));
    EXPECT_TRUE(net.core.Net().netAttackerLayout.empty());
    EXPECT_TRUE(net.log.Contains("refused GMMRV_NM_ARENA_PARTY_LAYOUT"));
}

TEST(NetBattle, ARetreatClosesTheStartBattleOnEveryMachine)
{
    BattleNet net;
    net.core.Battle().battle.Assign(net.Record(net.knight, net.elf));
    net.core.SetGameMode(MRV_GAME_MODE_START_BATTLE);
    net.core.Net().Net_OpenStartBattle();
    // The acting machine's own retreat: the message, the attacker sent back.
    net.core.Net().Net_SendStartBattleRetreat();
    EXPECT_EQ(SentOf(GMMRV_NM_MISSION_RETREAT_BATTLE).size(), 1u);
    EXPECT_FALSE(net.core.Net().netBattleStartPending);
    EXPECT_EQ(net.core.gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_EQ(net.core.Battle().battle.attacker, nullptr);

    // Another machine applies it.
    net.core.localTurn = false;
    net.core.Battle().battle.Assign(net.Record(net.knight, net.elf));
    net.core.SetGameMode(MRV_GAME_MODE_START_BATTLE);
    net.core.Net().Net_OpenStartBattle();
    std::vector<uint8_t> retreat = SentOf(GMMRV_NM_MISSION_RETREAT_BATTLE)[0];
    StoreU32LE(retreat.data() + 32, 1);
    net.Push(retreat);
    net.core.Net().Net_ProcessGameMessages();
    EXPECT_TRUE(net.log.Contains("process @00001 GMMRV_NM_MISSION_RETREAT_BATTLE"));
    EXPECT_FALSE(net.core.Net().netBattleStartPending);
    EXPECT_EQ(net.core.gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_FALSE(net.Fatal());
}

std::vector<uint8_t> StartBattleMessage(uint32_t attacker, uint32_t defender, uint32_t town)
{
    std::vector<uint8_t> m(76, 0);
    StoreU32LE(m.data(), GMMRV_NM_MISSION_START_BATTLE);
    StoreU32LE(m.data() + 4, 76);
    StoreU32LE(m.data() + 32, 1);
    StoreU32LE(m.data() + 48, attacker);
    StoreU32LE(m.data() + 52, defender);
    StoreU32LE(m.data() + 56, town);
    StoreU32LE(m.data() + 60, 0xFFFFFFFFu);
    return m;
}

std::vector<uint8_t> ArenaInMessage(uint32_t attacker, uint32_t defender, uint32_t seeds, uint32_t seedsAt)
{
    std::vector<uint8_t> m(96, 0);
    StoreU32LE(m.data(), GMMRV_NM_MISSION_ARENA_IN);
    StoreU32LE(m.data() + 4, 96);
    StoreU32LE(m.data() + 32, 1);
    StoreU32LE(m.data() + 44, attacker);
    StoreU32LE(m.data() + 48, defender);
    StoreU32LE(m.data() + 52, 0xFFFFFFFFu);
    StoreU32LE(m.data() + 56, 0xFFFFFFFFu);
    StoreU32LE(m.data() + 68, seeds);
    StoreU32LE(m.data() + 72, seedsAt);
    return m;
}

// A battle message naming what this machine does not know, or pointing out
// of itself, ends the network game; nothing is started.
TEST(NetBattle, BattleMessagesThatDoNotFitEndTheGame)
{
    struct Case
    {
        const char* label;
        std::vector<uint8_t> message;
        const char* line;
    };
    std::vector<uint8_t> shortStart = StartBattleMessage(1, 4, 0xFFFFFFFFu);
    shortStart.resize(72);
    StoreU32LE(shortStart.data() + 4, 72);
    std::vector<uint8_t> badArena = StartBattleMessage(1, 4, 0xFFFFFFFFu);
    StoreU32LE(badArena.data() + 40, 5000);
    const Case cases[] = {
        {"unknown attacker", StartBattleMessage(77, 4, 0xFFFFFFFFu), "a fighter or object of the battle is unknown"},
        {"unknown defender", StartBattleMessage(1, 77, 0xFFFFFFFFu), "a fighter or object of the battle is unknown"},
        {"a unit against itself", StartBattleMessage(1, 1, 0xFFFFFFFFu), "a fighter or object of the battle is unknown"},
        {"unknown town", StartBattleMessage(1, 4, 12), "a fighter or object of the battle is unknown"},
        {"arena name out of the message", badArena, "refused GMMRV_NM_MISSION_START_BATTLE"},
        {"arena-in: unknown defender", ArenaInMessage(1, 77, 0, 0), "a fighter of the battle is unknown"},
        {"arena-in: fighters of one side", ArenaInMessage(1, 2, 0, 0), "both fighters belong to"},
        {"arena-in: seeds out of the message", ArenaInMessage(1, 4, 3, 4000), "refused GMMRV_NM_MISSION_ARENA_IN"},
    };
    for (const Case& c : cases)
    {
        BattleNet net;
        net.core.localTurn = false;
        net.Push(c.message);
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(net.log.Contains(c.line)) << c.label << "\n" << net.log.Text();
        EXPECT_TRUE(net.Fatal()) << c.label;
        EXPECT_NE(net.core.gameMode, MRV_GAME_MODE_ARENA) << c.label;
        EXPECT_EQ(net.core.networkGame, 0) << c.label;
    }
    // Too short for its fixed part: refused before a field is read.
    BattleNet net;
    EXPECT_FALSE(net.core.Net().Net_ApplyStartBattle(shortStart.data(), uint32_t(shortStart.size())));
    EXPECT_TRUE(net.log.Contains("shorter than its fixed part"));
}

// The arena-in message seeds every listed fighter's stream before the arena
// is loaded.
TEST(NetBattle, TheArenaInSeedsTheStreamsOfTheFighters)
{
    BattleNet net;
    net.core.Battle().battle.Assign(net.Record(net.knight, net.elf));
    net.core.Net().netBattleStartPending = true;
    std::vector<uint8_t> m = ArenaInMessage(1, 4, 2, 96 - 68);
    m.resize(96 + 16);
    StoreU32LE(m.data() + 4, uint32_t(m.size()));
    StoreU32LE(m.data() + 60, 4242);
    StoreU32LE(m.data() + 64, 90);
    StoreU32LE(m.data() + 96, 2);
    StoreU32LE(m.data() + 100, 777);
    StoreU32LE(m.data() + 104, 4);
    StoreU32LE(m.data() + 108, 888);
    RANDOM expectedSquire{"unit"};
    expectedSquire.Sync(777);
    // The arena file does not exist here: the arena does not start, which
    // ends the game, but the record and the streams are taken first.
    net.core.Net().Net_ApplyArenaIn(m.data(), uint32_t(m.size()));
    EXPECT_FALSE(net.core.Net().netBattleStartPending);
    EXPECT_EQ(net.core.Battle().battle.attacker, net.knight);
    EXPECT_EQ(net.core.Battle().battle.defender, net.elf);
    EXPECT_FLOAT_EQ(net.core.Net().netBattleTimer, 90.0f);
    for (int draw = 0; draw < 4; ++draw)
        EXPECT_EQ(net.squire->random.Next(), expectedSquire.Next()) << draw;
}

// A player who leaves: his side goes on as a computer side, played by the
// main machine when it acts; he comes back as a remote human. The local
// player's own loss of the connection leaves the sides as they are.
// A lobby manager whose session holds the game while the test says so.
struct HeldLobbyManager : LobbyManager
{
    HeldLobbyManager() : LobbyManager(nullptr, LobbyManagerHost()) {}
    bool IsGameOnHold() override { return onHold; }
    bool onHold = true;
};

TEST(NetMission, ALeavingPlayersSideGoesOnAsAComputerSideOnTheMainMachine)
{
    for (const bool mainMachine : {true, false})
    {
        BattleNet net;
        std::vector<std::string> events;
        net.core.Net().netEvents = [&](const std::string& event) { events.push_back(event); };
        net.core.Net().netIsMainMachine = [mainMachine] { return mainMachine; };
        net.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        net.core.worldScene.CurrentSide = RaceKeys[2];
        EXPECT_FALSE(net.core.Net().Net_DecideLocalTurn());
        const uint32_t linesBefore =
            net.core.View().Objectives().GetMainLines().GetCount() + net.core.View().Objectives().GetSecondaryLines().GetCount();

        net.core.Net().Net_OnPlayerLeft(2);
        const MRV_PLAYSIDE* elves = net.core.worldScene.FindPlaySide(RaceKeys[2]);
        ASSERT_NE(elves, nullptr);
        EXPECT_EQ(elves->playerType, 0);
        EXPECT_EQ(net.core.Net().Net_DecideLocalTurn(), mainMachine);
        // What the player sent before he left is applied before the main
        // machine goes on with his side.
        std::vector<uint8_t> sent(40, 0);
        StoreU32LE(sent.data(), 10014);
        StoreU32LE(sent.data() + 4, 40);
        net.queue.Append(sent.data());
        EXPECT_FALSE(net.core.Net().Net_DecideLocalTurn());
        net.queue.RemoveHead();
        EXPECT_EQ(net.core.Net().Net_DecideLocalTurn(), mainMachine);
        // Nor while the session holds the game to fetch what he sent and
        // this machine has not received yet.
        std::unique_ptr<LobbyManager> ownManager = std::move(net.core.Net().lobbyManager);
        auto held = std::make_unique<HeldLobbyManager>();
        HeldLobbyManager& manager = *held;
        net.core.Net().lobbyManager = std::move(held);
        EXPECT_FALSE(net.core.Net().Net_DecideLocalTurn());
        manager.onHold = false;
        EXPECT_EQ(net.core.Net().Net_DecideLocalTurn(), mainMachine);
        net.core.Net().lobbyManager = std::move(ownManager);
        EXPECT_EQ(net.core.View().Objectives().GetMainLines().GetCount() +
                      net.core.View().Objectives().GetSecondaryLines().GetCount(),
                  linesBefore + 1);
        EXPECT_EQ(events, std::vector<std::string>{"left elves"});

        net.core.Net().Net_OnPlayerReturned(2);
        EXPECT_EQ(elves->playerType, 2);
        EXPECT_FALSE(net.core.Net().Net_DecideLocalTurn());
        EXPECT_EQ(events.back(), "returned elves");

        // The local player's own side stays his.
        net.core.Net().Net_OnPlayerLeft(1);
        EXPECT_EQ(net.core.worldScene.FindPlaySide(RaceKeys[1])->playerType, 1);
        EXPECT_EQ(events.back(), "left empire");
        net.core.Net().netEvents = nullptr;
        net.core.Net().netIsMainMachine = nullptr;
    }
}

// The machine that ends a round shows the neutrals' turn and sends the next
// round in one go. When its player left in between, the main machine ends
// the round once nothing of him is to come: the others then get the next
// turn from it. A round that a present player ends, or a machine that is not
// the main machine or still has messages to apply, leaves it.
TEST(NetMission, TheMainMachineEndsARoundThatALeftPlayerBegan)
{
    struct Case
    {
        const char* what;
        bool mainMachine;
        int32_t endingPlayer; // the player type of the side that ends the round
        bool pending;         // a received message not applied yet
        const char* current;
        bool ended;
    };
    const Case cases[] = {
        {"the player left", true, 0, false, "neutral", true},
        {"the player is still there", true, 2, false, "neutral", false},
        {"not the main machine", false, 0, false, "neutral", false},
        {"his messages are still applied", true, 0, true, "neutral", false},
        {"a side plays its turn", true, 0, false, nullptr, false},
    };
    for (const Case& c : cases)
    {
        BattleNet net;
        net.core.Net().netIsMainMachine = [&c] { return c.mainMachine; };
        net.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        net.core.turnNumber = 1;
        MRV_PLAYSIDE* elves = net.core.worldScene.FindPlaySide(RaceKeys[2]);
        ASSERT_NE(elves, nullptr);
        elves->playerType = c.endingPlayer;
        // The neutrals' turn the elves' machine sent.
        net.core.Net().netNeutralsSide = RaceKeys[2];
        net.core.worldScene.CurrentSide = c.current ? c.current : RaceKeys[2];
        std::vector<uint8_t> sent(40, 0);
        if (c.pending)
        {
            StoreU32LE(sent.data(), 10014);
            StoreU32LE(sent.data() + 4, 40);
            net.queue.Append(sent.data());
        }
        EXPECT_EQ(net.core.Net().Net_FinishLeftRoundEnd(), c.ended) << c.what;
        EXPECT_EQ(net.core.turnNumber, c.ended ? 2 : 1) << c.what;
        EXPECT_EQ(SentOf(GMMRV_NM_MISSION_NEXT_TURN).size(), c.ended ? 1u : 0u) << c.what;
        if (c.ended)
        {
            EXPECT_FALSE(net.core.Net().Net_FinishLeftRoundEnd()) << "once";
        }
        net.core.Net().netIsMainMachine = nullptr;
    }
}

// A returning player's game state is written only outside battles: a game
// saved in a battle holds it as one to start, so the returning machine
// would begin it anew while the others fight on (and follow their next
// walks from the wrong places). Meanwhile the main machine tells the
// returning machine to try again.
TEST(NetMission, NoGameStateIsServedWhileABattleIsUnderWay)
{
    constexpr uint64_t kAnna = 0x0110000100000071ull;
    constexpr uint64_t kCarl = 0x0110000100000073ull;
    struct Case
    {
        const char* what;
        uint32_t mode;
        bool startPending;
        bool served;
        bool wounded = false; // a unit's hit points were set on the world map
        bool applying = false; // the head of the queue was begun, not done
    };
    const Case cases[] = {
        {"on the world map", MRV_GAME_MODE_WORLD_MAP, false, true},
        {"on the world map after a unit's hit points changed", MRV_GAME_MODE_WORLD_MAP, false, true, true},
        {"a battle start on its way", MRV_GAME_MODE_WORLD_MAP, true, false},
        {"on the start-battle screen", MRV_GAME_MODE_START_BATTLE, false, false},
        {"in a calm moment of the arena", MRV_GAME_MODE_ARENA, false, false},
        {"back on the world map while the attack that ended the battle runs on", MRV_GAME_MODE_WORLD_MAP, false,
         false, false, true},
    };
    for (const Case& c : cases)
    {
        BattleNet net;
        SteamNetHub hub;
        const auto anna = hub.AddUser(kAnna, "anna");
        const auto carl = hub.AddUser(kCarl, "carl");
        ZP_NET_STEAM steam;
        steam.SetBackend(anna.get());
        steam.Init();
        {
            MissionLobby session(steam, 0, 0, 0, 0, nullptr);
            LobbySide own, back;
            own.side = RaceKeys[1];
            own.playerId = kAnna;
            back.side = RaceKeys[2];
            back.playerId = kCarl;
            back.slot = back.priority = 1;
            own.connected = back.connected = back.returning = back.stateRequested = 1;
            session.GetGameSetup().sides = {own, back};
            session.GetRoom().started = 1;
            session.state = 5;
            session.mainId = kAnna;
            net.core.gameMode = c.mode;
            net.core.Net().netBattleStartPending = c.startPending;
            // The arena could be saved now: it is between two actions.
            net.core.Battle().arenaState = 2;
            net.core.Battle().battleResultCounts = true;
            net.core.Battle().coverPending = false;
            if (c.wounded)
            {
                // The change record only a battle answers, on a unit of
                // the map.
                net.core.worldScene.Units.Add(net.knight->id);
                net.knight->SetHp(net.knight->GetMaxHp() / 2);
                ASSERT_FALSE(net.knight->attackerRecords.empty()) << c.what;
                EXPECT_FALSE(net.core.CanSaveGame()) << c.what << ": the record counts as a busy unit";
            }
            std::vector<uint8_t> begun(64, 0);
            if (c.applying)
            {
                StoreU32LE(begun.data(), GMMRV_NM_UNIT_CMD_ID);
                StoreU32LE(begun.data() + 4, 64);
                net.queue.Append(begun.data());
                net.queue.SetStateAt(0, 1);
            }
            net.core.Net().Net_ServeGameState(session);
            EXPECT_EQ(session.GetGameSetup().sides[1].stateRequested, c.served ? 0 : 1) << c.what;
            EXPECT_EQ(net.log.Contains("Send game state to [" + std::to_string(kCarl) + "]"), c.served) << c.what;
            EXPECT_EQ(session.returnsHeld, c.served || c.applying ? 0 : 1) << c.what;
            if (c.applying)
            {
                EXPECT_TRUE(net.log.Contains("Game state waits: a game message is being applied")) << c.what;
                // Once it is done the state goes.
                net.queue.RemoveHead();
                net.core.Net().Net_ServeGameState(session);
                EXPECT_TRUE(net.log.Contains("Send game state to [" + std::to_string(kCarl) + "]")) << c.what;
            }
        }
    }
}

// A machine that reported a mission start, an arena start or an arena exit
// waits for the players in the game then. A player being brought back when
// the wait began takes a game state written past that step and reports
// nothing: he is not waited for, even once his return is confirmed.
TEST(NetMission, AWaitForThePlayersLeavesOutAPlayerBeingBroughtBack)
{
    constexpr uint64_t kBert = 0x0110000100000072ull;
    constexpr uint64_t kCarl = 0x0110000100000073ull;
    struct Case
    {
        const char* what;
        bool carlReturning;  // when the wait begins
        bool bertLeaves;     // during the wait
        bool carlReports;
        bool waitEnds;       // once bert (if still there) reported
    };
    const Case cases[] = {
        {"carl plays on and reports", false, false, true, true},
        {"carl plays on and has not reported", false, false, false, false},
        {"carl was being brought back", true, false, false, true},
        {"bert left, carl was being brought back", true, true, false, true},
    };
    for (const Case& c : cases)
    {
        BattleNet net;
        std::vector<LobbySide> sides(2);
        sides[0].side = RaceKeys[2];
        sides[0].playerId = kBert;
        sides[1].side = RaceKeys[3];
        sides[1].playerId = kCarl;
        sides[1].returning = c.carlReturning;
        for (int32_t i = 0; i < 2; ++i)
        {
            sides[i].slot = i + 1;
            sides[i].connected = 1;
        }
        net.core.Net().Net_NoteWaitedPlayers(sides);
        // Carl's return is confirmed meanwhile.
        sides[1].returning = 0;
        EXPECT_FALSE(net.core.Net().Net_HaveWaitedPlayersReported(sides)) << c.what << ": nobody reported yet";
        if (c.bertLeaves)
            sides[0].connected = 0;
        else
            net.core.Net().netStartedPlayers.push_back(1);
        if (c.carlReports)
            net.core.Net().netStartedPlayers.push_back(2);
        EXPECT_EQ(net.core.Net().Net_HaveWaitedPlayersReported(sides), c.waitEnds) << c.what;
    }
}

TEST(NetMission, TheMapCompleteNamesTheWinnerSeenFromThisMachine)
{
    struct Case
    {
        const char* label;
        const char* winner; // null: no text
        int32_t mode;       // the game mode when it arrives
        bool neutralsPlayedHere;
        bool localWin;
    };
    const Case cases[] = {
        {"this machine's side", "empire", MRV_GAME_MODE_WORLD_MAP, false, true},
        {"a remote side", "elves", MRV_GAME_MODE_WORLD_MAP, false, false},
        {"a computer side", "legions", MRV_GAME_MODE_WORLD_MAP, false, false},
        {"the neutrals commanded from here in a battle", "neutral", MRV_GAME_MODE_START_BATTLE, true, true},
        {"the neutrals on the world map", "neutral", MRV_GAME_MODE_WORLD_MAP, true, false},
        {"no winner", nullptr, MRV_GAME_MODE_WORLD_MAP, false, false},
    };
    for (const Case& c : cases)
    {
        BattleNet net;
        net.core.gameMode = c.mode;
        if (c.neutralsPlayedHere)
            net.core.neutralsController = net.core.worldScene.FindPlaySide(RaceKeys[1]);
        std::vector<uint8_t> m(44, 0);
        StoreU32LE(m.data(), GMMRV_NM_MAP_COMPLETE);
        StoreU32LE(m.data() + 32, 1);
        if (c.winner)
        {
            StoreU32LE(m.data() + 40, 4);
            m.insert(m.end(), c.winner, c.winner + std::strlen(c.winner) + 1);
        }
        StoreU32LE(m.data() + 4, uint32_t(m.size()));
        net.core.localTurn = false;
        net.Push(m);
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_EQ(net.core.gameMode, MRV_GAME_MODE_MAP_COMPLETE) << c.label;
        EXPECT_EQ(net.core.Net().netLocalWin, c.localWin) << c.label;
        EXPECT_FALSE(net.Fatal()) << c.label;
        net.core.neutralsController = nullptr;
    }
    // A winner's text that leaves the message is refused: the map goes on.
    BattleNet net;
    net.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    std::vector<uint8_t> m(44, 0);
    StoreU32LE(m.data(), GMMRV_NM_MAP_COMPLETE);
    StoreU32LE(m.data() + 4, 44);
    StoreU32LE(m.data() + 40, 400);
    EXPECT_FALSE(net.core.Net().Net_ApplyMapComplete(m.data(), 44));
    EXPECT_EQ(net.core.gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_TRUE(net.log.Contains("refused GMMRV_NM_MAP_COMPLETE"));
}

// The acting machine starts the arena once all confirmed: the fighters'
// new seeds go out in GMMRV_NM_MISSION_ARENA_IN; an arena that cannot load
// shows its box and reports no start.
TEST(NetBattle, TheActingMachineSendsTheArenaStartOnceAllConfirmed)
{
    BattleNet net;
    net.core.gameMode = MRV_GAME_MODE_START_BATTLE;
    net.core.Battle().battle.Assign(net.Record(net.knight, net.demon));
    net.core.Net().Net_OpenStartBattle();
    net.core.Net().Net_UpdateBattleStart();
    EXPECT_TRUE(SentOf(GMMRV_NM_MISSION_ARENA_IN).empty());
    EXPECT_TRUE(net.core.Net().netBattleStartPending);
    net.core.Net().Net_SendArenaReady();
    net.core.Net().Net_UpdateBattleStart();
    EXPECT_FALSE(net.core.Net().netBattleStartPending);
    const auto sent = SentOf(GMMRV_NM_MISSION_ARENA_IN);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& m = sent[0];
    EXPECT_EQ(LoadU32LE(m.data() + 44), 1u);
    EXPECT_EQ(LoadU32LE(m.data() + 48), 5u);
    EXPECT_EQ(LoadU32LE(m.data() + 76), 8u);
    EXPECT_EQ(LoadU32LE(m.data() + 80), 7u);
    uint32_t count = 0, first = 0;
    ASSERT_TRUE(ReadMessageArray(m.data(), uint32_t(m.size()), 68, 8, count, first));
    ASSERT_EQ(count, 4u);
    const uint32_t ids[] = {1, 2, 3, 5};
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(LoadU32LE(m.data() + first + 8 * i), ids[i]) << i;
    EXPECT_TRUE(net.log.Contains("Start battle 'knight' vs 'demon'")) << net.log.Text();
    // No arena file here: no started notice, the box instead.
    EXPECT_NE(net.core.gameMode, MRV_GAME_MODE_ARENA);
    EXPECT_FALSE(net.core.Net().netWaitingPlayers);
}

// A battle between the local human's knight and the remote human's elf:
// the banners of a round's start and end are played by the machine of the
// arena's first side (states 0 and 4) and second side (1 and 5), a unit's
// turn by the machine of the active unit's side. So both machines take
// their turns and neither waits for the other forever.
TEST(NetBattle, TheArenaIsPlayedByTheMachineOfTheSideWhoseBannerOrUnitActs)
{
    BattleNet net;
    net.core.gameMode = MRV_GAME_MODE_ARENA;
    net.core.Battle().battle.attacker = net.knight;
    net.core.Battle().battle.defender = net.elf;
    net.core.arenaScene.PlayerBannerSide = RaceKeys[1];
    net.core.arenaScene.EnemyBannerSide = RaceKeys[2];
    struct Case
    {
        int32_t state;
        MRVUNIT* active;
        bool local;
    };
    const Case cases[] = {
        {0, nullptr, true},   {1, nullptr, false}, {2, net.knight, true}, {2, net.elf, false},
        {3, net.knight, true}, {4, nullptr, true},  {5, nullptr, false},  {5, net.knight, false},
    };
    for (const Case& c : cases)
    {
        net.core.Battle().arenaState = c.state;
        net.core.arenaScene.SetActiveUnitId(c.active ? c.active->id : ZPUID());
        EXPECT_EQ(net.core.Net().Net_DecideLocalTurn(), c.local)
            << "state " << c.state << " active " << (c.active ? c.active->unitId.GetText() : "none");
    }
    // The elf's machine sees it the other way round.
    net.core.worldScene.FindPlaySide(RaceKeys[1])->playerType = 2;
    net.core.worldScene.FindPlaySide(RaceKeys[2])->playerType = 1;
    for (const Case& c : cases)
    {
        net.core.Battle().arenaState = c.state;
        net.core.arenaScene.SetActiveUnitId(c.active ? c.active->id : ZPUID());
        EXPECT_EQ(net.core.Net().Net_DecideLocalTurn(), !c.local) << "state " << c.state;
    }
    net.core.Battle().battle.attacker = nullptr;
    net.core.Battle().battle.defender = nullptr;
}

std::vector<uint8_t> UnitCheckMessage(int32_t activeNetId, int32_t code, uint32_t sequence)
{
    NetPage* page = BuildUnitDataCheckMessage(activeNetId, code);
    EXPECT_NE(page, nullptr);
    if (!page)
        return {};
    std::vector<uint8_t> m(page->data.get(), page->data.get() + LoadU32LE(page->data.get() + 4));
    NetPagePool::Global().ReleasePage(page);
    StoreU32LE(m.data() + 32, sequence);
    return m;
}

// Another machine's check waits while this machine still plays the banner
// the arena stands in; then the arena follows the sender into the state its
// code names, banner or unit turn.
TEST(NetBattle, AnArenaCheckWaitsForTheBannerAndTheArenaFollowsItsCode)
{
    BattleNet net;
    net.core.gameMode = MRV_GAME_MODE_ARENA;
    net.core.localTurn = false;
    net.core.Battle().arenaState = 0;
    net.core.Battle().arenaPhaseDone = false;
    net.Push(UnitCheckMessage(-1, 1, 1));
    net.core.Net().Net_ProcessGameMessages();
    EXPECT_EQ(net.queue.GetCount(), 1u) << "the first side's banner still plays here";
    EXPECT_EQ(net.core.Battle().arenaState, 0);

    net.core.Battle().arenaPhaseDone = true;
    net.core.Net().Net_ProcessGameMessages();
    EXPECT_TRUE(net.queue.IsEmpty());
    EXPECT_EQ(net.core.Battle().arenaState, 1);
    EXPECT_FALSE(net.core.Battle().arenaPhaseDone) << "the second side's banner is still to play here";

    struct Step
    {
        int32_t code;
        int32_t state;
    };
    // A unit's turn applies at once; the round's end banners follow.
    net.core.Battle().arenaPhaseDone = true;
    const Step steps[] = {{2, 2}, {2, 2}, {4, 4}};
    uint32_t sequence = 1;
    for (const Step& step : steps)
    {
        net.Push(UnitCheckMessage(-1, step.code, ++sequence));
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(net.queue.IsEmpty()) << step.code;
        EXPECT_EQ(net.core.Battle().arenaState, step.state) << step.code;
    }
    EXPECT_TRUE(net.log.Contains("process @00004 GMMRV_NM_ARENA_NEXT_UNIT")) << net.log.Text();
    EXPECT_FALSE(net.Fatal()) << net.log.Text();
}

// A cover in a battle of two machines' humans: machine A plays the knight
// (the first side), machine B the elf (the second side), machine C watches.
// Each side's slot is its race index; a machine's own slot is that of the
// side its human plays.
int32_t s_localSlot = -1;

int32_t SideSlotOfRace(GMMRVCORE&, const MRV_PLAYSIDE& side)
{
    return RaceIndexOfKey(side.raceName.GetText());
}

int32_t LocalCoverSlot(GMMRVCORE&)
{
    return s_localSlot;
}

struct CoverNet : BattleNet
{
    // machine: 'A' (the knight's), 'B' (the elf's) or 'C' (neither).
    explicit CoverNet(char machine)
    {
        core.worldScene.FindPlaySide(RaceKeys[1])->playerType = machine == 'A' ? 1 : 2;
        core.worldScene.FindPlaySide(RaceKeys[2])->playerType = machine == 'B' ? 1 : 2;
        s_localSlot = machine == 'A' ? 1 : machine == 'B' ? 2 : 3;
        core.Net().netArenaLobby.sideSlot = &SideSlotOfRace;
        core.Net().netArenaLobby.localSlot = &LocalCoverSlot;
        const_cast<MRVUNITDESC*>(descs.Find("elf"))->stats.stats[MRV_STAT_COVER] = 2;
        elf->statsDirty = true;
        core.gameMode = MRV_GAME_MODE_ARENA;
        core.Battle().arenaState = 2;
        core.Battle().battle.attacker = knight;
        core.Battle().battle.defender = elf;
        core.arenaScene.PlayerBannerSide = RaceKeys[1];
        core.arenaScene.EnemyBannerSide = RaceKeys[2];
        CDynamicArray<ZPUID> units;
        units.Add(knight->id);
        units.Add(elf->id);
        core.arenaScene.SetUnits(units, false);
        core.arenaScene.SetActiveUnitId(knight->id);
        core.Net().Net_RefreshLocalTurn();
    }
    ~CoverNet()
    {
        core.arenaScene.SetUnits(CDynamicArray<ZPUID>(), false);
        core.arenaScene.SetActiveUnitId(ZPUID());
        core.coverUnit = ZPUID();
        core.Battle().coverCandidates.RemoveAll();
        core.Battle().battle.attacker = nullptr;
        core.Battle().battle.defender = nullptr;
        core.Net().netArenaLobby = CoreNetGame::NetArenaLobby();
        s_localSlot = -1;
    }
    // Machine A: the knight's attack draws the elf's cover; the elf is
    // played on another machine, so A asks and waits.
    void AskForCover()
    {
        core.Battle().coverCandidates.Add(elf->id);
        knight->PushState(MRV_STATE_COVER, -1);
        core.Battle().ChooseCoverUnit(knight);
    }
    bool Recorded(const char* operation) const
    {
        for (const CoreRecord& r : TraceOf(core).GetRecords())
            if (r.operation == operation)
                return true;
        return false;
    }
};

// A takes nothing into its own hands while it waits: its request goes out
// as a numbered message, and until the answer comes no machine acts for the
// arena. B (the elf's machine) takes the decision and holds its queue; C
// lets the request pass. B's answer reaches A, which applies it and acts
// again; the unit check A sends then leaves B with the same units, the
// elf's spent cover taken over and no unit that drifted.
TEST(NetBattle, ACoverIsDecidedOnTheMachineOfTheCoveringUnitsSide)
{
    for (const bool accept : {true, false})
    {
        SCOPED_TRACE(accept ? "accepted" : "declined");
        std::vector<uint8_t> request;
        {
            CoverNet a('A');
            ASSERT_TRUE(a.core.Net().Net_DecideLocalTurn());
            a.AskForCover();
            const auto sent = SentOf(GMMRV_NM_COVER_REQ);
            ASSERT_EQ(sent.size(), 1u) << "the request goes out while A still acts";
            request = sent[0];
            EXPECT_EQ(LoadU32LE(request.data() + 40), 4u);
            EXPECT_EQ(LoadU32LE(request.data() + 44), 2u) << "the elf's side decides";
            EXPECT_NE(a.core.coreFlags & 0x100u, 0u);
            EXPECT_FALSE(a.core.Net().Net_DecideLocalTurn());
            EXPECT_FALSE(a.core.Net_IsLocalTurn());
        }
        StoreU32LE(request.data() + 32, 1);

        // C: not its unit; the request passes at once.
        {
            CoverNet c('C');
            c.Push(request);
            c.core.Net().Net_ProcessGameMessages();
            EXPECT_TRUE(c.queue.IsEmpty());
            EXPECT_EQ(c.core.coreFlags & 0x20u, 0u);
            EXPECT_TRUE(c.log.Contains("process @00001 GMMRV_NM_COVER_REQ")) << c.log.Text();
            EXPECT_TRUE(SentOf(GMMRV_NM_ARENA_UNIT_STATE).empty());
        }

        // B: the decision is its player's; its queue holds meanwhile and
        // nobody acts for the arena.
        std::vector<uint8_t> answer;
        {
            CoverNet b('B');
            b.core.localTurn = false;
            b.Push(request);
            b.core.Net().Net_ProcessGameMessages();
            EXPECT_EQ(b.queue.GetCount(), 1u);
            EXPECT_NE(b.core.coreFlags & 0x20u, 0u);
            EXPECT_EQ(b.core.coverUnit, b.elf->id);
            EXPECT_TRUE(b.Recorded("AskCover"));
            EXPECT_FALSE(b.core.Net().Net_DecideLocalTurn());
            b.core.Net().Net_ProcessGameMessages();
            EXPECT_EQ(b.queue.GetCount(), 1u) << "still deciding";
            EXPECT_EQ(b.log.Count("process @00001 GMMRV_NM_COVER_REQ"), 1u) << "one line per message";
            b.core.Battle().FinishCover(accept);
            const auto answers = SentOf(GMMRV_NM_ARENA_UNIT_STATE);
            ASSERT_EQ(answers.size(), 1u);
            answer = answers[0];
            EXPECT_EQ(answer[32], accept ? 1 : 0);
            EXPECT_EQ(LoadU32LE(answer.data() + 33), 4u);
            b.core.Net().Net_ProcessGameMessages();
            EXPECT_TRUE(b.queue.IsEmpty());
            EXPECT_EQ(b.elf->spentCover, 0) << "B applies nothing of the cover itself";
            EXPECT_FALSE(b.Fatal()) << b.log.Text();
        }

        // A again, waiting; the answer arrives as a notice.
        std::vector<std::vector<uint8_t>> checks;
        int32_t elfSpent = 0, elfHp = 0, knightHp = 0;
        {
            CoverNet a('A');
            a.AskForCover();
            s_battleSent.clear();
            a.core.Net().Net_HandleMessage(GMMRV_NM_ARENA_UNIT_STATE, answer.data());
            EXPECT_EQ(a.core.coreFlags & 0x100u, 0u);
            EXPECT_TRUE(a.core.Net_IsLocalTurn()) << "A acts again";
            EXPECT_EQ(a.elf->spentCover, accept ? 1 : 0);
            EXPECT_EQ(a.knight->GetState() == MRV_STATE_ATTACK_AT_HEX, accept);
            // The strike and the turn's end happen on A; here the elf loses
            // hit points and the check goes out.
            a.elf->hp -= 3;
            elfSpent = a.elf->spentCover;
            elfHp = a.elf->hp;
            knightHp = a.knight->hp;
            a.core.Net().Net_SendUnitDataCheck(2);
            checks = SentOf(GMMRV_NM_ARENA_NEXT_UNIT);
            ASSERT_EQ(checks.size(), 1u);
            EXPECT_FALSE(a.Fatal()) << a.log.Text();
        }

        // B takes A's check after the hit the elf took there (an objects
        // sync stands for the strike's own commands here).
        {
            CoverNet b('B');
            b.core.localTurn = false;
            b.elf->hp = elfHp;
            StoreU32LE(checks[0].data() + 32, 2);
            b.Push(checks[0]);
            b.core.Net().Net_ProcessGameMessages();
            EXPECT_TRUE(b.queue.IsEmpty());
            EXPECT_EQ(b.elf->spentCover, elfSpent);
            EXPECT_EQ(b.elf->hp, elfHp);
            EXPECT_EQ(b.knight->hp, knightHp);
            EXPECT_EQ(b.log.Count("missmatch unit data"), 0u) << b.log.Text();
        }
    }
}

// A cover decision whose time runs out is declined, and a machine whose
// player lets the automatic play fight answers at once with a cover.
TEST(NetBattle, ACoverDecisionRunsOutOrIsTakenByTheAutomaticPlay)
{
    std::vector<uint8_t> request;
    {
        CoverNet a('A');
        a.AskForCover();
        request = SentOf(GMMRV_NM_COVER_REQ).at(0);
    }
    StoreU32LE(request.data() + 32, 1);
    {
        CoverNet b('B');
        b.core.localTurn = false;
        b.Push(request);
        b.core.Net().Net_ProcessGameMessages();
        ASSERT_NE(b.core.coreFlags & 0x20u, 0u);
        b.core.Net().Net_UpdateTimers(b.core.Net().battleTurnTime * 0.5f);
        EXPECT_TRUE(SentOf(GMMRV_NM_ARENA_UNIT_STATE).empty());
        b.core.Net().Net_UpdateTimers(b.core.Net().battleTurnTime * 0.6f);
        const auto answers = SentOf(GMMRV_NM_ARENA_UNIT_STATE);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0][32], 0) << "the time ran out: declined";
        b.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(b.queue.IsEmpty());
    }
    // The asking machine whose request nobody answers declines it itself
    // once the decision's time and a margin have passed, and acts again.
    {
        CoverNet a('A');
        a.AskForCover();
        a.core.Net().Net_UpdateTimers(a.core.Net().battleTurnTime);
        EXPECT_NE(a.core.coreFlags & 0x100u, 0u) << "still waiting";
        a.core.Net().Net_UpdateTimers(6.0f);
        EXPECT_EQ(a.core.coreFlags & 0x100u, 0u);
        EXPECT_TRUE(a.core.Net_IsLocalTurn());
        EXPECT_EQ(a.elf->spentCover, 0);
        EXPECT_TRUE(a.log.Contains("no answer to the cover request")) << a.log.Text();
    }
    {
        CoverNet b('B');
        b.core.localTurn = false;
        b.core.autoGameMode = true;
        b.Push(request);
        b.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(b.queue.IsEmpty());
        EXPECT_EQ(b.core.coreFlags & 0x20u, 0u);
        const auto answers = SentOf(GMMRV_NM_ARENA_UNIT_STATE);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0][32], 1);
        b.core.autoGameMode = false;
    }
}

// The acting machine announces its cover strike before the strike's
// commands: another machine takes the cover state with that unit, shows no
// hint here and goes on at once to the commands behind it.
TEST(NetBattle, TheCoverStrikeIsAnnouncedBeforeItsCommands)
{
    {
        CoverNet a('A');
        a.core.coverUnit = a.elf->id;
        EXPECT_TRUE(a.core.Net().Net_SendArenaCoverUnit());
        ASSERT_EQ(SentOf(GMMRV_NM_ARENA_COVER_UNIT).size(), 1u);
        EXPECT_EQ(LoadU32LE(SentOf(GMMRV_NM_ARENA_COVER_UNIT)[0].data() + 40), 4u);
        a.core.coverUnit = ZPUID();
    }
    CoverNet b('B');
    b.core.localTurn = false;
    NetPage* page = BuildArenaCoverUnitMessage(4);
    ASSERT_NE(page, nullptr);
    std::vector<uint8_t> m(page->data.get(), page->data.get() + LoadU32LE(page->data.get() + 4));
    NetPagePool::Global().ReleasePage(page);
    StoreU32LE(m.data() + 32, 1);
    b.Push(m);
    b.core.Net().Net_ProcessGameMessages();
    EXPECT_TRUE(b.queue.IsEmpty());
    EXPECT_EQ(b.core.Battle().arenaState, 3);
    EXPECT_FALSE(b.core.Battle().coverPending);
    EXPECT_TRUE(b.core.coverUnit.IsNull());
    EXPECT_EQ(b.log.Count("process @00001 GMMRV_NM_ARENA_COVER_UNIT"), 1u) << b.log.Text();
    EXPECT_FALSE(b.core.Net().Net_DecideLocalTurn()) << "the strike is still the acting machine's";
}

// Who acts in the arena while a cover state is on: nobody, whichever
// machine would act otherwise.
TEST(NetTurn, NoMachineActsInTheArenaWhileACoverIsDecided)
{
    struct Case
    {
        char machine;
        int32_t state;
        uint32_t flags;
        bool local;
    };
    const Case cases[] = {
        {'A', 2, 0, true},         {'A', 2, 0x100u, false}, {'A', 2, 0x20u, false},  {'A', 2, 0x220u, false},
        {'A', 0, 0x100u, false},   {'A', 3, 0, true},       {'B', 2, 0, false},      {'B', 2, 0x220u, false},
        {'B', 1, 0, true},         {'B', 1, 0x100u, false}, {'C', 2, 0x100u, false},
    };
    for (const Case& c : cases)
    {
        CoverNet net(c.machine);
        net.core.Battle().arenaState = c.state;
        net.core.coreFlags = (net.core.coreFlags & ~0x320u) | c.flags;
        EXPECT_EQ(net.core.Net().Net_DecideLocalTurn(), c.local)
            << c.machine << " state " << c.state << " flags " << std::hex << c.flags;
    }
}

// An attack the acting machine's unit starts in the arena goes to the
// others as PROCESSATTACK with the attacker's draws so far: each of them
// begins the same attack, holds its queue while it runs, and its strike
// leaves the target as the acting machine's did. A watching machine sends
// nothing.
TEST(NetBattle, AnAttackOfTheActingMachineIsStruckAlikeOnTheOthers)
{
    const auto prepare = [](CoverNet& net) {
        const_cast<MRVUNITDESC*>(net.descs.Find("knight"))->stats.stats[MRV_STAT_DMG] = 6;
        net.knight->statsDirty = true;
        net.knight->random.Sync(77);
        net.elf->hp = 40;
    };
    std::vector<uint8_t> attack;
    int32_t elfHp = 0;
    {
        CoverNet a('A');
        prepare(a);
        a.knight->StartAttack(a.elf->hex, true);
        const auto sent = SentOf(GMMRV_NM_UNIT_CMD_ID);
        ASSERT_EQ(sent.size(), 1u);
        attack = sent[0];
        EXPECT_EQ(LoadU32LE(attack.data() + 40), uint32_t(UNIT_CMD_PROCESSATTACK));
        EXPECT_EQ(LoadU32LE(attack.data() + 44), 1u);
        EXPECT_EQ(LoadU32LE(attack.data() + 56), uint32_t(a.elf->hex));
        EXPECT_EQ(LoadU32LE(attack.data() + 60), uint32_t(a.knight->random.GetDraws()));
        MESSAGE strike;
        a.knight->OnMessage("Strike", nullptr, strike);
        elfHp = a.elf->hp;
        EXPECT_LT(elfHp, 40) << "the blow struck";
    }
    {
        CoverNet b('B');
        b.core.localTurn = false;
        prepare(b);
        StoreU32LE(attack.data() + 32, 1);
        b.Push(attack);
        b.core.Net().Net_ProcessGameMessages();
        EXPECT_EQ(b.queue.GetCount(), 1u) << "the attack runs";
        EXPECT_EQ(b.knight->GetState(), uint32_t(MRV_STATE_ATTACK));
        EXPECT_TRUE(SentOf(GMMRV_NM_UNIT_CMD_ID).empty()) << "a machine that applies sends nothing";
        MESSAGE strike;
        b.knight->OnMessage("Strike", nullptr, strike);
        // The attack's end and the elf's reaction to the hit (played by the
        // units' frames, here taken as done).
        b.knight->ResetStates(false);
        b.elf->attackerRecords.clear();
        b.knight->attackerRecords.clear();
        b.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(b.queue.IsEmpty());
        EXPECT_EQ(b.elf->hp, elfHp);
        EXPECT_FALSE(b.Fatal()) << b.log.Text();
        // The elf's machine starting an attack of the knight on its own
        // (not the acting machine) sends nothing either.
        b.knight->StartAttack(b.elf->hex, true);
        EXPECT_TRUE(SentOf(GMMRV_NM_UNIT_CMD_ID).empty());
    }
}

// A skill the acting machine's unit spends in the arena (its use in this
// battle and its action points) is spent alike on the others, found there
// by the name the command carries; the unit check then finds no drift.
TEST(NetBattle, ASkillSpentOnTheActingMachineIsSpentOnTheOthers)
{
    const auto prepare = [](CoverNet& net) -> MRVSKILL& {
        MRVSKILL& bolt = net.AddSkill("skill_bolt");
        bolt.name = "Bolt";
        bolt.request_ap = 1;
        net.knight->skills.InitFromGrid(&net.AddGrid("g", {{&bolt, 0, 1, 0, 0}}));
        net.knight->statsDirty = true;
        return bolt;
    };
    std::vector<uint8_t> spent;
    uint32_t knightSum = 0;
    {
        CoverNet a('A');
        MRVSKILL& bolt = prepare(a);
        a.core.Actions().SpendSkill(*a.knight, &bolt);
        const auto sent = SentOf(GMMRV_NM_UNIT_CMD_ID);
        ASSERT_EQ(sent.size(), 1u);
        spent = sent[0];
        EXPECT_EQ(LoadU32LE(spent.data() + 40), uint32_t(UNIT_CMD_SPENT_SKILL));
        EXPECT_EQ(LoadU32LE(spent.data() + 56), 1u);
        knightSum = UnitCheckChecksum(*a.knight, nullptr);
    }
    CoverNet b('B');
    b.core.localTurn = false;
    prepare(b);
    const uint32_t before = UnitCheckChecksum(*b.knight, nullptr);
    EXPECT_NE(before, knightSum) << "the spending shows in the unit's save text";
    StoreU32LE(spent.data() + 32, 1);
    b.Push(spent);
    b.core.Net().Net_ProcessGameMessages();
    EXPECT_TRUE(b.queue.IsEmpty());
    EXPECT_TRUE(b.log.Contains("process @00001 GMMRV_NM_UNIT_CMD [SPENT_SKILL] for 'knight'")) << b.log.Text();
    EXPECT_EQ(UnitCheckChecksum(*b.knight, nullptr), knightSum);
    EXPECT_TRUE(SentOf(GMMRV_NM_UNIT_CMD_ID).empty());
}

// A potion drunk in the arena on the acting machine works alike on a
// machine that only watches the battle: the effect's caster side comes from
// the arena's active unit, which every machine shares, not from a unit
// selected on that machine (a watcher has none).
TEST(NetBattle, AnItemUsedOnTheActingMachineWorksAlikeOnAWatchingMachine)
{
    TempDir folder;
    folder.Write("Heal.effect", "effect Heal { heal 30 }");
    gmMRVEffectManager effects;
    effects.ReadProfiles(folder.Path().c_str());
    ScopedGlobal<gmMRVEffectManager> useEffects{g_effectManager, &effects};
    const auto prepare = [&effects](CoverNet& net) {
        MRVITEM& potion = net.AddItem("potion_heal", MRV_ITEM_POTION);
        potion.game_effect = effects.FindProfile("Heal");
        net.knight->AddItem("potion_heal", 2, nullptr);
        net.knight->SetArenaMode(1);
        net.knight->hp = 5;
    };
    std::vector<uint8_t> use;
    uint32_t knightSum = 0;
    int32_t knightHp = 0;
    {
        CoverNet a('A');
        prepare(a);
        a.core.activeUnit = a.knight->id;
        ASSERT_TRUE(a.knight->UseItemByName("potion_heal", a.knight, a.knight, a.knight, false));
        const auto sent = SentOf(GMMRV_NM_UNIT_CMD_ID);
        ASSERT_EQ(sent.size(), 1u);
        use = sent[0];
        EXPECT_EQ(LoadU32LE(use.data() + 40), uint32_t(UNIT_CMD_USEITEM));
        knightHp = a.knight->hp;
        EXPECT_GT(knightHp, 5) << "the potion healed";
        knightSum = UnitCheckChecksum(*a.knight, nullptr);
    }
    CoverNet c('C');
    c.core.localTurn = false;
    prepare(c);
    ASSERT_TRUE(c.core.activeUnit.IsNull()) << "nothing is selected on the watching machine";
    StoreU32LE(use.data() + 32, 1);
    c.Push(use);
    c.core.Net().Net_ProcessGameMessages();
    EXPECT_TRUE(c.queue.IsEmpty());
    EXPECT_TRUE(c.log.Contains("process @00001 GMMRV_NM_UNIT_CMD [USEITEM] for 'knight'")) << c.log.Text();
    EXPECT_FALSE(c.log.Contains("could not be used here")) << c.log.Text();
    EXPECT_EQ(c.knight->hp, knightHp);
    EXPECT_EQ(c.knight->CountItem("potion_heal"), 1);
    EXPECT_EQ(UnitCheckChecksum(*c.knight, nullptr), knightSum);
    EXPECT_FALSE(c.Fatal()) << c.log.Text();
}

// A unit that leaves the battle on the acting machine (the computer's
// retreat, the HUD's retreat button) leaves it on the others: the retreat
// goes out as its own command and the unit check then finds no drift.
TEST(NetBattle, ARetreatOnTheActingMachineIsARetreatOnTheOthers)
{
    std::vector<uint8_t> retreat;
    uint32_t knightSum = 0;
    {
        CoverNet a('A');
        a.knight->EndOutBattle();
        const auto sent = SentOf(GMMRV_NM_UNIT_CMD_ID);
        ASSERT_EQ(sent.size(), 1u);
        retreat = sent[0];
        EXPECT_EQ(LoadU32LE(retreat.data() + 40), uint32_t(UNIT_CMD_RETREAT));
        EXPECT_EQ(LoadU32LE(retreat.data() + 44), 1u);
        EXPECT_EQ(retreat.size(), 56u);
        knightSum = UnitCheckChecksum(*a.knight, nullptr);
    }
    CoverNet b('B');
    b.core.localTurn = false;
    EXPECT_NE(UnitCheckChecksum(*b.knight, nullptr), knightSum) << "the retreat shows in the unit's save text";
    StoreU32LE(retreat.data() + 32, 1);
    b.Push(retreat);
    b.core.Net().Net_ProcessGameMessages();
    EXPECT_TRUE(b.queue.IsEmpty());
    EXPECT_TRUE(b.log.Contains("process @00001 GMMRV_NM_UNIT_CMD [RETREAT] for 'knight'")) << b.log.Text();
    EXPECT_EQ(UnitCheckChecksum(*b.knight, nullptr), knightSum);
    EXPECT_EQ(b.knight->GetState(), uint32_t(MRV_STATE_FINISHED));
    EXPECT_TRUE(SentOf(GMMRV_NM_UNIT_CMD_ID).empty()) << "a machine that applies sends nothing";
    EXPECT_FALSE(b.Fatal()) << b.log.Text();
}

// A unit the acting machine made since the last sync (a unit hired into a
// party) reaches the other machines before the party that now holds it:
// there the party is the same and the unit check finds no drift.
TEST(NetBattle, AUnitHiredIntoAPartyIsMadeOnEveryMachine)
{
    std::vector<std::vector<uint8_t>> sent;
    uint32_t knightSum = 0;
    {
        BattleNet acting;
        acting.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        MRVUNIT* hired = acting.knight->NewPartyMember("archer");
        ASSERT_NE(hired, nullptr);
        EXPECT_EQ(hired->networkId, -1);
        acting.core.Net_MarkObjectChanged(acting.knight->id);
        acting.core.Net_MarkObjectChanged(hired->id);
        acting.core.Net_SendObjectsSync();
        EXPECT_EQ(hired->networkId, 6);
        EXPECT_FALSE(acting.log.Contains("has no network id")) << acting.log.Text();
        sent = s_battleSent;
        knightSum = UnitCheckChecksum(*acting.knight, nullptr);
        acting.made.push_back(hired->id);
        acting.knight->DisbandParty(false);
    }
    // The unit is made before any sync that names it.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(LoadU32LE(sent[0].data()), GMMRV_NM_MAKE_UNIT);
    EXPECT_EQ(LoadU32LE(sent[0].data() + 40), 6u);
    EXPECT_EQ(LoadU32LE(sent[0].data() + 56), 1u) << "in the knight's party";

    BattleNet other;
    other.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    other.core.localTurn = false;
    uint32_t sequence = 0;
    for (std::vector<uint8_t> m : sent)
    {
        StoreU32LE(m.data() + 32, ++sequence);
        other.Push(m);
    }
    other.core.Net().Net_ProcessGameMessages();
    EXPECT_TRUE(other.queue.IsEmpty());
    EXPECT_FALSE(other.Fatal()) << other.log.Text();
    MRVUNIT* made = other.core.Net().Net_FindUnit(6);
    ASSERT_NE(made, nullptr);
    other.made.push_back(made->id);
    EXPECT_TRUE(other.knight->IsInParty(made->id));
    EXPECT_EQ(UnitCheckChecksum(*other.knight, nullptr), knightSum);
}

// The first turn's message carries every side's save text and the land
// layers: another machine takes both before the turn begins; a side record
// that does not read refuses the whole message.
TEST(NetMission, TheFirstTurnCarriesTheSidesAndTheLandLayers)
{
    BattleNet net;
    GMMRV_LOGIC_MAP& land = net.core.worldScene.LogicMap;
    land.hexCount = 30;
    land.width = 6;
    land.height = 5;
    for (int32_t race : {1, 2})
    {
        land.layers.push_back(std::make_unique<MRVRACELAYER>());
        land.layers.back()->race = race;
        for (int i = 0; i < 30; ++i)
            land.layers.back()->strength.Add(uint8_t(race * 10 + i % 3));
    }
    MRV_PLAYSIDE* elves = net.core.worldScene.FindPlaySide(RaceKeys[2]);
    ASSERT_NE(elves, nullptr);
    elves->resources[0].amount = 500;
    net.core.playerRaceName = RaceKeys[1];
    net.core.Net().Net_SendStartTurn(99);
    auto sent = SentOf(GMMRV_NM_MISSION_START_TURN);
    ASSERT_EQ(sent.size(), 1u);
    std::vector<uint8_t> m = sent[0];
    uint32_t count = 0, first = 0;
    ASSERT_TRUE(ReadMessageArray(m.data(), uint32_t(m.size()), 60, 12, count, first));
    EXPECT_EQ(count, 4u);
    ASSERT_TRUE(ReadMessageArray(m.data(), uint32_t(m.size()), 68, 8, count, first));
    EXPECT_EQ(count, 2u);

    // The other machine: its sides and land differ until the message.
    elves->resources[0].amount = 1;
    for (auto& layer : land.layers)
        for (uint32_t i = 0; i < layer->strength.GetCount(); ++i)
            layer->strength[i] = 0;
    net.core.localTurn = false;
    StoreU32LE(m.data() + 32, 1);
    net.Push(m);
    net.core.Net().Net_ProcessGameMessages();
    EXPECT_FALSE(net.Fatal()) << net.log.Text();
    EXPECT_EQ(elves->resources[0].amount, 500);
    EXPECT_EQ(land.layers[0]->strength[4], 11);
    EXPECT_EQ(land.layers[1]->strength[5], 22);
    EXPECT_EQ(net.core.turnNumber, 0);

    // A side record of another kind, or whose text leaves the message.
    for (const uint32_t poke : {0u, 1u})
    {
        BattleNet other;
        other.core.playerRaceName = RaceKeys[1];
        other.core.Net().Net_SendStartTurn(5);
        std::vector<uint8_t> bad = SentOf(GMMRV_NM_MISSION_START_TURN).back();
        uint32_t sides = 0, at = 0;
        ASSERT_TRUE(ReadMessageArray(bad.data(), uint32_t(bad.size()), 60, 12, sides, at));
        if (poke == 0)
            StoreU32LE(bad.data() + at, 1);
        else
            StoreU32LE(bad.data() + at + 8, 100000);
        StoreU32LE(bad.data() + 32, 1);
        other.core.localTurn = false;
        other.Push(bad);
        other.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(other.log.Contains("side record 0 does not read")) << poke;
        EXPECT_TRUE(other.Fatal()) << poke;
    }
}

// The end of a battle over the network. The acting machine finishes its
// battle: the battle's end goes out, then the surviving fighters as they
// are now and the fallen taken off the map, and it leaves the arena
// reporting so (and waits for the others). Another machine still in the
// arena takes the same messages in order: the battle's end finishes its
// arena and holds the queue until this machine is out; then it keeps the
// acting machine's hit points and loses the same fallen unit.
struct BattleEndNet : BattleNet
{
    // Both machines stand in the arena of knight (with his party) against
    // the demon.
    void EnterArena()
    {
        core.gameMode = MRV_GAME_MODE_ARENA;
        core.Battle().arenaState = 2;
        core.Battle().noEndScreens = true;
        core.Battle().battleLeaders[0] = knight->id;
        core.Battle().battleLeaders[1] = demon->id;
        for (MRVUNIT* leader : {knight, elf, demon})
            if (core.worldScene.Units.Find(leader->id) < 0)
                core.worldScene.Units.Add(leader->id);
        for (MRVUNIT* unit : {knight, squire, archer, demon})
        {
            CoreBattle::ArenaWorldPlace place;
            place.unit = unit->id;
            place.hex = unit->hex;
            core.Battle().arenaWorldPlaces.push_back(place);
        }
    }
};

TEST(NetBattle, TheBattleEndTravelsAndEveryMachineKeepsTheActingMachinesResult)
{
    std::vector<std::vector<uint8_t>> sent;
    int32_t knightHp = 0, squireHp = 0;
    {
        BattleEndNet acting;
        acting.EnterArena();
        acting.knight->hp = 3;
        acting.squire->hp = 1;
        acting.demon->hp = 0;
        knightHp = acting.knight->hp;
        squireHp = acting.squire->hp;
        acting.core.battleFinishState = 1;
        EXPECT_FALSE(acting.core.Battle().RunBattleEnd(RaceKeys[1]));
        EXPECT_EQ(acting.core.gameMode, MRV_GAME_MODE_WORLD_MAP);
        EXPECT_TRUE(acting.core.Net().netWaitingPlayers) << "it waits for the others to leave the arena";
        EXPECT_EQ(MRVUNIT::FromId(acting.made[4]), nullptr) << "the fallen leader is off the map";
        EXPECT_FALSE(acting.Fatal()) << acting.log.Text();
        sent = s_battleSent;
    }
    // In order: the battle's end first, every survivor's state behind it.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(LoadU32LE(sent[0].data()), GMMRV_NM_BATTLE_END);
    EXPECT_EQ(LoadU32LE(sent[0].data() + 4), 40u);
    std::vector<uint32_t> synced;
    bool cleanup = false;
    for (size_t i = 1; i < sent.size(); ++i)
    {
        const uint32_t id = LoadU32LE(sent[i].data());
        EXPECT_NE(id, GMMRV_NM_BATTLE_END) << "one battle end only";
        if (id == GMMRV_NM_OBJECTS_SYNC && LoadU32LE(sent[i].data() + 40) == 1)
            synced.push_back(LoadU32LE(sent[i].data() + 44));
        cleanup = cleanup || id == GMMRV_NM_CLEANUP_DEAD_UNITS;
    }
    EXPECT_TRUE(cleanup);
    for (uint32_t netId : {1u, 2u, 3u})
        EXPECT_NE(std::find(synced.begin(), synced.end(), netId), synced.end()) << netId;
    EXPECT_EQ(std::find(synced.begin(), synced.end(), 5u), synced.end()) << "the fallen demon is not sent";

    // Another machine, still fighting with full hit points.
    BattleEndNet other;
    other.EnterArena();
    other.core.localTurn = false;
    const int32_t fullHp = other.knight->hp;
    ASSERT_NE(fullHp, knightHp);
    uint32_t sequence = 0;
    for (std::vector<uint8_t> m : sent)
    {
        StoreU32LE(m.data() + 32, ++sequence);
        other.Push(m);
    }
    other.core.Net().Net_ProcessGameMessages();
    EXPECT_EQ(other.queue.GetCount(), sent.size()) << "the end waits while the arena is open";
    EXPECT_EQ(other.core.Battle().arenaState, 6);
    EXPECT_EQ(other.knight->hp, fullHp);
    EXPECT_TRUE(other.log.Contains("Battle end from the acting machine"));
    // The arena's frame finishes the battle here and leaves the arena.
    other.core.Battle().UpdateArenaBattle();
    EXPECT_EQ(other.core.gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_TRUE(other.core.Net().netWaitingPlayers);
    bool out = false;
    for (const CoreRecord& r : TraceOf(other.core).GetRecords())
        out = out || r.operation == "Net_SendArenaOut";
    EXPECT_TRUE(out);
    EXPECT_TRUE(SentOf(GMMRV_NM_BATTLE_END).empty()) << "only the acting machine sends the end";
    for (int frame = 0; frame < 4 && !other.queue.IsEmpty(); ++frame)
        other.core.Net().Net_ProcessGameMessages();
    EXPECT_TRUE(other.queue.IsEmpty());
    EXPECT_FALSE(other.Fatal()) << other.log.Text();
    EXPECT_EQ(other.knight->hp, knightHp);
    EXPECT_EQ(other.squire->hp, squireHp);
    EXPECT_EQ(MRVUNIT::FromId(other.made[4]), nullptr);
}

} // namespace
