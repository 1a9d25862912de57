// The scene's unit list and orders: removing from parties, placing units
// inside towns, attack and action orders, dialogs, player types and the
// units at a hex.
#include "game/scene/gmMRVArenaScene.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "scene_test_support.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Each test starts on the world map scene with an 8 by 6 map, hexes 0 to 47, and the play sides
// set up. Units made through Place belong to that scene's list, and TearDown's Clear destroys
// those still listed, so a test deletes only what it has taken out itself.
class SceneOrders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(8, 6);
        scene().hexmap = map.get();
        // The map must be attached first, because InitPlaySides sets nothing up without one.
        scene().InitPlaySides();
        world.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    }
    void TearDown() override
    {
        scene().Clear();
        // The fixture owns the map and destroys it before world, so the scene must let go of its
        // pointer here.
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.worldScene; }
    // The one name serves as both arguments of Make, so the by-name calls in the tests can find
    // the unit by it.
    MRVUNIT& Place(const char* name, const char* side, int32_t hex)
    {
        MRVUNIT& unit = world.Make(name, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 0, side, hex, false));
        return unit;
    }
    // The hex is cast to unsigned for the graph, so pass only indices inside the map; -1 would
    // turn into a huge node number.
    bool Occupied(int32_t hex) { return (map->graph.GetNode(uint32_t(hex)).flags & HEXNODE_OCCUPIED) != 0; }

    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
};

TEST_F(SceneOrders, RemovingAPartyMemberLeavesTheListAlone)
{
    MRVUNIT& leader = Place("leader", "empire", 3);
    MRVUNIT* member = leader.NewPartyMember("leader");
    ASSERT_NE(member, nullptr);
    member->SetUnitId("member");
    EXPECT_EQ(scene().FindUnitByUnicName("MEMBER"), member) << "members are found through their leader";
    // With false only the scene's own list is searched, and a party member isn't in it. With true
    // the parties are searched too, and the member leaves its leader's party while the list keeps
    // its single entry, the leader.
    EXPECT_FALSE(scene().RemoveUnit(*member, false));
    EXPECT_TRUE(scene().RemoveUnit(*member, true));
    EXPECT_EQ(scene().Units.GetCount(), 1u);
    EXPECT_FALSE(leader.IsInParty(member->id));
    // Removal only detaches the member, so the test deletes it, after the last use of member->id.
    delete member;
}

TEST_F(SceneOrders, UnitsInsideTownsStandOnNoHexOfTheWorldMap)
{
    MRVUNIT& outside = Place("outside", "empire", 3);
    MRVUNIT& garrison = Place("garrison", "empire", 4);
    MRVUNIT& dead = Place("dead", "legions", 5);
    MRVTOWN town;
    town.AddToGarrison(garrison.id);
    dead.hp = 0;
    // The flag decides about parties without hit points: true skips them, false marks their hexes
    // too. Hex 4 stays free in both passes because garrisoned units are skipped either way.
    scene().PlaceUnitsOnHexes(true);
    EXPECT_TRUE(Occupied(3));
    EXPECT_FALSE(Occupied(4)) << "inside its town";
    EXPECT_FALSE(Occupied(5)) << "a party without hit points";
    scene().PlaceUnitsOnHexes(false);
    EXPECT_TRUE(Occupied(5));
    EXPECT_FALSE(Occupied(4));
    (void)outside;
    // The town is a local that is gone before TearDown runs, so the garrison is undone while it
    // still exists.
    town.RemoveFromGarrison(garrison.id);
}

TEST_F(SceneOrders, AttackAndActionOrdersPushTheOrderAndTheApproach)
{
    MRVUNIT& attacker = Place("attacker", "empire", 0);
    MRVUNIT& far = Place("far", "legions", 30);
    MRVUNIT& near = Place("near", "legions", 1);
    EXPECT_FALSE(scene().OrderUnitAttack(ZPUID(), attacker.id, 30, false, false));
    // The target comes first and the attacker second, the reverse of OrderUnitAction further down.
    ASSERT_TRUE(scene().OrderUnitAttack(far.id, attacker.id, 30, false, false));
    // The order lies at the bottom of the stack and the approach on top. GetState reports the top
    // entry, so the attacker walks first and the order waits beneath it.
    ASSERT_EQ(attacker.actionStates.GetCount(), 2u);
    EXPECT_EQ(attacker.actionStates[0].type, MRV_STATE_ORDERED_ATTACK);
    EXPECT_EQ(attacker.GetState(), MRV_STATE_GO_TO_TARGET_UNIT);
    EXPECT_TRUE(attacker.IsOrderedState());
    EXPECT_EQ(attacker.targetHex, 30);
    // Next to its target the approach ends at once and the focus that ends
    // with it starts the attack.
    TraceOf(world.core).ClearRecords();
    // The attacker on hex 0 is already beside hex 1, so both states are pushed and popped within
    // this call. A hex of -1 leaves the choice of hex to the named target.
    ASSERT_TRUE(scene().UnitAttackByName("near", "attacker", -1, false, false));
    EXPECT_TRUE(attacker.actionStates.IsEmpty());
    std::vector<std::string> attacks;
    // Only TryAttack records are kept, so other traced operations can't disturb the check that
    // exactly one attack started.
    for (const CoreRecord& r : TraceOf(world.core).GetRecords())
        if (r.operation == "TryAttack")
            attacks.push_back(r.args);
    EXPECT_EQ(attacks, std::vector<std::string>{"attacker near 0 0 0"});
    EXPECT_EQ(attacker.targetHex, 1) << "the named target's hex";
    ASSERT_TRUE(scene().OrderUnitAction(attacker.id, far.id, false, false));
    EXPECT_EQ(attacker.actionStates[0].type, MRV_STATE_ORDERED_ACTION);
    EXPECT_EQ(attacker.targetHex, 30);
    EXPECT_FALSE(scene().UnitAttackByName("", "attacker", 44, false, false)) << "nobody on the hex";
    (void)near;
}

TEST_F(SceneOrders, MovesByNameDialogsAndPlayerTypes)
{
    MRVUNIT& scout = Place("scout", "empire", 2);
    // Walking to the hex the unit is on counts as success but pushes no state.
    EXPECT_TRUE(scene().WalkUnit("scout", 2, true));
    EXPECT_TRUE(scout.actionStates.IsEmpty()) << "already there";
    EXPECT_TRUE(scene().WalkUnit("Scout", 9, true));
    EXPECT_EQ(scout.GetState(), MRV_STATE_BUILD_PATH);
    EXPECT_FALSE(scene().WalkUnit("nobody", 9, true));
    // The map has 8 times 6 hexes, so 48 is the first index refused and 47 the last one accepted.
    EXPECT_FALSE(scene().MoveUnitToPoint("scout", 48)) << "outside the map";
    EXPECT_TRUE(scene().MoveUnitToPoint("scout", 47));
    EXPECT_EQ(scout.hex, 47);
    // Without the dialog's file the name does not stay.
    EXPECT_TRUE(scene().SetUnitDialog("scout", "no_such_dialog"));
    EXPECT_TRUE(scout.dialog.IsEmpty());
    EXPECT_FALSE(scene().SetUnitDialog("nobody", "x"));
    // Passing true takes the unit off: it sets the removed flag.
    EXPECT_TRUE(scene().SetUnitOnOff("scout", true));
    EXPECT_TRUE(scout.removed);
    EXPECT_FALSE(scene().MoveUnitIntoObject("scout", 5)) << "no object there";
    EXPECT_TRUE(scene().SetSidePlayerType("elves", 2));
    EXPECT_EQ(scene().FindPlaySide("elves")->playerType, 2);
    EXPECT_FALSE(scene().SetSidePlayerType("Elves", 1)) << "the exact name only";
    EXPECT_FALSE(scene().SetSidePlayerType(nullptr, 1));
}

TEST_F(SceneOrders, TheUnitAtAHexPrefersTheUnitsInsideItsObject)
{
    MRVUNIT& standing = Place("standing", "empire", 6);
    MRVUNIT& inside = Place("inside", "empire", 6);
    ZPUID found;
    EXPECT_TRUE(scene().GetObjectIdAtHex(6, found));
    EXPECT_EQ(found, standing.id);
    // Both units have hex 6, and the standing one was found a moment ago. Listing the other in the
    // cell's own units is enough to make it win.
    map->cells[6].units.Add(inside.id);
    EXPECT_TRUE(scene().GetObjectIdAtHex(6, found));
    EXPECT_EQ(found, inside.id);
    EXPECT_FALSE(scene().GetObjectIdAtHex(7, found));
    EXPECT_FALSE(scene().GetObjectIdAtHex(48, found));
    EXPECT_FALSE(scene().GetObjectIdAtHex(-1, found));
}

TEST_F(SceneOrders, SummonsLeaveTheListAndAreDestroyed)
{
    MRVUNIT& summon = Place("summon", "empire", 1);
    MRVUNIT& keeper = Place("keeper", "empire", 2);
    summon.summon = true;
    keeper.summon = true;
    keeper.worldMapSummon = true;
    // The id is kept because the call below destroys the unit, and FromId can then show that it is
    // gone.
    const ZPUID summonId = summon.id;
    // With true the summons marked worldMapSummon are spared, so the keeper stays; the later call
    // with false takes it as well.
    scene().RemoveSummonedUnits(true);
    EXPECT_EQ(MRVUNIT::FromId(summonId), nullptr);
    ASSERT_EQ(scene().Units.GetCount(), 1u);
    EXPECT_EQ(scene().Units[0], keeper.id);
    scene().RemoveSummonedUnits(false);
    EXPECT_TRUE(scene().Units.IsEmpty());
}

// On the world map a summon of the world map leaves its loot on its hex, and
// the peers delete every summon that goes; the arena's summons just go.
TEST_F(SceneOrders, SummonsLeavingTheWorldMapLeaveTheirLootAndAreDeletedOnThePeers)
{
    const struct
    {
        MRV_GAME_MODE mode;
        std::vector<std::string> loot;
        std::vector<std::string> deleted;
    } cases[] = {
        {MRV_GAME_MODE_WORLD_MAP, {"wild 0"}, {"wild", "called"}},
        {MRV_GAME_MODE_ARENA, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(int(c.mode));
        // The previous case may have left the arena mode behind, so placing always happens in
        // world map mode and only the removal runs in the mode of the case.
        world.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        MRVUNIT& wild = Place("wild", "empire", 1);
        MRVUNIT& called = Place("called", "empire", 2);
        wild.summon = wild.worldMapSummon = true;
        called.summon = true;
        const ZPUID ids[] = {wild.id, called.id};
        // Clearing after the units are placed keeps records of the setup out of the comparison.
        TraceOf(world.core).ClearRecords();
        world.core.gameMode = c.mode;
        scene().RemoveSummonedUnits(false);
        for (const ZPUID& id : ids)
            EXPECT_EQ(MRVUNIT::FromId(id), nullptr);
        EXPECT_TRUE(scene().Units.IsEmpty());
        std::vector<std::string> loot, deleted;
        for (const CoreRecord& r : TraceOf(world.core).GetRecords())
            if (r.operation == "DropLoot")
                loot.push_back(r.args);
            else if (r.operation == "Net_SendDeleteUnit")
                deleted.push_back(r.args);
        // In world map mode both summons are reported to the peers but only "wild", the one marked
        // worldMapSummon, drops loot. In arena mode both lists stay empty though the units are
        // destroyed all the same.
        EXPECT_EQ(loot, c.loot);
        EXPECT_EQ(deleted, c.deleted);
    }
}

} // namespace
