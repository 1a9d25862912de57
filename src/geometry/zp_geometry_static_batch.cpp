// Static batches: many placed mesh parts merged into one mesh of the mesh
// manager, drawn in one call (cliff pieces, geometry brushes, forests).
#include "geometry/zp_geometry.h"
#include "Headers/zp_geometry_node_record.h"
#include "graphics/zp_graphics.h"
#include "mesh/zp_rc_mesh.h"

bool ZP_GEOMETRY::BuildStaticBatch(int32_t& out, const std::vector<std::array<int32_t, 2>>& parts,
                                   const std::vector<Matrix4>& matrices, uint32_t flag)
{
    out = meshes.BuildLinkedMesh(parts, matrices, (flag & 0x8000u) != 0);
    return out >= 0;
}

void ZP_GEOMETRY::DrawStaticBatch(int32_t batch, const Matrix4& world, uint32_t flags, int32_t technique, int32_t flag)
{
    const int32_t pair[2] = {batch, 0};
    DrawMeshPartWithFlags(pair, world, flags, technique, float(flag));
}

void ZP_GEOMETRY::DrawStaticBatchPlain(int32_t batch, const Matrix4& world, uint32_t /*flags*/, int32_t technique,
                                       int32_t flag)
{
    const int32_t pair[2] = {batch, 0};
    ZPMeshResource* part = meshes.GetMeshPart(pair);
    if (!part || !graphics)
        return;
    graphics->SetWorldMatrix(world);
    GeometryNodeRecord record;
    record.technique = technique != -1 ? technique : part->techniqueId;
    OrientedBox placed = part->box;
    placed.SetTransform(world);
    part->RenderShadowMap(nullptr, &record, nullptr, &placed, flag != 0);
}
