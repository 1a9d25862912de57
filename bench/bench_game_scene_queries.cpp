// The game scene's queries at their largest: the hexes 20 enemy units reach
// on a map of 64 x 64, and the fog pass over 300 world-map units.
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kit/core_trace.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// A core, its world map of the size given and the units spread over it,
// every other one of the enemy side.
struct QueryBenchWorld
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    std::unique_ptr<ZPHexmap> map{new ZPHexmap()};

    QueryBenchWorld(uint32_t side, int32_t units, int32_t movement)
    {
        core.unitDescDatabase = &descs;
        auto* desc = new MRVUNITDESC();
        desc->id = "bench_walker";
        desc->stats = MRVSTATS();
        desc->stats.stats[MRV_STAT_HP] = 20;
        desc->stats.stats[MRV_STAT_MOVWM] = movement;
        descs.AddDesc(desc);
        map->SetSize(side, side);
        core.worldScene.hexmap = map.get();
        core.worldScene.sideFogByHand = true;
        core.worldScene.InitPlaySides();
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        const uint32_t cells = side * side;
        for (int32_t i = 0; i < units; ++i)
        {
            ZPUID made;
            core.CreateUnit("bench_walker", made, false, true, false);
            MRVUNIT* unit = MRVUNIT::FromId(made);
            unit->SetUnitId(("walker_" + std::to_string(i)).c_str());
            const char* sideName = i % 2 ? "legions" : "empire";
            const int32_t hex = int32_t((uint32_t(i) * 2654435761u) % cells);
            core.worldScene.AddUnit(made, 0, sideName, hex, false);
            unit->hp = 20;
        }
    }
    ~QueryBenchWorld()
    {
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
        core.worldScene.sideFogByHand = false;
        descs.Clear();
    }
};

void BM_SceneEnemyReachHexes20On64(benchmark::State& state)
{
    QueryBenchWorld world(64, 40, 6);
    CDynamicArray<uint32_t> out;
    for (auto _ : state)
    {
        world.core.worldScene.GetEnemyReachHexes("empire", 7, nullptr, out);
        benchmark::DoNotOptimize(out.GetCount());
    }
    state.counters["hexes"] = double(out.GetCount());
    state.SetItemsProcessed(state.iterations() * 20);
}
BENCHMARK(BM_SceneEnemyReachHexes20On64)->Unit(benchmark::kMicrosecond);

void BM_SceneUpdateUnitsInFog300(benchmark::State& state)
{
    QueryBenchWorld world(64, 300, 4);
    // The player's side sees a quarter of the map.
    MRV_PLAYSIDE* empire = world.core.worldScene.FindPlaySide("empire");
    empire->playerType = 1;
    MRVVIEWSOURCE source;
    source.hex = 32 * 64 + 32;
    source.radius = 16;
    empire->viewSources.Add(source);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (const ZPUID& id : world.core.worldScene.Units)
            MRVUNIT::FromId(id)->fadeMode = 0;
        TraceOf(world.core).ClearRecords();
        state.ResumeTiming();
        world.core.worldScene.UpdateUnitsInFog();
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_SceneUpdateUnitsInFog300)->Unit(benchmark::kMicrosecond);

} // namespace
