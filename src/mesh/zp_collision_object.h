#pragma once
// ZPCollisionObject: a triangle soup in its own frame with a world matrix,
// answering segment and box queries and drawing its edges for debugging.

#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_array.h"

#include <cstdint>
#include <vector>

class IDirect3DVertexBuffer9;
class ZP_GRAPHICS;

struct CollisionTriangle
{
    Vector3 normal;
    Vector3 edge1;
    Vector3 edge2;
    float planeD = 0.0f;
    uint32_t i0 = 0, i1 = 0, i2 = 0;
};

// The crossing test of a segment-plane hit against a triangle in the plane
// of its dominant normal axes; rel = hit - first corner. Fills the corner
// coordinates relative to the hit (A along the first axis, B the second).
// A hit within 0.0001 of an edge counts.
bool CollisionPointInTriangle(const CollisionTriangle& tri, const Vector3& rel, float A[3], float B[3]);

struct SeamPair
{
    uint32_t a, b;
};

class ZPCollisionObject
{
public:
    ZPCollisionObject();
    virtual ~ZPCollisionObject();
    ZPCollisionObject(const ZPCollisionObject&) = delete;
    ZPCollisionObject& operator=(const ZPCollisionObject&) = delete;

    // Sizes both arrays (contents kept up to the smaller counts); false and
    // nothing changed when either count is 0.
    bool Reserve(uint32_t vertexCount, uint32_t triangleCount);
    void ReleaseBuffers();
    bool SetVertex(uint32_t index, float x, float y, float z);
    // Corners not below the vertex count become 0. A degenerate triangle
    // keeps a zero normal and is never hit.
    bool SetTriangle(uint32_t t, uint32_t i0, uint32_t i1, uint32_t i2);
    void UpdateTrianglePlanes();
    void ComputeBounds();

    virtual uint32_t GetTriangleCount() { return m_triangleCount; }
    virtual uint32_t GetVertexCount() { return m_vertexCount; }
    virtual bool GetTriangle(uint32_t index, CollisionTriangle& out);
    virtual bool GetVertex(uint32_t index, Vector3& out);
    // Distance from `from` to the nearest hit, -1.0 on a miss (and for a
    // segment of zero length). The flag is not used.
    virtual float IntersectSegment(const Vector3& from, const Vector3& to, Vector3* normal, bool flag,
                                   bool smoothNormal);
    virtual int32_t GetTag() { return tag; }

    bool GetWorldVertex(uint32_t index, Vector3& out) const;
    bool IntersectsBox(const OrientedBox& box);
    void AllocateNormals();
    float GetCornerAngle(uint32_t t, int corner) const;
    void ComputeVertexNormals();
    void AddSeamPair(uint32_t a, uint32_t b) { m_seams.push_back({a, b}); }
    void BuildDebugBuffers();
    // Rebuilds the debug buffer when the triangle count has changed since it
    // was built, so the draw never reads past it.
    void DebugDraw();

    const CollisionTriangle* Triangles() const { return m_triangles.data(); }
    const Vector3* Vertices() const { return m_vertices.data(); }
    const Vector3* VertexNormals() const { return m_normals.empty() ? nullptr : m_normals.data(); }
    int32_t GetLastHitTriangle() const { return m_lastHit; }
    const OrientedBox& GetBounds() const { return m_bounds; }
    // Triangles the debug buffer was built for; 0 without one.
    uint32_t GetDebugTriangleCount() const { return m_debugBuffer ? m_debugTriangles : 0; }

    Matrix4 worldMatrix;
    int32_t tag = 0;

private:
    void ComputeTriangle(CollisionTriangle& tri) const;
    void BuildDebugBuffer(int line);

    IDirect3DVertexBuffer9* m_debugBuffer = nullptr;
    uint32_t m_debugTriangles = 0;
    uint32_t m_triangleCount = 0;
    uint32_t m_vertexCount = 0;
    std::vector<CollisionTriangle> m_triangles;
    std::vector<Vector3> m_vertices;
    CDynamicArray<int32_t> m_extra;
    ZP_GRAPHICS* m_graphics = nullptr;
    std::vector<Vector3> m_normals;
    std::vector<SeamPair> m_seams;
    OrientedBox m_bounds;
    int32_t m_lastHit = -1;
};
