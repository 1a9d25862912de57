// A game core of a network game applying numbered messages from its queue:
// the barriers that hold the queue (a walk, the battle's end in the arena),
// the main machine going on with the next turn on an empty queue, the draw
// counter that must match exactly, the land layers, map objects and
// uncovered areas applied (or refused when they do not fit), and a lobby
// catching up with the history of a peer that is ahead of it.

#include "base/binary_io.h"
#include "game-scene/scene_test_support.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/zp_unit_states.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Msg
{
    std::vector<uint8_t> bytes;

    Msg(uint32_t id, uint32_t size, uint32_t sequence) : bytes(size, 0)
    {
        StoreU32LE(bytes.data(), id);
        StoreU32LE(bytes.data() + 4, size);
        StoreU32LE(bytes.data() + 32, sequence);
    }
    Msg& U32(uint32_t at, uint32_t value)
    {
        StoreU32LE(bytes.data() + at, value);
        return *this;
    }
    Msg& U8(uint32_t at, uint8_t value)
    {
        bytes[at] = value;
        return *this;
    }
    // Appends the text with its NUL and points the field at it.
    Msg& Text(uint32_t field, const std::string& text)
    {
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        StoreU32LE(bytes.data() + field, at - field);
        StoreU32LE(bytes.data() + 4, uint32_t(bytes.size()));
        return *this;
    }
    // Appends raw bytes (padded to a word) and points the array field at
    // them with the count given.
    Msg& Array(uint32_t field, uint32_t count, const std::vector<uint8_t>& raw)
    {
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        while (bytes.size() % 4)
            bytes.push_back(0);
        StoreU32LE(bytes.data() + field, count);
        StoreU32LE(bytes.data() + field + 4, at - field);
        StoreU32LE(bytes.data() + 4, uint32_t(bytes.size()));
        return *this;
    }
};

Msg Command(uint32_t sub, uint32_t unitId, uint32_t size, uint32_t sequence)
{
    Msg m(GMMRV_NM_UNIT_CMD_ID, size, sequence);
    m.U32(40, sub).U32(44, unitId);
    return m;
}

// A network game on one core: a world map of 6 x 5 hexes, two units with
// network ids 1 and 2, the neutral and one human side.
struct NetCore : SceneWorld
{
    NetCore()
    {
        map.SetSize(6, 5);
        for (const char* name : {"Well_Cell", "Town_Cell"})
        {
            ZPHexObjectType& type = map.config.objectTypes.AddNew();
            type.name = name;
        }
        core.worldScene.hexmap = &map;
        core.networkGame = 1;
        core.localTurn = false;
        core.Net().netFatalBoxOpen = true;
        core.Net().netQueue = &queue;
        AddSide(RaceKeys[0], 0, 0);
        AddSide(RaceKeys[1], 1, 0);
        walker = &Make("wolf", "grey_wolf", RaceKeys[1], 3);
        other = &Make("wolf", "old_wolf", RaceKeys[1], 4);
        core.Net().Net_AddNetUnit(walker->id, false, false);
        core.Net().Net_AddNetUnit(other->id, false, false);
    }
    ~NetCore()
    {
        const ZPUID made[] = {walker->id, other->id};
        core.Net().netQueue = nullptr;
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
        // The two units belong to no map cell unless a test placed them:
        // what the cleared world map did not delete goes here.
        for (const ZPUID& id : made)
            delete MRVUNIT::FromId(id);
    }
    void Push(const Msg& m) { queue.Append(m.bytes.data()); }
    bool Fatal() const { return log.Contains("Fatal for net game"); }

    LogCapture log;
    ZPHexmap map;
    NetMessageQueue queue;
    MRVUNIT* walker = nullptr;
    MRVUNIT* other = nullptr;
};

TEST(LockstepCore, AWalkHoldsTheQueueUntilItEnds)
{
    NetCore net;
    ASSERT_EQ(net.walker->networkId, 1);
    Msg path = Command(UNIT_CMD_PROCESSPATH, 1, 64, 1);
    path.Array(56, 2, {4, 0, 0, 0, 5, 0, 0, 0});
    net.Push(path);
    net.Push(Command(UNIT_CMD_DEFEND, 2, 56, 2));
    // Three frames while the unit walks: the path waits, the defence behind
    // it is not applied.
    for (int frame = 0; frame < 3; ++frame)
    {
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(net.core.Net().netUnitWait);
        EXPECT_EQ(net.queue.GetCount(), 2u);
    }
    EXPECT_EQ(net.log.Count("bgn @00001 GMMRV_NM_UNIT_CMD [PROCESSPATH] for 'grey_wolf'"), 1u);
    EXPECT_FALSE(net.log.Contains("[DEFEND]"));
    // The walk ends: its end line ends the frame, the defence comes in the
    // next one.
    net.walker->ResetStates(false);
    net.core.Net().Net_ProcessGameMessages();
    EXPECT_TRUE(net.log.Contains("end @00001 GMMRV_NM_UNIT_CMD [PROCESSPATH] for 'grey_wolf'"));
    EXPECT_EQ(net.queue.GetCount(), 1u);
    net.core.Net().Net_ProcessGameMessages();
    EXPECT_TRUE(net.log.Contains("process @00002 GMMRV_NM_UNIT_CMD [DEFEND] for 'old_wolf'"));
    EXPECT_TRUE(net.queue.IsEmpty());
    EXPECT_FALSE(net.Fatal());
}

TEST(LockstepCore, TheBattleEndWaitsInTheArenaAndStopsTheFrameOutside)
{
    struct Case
    {
        int32_t mode;
        uint32_t left; // entries left after one frame
    };
    const Case cases[] = {
        {MRV_GAME_MODE_ARENA, 2},     // the battle still runs: nothing taken
        {MRV_GAME_MODE_WORLD_MAP, 1}, // taken, and the frame ends behind it
    };
    for (const Case& c : cases)
    {
        NetCore net;
        net.core.gameMode = c.mode;
        net.Push(Msg(GMMRV_NM_BATTLE_END, 44, 1));
        net.Push(Command(UNIT_CMD_DEFEND, 2, 56, 2));
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_EQ(net.queue.GetCount(), c.left) << c.mode;
        EXPECT_FALSE(net.log.Contains("[DEFEND]")) << c.mode;
        net.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        net.core.Net().Net_ProcessGameMessages();
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(net.queue.IsEmpty()) << c.mode;
        EXPECT_TRUE(net.log.Contains("[DEFEND]")) << c.mode;
    }
}

TEST(LockstepCore, OnlyTheMainMachineGoesOnWithTheNeutralsTurnOnAnEmptyQueue)
{
    struct Case
    {
        bool main;
        bool pending; // a map-complete message still in the queue
        bool started;
    };
    const Case cases[] = {
        {true, false, true},
        {false, false, false},
        {true, true, false}, // the frame stops at the message: not yet
    };
    for (const Case& c : cases)
    {
        NetCore net;
        net.core.worldScene.CurrentSide = RaceKeys[0];
        net.core.Net().netIsMainMachine = [&] { return c.main; };
        net.Push(Msg(GMMRV_NM_ACTIVE_SIDE_NEUTRALS, 44, 1));
        if (c.pending)
            net.Push(Msg(GMMRV_NM_MAP_COMPLETE, 44, 2));
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_EQ(!net.core.Net().netNeutralsHanded, c.started) << c.main << c.pending;
        EXPECT_TRUE(net.queue.IsEmpty());
        EXPECT_FALSE(net.Fatal());
    }
}

TEST(LockstepCore, TheDrawCounterMustMatchExactly)
{
    struct Case
    {
        int32_t offset; // added to the unit's own draw count
        bool fatal;
    };
    const Case cases[] = {{0, false}, {1, true}, {-1, true}};
    for (uint32_t sub : {UNIT_CMD_ADD_EFFECT, UNIT_CMD_USEITEM})
        for (const Case& c : cases)
        {
            NetCore net;
            net.AddItem("potion", 1);
            for (int i = 0; i < 5; ++i)
                net.walker->random.Next();
            const uint32_t counter = uint32_t(net.walker->random.GetDraws() + c.offset);
            Msg m = Command(sub, 1, sub == UNIT_CMD_ADD_EFFECT ? 79 : 73, 1);
            if (sub == UNIT_CMD_ADD_EFFECT)
                m.U32(56, 0xFFFFFFFFu).U32(60, 0xFFFFFFFFu).U32(64, counter).U8(76, 1).Text(72, "no_effect");
            else
                m.U32(56, 0xFFFFFFFFu).U32(60, 0xFFFFFFFFu).U32(68, counter).Text(64, "potion");
            net.Push(m);
            net.core.Net().Net_ProcessGameMessages();
            EXPECT_EQ(net.Fatal(), c.fatal) << sub << " " << c.offset << net.log.Text();
            EXPECT_EQ(net.core.networkGame == 0, c.fatal);
            const char* line = sub == UNIT_CMD_ADD_EFFECT ? "[ADD_EFFECT] for 'grey_wolf'" : "[USEITEM] for 'grey_wolf'";
            EXPECT_EQ(net.log.Contains(line), !c.fatal) << sub << " " << c.offset;
        }
}

TEST(LockstepCore, BattleSubCommandsChangeTheUnit)
{
    // A spent skill without a skill spends the points it names.
    {
        NetCore net;
        const int32_t before = net.walker->spentAp;
        const int32_t expected = net.walker->ClampApChange(2);
        ASSERT_GT(expected, 0);
        Msg m = Command(UNIT_CMD_SPENT_SKILL, 1, 64, 1);
        m.U32(56, 2);
        net.Push(m);
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_EQ(net.walker->spentAp, before + expected);
        EXPECT_TRUE(net.log.Contains("process @00001 GMMRV_NM_UNIT_CMD [SPENT_SKILL] for 'grey_wolf'"));
    }
    // A resurrection puts the unit on the hex it names.
    {
        NetCore net;
        Msg m = Command(UNIT_CMD_RESSURECT, 1, 68, 1);
        m.U32(56, 9).U32(60, 2);
        net.Push(m);
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_EQ(net.walker->hex, 9);
        EXPECT_TRUE(net.log.Contains("[RESSURECT] for 'grey_wolf'"));
    }
    // A skill index outside the unit's list uses nothing.
    {
        NetCore net;
        Msg m = Command(UNIT_CMD_ON_EVENT_SKILLS, 1, 73, 1);
        m.U32(56, 2).U32(60, 40);
        net.Push(m);
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(net.log.Contains("[ON_EVENT_SKILLS] for 'grey_wolf'"));
        EXPECT_FALSE(net.Fatal());
    }
    // A teleport outside the arena's grid is logged and changes nothing.
    {
        NetCore net;
        Msg m = Command(UNIT_CMD_TELEPORT, 1, 60, 1);
        m.U32(56, 100000);
        net.Push(m);
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_EQ(net.walker->hex, 3);
        EXPECT_TRUE(net.log.Contains("[TELEPORT] for 'grey_wolf'"));
    }
}

TEST(LockstepCore, LandLayersAreTakenWholeOrRefused)
{
    struct Case
    {
        const char* label;
        uint32_t layers;     // entries sent
        uint32_t bytes;      // bytes per layer
        bool leaveMessage;   // the second layer's offset points outside
        bool applied;
    };
    const Case cases[] = {
        {"two layers of the map's size", 2, 30, false, true},
        {"a layer of another size", 2, 29, false, false},
        {"a layer outside the message", 2, 30, true, false},
        {"one layer of two", 1, 30, false, true},
    };
    for (const Case& c : cases)
    {
        NetCore net;
        GMMRV_LOGIC_MAP& land = net.core.worldScene.LogicMap;
        land.hexCount = 30;
        land.width = 6;
        land.height = 5;
        for (int32_t race : {1, 2})
        {
            land.layers.push_back(std::make_unique<MRVRACELAYER>());
            land.layers.back()->race = race;
            for (int i = 0; i < 30; ++i)
                land.layers.back()->strength.Add(0);
        }
        // The slots first, then each layer's bytes (layer k holds k + 7).
        std::vector<uint8_t> raw(8 * c.layers, 0);
        for (uint32_t k = 0; k < c.layers; ++k)
        {
            const uint32_t at = uint32_t(raw.size());
            raw.insert(raw.end(), c.bytes, uint8_t(k + 7));
            StoreU32LE(raw.data() + 8 * k, c.bytes);
            StoreU32LE(raw.data() + 8 * k + 4, at - 8 * k);
        }
        if (c.leaveMessage)
            StoreU32LE(raw.data() + 12, 5000);
        Msg m(GMMRV_NM_TERRAIN_SYNC, 48, 1);
        m.Array(40, c.layers, raw);
        net.Push(m);
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(net.log.Contains("process @00001 GMMRV_NM_TERRAIN_SYNC")) << c.label;
        EXPECT_EQ(net.log.Contains("refused the land layers"), !c.applied) << c.label;
        EXPECT_FALSE(net.Fatal()) << c.label;
        for (uint32_t k = 0; k < 2; ++k)
        {
            const uint8_t expected = c.applied && k < c.layers ? uint8_t(k + 7) : 0;
            ASSERT_EQ(land.layers[k]->strength.GetCount(), 30u) << c.label;
            EXPECT_EQ(land.layers[k]->strength[29], expected) << c.label << " layer " << k;
        }
    }
}

Msg MapObject(uint32_t hex, const char* name, const char* kind, uint32_t id)
{
    Msg m(GMMRV_NM_MAKE_MAPOBJECT, 76, 1);
    m.U32(40, hex).U32(44, 0).Text(48, name).U32(56, id);
    if (*kind)
        m.Text(52, kind).Text(60, "well").Text(64, "desc_well");
    return m;
}

TEST(LockstepCore, AMapObjectIsPlacedWithItsActionClassOneIdAhead)
{
    struct Case
    {
        const char* label;
        uint32_t hex;
        const char* name;
        const char* kind;
        uint32_t idAhead; // the id sent minus the local counter
        bool fatal;
        bool madeClass;
    };
    const Case cases[] = {
        {"an object with its action class", 7, "Well_Cell", "object", 1, false, true},
        {"an object without action class", 8, "Well_Cell", "", 0, false, false},
        {"an id two ahead", 7, "Well_Cell", "object", 2, true, true},
        {"an id the counter has given", 7, "Well_Cell", "object", 0, true, true},
        {"an unknown kind", 7, "Well_Cell", "no_such_kind", 1, true, false},
        {"an unknown object type", 7, "No_Cell", "object", 1, true, false},
        {"a hex outside the map", 300, "Well_Cell", "object", 1, true, false},
    };
    for (const Case& c : cases)
    {
        NetCore net;
        const uint32_t counter = net.core.Net().netIdCounter;
        net.Push(MapObject(c.hex, c.name, c.kind, counter + c.idAhead));
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(net.log.Contains("process @00001 GMMRV_NM_MAKE_MAPOBJECT")) << c.label;
        EXPECT_EQ(net.Fatal(), c.fatal) << c.label << "\n" << net.log.Text();
        GMMRVActionClass* made = net.core.Net().Net_FindActionClass(counter + c.idAhead);
        EXPECT_EQ(made != nullptr, c.madeClass) << c.label;
        if (!c.fatal)
        {
            EXPECT_EQ(net.map.GetCell(c.hex).objectType, 0) << c.label;
        }
        if (made)
        {
            EXPECT_EQ(made->hex, int32_t(c.hex)) << c.label;
            EXPECT_STREQ(made->descriptionId.GetText(), "desc_well") << c.label;
        }
    }
    // A text field that leaves the message is refused before anything is
    // placed.
    NetCore net;
    Msg m = MapObject(7, "Well_Cell", "object", net.core.Net().netIdCounter + 1);
    m.U32(72, 4000);
    net.Push(m);
    net.core.Net().Net_ProcessGameMessages();
    EXPECT_TRUE(net.log.Contains("refused GMMRV_NM_MAKE_MAPOBJECT"));
    EXPECT_FALSE(net.Fatal());
    EXPECT_EQ(net.map.GetCell(7).objectType, -1);
}

TEST(LockstepCore, AnUncoveredAreaIsRecordedForAnActiveSideOnly)
{
    struct Case
    {
        uint32_t side, hex, radius;
        bool recorded;
    };
    const Case cases[] = {
        {1, 14, 2, true},  // the human side
        {4, 14, 2, false}, // a race without a side here
        {9, 14, 2, false}, // no race at all
        {1, 99, 2, false}, // outside the map: refused
        {1, 14, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases)
    {
        NetCore net;
        MRV_PLAYSIDE* side = net.core.worldScene.FindPlaySide(RaceKeys[1]);
        ASSERT_NE(side, nullptr);
        Msg m(GMMRV_NM_LIGHT_HISTORY_AREA, 53, 1);
        m.U32(40, c.side).U32(44, c.hex).U32(48, c.radius).U8(52, 0);
        net.Push(m);
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_EQ(side->revealedAreas.size(), c.recorded ? 1u : 0u) << c.side << " " << c.hex;
        EXPECT_FALSE(net.Fatal());
    }
}

TEST(LockstepCore, PokedMapMessagesAreRefusedOrAppliedNeverReadPastTheirEnd)
{
    // Fixed-seed pokes of one word of a valid message of each kind; with
    // the sanitizers a read past the end fails here.
    uint32_t state = 12345u;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    };
    for (int round = 0; round < 150; ++round)
    {
        NetCore net;
        GMMRV_LOGIC_MAP& land = net.core.worldScene.LogicMap;
        land.hexCount = 30;
        land.layers.push_back(std::make_unique<MRVRACELAYER>());
        for (int i = 0; i < 30; ++i)
            land.layers.back()->strength.Add(0);
        std::vector<uint8_t> raw(8, 0);
        raw.insert(raw.end(), 30, uint8_t(3));
        StoreU32LE(raw.data(), 30);
        StoreU32LE(raw.data() + 4, 8);
        Msg terrain(GMMRV_NM_TERRAIN_SYNC, 48, 1);
        terrain.Array(40, 1, raw);
        Msg object = MapObject(7, "Well_Cell", "object", net.core.Net().netIdCounter + 1);
        Msg light(GMMRV_NM_LIGHT_HISTORY_AREA, 53, 3);
        light.U32(40, 1).U32(44, 14).U32(48, 2);
        object.U32(32, 2);
        for (Msg* m : {&terrain, &object, &light})
        {
            const uint32_t at = 40 + 4 * (next() % ((m->bytes.size() - 40) / 4));
            m->U32(at, next() % 3 == 0 ? 0xFFFFFFFFu : next() % 5000);
            net.Push(*m);
        }
        net.core.Net().Net_ProcessGameMessages();
        EXPECT_TRUE(net.log.Contains("process @00001 GMMRV_NM_TERRAIN_SYNC")) << round;
        // Nothing after a divergence is applied; otherwise all three are.
        if (!net.Fatal())
        {
            EXPECT_TRUE(net.log.Contains("process @00003 GMMRV_NM_LIGHT_HISTORY_AREA")) << round;
        }
        ASSERT_EQ(land.layers[0]->strength.GetCount(), 30u) << round;
    }
}

// A game message of a peer, numbered.
std::vector<uint8_t> PeerMessage(uint64_t sender, uint32_t number)
{
    Msg m(GMMRV_NM_MAP_COMPLETE, 44, number);
    StoreU64LE(m.bytes.data() + 16, sender);
    return m.bytes;
}

TEST(LockstepCore, ALobbyBehindItsPeerCatchesUpWithTheHistoryInState9)
{
    ZP_NET_STEAM transport;
    MissionLobby lobby{transport, 0x0186000000000001ull, 0, 0, 0, nullptr};
    constexpr uint64_t kPeer = 0x0110000100000010ull;
    lobby.state = 5;
    lobby.GetRoom().started = 1;
    lobby.GetGameSetup().sides.resize(1);
    LobbySide& side = lobby.GetGameSetup().sides[0];
    side.playerId = kPeer;
    side.connected = 1;
    side.lastSequence = 4;
    // Up to date with the peer: nothing asked.
    lobby.GetRoom().stream.lastSequence = 4;
    EXPECT_TRUE(lobby.CheckHistory());
    EXPECT_EQ(lobby.state, 5u);
    // Two behind: the history from 5 to 6 is asked for.
    side.lastSequence = 6;
    EXPECT_FALSE(lobby.CheckHistory());
    EXPECT_EQ(lobby.state, 9u);
    EXPECT_EQ(lobby.requestedHistoryEnd, 6u);
    // The first message of the history keeps waiting, the last one ends it.
    std::vector<uint8_t> five = PeerMessage(kPeer, 5);
    lobby.OnNumberedMessage(five.data(), kPeer);
    EXPECT_EQ(lobby.state, 9u);
    EXPECT_GT(lobby.stateTimer, 0.f);
    std::vector<uint8_t> six = PeerMessage(kPeer, 6);
    lobby.OnNumberedMessage(six.data(), kPeer);
    EXPECT_EQ(lobby.state, 5u);
    EXPECT_EQ(lobby.GetRoom().stream.lastSequence, 6u);
}

} // namespace
