// Way objects: one source copied onto 30 helix trajectories, the copies
// placed on their trajectories once per frame at 60 frames a second, and a
// rebuild that deletes the 30 copies and makes them anew (what every loop
// of a run does). The copies live in a small scene graph of plain objects.
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "objects/effects/zp_go_line2.h"
#include "objects/effects/zp_go_way_object.h"
#include "objects/effects/zp_trajectory.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <map>
#include <memory>

namespace {

constexpr int32_t kBenchWayCopies = 30;

// Copies are plain objects kept by id; deleting one removes it.
class CopyGraph final : public ZPSceneGraph
{
public:
    explicit CopyGraph(ObjectRegistry& ids) : m_ids(ids) {}
    ~CopyGraph() override
    {
        for (auto& [key, object] : m_objects)
            m_ids.Remove(object->uid);
    }
    void GetRoot(ZPUID& out) override { out = ZPUID(); }
    void AttachObject(const ZPUID&, const ZPUID&) override {}
    void CollectSubtree(CDynamicArray<ZPUID>&, const ZPUID&, int32_t, int32_t, int32_t) override {}
    void DeleteObject(const ZPUID& id) override
    {
        auto it = m_objects.find(id.serial);
        if (it == m_objects.end())
            return;
        m_ids.Remove(id);
        m_objects.erase(it);
    }
    void FindObject(ZPUID& out, const char*, const ZPUID&) override { out = ZPUID(); }
    int32_t GetKeywordId(const char*, const char*) override { return -1; }
    void LinkBones(const ZPUID&, const char*) override {}
    bool CloneSceneObject(const ZPUID& source, ZPUID& out, bool) override
    {
        ZPIGObject* original = ZPIGObject::FromUid(source);
        if (!original)
            return false;
        auto copy = std::make_unique<ZPIGObject>();
        copy->dwflags = original->dwflags;
        m_ids.Add(static_cast<ZPRenderable*>(copy.get()), source.kind, copy->uid);
        out = copy->uid;
        m_objects[out.serial] = std::move(copy);
        return true;
    }

private:
    ObjectRegistry& m_ids;
    std::map<uint32_t, std::unique_ptr<ZPIGObject>> m_objects;
};

struct WayBench
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    CopyGraph graph{ids};
    ScopedGlobal<ZPSceneGraph> useGraph{g_sceneGraph, &graph};
    ZPIGObject source;
    ZPGoWayObject way{nullptr};

    WayBench()
    {
        ids.Add(static_cast<ZPRenderable*>(&source), 5, source.uid);
        ids.Add(static_cast<ZPRenderable*>(&way), WAY_OBJECT_KIND, way.uid);
        way.sources.Add(source.uid);
        way.speed = 4.0f;
        way.trajectoryCount = kBenchWayCopies;
        way.delay = 0.02f;
        const Vector3 to(8.0f, 0.0f, 0.0f);
        way.ProcessCommandValue(LINE_COMMAND_TO, &to);
        way.ProcessCommandValue(LINE_COMMAND_REBUILD, nullptr);
    }
    ~WayBench()
    {
        way.DeleteClones();
        ids.Remove(way.uid);
        ids.Remove(source.uid);
    }
};

void WayObjectCopiesPlaced(benchmark::State& state)
{
    WayBench bench;
    const float duration = bench.way.GetGenerator()->GetDuration();
    float t = 0.0f;
    for (auto _ : state)
    {
        bench.way.time = t;
        bench.way.UpdateClones(t);
        t += 1.0f / 60.0f;
        if (t >= duration)
            t = 0.0f;
    }
    state.counters["copies"] = double(bench.way.copies.GetCount());
}
BENCHMARK(WayObjectCopiesPlaced)->Unit(benchmark::kMicrosecond);

void WayObjectCopiesRebuilt(benchmark::State& state)
{
    WayBench bench;
    for (auto _ : state)
        bench.way.RebuildClones();
    state.counters["copies"] = double(bench.way.copies.GetCount());
}
BENCHMARK(WayObjectCopiesRebuilt)->Unit(benchmark::kMicrosecond);

} // namespace
