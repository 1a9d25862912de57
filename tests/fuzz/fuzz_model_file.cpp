// Reads any input as a model file and as a mesh file's model chunk, then
// makes model meshes of every model object under a static, a skinned and a
// morph description on the null device and draws them.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"
#include "mesh/zp_xmesh_manager.h"

#include <cstring>

namespace fuzz_model_file {

namespace {

void Describe(MeshEffectDescription& description, const char* text)
{
    ApplyMeshEffectText(description, text, int32_t(std::strlen(text)), false);
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics("zp_fuzz_model_files");
    static MeshEffectDescription plain, skinned, morph;
    static bool described = false;
    if (!described)
    {
        Describe(plain, "vertex_color 0 = diffuse\nvertex_uv 0 = uv0\ntexture 0 = diffuse");
        Describe(skinned, "meshtype = bones\nbonespervertex = 4\nvertex_uv 1 = uv1");
        Describe(morph, "meshtype = morph\nnormal = 1");
        described = true;
    }
    ModelFile file;
    std::string error;
    const bool ok = ReadModelFileData(file, data, size, &error);
    if (ok != error.empty())
        std::abort();
    ModelLibrary library;
    const Matrix4 world;
    for (const auto& group : file.groups)
    {
        if (group->models.size() != group->owned.size())
            std::abort();
        for (const auto& model : group->owned)
        {
            if (model->triangles.size() != model->trianglesnum && !model->triangles.empty())
                std::abort();
            for (const MeshEffectDescription* description : {&plain, &skinned, &morph})
            {
                std::vector<ZPUID> meshes;
                if (!library.MakeModelMeshes(model->id.uid, description->id.uid, meshes))
                    std::abort();
                for (const ZPUID& id : meshes)
                {
                    const XMeshPart* mesh = ModelLibrary::ResolveMesh(id);
                    if (!mesh || mesh->vertexCount > model->vertexnum ||
                        mesh->sourceVertices.size() != mesh->vertexCount)
                        std::abort();
                    if (const auto* bones = dynamic_cast<const XMeshPartSkinned*>(mesh))
                        if (bones->boneNames.size() > MODEL_MESH_MAX_BONES)
                            std::abort();
                    library.RenderModelMesh(id, world, nullptr);
                }
            }
        }
    }
    MeshEntry entry;
    if (ReadMeshFileModel(entry, data, uint32_t(size)) != (entry.models.size() == 1))
        std::abort();
    return 0;
}

} // namespace fuzz_model_file

ZP_FUZZ_TARGET(fuzz_model_file)
