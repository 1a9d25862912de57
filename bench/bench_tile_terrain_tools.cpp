// The tile terrain's editing tools: one height-tool step of radius 8 on
// 256 x 256 cells (its dirty zones refreshed), the geometry-brush batches of
// 1,000 copies, and a cell pick on the octree beside one on the zone meshes.
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "terrain/zp_go_terrain.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

struct ToolBenchTerrain
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZPUID id;
    ZPTerrain* t = nullptr;

    explicit ToolBenchTerrain(uint32_t side)
    {
        geometry.CreateObjectByType(id, 14, "bench", nullptr);
        t = dynamic_cast<ZPTerrain*>(ZPIGObject::FromUid(id));
        t->CreateGrid(nullptr, 1.0f, side, side);
        for (uint32_t z = 0; z <= side; ++z)
            for (uint32_t x = 0; x <= side; ++x)
                t->nodeHeights[t->NodeIndex(x, z)] = 2.0f * std::sin(0.1f * float(x)) * std::cos(0.07f * float(z));
        t->RefreshTerrain();
        t->CompleteRead(false, true, true);
    }
    ~ToolBenchTerrain() { geometry.DeleteObject(id); }
};

void BM_TileTerrainHeightToolStep(benchmark::State& state)
{
    ToolBenchTerrain bench(256);
    ZPTerrain& t = *bench.t;
    t.SetToolMode(1);
    t.toolRadius = 8.0f;
    t.toolStrength = 0.001f;
    t.hoverCell = 100 + 100 * 256;
    const int32_t node = int32_t(t.NodeIndex(100, 100));
    for (auto _ : state)
        t.ApplyHeightTool(node);
    benchmark::DoNotOptimize(t.nodeHeights[size_t(node)]);
}
BENCHMARK(BM_TileTerrainHeightToolStep)->Unit(benchmark::kMillisecond);

void BM_TileTerrainGeobrushBatches(benchmark::State& state)
{
    ToolBenchTerrain bench(256);
    ZPTerrain& t = *bench.t;
    GeobrushEntry* entry = t.geobrushLibrary.Append("bench");
    for (int i = 0; i < 1000; ++i)
    {
        auto node = std::make_unique<GeobrushNode>();
        node->position = Vector3(float((i * 37) % 256) - 128.0f, 0.0f, float((i * 91) % 256) - 128.0f);
        node->scale = Vector3(1.0f, 1.0f, 1.0f);
        entry->nodes.push_back(std::move(node));
    }
    for (auto _ : state)
    {
        t.RebuildGeobrushBatches(0);
        benchmark::DoNotOptimize(entry->batches.size());
    }
}
BENCHMARK(BM_TileTerrainGeobrushBatches)->Unit(benchmark::kMillisecond);

void BM_TileTerrainPickCell(benchmark::State& state)
{
    ToolBenchTerrain bench(256);
    ZPTerrain& t = *bench.t;
    t.useOctreeHeights = uint8_t(state.range(0));
    if (!t.useOctreeHeights)
        t.RefreshTerrain();
    else
        t.BuildOctree(false);
    int i = 0;
    for (auto _ : state)
    {
        const float x = float((i * 13) % 250) - 125.0f, z = float((i * 29) % 250) - 125.0f;
        ++i;
        t.pickFrom = Vector3(x - 40.0f, 60.0f, z - 40.0f);
        t.pickTo = Vector3(x, -10.0f, z);
        float distance = -1.0f;
        benchmark::DoNotOptimize(t.useOctreeHeights ? t.PickCellOnOctree(distance) : t.PickCellOnZones(distance));
    }
}
// 1: on the octree, 0: on the zone meshes.
BENCHMARK(BM_TileTerrainPickCell)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
