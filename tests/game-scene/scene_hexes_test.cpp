// The scene's hex queries: units in range by the flags, move and reach
// areas, the facts of a hex, the push cell, fog of war over hexes and units,
// the calm test by state type and the banner helpers.
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVBanner.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "scene_test_support.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds small layouts on a world map scene and compares the answers of the scene's query methods
// with expected lists, flags and cells. Tests place units, often overwrite their fields or the
// map's directly, and then ask the scene, so the order of those writes matters. The helpers turn
// the scene's arrays into values that can be compared: unit names keep the order of the result,
// while cells are sorted because a fill's order carries no meaning here. Output arrays are reused
// between queries in several tests, so those checks also depend on a query replacing the old
// content.
class SceneHexes : public WorldMapSceneTest
{
protected:
    // The grid's order is kept, so near[0], near[1] and so on stand for fixed cells that tests can
    // place units on.
    std::vector<uint32_t> Neighbours(uint32_t cell)
    {
        CDynamicArray<uint32_t> list;
        map->graph.grid.GetNeighbours(cell, list);
        return std::vector<uint32_t>(list.begin(), list.end());
    }
    // Joins the unit ids with commas in list order, so a comparison checks order as well as
    // membership. The pointer from FromId is used unchecked: every id in the list must belong to a
    // living unit. An empty list gives an empty text.
    static std::string Names(const CDynamicArray<ZPUID>& ids)
    {
        std::string text;
        for (const ZPUID& id : ids)
            text += (text.empty() ? "" : ",") + std::string(MRVUNIT::FromId(id)->unitId.GetText());
        return text;
    }
    // Duplicates survive the sort, so comparing two results also compares how often a cell occurs,
    // and a repeated cell ends up next to its twin.
    static std::vector<uint32_t> Sorted(const CDynamicArray<uint32_t>& cells)
    {
        std::vector<uint32_t> v(cells.begin(), cells.end());
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(SceneHexes, UnitsInRangeByFlags)
{
    const uint32_t centre = 44;
    const std::vector<uint32_t> near = Neighbours(centre);
    // Six neighbours mean the centre is not at the map's edge; near[0] to near[2] are indexed
    // below and must exist.
    ASSERT_EQ(near.size(), 6u);
    Place("middle", "empire", int32_t(centre));
    Place("friend", "empire", int32_t(near[0]));
    Place("foe", "undead", int32_t(near[1]));
    MRVUNIT& wall = Place("wall", "undead", int32_t(near[2]));
    world.AddDesc("stone").wall = 1;
    // The descriptor is swapped after placing, so this undead unit differs from the foe by the
    // wall mark of its descriptor.
    wall.desc = world.descs.Find("stone");
    Place("far", "undead", 88);
    struct Case
    {
        int32_t distance;
        // The first three flags admit units: the one on the centre hex, those of other sides,
        // those of the asking side. The last works the other way round: true drops the walls.
        bool centre, others, own, walls;
        const char* expected;
    };
    // With distance 1 and others alone the result is "foe,wall"; setting the last flag as well
    // leaves "foe". Distance 0 reaches just the centre hex, hence "middle", and distance 9 takes
    // in the unit on cell 88. With no admitting flag set the list stays empty.
    const Case cases[] = {
        {1, false, true, true, false, "friend,foe,wall"}, {1, true, true, true, false, "middle,friend,foe,wall"},
        {1, false, true, false, false, "foe,wall"},       {1, false, true, false, true, "foe"},
        {1, false, false, true, false, "friend"},         {1, true, false, true, false, "middle,friend"},
        {0, true, true, true, false, "middle"},           {1, false, false, false, false, ""},
        {9, false, true, false, true, "foe,far"},
    };
    for (const Case& c : cases)
    {
        CDynamicArray<ZPUID> out;
        // The side is asked for as "Empire" while the units were placed under "empire": side names
        // must match without regard to case.
        const bool any = scene().GetUnitsInRange(int32_t(centre), "Empire", c.distance, out, c.centre, c.others, c.own,
                                                 c.walls, nullptr);
        EXPECT_EQ(Names(out), c.expected) << c.distance << c.centre << c.others << c.own << c.walls;
        // The return value must say whether the list holds anything.
        EXPECT_EQ(any, *c.expected != 0);
    }
    CDynamicArray<ZPUID> out;
    // Without a side name the query fails even with all admitting flags set and units standing in
    // range.
    EXPECT_FALSE(scene().GetUnitsInRange(int32_t(centre), nullptr, 1, out, true, true, true, false, nullptr));
}

TEST_F(SceneHexes, AnOrderedWalkHasNoPracticalLimitAndAParalysedUnitNoArea)
{
    MRVUNIT& walker = Place("walker", "empire", 44);
    CDynamicArray<uint32_t> area, all;
    scene().GetUnitMoveArea(&walker, area);
    EXPECT_EQ(std::count(area.begin(), area.end(), 88u), 0) << "beyond its own movement";
    // The pushed value combines the ordered flag with state type 9. The same unit on the same hex
    // now gets a different area, so the state alone lifts the limit.
    walker.PushState(MRV_STATE_ORDERED | 9, -1);
    scene().GetUnitMoveArea(&walker, area);
    // A budget of 100000 steps makes the plain fill run until no cell is left to reach, which
    // gives the reference for the ordered walk.
    scene().GetReachableHexes(44, 100000, all);
    EXPECT_EQ(Sorted(area), Sorted(all)) << "every cell the fill reaches";
    EXPECT_EQ(std::count(area.begin(), area.end(), 88u), 1);

    MRVUNIT& stuck = Place("stuck", "empire", 55, 1);
    // The order matters: calculate the stats first, then set Paralize by hand and mark them as up
    // to date, so that a recalculation does not replace the value.
    stuck.UpdateStats();
    stuck.stats.Paralize = 1;
    stuck.statsDirty = false;
    scene().GetUnitMoveArea(&stuck, area);
    // The array still held the ordered walk's cells before this query, so an empty result also
    // shows that the query clears its output.
    EXPECT_TRUE(area.IsEmpty());
    scene().GetUnitMoveArea(nullptr, area);
    EXPECT_TRUE(area.IsEmpty());
}

TEST_F(SceneHexes, EnemyMeleeReachCountsEachHexOncePerUnit)
{
    world.AddDesc("walker").stats.stats[MRV_STAT_MOVWM] = 2;
    MRVUNITDESC& bow = world.AddDesc("bow");
    bow.unit_class = MRV_UNIT_CLASS_RANGE;
    bow.stats.stats[MRV_STAT_MOVWM] = 2;
    MRVUNIT& target = Place("target", "empire", 0);
    MRVUNIT& a = Place("a", "undead", 44);
    MRVUNIT& b = Place("b", "undead", 45);
    MRVUNIT& archer = Place("archer", "undead", 46);
    for (MRVUNIT* u : {&a, &b})
    {
        u->desc = world.descs.Find("walker");
        // The unit got another descriptor after it was placed; marking the stats dirty makes its
        // movement of 2 come from the new one.
        u->statsDirty = true;
    }
    archer.desc = world.descs.Find("bow");
    archer.statsDirty = true;
    CDynamicArray<uint32_t> reachA, reachB, all;
    scene().GetUnitReachHexes(&a, reachA);
    scene().GetUnitReachHexes(&b, reachB);
    // One step covers at most 7 cells, the own hex and six neighbours; more than 7 proves that the
    // second step counts.
    ASSERT_GT(reachA.GetCount(), 7u) << "two steps";
    CDynamicArray<uint32_t> reachArcher;
    scene().GetUnitReachHexes(&archer, reachArcher);
    // The archer can move as far as the others, so its absence from the total below comes from its
    // class and not from an empty reach.
    ASSERT_GT(reachArcher.GetCount(), 7u);
    scene().GetEnemyMeleeReachHexes(&target, all);
    // The plain sum holds because overlapping hexes are listed once per unit and the archer adds
    // nothing. A list without duplicates would be shorter, since the units on 44 and 45 share
    // cells.
    EXPECT_EQ(all.GetCount(), reachA.GetCount() + reachB.GetCount());
    EXPECT_EQ(std::count(all.begin(), all.end(), 44u), 2) << "both melee units reach the first one's hex";
}

TEST_F(SceneHexes, HexInfoOfUnexploredOccupiedAndEmptyHexes)
{
    MRVHEXINFO info;
    map->cells[12].fog = 1;
    // False does not mean an untouched result: the blocked mark and the centre are filled in for
    // an unexplored hex too.
    EXPECT_FALSE(scene().GetHexInfo(12, false, info));
    EXPECT_TRUE(info.blocked);
    const Vector3 centre = scene().GetHexCenter(12);
    // Guards the comparisons below: a centre at zero would also match a field that was never
    // written.
    EXPECT_NE(centre.x, 0.0f);
    EXPECT_FLOAT_EQ(info.centre[0], centre.x);
    EXPECT_FLOAT_EQ(info.centre[2], centre.z);

    MRVUNIT& unit = Place("unit", "empire", 20);
    EXPECT_TRUE(scene().GetHexInfo(20, false, info));
    EXPECT_TRUE(info.occupied);
    EXPECT_TRUE(info.blocked) << "the occupied mark of the graph";
    EXPECT_EQ(info.unitId, unit.id);
    // With the second argument true the hex still reads as occupied, but the unit's id is
    // withheld.
    EXPECT_TRUE(scene().GetHexInfo(20, true, info)) << "its scene is released";
    EXPECT_TRUE(info.occupied);
    EXPECT_TRUE(info.unitId.IsNull());

    EXPECT_TRUE(scene().GetHexInfo(21, false, info));
    EXPECT_FALSE(info.blocked);
    EXPECT_FALSE(info.occupied);
    EXPECT_FALSE(scene().GetHexInfo(-1, false, info));
    EXPECT_TRUE(scene().IsHexFree(21));
    EXPECT_FALSE(scene().IsHexFree(20));
    EXPECT_FALSE(scene().IsHexFree(-1));
}

TEST_F(SceneHexes, SceneCalmByTopStateType)
{
    MRVUNIT& unit = Place("unit", "empire", 0);
    struct Case
    {
        int32_t type;
        bool loose, strict;
    };
    // Type -1 stands for a unit without any state. The loose test lets types 23 and 26 pass where
    // the strict one does not; types 1, 9, 12, 24 and 27 fail both.
    const Case cases[] = {{-1, true, true},  {0, true, true},   {10, true, true}, {11, true, true},
                          {13, true, true},  {23, true, false}, {26, true, false}, {1, false, false},
                          {9, false, false}, {12, false, false}, {24, false, false}, {27, false, false}};
    for (const Case& c : cases)
    {
        // The states are emptied for every case, so the state added below is also the top one.
        unit.actionStates.RemoveAll();
        if (c.type >= 0)
        {
            MRVACTIONSTATE state;
            state.type = c.type;
            unit.actionStates.Add(state);
        }
        EXPECT_EQ(scene().IsSceneCalm(true), c.loose) << c.type;
        EXPECT_EQ(scene().IsSceneCalm(false), c.strict) << c.type;
    }
    unit.actionStates.RemoveAll();
    // A single default record is enough: the strict test and the busy test look at whether records
    // exist, while the loose test ignores them.
    unit.attackerRecords.emplace_back();
    EXPECT_TRUE(scene().IsSceneCalm(true));
    EXPECT_FALSE(scene().IsSceneCalm(false)) << "unresolved hits";
    EXPECT_TRUE(scene().IsAnyUnitBusy());
    unit.attackerRecords.clear();
    EXPECT_FALSE(scene().IsAnyUnitBusy());
}

TEST_F(SceneHexes, PendingHealKeepsTheWorldMapFromCalmUntilTheUnitsFrameStep)
{
    world.AddDesc("patient").stats.stats[MRV_STAT_HP] = 30;
    MRVUNIT& unit = Place("patient", "empire", 0);
    // With 10 of 30 hit points the heal of 5 fits in full, giving 15, so it really changes
    // something and stays pending.
    unit.hp = 10;
    unit.Heal(5, nullptr, false);
    ASSERT_EQ(unit.hp, 15);
    // The heal's hit-point record is the battle's business: only the heal
    // itself is asked here.
    unit.attackerRecords.clear();
    EXPECT_TRUE(scene().IsSceneCalm(true)) << "the loose test does not wait for heals";
    EXPECT_FALSE(scene().IsSceneCalm(false));
    // No time passes in this step, so the pending heal is settled by the step itself and not by a
    // timer.
    unit.Update(0.0f);
    EXPECT_EQ(unit.pendingHeals, 0);
    // The frame step may leave a state of its own; only the heal is asked here.
    unit.actionStates.RemoveAll();
    EXPECT_TRUE(scene().IsSceneCalm(false));
    // A heal that changes nothing leaves nothing pending.
    unit.hp = unit.GetMaxHp();
    unit.Heal(5, nullptr, false);
    unit.attackerRecords.clear();
    EXPECT_TRUE(scene().IsSceneCalm(false));
}

TEST_F(SceneHexes, PushHexLiesBehindTheTargetAndNeverWhereTheSourceStands)
{
    MRVUNIT& target = Place("target", "undead", 44);
    MRVUNIT& source = Place("source", "empire", 34);
    // The source stands on the cell above the target: the push goes to a
    // cell on the far side.
    const int32_t push = scene().FindPushHex(&source, &target);
    ASSERT_GE(push, 0);
    EXPECT_NE(push, 34);
    const Vector3 s = scene().GetHexCenter(34), t = scene().GetHexCenter(44), p = scene().GetHexCenter(push);
    // The dot product on the ground plane of the way from source to target and the way from target
    // to push cell. A positive value means the push continues away from the source, within 90
    // degrees of its direction.
    EXPECT_GT((p.x - t.x) * (t.x - s.x) + (p.z - t.z) * (t.z - s.z), 0.0f);

    // A source standing exactly on a candidate cell's centre gives that
    // cell no direction: it is passed over.
    for (int32_t cell : {33, 34, 35, 43, 45, 53, 54, 55})
    {
        const Vector3 at = scene().GetHexCenter(cell);
        // The position is moved while the source's hex stays 34: the direction comes from the
        // position, as the last placement on the target shows.
        source.position[0] = at.x;
        source.position[1] = at.y;
        source.position[2] = at.z;
        EXPECT_NE(scene().FindPushHex(&source, &target), cell) << cell;
    }
    // On the target itself no cell has a direction.
    const Vector3 on = scene().GetHexCenter(44);
    source.position[0] = on.x;
    source.position[1] = on.y;
    source.position[2] = on.z;
    EXPECT_EQ(scene().FindPushHex(&source, &target), -1);
    EXPECT_EQ(scene().FindPushHex(nullptr, &target), -1);
}

TEST_F(SceneHexes, AttackZoneKindThreeTakesTheRangeZone)
{
    CDynamicArray<uint32_t> range, melee;
    range.Add(5);
    melee.Add(6);
    world.core.AddZone("sn_range", range);
    world.core.AddZone("sn_melee", melee);
    // Cell 5 lies in the range zone alone and cell 6 in the melee zone alone. Kind 3 accepts both,
    // kind 2 accepts the range cell, and kinds 0, 1 and 4 reject it.
    EXPECT_TRUE(scene().IsHexInAttackZone(5, 3));
    EXPECT_TRUE(scene().IsHexInAttackZone(6, 3));
    EXPECT_TRUE(scene().IsHexInAttackZone(5, 2));
    EXPECT_FALSE(scene().IsHexInAttackZone(5, 0));
    EXPECT_FALSE(scene().IsHexInAttackZone(5, 1));
    EXPECT_FALSE(scene().IsHexInAttackZone(5, 4));
}

TEST_F(SceneHexes, FogHidesWhatThePlayersSideDoesNotSee)
{
    MRV_PLAYSIDE* empire = scene().FindPlaySide("empire");
    EXPECT_TRUE(scene().IsHexHidden(44)) << "no local player's side";
    // Player type 1 makes this the local side, yet the hex stays hidden until the side has a view
    // source.
    empire->playerType = 1;
    EXPECT_TRUE(scene().IsHexHidden(44));
    MRVVIEWSOURCE source;
    source.hex = 44;
    // Radius 1 uncovers the source's own hex and its neighbours; cell 0 is too far away.
    source.radius = 1;
    empire->viewSources.Add(source);
    EXPECT_FALSE(scene().IsHexHidden(44));
    EXPECT_FALSE(scene().IsHexHidden(int32_t(Neighbours(44)[0])));
    EXPECT_TRUE(scene().IsHexHidden(0));
    EXPECT_TRUE(scene().IsHexSeenByHumanSide(44));
    EXPECT_FALSE(scene().IsHexSeenByHumanSide(0));
    map->fogOff = 1;
    EXPECT_FALSE(scene().IsHexHidden(0));
    // Hidden and seen are not opposites: with the fog off a hex is neither, so one query cannot
    // replace the other.
    EXPECT_FALSE(scene().IsHexSeenByHumanSide(44)) << "without fog nothing counts as seen";
}

TEST_F(SceneHexes, FogFadesHiddenUnitsButNeverAnOrderedWalker)
{
    scene().FindPlaySide("empire")->playerType = 1;
    MRVUNIT& foe = Place("foe", "undead", 0);
    MRVUNIT& walker = Place("walker", "undead", 1);
    // Both units are undead and stand out of the empire's sight; the ordered state is what sets
    // the walker apart.
    walker.PushState(MRV_STATE_ORDERED | 9, -1);
    TraceOf(world.core).ClearRecords();
    scene().UpdateUnitsInFog();
    EXPECT_EQ(foe.fadeMode, 2) << "fading out";
    EXPECT_NE(walker.fadeMode, 2);
    bool notified = false;
    for (const CoreRecord& r : TraceOf(world.core).GetRecords())
        notified |= r.operation == "OnNotify" && r.args == "UpdateMinimapNextFrame";
    EXPECT_TRUE(notified);

    world.core.gameMode = MRV_GAME_MODE_ARENA;
    // Reset first, because the earlier pass left 2 here and an unchanged value would otherwise
    // prove nothing.
    foe.fadeMode = 0;
    scene().UpdateUnitsInFog();
    EXPECT_EQ(foe.fadeMode, 0) << "only on the world map";
}

TEST_F(SceneHexes, FogLeavesAUnitFlaggedToStayShown)
{
    scene().FindPlaySide("empire")->playerType = 1;
    MRVUNIT& beacon = Place("beacon", "undead", 0);
    MRVUNIT& foe = Place("foe", "undead", 1);
    // Both units carry the second flag, so the difference in their fading can come only from the
    // shown-in-fog bit.
    beacon.flagWord = MRV_UNIT_FLAG_SHOWN_IN_FOG | MRV_UNIT_FLAG_NO_SUMMON_ATTACK;
    foe.flagWord = MRV_UNIT_FLAG_NO_SUMMON_ATTACK;
    TraceOf(world.core).ClearRecords();
    scene().UpdateUnitsInFog();
    EXPECT_EQ(beacon.fadeMode, 0) << "neither faded out nor in";
    EXPECT_EQ(foe.fadeMode, 2) << "other bits do not keep a unit shown";
    // Alone in the fog, the flagged unit changes nothing the minimap shows.
    foe.insideFlag = true;
    beacon.fadeMode = 0;
    // A notification recorded by the first pass would otherwise be found by the loop below.
    TraceOf(world.core).ClearRecords();
    scene().UpdateUnitsInFog();
    bool notified = false;
    for (const CoreRecord& r : TraceOf(world.core).GetRecords())
        notified |= r.operation == "OnNotify" && r.args == "UpdateMinimapNextFrame";
    EXPECT_FALSE(notified);
}

TEST_F(SceneHexes, BannerHelpersWithAndWithoutBanners)
{
    EXPECT_TRUE(scene().AreActiveSkillsAllowed());
    EXPECT_TRUE(scene().AreUnitVoicesAllowed());
    // The banner keeps a plain pointer to this local description, so the banner must be gone
    // before the test ends.
    BannerDesc quiet;
    quiet.block_units_voices = true;
    scene().EnemyBanner = std::make_unique<ArenaBanner>();
    scene().EnemyBanner->desc = &quiet;
    EXPECT_TRUE(scene().AreActiveSkillsAllowed());
    EXPECT_FALSE(scene().AreUnitVoicesAllowed());

    // Four cells make index 9 invalid; setting a flag there must be ignored and not write past the
    // array.
    scene().ArenaCells.SetSize(4);
    scene().SetBannerCellFlag(2, scene().EnemyBanner.get());
    scene().SetBannerCellFlag(9, scene().EnemyBanner.get());
    // This banner is not one the scene holds, so it has no slot and cell 1 must stay unmarked.
    ArenaBanner stranger;
    scene().SetBannerCellFlag(1, &stranger);
    // Slot 1 belongs to the enemy's banner; slot 0 must stay untouched by it.
    EXPECT_EQ(scene().ArenaCells[2].banner[1], 1);
    EXPECT_EQ(scene().ArenaCells[2].banner[0], 0);
    EXPECT_EQ(scene().ArenaCells[1].banner[0] + scene().ArenaCells[1].banner[1], 0);
    scene().ClearBannerCellFlags();
    EXPECT_EQ(scene().ArenaCells[2].banner[1], 0);
    // Releases the banner while the description it points to still exists; the scene would
    // otherwise keep a dangling pointer.
    scene().EnemyBanner.reset();
}

TEST_F(SceneHexes, AdjacentSideUnitsAndAllyCells)
{
    const std::vector<uint32_t> near = Neighbours(44);
    MRVUNIT& active = Place("active", "empire", 44);
    Place("beside", "empire", int32_t(near[0]));
    Place("foe", "undead", int32_t(near[1]));
    Place("away", "empire", 0);
    CDynamicArray<ZPUID> out;
    EXPECT_FALSE(scene().GetAdjacentSideUnits(out)) << "no active unit";
    scene().ActiveUnitId = active.id;
    EXPECT_TRUE(scene().GetAdjacentSideUnits(out));
    // The unit on the active hex, the neighbour of the other side and the distant ally are all
    // left out.
    EXPECT_EQ(Names(out), "beside");

    CDynamicArray<uint32_t> cells;
    scene().GetAllyCells(&active, "empire", cells);
    EXPECT_TRUE(cells.IsEmpty()) << "no cover points";
}

TEST_F(SceneHexes, EnemiesAndTheirReachWithTheAttackersEstimate)
{
    MRVUNIT& hero = Place("hero", "empire", 44);
    Place("a", "undead", 46);
    Place("b", "undead", 47);
    MRVUNIT& dead = Place("dead", "undead", 66);
    MRVUNIT& gone = Place("gone", "undead", 68, 1);
    // No hit points and removed are separate conditions: the dead unit is still listed unless the
    // third argument asks for the living, while the removed arena unit is missing either way.
    dead.hp = 0;
    gone.removed = true;
    CDynamicArray<ZPUID> enemies;
    EXPECT_TRUE(scene().GetEnemyUnits("EMPIRE", enemies, false, false, nullptr));
    EXPECT_EQ(Names(enemies), "a,b,dead") << "an arena unit off the field is left out";
    EXPECT_TRUE(scene().GetEnemyUnits("empire", enemies, true, false, nullptr));
    EXPECT_EQ(Names(enemies), "a,b");

    // Two neighbours' fills overlap; the union lists each hex once.
    CDynamicArray<uint32_t> reach;
    EXPECT_TRUE(scene().GetEnemyReachHexes("empire", 2, nullptr, reach));
    std::vector<uint32_t> sorted = Sorted(reach);
    // In a sorted list equal cells are adjacent, so finding no equal pair proves the union has no
    // duplicates.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_EQ(std::count(sorted.begin(), sorted.end(), 46u), 1);
    EXPECT_EQ(std::count(sorted.begin(), sorted.end(), 66u), 0) << "the dead unit's hex is no start";
    for (uint32_t cell : Neighbours(47))
    {
        // Cell 46 was checked above, and nodes with either of the two lowest flag bits set are
        // skipped because the fill need not list them.
        if (cell == 46u || (map->graph.GetNode(cell).flags & 3u) != 0)
            continue;
        EXPECT_EQ(std::count(sorted.begin(), sorted.end(), cell), 1) << cell;
    }

    // An attacker that cannot hurt anybody finds no enemies and no reach.
    hero.UpdateStats();
    // Zero damage is written after the recalculation and the stats are marked as up to date, so
    // the estimate works with this value.
    hero.stats.stats[MRV_STAT_DMG] = 0;
    hero.statsDirty = false;
    scene().GetEnemyUnits("empire", enemies, true, false, &hero);
    EXPECT_TRUE(enemies.IsEmpty());
    EXPECT_FALSE(scene().GetEnemyReachHexes("empire", 2, &hero, reach));
}

TEST_F(SceneHexes, NearTheActiveUnitMeansAPathOfAtMostThreeSteps)
{
    MRVUNIT& active = Place("active", "empire", 44);
    scene().ActiveUnitId = active.id;
    CDynamicArray<uint32_t> within;
    // Radius 5 goes beyond the limit of three steps, so both answers occur; the two counters
    // confirm it.
    scene().GetHexesInRadius(44, 5, within);
    int near = 0, far = 0;
    for (uint32_t cell : within)
    {
        // The expected answer comes from the unit's path and not from the straight distance. A
        // length of 3 is still near, 4 is not, and a negative length means no path.
        const int32_t length = active.GetPathLength(int32_t(cell));
        EXPECT_EQ(scene().IsHexNearActiveUnit(int32_t(cell)), length >= 0 && length <= 3) << cell;
        (length <= 3 ? near : far)++;
    }
    EXPECT_GT(near, 0);
    EXPECT_GT(far, 0);
    // Cell 45 is next to the unit, so the refusal comes from the missing map and not from
    // distance.
    active.SetMap(nullptr);
    EXPECT_FALSE(scene().IsHexNearActiveUnit(45)) << "no path reads as too far";
    scene().ActiveUnitId = ZPUID();
    EXPECT_FALSE(scene().IsHexNearActiveUnit(45));
}

TEST_F(SceneHexes, OutOfSightNeverForTheLocalSidesUnits)
{
    MRVUNIT& own = Place("own", "empire", 0);
    MRVUNIT& foe = Place("foe", "undead", 1);
    scene().FindPlaySide("empire")->playerType = 1;
    // The own side has no view source either, so the unit is exempt by its side and not because
    // its hex is seen.
    EXPECT_FALSE(scene().IsUnitOutOfSight(own.id));
    EXPECT_TRUE(scene().IsUnitOutOfSight(foe.id)) << "the player's side has no view there";
    EXPECT_FALSE(scene().IsUnitOutOfSight(ZPUID()));
    // Marks just the foe's hex as unexplored; the own unit on cell 0 serves as the counterexample.
    map->cells[1].fog = 1;
    EXPECT_TRUE(scene().IsUnitInUnexploredHex(foe.id));
    EXPECT_FALSE(scene().IsUnitInUnexploredHex(own.id));
}

} // namespace
