// The geometry service's visibility sets and object drawing: culling 10,000
// objects under a still camera with 1 % of them changed (incremental, full
// rebuild, and testing every object each frame), RenderObject on the null
// device, and the back-to-front sort of 5,000 transparent objects.
#include "objects/model/zp_go_mesh.h"
#include "bench_graphics_service.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_plain.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 10000;

// A unit sphere at its place; drawing it does nothing.
class Ball : public PlainSceneObject
{
public:
    explicit Ball(ZP_GEOMETRY* owner) : PlainSceneObject(owner) {}
    bool IsInFrustum(const Frustum& frustum) override { return frustum.TestSphere(position, 1.0f); }
    void QueueRender(int32_t, bool, bool) override {}
};

// 10,000 balls on a 100 x 100 grid in y = 0, 2 apart, all in the scene list,
// and a camera above the middle that sees about a tenth of them.
struct CullWorld
{
    explicit CullWorld(uint32_t group = 0)
    {
        balls.reserve(kObjects);
        for (int i = 0; i < kObjects; ++i)
        {
            balls.push_back(std::make_unique<Ball>(&geometry));
            Ball& ball = *balls.back();
            registry.Add(static_cast<ZPRenderable*>(&ball), 5, ball.uid);
            ball.SetPosition(Vector3(float(i % 100) * 2.0f - 100.0f, 0.0f, float(i / 100) * 2.0f - 100.0f));
            ZPRenderable::AddToSceneList(group, &ball);
        }
        ZPRenderable::FlushSceneLists();
        frustum.SetPerspective(1.0f, 1.0f, 0.75f, 100.0f);
        MatrixLookAt(frustum.view, Vector3(0.0f, 20.0f, -20.0f), Vector3(), Vector3(0.0f, 1.0f, 0.0f));
    }
    ~CullWorld()
    {
        ZPRenderable::GetSceneList().SetSize(0);
        ZPRenderable::GetChangedList().SetSize(0);
    }
    // 1 % of the objects marked for retesting, as a moved object is.
    void ChangeOnePercent(uint32_t frame)
    {
        for (int i = 0; i < kObjects / 100; ++i)
        {
            Ball& ball = *balls[size_t((i * 100 + int(frame)) % kObjects)];
            ball.retestMask = 0xFFFFFFFFu;
            if (!(ball.listBits & LIST_CHANGED))
            {
                ball.listBits |= LIST_CHANGED;
                ZPRenderable::GetChangedList().Add(ball.uid);
            }
        }
    }
    void Cull()
    {
        geometry.CullVisibilitySet(geometry.mainSet, frustum, geometry.frameBuckets);
        geometry.CollectVisible(geometry.frameBuckets, geometry.visibleObjects);
        ZPRenderable::FlushSceneLists();
    }

    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    // The balls outlive the service, whose sets clear their bits on the way.
    std::vector<std::unique_ptr<Ball>> balls;
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    Frustum frustum;
};

void CullIncremental(benchmark::State& state)
{
    CullWorld world;
    world.Cull();
    uint32_t frame = 0;
    for (auto _ : state)
    {
        world.ChangeOnePercent(++frame);
        world.Cull();
    }
    state.counters["visible"] = double(world.geometry.visibleObjects.GetCount());
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void CullRebuild(benchmark::State& state)
{
    CullWorld world;
    uint32_t frame = 0;
    for (auto _ : state)
    {
        world.ChangeOnePercent(++frame);
        world.geometry.InvalidateVisibility(0);
        world.Cull();
    }
    state.counters["visible"] = double(world.geometry.visibleObjects.GetCount());
    state.SetItemsProcessed(state.iterations() * kObjects);
}

// No set at all: every object of the scene list tested every frame.
void CullTestEveryObject(benchmark::State& state)
{
    CullWorld world;
    std::vector<ZPUID> visible;
    visible.reserve(kObjects);
    for (auto _ : state)
    {
        visible.clear();
        for (const ZPUID& id : ZPRenderable::GetSceneList())
        {
            ZPRenderable* object = ZPRenderable::FromUid(id);
            if (object && object->IsInFrustum(world.frustum))
                visible.push_back(id);
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = double(visible.size());
    state.SetItemsProcessed(state.iterations() * kObjects);
}

// 5,000 transparent objects put into buckets by their distance from the
// camera and sorted back to front.
void SortTransparent(benchmark::State& state)
{
    CullWorld world(1);
    world.Cull();
    VisibilitySet& set = world.geometry.mainSet;
    set.members.SetSize(0);
    for (int i = 0; i < 5000; ++i)
        set.members.Add(world.balls[size_t(i)]->uid);
    for (auto _ : state)
        world.geometry.RenderVisibilitySet(set, Vector3(0.0f, 60.0f, -60.0f), false);
    state.SetItemsProcessed(state.iterations() * 5000);
}

// Box meshes drawn through RenderObject's mesh route on the null device.
void RenderObjectNull(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        ZP_GEOMETRY geometry;
        ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
        std::vector<ZPUID> ids;
        for (int i = 0; i < 100; ++i)
        {
            ZPUID id;
            if (!geometry.CreateObject("ZPMesh", id, nullptr))
                break;
            auto* mesh = static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
            mesh->SetMesh("box", 0);
            mesh->dwflags |= 1u << 6;
            ids.push_back(id);
        }
        if (ids.size() != 100)
        {
            state.SkipWithError("no ZPMesh objects");
            return;
        }
        for (auto _ : state)
        {
            graphics.Process(1);
            geometry.NextFrame();
            for (const ZPUID& id : ids)
                geometry.QueueObjectRender(id, false, -1, false, true, false);
            graphics.Process(2);
        }
        state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
        for (const ZPUID& id : ids)
            geometry.DeleteObject(id);
    });
}

} // namespace

BENCHMARK(CullIncremental)->Name("Visibility/Cull10kStillOnePercentIncremental")->Unit(benchmark::kMicrosecond);
BENCHMARK(CullRebuild)->Name("Visibility/Cull10kStillOnePercentRebuild")->Unit(benchmark::kMicrosecond);
BENCHMARK(CullTestEveryObject)->Name("Visibility/Cull10kTestEveryObject")->Unit(benchmark::kMicrosecond);
BENCHMARK(SortTransparent)->Name("Visibility/SortTransparent5k")->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderObjectNull)->Name("Visibility/RenderObjectBoxNull")->Unit(benchmark::kMicrosecond);
