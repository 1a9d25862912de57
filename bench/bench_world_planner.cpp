// The computer opponent's world-map planner: one planning of each of 30
// units of a side (the candidate searches over the map, the choice and the
// task's start) on a 32 x 32 map with 10 neutral wolves. The tasks are
// dropped and the units put back between iterations.
#include "game/ai/gmMRVLogic.h"
#include "game/ai/gmMRVWorldPlanner.h"
#include "game/ai/gmMRVZoneOfControl.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct PlannerBenchWorld
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    std::unique_ptr<ZPHexmap> map{new ZPHexmap()};
    MRV_PLAYSIDE* side = nullptr;
    std::vector<ZPUID> planned;
    std::vector<int32_t> startHexes;

    PlannerBenchWorld()
    {
        core.unitDescDatabase = &descs;
        auto addDesc = [this](const char* name, int32_t hp) {
            auto* desc = new MRVUNITDESC();
            desc->id = name;
            desc->stats = MRVSTATS();
            desc->stats.stats[MRV_STAT_HP] = hp;
            desc->stats.stats[MRV_STAT_LEADERSHIP] = 100;
            desc->cost = 10;
            desc->leadership_cost = 1;
            descs.AddDesc(desc);
        };
        addDesc("bench_planner_leader", 40);
        addDesc("bench_planner_wolf", 5);
        map->SetSize(32, 32);
        core.worldScene.hexmap = map.get();
        core.worldScene.sideFogByHand = true;
        core.worldScene.InitPlaySides();
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        core.turnNumber = 1;
        side = core.worldScene.FindPlaySide("empire");
        core.worldScene.CurrentSide = "empire";
        auto place = [this](const char* desc, const char* sideName, int32_t hex) {
            ZPUID id;
            if (core.CreateUnit(desc, id, false, true, false) && core.worldScene.AddUnit(id, 0, sideName, hex, false))
                return id;
            return ZPUID();
        };
        for (int32_t i = 0; i < 30; ++i)
        {
            const int32_t hex = 64 + (i % 10) * 3 + (i / 10) * 96;
            const ZPUID id = place("bench_planner_leader", "empire", hex);
            if (MRVUNIT::FromId(id))
            {
                planned.push_back(id);
                startHexes.push_back(hex);
            }
        }
        for (int32_t i = 0; i < 10; ++i)
            place("bench_planner_wolf", "neutral", 800 + i * 7);
    }
    ~PlannerBenchWorld()
    {
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
        core.worldScene.sideFogByHand = false;
        descs.Clear();
    }
};

void BM_PlanUnit30Units(benchmark::State& state)
{
    PlannerBenchWorld world;
    GMMRVLOGIC owner;
    owner.SetRoot(CreateLogicNodeByName("default", &owner));
    ZPUID plannerId;
    owner.AddNode(owner.GetRoot()->id, plannerId, "MRVLOGICNODE_PROCESS_UNITS");
    auto* planner = static_cast<MRVLOGICNODE_PROCESS_UNITS*>(MRVLOGICNODE::FromId(plannerId));
    int64_t plans = 0;
    for (auto _ : state)
    {
        const ZOCMAP map = BuildZoneOfControlMap(world.core.worldScene, nullptr);
        for (const ZPUID& unitId : world.planned)
            if (MRVUNIT* unit = MRVUNIT::FromId(unitId); unit && planner)
            {
                planner->PlanUnit(*unit, *world.side, map);
                ++plans;
            }
        state.PauseTiming();
        if (planner)
            planner->RemoveAllChildren();
        owner.Process();
        for (size_t i = 0; i < world.planned.size(); ++i)
            if (MRVUNIT* unit = MRVUNIT::FromId(world.planned[i]))
            {
                unit->ResetStates(false);
                unit->ClearPath();
                unit->aiTaskId = ZPUID();
                unit->movesSpent[0] = 0;
                unit->SetHex(world.startHexes[i]);
            }
        state.ResumeTiming();
    }
    state.counters["plans"] = double(plans);
}
BENCHMARK(BM_PlanUnit30Units)->Unit(benchmark::kMillisecond);

} // namespace
