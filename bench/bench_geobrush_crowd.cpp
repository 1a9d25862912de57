// Geometry brushes and crowds: the rebuild of every chunk mesh of 10,000
// painted rocks (with the collision numbering), and 10,000 crowd instances
// drawn a frame twenty to a draw against the same instances one draw each.
#include "bench_graphics_service.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "objects/scenery/zp_go_crowd.h"
#include "objects/scenery/zp_go_geobrush.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kNodes = 10000;
constexpr int kInstances = 10000;

void RebuildAllBrushes10k(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS&) {
        ZP_GEOMETRY geometry;
        ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
        ZPGeobrush object(&geometry);
        if (object.library.GetCount() == 0)
        {
            state.SkipWithError("no brush library");
            return;
        }
        crt_srand(1);
        // Spread over the whole 64 x 64 grid: every chunk gets its share.
        for (int i = 0; i < kNodes; ++i)
            object.PlaceNode(0, false, false, Vector3(),
                             Vector3(float(i % 100) * 0.64f - 32.0f, 0.0f, float(i / 100) * 0.64f - 32.0f));
        for (auto _ : state)
            object.RebuildAllBrushes();
        benchmark::DoNotOptimize(object.library.Get(0)->batches.size());
        state.SetItemsProcessed(state.iterations() * kNodes);
    });
}

void DrawCrowd(benchmark::State& state, uint32_t perDraw)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS&) {
        ZP_GEOMETRY geometry;
        ZPGoCrowd crowd(&geometry);
        const ZPUID group = crowd.CreateGroup("flags");
        if (!crowd.LoadGroupModel(group, 0, "Resources\\Models\\Flag\\flag.mdl", "Resources\\Models\\Flag\\flag.vfr"))
        {
            state.SkipWithError("no crowd model");
            return;
        }
        crt_srand(1);
        for (int i = 0; i < kInstances; ++i)
        {
            const ZPUID id = crowd.AddInstance(group);
            Matrix4 m;
            m(3, 0) = float(i % 100) * 3.0f;
            m(3, 2) = float(i / 100) * 3.0f;
            crowd.SetInstanceMatrix(id, m);
        }
        // One copy a draw: the same instances, a draw call each.
        crowd.GetGroup(group)->batchSize = perDraw;
        for (auto _ : state)
        {
            crowd.Advance(1.0f / 30.0f);
            crowd.Render();
        }
        state.counters["draws"] = double(crowd.lastDraws);
        state.SetItemsProcessed(state.iterations() * kInstances);
    });
}

void Crowd10kTwentyPerDraw(benchmark::State& state)
{
    DrawCrowd(state, kCrowdBatchSize);
}

void Crowd10kOneDrawEach(benchmark::State& state)
{
    DrawCrowd(state, 1);
}

} // namespace

BENCHMARK(RebuildAllBrushes10k)->Name("Scenery/GeobrushRebuildAll10kNodes")->Unit(benchmark::kMillisecond);
BENCHMARK(Crowd10kTwentyPerDraw)->Name("Scenery/Crowd10kInstancesTwentyPerDraw")->Unit(benchmark::kMicrosecond);
BENCHMARK(Crowd10kOneDrawEach)->Name("Scenery/Crowd10kInstancesOneDrawEach")->Unit(benchmark::kMicrosecond);
