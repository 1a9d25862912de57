// Effects that move units on the battle's hex map: push with its collision
// effect, shadowstep, the random teleport, the chosen teleport and summons.
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVEffectObject.h"
#include "hexmap/zp_hexgraph.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "unit_test_support.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// An 8 x 6 arena of hex size 2 (cell = row x 8 + column, odd columns half a
// row lower) with units placed on it.
class HexEffects : public ::testing::Test
{
protected:
    // Every test starts on the arena that Reset builds. The table-driven tests call Reset again
    // for each row, so one row's units and walls can't reach the next.
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        // Units go first because they keep the pointer given to SetMap. The scenes then drop their
        // graph pointers, because the graph member is destroyed before world: members die in
        // reverse order of declaration.
        Forget();
        world.core.worldScene.graph = nullptr;
        world.core.arenaScene.graph = nullptr;
    }
    void Forget()
    {
        // Scenes know units by id, so each id is taken out of both scenes while the unit still
        // exists. Clearing world.units first would lose the ids needed for that.
        for (auto& unit : world.units)
        {
            world.core.arenaScene.RemoveUnit(unit->id);
            world.core.worldScene.RemoveUnit(unit->id);
        }
        world.units.clear();
    }
    // A fresh open arena without units, records or descriptions.
    void Reset()
    {
        // Has to come before the graph is replaced, since the units of the last round still point
        // to the old one. The effect manager isn't touched, so profiles loaded once by Effects
        // stay valid across Resets.
        Forget();
        world.descs.Clear();
        TraceOf(world.core).ClearRecords();
        // Mode 3 is the arena battle. The summon test switches to 2 for the world map.
        world.core.gameMode = 3;
        world.core.applyingReceivedCommand = false;
        world.core.cursorHex = -1;
        world.core.worldScene.graph = nullptr;
        // The assignment destroys the old graph, and arenaScene.graph points to it until it is set
        // again below. Nothing may use the arena scene in between.
        graph = std::make_unique<HexGraph>();
        graph->grid.Init({8, 6, 2.0f});
        graph->SizeToGrid();
        // Nodes get their positions from HexCellCenter, the same function ExpectAtCentre compares
        // with, so a moved unit's position can be checked exactly.
        for (uint32_t cell = 0; cell < graph->grid.cellCount; ++cell)
            graph->SetCellPosition(cell, HexCellCenter(graph->grid, cell));
        world.core.arenaScene.graph = graph.get();
        // A fixed seed makes whatever draws from std::rand repeat from one Reset to the next.
        std::srand(7);
    }

    // Writes one file per profile and reads the folder once at the end, so profiles that name each
    // other, such as Shove and its collision effect Daze, are on disk together. Call it once per
    // test, before the units that need the effects; Reset doesn't undo it.
    void Effects(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, content] : files)
            folder.Write(name + ".effect", "effect " + name + " { " + content + " }");
        manager.ReadProfiles(folder.Path().c_str());
    }
    // An immune unit is a land guardian, which nothing pushes or teleports.
    MRVUNIT& Unit(const char* id, int32_t hex, bool immune = false)
    {
        MRVUNITDESC& d = world.AddDesc(id);
        // Zeroed modifiers and a fixed 20 HP keep the unit's numbers independent of whatever
        // defaults AddDesc gives.
        for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
            d.stats.mods[i] = 0;
        d.stats.stats[MRV_STAT_HP] = 20;
        d.landguardian = immune;
        MRVUNIT& u = world.Make(id, id);
        // The side name matters beyond setup: the summon tests expect "empire" in the recorded
        // arguments.
        u.SetSide("empire");
        u.SetArenaMode(1);
        // Marks the stats as stale before GetMaxHp is asked, so hp is filled from the values just
        // written to the description.
        u.statsDirty = true;
        u.hp = u.GetMaxHp();
        // Gives each unit's own random stream the same start, which is what makes a random
        // teleport repeatable.
        u.random.Sync(1);
        u.SetMap(graph.get());
        u.SetHex(hex);
        world.core.arenaScene.AddUnit(u.id);
        // Runs after the unit has its hex and is in the scene. Once Unit returns, its cell counts
        // as occupied, which the teleport and push checks rely on.
        world.core.arenaScene.PlaceUnitsOnHexes();
        return u;
    }
    bool Occupied(int32_t cell) const { return (graph->GetNode(uint32_t(cell)).flags & HEXNODE_OCCUPIED) != 0; }
    bool HasEffect(const MRVUNIT& u, const char* name)
    {
        for (const ZPUID& id : u.effects)
            if (const MRVEFFECTOBJECT* e = MRVEFFECTOBJECT::FromId(id))
                if (e->profile && e->profile == manager.FindProfile(name))
                    return true;
        return false;
    }
    // Returns the argument strings of one traced core operation in the order they were recorded.
    // Tests read requests to the core from here instead of looking for their results on the map.
    std::vector<std::string> RecordsOf(const char* operation) const
    {
        std::vector<std::string> out;
        for (const CoreRecord& r : TraceOf(world.core).GetRecords())
            if (r.operation == operation)
                out.push_back(r.args);
        return out;
    }
    // Compares x and z only, the two axes of the map plane; the height isn't checked.
    void ExpectAtCentre(const MRVUNIT& u, int32_t cell)
    {
        const Vector3 c = HexCellCenter(graph->grid, uint32_t(cell));
        EXPECT_FLOAT_EQ(u.position[0], c.x);
        EXPECT_FLOAT_EQ(u.position[2], c.z);
    }

    UnitWorld world;
    std::unique_ptr<HexGraph> graph;
    TempDir folder;
    LogCapture log;
    gmMRVEffectManager manager;
    ScopedGlobal<gmMRVEffectManager> use{g_effectManager, &manager};
};

// A push continues the line from the source hex through the target by one cell. From 10 (row 1,
// column 2) through 18 (row 2) that is 26 (row 3). If that cell is missing, occupied or
// impassable, the target stays and gets the effect named by push_collide. Immunity or a missing
// map stops both the move and the collision.
TEST_F(HexEffects, PushMovesOneStepOnOrAddsTheCollisionEffect)
{
    Effects({{"Shove", "push push_collide Daze"}, {"Daze", "duration_turns 1 debuff"}});
    const struct
    {
        const char* what;
        // A sourceHex of -1 makes the caster's own hex the origin. Caster 9 sits in an odd column,
        // half a row below 10, so the line runs up and to the right and ends on 3 (row 0, column
        // 3). From 34 through 42 it would need row 6, which a map of six rows lacks.
        int32_t caster, target, sourceHex;
        int32_t blocker;   // a unit standing there, -1 none
        int32_t wall;      // an impassable cell, -1 none
        bool immune;
        bool map;
        int32_t expected;
        // Says whether Daze is expected. It differs from "did not move": the immune and mapless
        // rows stay put without a collision, while source and target on one cell give no direction
        // and count as one.
        bool collided;
    } cases[] = {
        {"down the column", 10, 18, -1, -1, -1, false, true, 26, false},
        {"across a column boundary", 9, 10, -1, -1, -1, false, true, 3, false},
        {"the source hex, not the caster's", 40, 18, 10, -1, -1, false, true, 26, false},
        {"off the map's edge", 34, 42, -1, -1, -1, false, true, 42, true},
        {"onto a unit", 10, 18, -1, 26, -1, false, true, 18, true},
        {"onto a wall", 10, 18, -1, -1, 26, false, true, 18, true},
        {"immune", 10, 18, -1, -1, -1, true, true, 18, false},
        {"without a hex map", 10, 18, -1, -1, -1, false, false, 18, false},
        {"source and target on one cell", 18, 18, -1, -1, -1, false, true, 18, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        MRVUNIT& caster = Unit("caster", c.caster);
        MRVUNIT& target = Unit("target", c.target, c.immune);
        // The two obstacles work differently: a blocker is a real unit that occupies the cell, a
        // wall is only a flag on the graph node. Both end in the same collision.
        if (c.blocker >= 0)
            Unit("blocker", c.blocker);
        if (c.wall >= 0)
            graph->AddCellFlags(uint32_t(c.wall), HEXNODE_IMPASSABLE);
        // Done after the units are placed, since Unit needs the graph. The units keep their own
        // map pointer; just the scene loses its graph.
        if (!c.map)
            world.core.arenaScene.graph = nullptr;
        target.EffectAdd("Shove", false, false, &caster, c.sourceHex, nullptr, nullptr);
        EXPECT_EQ(target.hex, c.expected);
        EXPECT_EQ(HasEffect(target, "Daze"), c.collided);
        // Position and occupancy only make sense for a target that moved. Its new cell must be
        // taken and its old one released, or later moves would find a ghost on it.
        if (c.map && c.expected != c.target)
        {
            ExpectAtCentre(target, c.expected);
            EXPECT_TRUE(Occupied(c.expected));
            EXPECT_FALSE(Occupied(c.target)) << "the old cell is free again";
        }
    }
}

// The source hex 10 is valid and would send the target from 18 to 26, yet without a caster there
// is neither a move nor a collision effect.
TEST_F(HexEffects, PushWithoutACasterDoesNothing)
{
    Effects({{"Shove", "push push_collide Daze"}, {"Daze", "duration_turns 1 debuff"}});
    MRVUNIT& target = Unit("target", 18);
    target.EffectAdd("Shove", false, false, nullptr, 10, nullptr, nullptr);
    EXPECT_EQ(target.hex, 18);
    EXPECT_FALSE(HasEffect(target, "Daze"));
}

// The effect is added to the target but moves its caster. The far side is found as for a push:
// from 10 through 18 to 26. The target stays and cell 10 is released.
TEST_F(HexEffects, ShadowstepPutsTheCasterBehindTheTarget)
{
    Effects({{"Step", "shadowstep"}});
    MRVUNIT& caster = Unit("caster", 10);
    MRVUNIT& target = Unit("target", 18);
    target.EffectAdd("Step", false, false, &caster, -1, nullptr, nullptr);
    EXPECT_EQ(caster.hex, 26);
    EXPECT_EQ(target.hex, 18);
    ExpectAtCentre(caster, 26);
    EXPECT_FALSE(Occupied(10));
}

// Cell 18 has the neighbours 10, 26, 9, 11, 17 and 19. With 26 taken, 17 walled and 10 being the
// caster's own cell, 9, 11 and 19 remain. The test accepts any of them, so the exact choice isn't
// fixed here.
TEST_F(HexEffects, ShadowstepTakesAnotherFreeNeighbourWhenTheFarSideIsTaken)
{
    Effects({{"Step", "shadowstep"}});
    MRVUNIT& caster = Unit("caster", 10);
    MRVUNIT& target = Unit("target", 18);
    Unit("blocker", 26);
    graph->AddCellFlags(17, HEXNODE_IMPASSABLE);
    target.EffectAdd("Step", false, false, &caster, -1, nullptr, nullptr);
    EXPECT_TRUE(graph->grid.AreCellsNeighbours(uint32_t(caster.hex), 18));
    EXPECT_NE(caster.hex, 26);
    EXPECT_NE(caster.hex, 17);
    EXPECT_NE(caster.hex, 10) << "a free cell nearer the far side than its own";
}

// The caster starts on 2, two cells from the target, so its own cell isn't one of the candidates
// around 18. The six walled cells are all the neighbours of 18.
TEST_F(HexEffects, ShadowstepWithNowhereToGoLeavesTheCaster)
{
    Effects({{"Step", "shadowstep"}});
    const struct
    {
        const char* what;
        bool map;
        bool walls;
    } cases[] = {{"every neighbour walled", true, true}, {"no hex map", false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        MRVUNIT& caster = Unit("caster", 2);
        MRVUNIT& target = Unit("target", 18);
        if (c.walls)
            for (uint32_t cell : {10u, 26u, 17u, 19u, 9u, 11u})
                graph->AddCellFlags(cell, HEXNODE_IMPASSABLE);
        if (!c.map)
            world.core.arenaScene.graph = nullptr;
        target.EffectAdd("Step", false, false, &caster, -1, nullptr, nullptr);
        EXPECT_EQ(caster.hex, 2);
    }
}

// Walls stand everywhere but on 18 and 19, which the two units hold, so the second row has no free
// cell at all. The call must still return with the target in place, so the search for a cell has
// to end. Immune targets stay even on an open map.
TEST_F(HexEffects, TeleportLandsOnAFreeCellOrStaysWhenThereIsNone)
{
    Effects({{"Blink", "teleport"}});
    const struct
    {
        const char* what;
        bool wallAll;
        bool immune;
        bool moves;
    } cases[] = {
        {"open map", false, false, true},
        {"no free cell: the draws stop", true, false, false},
        {"immune", false, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reset();
        MRVUNIT& target = Unit("target", 18, c.immune);
        Unit("other", 19);
        if (c.wallAll)
            for (uint32_t cell = 0; cell < graph->grid.cellCount; ++cell)
                if (cell != 18 && cell != 19)
                    graph->AddCellFlags(cell, HEXNODE_IMPASSABLE);
        target.EffectAdd("Blink", false, false, nullptr, -1, nullptr, nullptr);
        if (c.moves)
        {
            // Asserts rather than expects, because the value is used as a node index right after.
            // The 8 x 6 grid has cells 0 to 47, and 19 is held by the other unit.
            ASSERT_NE(target.hex, 18);
            ASSERT_NE(target.hex, 19);
            ASSERT_GE(target.hex, 0);
            ASSERT_LT(target.hex, 48);
            ExpectAtCentre(target, target.hex);
            EXPECT_TRUE(Occupied(target.hex));
            EXPECT_FALSE(Occupied(18));
        }
        else
        {
            EXPECT_EQ(target.hex, 18);
            EXPECT_TRUE(Occupied(18));
        }
    }
}

// Reset reseeds std::rand and Unit restarts the target's stream at 1, so both runs must land on
// the same cell. The second check rules out two runs that agree because nothing moved.
TEST_F(HexEffects, TeleportFollowsTheTargetsStream)
{
    Effects({{"Blink", "teleport"}});
    std::vector<int32_t> landed;
    for (int run = 0; run < 2; ++run)
    {
        Reset();
        MRVUNIT& target = Unit("target", 18);
        target.EffectAdd("Blink", false, false, nullptr, -1, nullptr, nullptr);
        landed.push_back(target.hex);
    }
    EXPECT_EQ(landed[0], landed[1]);
    EXPECT_NE(landed[0], 18);
}

// Unlike the random teleport, this effect only records a request with the unit's id and the scene
// name. The target is still on 18 afterwards in both rounds; an immune one isn't even asked about.
TEST_F(HexEffects, ChosenTeleportAsksTheCoreUnlessImmune)
{
    Effects({{"Gate", "teleport_target fx_teleport gate.scn"}});
    for (bool immune : {false, true})
    {
        SCOPED_TRACE(immune ? "immune" : "plain");
        Reset();
        TraceOf(world.core).ClearRecords();
        MRVUNIT& target = Unit("target", 18, immune);
        target.EffectAdd("Gate", false, false, nullptr, -1, nullptr, nullptr);
        const std::vector<std::string> asked = RecordsOf("ChooseTeleportHex");
        if (immune)
            EXPECT_TRUE(asked.empty());
        else
        {
            ASSERT_EQ(asked.size(), 1u);
            // A search with rfind from position 0 succeeds only at the very start, so this is a
            // prefix test. Arguments after the scene name are left open.
            EXPECT_EQ(asked[0].rfind("target gate.scn", 0), 0u) << asked[0];
        }
        EXPECT_EQ(target.hex, 18);
    }
}

// Each request puts the core into a targeting mode, 5 for the teleport and 4 for the resurrection,
// and stores the unit and the text to use once a hex is chosen.
TEST_F(HexEffects, ChosenHexesWaitForTheActingSidesClick)
{
    Effects({{"Gate", "teleport_target fx_teleport gate.scn"}, {"Raise", "resurrect 50"},
             {"Call", "resurrect_mode Raise"}});
    MRVUNIT& target = Unit("target", 18);
    target.EffectAdd("Gate", false, false, nullptr, -1, nullptr, nullptr);
    EXPECT_EQ(world.core.Actions().GetTargetingMode(), 5) << "the teleport's hex";
    EXPECT_EQ(world.core.Actions().teleportRequest.unit, target.id);
    EXPECT_STREQ(world.core.Actions().teleportRequest.effect.GetText(), "gate.scn");

    // Leaves mode 5 before the second half, so that the later check sees a mode set by the
    // resurrection alone.
    world.core.ClearTargeting();
    MRVUNIT& caster = Unit("caster", 10);
    MRVUNIT& fallen = Unit("fallen", 20);
    world.core.arenaScene.SetActiveUnitId(caster.id);
    // The unit has to be down before the effect is added, as it is the one to be raised. The
    // request names it, not the caster, together with the Raise profile.
    fallen.hp = 0;
    fallen.EffectAdd("Call", false, false, &caster, -1, nullptr, nullptr);
    EXPECT_EQ(world.core.Actions().GetTargetingMode(), 4) << "the resurrection's hex";
    EXPECT_EQ(world.core.Actions().resurrectRequest.unit, fallen.id);
    EXPECT_STREQ(world.core.Actions().resurrectRequest.effect.GetText(), "Raise");
    world.core.ClearTargeting();
    // The caster is removed at teardown, so the scene goes back to an empty id instead of naming a
    // unit that is gone.
    world.core.arenaScene.SetActiveUnitId(ZPUID());
}

// The core only records SummonUnit here, so each case counts records and reads the cells from
// them. The number asked for is an upper limit: "Ten" gets 6, and "Ring" asks for 30 and gets 6 as
// well.
TEST_F(HexEffects, AutomaticSummonsFillTheRingsAroundTheTarget)
{
    Effects({{"Two", "summon wolf autosummon 2"},
             {"Ten", "summon wolf autosummon 10"},
             {"Ring", "summon wolf autosummon 30 autosummonover 0"},
             {"Near", "summon wolf autosummon 30 autosummonrange 1 autosummonover 0"},
             {"Pick", "summon wolf fx_start here.scn"}});
    const struct
    {
        const char* effect;
        size_t summons;
        uint32_t maxDistance;   // fill distance from the target of every summon
        size_t areaChoices;
    } cases[] = {
        {"Two", 2, 1, 0},  // radius 2 first: the six neighbours
        {"Ten", 6, 1, 0},  // radius 3 fills no further than the six summoned on radius 2
        {"Ring", 6, 1, 0}, // radius 2 only
        {"Near", 0, 0, 0}, // radius 1 lists no cell
        {"Pick", 0, 0, 1}, // no automatic count: the player picks the area
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.effect);
        Reset();
        TraceOf(world.core).ClearRecords();
        MRVUNIT& target = Unit("target", 18);
        target.EffectAdd(c.effect, false, false, nullptr, -1, nullptr, nullptr);
        const std::vector<std::string> summons = RecordsOf("SummonUnit");
        EXPECT_EQ(summons.size(), c.summons);
        std::set<int32_t> cells;
        // A second graph without units or walls gives plain distances from 18, unaffected by
        // anything the effect did to the fixture's own graph.
        HexGraph fresh;
        fresh.grid.Init({8, 6, 2.0f});
        fresh.SizeToGrid();
        fresh.FloodFill(18, HEX_NO_CELL, HEX_NO_LIMIT, 0);
        for (const std::string& s : summons)
        {
            EXPECT_EQ(s.rfind("wolf empire ", 0), 0u) << s;
            // Skips the 12 characters of "wolf empire ", checked on the line above, so atoi starts
            // at the cell number.
            const int32_t cell = std::atoi(s.c_str() + 12);
            cells.insert(cell);
            EXPECT_NE(cell, 18);
            EXPECT_LE(fresh.GetDistance(uint32_t(cell)), c.maxDistance) << s;
        }
        // The set drops repeated cells, so equal sizes mean that each summon got a cell of its
        // own.
        EXPECT_EQ(cells.size(), summons.size()) << "never two on one cell";
        EXPECT_EQ(RecordsOf("ChooseSummonArea").size(), c.areaChoices);
    }
}

// While a received command is applied, the effect summons nothing. On the world map the ring
// search is not used: "Ten" asks for ten wolves, but a single one is recorded, on the cursor's
// cell 30.
TEST_F(HexEffects, SummonsSkipReceivedCommandsAndUseTheCursorOnTheWorldMap)
{
    Effects({{"Ten", "summon wolf autosummon 10"}});
    MRVUNIT& target = Unit("target", 18);
    world.core.applyingReceivedCommand = true;
    target.EffectAdd("Ten", false, false, nullptr, -1, nullptr, nullptr);
    EXPECT_TRUE(RecordsOf("SummonUnit").empty()) << "the sender's own summons arrive as their own commands";
    world.core.applyingReceivedCommand = false;

    world.core.gameMode = 2;
    // World map mode reads its own scene's graph, which Reset leaves null, so the same graph is
    // lent to it here.
    world.core.worldScene.graph = graph.get();
    world.core.cursorHex = 30;
    target.EffectAdd("Ten", false, false, nullptr, -1, nullptr, nullptr);
    // The first EffectAdd left no record, so the list can be read without clearing the trace in
    // between.
    const std::vector<std::string> summons = RecordsOf("SummonUnit");
    ASSERT_EQ(summons.size(), 1u);
    EXPECT_EQ(summons[0], "wolf empire 30");
}

} // namespace
