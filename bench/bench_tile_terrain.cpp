// The tile terrain's grid services: the refresh after one height-tool step
// (only the dirty zones) beside a whole refresh on 256 x 256 cells, a path
// across 128 x 128 cells, and ground heights at 100,000 points.
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "terrain/zp_go_terrain.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

struct BenchTerrain
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZPUID id;
    ZPTerrain* t = nullptr;

    explicit BenchTerrain(uint32_t side)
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
    ~BenchTerrain() { geometry.DeleteObject(id); }
};

// One step of the height tool: a few nodes raised, their zones refreshed.
void BM_TileTerrainRefreshDirtyZones(benchmark::State& state)
{
    BenchTerrain bench(256);
    ZPTerrain& t = *bench.t;
    const int32_t cell = 100 + 100 * 256;
    float step = 0.0f;
    for (auto _ : state)
    {
        step += 0.01f;
        t.nodeHeights[t.NodeIndex(100, 100)] = step;
        t.dirtyZones.clear();
        t.MarkZonesAround(2, cell);
        t.dirtyZonesOnly = 1;
        t.RefreshTerrain();
        t.dirtyZonesOnly = 0;
    }
}
BENCHMARK(BM_TileTerrainRefreshDirtyZones)->Unit(benchmark::kMillisecond);

void BM_TileTerrainRefreshWhole(benchmark::State& state)
{
    BenchTerrain bench(256);
    ZPTerrain& t = *bench.t;
    float step = 0.0f;
    for (auto _ : state)
    {
        step += 0.01f;
        t.nodeHeights[t.NodeIndex(100, 100)] = step;
        t.RefreshTerrain();
    }
}
BENCHMARK(BM_TileTerrainRefreshWhole)->Unit(benchmark::kMillisecond);

void BM_TileTerrainFindPath(benchmark::State& state)
{
    BenchTerrain bench(128);
    ZPTerrain& t = *bench.t;
    // A wall across the middle with one gap makes the path turn.
    for (uint32_t x = 0; x < 120; ++x)
        t.cellMap[(x + 64 * 128) * 3 + 2] |= 1;
    std::vector<uint32_t> path;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(t.FindPath(path, 0, 0, 127, 127));
        benchmark::DoNotOptimize(path.data());
    }
}
BENCHMARK(BM_TileTerrainFindPath)->Unit(benchmark::kMillisecond);

void BM_TileTerrainHeightAt(benchmark::State& state)
{
    BenchTerrain bench(256);
    ZPTerrain& t = *bench.t;
    std::vector<Vector3> points;
    points.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        points.emplace_back(float(i % 317) * 0.8f - 128.0f, 0.0f, float(i % 293) * 0.87f - 128.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3& p : points)
            sum += t.GetHeightAt(p);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TileTerrainHeightAt)->Unit(benchmark::kMillisecond);

} // namespace
