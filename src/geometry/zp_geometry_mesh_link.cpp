// What the geometry service lends the batching meshes: its lights, its mesh
// resources and the level-0 meshes of its mesh objects.
#include "geometry/zp_geometry.h"
#include "geometry/zp_igmesh.h"
#include "geometry/zp_light_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_mesh_scene_link.h"

#include <algorithm>

namespace {

ZP_GEOMETRY* s_linked = nullptr;

uint32_t Channel(float ambient, float diffuse, float facing)
{
    return uint32_t(std::clamp((ambient + diffuse * facing) * 255.0f, 0.0f, 255.0f));
}

uint32_t LightColourAt(const Vector3&, const Vector3& normal)
{
    ZPLight* light = s_linked ? s_linked->GetMainLight() : nullptr;
    if (!light)
        return 0xFFFFFFFFu;
    const Vector3 direction = Vec3Normalized(light->GetDirection());
    const float facing = std::max(0.0f, -Vec3Dot(Vec3Normalized(normal), direction));
    const D3DLIGHT9& l = light->light;
    return 0xFF000000u | Channel(l.Ambient.r, l.Diffuse.r, facing) << 16 | Channel(l.Ambient.g, l.Diffuse.g, facing) << 8 |
           Channel(l.Ambient.b, l.Diffuse.b, facing);
}

ZPMeshResource* MeshResource(const int32_t ref[2]) { return s_linked ? s_linked->GetMeshResource(ref) : nullptr; }

ZPMeshResource* ObjectMesh(const ZPUID& id)
{
    if (!s_linked || id.IsNull())
        return nullptr;
    auto* mesh = dynamic_cast<ZPIGMesh*>(ZPIGObject::FromUid(id));
    if (!mesh)
        return nullptr;
    int32_t ref[2] = {-1, 0};
    mesh->GetLodMesh(ref, 0);
    return ref[0] >= 0 ? s_linked->GetMeshResource(ref) : nullptr;
}

bool MainLight(Vector3& direction)
{
    ZPLight* light = s_linked ? s_linked->GetMainLight() : nullptr;
    if (light)
        direction = light->GetDirection();
    return light != nullptr;
}

void* ShadowPixelShader() { return s_linked ? s_linked->GetShadowCreateShader(false) : nullptr; }

const MeshSceneLink kLink = [] {
    MeshSceneLink link;
    link.lightColourAt = LightColourAt;
    link.meshResource = MeshResource;
    link.objectMesh = ObjectMesh;
    link.mainLight = MainLight;
    link.shadowPixelShader = ShadowPixelShader;
    return link;
}();

} // namespace

void LinkGeometryToMeshes(ZP_GEOMETRY* geometry, bool on)
{
    if (on)
    {
        s_linked = geometry;
        SetMeshSceneLink(&kLink);
    }
    else if (s_linked == geometry)
    {
        s_linked = nullptr;
        SetMeshSceneLink(nullptr);
    }
}
