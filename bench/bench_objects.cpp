// Scene objects: the scene list at game scale, world matrices down a tree,
// and creation by class name through the registrar list.
#include "bench_graphics_service.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "geometry/zp_go_plain.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Objects with ids of their own, outside any service.
struct LooseObjects
{
    explicit LooseObjects(int count)
    {
        objects.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            objects.push_back(std::make_unique<PlainSceneObject>(nullptr));
            registry.Add(static_cast<ZPRenderable*>(objects.back().get()), 3, objects.back()->uid);
        }
    }
    ~LooseObjects()
    {
        ZPRenderable::GetSceneList().SetSize(0);
        ZPRenderable::GetChangedList().SetSize(0);
    }

    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> use{g_objectRegistry, &registry};
    std::vector<std::unique_ptr<PlainSceneObject>> objects;
};

// 100,000 objects enter the scene list (and the changed list) and leave it.
void SceneListAddRemove(benchmark::State& state)
{
    LooseObjects world(100000);
    for (auto _ : state)
    {
        for (auto& object : world.objects)
            ZPRenderable::AddToSceneList(0, object.get());
        for (auto& object : world.objects)
            ZPRenderable::RemoveFromSceneList(object.get());
        ZPRenderable::GetChangedList().SetSize(0);
        for (auto& object : world.objects)
            object->listBits = 0;
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

// The per-frame flush of a 100,000-entry scene list of which 10 % went stale.
void SceneListFlushTenPercentStale(benchmark::State& state)
{
    LooseObjects world(100000);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (auto& object : world.objects)
        {
            object->sceneIndex = -1;
            if (object->uid.IsNull() || !world.registry.IsValid(object->uid))
                world.registry.Add(static_cast<ZPRenderable*>(object.get()), 3, object->uid);
            ZPRenderable::AddToSceneList(0, object.get());
        }
        for (size_t i = 0; i < world.objects.size(); i += 10)
            world.registry.Remove(world.objects[i]->uid);
        state.ResumeTiming();
        ZPRenderable::FlushSceneLists();
        ZPRenderable::FlushSceneLists();
        state.PauseTiming();
        ZPRenderable::GetSceneList().SetSize(0);
        state.ResumeTiming();
    }
}

// World matrices of a 10,000-object tree: 100 groups of 99 children.
void UpdateWorldMatrixTree(benchmark::State& state)
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
    std::vector<std::unique_ptr<PlainSceneObject>> objects;
    auto make = [&]() {
        objects.push_back(std::make_unique<PlainSceneObject>(&geometry));
        ZPUID id;
        geometry.CreateObjectByType(id, 54, nullptr, objects.back().get());
        objects.back()->SetPosition(Vector3(1.0f, 0.5f, 0.25f));
        objects.back()->SetRotation(Vector3(0.1f, 0.2f, 0.3f));
        return id;
    };
    ZPUID root = make();
    for (int g = 0; g < 100; ++g)
    {
        ZPUID group = make();
        ZPIGObject::FromUid(root)->AttachChild(group, true, 0);
        for (int c = 0; c < 98; ++c)
            ZPIGObject::FromUid(group)->AttachChild(make(), true, 0);
    }
    ZPIGObject* top = ZPIGObject::FromUid(root);
    for (auto _ : state)
    {
        top->UpdateWorldMatrix();
        benchmark::DoNotOptimize(objects.back()->worldMatrix.m[12]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(objects.size()));
}

// 60 registered classes; the one asked for sits in the middle of the list.
struct SixtyClasses
{
    SixtyClasses() : saved(GoClassListHead())
    {
        GoClassListHead() = nullptr;
        for (int i = 0; i < 60; ++i)
            names.push_back("ZPGoBenchClass" + std::to_string(i));
        for (const std::string& name : names)
            registrars.push_back(
                std::make_unique<ZPGoClassRegistrarOf<PlainSceneObject>>(name.c_str(), &GoClassListHead()));
    }
    ~SixtyClasses() { GoClassListHead() = saved; }

    ZPGoClassRegistrar* saved;
    std::vector<std::string> names;
    std::vector<std::unique_ptr<ZPGoClassRegistrarOf<PlainSceneObject>>> registrars;
};

// The sixty classes, a registry in place and a geometry service to create
// objects in; the class in the middle is the one created.
struct CreationRig
{
    SixtyClasses classes;
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    const char* wanted = classes.names[30].c_str();
};

void CreateObjectAmongSixty(benchmark::State& state)
{
    CreationRig rig;
    for (auto _ : state)
    {
        ZPUID id;
        rig.geometry.CreateObject(rig.wanted, id, nullptr);
        rig.geometry.DeleteObject(id);
    }
}

// The same creation with the registrar found by comparing every name.
void CreateObjectByLinearCompare(benchmark::State& state)
{
    CreationRig rig;
    ZP_GEOMETRY& geometry = rig.geometry;
    const char* wanted = rig.wanted;
    for (auto _ : state)
    {
        ZPGoClassRegistrar* found = GoClassListHead();
        while (found && std::strcmp(found->GetClassName(), wanted) != 0)
            found = found->GetNext();
        ZPIGObject* object = found->Create(&geometry);
        object->name = wanted;
        object->className = wanted;
        ZPUID id;
        rig.registry.Add(static_cast<ZPRenderable*>(object), object->uid.kind, id);
        object->uid = id;
        geometry.allObjects.Add(id, false);
        geometry.DeleteObject(id);
    }
}

// An object whose update does a little work, as real ones do.
class CountingObject : public PlainSceneObject
{
public:
    CountingObject() : PlainSceneObject(nullptr) {}
    void Process() override { benchmark::DoNotOptimize(++processed); }
    uint32_t processed = 0;
};

// 10,000 visible objects, updated by the service's update step.
struct UpdateRig
{
    UpdateRig()
    {
        objects.reserve(10000);
        for (int i = 0; i < 10000; ++i)
        {
            objects.push_back(std::make_unique<CountingObject>());
            ZPUID id;
            registry.Add(static_cast<ZPRenderable*>(objects.back().get()), 3, id);
            objects.back()->uid = id;
            geometry.visibleObjects.Add(id);
        }
    }
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> use{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    std::vector<std::unique_ptr<CountingObject>> objects;
};

void UpdateObjectsVisible(benchmark::State& state)
{
    UpdateRig rig;
    for (auto _ : state)
        rig.geometry.UpdateObjects();
    state.SetItemsProcessed(state.iterations() * 10000);
}

// The floor of the same work: Process of each object straight from a list.
void ProcessPlainLoop(benchmark::State& state)
{
    UpdateRig rig;
    std::vector<ZPIGObject*> direct;
    for (auto& object : rig.objects)
        direct.push_back(object.get());
    for (auto _ : state)
        for (ZPIGObject* object : direct)
            object->Process();
    state.SetItemsProcessed(state.iterations() * 10000);
}

// The rotate tool's hit test: three rings of 64 boxes, the ray missing them
// all, so every box is tested.
void HitTestGizmoRotate(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        ZP_GEOMETRY geometry;
        geometry.SetGizmoTool(3);
        const Vector3 eye(0.0f, 0.0f, -2.0f);
        graphics.SetCameraLookAt(eye, Vector3(), Vector3(0.0f, 1.0f, 0.0f));
        const Vector3 far(40.0f, 40.0f, 100.0f);
        int32_t hits = 0;
        for (auto _ : state)
            hits += geometry.HitTestGizmoSegment(Vector3(0.0f, 0.0f, 5.0f), Vector3(), nullptr, eye, far);
        benchmark::DoNotOptimize(hits);
        state.SetItemsProcessed(state.iterations() * 192);
    });
}

} // namespace

BENCHMARK(UpdateObjectsVisible)->Name("Objects/UpdateObjects10kVisible")->Unit(benchmark::kMicrosecond);
BENCHMARK(ProcessPlainLoop)->Name("Objects/ProcessPlainLoop10k")->Unit(benchmark::kMicrosecond);
BENCHMARK(HitTestGizmoRotate)->Name("Objects/HitTestGizmoRotate192Boxes")->Unit(benchmark::kMicrosecond);
BENCHMARK(SceneListAddRemove)->Name("Objects/SceneList100kAddRemove")->Unit(benchmark::kMillisecond);
BENCHMARK(SceneListFlushTenPercentStale)->Name("Objects/SceneListFlush100k10PercentStale")->Unit(benchmark::kMicrosecond);
BENCHMARK(UpdateWorldMatrixTree)->Name("Objects/UpdateWorldMatrixTree10k")->Unit(benchmark::kMicrosecond);
BENCHMARK(CreateObjectAmongSixty)->Name("Objects/CreateObjectAmong60Registrars");
BENCHMARK(CreateObjectByLinearCompare)->Name("Objects/CreateObjectLinearNameCompare");
