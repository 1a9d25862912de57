// Reads any input as a mesh file and hands its compiled meshes, placed three
// times, to the mesh linker: the linked mesh (baked into world space, draped
// over a small height grid, recoloured, sorted by height) and the merged mesh
// (one blend index per placed object). Both keep every index inside their
// vertices and draw on the null device.
#include "fuzz/fuzz_mesh_harness.h"
#include "fuzz_registry.h"
#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_height_grid.h"
#include "mesh/zp_mesh_scene_link.h"
#include "objects/model/zp_rc_mesh_dlinker.h"
#include "mesh/zp_rc_mesh_linker.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace fuzz_mesh_linker {

namespace {

// The placed objects' meshes by id, as the geometry service resolves them.
std::map<uint32_t, ZPMeshResource*> s_placed;

ZPMeshResource* PlacedMesh(const ZPUID& id)
{
    auto it = s_placed.find(id.slot);
    return it == s_placed.end() ? nullptr : it->second;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

template <class Vertex>
void CheckIndices(const std::vector<uint32_t>& indices, const std::vector<Vertex>& vertices)
{
    for (uint32_t i : indices)
        Check(i < vertices.size());
}

void Draw(ZPMeshResource& mesh)
{
    mesh.Process_DeviceLost();
    mesh.Process_DeviceRestored();
    OrientedBox box;
    g_graphics->GetDevice()->BeginScene();
    mesh.Render(Matrix4(), &box, -1, true, nullptr, nullptr);
    mesh.RenderShadowMap(nullptr, nullptr, nullptr, &box, true);
    g_graphics->GetDevice()->EndScene();
}

void Link(const std::vector<ZPMeshResource*>& sources, const std::vector<Matrix4>& placed)
{
    auto linked = RcMeshLinker::Build(sources, placed, true);
    Check(linked != nullptr);
    CheckIndices(linked->Indices(), linked->Vertices());
    Check(linked->KeptPositions().size() == linked->Vertices().size());
    // A 4 x 4 grid of cells of 2 units, rising along x.
    float points[5 * 5 * 3];
    for (uint32_t k = 0; k < 5; ++k)
        for (uint32_t i = 0; i < 5; ++i)
        {
            float* p = points + 3 * (i + 5 * k);
            p[0] = 2.0f * float(i);
            p[1] = 0.5f * float(i);
            p[2] = 2.0f * float(k);
        }
    HeightGrid grid;
    grid.points = points;
    grid.cell = 2.0f;
    grid.width = grid.height = 4;
    Vector3 lo, hi;
    linked->ConformToHeightGrid(&grid, 1.0f, 0.0f, 1.0f, lo, hi);
    const float rect[4] = {0.0f, 0.0f, 3.0f, 3.0f};
    linked->RecolourOutsideRect(rect, 0xFF00FF00u);
    const size_t indexCount = linked->Indices().size();
    linked->SortTrianglesByHeight();
    Check(linked->Indices().size() == indexCount);
    CheckIndices(linked->Indices(), linked->Vertices());
    Draw(*linked);
}

void Merge(const std::vector<ZPMeshResource*>& sources)
{
    ObjectRegistry& registry = *g_objectRegistry;
    // Each source is one placed object; one more object has no mesh.
    // Made once and kept to the end: nothing of the engine is left to take
    // them apart at exit.
    static auto& s_objects = *new std::vector<std::unique_ptr<PlainSceneObject>>();
    CDynamicArray<ZPUID> ids;
    s_placed.clear();
    for (size_t k = 0; k <= sources.size() && k < RcMeshDLinker::kMaxObjects; ++k)
    {
        if (k == s_objects.size())
            s_objects.push_back(std::make_unique<PlainSceneObject>(nullptr));
        const ZPUID id = registry.Add(static_cast<ZPRenderable*>(s_objects[k].get()), 3);
        if (k < sources.size())
            s_placed[id.slot] = sources[k];
        ids.Add(id);
    }
    auto merged = RcMeshDLinker::BuildMergedMesh(ids);
    if (merged)
    {
        CheckIndices(merged->Indices(), merged->Vertices());
        for (const MergedVertex& v : merged->Vertices())
            Check(v.blend[0] < ids.GetCount());
        Draw(*merged);
    }
    for (const ZPUID& id : ids)
        registry.Remove(id);
    s_placed.clear();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    // The placed objects' ids go to the kernel's table, the one the meshes
    // and textures are registered in.
    static FuzzMeshGraphics graphics("zp_fuzz_mesh_linker");
    static MeshSceneLink link = [] {
        MeshSceneLink l;
        l.objectMesh = &PlacedMesh;
        return l;
    }();
    if (size > (1u << 20))
        return 0;
    SetMeshSceneLink(&link);
    {
        MeshEntry entry;
        ReadMeshFile(entry, data, uint32_t(size), "Resources\\fuzz.g", false, false);
        std::vector<ZPMeshResource*> sources;
        std::vector<Matrix4> placed;
        Matrix4 turned, far;
        MatrixFromEuler(turned, 0.3f, 1.2f, 0.0f, 1.0f, 0.0f, 2.0f);
        MatrixFromEuler(far, 0.0f, 0.0f, 0.7f, 500.0f, -3.0f, 7.0f);
        for (const Matrix4& m : {Matrix4(), turned, far})
            for (auto& part : entry.parts)
            {
                sources.push_back(part.get());
                placed.push_back(m);
            }
        // A gap in the list and a matrix short: skipped, and the identity.
        sources.push_back(nullptr);
        if (!entry.parts.empty())
            sources.push_back(entry.parts.front().get());
        Link(sources, placed);
        sources.erase(std::remove(sources.begin(), sources.end(), nullptr), sources.end());
        Merge(sources);
    }
    SetMeshSceneLink(nullptr);
    // The texture sets the input's meshes let go are deleted, as the next
    // frame would: the input gives back what it took.
    graphics.EndInput();
    return 0;
}

} // namespace fuzz_mesh_linker

ZP_FUZZ_TARGET(fuzz_mesh_linker)
