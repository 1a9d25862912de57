// The network steps of the map objects: what the acting machine of a network
// game sends when a unit takes a pile, a heap or a spring, when a magic zone
// puts its effect on a unit and when a respawn point or a dungeon makes a
// party; and what another machine makes of those messages. Each two-machine
// test plays the acting machine, keeps what it sent, then sets the same map
// up as the other machine (the same objects in the same order, so the same
// network ids) and applies the messages there.
#include "base/binary_io.h"
#include "game/scene/gmMRVAcDungeon.h"
#include "game/scene/gmMRVAcItem.h"
#include "game/scene/gmMRVAcMagicZone.h"
#include "game/scene/gmMRVAcResp.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVPlaySide.h"
#include "net/zp_net_catalogue.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_settings.h"
#include "scene_test_support.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Messages = std::vector<std::vector<uint8_t>>;

Messages* s_sent = nullptr;

void KeepSent(GMMRVCORE&, const uint8_t* message)
{
    if (s_sent)
        s_sent->emplace_back(message, message + LoadU32LE(message + 4));
}

// The catalogue's name of a message ("GMMRV_NM_UNIT_CMD.INTERACT"); a message
// the catalogue cannot read fails the test.
std::string TypeOf(const std::vector<uint8_t>& message)
{
    std::vector<std::string> lines;
    std::string reason;
    EXPECT_TRUE(ReadNetMessage(message.data(), uint32_t(message.size()), lines, reason)) << reason;
    return lines.empty() ? std::string() : lines[0].substr(5);
}

// One machine of a network game on a 10 x 10 world map with the empire (a
// human side), the legions and the neutrals, a blessing effect and the
// party patterns of the map objects.
struct NetObjectWorld : MapObjectWorld
{
    NetObjectWorld()
    {
        PlayOnTheWorldMap();
        AddSide("empire", 1, 0);
        AddSide("legions", 0, 0);
        SetMapObjectPartyPatterns(&patterns);
        AddDesc("wolf");
        AddDesc("imp");
        AddItem("potion_heal", 1);
        folder.Write("Blessing.effect", "effect Blessing { duration_turns 3 buff regen 10 }");
        effects.ReadProfiles(folder.Path().c_str());
        profiles.SetEffects(&effects);
        // A divergence ends the network game without a message box.
        core.Net().netFatalBoxOpen = true;
    }
    ~NetObjectWorld()
    {
        s_sent = nullptr;
        core.Net().netSendGameMessage = nullptr;
        core.Net().netQueue = nullptr;
        core.networkGame = 0;
        scene().Clear();
        SetMapObjectPartyPatterns(nullptr);
    }
    template <class T>
    T& MakeObject(const char* typeName, int32_t hex, const char* description)
    {
        auto* object = dynamic_cast<T*>(scene().CreateMapObject(typeName));
        EXPECT_NE(object, nullptr) << typeName;
        object->SetHex(hex);
        object->RebuildUniqueName();
        ZP_PARSER parser(true);
        parser.SetText(description, -1, CString("test.mobj"));
        if (object->GetKind() == MRV_ACTION_KIND_DUNGEON)
        {
            object->RegisterDescKeywords(parser);
            parser.SetLineMode(true);
            object->LoadDesc(parser);
        }
        else
            RunDescTokenLoop(*object, parser);
        parser.SetText(nullptr, 0);
        return *object;
    }
    MRVUNIT& Place(const char* name, const char* side, int32_t hex)
    {
        MRVUNIT& unit = Make("wolf", name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 0, side, hex, false));
        return unit;
    }
    // The network game begins: every unit and map object gets its network
    // id. The acting machine keeps what it sends; the other one applies
    // what reaches its queue.
    void StartNetworkGame(bool acting)
    {
        core.networkGame = 1;
        core.localTurn = acting;
        if (!acting)
            scene().FindPlaySide("empire")->playerType = 2;
        core.Net().Net_RegisterMapObjects();
        s_sent = &sent;
        core.Net().netSendGameMessage = &KeepSent;
        if (!acting)
            core.Net().netQueue = &queue;
    }
    // The messages applied here in the order they were sent, a frame at a
    // time (a unit command ends its frame), one frame per message at most.
    void Apply(const Messages& messages)
    {
        uint32_t sequence = 0;
        for (std::vector<uint8_t> message : messages)
        {
            StoreU32LE(message.data() + 32, ++sequence);
            queue.Append(message.data());
        }
        for (size_t frame = 0; frame < messages.size() && !queue.IsEmpty(); ++frame)
            core.Net().Net_ProcessGameMessages();
    }
    std::vector<std::string> SentTypes() const
    {
        std::vector<std::string> types;
        for (const std::vector<uint8_t>& message : sent)
            types.push_back(TypeOf(message));
        return types;
    }
    bool Fatal() const { return log.Contains("Fatal for net game"); }

    LogCapture log;
    TempDir folder;
    gmMRVEffectManager effects;
    ScopedGlobal<gmMRVEffectManager> useEffects{g_effectManager, &effects};
    gmMRVPartyPatternDatabase patterns;
    NetMessageQueue queue;
    Messages sent;
};

// --- A unit's use of a pile, a heap, a spring or a magic zone ---

// The same map on both machines: the object on hex 12 with its user on it,
// and a bystander away from it.
struct UseCase
{
    const char* what;
    const char* type;
    const char* description;
    std::function<void(GMMRVActionClass&)> prepare;
    // The acting machine's use: true when the object acted.
    std::function<bool(GMMRVActionClass&, MRVUNIT&)> use;
    bool goesAfterUse;
    // The blessing the other machine puts on its copy of the unit.
    uint32_t effectsThere;
    // What the objects sync brought there besides: the pile's item on the
    // unit, the heap's gold on the side.
    bool itemThere;
    int32_t goldThere;
};

std::vector<UseCase> UseCases()
{
    const auto step = [](GMMRVActionClass& object, MRVUNIT& unit) { return object.OnUnitStep(&unit); };
    const auto use = [](GMMRVActionClass& object, MRVUNIT& unit) { return object.Use(&unit); };
    return {
        {"an item pile stepped on", "item", "", [](GMMRVActionClass& o) { o.AddItems("potion_heal", 1); }, step, true,
         0, true, 0},
        {"a resource heap stepped on", "heap_resource", "", nullptr, step, true, 0, false, 500},
        {"a spring used", "object", "", nullptr, use, false, 1, false, 0},
        {"a magic zone stepped into", "magiczone",
         "on \"unit_step\"\neffect \"Blessing\"\n", [](GMMRVActionClass& o) {
             auto& zone = dynamic_cast<MRVAC_MAGICZONE&>(o);
             zone.zoneHexes.Add(12);
             zone.ComputeRaceMask();
         },
         step, false, 1, false, 0},
    };
}

GMMRVActionClass& SetUpUse(NetObjectWorld& world, const UseCase& c, MRVUNIT*& user)
{
    if (c.effectsThere && std::string(c.type) == "object")
    {
        world.AddProfile("id spring\nrespawn 3\n");
        const_cast<MRVMAPOBJECTPROFILE*>(FindMapObjectProfile("spring"))->game_effect =
            world.effects.FindProfile("Blessing");
    }
    if (std::string(c.type) == "heap_resource")
        world.AddProfile("id gold_pile\naction_class heap_resource\nheap_resource gold 500\n");
    GMMRVActionClass& object = world.MakeObject<GMMRVActionClass>(c.type, 12, c.description);
    if (std::string(c.type) == "object")
        object.profile = FindMapObjectProfile("spring");
    if (std::string(c.type) == "heap_resource")
        object.profile = FindMapObjectProfile("gold_pile");
    if (c.prepare)
        c.prepare(object);
    world.Place("bystander", "empire", 40);
    user = &world.Place("pilgrim", "empire", 12);
    return object;
}

TEST(MapObjectNetwork, AUseIsSentAsTheUnitsInteractWithTheObjectsNetworkId)
{
    for (const UseCase& c : UseCases())
    {
        SCOPED_TRACE(c.what);
        NetObjectWorld world;
        MRVUNIT* user = nullptr;
        GMMRVActionClass& object = SetUpUse(world, c, user);
        world.StartNetworkGame(true);
        const uint32_t objectNetId = uint32_t(object.networkId);
        const uint32_t userNetId = uint32_t(user->networkId);
        ASSERT_NE(objectNetId, 0xFFFFFFFFu);
        ASSERT_TRUE(c.use(object, *user));
        ASSERT_EQ(world.SentTypes(), std::vector<std::string>{"GMMRV_NM_UNIT_CMD.INTERACT"});
        EXPECT_EQ(LoadU32LE(world.sent[0].data() + 44), userNetId);
        EXPECT_EQ(LoadU32LE(world.sent[0].data() + 56), objectNetId);
    }
}

TEST(MapObjectNetwork, NothingIsSentOfflineOrOffThisMachinesTurn)
{
    for (const UseCase& c : UseCases())
    {
        SCOPED_TRACE(c.what);
        {
            NetObjectWorld world;
            MRVUNIT* user = nullptr;
            GMMRVActionClass& object = SetUpUse(world, c, user);
            Messages sent;
            s_sent = &sent;
            world.core.Net().netSendGameMessage = &KeepSent;
            EXPECT_TRUE(c.use(object, *user)) << "offline the object still acts";
            EXPECT_TRUE(sent.empty());
        }
        NetObjectWorld world;
        MRVUNIT* user = nullptr;
        GMMRVActionClass& object = SetUpUse(world, c, user);
        world.StartNetworkGame(false);
        c.use(object, *user);
        EXPECT_TRUE(world.sent.empty()) << "another machine's turn";
    }
}

TEST(MapObjectNetwork, TheOtherMachineAppliesTheUseAndTakesAPileOrHeapOff)
{
    for (const UseCase& c : UseCases())
    {
        SCOPED_TRACE(c.what);
        Messages sent;
        {
            NetObjectWorld acting;
            MRVUNIT* user = nullptr;
            GMMRVActionClass& object = SetUpUse(acting, c, user);
            acting.StartNetworkGame(true);
            ASSERT_TRUE(c.use(object, *user));
            acting.core.Net_SendObjectsSync();
            sent = acting.sent;
        }
        NetObjectWorld other;
        MRVUNIT* user = nullptr;
        const ZPUID objectId = SetUpUse(other, c, user).GetId();
        other.StartNetworkGame(false);
        const int32_t gold = other.scene().FindPlaySide("empire")->GetResource("gold");
        other.Apply(sent);
        EXPECT_FALSE(other.Fatal()) << other.log.Text();
        EXPECT_TRUE(other.queue.IsEmpty());
        EXPECT_EQ(GMMRVActionClass::FromId(objectId) == nullptr, c.goesAfterUse);
        EXPECT_EQ(other.scene().MapObjects.Find(objectId) < 0, c.goesAfterUse);
        EXPECT_EQ(user->effects.GetCount(), c.effectsThere);
        EXPECT_EQ(user->FindItemByName("potion_heal") != nullptr, c.itemThere);
        EXPECT_EQ(other.scene().FindPlaySide("empire")->GetResource("gold"), gold + c.goldThere);
        EXPECT_TRUE(other.sent.empty()) << "the machine that applies sends nothing back";
    }
}

// --- Parties of respawn points and dungeons ---

constexpr char kRespawnPoint[] = "playside \"legions\"\nparty { unit wolf 1\nunit imp 1 }\nfirst_resp 1\n";
constexpr char kDungeon[] = "respawn 1\nscene \"cave.scene\"\nparty { unit imp 1\nunit wolf 1 }\n";

// The machine that acts makes the party; the other machine places what it
// was sent. The leader goes first, owned by the map object, its members
// after it, owned by the leader.
TEST(MapObjectNetwork, ARespawnedPartyIsMadeAtThePointOnTheOtherMachine)
{
    Messages sent;
    uint32_t pointNetId = 0, leaderNetId = 0;
    {
        NetObjectWorld acting;
        auto& point = acting.MakeObject<MRVAC_RESP>("resp", 33, kRespawnPoint);
        acting.StartNetworkGame(true);
        pointNetId = uint32_t(point.networkId);
        point.TurnUpdate();
        const MRVUNIT* leader = MRVUNIT::FromId(point.spawnedUnit);
        ASSERT_NE(leader, nullptr);
        ASSERT_EQ(leader->partyMembers.GetCount() + leader->reserve.GetCount(), 1u) << "a leader and one member";
        leaderNetId = uint32_t(leader->networkId);
        ASSERT_EQ(acting.SentTypes(), (std::vector<std::string>{"GMMRV_NM_MAKE_UNIT", "GMMRV_NM_MAKE_UNIT"}));
        EXPECT_EQ(LoadU32LE(acting.sent[0].data() + 40), leaderNetId);
        EXPECT_EQ(LoadU32LE(acting.sent[0].data() + 56), pointNetId);
        EXPECT_EQ(LoadU32LE(acting.sent[0].data() + 60) & 15u, 6u) << "the respawn point's party";
        EXPECT_EQ(LoadU32LE(acting.sent[1].data() + 56), leaderNetId);
        EXPECT_EQ(LoadU32LE(acting.sent[1].data() + 60) & 15u, 1u) << "a member of the leader's party";
        sent = acting.sent;
    }
    NetObjectWorld other;
    auto& point = other.MakeObject<MRVAC_RESP>("resp", 33, kRespawnPoint);
    other.StartNetworkGame(false);
    other.Apply(sent);
    EXPECT_FALSE(other.Fatal()) << other.log.Text();
    const MRVUNIT* leader = MRVUNIT::FromId(point.spawnedUnit);
    ASSERT_NE(leader, nullptr) << "the point knows its party";
    EXPECT_EQ(uint32_t(leader->networkId), leaderNetId);
    EXPECT_GE(other.scene().Units.Find(leader->id), 0);
    EXPECT_EQ(leader->hex, 33);
    EXPECT_STREQ(leader->side.GetText(), "legions");
    EXPECT_EQ(leader->partyMembers.GetCount() + leader->reserve.GetCount(), 1u);
    EXPECT_EQ(point.respawnCount, 0u) << "the point did not respawn here by itself";
}

TEST(MapObjectNetwork, ADungeonsGuardIsMadeInsideTheDungeonOnTheOtherMachine)
{
    Messages sent;
    uint32_t guardNetId = 0;
    {
        NetObjectWorld acting;
        auto& dungeon = acting.MakeObject<MRVAC_DUNGEON>("dungeon", 44, kDungeon);
        acting.StartNetworkGame(true);
        dungeon.TurnUpdate();
        const MRVUNIT* guard = MRVUNIT::FromId(dungeon.guard);
        ASSERT_NE(guard, nullptr);
        guardNetId = uint32_t(guard->networkId);
        ASSERT_EQ(acting.SentTypes(), (std::vector<std::string>{"GMMRV_NM_MAKE_UNIT", "GMMRV_NM_MAKE_UNIT"}));
        EXPECT_EQ(LoadU32LE(acting.sent[0].data() + 40), guardNetId);
        EXPECT_EQ(LoadU32LE(acting.sent[0].data() + 56), uint32_t(dungeon.networkId));
        EXPECT_EQ(LoadU32LE(acting.sent[0].data() + 60) & 15u, 5u) << "the dungeon's guard";
        EXPECT_EQ(LoadU32LE(acting.sent[1].data() + 60) & 15u, 1u);
        sent = acting.sent;
    }
    NetObjectWorld other;
    auto& dungeon = other.MakeObject<MRVAC_DUNGEON>("dungeon", 44, kDungeon);
    other.StartNetworkGame(false);
    other.Apply(sent);
    EXPECT_FALSE(other.Fatal()) << other.log.Text();
    const MRVUNIT* guard = MRVUNIT::FromId(dungeon.guard);
    ASSERT_NE(guard, nullptr) << "the dungeon keeps the guard it was sent";
    EXPECT_EQ(uint32_t(guard->networkId), guardNetId);
    EXPECT_TRUE(dungeon.IsUsable(nullptr));
    EXPECT_TRUE(guard->insideFlag);
    EXPECT_STREQ(guard->side.GetText(), "neutral");
    EXPECT_EQ(guard->hex, 44);
    EXPECT_GE(other.scene().Units.Find(guard->id), 0);
    EXPECT_EQ(guard->partyMembers.GetCount() + guard->reserve.GetCount(), 1u);
}

TEST(MapObjectNetwork, APartyIsNotSentOfflineNorBeforeThePlaceHasANetworkId)
{
    {
        NetObjectWorld offline;
        auto& point = offline.MakeObject<MRVAC_RESP>("resp", 33, kRespawnPoint);
        Messages sent;
        s_sent = &sent;
        offline.core.Net().netSendGameMessage = &KeepSent;
        point.TurnUpdate();
        EXPECT_NE(MRVUNIT::FromId(point.spawnedUnit), nullptr) << "offline the point still respawns";
        EXPECT_TRUE(sent.empty());
    }
    // A mission being set up: the network game has not numbered the map's
    // objects yet, and the others could not find the point.
    NetObjectWorld starting;
    auto& point = starting.MakeObject<MRVAC_RESP>("resp", 33, kRespawnPoint);
    starting.StartNetworkGame(true);
    starting.core.Net().Net_RmNetActionClass(point.GetId());
    point.TurnUpdate();
    EXPECT_TRUE(starting.sent.empty());
    EXPECT_FALSE(starting.Fatal());
}

// A received party for a place that is no respawn point, or for no place
// at all, ends the network game on that machine instead of being placed.
TEST(MapObjectNetwork, APartyForAnUnknownPlaceEndsTheNetworkGame)
{
    for (const uint32_t placement : {5u, 6u})
    {
        SCOPED_TRACE(placement);
        Messages sent;
        {
            NetObjectWorld acting;
            auto& point = acting.MakeObject<MRVAC_RESP>("resp", 33, kRespawnPoint);
            acting.StartNetworkGame(true);
            point.TurnUpdate();
            ASSERT_FALSE(acting.sent.empty());
            sent = {acting.sent[0]};
        }
        // The owner names an id nobody has.
        StoreU32LE(sent[0].data() + 56, 77);
        StoreU32LE(sent[0].data() + 60, (LoadU32LE(sent[0].data() + 60) & ~15u) | placement);
        NetObjectWorld other;
        other.MakeObject<MRVAC_RESP>("resp", 33, kRespawnPoint);
        other.StartNetworkGame(false);
        other.Apply(sent);
        EXPECT_TRUE(other.Fatal());
        EXPECT_EQ(other.core.networkGame, 0);
    }
}


// --- A town's garrison ---

// A garrison unit dismissed on the acting machine (the town units screen's
// dismissal: out of the garrison, the peers told, the unit destroyed) is
// deleted on the other machine too, and leaves that machine's garrison.
TEST(MapObjectNetwork, AGarrisonUnitDeletedOnTheActingMachineLeavesTheGarrisonThere)
{
    const auto setUp = [](NetObjectWorld& world) {
        MRVTOWN& town = world.MakeTown(8, "playside \"empire\"");
        MRVUNIT& guard = world.Make("wolf", "town_guard", "empire", 8);
        EXPECT_TRUE(town.AddToGarrison(guard.id));
        MRVUNIT& other = world.Make("imp", "town_imp", "empire", 8);
        EXPECT_TRUE(town.AddToGarrison(other.id));
        return std::make_pair(&town, guard.id);
    };
    Messages sent;
    {
        NetObjectWorld acting;
        auto [town, guardId] = setUp(acting);
        acting.StartNetworkGame(true);
        MRVUNIT* guard = MRVUNIT::FromId(guardId);
        ASSERT_NE(guard->networkId, -1);
        ASSERT_TRUE(town->RemoveFromGarrison(guardId));
        acting.core.SendDeletedUnit(*guard);
        acting.core.Net_MarkObjectChanged(town->ownId);
        delete guard;
        acting.core.Net_SendObjectsSync();
        ASSERT_FALSE(acting.sent.empty());
        EXPECT_EQ(acting.SentTypes()[0], "GMMRV_NM_DELETE_UNIT");
        sent = acting.sent;
    }
    NetObjectWorld other;
    auto [town, guardId] = setUp(other);
    other.StartNetworkGame(false);
    other.Apply(sent);
    EXPECT_FALSE(other.Fatal()) << other.log.Text();
    EXPECT_EQ(MRVUNIT::FromId(guardId), nullptr);
    EXPECT_FALSE(town->IsInGarrison(guardId));
    EXPECT_EQ(town->garrison.GetCount(), 1u) << "the other unit stays";
}

} // namespace
