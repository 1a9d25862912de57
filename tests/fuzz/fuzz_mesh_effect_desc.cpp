// Reads any input as a mesh-effect description and makes the model meshes of
// a fixed model under it on the null device.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"
#include "mesh/zp_xmesh_manager.h"

#include <string>

namespace fuzz_mesh_effect_desc {

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics("zp_fuzz_mesh_effect_desc");
    static XMeshModel model;
    static bool made = false;
    // The model is filled on the first input only and kept for later ones, so nothing below may
    // change it.
    if (!made)
    {
        model.name = "m";
        model.vertexnum = 4;
        model.bonesnum = 3;
        model.bonespervertex = 2;
        model.positions.assign(4, Vector3());
        // Four vertices with two bones each take these eight slots; 255 lies outside the three
        // bones.
        model.boneIndices = {{0, 1, 2, 255}, {2, 2, 255, 0}};
        model.boneNames = {"a", "b", "c"};
        model.inverseBoneMatrices.assign(3, Matrix4());
        model.uvSets.push_back({"uv0", std::vector<float>(8, 0.5f)});
        model.triangles = {{0, 1, 2}, {2, 1, 3}};
        made = true;
    }
    // The copy ends in a zero, which the raw input bytes need not do.
    const std::string text(reinterpret_cast<const char*>(data), size);
    MeshEffectDescription description;
    ApplyMeshEffectText(description, text.c_str(), int32_t(text.size()), false);
    if (description.textures.size() != description.textureNames.size())
        std::abort();
    ModelLibrary library;
    std::vector<ZPUID> meshes;
    const bool made_meshes = library.MakeModelMeshes(model.id.uid, description.id.uid, meshes);
    // Success must match the range exactly: 0 and 4 have to make meshes, -1 and 5 have to be
    // refused, and a mismatch either way aborts.
    if (made_meshes != (description.bonesPerVertex >= 0 && description.bonesPerVertex <= 4))
        std::abort();
    for (const ZPUID& id : meshes)
    {
        // Each returned id must resolve while the library is alive, with the vertex size this
        // description asks for.
        const XMeshPart* mesh = ModelLibrary::ResolveMesh(id);
        if (!mesh || mesh->stride != ModelVertexStride(description))
            std::abort();
    }
    return 0;
}

} // namespace fuzz_mesh_effect_desc

ZP_FUZZ_TARGET(fuzz_mesh_effect_desc)
