// The world grid's frame update over 400 selected cells of a 24 x 20 map:
// all of them in view and held still (every instance keeps its cell), and a
// narrower view of about 350 of them panned by two columns every frame
// (instances move to the cells that came into view).
#include "geometry/zp_geometry.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_worldgrid.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"

#include <benchmark/benchmark.h>

namespace {

Frustum Above(float x0, float z0, float x1, float z1)
{
    Frustum frustum;
    const float hx = 0.5f * (x1 - x0), hz = 0.5f * (z1 - z0);
    frustum.SetOrthographic(Vector3(-hx, -hz, 0.0f), Vector3(hx, hz, 200.0f));
    const Vector3 middle(0.5f * (x0 + x1), 0.0f, 0.5f * (z0 + z1));
    MatrixLookAt(frustum.view, middle + Vector3(0.0f, 100.0f, 0.0f), middle, Vector3(0.0f, 0.0f, 1.0f));
    return frustum;
}

// A scene with a 24 x 20 map whose first 400 cells are selected.
struct GridWorld
{
    GridWorld()
    {
        scene.Start();
        map.SetSize(24, 20);
        HexBitSet bits;
        bits.Resize(480);
        for (uint32_t c = 0; c < 400; ++c)
            bits.Set(c);
        map.SetMinimapSelection(bits);
    }
    ~GridWorld()
    {
        map.worldGrid.reset();
        scene.Shutdown();
    }
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZP_SCENE scene;
    ScopedGlobal<ZP_SCENE> useScene{g_scene, &scene};
    ZPHexmap map;
};

void WorldGridUpdate400(benchmark::State& state)
{
    GridWorld world;
    const Frustum all = Above(-3.0f, -3.0f, 55.0f, 53.0f);
    WorldGrid& grid = *world.map.worldGrid;
    grid.Update(all);
    for (auto _ : state)
    {
        grid.Update(all);
        benchmark::DoNotOptimize(grid.instances.data());
    }
    state.counters["pool"] = double(grid.instances.size());
}

void WorldGridPan400(benchmark::State& state)
{
    GridWorld world;
    const Frustum views[2] = {Above(-3.0f, -3.0f, 40.0f, 53.0f), Above(1.5f, -3.0f, 44.5f, 53.0f)};
    WorldGrid& grid = *world.map.worldGrid;
    uint32_t frame = 0;
    for (auto _ : state)
    {
        grid.Update(views[frame++ & 1u]);
        benchmark::DoNotOptimize(grid.instances.data());
    }
    state.counters["pool"] = double(grid.instances.size());
}

} // namespace

BENCHMARK(WorldGridUpdate400)->Name("Hexmap/WorldGridUpdate400")->Unit(benchmark::kMicrosecond);
BENCHMARK(WorldGridPan400)->Name("Hexmap/WorldGridPan400")->Unit(benchmark::kMicrosecond);
