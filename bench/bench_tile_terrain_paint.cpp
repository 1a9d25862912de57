// The tile terrain's painting: one patch texture (128 texels, 8 a cell) and
// one detail texture (512 texels, 32 a cell) painted from four brushes, each
// patch half uniform cells (copied) and half corner blends, with and without
// the fuzzy edge; and the detail texture of a patch under eight stamps.
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "terrain/zp_go_terrain.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

struct PaintBench
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZPUID id;
    ZPTerrain* t = nullptr;

    PaintBench()
    {
        geometry.CreateObjectByType(id, 14, "bench", nullptr);
        t = dynamic_cast<ZPTerrain*>(ZPIGObject::FromUid(id));
        t->CreateGrid(nullptr, 1.0f, 32, 32);
        t->CompleteRead(false, true, true);
        // Loaded brushes of both sizes made in memory: no image files.
        for (uint32_t b = 0; b < 4; ++b)
        {
            auto brush = std::make_unique<TerrainBrush>();
            brush->hiWidth = brush->hiHeight = t->hilowParams[2];
            brush->hiPixels.resize(size_t(brush->hiWidth) * brush->hiHeight);
            for (size_t i = 0; i < brush->hiPixels.size(); ++i)
                brush->hiPixels[i] = uint32_t(i * 2654435761u) ^ (b * 0x404040u);
            brush->loPixels.resize(size_t(t->hilowParams[0]) * t->hilowParams[1], 0x00406080u * (b + 1));
            brush->loaded = true;
            t->terrainBrushes.push_back(std::move(brush));
        }
        // Left half of patch 0 one brush; the right half a checker of all four.
        for (uint32_t z = 0; z <= 32; ++z)
            for (uint32_t x = 0; x <= 32; ++x)
                t->nodeMarks[t->NodeIndex(x, z)] = uint8_t(x < 8 ? 0 : (x + z) % 4);
    }
    ~PaintBench() { geometry.DeleteObject(id); }
};

void BM_TileTerrainPaintPatch(benchmark::State& state)
{
    PaintBench bench;
    const bool high = state.range(0) != 0;
    bench.t->fuzzyEdge = uint8_t(state.range(1));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bench.t->PaintPatch(high, 0));
        benchmark::ClobberMemory();
    }
    state.SetLabel(high ? "detail 512" : "patch 128");
}
BENCHMARK(BM_TileTerrainPaintPatch)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

void BM_TileTerrainPaintPatchWithStamps(benchmark::State& state)
{
    PaintBench bench;
    auto stamp = std::make_unique<TerrainBrush>();
    stamp->hiWidth = stamp->hiHeight = 64;
    stamp->bitsPerPixel = 32;
    stamp->hiPixels.assign(64 * 64, 0x80203040u);
    stamp->loaded = true;
    bench.t->stampBrushes.push_back(std::move(stamp));
    for (int i = 0; i < 8; ++i)
        bench.t->PlaceStamp(0, Vector3(-14.0f + float(i), 0.0f, -14.0f + float(i)));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(bench.t->PaintPatch(true, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TileTerrainPaintPatchWithStamps);

} // namespace
