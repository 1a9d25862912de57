// Grass fields and roads: 20,000 grass sprites drawn in their one draw with
// a sort pass a frame against the same quads in one plain draw, and the
// rebuild of a road of 200 points dropped onto a ground mesh of 2,048
// triangles (six probes a segment).
#include "bench_graphics_service.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_collision_object.h"
#include "objects/scenery/zp_go_grass.h"
#include "objects/scenery/zp_go_road.h"
#include "objects/scenery/zp_scenery_edit.h"

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

constexpr int kGrassItems = 20000;

void DrawGrassSprites(benchmark::State& state, bool sorted)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        ZP_GEOMETRY geometry;
        ZPGoGrass grass(&geometry);
        grass.renderBox = false;
        grass.sorted = sorted;
        for (int i = 0; i < kGrassItems; ++i)
        {
            GrassRecord r;
            r.x = float(i % 200) * 0.5f;
            r.z = float(i / 200) * 0.5f;
            r.column = float(i % 2);
            grass.AddRecord(r);
        }
        grass.CreateBuffers();
        grass.FillVertexBuffer();
        int64_t frame = 0;
        for (auto _ : state)
        {
            // The camera circles the field, so the order keeps changing.
            const float angle = float(frame++ % 360) * 0.0174533f;
            graphics.SetCameraLookAt(Vector3(50.0f + 70.0f * std::cos(angle), 10.0f, 25.0f + 70.0f * std::sin(angle)),
                                     Vector3(50.0f, 0.0f, 25.0f), Vector3(0.0f, 1.0f, 0.0f));
            grass.Render();
        }
        benchmark::DoNotOptimize(grass.GetRecords().front().sortKey);
        state.SetItemsProcessed(state.iterations() * kGrassItems);
    });
}

void GrassSpritesSorted(benchmark::State& state)
{
    DrawGrassSprites(state, true);
}

void GrassSpritesPlainDraw(benchmark::State& state)
{
    DrawGrassSprites(state, false);
}

// The ground: a 32 x 32 grid of cells over [-50, 150] x [-50, 50] with
// gentle hills, answered through the editor host's ray test.
class GroundHost : public SceneryEditHost
{
public:
    GroundHost()
    {
        const int n = 32;
        ground.Reserve((n + 1) * (n + 1), 2 * n * n);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
            {
                const float x = -50.0f + 200.0f * float(i) / n, z = -50.0f + 100.0f * float(j) / n;
                ground.SetVertex(uint32_t(j * (n + 1) + i), x, std::sin(x * 0.05f) * std::cos(z * 0.07f) * 2.0f, z);
            }
        uint32_t t = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                const uint32_t a = uint32_t(j * (n + 1) + i), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
                ground.SetTriangle(t++, a, c, b);
                ground.SetTriangle(t++, b, c, d);
            }
        ground.UpdateTrianglePlanes();
        ground.ComputeBounds();
    }
    float RootPickByRay(ZPUID& hitObject, const Vector3& start, const Vector3& end) override
    {
        hitObject = ZPUID();
        return ground.IntersectSegment(start, end, nullptr, false, false);
    }
    ZPCollisionObject ground;
};

void RoadRebuild200Points(benchmark::State& state)
{
    GroundHost host;
    SceneryEditHost::Set(&host);
    ZPGoRoad road(nullptr);
    for (int i = 0; i < 200; ++i)
        road.AppendControlPoint(RoadControlPoint{-40.0f + float(i) * 0.9f, 0.0f, std::sin(float(i) * 0.1f) * 20.0f, 2.0f});
    for (auto _ : state)
        road.Rebuild(false);
    SceneryEditHost::Set(nullptr);
    benchmark::DoNotOptimize(road.GetTriangleCount());
    state.SetItemsProcessed(state.iterations() * 200);
}

} // namespace

BENCHMARK(GrassSpritesSorted)->Name("Scenery/GrassSprites20kSortedOneDraw")->Unit(benchmark::kMicrosecond);
BENCHMARK(GrassSpritesPlainDraw)->Name("Scenery/GrassSprites20kPlainDraw")->Unit(benchmark::kMicrosecond);
BENCHMARK(RoadRebuild200Points)->Name("Scenery/RoadRebuild200PointsOverGround")->Unit(benchmark::kMillisecond);
