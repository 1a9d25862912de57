// Walking: 100 units on a world map walking 20-cell paths, one update each a
// frame for 600 frames (bound: 5 ms a frame on CI's machine), and the curve
// of a 50-cell path.
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitPathCurve.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kit/core_trace.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void OpenMap(HexGraph& graph, uint32_t width, uint32_t height)
{
    graph.grid.Init({width, height, 2.0f});
    graph.SizeToGrid();
    for (uint32_t cell = 0; cell < graph.grid.cellCount; ++cell)
        graph.SetCellPosition(cell, HexCellCenter(graph.grid, cell));
}

// Each unit starts on its own row of a 40 x 100 map and is ordered 20 cells
// along it; 600 frames of 1/30 s run every walk to its end and on.
void BM_UnitWalk100For600Frames(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    core.gameMode = 2;
    HexGraph graph;
    OpenMap(graph, 40, 100);
    core.worldScene.graph = &graph;
    MRVUNITDESC desc;
    desc.move_speed = 6.0f;
    desc.stats.stats[MRV_STAT_MOVWM] = 40;
    std::vector<std::unique_ptr<MRVUNIT>> units;
    for (uint32_t i = 0; i < 100; ++i)
    {
        auto unit = std::make_unique<MRVUNIT>();
        unit->desc = &desc;
        unit->hp = 10;
        unit->SetMap(&graph);
        core.worldScene.AddUnit(unit->id);
        units.push_back(std::move(unit));
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        for (uint32_t i = 0; i < units.size(); ++i)
        {
            MRVUNIT& unit = *units[i];
            unit.ResetStates(false);
            unit.ClearPath();
            unit.SetHex(int32_t(i * 40));
            unit.MoveToHex(int32_t(i * 40 + 20));
        }
        TraceOf(core).ClearRecords();
        TraceOf(core).ClearScriptEvents();
        state.ResumeTiming();
        for (int frame = 0; frame < 600; ++frame)
            core.worldScene.UpdateUnits(1.0f / 30.0f, true);
        benchmark::DoNotOptimize(units[0]->hex);
    }
    // How many walks reached their end in the last pass (all 100 should).
    int32_t arrived = 0;
    for (uint32_t i = 0; i < units.size(); ++i)
        arrived += units[i]->hex == int32_t(i * 40 + 20);
    state.counters["arrived"] = double(arrived);
    state.SetItemsProcessed(state.iterations() * 600);
    for (auto& unit : units)
        core.worldScene.RemoveUnit(unit->id);
    core.worldScene.graph = nullptr;
}
BENCHMARK(BM_UnitWalk100For600Frames)->Unit(benchmark::kMillisecond);

void BM_UnitPathCurveBuild50(benchmark::State& state)
{
    HexGraph graph;
    OpenMap(graph, 60, 10);
    CDynamicArray<uint32_t> path;
    for (uint32_t i = 1; i <= 50; ++i)
        path.Add(60 * 4 + i);
    MRVUNITPATHCURVE curve;
    for (auto _ : state)
    {
        curve.Build(graph.GetCellPosition(60 * 4), path, graph, 50);
        benchmark::DoNotOptimize(curve.GetLength());
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_UnitPathCurveBuild50);

} // namespace
