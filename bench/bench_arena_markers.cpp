// One frame of the arena's cell markers on a 16 x 11 arena with 16 units:
// the move and target updates and the apply pass, with the active unit
// changing every frame, and with nothing changing (the caches' cost).
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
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

struct ArenaMarkerBench
{
    // Members are built from the top down and destroyed from the bottom up, so the registry is in
    // place before the core exists and is still there when the core goes.
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    std::unique_ptr<ZPHexmap> map{new ZPHexmap()};
    std::vector<ZPUID> units;

    ArenaMarkerBench()
    {
        core.unitDescDatabase = &descs;
        auto* desc = new MRVUNITDESC();
        desc->id = "bench_fighter";
        desc->stats = MRVSTATS();
        desc->stats.stats[MRV_STAT_HP] = 20;
        desc->stats.stats[MRV_STAT_MOV] = 4;
        descs.AddDesc(desc);
        // The size is set and the map handed to the arena before BuildArenaGrid, which is called
        // on the arena and is given no map or size of its own.
        map->SetSize(16, 11);
        GMMRV_ARENA_SCENE& arena = core.arenaScene;
        arena.hexmap = map.get();
        core.worldScene.GetOrAddPlaySide("empire")->playerType = 1;
        core.worldScene.GetOrAddPlaySide("legions")->playerType = 0;
        core.gameMode = MRV_GAME_MODE_ARENA;
        arena.BuildArenaGrid();
        for (int32_t i = 0; i < 16; ++i)
        {
            ZPUID made;
            core.CreateUnit("bench_fighter", made, false, true, false);
            MRVUNIT* unit = MRVUNIT::FromId(made);
            // The 16 units share one description, so each gets its own unit id here to tell them
            // apart.
            unit->SetUnitId(("fighter_" + std::to_string(i)).c_str());
            const bool first = i < 8;
            // A cell index is column + 16 * row. Unit 0 stands at 2 + 16 * 2 = 34 and unit 15 at
            // 13 + 16 * 9 = 157, so the sides face each other in columns 2 and 13, rows 2 to 9,
            // within the 176 cells.
            const int32_t hex = (first ? 2 : 13) + 16 * (2 + i % 8);
            arena.AddUnit(made, 1, first ? "empire" : "legions", hex, false);
            unit->hp = 20;
            units.push_back(made);
        }
        arena.MarkerInputs.gridDisplayMode = 1;
        arena.MarkerInputs.cursorByHand = true;
        // Cell 88 is column 8, row 5, the middle of the map between the two lines of units.
        arena.MarkerInputs.cursorHex = 88;
    }
    ~ArenaMarkerBench()
    {
        core.arenaScene.DeleteUnits();
        core.arenaScene.Clear();
        // The map is declared after the core and so is destroyed before it. Without this line the
        // arena would hold a dangling pointer while the core shuts down.
        core.arenaScene.hexmap = nullptr;
        descs.Clear();
    }
    // The apply pass comes after both updates so that it works on this frame's markers. Its result
    // is returned to give the callers a value to keep alive.
    uint32_t Frame()
    {
        core.arenaScene.UpdateMoveMarkers();
        core.arenaScene.UpdateTargetMarkers();
        return core.arenaScene.ApplyHexMarkers();
    }
};

void BM_ArenaMarkersFrameChanged(benchmark::State& state)
{
    ArenaMarkerBench bench;
    size_t next = 0;
    for (auto _ : state)
    {
        // A new active unit of the side played here each frame.
        bench.core.arenaScene.ActiveUnitId = bench.units[next];
        // Units 0 to 7 are the empire's, so wrapping at 8 keeps the active unit on that side, and
        // two frames in a row do not share one.
        next = (next + 1) % 8;
        benchmark::DoNotOptimize(bench.Frame());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArenaMarkersFrameChanged)->Unit(benchmark::kMicrosecond);

void BM_ArenaMarkersFrameUnchanged(benchmark::State& state)
{
    ArenaMarkerBench bench;
    bench.core.arenaScene.ActiveUnitId = bench.units[0];
    // One frame outside the timing takes in the new active unit, so the loop starts with nothing
    // left to change.
    bench.Frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Frame());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArenaMarkersFrameUnchanged)->Unit(benchmark::kMicrosecond);

} // namespace
