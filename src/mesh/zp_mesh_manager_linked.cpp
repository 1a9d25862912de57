// The mesh manager's linked meshes: several placed mesh parts baked into the
// one part of a virtual entry.
#include "mesh/zp_mesh_manager.h"
#include "mesh/zp_rc_mesh_linker.h"

int32_t ZP_MESH_MANAGER::BuildLinkedMesh(const std::vector<std::array<int32_t, 2>>& refs,
                                         const std::vector<Matrix4>& matrices, bool keep)
{
    if (refs.empty())
        return -1;
    std::vector<ZPMeshResource*> sources;
    sources.reserve(refs.size());
    for (const auto& ref : refs)
        sources.push_back(GetMeshPart(ref.data()));
    std::unique_ptr<RcMeshLinker> linked = RcMeshLinker::Build(sources, matrices, keep);
    if (!linked)
        return -1;
    const int32_t meshId = CreateVirtualMesh();
    if (meshId < 0 || AddResource(meshId, std::move(linked)) < 0)
    {
        if (meshId >= 0)
            ReleaseMesh(meshId);
        return -1;
    }
    return meshId;
}
