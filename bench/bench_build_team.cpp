// The computer opponent's team building with 40 candidate recruits: one
// leader hired at a leaderless town with a party of two to four drawn from
// the list (bound: 0.2 ms). The team is taken off the map again between
// iterations.
#include "game/ai/gmMRVLogic.h"
#include "game/ai/gmMRVTeamBuilding.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Gives one town without a leader, a price list of recruits and plenty of gold to a build-team
// logic node, then times how long the node takes to form a party. The world is built once, while
// gold is refilled and the map emptied around each timed call. Members are declared in dependency
// order: the id registry is made global before the core and its objects exist, and it outlives
// them on destruction.
struct TeamBenchWorld
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    std::unique_ptr<ZPHexmap> map{new ZPHexmap()};
    MRV_PLAYSIDE* side = nullptr;

    explicit TeamBenchWorld(int32_t candidates)
    {
        core.unitDescDatabase = &descs;
        // The lambda writes through this into descs. Each desc has 100 in the leadership stat and
        // a leadership_cost of 1, so four recruits add up to only 4.
        auto addDesc = [this](const std::string& name, int32_t cost) {
            auto* desc = new MRVUNITDESC();
            desc->id = name.c_str();
            desc->stats = MRVSTATS();
            desc->stats.stats[MRV_STAT_HP] = 20;
            desc->stats.stats[MRV_STAT_LEADERSHIP] = 100;
            desc->cost = cost;
            desc->leadership_cost = 1;
            descs.AddDesc(desc);
        };
        addDesc("bench_leader", 10);
        map->SetSize(32, 32);
        core.worldScene.hexmap = map.get();
        core.worldScene.sideFogByHand = true;
        core.worldScene.InitPlaySides();
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        side = core.worldScene.FindPlaySide("empire");
        core.worldScene.CurrentSide = "empire";
        // Both lists are emptied first so that the draw sees nothing but the bench's own leader
        // and recruits.
        side->leaderProfiles.clear();
        side->townUnitProfiles.clear();
        side->leaderProfiles.push_back(CString("bench_leader"));
        for (int32_t i = 0; i < candidates; ++i)
        {
            const std::string name = "bench_recruit_" + std::to_string(i);
            // Costs climb by one per recruit, so 40 candidates cost 5 to 44.
            addDesc(name, 5 + i);
            side->townUnitProfiles.push_back(CString(name.c_str()));
        }
        if (GMMRVActionClass* town = core.worldScene.CreateMapObject("town"))
        {
            town->SetHex(500);
            if (MRVTOWN* made = MRVTOWN::FromId(town->ownId))
            {
                made->side = "empire";
                made->Init("bench_town", Vector3());
            }
        }
    }
    // The map is declared after the core and so dies before it. The scene is cleared while the map
    // still exists, then its pointer is dropped.
    ~TeamBenchWorld()
    {
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
        core.worldScene.sideFogByHand = false;
        descs.Clear();
    }
};

void BM_BuildTeam40Candidates(benchmark::State& state)
{
    TeamBenchWorld world(40);
    GMMRVLOGIC owner;
    owner.SetRoot(CreateLogicNodeByName("default", &owner));
    ZPUID nodeId;
    // The root must be set before this call, which takes its id as the parent and hands back the
    // new node's id.
    owner.AddNode(owner.GetRoot()->id, nodeId, "MRVLOGICNODE_BUILD_TEAM");
    auto* node = static_cast<MRVLOGICNODE_BUILD_TEAM*>(MRVLOGICNODE::FromId(nodeId));
    int64_t teams = 0;
    for (auto _ : state)
    {
        // Refilled each time so that the price of earlier teams never adds up.
        world.side->resources[MRV_RESOURCE_GOLD].amount = 100000;
        const bool formed = node && node->BuildTeam();
        teams += formed ? 1 : 0;
        state.PauseTiming();
        // The team leaves the map again: every unit but none of the start.
        while (!world.core.worldScene.Units.IsEmpty())
        {
            // The index stays at 0 because the list shrinks: a stale id is removed by hand, and
            // for a live unit the loop relies on DeleteUnit to take it out.
            MRVUNIT* unit = MRVUNIT::FromId(world.core.worldScene.Units[0]);
            if (!unit)
            {
                world.core.worldScene.Units.RemoveAt(0);
                continue;
            }
            unit->DisbandParty(true);
            world.core.worldScene.DeleteUnit(unit, true);
        }
        state.ResumeTiming();
    }
    state.counters["teams"] = double(teams);
}
BENCHMARK(BM_BuildTeam40Candidates)->Unit(benchmark::kMicrosecond);

} // namespace
