// Units on the scene's hexes: the disabled flag, putting units onto their
// hexes, the units on a list of hexes, and hiding and showing the scene with
// the units' scenes released and reloaded.
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "scene_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks how the scene ties units to hexes: which units its queries count, where placing moves
// them, and what hiding and showing does to their loaded scenes. The base fixture supplies the
// map, the world and Place. The tests mostly move units away from their hexes or change a flag,
// let the scene work, and then read the unit's position or the occupied flag in the map's graph.
// Placing works from the hex a unit holds, so a position that was changed by hand is overwritten
// unless the unit is walking or garrisoned.
class ScenePlacement : public WorldMapSceneTest
{
protected:
    bool Occupied(int32_t hex) { return (map->graph.GetNode(uint32_t(hex)).flags & HEXNODE_OCCUPIED) != 0; }
    static void MoveTo(MRVUNIT& unit, float x, float y, float z)
    {
        unit.position[0] = x;
        unit.position[1] = y;
        unit.position[2] = z;
    }
    static void ExpectAt(const MRVUNIT& unit, const Vector3& at)
    {
        EXPECT_FLOAT_EQ(unit.position[0], at.x) << unit.unitId.GetText();
        EXPECT_FLOAT_EQ(unit.position[1], at.y) << unit.unitId.GetText();
        EXPECT_FLOAT_EQ(unit.position[2], at.z) << unit.unitId.GetText();
    }
};

TEST_F(ScenePlacement, ADisabledUnitIsLeftOutOfTheSceneQueries)
{
    MRVUNIT& chooser = Place("chooser", "empire", 0);
    MRVUNIT& target = Place("target", "legions", 22);
    MRVUNIT& imp = Place("imp", "empire", 1);
    imp.summon = true;
    // Makes imp count as a unit of chooser, so that its own disabled flag can be seen in
    // CountSideUnitsTargeting.
    imp.summoner = chooser.id;
    CDynamicArray<uint32_t> hexes;
    hexes.Add(22u);
    for (const bool disabled : {false, true})
    {
        SCOPED_TRACE(disabled ? "disabled" : "enabled");
        target.disabled = disabled;
        // The two flags change together but answer for different queries: the count of summons
        // depends on imp, the other queries on target.
        imp.disabled = disabled;
        EXPECT_EQ(scene().PickUnit(&chooser, 0x4), disabled ? nullptr : &target);
        EXPECT_EQ(scene().CountSideUnitsTargeting(&chooser), disabled ? 0u : 1u);
        EXPECT_EQ(scene().CountUnitsAtHex(22), disabled ? 0u : 1u);
        EXPECT_EQ(scene().FindNextSideUnit(chooser.id, "legions", false), disabled ? ZPUID() : target.id);
        CDynamicArray<ZPUID> out;
        scene().GetUnitsOnHexes(hexes, "legions", true, out);
        EXPECT_EQ(out.GetCount(), disabled ? 0u : 1u);

        world.core.gameMode = MRV_GAME_MODE_ARENA;
        // In the disabled round hex 22 is still marked from the world map placing of the round
        // before. That it reads free here shows that placing drops old marks before it sets new
        // ones.
        scene().PlaceUnitsOnHexes(false);
        EXPECT_EQ(Occupied(22), !disabled) << "the arena leaves a disabled unit's hex free";
        world.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        scene().PlaceUnitsOnHexes(false);
        EXPECT_TRUE(Occupied(22)) << "the world map marks it all the same";
    }
    // Living and enabled is what counts; a removed unit is out as well.
    target.disabled = false;
    // Disabled is switched back first, so the zero count comes from the removed flag alone.
    target.removed = true;
    EXPECT_EQ(scene().CountUnitsAtHex(22), 0u);
    EXPECT_FALSE(target.IsAliveAndActive());
}

TEST_F(ScenePlacement, UnitsOnHexesWithoutASideNameAreOfAnySide)
{
    Place("a", "empire", 5);
    Place("b", "legions", 6);
    Place("c", "legions", 7);
    CDynamicArray<uint32_t> hexes;
    hexes.Add(5u);
    hexes.Add(6u);
    for (const bool ownSide : {true, false})
    {
        CDynamicArray<ZPUID> out;
        // Without a side name the ownSide flag makes no difference: a on 5 and b on 6 are returned
        // both times, and c is left out because 7 is not in the list.
        scene().GetUnitsOnHexes(hexes, nullptr, ownSide, out);
        EXPECT_EQ(out.GetCount(), 2u) << ownSide;
    }
    CDynamicArray<ZPUID> out;
    // With false the named side is the one left out. "Legions" matches b's "legions" despite the
    // capital, so a remains.
    scene().GetUnitsOnHexes(hexes, "Legions", false, out);
    ASSERT_EQ(out.GetCount(), 1u);
    EXPECT_STREQ(MRVUNIT::FromId(out[0])->unitId.GetText(), "a");
}

TEST_F(ScenePlacement, PlacingPutsUnitsOntoTheirHexesButAWalkerKeepsItsPlace)
{
    MRVUNIT& standing = Place("standing", "empire", 12);
    MRVUNIT& walker = Place("walker", "empire", 14);
    MRVUNIT& loose = world.Make("loose", "loose", "empire", 16);
    // A unit made while the map is up walks its graph; this one is taken
    // off it, so it stands by the map's cell.
    loose.graph = nullptr;
    scene().AddUnit(loose.id);
    MRVUNIT& held = Place("held", "empire", 18);
    MRVTOWN town;
    town.AddToGarrison(held.id);
    ASSERT_EQ(standing.graph, &map->graph);
    ASSERT_EQ(loose.graph, nullptr);
    // Everyone stands somewhere else than the hex it holds.
    for (MRVUNIT* unit : {&standing, &walker, &loose, &held})
        MoveTo(*unit, 500.0f, 7.0f, -500.0f);
    // The walker needs a path as well as the state to count as walking; the assertion below makes
    // sure that it does before the placing is tested.
    walker.path.Add(14u);
    walker.path.Add(15u);
    walker.PushState(9, -1);
    ASSERT_TRUE(walker.IsWalking());

    scene().PlaceUnitsOnHexes(false);
    ExpectAt(standing, map->graph.GetCellPosition(12));
    Vector3 centre;
    ASSERT_TRUE(map->GetCellCenter(16, centre));
    ExpectAt(loose, centre);
    // The walker still has the position given by hand, so placing does not pull a unit back in the
    // middle of a step.
    ExpectAt(walker, Vector3(500.0f, 7.0f, -500.0f));
    ExpectAt(held, Vector3(500.0f, 7.0f, -500.0f));
    EXPECT_FALSE(Occupied(18)) << "inside its town";

    // Once its walk is over the walker is put onto its hex as well.
    walker.path.RemoveAll();
    scene().PlaceUnitsOnHexes(false);
    ExpectAt(walker, map->graph.GetCellPosition(14));
    // The town is a local and goes before the unit does, so the unit is taken out of its garrison
    // first.
    town.RemoveFromGarrison(held.id);
}

TEST_F(ScenePlacement, AddingAUnitStandsItOnItsHex)
{
    MRVUNIT& unit = world.Make("added", "added", "empire", -1);
    MoveTo(unit, 500.0f, 7.0f, -500.0f);
    // The unit was made for "empire" with hex -1. AddUnit has to overwrite both with its own
    // arguments as well as move the unit and mark the hex.
    ASSERT_TRUE(scene().AddUnit(unit.id, 0, "elves", 33, false));
    EXPECT_EQ(unit.hex, 33);
    EXPECT_STREQ(unit.side.GetText(), "elves");
    ExpectAt(unit, map->graph.GetCellPosition(33));
    EXPECT_TRUE(Occupied(33));
}

TEST_F(ScenePlacement, HidingReleasesTheUnitsScenesAndShowingReloadsWhatTheSideSees)
{
    // Makes empire the side played here, which is why its unit on 11 is shown again without a view
    // source of its own.
    scene().FindPlaySide("empire")->playerType = 1;
    MRV_PLAYSIDE* undead = scene().FindPlaySide("undead");
    MRVUNIT& own = Place("own", "empire", 11);
    MRVUNIT& unseen = Place("unseen", "undead", 44);
    MRVUNIT& sailor = Place("sailor", "undead", 55);
    MRVUNIT& inside = Place("inside", "empire", 66);
    inside.insideFlag = true;
    map->graph.AddCellFlags(55, HEXNODE_WATER);
    MRVVIEWSOURCE source;
    source.hex = 55;
    source.radius = 1;
    // This source on 55 lets empire see the sailor's hex. Nothing of the kind is set for 44, so
    // unseen stays released after showing.
    scene().FindPlaySide("empire")->viewSources.Add(source);
    (void)undead;
    for (MRVUNIT* unit : {&own, &unseen, &sailor, &inside})
    {
        // The scenes are loaded first, as the release could not be told from a scene that was
        // never there.
        unit->LoadScene(ZPUID(), false, false);
        ASSERT_FALSE(unit->sceneReleased) << unit->unitId.GetText();
    }
    const float ownAt[3] = {own.position[0], own.position[1], own.position[2]};

    // True hides and false shows: the argument ends up in Hidden.
    scene().SetVisible(true);
    EXPECT_TRUE(scene().Hidden);
    for (MRVUNIT* unit : {&own, &unseen, &sailor, &inside})
        EXPECT_TRUE(unit->sceneReleased) << unit->unitId.GetText();
    EXPECT_EQ(own.savedHex, 11);
    // Position and hex are changed while hidden, so the checks below can tell a restored unit from
    // one that was left alone.
    MoveTo(own, 1.0f, 2.0f, 3.0f);
    own.hex = 12;

    scene().SetVisible(false);
    EXPECT_FALSE(scene().Hidden);
    EXPECT_EQ(own.hex, 11) << "back where it was hidden";
    EXPECT_FLOAT_EQ(own.position[0], ownAt[0]);
    EXPECT_FLOAT_EQ(own.position[2], ownAt[2]);
    EXPECT_FALSE(own.sceneReleased) << "the local side's unit shows";
    EXPECT_EQ(own.fadeMode, 3);
    EXPECT_FLOAT_EQ(own.fadeDuration, 0.25f);
    EXPECT_TRUE(unseen.sceneReleased) << "the current side does not see its hex";
    EXPECT_FALSE(sailor.sceneReleased) << "a seen hex";
    EXPECT_TRUE(sailor.shipMode) << "on water it boards its ship";
    EXPECT_FALSE(own.shipMode);
    EXPECT_TRUE(inside.sceneReleased) << "inside an object it has no scene on the map";
}

TEST_F(ScenePlacement, ShowingShortensARunningFadeIn)
{
    scene().FindPlaySide("empire")->playerType = 1;
    MRVUNIT& own = Place("own", "empire", 11);
    // Starts a fade-in with 4.0 as its duration. Hiding and showing has to replace that with the
    // 0.25 a freshly shown unit gets in the test above, instead of keeping the slow one.
    own.FadeTo(false, 0, 4.0f, false);
    ASSERT_EQ(own.fadeMode, 3);
    scene().SetVisible(true);
    scene().SetVisible(false);
    EXPECT_EQ(own.fadeMode, 3);
    EXPECT_FLOAT_EQ(own.fadeDuration, 0.25f);
}

} // namespace
