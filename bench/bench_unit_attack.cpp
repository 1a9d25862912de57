// Attacks: one zone attack resolving its hits on 30 targets, and 1,000
// zone-of-control queries in the arena (Attack/ZoneOfControl1000/engine)
// beside their floor: the same 1,000 hexes measured against the guard's hex
// by their hex distance in a plain loop.
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kit/core_trace.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void OpenArena(HexGraph& graph, uint32_t width, uint32_t height)
{
    graph.grid.Init({width, height, 2.0f});
    graph.SizeToGrid();
    for (uint32_t cell = 0; cell < graph.grid.cellCount; ++cell)
        graph.SetCellPosition(cell, HexCellCenter(graph.grid, cell));
}

MRVUNIT& Place(std::vector<std::unique_ptr<MRVUNIT>>& units, GMMRVCORE& core, HexGraph& graph,
               const MRVUNITDESC& desc, const char* side, int32_t hex)
{
    units.push_back(std::make_unique<MRVUNIT>());
    MRVUNIT& unit = *units.back();
    unit.desc = &desc;
    unit.SetSide(side);
    unit.SetArenaMode(1);
    unit.statsDirty = true;
    unit.hp = unit.GetMaxHp();
    unit.SetMap(&graph);
    unit.SetHex(hex);
    core.arenaScene.AddUnit(unit.id);
    return unit;
}

// A zone of radius 3 around the centre of a 20 x 20 arena holds 37 cells;
// 30 of them carry an enemy with hit points enough for every pass.
void BM_UnitZoneAttack30Targets(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    core.gameMode = 3;
    HexGraph graph;
    OpenArena(graph, 20, 20);
    core.arenaScene.graph = &graph;
    MRVUNITDESC bomber, dummy;
    bomber.atck_zone = 1;
    bomber.stats.stats[MRV_STAT_ZONE_RADIUS] = 3;
    bomber.stats.stats[MRV_STAT_DMG] = 1;
    bomber.stats.stats[MRV_STAT_HP] = 100;
    dummy.stats.stats[MRV_STAT_HP] = 1000000;
    std::vector<std::unique_ptr<MRVUNIT>> units;
    MRVUNIT& attacker = Place(units, core, graph, bomber, "empire", 0);
    const int32_t centre = 10 * 20 + 10;
    CDynamicArray<uint32_t> zone;
    graph.grid.CollectCellsInRadius(3, uint32_t(centre), zone);
    for (uint32_t i = 0; i < zone.GetCount() && units.size() <= 30; ++i)
        Place(units, core, graph, dummy, "undead", int32_t(zone[i]));
    core.arenaScene.PlaceUnitsOnHexes();
    for (auto _ : state)
    {
        attacker.ResetStates(false);
        attacker.StartAttack(centre, false);
        attacker.ResolveAttackHits();
        TraceOf(core).ClearRecords();
        benchmark::DoNotOptimize(units[1]->hp);
    }
    state.counters["targets"] = double(units.size() - 1);
    state.SetItemsProcessed(state.iterations() * int64_t(units.size() - 1));
    for (auto& unit : units)
        core.arenaScene.RemoveUnit(unit->id);
    core.arenaScene.graph = nullptr;
}
BENCHMARK(BM_UnitZoneAttack30Targets);

void BM_UnitZoneOfControl1000(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    core.gameMode = 3;
    HexGraph graph;
    OpenArena(graph, 40, 25);
    core.arenaScene.graph = &graph;
    MRVUNITDESC guardDesc, runnerDesc;
    guardDesc.control = 2;
    std::vector<std::unique_ptr<MRVUNIT>> units;
    MRVUNIT& guard = Place(units, core, graph, guardDesc, "empire", 12 * 40 + 20);
    MRVUNIT& runner = Place(units, core, graph, runnerDesc, "undead", 0);
    int32_t inside = 0;
    for (auto _ : state)
    {
        inside = 0;
        for (int32_t hex = 0; hex < 1000; ++hex)
            inside += guard.IsInZoneOfControl(&runner, hex);
        benchmark::DoNotOptimize(inside);
    }
    state.counters["inside"] = double(inside);
    state.SetItemsProcessed(state.iterations() * 1000);
    for (auto& unit : units)
        core.arenaScene.RemoveUnit(unit->id);
    core.arenaScene.graph = nullptr;
}
BENCHMARK(BM_UnitZoneOfControl1000)->Name("Attack/ZoneOfControl1000/engine");

// Offset columns (odd ones half a row down) to cube coordinates.
int32_t ZoneHexDistance(int32_t a, int32_t b, int32_t width)
{
    auto cube = [width](int32_t hex, int32_t& x, int32_t& z) {
        const int32_t col = hex % width, row = hex / width;
        x = col;
        z = row - (col - (col & 1)) / 2;
    };
    int32_t ax, az, bx, bz;
    cube(a, ax, az);
    cube(b, bx, bz);
    const int32_t dx = ax - bx, dz = az - bz, dy = -dx - dz;
    return std::max({std::abs(dx), std::abs(dy), std::abs(dz)});
}

void BM_UnitZoneOfControl1000Plain(benchmark::State& state)
{
    constexpr int32_t width = 40, guardHex = 12 * 40 + 20, radius = 2;
    int32_t inside = 0;
    for (auto _ : state)
    {
        inside = 0;
        for (int32_t hex = 0; hex < 1000; ++hex)
            inside += ZoneHexDistance(guardHex, hex, width) <= radius ? 1 : 0;
        benchmark::DoNotOptimize(inside);
    }
    state.counters["inside"] = double(inside);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_UnitZoneOfControl1000Plain)->Name("Attack/ZoneOfControl1000/floor");

} // namespace
