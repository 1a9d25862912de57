/*
 * Copies the meshes of many scene objects into one vertex and one index buffer, then draws them
 * all in a single call. BuildMergedMesh counts, reserves, copies and uploads; Render later
 * rebuilds the bounding box from the objects' current boxes, tests it against the frustum, loads
 * one world matrix per object and draws. The two halves meet in the object list: position k in it
 * is both the blend index stored in the vertices and the matrix slot filled at draw time. The
 * list's order must therefore not change once the vertices have been built.
 */
#include "objects/model/zp_rc_mesh_dlinker.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_mesh_scene_link.h"
#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_igobject.h"
#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cstring>

namespace {

const char kSource[] = "zp_rc_mesh_dlinker";

// An id is live while the id table resolves it to an object.
bool IsLiveLinkedObject(const ZPUID& id) { return !id.IsNull() && ZPIGObject::FromUid(id) != nullptr; }

// The offsets mirror MergedVertex field by field: position at 0, weight at 12, blend bytes at 16,
// normal at 20, then four UV pairs from 32. The last pair starts at 56 and ends at 64, the size of
// the struct, so a change to either side must be made to both.
void MakeDeclaration(ZPVertexDecl& out)
{
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDWEIGHT, 0},
        {0, 16, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
        {0, 20, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 40, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 48, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
        {0, 56, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 3},
        D3DDECL_END(),
    };
    out.Create(elements);
}

// The mesh comes through a hook that may be unset; a missing hook or a dead id gives null, which
// the callers treat as an object without geometry.
ZPMeshResource* ObjectMesh(const ZPUID& id)
{
    const MeshSceneLink& link = GetMeshSceneLink();
    return link.objectMesh && IsLiveLinkedObject(id) ? link.objectMesh(id) : nullptr;
}

} // namespace

RcMeshDLinker::RcMeshDLinker() : m_declaration(std::make_unique<ZPVertexDecl>())
{
    // The declaration object exists in either case, but it is filled in only when there is a
    // graphics service to create it with.
    if (g_graphics)
        MakeDeclaration(*m_declaration);
}

// A virtual call made in a destructor resolves to this class's own ReleaseGeometry.
RcMeshDLinker::~RcMeshDLinker() { ReleaseGeometry(); }

void RcMeshDLinker::ReleaseGeometry()
{
    if (g_graphics)
    {
        g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
        g_graphics->ReleaseIndexBuffer(m_indexBuffer);
    }
    m_vertices.clear();
    m_indices.clear();
    m_objects.RemoveAll();
}

std::unique_ptr<RcMeshDLinker> RcMeshDLinker::BuildMergedMesh(const CDynamicArray<ZPUID>& objects)
{
    const uint32_t count = objects.GetCount();
    // A blend index is one byte: a longer list would draw objects by the
    // wrong matrices.
    if (count > kMaxObjects)
    {
        LogError("merged mesh of %u objects refused: at most %u objects fit one merged mesh", count, kMaxObjects);
        return nullptr;
    }
    // The first pass only sizes the vectors, so that the second can append without reallocating.
    // Negative counts add nothing, and the sums are 64 bits wide so that adding many parts cannot
    // wrap.
    uint64_t vertexCount = 0, indexCount = 0;
    for (uint32_t k = 0; k < count; ++k)
        if (ZPMeshResource* mesh = ObjectMesh(objects[k]))
            for (int32_t p = 0; p < mesh->GetPartCount(); ++p)
            {
                vertexCount += uint32_t(std::max(mesh->GetPartVertexCount(p), 0));
                indexCount += uint32_t(std::max(mesh->GetPartIndexCount(p), 0));
            }
    auto merged = std::make_unique<RcMeshDLinker>();
    merged->m_vertices.reserve(size_t(vertexCount));
    merged->m_indices.reserve(size_t(indexCount));
    // Ids without a mesh are listed too, which keeps list positions equal to blend indices. With
    // objects A, B and C where B has no mesh, C's vertices still carry 2 and Render loads C's
    // matrix into slot 2.
    for (uint32_t k = 0; k < count; ++k)
        merged->m_objects.Add(objects[k]);
    // The box starts inside out, so that the first vertex copied replaces both corners as long as
    // its coordinates lie within a million units.
    Vector3 minimum(1000000.0f, 1000000.0f, 1000000.0f), maximum(-1000000.0f, -1000000.0f, -1000000.0f);
    for (uint32_t k = 0; k < count; ++k)
    {
        ZPMeshResource* mesh = ObjectMesh(objects[k]);
        if (!mesh)
            continue;
        for (int32_t p = 0; p < mesh->GetPartCount(); ++p)
        {
            // Part indices count from the part's own first vertex, so each is shifted by the
            // vertices already merged. If 100 vertices precede a part, its index 5 becomes 105.
            const uint32_t base = uint32_t(merged->m_vertices.size());
            const int32_t vertices = mesh->GetPartVertexCount(p);
            for (int32_t v = 0; v < vertices; ++v)
            {
                MergedVertex out;
                Vector3 position, normal;
                // Position and normal are copied with no world matrix applied. Render supplies the
                // matrices at draw time, so an object can move without a new merge.
                mesh->GetVertex(p, v, position, normal);
                std::memcpy(out.position, &position.x, 12);
                std::memcpy(out.normal, &normal.x, 12);
                for (int32_t c = 0; c < 4; ++c)
                    mesh->GetVertexUv(p, v, c, out.uv[c][0], out.uv[c][1]);
                // The cast loses nothing, since the count check above keeps k at 255 or less. The
                // other three blend bytes stay 0 and the weight stays 1.
                out.blend[0] = uint8_t(k);
                minimum = Vector3(std::min(minimum.x, position.x), std::min(minimum.y, position.y),
                                  std::min(minimum.z, position.z));
                maximum = Vector3(std::max(maximum.x, position.x), std::max(maximum.y, position.y),
                                  std::max(maximum.z, position.z));
                merged->m_vertices.push_back(out);
            }
            const int32_t indices = mesh->GetPartIndexCount(p);
            for (int32_t i = 0; i < indices; ++i)
                merged->m_indices.push_back(base + uint32_t(mesh->GetPartIndex(p, i)));
        }
    }
    merged->box.SetMinMax(minimum, maximum);
    // Without a graphics service the merged data is dropped and the caller gets null.
    if (!g_graphics)
        return nullptr;
    const uint32_t vertexBytes = uint32_t(merged->m_vertices.size() * sizeof(MergedVertex));
    const uint32_t indexBytes = uint32_t(merged->m_indices.size() * 4);
    // An empty merge is a valid result: it is returned without buffers, and Render then skips its
    // draw call.
    if (vertexBytes == 0 || indexBytes == 0)
        return merged;
    void* data = nullptr;
    if (FAILED(g_graphics->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                                              merged->m_vertexBuffer, kSource, 120)) ||
        !merged->m_vertexBuffer)
        return nullptr;
    if (SUCCEEDED(merged->m_vertexBuffer->Lock(0, 0, &data, 0)) && data)
    {
        std::memcpy(data, merged->m_vertices.data(), vertexBytes);
        merged->m_vertexBuffer->Unlock();
    }
    // Returning null from here destroys the merged object, whose destructor hands back the vertex
    // buffer made above.
    if (FAILED(g_graphics->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED,
                                             merged->m_indexBuffer, kSource, 130)) ||
        !merged->m_indexBuffer)
        return nullptr;
    if (SUCCEEDED(merged->m_indexBuffer->Lock(0, 0, &data, 0)) && data)
    {
        std::memcpy(data, merged->m_indices.data(), indexBytes);
        merged->m_indexBuffer->Unlock();
    }
    return merged;
}

// The world matrix passed in is ignored, because every object brings its own. The box is refreshed
// and copied to the caller before the early returns, so it is delivered even when there is no
// device or the mesh is culled.
void RcMeshDLinker::Render(const Matrix4&, OrientedBox* out, int32_t, bool, GeometryNodeRecord* record, const char*)
{
    Vector3 minimum(1000000.0f, 1000000.0f, 1000000.0f), maximum(-1000000.0f, -1000000.0f, -1000000.0f);
    const uint32_t count = m_objects.GetCount();
    for (uint32_t j = 0; j < count; ++j)
    {
        // Ids are resolved anew on each call because an object may have been deleted since the
        // merge.
        ZPIGObject* object = IsLiveLinkedObject(m_objects[j]) ? ZPIGObject::FromUid(m_objects[j]) : nullptr;
        OrientedBox objectBox;
        if (!object || !object->GetObb(objectBox))
            continue;
        // Centre and extents become two corners: a centre of 10 with an extent of 2 covers 8 to 12
        // on that axis.
        const Vector3 low = objectBox.worldCentre - objectBox.worldExtents;
        const Vector3 high = objectBox.worldCentre + objectBox.worldExtents;
        minimum = Vector3(std::min(minimum.x, low.x), std::min(minimum.y, low.y), std::min(minimum.z, low.z));
        maximum = Vector3(std::max(maximum.x, high.x), std::max(maximum.y, high.y), std::max(maximum.z, high.z));
    }
    box.SetMinMax(minimum, maximum);
    if (out)
        *out = box;
    if (!g_graphics || !g_graphics->GetDevice())
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    // Either no-cull switch bypasses the frustum test.
    if (!MeshNoCullSwitch && !g_meshDraw.noCull && !graphics.GetFrustum().TestBox(box, false))
        return;
    IDirect3DDevice9* device = graphics.GetDevice();
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(graphics.GetProjectionMatrix().m));
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(graphics.GetViewMatrix().m));
    // This mode blends two matrices, the second weighted by one minus the stored weight. With a
    // weight of 1 the matrix named by the first blend byte gets everything and the second gets 0.
    graphics.SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    graphics.SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 1);
    for (uint32_t j = 0; j < count; ++j)
    {
        ZPIGObject* object = IsLiveLinkedObject(m_objects[j]) ? ZPIGObject::FromUid(m_objects[j]) : nullptr;
        if (object)
            device->SetTransform(D3DTS_WORLDMATRIX(j), reinterpret_cast<const D3DMATRIX*>(object->GetWorldMatrix()->m));
    }
    const int32_t technique = record ? record->technique : -1;
    graphics.BeginTechnique(nullptr, technique);
    if (m_vertexBuffer && m_indexBuffer)
    {
        device->SetIndices(m_indexBuffer);
        device->SetStreamSource(0, m_vertexBuffer, 0, sizeof(MergedVertex));
        m_declaration->Apply();
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(m_vertices.size()), 0,
                                     uint32_t(m_indices.size() / 3));
        g_drawCounters[1] += 1;
    }
    // Blending is switched off again so that later draws are not run through the matrix palette.
    graphics.SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
    graphics.SetRenderState(D3DRS_VERTEXBLEND, 0);
    g_drawCounters[0] += uint32_t(m_indices.size() / 3);
    graphics.EndTechnique(nullptr, technique);
}
