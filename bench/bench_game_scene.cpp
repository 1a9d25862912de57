// The game scene at mission start and each frame: a map's 200 unit records
// made into units (each with a party of two), and the occupied marks of 500
// units on a map of 128 x 128.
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

MRVUNITDESC* AddBenchDesc(gmMRVUnitDescDatabase& descs, const char* id)
{
    auto* desc = new MRVUNITDESC();
    desc->id = id;
    desc->stats = MRVSTATS();
    desc->stats.stats[MRV_STAT_HP] = 20;
    descs.AddDesc(desc);
    return desc;
}

void BM_SceneCreateMapUnits200(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    core.unitDescDatabase = &descs;
    AddBenchDesc(descs, "bench_leader");
    AddBenchDesc(descs, "bench_member");
    std::unique_ptr<ZPHexmap> map(new ZPHexmap());
    map->SetSize(40, 40);
    map->playerSide = "empire";
    for (int32_t i = 0; i < 200; ++i)
    {
        HexmapUnitEntry entry;
        entry.cell = i * 7;
        entry.uniqueId = ("unit_" + std::to_string(i)).c_str();
        entry.profile = "bench_leader";
        entry.side = i % 2 ? "legions" : "empire";
        for (int32_t m = 0; m < 2; ++m)
        {
            HexmapPartyMember member;
            member.profile = "bench_member";
            member.uniqueId = ("member_" + std::to_string(i) + "_" + std::to_string(m)).c_str();
            entry.party.Add(member);
        }
        map->unitEntries.Add(entry);
    }
    GMMRV_ARENA_SCENE& scene = core.worldScene;
    scene.hexmap = map.get();
    size_t made = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Clear();
        scene.InitPlaySides();
        TraceOf(core).ClearScriptEvents();
        TraceOf(core).ClearRecords();
        state.ResumeTiming();
        scene.CreateMapUnits(false);
        made = scene.Units.GetCount();
    }
    state.counters["units"] = double(made);
    state.SetItemsProcessed(state.iterations() * 200);
    scene.Clear();
    scene.hexmap = nullptr;
    descs.Clear();
}
BENCHMARK(BM_SceneCreateMapUnits200)->Unit(benchmark::kMillisecond);

void BM_ScenePlaceUnitsOnHexes500On128(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    std::unique_ptr<ZPHexmap> map(new ZPHexmap());
    map->SetSize(128, 128);
    GMMRV_ARENA_SCENE& scene = core.worldScene;
    scene.hexmap = map.get();
    for (int32_t i = 0; i < 500; ++i)
    {
        auto* unit = new MRVUNIT();  // the world map owns its units
        unit->hp = 10;
        scene.AddUnit(unit->id, 0, i % 2 ? "legions" : "empire", i * 32, false);
    }
    for (auto _ : state)
    {
        scene.PlaceUnitsOnHexes(true);
        benchmark::DoNotOptimize(map->graph.GetNode(0).flags);
    }
    state.SetItemsProcessed(state.iterations() * 500);
    scene.Clear();
    scene.hexmap = nullptr;
}
BENCHMARK(BM_ScenePlaceUnitsOnHexes500On128);

} // namespace
