// The logic map of a large world map: the turn's growth of 60 land sources
// on 128 x 128 hexes (the flood fills dominate) and the land one race sees.
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVLogicMap.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr uint32_t kLandMapSide = 128;
constexpr int32_t kLandSources = 60;

// A core whose world map is 128 x 128 hexes with 60 level 3 land guardians
// of the five races spread over it, each a land source.
struct LandBenchWorld
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    std::unique_ptr<ZPHexmap> map{new ZPHexmap()};
    std::vector<ZPUID> guards;

    LandBenchWorld()
    {
        core.unitDescDatabase = &descs;
        MRVUNITDESC* desc = new MRVUNITDESC();
        desc->id = "land_guard";
        desc->level = 3;
        desc->landguardian = 1;
        descs.AddDesc(desc);
        map->SetSize(kLandMapSide, kLandMapSide);
        for (ZPHexCell& cell : map->cells)
            cell.explored = 1;
        core.worldScene.hexmap = map.get();
        core.worldScene.InitPlaySides();
        const char* const sides[] = {"empire", "elves", "legions", "dwarves", "undead"};
        for (int32_t i = 0; i < kLandSources; ++i)
        {
            ZPUID made;
            core.CreateUnit("land_guard", made, false, true, false);
            MRVUNIT* unit = MRVUNIT::FromId(made);
            unit->SetSide(sides[i % 5]);
            // A scatter over the map that no two guards share.
            unit->hex = int32_t((uint32_t(i) * 2654435761u) % (kLandMapSide * kLandMapSide));
            core.worldScene.AddUnit(made);
            core.worldScene.LogicMap.AddLandSource(made);
            guards.push_back(made);
        }
    }
    ~LandBenchWorld()
    {
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
    }
    GMMRV_LOGIC_MAP& land() { return core.worldScene.LogicMap; }
};

void BM_LogicMapUpdateTurn(benchmark::State& state)
{
    LandBenchWorld world;
    for (auto _ : state)
    {
        // The sources start each turn again from radius 20, below the level
        // 3 maximum of 32, so every turn grows and fills alike.
        for (const ZPUID& guard : world.guards)
            world.land().SetLandRadius(guard, 20);
        world.land().UpdateTurn();
        benchmark::DoNotOptimize(world.land().owner.GetCount());
    }
}
BENCHMARK(BM_LogicMapUpdateTurn)->Unit(benchmark::kMillisecond);

void BM_LogicMapUpdateVisibility(benchmark::State& state)
{
    LandBenchWorld world;
    CDynamicArray<uint8_t> bits;
    for (auto _ : state)
    {
        world.land().UpdateVisibility("elves", bits);
        benchmark::DoNotOptimize(bits.GetCount());
    }
}
BENCHMARK(BM_LogicMapUpdateVisibility)->Unit(benchmark::kMillisecond);

} // namespace
