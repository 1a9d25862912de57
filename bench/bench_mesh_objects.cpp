// Mesh objects at scene scale: one frame's step (level choice) and culling of
// 10,000 objects with two levels each, spread before and behind the eye.
#include "geometry/zp_geometry.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "objects/model/zp_go_mesh.h"

#include <benchmark/benchmark.h>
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
BENCHMARK(MeshObjectsStepAndCull)->Unit(benchmark::kMillisecond);

} // namespace
