#pragma once
// ZPGoStdMesh: a procedural box kept in its own vertex and index buffers
// with a colour per vertex, drawn with the "model_diffuse" technique after
// culling against the view. The geometry factory makes it as type 8
// ("stdmesh"); scenes place it by its class name as a unit box. Its shape is
// not saved: the block is the base object's.

#include "geometry/zp_go_plain.h"
#include "kernel/math/zp_bounds.h"
#include "platform/d3d9/d3d9.h"

#include <array>
#include <memory>

class ZP_GEOMETRY;
class ZP_GRAPHICS;
class Frustum;



// Position, normal and colour: 28 bytes, the standard layout 9.
struct StdMeshVertex
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour;
};
static_assert(sizeof(StdMeshVertex) == 28);

// The shape kinds: none and the box.
constexpr int32_t STDMESH_NONE = -1;
constexpr int32_t STDMESH_BOX = 0;
constexpr int32_t STDMESH_BOX_VERTICES = 36;

// The operations of a procedural mesh.
class ZPIStdMesh
{
public:
    virtual ~ZPIStdMesh() = default;
    virtual bool Create(int32_t kind) = 0;
    virtual void SetShapeParam(int32_t id, float x, float y, float z) = 0;
    virtual void Unused() = 0;
    virtual void SetColour(uint32_t argb) = 0;
};

class ZPGoStdMesh : public PlainSceneObject, public ZPIStdMesh
{
public:
    explicit ZPGoStdMesh(ZP_GEOMETRY* owner);
    ~ZPGoStdMesh() override;

    const char* GetClassName() override { return "ZPGoStdMesh"; }
    OrientedBox* GetBoundingBox() override { return &m_box; }
    bool GetObb(OrientedBox& out) override
    {
        out = m_box;
        return true;
    }
    float GetBoundingRadius() override { return m_boundingRadius; }
    bool IsInFrustum(const Frustum& frustum) override;
    void Process_DeviceLost() override;
    void Process_DeviceRestored() override;
    void* GetInterface(const char* interfaceName) override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    // A scene's block leaves a unit box where it says.
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;

    bool Create(int32_t kind) override { return Create(kind, false); }
    // Id 1 on a box rebuilds it at that size; anything else does nothing.
    void SetShapeParam(int32_t id, float x, float y, float z) override;
    void Unused() override {}
    void SetColour(uint32_t argb) override;
    void ReleaseBuffers();
    // keepVertices (after a device reset): only the index buffer, which
    // lives in the default pool, is made again.
    bool Create(int32_t kind, bool keepVertices);
    bool CreateBox(float sx, float sy, float sz, bool keepVertices);
    // The box's own technique (the base's name-and-recursion form stays).
    using PlainSceneObject::SetTechnique;
    void SetTechnique(const char* name);
    // Every vertex = the unit template times factor, with this colour.
    void Scale(float factor, uint32_t argb);

    int32_t GetShapeKind() const { return m_shapeKind; }
    int32_t GetVertexCount() const { return m_vertexCount; }
    int32_t GetTriangleCount() const { return m_triangleCount; }
    int32_t GetTechniqueId() const { return m_techniqueId; }
    bool IsDeviceLost() const { return m_deviceLost; }
    bool HasBuffers() const { return m_vertexBuffer && m_indexBuffer; }
    const OrientedBox& GetBox() const { return m_box; }
    // The vertices in the buffer, for whoever checks what was written
    // (false without a buffer).
    bool ReadVertices(std::array<StdMeshVertex, STDMESH_BOX_VERTICES>& out);

private:
    ZP_GEOMETRY* m_owner;
    const Frustum* m_frustum = nullptr;
    IDirect3DDevice9* m_device = nullptr;
    ZP_GRAPHICS* m_graphics = nullptr;
    IDirect3DVertexBuffer9* m_vertexBuffer = nullptr;
    IDirect3DIndexBuffer9* m_indexBuffer = nullptr;
    std::unique_ptr<StdMeshVertex[]> m_vertexCopy;
    int32_t m_vertexCount = 0;
    int32_t m_triangleCount = 0;
    OrientedBox m_box;
    int32_t m_techniqueId = -1;
    int32_t m_shapeKind = STDMESH_NONE;
    float m_boundingRadius = 0.0f;
    bool m_deviceLost = false;
};
