// Numbered game messages are taken only when the machine that sent them may
// send them now: the transport's peer is the sender, a sender field naming
// another machine or a machine that plays no side is refused by the lobby,
// and the game's answer refuses a machine that does not act. A refused
// message takes no number, so the acting machine's message of that number is
// the one applied, on every machine alike.

#include "base/binary_io.h"
#include "game-scene/scene_test_support.h"
#include "game/units/gmMRVPlaySide.h"
#include "kit/net_lobby_session.h"
#include "net/zp_net_game_stream.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace game_origin_test {

constexpr uint64_t kAnna = 0x0110000100000061ull;
constexpr uint64_t kBert = 0x0110000100000062ull;
constexpr uint64_t kCarl = 0x0110000100000063ull;
constexpr uint64_t kMain = 0x0110000100000064ull;

std::vector<uint8_t> Numbered(uint32_t id, uint32_t size, uint32_t number, uint64_t sender)
{
    std::vector<uint8_t> message(size, 0);
    StoreU32LE(message.data(), id);
    StoreU32LE(message.data() + 4, size);
    StoreU64LE(message.data() + 16, sender);
    StoreU32LE(message.data() + 32, number);
    return message;
}

// ---------------------------------------------------------------- the stream

// One machine's stream with a stand-in for its game: anna acts; the game can
// tell only once everything stored is applied (as the game core does).
struct StreamMachine
{
    GameMessageStream stream;
    std::vector<std::string> applied;
    std::vector<std::string> replay;

    StreamMachine()
    {
        stream.verifier = [this](uint64_t origin, const uint8_t*) {
            if (!stream.processing.IsEmpty())
                return GameMessageStream::Verdict::Later;
            return origin == kAnna ? GameMessageStream::Verdict::Accept : GameMessageStream::Verdict::Refuse;
        };
        stream.onStored = [this](const uint8_t* message) { replay.push_back(Name(message)); };
    }
    static std::string Name(const uint8_t* message)
    {
        return std::string(LoadU64LE(message + 16) == kAnna ? "A" : "X") + std::to_string(LoadU32LE(message + 32));
    }
    // "A3": anna's message 3; "X3": carl's (another player's) message 3.
    void Arrive(const std::string& word)
    {
        const uint64_t origin = word[0] == 'A' ? kAnna : kCarl;
        const uint32_t number = uint32_t(std::stoul(word.substr(1)));
        std::vector<uint8_t> message = Numbered(GMMRV_NM_MAKE_UNIT, NM_MAKE_UNIT_SIZE, number, origin);
        stream.Arrive(message.data(), nullptr, origin);
    }
    // The game applies what is stored: each head whose sender the game
    // names, the others refused.
    void Apply()
    {
        while (!stream.processing.IsEmpty())
        {
            const uint8_t* head = stream.processing.MessageAt(0);
            uint64_t origin = 0;
            bool checked = true;
            ASSERT_TRUE(stream.StoredOrigin(LoadU32LE(head + 32), origin, checked));
            if (!checked && origin != kAnna)
            {
                stream.RefuseHead();
                continue;
            }
            stream.Accept(head);
            applied.push_back(Name(head));
            stream.processing.RemoveHead();
        }
    }
    void Run(const std::string& script)
    {
        std::istringstream in(script);
        for (std::string word; in >> word;)
            if (word == "apply")
                Apply();
            else
                Arrive(word);
    }
};

TEST(GameMessageOrigin, OnlyTheActingMachinesMessagesAreAppliedAndTakeTheirNumbers)
{
    struct Case
    {
        const char* name;
        const char* script;
        const char* applied;
        uint32_t last;
    };
    const Case cases[] = {
        {"refused on arrival once everything is applied", "A1 apply X2 A2 apply", "A1 A2", 2},
        {"stored before the game could tell, then the acting machine's copy", "A1 X2 A2 apply", "A1 A2", 2},
        {"the acting machine's copy first, the other one is no rival once taken", "A1 apply A2 X2 apply", "A1 A2",
         2},
        {"refused with nothing of the acting machine yet: the number is open again", "X1 X2 apply A1 A2 apply",
         "A1 A2", 2},
        {"held ahead of a gap, refused once the gap is filled", "A1 apply X3 A2 apply A3 apply", "A1 A2 A3", 3},
        {"only another machine's messages: nothing is taken", "X1 X2 X3 apply", "", 0},
    };
    for (const Case& c : cases)
    {
        StreamMachine machine;
        machine.Run(c.script);
        std::string applied;
        for (const std::string& name : machine.applied)
            applied += (applied.empty() ? "" : " ") + name;
        EXPECT_EQ(applied, c.applied) << c.name;
        // The replay file takes what was applied, in order, and nothing else.
        EXPECT_EQ(machine.replay, machine.applied) << c.name;
        EXPECT_EQ(machine.stream.lastSequence, c.last) << c.name;
        uint32_t first = 0, last = 0;
        machine.stream.HistoryRange(first, last);
        EXPECT_EQ(last, c.last) << c.name;
        for (uint32_t at = 0; at < machine.stream.history.GetUsedBytes(); at = machine.stream.history.NextRecord(at))
            EXPECT_EQ(LoadU64LE(machine.stream.history.MessageAt(at) + 16), kAnna) << c.name;
        // Nothing of the refused machine is left waiting.
        EXPECT_EQ(machine.stream.WaitingCount(kAnna), 0u) << c.name;
        EXPECT_TRUE(machine.stream.outOfOrder.empty() || c.last == 0) << c.name;
    }
}

TEST(GameMessageOrigin, WhatAMachineMayHaveWaitingInTheStreamIsBounded)
{
    struct Case
    {
        const char* name;
        uint32_t first, count, size;
        uint32_t waiting;
    };
    const Case cases[] = {
        {"more messages than may wait", 2, STREAM_HELD_MAX_MESSAGES + 50, 72, STREAM_HELD_MAX_MESSAGES},
        {"too far ahead", STREAM_HELD_MAX_AHEAD + 2, 20, 72, 0},
        {"more bytes than may wait", 2, 40, 1u << 20, uint32_t(STREAM_HELD_MAX_BYTES / (1u << 20))},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        GameMessageStream stream;
        for (uint32_t i = 0; i < c.count; ++i)
        {
            std::vector<uint8_t> message = Numbered(GMMRV_NM_OBJECTS_SYNC, c.size, c.first + i, kCarl);
            stream.Arrive(message.data(), nullptr, kCarl);
        }
        EXPECT_EQ(stream.WaitingCount(kCarl), c.waiting) << c.name;
        EXPECT_EQ(stream.outOfOrder.size(), c.waiting) << c.name;
        EXPECT_EQ(log.Count("dropped numbered message"), 1u) << c.name;
        // The others' messages still arrive and are stored.
        std::vector<uint8_t> one = Numbered(GMMRV_NM_OBJECTS_SYNC, 72, 1, kAnna);
        EXPECT_TRUE(stream.Arrive(one.data(), nullptr, kAnna)) << c.name;
        EXPECT_GE(stream.lastSequence, 1u) << c.name;
    }
}

// ---------------------------------------------------------------- lobbies on the hub

// The stream's digest with the transport's numbers left out (the acting
// machine keeps its messages before the transport numbers them per peer).
std::string StreamDigest(const NetMessageQueue& history)
{
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t at = 0; at < history.GetUsedBytes(); at = history.NextRecord(at))
    {
        const uint8_t* record = history.MessageAt(at);
        std::vector<uint8_t> message(record, record + LoadU32LE(record + 4));
        StoreU32LE(message.data() + 8, 0);
        message[25] = 0;
        for (uint8_t byte : message)
            hash = (hash ^ byte) * 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

// The acting user of the session test, as the hub numbers it.
uint64_t s_acting = 0;

TEST(GameMessageOrigin, ForgedAndOutOfTurnMessagesAreRefusedOnEveryMachineAndPlayGoesOn)
{
    struct Case
    {
        const char* name;
        // Sent to both honest machines; %s names the target.
        const char* forge;
        const char* refusal;
    };
    const Case cases[] = {
        {"a third user in a player's name", "forge carl %s 3 anna", "it names another sender"},
        {"a third user in its own name", "forge carl %s 3", "its sender plays no side of this game"},
        {"a player who does not act", "forge bert %s 3 bert", "not sent by the machine that acts"},
        {"a player in the acting player's name", "forge bert %s 3 anna", "it names another sender"},
    };
    for (const Case& c : cases)
    {
        const float delay = NetworkStartDelay;
        NetworkStartDelay = 1.f;
        LogCapture log;
        std::vector<std::string> lines;
        std::unique_ptr<LobbySessionDriver> session =
            MakeLobbySession({}, [&](const std::string& line) { lines.push_back(line); });
        std::string error;
        for (const char* line : {"catalogue duel empire,elves", "user anna", "user bert", "user carl",
                                 "create anna duel", "join bert", "ready bert", "start anna", "wait 2"})
            ASSERT_TRUE(session->Line(line, error)) << line << ": " << error;
        MissionLobby* anna = session->LobbyOf("anna");
        MissionLobby* bert = session->LobbyOf("bert");
        ASSERT_TRUE(anna && bert);
        // The game of each machine: anna acts.
        s_acting = session->IdOf("anna");
        for (MissionLobby* lobby : {anna, bert})
            lobby->GetRoom().stream.verifier = [](uint64_t origin, const uint8_t*) {
                return origin == s_acting ? GameMessageStream::Verdict::Accept : GameMessageStream::Verdict::Refuse;
            };
        ASSERT_TRUE(session->Line("game anna 2", error)) << error;
        // bert plays no part in sending: its messages to anna come as a
        // player's, carl is a hub user outside the lobby.
        for (const char* target : {"anna", "bert"})
        {
            if (std::string(c.forge).find("bert %s") != std::string::npos && std::string(target) == "bert")
                continue;
            char line[64];
            std::snprintf(line, sizeof line, c.forge, target);
            ASSERT_TRUE(session->Line(line, error)) << line << ": " << error;
        }
        const size_t targets = std::string(c.forge).find("bert %s") != std::string::npos ? 1u : 2u;
        EXPECT_EQ(log.Count(std::string("GMMRV_NM_MAKE_UNIT from [")), targets) << c.name << log.Text();
        EXPECT_EQ(log.Count(c.refusal), targets) << c.name;
        // Play goes on: the acting machine's next messages take the numbers
        // the forged one did not.
        ASSERT_TRUE(session->Line("game anna 2", error)) << error;
        EXPECT_EQ(anna->GetLastSequence(), 4u) << c.name;
        EXPECT_EQ(bert->GetLastSequence(), 4u) << c.name;
        std::vector<uint32_t> stored;
        const NetMessageQueue& processing = bert->GetRoom().stream.processing;
        for (uint32_t at = 0; at < processing.GetUsedBytes(); at = processing.NextRecord(at))
        {
            stored.push_back(LoadU32LE(processing.MessageAt(at) + 32));
            EXPECT_EQ(LoadU32LE(processing.MessageAt(at)), uint32_t(GMMRV_NM_MISSION_START_TURN)) << c.name;
        }
        EXPECT_EQ(stored, (std::vector<uint32_t>{1, 2, 3, 4})) << c.name;
        EXPECT_EQ(StreamDigest(anna->GetRoom().stream.history), StreamDigest(bert->GetRoom().stream.history))
            << c.name;
        NetworkStartDelay = delay;
    }
}

// ---------------------------------------------------------------- the game core

// A network game seen from this machine: the local human plays "empire",
// bert "elves", "legions" and "dwarves" are computer sides played by the
// main machine; a leader of each.
struct OriginNet : SceneWorld
{
    OriginNet()
    {
        map.SetSize(6, 5);
        core.worldScene.hexmap = &map;
        core.networkGame = 1;
        core.localTurn = false;
        core.Net().netFatalBoxOpen = true;
        AddSide(RaceKeys[0], 0, 0);
        AddSide(RaceKeys[1], 1, 0);
        AddSide(RaceKeys[2], 2, 0);
        AddSide(RaceKeys[3], 0, 0);
        AddSide(RaceKeys[4], 0, 0);
        knight = &Make("knight", "knight", RaceKeys[1], 7);
        elf = &Make("elf", "elf", RaceKeys[2], 8);
        demon = &Make("demon", "demon", RaceKeys[3], 9);
        golem = &Make("golem", "golem", RaceKeys[4], 10);
        for (MRVUNIT* unit : {knight, elf, demon, golem})
        {
            core.Net().Net_AddNetUnit(unit->id, false, false);
            made.push_back(unit->id);
        }
        core.Net().netPlayers.plays = [](const MRV_PLAYSIDE& side, uint64_t machine) {
            return machine == kBert && side.raceName.EqualNoCase(RaceKeys[2]);
        };
        core.Net().netPlayers.gone = [this](const MRV_PLAYSIDE&) { return bertGone; };
        core.Net().netPlayers.isMain = [](uint64_t machine) { return machine == kMain; };
    }
    ~OriginNet()
    {
        core.Net().netQueue = nullptr;
        core.Net().netStream = nullptr;
        core.Battle().battle.attacker = nullptr;
        core.Battle().battle.defender = nullptr;
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
        for (const ZPUID& id : made)
            delete MRVUNIT::FromId(id);
    }

    LogCapture log;
    ZPHexmap map;
    std::vector<ZPUID> made;
    MRVUNIT* knight = nullptr;
    MRVUNIT* elf = nullptr;
    MRVUNIT* demon = nullptr;
    MRVUNIT* golem = nullptr;
    bool bertGone = false;
};

TEST(GameMessageOrigin, TheMachineThatMaySendIsTheOneTheRuleOfTheActingMachineNames)
{
    struct Case
    {
        const char* name;
        const char* current;  // the world map's acting side ("" none)
        const char* neutrals; // the side that ended the round
        const char* first;    // the mission's first side
        uint64_t last;        // the machine applied last
        bool gone;            // bert's player has gone
        uint64_t machine;
        bool acts;
    };
    const Case cases[] = {
        {"the local human's turn", "empire", "", "", 0, false, kBert, false},
        {"the local human's turn, the main machine", "empire", "", "", 0, false, kMain, false},
        {"bert's turn", "elves", "", "", 0, false, kBert, true},
        {"bert's turn, the main machine", "elves", "", "", 0, false, kMain, false},
        {"bert's turn, a third machine", "elves", "", "", 0, false, kCarl, false},
        {"bert's turn, bert gone: the main machine", "elves", "", "", 0, true, kMain, true},
        {"a computer side's turn", "legions", "", "", 0, false, kMain, true},
        {"a computer side's turn, a player", "legions", "", "", 0, false, kBert, false},
        {"the neutrals after bert's round end", "neutral", "elves", "", 0, false, kBert, true},
        {"the neutrals after bert's round end, the main machine", "neutral", "elves", "", 0, false, kMain, false},
        {"the neutrals after a computer side's round end", "neutral", "legions", "", 0, false, kMain, true},
        {"the neutrals after a computer side's round end, a player", "neutral", "legions", "", 0, false, kBert,
         false},
        {"the machine applied last goes on", "elves", "", "", kCarl, false, kCarl, true},
        {"before the first turn: the first side's machine", "", "", "elves", 0, false, kBert, true},
        {"before the first turn: another one", "", "", "elves", 0, false, kMain, false},
    };
    for (const Case& c : cases)
    {
        OriginNet net;
        net.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        net.core.worldScene.CurrentSide = c.current;
        net.core.Net().netNeutralsSide = c.neutrals;
        net.core.Net().netFirstSide = c.first;
        net.core.Net().netLastOrigin = c.last;
        net.bertGone = c.gone;
        EXPECT_EQ(net.core.Net().Net_OriginActs(c.machine), c.acts) << c.name;
    }
}

TEST(GameMessageOrigin, InABattleTheMachinePlayingTheBannerOrTheActiveUnitMaySend)
{
    struct Case
    {
        const char* name;
        int attacker, defender; // 0 knight, 1 elf, 2 demon, 3 golem
        int32_t state;
        int active; // -1 none
        uint64_t machine;
        bool acts;
    };
    const Case cases[] = {
        {"the local human's banner", 0, 1, 0, -1, kBert, false},
        {"bert's banner", 0, 1, 1, -1, kBert, true},
        {"bert's unit", 0, 1, 2, 1, kBert, true},
        {"the local human's unit", 0, 1, 2, 0, kBert, false},
        {"bert's unit, the main machine", 0, 1, 2, 1, kMain, false},
        {"a computer's unit against bert: bert plays it", 1, 2, 2, 2, kBert, true},
        {"a computer's unit against bert, the main machine", 1, 2, 2, 2, kMain, false},
        {"a computer's unit against the local human, the main machine", 0, 2, 2, 2, kMain, false},
        {"two computer sides: the main machine", 2, 3, 2, 3, kMain, true},
        {"two computer sides, a player", 2, 3, 2, 3, kBert, false},
    };
    for (const Case& c : cases)
    {
        OriginNet net;
        MRVUNIT* units[] = {net.knight, net.elf, net.demon, net.golem};
        net.core.gameMode = MRV_GAME_MODE_ARENA;
        net.core.Battle().battle.attacker = units[c.attacker];
        net.core.Battle().battle.defender = units[c.defender];
        net.core.arenaScene.PlayerBannerSide = units[c.attacker]->side;
        net.core.arenaScene.EnemyBannerSide = units[c.defender]->side;
        net.core.Battle().arenaState = c.state;
        net.core.arenaScene.SetActiveUnitId(c.active >= 0 ? units[c.active]->id : ZPUID());
        EXPECT_EQ(net.core.Net().Net_OriginActs(c.machine), c.acts) << c.name;
    }
}

// bert's turn: a unit made by carl's machine was stored before this machine
// could tell; the game takes it off and applies bert's message of that
// number (or, with none yet, the next one bert sends). It is never made.
TEST(GameMessageOrigin, AMessageOfAMachineThatDoesNotActIsNeverAppliedAndItsNumberGoesToTheActingOne)
{
    for (const bool rival : {true, false})
    {
        OriginNet net;
        net.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        net.core.worldScene.CurrentSide = RaceKeys[2];
        GameMessageStream stream;
        // This machine is behind: every arrival waits for the game's answer.
        stream.verifier = [](uint64_t, const uint8_t*) { return GameMessageStream::Verdict::Later; };
        std::vector<std::string> replay;
        stream.onStored = [&](const uint8_t* message) { replay.push_back(std::to_string(LoadU32LE(message))); };
        net.core.Net().netStream = &stream;
        net.core.Net().netQueue = &stream.processing;
        const auto defend = [&](uint32_t number) {
            std::vector<uint8_t> m = Numbered(GMMRV_NM_UNIT_CMD_ID, 56, number, kBert);
            StoreU32LE(m.data() + 40, UNIT_CMD_DEFEND);
            StoreU32LE(m.data() + 44, uint32_t(net.elf->networkId));
            stream.Arrive(m.data(), nullptr, kBert);
        };
        std::vector<uint8_t> forged = Numbered(GMMRV_NM_MAKE_UNIT, NM_MAKE_UNIT_SIZE, 1, kCarl);
        StoreU32LE(forged.data() + 40, 42);
        stream.Arrive(forged.data(), nullptr, kCarl);
        if (rival)
            defend(1);
        for (int frame = 0; frame < 3; ++frame)
            net.core.Net().Net_ProcessGameMessages();
        EXPECT_EQ(net.log.Count("refused game message @00001 GMMRV_NM_MAKE_UNIT from [" + std::to_string(kCarl) +
                                "]: not sent by the machine that acts"),
                  1u)
            << net.log.Text();
        EXPECT_FALSE(net.log.Contains("process @00001 GMMRV_NM_MAKE_UNIT"));
        EXPECT_FALSE(net.log.Contains("Net_MakeUnit"));
        EXPECT_FALSE(net.log.Contains("Fatal for net game"));
        EXPECT_NE(net.core.networkGame, 0);
        EXPECT_EQ(stream.lastSequence, rival ? 1u : 0u);
        if (!rival)
            defend(1);
        defend(2);
        for (int frame = 0; frame < 3; ++frame)
            net.core.Net().Net_ProcessGameMessages();
        EXPECT_EQ(net.log.Count("GMMRV_NM_UNIT_CMD [DEFEND] for 'elf'"), 2u) << rival;
        EXPECT_EQ(stream.lastSequence, 2u);
        EXPECT_TRUE(stream.processing.IsEmpty());
        EXPECT_EQ(net.core.Net().netLastOrigin, kBert);
        // The replay keeps what was applied: bert's two commands.
        EXPECT_EQ(replay, (std::vector<std::string>{"11000", "11000"})) << rival;
    }
}

// A machine that loaded a game state knows nothing of who sent what before
// it: the history the peer it asked serves is taken in that peer's word (the
// session takes a resend from no other peer).
TEST(GameMessageOrigin, AResendFromTheHistoryIsTakenInTheWordOfThePeerThatServesIt)
{
    for (const bool resend : {true, false})
    {
        OriginNet net;
        net.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        net.core.worldScene.CurrentSide = RaceKeys[2];
        GameMessageStream stream;
        stream.verifier = [](uint64_t, const uint8_t*) { return GameMessageStream::Verdict::Later; };
        net.core.Net().netStream = &stream;
        net.core.Net().netQueue = &stream.processing;
        // The battle's last command of carl's machine, which the state did
        // not hold yet.
        std::vector<uint8_t> m = Numbered(GMMRV_NM_UNIT_CMD_ID, 56, 1, kCarl);
        StoreU32LE(m.data() + 40, UNIT_CMD_DEFEND);
        StoreU32LE(m.data() + 44, uint32_t(net.elf->networkId));
        m[25] = resend ? 1 : 0;
        stream.Arrive(m.data(), nullptr, kCarl);
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_EQ(net.log.Contains("process @00001 GMMRV_NM_UNIT_CMD [DEFEND] for 'elf'"), resend) << resend;
        EXPECT_EQ(net.log.Contains("refused game message @00001"), !resend) << resend;
        EXPECT_EQ(stream.lastSequence, resend ? 1u : 0u);
    }
}

} // namespace game_origin_test
