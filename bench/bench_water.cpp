// The water surface: the geometry of a 256 x 256 shore map built (the shore
// codes and dry cells in a repeating pattern), and one frame of a scene of
// boxes on the gl back end with a water object reflecting them, beside the
// same frame without the water.
#include "bench_graphics_service.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "objects/scenery/zp_go_std.h"
#include "objects/scenery/zp_go_water.h"
#include "objects/scenery/zp_water_geometry.h"
#include "platform/d3d9/d3d9_gl_probe.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

// Water with a shore code on every other foam block and a dry cell in
// every fifth.
std::vector<uint8_t> WaterBenchShoreMap(uint32_t size)
{
    std::vector<uint8_t> map(size_t(size) * size, 0);
    for (uint32_t z = 0; z < size; ++z)
        for (uint32_t x = 0; x < size; ++x)
        {
            uint8_t& cell = map[size_t(z) * size + x];
            if ((x + 3 * z) % 5 == 0)
                cell = WATER_CELL_DRY;
            else if (x % 2 == 0 && z % 2 == 0 && (x / 2 + z / 2) % 2 == 0)
                cell = uint8_t(1 + (x / 2 + 3 * (z / 2)) % 12);
        }
    return map;
}

void BM_WaterBuildShoreMap256(benchmark::State& state)
{
    const std::vector<uint8_t> map = WaterBenchShoreMap(256);
    WaterBuildInput input;
    input.width = input.height = 256;
    input.map = map.data();
    std::vector<WaterQuadrantGeometry> tiles;
    for (auto _ : state)
    {
        BuildWaterGeometry(input, tiles);
        benchmark::DoNotOptimize(tiles.data());
    }
    uint64_t foam = 0;
    for (const WaterQuadrantGeometry& q : tiles)
        foam += q.FoamTriangles();
    state.counters["foam_triangles"] = double(foam);
}
BENCHMARK(BM_WaterBuildShoreMap256)->Unit(benchmark::kMillisecond);

BenchServiceOptions WaterGlOptions()
{
    BenchServiceOptions options;
    options.width = 320;
    options.height = 240;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    return options;
}

// A 5 x 5 field of boxes; with water, a 64 x 64 map under them reflecting
// every box.
void WaterFrame(benchmark::State& state, bool withWater)
{
    WithGraphicsService(state, WaterGlOptions(), [&](ZP_GRAPHICS& graphics) {
        ObjectRegistry registry;
        ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
        ZP_GEOMETRY geometry;
        ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
        std::vector<ZPUID> boxes;
        for (int i = 0; i < 25; ++i)
        {
            ZPUID id;
            if (!geometry.CreateObjectByType(id, 8, nullptr, nullptr))
                continue;
            if (auto* box = dynamic_cast<ZPGoStdMesh*>(ZPIGObject::FromUid(id)))
            {
                box->Create(STDMESH_BOX);
                box->SetPosition(Vector3(float(i % 5) * 3.0f - 6.0f, 1.0f, float(i / 5) * 3.0f - 6.0f));
                box->AddToScene();
                boxes.push_back(id);
            }
        }
        ZPUID waterId;
        const std::vector<uint8_t> map = WaterBenchShoreMap(64);
        if (withWater && geometry.CreateObjectByType(waterId, 19, nullptr, nullptr))
            if (auto* water = dynamic_cast<ZPGoWater*>(ZPIGObject::FromUid(waterId)))
            {
                const float area[4] = {-16.0f, -16.0f, 16.0f, 16.0f};
                water->SetLevel(0.0f);
                water->SetCliffMapArea(area);
                water->SetLinkedObjects(boxes);
                water->SetCliffMap(64, 64, map.data(), 0.5f);
                water->AddToScene();
            }
        graphics.SetCameraLookAt(Vector3(0.0f, 12.0f, -18.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
        for (int i = 0; i < 2; ++i)
        {
            graphics.Process(1);
            geometry.Process(4);
            graphics.Process(2);
        }
        for (auto _ : state)
        {
            graphics.Process(1);
            geometry.Process(4);
            graphics.Process(2);
            FinishGlDevice(graphics.GetDevice());
        }
        for (const ZPUID& id : boxes)
            geometry.DeleteObject(id);
        if (ZPIGObject::FromUid(waterId))
            geometry.DeleteObject(waterId);
    });
}

void BM_WaterFrameWithReflection(benchmark::State& state)
{
    WaterFrame(state, true);
}
BENCHMARK(BM_WaterFrameWithReflection)->Unit(benchmark::kMillisecond);

void BM_WaterFrameWithoutWater(benchmark::State& state)
{
    WaterFrame(state, false);
}
BENCHMARK(BM_WaterFrameWithoutWater)->Unit(benchmark::kMillisecond);

} // namespace
