/*
 * Builds a coloured box mesh in GPU buffers and draws it as a scene object. Create fetches the
 * graphics service and device and then calls CreateBox, which fills a system-memory template, the
 * vertex buffer and the index buffer; Render draws from the two buffers after a view test.
 * SetShapeParam rebuilds the box at a new size, while SetColour and Scale rewrite vertices in
 * place. The vertex buffer is in the managed pool and outlives a device reset, but the index
 * buffer is in the default pool, so the device-lost and device-restored handlers release it and
 * make it again. Between those two calls m_deviceLost makes the building, editing and drawing
 * methods return early.
 */
#include "objects/scenery/zp_go_std.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <cmath>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

constexpr const char* kStdMeshSource = "zp_go_std";
constexpr uint32_t kStdMeshNoPick = 1u << 18;
constexpr uint32_t kStdMeshSelected = 1u << 9;
constexpr int32_t kStdMeshDecl = 9;

// The type row that builds a procedural mesh.
constexpr int32_t kStdMeshType = 8;

// The unit cube: six faces of two triangles, each corner a sign triple.
struct FaceRow
{
    float nx, ny, nz;
    const char* corners; // six corners of three signs each
};

// Corners are not shared between faces, because each face needs its own normal: 6 faces of 6
// corners give the 36 vertices of STDMESH_BOX_VERTICES.
const FaceRow kUnitCube[6] = {
    {0, 0, -1, "+-- -+- ++- +-- --- -+-"}, {0, 0, 1, "--+ +++ -++ --+ +-+ +++"},
    {1, 0, 0, "+-+ ++- +++ +-+ +-- ++-"},  {-1, 0, 0, "--- -++ -+- --- --+ -++"},
    {0, 1, 0, "++- -++ +++ ++- -+- -++"},  {0, -1, 0, "+-- --+ --- +-- +-+ --+"},
};

// The output array must have room for 36 vertices. They are written at half extents of 0.5, in
// white.
void FillUnitCube(StdMeshVertex* out)
{
    int v = 0;
    // Triples are separated by one space, so the step is 4 characters. After the last triple c[3]
    // is the terminator, and a step of 3 lands on it and ends the loop instead of jumping past it.
    for (const FaceRow& face : kUnitCube)
        for (const char* c = face.corners; *c; c += (c[3] ? 4 : 3))
        {
            auto sign = [](char s) { return s == '+' ? 0.5f : -0.5f; };
            out[v++] = StdMeshVertex{sign(c[0]), sign(c[1]), sign(c[2]), face.nx, face.ny, face.nz, 0xFFFFFFFFu};
        }
}

} // namespace

ZP_GO_REGISTER_TYPE(ZPGoStdMesh, "ZPGoStdMesh", kStdMeshType);

ZPGoStdMesh::ZPGoStdMesh(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoStdMesh"), m_owner(owner)
{
    uid.kind = 8;
    name = "";
    SetTechnique("model_diffuse");
}

ZPGoStdMesh::~ZPGoStdMesh()
{
    ReleaseBuffers();
}

// Default-pool resources must be gone before a Direct3D 9 device can be reset. The shape kind is
// kept, since the restore handler needs it to know what to rebuild.
void ZPGoStdMesh::Process_DeviceLost()
{
    m_deviceLost = true;
    if (m_graphics)
        m_graphics->ReleaseIndexBuffer(m_indexBuffer);
}

void ZPGoStdMesh::Process_DeviceRestored()
{
    // The flag has to be cleared first, because Create refuses to work while it is set.
    m_deviceLost = false;
    Create(m_shapeKind, true);
}

void* ZPGoStdMesh::GetInterface(const char* interfaceName)
{
    // The name is matched without regard to case. The cast matters: ZPIStdMesh is a second base,
    // so its pointer can differ from the object's own, and the caller must convert the void
    // pointer back to ZPIStdMesh.
    if (interfaceName && strcasecmp(interfaceName, "stdmesh") == 0)
        return static_cast<ZPIStdMesh*>(this);
    return nullptr;
}

void ZPGoStdMesh::AddToScene()
{
    ZP_GEOMETRY* geometry = m_owner ? m_owner : g_geometry;
    if (geometry)
        geometry->AddObjectToScene(this, -1);
}

void ZPGoStdMesh::RemoveFromScene()
{
    ZP_GEOMETRY* geometry = m_owner ? m_owner : g_geometry;
    if (geometry)
        geometry->RemoveObjectFromScene(this, -1);
}

float ZPGoStdMesh::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* /*hit*/)
{
    // A mesh flagged as not pickable answers -1 before its box is tested.
    if (dwflags & kStdMeshNoPick)
        return -1.0f;
    return m_box.IntersectSegment(start, end, nullptr, false);
}

bool ZPGoStdMesh::IsInFrustum(const Frustum& frustum)
{
    // The sphere around the world position is tested first, so the box test is skipped when the
    // sphere already fails.
    return frustum.TestSphere(worldMatrix.GetRow(3), m_boundingRadius) && frustum.TestBox(m_box, false);
}

bool ZPGoStdMesh::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                 ZPSceneReader* reader)
{
    const bool read = PlainSceneObject::ReadFromScript(newUid, parser, links, reader);
    // The block carries no shape, so a mesh without one becomes a unit box here. The result
    // reports the base read alone, not whether the box could be built.
    if (m_shapeKind == STDMESH_NONE)
        Create(STDMESH_BOX);
    return read;
}

void ZPGoStdMesh::ReleaseBuffers()
{
    if (m_graphics)
    {
        m_graphics->ReleaseVertexBuffer(m_vertexBuffer);
        m_graphics->ReleaseIndexBuffer(m_indexBuffer);
    }
    m_vertexCopy.reset();
    m_shapeKind = STDMESH_NONE;
    m_vertexCount = 0;
    m_triangleCount = 0;
}

bool ZPGoStdMesh::Create(int32_t kind, bool keepVertices)
{
    if (m_deviceLost)
        return false;
    if (!m_graphics)
        m_graphics = g_graphics;
    if (!m_graphics)
        return false;
    m_frustum = &m_graphics->GetFrustum();
    if (!m_device)
        m_device = m_graphics->GetDevice();
    if (!m_device)
        return false;
    m_shapeKind = kind;
    // The box is the one kind that can be built. Any other leaves STDMESH_NONE, after which
    // SetShapeParam does nothing.
    if (kind != STDMESH_BOX)
    {
        m_shapeKind = STDMESH_NONE;
        return false;
    }
    // After a reset (keepVertices) the kept vertex buffer holds the box at
    // its size; only the index buffer is made again.
    const bool made = CreateBox(1.0f, 1.0f, 1.0f, keepVertices);
    m_shapeKind = made ? STDMESH_BOX : STDMESH_NONE;
    return made;
}

bool ZPGoStdMesh::CreateBox(float sx, float sy, float sz, bool keepVertices)
{
    if (m_deviceLost || !m_graphics)
        return false;
    m_vertexCount = STDMESH_BOX_VERTICES;
    m_triangleCount = STDMESH_BOX_VERTICES / 3;
    m_graphics->ReleaseIndexBuffer(m_indexBuffer);
    // The template stays at unit size; the requested size goes into the vertex buffer, the
    // bounding box and the radius. A size of 2, 1, 2 gives extents of ±1, ±0.5, ±1 and a radius of
    // sqrt(9) / 2 = 1.5.
    if (!keepVertices)
    {
        // The box stays a box while its buffers are made again: a box resized
        // once can be resized again and is rebuilt after a reset.
        m_vertexCopy.reset(new (std::nothrow) StdMeshVertex[STDMESH_BOX_VERTICES]);
        if (!m_vertexCopy)
            return false;
        FillUnitCube(m_vertexCopy.get());
        ObbFromMinMax(m_box, worldMatrix, Vector3(-sx * 0.5f, -sy * 0.5f, -sz * 0.5f),
                      Vector3(sx * 0.5f, sy * 0.5f, sz * 0.5f));
        m_boundingRadius = std::sqrt(sx * sx + sy * sy + sz * sz) * 0.5f;
        if (FAILED(m_graphics->CreateVertexBuffer(STDMESH_BOX_VERTICES * sizeof(StdMeshVertex), D3DUSAGE_WRITEONLY,
                                                  0, D3DPOOL_MANAGED, m_vertexBuffer, kStdMeshSource, __LINE__)) ||
            !m_vertexBuffer)
        {
            LogError("ERROR: %s, %d", kStdMeshSource, __LINE__);
            return false;
        }
        void* data = nullptr;
        if (FAILED(m_vertexBuffer->Lock(0, 0, &data, 0)) || !data)
            return false;
        auto* out = static_cast<StdMeshVertex*>(data);
        for (int v = 0; v < STDMESH_BOX_VERTICES; ++v)
        {
            out[v] = m_vertexCopy[v];
            out[v].x *= sx;
            out[v].y *= sy;
            out[v].z *= sz;
            // A rebuild turns the box white again, so a colour set earlier must be applied anew.
            out[v].colour = 0xFFFFFFFFu;
        }
        m_vertexBuffer->Unlock();
    }
    // Two bytes per 16-bit index, 72 bytes in all.
    if (FAILED(m_graphics->CreateIndexBuffer(STDMESH_BOX_VERTICES * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                             D3DPOOL_DEFAULT, m_indexBuffer, kStdMeshSource, __LINE__)) ||
        !m_indexBuffer)
    {
        LogError("ERROR: %s, %d", kStdMeshSource, __LINE__);
        return false;
    }
    void* data = nullptr;
    if (FAILED(m_indexBuffer->Lock(0, 0, &data, 0)) || !data)
        return false;
    auto* indices = static_cast<uint16_t*>(data);
    // Vertices are already stored in triangle order, so the indices simply count from 0 to 35.
    for (uint16_t i = 0; i < STDMESH_BOX_VERTICES; ++i)
        indices[i] = i;
    m_indexBuffer->Unlock();
    return true;
}

void ZPGoStdMesh::SetShapeParam(int32_t id, float x, float y, float z)
{
    if (id == 1 && m_shapeKind == STDMESH_BOX)
        CreateBox(x, y, z, false);
}

// Changes the colour in the vertex buffer and leaves positions alone. The template is not touched,
// so the colour lasts until the vertices are next rewritten.
void ZPGoStdMesh::SetColour(uint32_t argb)
{
    if (m_deviceLost || !m_vertexBuffer)
        return;
    void* data = nullptr;
    if (FAILED(m_vertexBuffer->Lock(0, 0, &data, 0)) || !data)
        return;
    auto* out = static_cast<StdMeshVertex*>(data);
    for (int v = 0; v < STDMESH_BOX_VERTICES; ++v)
        out[v].colour = argb;
    m_vertexBuffer->Unlock();
}

void ZPGoStdMesh::SetTechnique(const char* techniqueName)
{
    if (m_deviceLost || !techniqueName)
        return;
    // The constructor calls this before Create has set m_graphics, hence the fallback to the
    // global service. With neither present the technique id keeps its old value, initially -1.
    ZP_GRAPHICS* graphics = m_graphics ? m_graphics : g_graphics;
    if (graphics)
        m_techniqueId = graphics->FindTechnique(techniqueName);
}

void ZPGoStdMesh::Scale(float factor, uint32_t argb)
{
    if (m_deviceLost || !m_vertexBuffer || !m_vertexCopy)
        return;
    void* data = nullptr;
    if (FAILED(m_vertexBuffer->Lock(0, 0, &data, 0)) || !data)
        return;
    auto* out = static_cast<StdMeshVertex*>(data);
    Vector3 low(0.0f, 0.0f, 0.0f);
    Vector3 high(0.0f, 0.0f, 0.0f);
    for (int v = 0; v < STDMESH_BOX_VERTICES; ++v)
    {
        // Starting from the unit template means factors do not accumulate: calling with 2 twice
        // still gives a box from -1 to 1. It also replaces a size set through SetShapeParam.
        out[v] = m_vertexCopy[v];
        out[v].x *= factor;
        out[v].y *= factor;
        out[v].z *= factor;
        out[v].colour = argb;
        const Vector3 p(out[v].x, out[v].y, out[v].z);
        // The first vertex seeds both bounds, so they come from real vertices and not from the
        // zero start values.
        low = v == 0 ? p : Vector3(std::fmin(low.x, p.x), std::fmin(low.y, p.y), std::fmin(low.z, p.z));
        high = v == 0 ? p : Vector3(std::fmax(high.x, p.x), std::fmax(high.y, p.y), std::fmax(high.z, p.z));
    }
    m_vertexBuffer->Unlock();
    ObbFromMinMax(m_box, worldMatrix, low, high);
}

bool ZPGoStdMesh::ReadVertices(std::array<StdMeshVertex, STDMESH_BOX_VERTICES>& out)
{
    void* data = nullptr;
    if (!m_vertexBuffer || FAILED(m_vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data)
        return false;
    std::memcpy(out.data(), data, sizeof(StdMeshVertex) * STDMESH_BOX_VERTICES);
    m_vertexBuffer->Unlock();
    return true;
}

void ZPGoStdMesh::Render()
{
    if (m_deviceLost || !m_vertexBuffer || !m_indexBuffer || !m_graphics || !m_device)
        return;
    if (m_frustum && !IsInFrustum(*m_frustum))
        return;
    m_graphics->BeginTechnique(nullptr, m_techniqueId);
    m_graphics->SetObjectTransform(worldMatrix);
    m_graphics->SetVertexDeclById(kStdMeshDecl);
    m_device->SetIndices(m_indexBuffer);
    m_device->SetStreamSource(0, m_vertexBuffer, 0, sizeof(StdMeshVertex));
    m_graphics->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(m_vertexCount), 0,
                                     uint32_t(m_triangleCount));
    if (dwflags & kStdMeshSelected)
    {
        // The box takes the current world matrix before its corners are read, so the outline
        // follows an object that has moved.
        m_box.SetTransform(worldMatrix);
        Vector3 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = m_box.GetCorner(i);
        m_graphics->DrawBoxOutline(corners, nullptr);
    }
    m_graphics->EndTechnique(nullptr, m_techniqueId);
    // Slot 0 adds up triangles, slot 1 draw calls; culled meshes returned earlier and count in
    // neither.
    g_drawCounters[0] += uint32_t(m_triangleCount);
    g_drawCounters[1] += 1;
}
