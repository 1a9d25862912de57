// The computer opponent's zone-of-control map at its largest: 60 units of
// aggro radius 3 on a world map of 64 x 64, built whole and then asked once
// per unit for the hexes that unit must treat as controlled (bound: 5 ms).
#include "game/ai/gmMRVZoneOfControl.h"
#include "game/core/gmMRVCore.h"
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

// Member order matters here: useIds points g_objectRegistry at ids before core, descs and map are
// built. Members are destroyed in reverse, so the registry outlives the other members and the
// global is still redirected while they go.
struct ZoneBenchWorld
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    std::unique_ptr<ZPHexmap> map{new ZPHexmap()};
    std::vector<MRVUNIT*> units;

    ZoneBenchWorld(uint32_t side, int32_t count)
    {
        core.unitDescDatabase = &descs;
        auto* desc = new MRVUNITDESC();
        desc->id = "bench_guard";
        desc->stats = MRVSTATS();
        desc->stats.stats[MRV_STAT_HP] = 20;
        descs.AddDesc(desc);
        map->SetSize(side, side);
        core.worldScene.hexmap = map.get();
        core.worldScene.sideFogByHand = true;
        core.worldScene.InitPlaySides();
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        const uint32_t cells = side * side;
        for (int32_t i = 0; i < count; ++i)
        {
            ZPUID made;
            core.CreateUnit("bench_guard", made, false, true, false);
            MRVUNIT* unit = MRVUNIT::FromId(made);
            unit->SetUnitId(("guard_" + std::to_string(i)).c_str());
            const char* sideName = i % 3 == 0 ? "legions" : i % 3 == 1 ? "empire" : "neutral";
            // The odd multiplier scatters the units without collisions: on 64 x 64 cells, i = 0,
            // 1, 2 land on cells 0, 2481 and 866. Since 4096 is a power of two, different i below
            // 4096 give different cells, and uint32_t wrap-around does no harm. With 60 units each
            // side gets 20.
            core.worldScene.AddUnit(made, 0, sideName, int32_t((uint32_t(i) * 2654435761u) % cells), false);
            unit->hp = 20;
            unit->aggroRadius = 3;
            units.push_back(unit);
        }
    }
    ~ZoneBenchWorld()
    {
        // The scene is cleared while it still has its hexmap and the descriptions still exist.
        // Only then is the borrowed map pointer dropped; the unique_ptr frees the map.
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
        core.worldScene.sideFogByHand = false;
        descs.Clear();
    }
};

void BM_ZoneOfControlMap60UnitsOn64(benchmark::State& state)
{
    ZoneBenchWorld world(64, 60);
    CDynamicArray<uint32_t> controlled;
    size_t entries = 0;
    for (auto _ : state)
    {
        const ZOCMAP map = BuildZoneOfControlMap(world.core.worldScene, nullptr);
        entries = map.entries.GetCount();
        for (MRVUNIT* unit : world.units)
        {
            GetZoneOfControlHexes(map, *unit, nullptr, controlled);
            benchmark::DoNotOptimize(controlled.GetCount());
        }
    }
    state.counters["entries"] = double(entries);
    // One item is one unit's query, but the measured time also holds the map build of each
    // iteration, so the rate is not the cost of GetZoneOfControlHexes alone.
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(BM_ZoneOfControlMap60UnitsOn64)->Unit(benchmark::kMicrosecond);

} // namespace
