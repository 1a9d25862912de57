// The active unit's side effects: in a battle the unit that was active ends
// its activation (its effects' turn end, its counter) and the new one begins
// its own (counter, voice and sound, delay, effect tick, turn-start record,
// the cover reset); on the world map a planned walk stops short of the hexes
// other units hold.
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVEffectObject.h"
#include "hexmap/zp_hexgraph.h"
#include "kit/core_trace.h"
#include "scene_test_support.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ActiveUnit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world.core.gameMode = MRV_GAME_MODE_ARENA;
        // "Brief" lasts one turn of its unit, "Long" three.
        folder.Write("Brief.effect", "effect Brief { duration_turns 1 buff str 1 }");
        folder.Write("Long.effect", "effect Long { duration_turns 3 buff str 1 }");
        manager.ReadProfiles(folder.Path().c_str());
    }
    // The arena lists its fighters without owning them.
    void TearDown() override
    {
        arena().Clear();
        for (const ZPUID& id : fighters)
            delete MRVUNIT::FromId(id);
    }
    GMMRV_ARENA_SCENE& arena() { return world.core.arenaScene; }
    MRVUNIT& Fighter(const char* name, int32_t hex)
    {
        MRVUNIT& unit = world.Make(name, name, "empire", hex);
        EXPECT_TRUE(arena().AddUnit(unit.id, 1, "empire", hex, false));
        fighters.push_back(unit.id);
        return unit;
    }
    // The remaining turns of the unit's effect of that profile, -1 without.
    static int32_t Remaining(const MRVUNIT& unit, const char* profile)
    {
        for (const ZPUID& id : unit.effects)
            if (const MRVSTATSEFFECT* effect = MRVSTATSEFFECT::FromId(id))
                if (effect->profile && effect->profile->name.EqualNoCase(profile))
                    return effect->remaining;
        return -1;
    }
    bool Recorded(const std::string& operation, const std::string& args) const
    {
        for (const CoreRecord& r : TraceOf(world.core).GetRecords())
            if (r.operation == operation && r.args == args)
                return true;
        return false;
    }
    int32_t SoundsOf(int32_t event) const
    {
        int32_t count = 0;
        for (const InterfaceSoundRecord& sound : TraceOf(world.core).GetInterfaceSounds())
            count += sound.event == event && sound.volume == 1.0f;
        return count;
    }

    SceneWorld world;
    TempDir folder;
    gmMRVEffectManager manager;
    std::vector<ZPUID> fighters;
    ScopedGlobal<gmMRVEffectManager> useEffects{g_effectManager, &manager};
};

TEST_F(ActiveUnit, InABattleTheNewUnitBeginsAndThePreviousOneEndsItsActivation)
{
    MRVUNIT& first = Fighter("first", 3);
    MRVUNIT& second = Fighter("second", 7);
    ASSERT_TRUE(first.EffectAdd("Brief", false, false, nullptr, -1, nullptr, nullptr));
    ASSERT_TRUE(second.EffectAdd("Long", false, false, nullptr, -1, nullptr, nullptr));
    ASSERT_EQ(Remaining(first, "Brief"), 1);

    ASSERT_TRUE(arena().SetActiveUnit(first.id));
    EXPECT_EQ(Remaining(first, "Brief"), 0) << "the turn step of its effects";
    EXPECT_EQ(first.arenaCounters[0], 1);
    EXPECT_EQ(first.activationCounter, 0u);

    second.defending = true;
    second.actionDelay = 0.0f;
    second.attackerRecords.clear();
    world.core.Battle().coveredThisTurn.Add(first.id);
    world.core.coverUnit = first.id;
    TraceOf(world.core).ClearRecords();
    TraceOf(world.core).ClearInterfaceSounds();
    ASSERT_TRUE(arena().SetActiveUnit(second.id));

    // The one that was active: its turn ended (the spent effect is gone) and
    // it counts one activation more.
    EXPECT_EQ(Remaining(first, "Brief"), -1);
    EXPECT_EQ(first.activationCounter, 1u);
    // The new one.
    EXPECT_EQ(arena().GetActiveUnit(), second.id);
    EXPECT_EQ(second.arenaCounters[0], 1);
    EXPECT_FALSE(second.defending);
    EXPECT_FLOAT_EQ(second.actionDelay, 2.2f);
    EXPECT_EQ(Remaining(second, "Long"), 2);
    ASSERT_EQ(second.attackerRecords.size(), 1u);
    EXPECT_EQ(second.attackerRecords[0].other, second.id);
    EXPECT_EQ(second.attackerRecords[0].type, 256);
    EXPECT_EQ(second.attackerRecords[0].otherHex, 7);
    EXPECT_TRUE(Recorded("PlayUnitVoice", "second 7 1.00"));
    EXPECT_EQ(SoundsOf(13), 1);
    // Nobody has covered in this activation and no cover waits.
    EXPECT_TRUE(world.core.Battle().coveredThisTurn.IsEmpty());
    EXPECT_TRUE(world.core.coverUnit.IsNull());
}

TEST_F(ActiveUnit, AnActivationPendingUnitNeitherTicksNorEndsItsEffects)
{
    MRVUNIT& first = Fighter("first", 3);
    MRVUNIT& second = Fighter("second", 7);
    ASSERT_TRUE(first.EffectAdd("Brief", false, false, nullptr, -1, nullptr, nullptr));
    ASSERT_TRUE(second.EffectAdd("Long", false, false, nullptr, -1, nullptr, nullptr));
    first.arenaDone = true;
    first.attackerRecords.clear();
    ASSERT_TRUE(arena().SetActiveUnit(first.id));
    EXPECT_EQ(Remaining(first, "Brief"), 1) << "no tick while its activation is pending";
    EXPECT_TRUE(first.attackerRecords.empty());
    EXPECT_FALSE(first.arenaDone) << "the pending flag is used up";

    // Pending again when the next unit comes: its turn end is skipped, yet
    // the activation still counts.
    first.arenaDone = true;
    ASSERT_TRUE(arena().SetActiveUnit(second.id));
    EXPECT_EQ(Remaining(first, "Brief"), 1);
    EXPECT_EQ(first.activationCounter, 1u);

    // The same unit again ends and begins once more.
    ASSERT_TRUE(arena().SetActiveUnit(second.id));
    EXPECT_EQ(second.activationCounter, 1u);
    EXPECT_EQ(second.arenaCounters[0], 2);
    EXPECT_EQ(Remaining(second, "Long"), 1);
}

TEST_F(ActiveUnit, OutsideABattleNothingOfTheBattleHappens)
{
    world.core.gameMode = MRV_GAME_MODE_TOWN_VIEW;
    MRVUNIT& first = Fighter("first", 3);
    ASSERT_TRUE(first.EffectAdd("Long", false, false, nullptr, -1, nullptr, nullptr));
    TraceOf(world.core).ClearInterfaceSounds();
    ASSERT_TRUE(arena().SetActiveUnit(first.id));
    EXPECT_EQ(first.arenaCounters[0], 0);
    EXPECT_EQ(Remaining(first, "Long"), 3);
    EXPECT_EQ(SoundsOf(13), 0);
    // A unit not placed in the scene clears the active unit.
    MRVUNIT& stranger = world.Make("stranger", "stranger", "empire", 9);
    EXPECT_FALSE(arena().SetActiveUnit(stranger.id));
    EXPECT_TRUE(arena().GetActiveUnit().IsNull());
    delete &stranger;
}

// An open world map of 8 x 6 cells.
class ActiveUnitOnTheMap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        graph.grid.Init({8, 6, 2.0f});
        graph.SizeToGrid();
        for (uint32_t cell = 0; cell < graph.grid.cellCount; ++cell)
        {
            graph.SetCellPosition(cell, HexCellCenter(graph.grid, cell));
            scene().cellFlags.Add(0);
        }
        scene().graph = &graph;
        world.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    }
    void TearDown() override
    {
        scene().Clear();
        scene().graph = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.worldScene; }
    MRVUNIT& Place(const char* name, int32_t hex)
    {
        MRVUNIT& unit = world.Make(name, name, "empire", hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 0, "empire", hex, false));
        unit.SetMap(&graph);
        unit.SetHex(hex);
        return unit;
    }

    SceneWorld world;
    HexGraph graph;
};

TEST_F(ActiveUnitOnTheMap, APlannedWalkStopsShortOfTheHexesOthersHold)
{
    MRVUNIT& walker = Place("walker", 8);
    ASSERT_TRUE(walker.BuildPathTo(13, 0, 0));
    const CDynamicArray<uint32_t> planned = walker.path;
    ASSERT_GE(planned.GetCount(), 3u);
    const uint32_t n = planned.GetCount();
    // Units on the last hex, then on the last two: the walk ends before them.
    MRVUNIT& last = Place("last", int32_t(planned[n - 1]));
    walker.mapRefresh = false;
    ASSERT_TRUE(scene().SetActiveUnit(walker.id));
    ASSERT_GT(walker.path.GetCount(), 0u);
    EXPECT_EQ(walker.path[walker.path.GetCount() - 1], planned[n - 2]);
    EXPECT_EQ(walker.pathTarget, int32_t(planned[n - 2]));
    EXPECT_TRUE(walker.mapRefresh) << "the path is marked as checked";

    MRVUNIT& second = Place("second", int32_t(planned[n - 2]));
    ASSERT_TRUE(scene().SetActiveUnit(walker.id));
    ASSERT_GT(walker.path.GetCount(), 0u);
    EXPECT_EQ(walker.path[walker.path.GetCount() - 1], planned[n - 3]);

    // A free end keeps the walk as planned.
    last.hex = 0;
    second.hex = 1;
    ASSERT_TRUE(walker.BuildPathTo(13, 0, 0));
    ASSERT_TRUE(scene().SetActiveUnit(walker.id));
    EXPECT_EQ(walker.path.GetCount(), n);
    EXPECT_EQ(walker.pathTarget, 13);
}

} // namespace
