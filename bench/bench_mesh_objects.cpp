// Mesh objects at scene scale: one frame's step (level choice) and culling of
// 10,000 objects with two levels each, spread before and behind the eye
// (MeshObjects/StepAndCull10000/engine), beside its floor: the same objects
// as plain records (place, level distance, the box of the chosen level) with
// the level chosen, the box placed and tested against the frustum in a
// plain loop.
#include "geometry/zp_geometry.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "objects/model/zp_go_mesh.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

struct MeshField
{
    explicit MeshField(int count)
    {
        frustum.SetPerspective(1.0f, 1.0f, 0.75f, 500.0f);
        for (int i = 0; i < count; ++i)
        {
            ZPUID id;
            if (!geometry.CreateObjectByType(id, 3, nullptr, nullptr))
                return;
            auto* mesh = static_cast<ZPMesh*>(ZPIGObject::FromUid(id));
            mesh->SetLodCount(2);
            mesh->LoadLod(0, "box", 0, 0);
            mesh->LoadLod(1, "sphere", 0, 0);
            mesh->SetLodDistance(0, 50.0f);
            mesh->SetPosition(Vector3(float(i % 100) - 50.0f, 0.0f, float(i / 100) * 2.0f - 50.0f));
            meshes.push_back(mesh);
        }
    }
    ~MeshField()
    {
        ZPRenderable::GetSceneList().SetSize(0);
        ZPRenderable::GetChangedList().SetSize(0);
    }

    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    Frustum frustum;
    std::vector<ZPMesh*> meshes;
};

void MeshObjectsStepAndCull(benchmark::State& state)
{
    MeshField field(10000);
    if (field.meshes.size() != 10000)
    {
        state.SkipWithError("mesh objects could not be made");
        return;
    }
    for (auto _ : state)
    {
        int visible = 0;
        for (ZPMesh* mesh : field.meshes)
        {
            mesh->Process();
            visible += mesh->IsInFrustum(field.frustum) ? 1 : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(MeshObjectsStepAndCull)->Name("MeshObjects/StepAndCull10000/engine")->Unit(benchmark::kMillisecond);

void MeshObjectsStepAndCullPlain(benchmark::State& state)
{
    MeshField field(10000);
    if (field.meshes.size() != 10000)
    {
        state.SkipWithError("mesh objects could not be made");
        return;
    }
    // What each object holds for the frame: its world matrix, the distance
    // of its second level and the box of the level it shows (each object
    // stays at its place, so its level does not change).
    struct PlainMesh
    {
        Matrix4 world;
        float lodDistance;
        OrientedBox box;
    };
    std::vector<PlainMesh> plain;
    int expected = 0;
    for (ZPMesh* mesh : field.meshes)
    {
        mesh->Process();
        expected += mesh->IsInFrustum(field.frustum) ? 1 : 0;
        PlainMesh record{mesh->worldMatrix, 50.0f, OrientedBox()};
        mesh->GetObb(record.box);
        plain.push_back(record);
    }
    const Vector3 eye;
    int visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (PlainMesh& mesh : plain)
        {
            const Vector3 d = mesh.world.GetRow(3) - eye;
            const int level = std::sqrt(Vec3Dot(d, d)) < mesh.lodDistance ? 0 : 1;
            benchmark::DoNotOptimize(level);
            mesh.box.SetTransform(mesh.world);
            const Vector3& h = mesh.box.extents;
            visible += field.frustum.TestSphere(mesh.box.worldCentre, std::sqrt(Vec3Dot(h, h))) &&
                               field.frustum.TestBox(mesh.box, false)
                           ? 1
                           : 0;
        }
        benchmark::DoNotOptimize(visible);
    }
    if (visible != expected)
        state.SkipWithError("the floor saw another set of objects");
    state.counters["visible"] = double(visible);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(MeshObjectsStepAndCullPlain)->Name("MeshObjects/StepAndCull10000/floor")->Unit(benchmark::kMillisecond);

} // namespace
