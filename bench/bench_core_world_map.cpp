// One world-map step of the game core (CoreWorldMap::UpdateWorldMap) with 60
// idle units on a 20 x 14 map: the selected unit has just arrived, so the
// step runs its zone-of-control contact over every unit. Bound: 100 us a
// step.
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kit/core_trace.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_CoreWorldMapStepSixtyIdleUnits(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    ZPHexmap map;
    map.SetSize(20, 14);
    core.worldScene.hexmap = &map;
    core.worldScene.InitPlaySides();
    core.worldScene.FindPlaySide("empire")->playerType = 1;
    core.worldScene.CurrentSide = "empire";
    core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    const char* const sides[] = {"empire", "empire", "neutral"};
    ZPUID first;
    for (int32_t i = 0; i < 60; ++i)
    {
        auto* unit = new MRVUNIT();
        unit->unitId = ("bench_unit_" + std::to_string(i)).c_str();
        unit->hp = 10;
        core.worldScene.AddUnit(unit->id, 0, sides[i % 3], (i * 4) % 280, false);
        if (i == 0)
            first = unit->id;
    }
    core.worldScene.SetActiveUnit(first);
    MRVUNIT* selected = MRVUNIT::FromId(first);
    for (auto _ : state)
    {
        selected->arrived = true;
        core.World().UpdateWorldMap();
        TraceOf(core).ClearRecords();
    }
    state.SetItemsProcessed(state.iterations());
    core.worldScene.Clear();
    core.worldScene.hexmap = nullptr;
}
BENCHMARK(BM_CoreWorldMapStepSixtyIdleUnits)->Unit(benchmark::kMicrosecond);

} // namespace
