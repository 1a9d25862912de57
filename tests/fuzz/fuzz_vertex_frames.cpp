// Reads any input as a vertex-frame file and plays each frame set on a morph
// mesh of a fixed model whose unique name it carries.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"
#include "mesh/zp_xmesh_manager.h"

#include <cstring>

namespace fuzz_vertex_frames {

int TestOneInput(const uint8_t* data, size_t size)
{
    static FuzzMeshGraphics graphics("zp_fuzz_vertex_frames");
    static MeshEffectDescription morph;
    static XMeshModel model;
    static bool made = false;
    if (!made)
    {
        const char* text = "meshtype = morph\nnormal = 1";
        ApplyMeshEffectText(morph, text, int32_t(std::strlen(text)), false);
        model.uniqueName = "m";
        model.vertexnum = 4;
        model.positions.assign(4, Vector3());
        model.normals.assign(4, Vector3());
        model.triangles = {{0, 1, 2}, {2, 1, 3}};
        made = true;
    }
    VertexFrameFile file;
    std::string error;
    const bool ok = ReadVertexFrameData(file, data, size, &error);
    if (ok != error.empty())
        std::abort();
    ModelLibrary library;
    std::vector<ZPUID> meshes;
    if (!library.MakeModelMeshes(model.id.uid, morph.id.uid, meshes) || meshes.size() != 1)
        std::abort();
    for (const auto& set : file.sets)
    {
        if ((!set->positions.empty() && set->positions.size() != set->frames) ||
            (!set->normals.empty() && set->normals.size() != set->frames) ||
            (!set->records.empty() && set->records.size() != set->frames))
            std::abort();
        for (const auto& frame : set->positions)
            if (frame.size() != set->vertexnum)
                std::abort();
        set->uniqueName = "m";
        XMeshPart* mesh = ModelLibrary::ResolveMesh(meshes[0]);
        mesh->SetMorphTarget(0, set->id.uid);
        for (uint32_t frame = 0; frame < 3; ++frame)
        {
            library.SetModelMeshFrames(meshes[0], 0, frame, frame + set->frames, 0.5f);
            library.UpdateMorphFrames(meshes[0]);
        }
    }
    if (!file.sets.empty() && !library.AttachVertexFrames(meshes[0], 0, file.id.uid))
        std::abort();
    return 0;
}

} // namespace fuzz_vertex_frames

ZP_FUZZ_TARGET(fuzz_vertex_frames)
