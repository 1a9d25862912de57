// The collision object: triangles in a local frame, segment and box queries,
// vertex normals with seams and a debug line buffer.

#include "mesh/zp_collision_object.h"

#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Holds a triangle mesh in its own frame and answers queries by bringing the query into that
// frame, leaving the vertices where they are. Reserve comes first, then the vertices, then the
// triangles, because each triangle caches edges, unit normal and plane from its corners.
// IntersectSegment records the triangle it hit in m_lastHit, and IntersectsBox calls it and so
// changes that record too. Smooth normals need ComputeVertexNormals beforehand. The debug lines
// are a separate copy in world space.
constexpr const char* kCollisionSourceName = "zp_collision_object";
constexpr float kEdgeTolerance = 0.0001f;

// Written straight into the locked vertex buffer; its size sets both the allocation and the stream
// stride, so the layout must agree with the vertex declaration DebugDraw selects.
struct DebugVertex
{
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(DebugVertex) == 16, "a debug line vertex is 16 bytes");

// q x R^T: the components of q along the three rotation rows.
Vector3 IntoRows(const Vector3& q, const Matrix4& m)
{
    // The transpose undoes a rotation only while the rows are orthonormal; with a scale of 2 in
    // the matrix the result would come back 4 times too large.
    return {Vec3Dot(q, m.GetRow(0)), Vec3Dot(q, m.GetRow(1)), Vec3Dot(q, m.GetRow(2))};
}

// Projection axes by the dominant normal component.
void ProjectionAxes(const Vector3& n, int& a, int& b)
{
    // Dropping the largest normal component keeps the projected triangle from collapsing to a
    // line: (0.1, 0.9, 0.2) drops y and projects onto x and z.
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax > ay && ax > az)
        a = 1, b = 2;
    else if (ay > az)
        a = 0, b = 2;
    else
        a = 0, b = 1;
}

} // namespace

// Moves the hit to the origin and counts the edges that cross the positive half of the first axis;
// an odd count means inside. IntersectSegment reuses A and B to blend normals.
bool CollisionPointInTriangle(const CollisionTriangle& tri, const Vector3& rel, float A[3], float B[3])
{
    int a = 0, b = 1;
    ProjectionAxes(tri.normal, a, b);
    A[0] = -rel[a];
    A[1] = tri.edge1[a] - rel[a];
    A[2] = tri.edge2[a] - rel[a];
    B[0] = -rel[b];
    B[1] = tri.edge1[b] - rel[b];
    B[2] = tri.edge2[b] - rel[b];
    int count = 0;
    for (int j = 0; j < 3; ++j)
    {
        const int k = (j + 1) % 3;
        // Zero counts as the non-negative side, so a corner lying on the axis is counted once:
        // with B going -1, 0, 1 the first edge crosses and the second does not. It also keeps B[k]
        // - B[j] from being zero in the division below.
        const bool crosses = (B[j] < 0.0f && B[k] >= 0.0f) || (B[j] >= 0.0f && B[k] < 0.0f);
        if (!crosses)
            continue;
        if (A[j] >= 0.0f && A[k] >= 0.0f)
            ++count;
        else if (A[j] < 0.0f && A[k] < 0.0f)
            continue;
        else
        {
            // Where the edge meets the axis: A from -1 to 3 and B from -1 to 1 give -1 - 4 * -1 /
            // 2 = 1, a crossing. A value within the tolerance of zero puts the hit on the edge and
            // accepts it whatever the count.
            const float x = A[j] - (A[k] - A[j]) * B[j] / (B[k] - B[j]);
            if (x > kEdgeTolerance)
                ++count;
            else if (x > -kEdgeTolerance)
                return true;
        }
    }
    return (count & 1) != 0;
}

ZPCollisionObject::ZPCollisionObject()
{
    m_bounds.Reset();
}

ZPCollisionObject::~ZPCollisionObject()
{
    ReleaseBuffers();
}

bool ZPCollisionObject::Reserve(uint32_t vertexCount, uint32_t triangleCount)
{
    if (vertexCount == 0 || triangleCount == 0)
        return false;
    // Seams hold vertex indices of the previous mesh, so they must be added again after each
    // successful Reserve.
    m_seams.clear();
    try
    {
        m_vertices.resize(vertexCount);
        m_triangles.resize(triangleCount);
    }
    catch (const std::bad_alloc&)
    {
        LogError("ERROR: %s, %d", kCollisionSourceName, 61);
        return false;
    }
    // The graphics object is taken here and not in the constructor; until then no debug buffer can
    // be built. The counts are set once both arrays have their size.
    m_graphics = g_graphics;
    m_vertexCount = vertexCount;
    m_triangleCount = triangleCount;
    return true;
}

// Pointer and counts are reset, so a second call, such as the destructor's, finds nothing left to
// release. Seams and bounds are not touched.
void ZPCollisionObject::ReleaseBuffers()
{
    m_normals = {};
    m_triangles = {};
    m_vertices = {};
    m_vertexCount = 0;
    m_triangleCount = 0;
    if (m_debugBuffer && m_graphics)
        m_graphics->ReleaseVertexBuffer(m_debugBuffer);
    m_debugBuffer = nullptr;
    m_debugTriangles = 0;
}

// Triangles already set keep their old edges and planes until UpdateTrianglePlanes runs; bounds
// and vertex normals need their own recomputation.
bool ZPCollisionObject::SetVertex(uint32_t index, float x, float y, float z)
{
    if (index >= m_vertexCount)
        return false;
    m_vertices[index] = {x, y, z};
    return true;
}

void ZPCollisionObject::ComputeTriangle(CollisionTriangle& tri) const
{
    const Vector3& v0 = m_vertices[tri.i0];
    tri.edge1 = m_vertices[tri.i1] - v0;
    tri.edge2 = m_vertices[tri.i2] - v0;
    const Vector3 n = Vec3Cross(tri.edge1, tri.edge2);
    const float length = Vec3Length(n);
    // A triangle without area keeps a zero normal: no segment test hits it.
    tri.normal = (length > 0.0f && std::isfinite(length)) ? n * (1.0f / length) : Vector3();
    // Chosen so that dot(normal, p) + planeD is 0 on the plane: a corner at (0, 0, 5) with normal
    // (0, 0, 1) gives -5.
    tri.planeD = -Vec3Dot(tri.normal, v0);
}

bool ZPCollisionObject::SetTriangle(uint32_t t, uint32_t i0, uint32_t i1, uint32_t i2)
{
    if (t >= m_triangleCount || m_vertices.empty())
        return false;
    CollisionTriangle& tri = m_triangles[t];
    tri.i0 = i0 < m_vertexCount ? i0 : 0;
    tri.i1 = i1 < m_vertexCount ? i1 : 0;
    tri.i2 = i2 < m_vertexCount ? i2 : 0;
    ComputeTriangle(tri);
    return true;
}

void ZPCollisionObject::UpdateTrianglePlanes()
{
    for (uint32_t t = 0; t < m_triangleCount; ++t)
        ComputeTriangle(m_triangles[t]);
}

void ZPCollisionObject::ComputeBounds()
{
    m_bounds = OrientedBox();
    if (m_vertexCount == 0)
        return;
    Vector3 lo = m_vertices[0], hi = m_vertices[0];
    for (uint32_t i = 1; i < m_vertexCount; ++i)
        for (int c = 0; c < 3; ++c)
        {
            lo[c] = std::min(lo[c], m_vertices[i][c]);
            hi[c] = std::max(hi[c], m_vertices[i][c]);
        }
    // Half sizes around the middle, in the local frame: x from -1 to 3 gives centre 1 and extent
    // 2, and a flat mesh gets extent 0 on that axis.
    m_bounds.localCentre = (lo + hi) * 0.5f;
    m_bounds.extents = (hi - lo) * 0.5f;
    m_bounds.Reset();
}

bool ZPCollisionObject::GetTriangle(uint32_t index, CollisionTriangle& out)
{
    if (index >= m_triangleCount)
        return false;
    out = m_triangles[index];
    return true;
}

bool ZPCollisionObject::GetVertex(uint32_t index, Vector3& out)
{
    if (index >= m_vertexCount)
        return false;
    out = m_vertices[index];
    return true;
}

bool ZPCollisionObject::GetWorldVertex(uint32_t index, Vector3& out) const
{
    if (index >= m_vertexCount)
        return false;
    out = Vec3TransformPoint(m_vertices[index], worldMatrix);
    return true;
}

// Casts a ray from the start, keeps the nearest hit and checks it against the segment's length at
// the end. Triangles are hit from both sides, as denom may have either sign. The distance is
// measured in the local frame and equals the world distance only while worldMatrix has no scale.
float ZPCollisionObject::IntersectSegment(const Vector3& from, const Vector3& to, Vector3* normal, bool /*flag*/,
                                          bool smoothNormal)
{
    m_lastHit = -1;
    float best = -1.0f;
    const Vector3 translation = worldMatrix.GetRow(3);
    const Vector3 origin = IntoRows(from - translation, worldMatrix);
    const Vector3 segment = IntoRows(to - translation, worldMatrix) - origin;
    const float length = Vec3Length(segment);
    // A segment without length has no direction to meet anything along.
    if (!(length > 0.0f) || !std::isfinite(length))
        return -1.0f;
    const Vector3 d = segment * (1.0f / length);
    if (m_triangleCount == 0)
        return -1.0f;
    float bestA[3] = {}, bestB[3] = {};
    for (uint32_t k = 0; k < m_triangleCount; ++k)
    {
        const CollisionTriangle& tri = m_triangles[k];
        const float denom = Vec3Dot(tri.normal, d);
        // Zero for a segment parallel to the plane and also for the zero normal of a triangle
        // without area; both would divide by zero.
        if (denom == 0.0f)
            continue;
        // Distance along the unit direction: normal (0, 0, 1), planeD -5, origin z 8 and direction
        // z -1 give -(8 - 5) / -1 = 3. The negated test below drops planes behind the start and
        // NaN alike.
        const float t = -(Vec3Dot(tri.normal, origin) + tri.planeD) / denom;
        if (!(t >= 0.0f))
            continue;
        const Vector3 rel = origin + d * t - m_vertices[tri.i0];
        float A[3], B[3];
        if (!CollisionPointInTriangle(tri, rel, A, B))
            continue;
        // A negative best means no hit yet. The strict compare keeps the lower index when two
        // triangles are equally near.
        if (best < 0.0f || t < best)
        {
            best = t;
            m_lastHit = int32_t(k);
            std::memcpy(bestA, A, sizeof(A));
            std::memcpy(bestB, B, sizeof(B));
        }
    }
    if (best >= 0.0f && normal)
    {
        const CollisionTriangle& tri = m_triangles[uint32_t(m_lastHit)];
        *normal = Vec3TransformDirection(tri.normal, worldMatrix);
        // Without vertex normals the flat normal set above stays.
        if (smoothNormal && !m_normals.empty())
        {
            const uint32_t corner[3] = {tri.i0, tri.i1, tri.i2};
            Vector3 n[2];
            float b[2];
            int found = 0;
            for (int j = 0; j < 3 && found < 2; ++j)
            {
                const int k = (j + 1) % 3;
                if ((bestA[j] >= 0.0f) == (bestA[k] >= 0.0f))
                    continue;
                // Finds where an edge crosses the line A = 0 through the hit: bestA of 1 and -3
                // give s = 0.25. The normal and the B coordinate are interpolated to that point,
                // and two such points bracket the hit.
                const float s = bestA[j] / (bestA[j] - bestA[k]);
                n[found] = m_normals[corner[j]] + (m_normals[corner[k]] - m_normals[corner[j]]) * s;
                b[found] = bestB[j] + (bestB[k] - bestB[j]) * s;
                ++found;
            }
            if (found == 2)
            {
                // Blends between the two edge points to B = 0: b of 2 and -2 give u = 0.5. Equal
                // values would divide by zero, so the first point's normal is used. The blend is
                // not normalised here.
                const float u = b[0] != b[1] ? b[0] / (b[0] - b[1]) : 0.0f;
                *normal = Vec3TransformDirection(n[0] + (n[1] - n[0]) * u, worldMatrix);
            }
        }
    }
    // If the nearest hit lies beyond the segment's end, so does every other. The normal and
    // m_lastHit have already been written by then, so callers must go by the returned distance.
    if (best >= 0.0f && best * best > length * length)
        return -1.0f;
    return best;
}

// Tries three cases in turn: a mesh vertex inside the box, a triangle edge meeting the box, and a
// box edge passing through a triangle's interior. It tests surfaces, so a box wholly inside a
// closed mesh and touching nothing gives false.
bool ZPCollisionObject::IntersectsBox(const OrientedBox& box)
{
    if (m_vertices.empty())
        return false;
    Matrix4 inverse = worldMatrix;
    inverse.InvertOrthonormal();
    OrientedBox local = box;
    // Box to world comes first, then world to mesh, which lets the vertices below be used
    // untransformed.
    local.SetTransform(MatrixMultiply(box.GetMatrix(), inverse));
    local.UpdateWorldExtents();
    for (uint32_t i = 0; i < m_vertexCount; ++i)
        if (local.ContainsPoint(m_vertices[i]))
            return true;
    for (uint32_t t = 0; t < m_triangleCount; ++t)
    {
        const CollisionTriangle& tri = m_triangles[t];
        const uint32_t order[6][2] = {{tri.i0, tri.i1}, {tri.i1, tri.i2}, {tri.i2, tri.i0},
                                      {tri.i0, tri.i2}, {tri.i2, tri.i1}, {tri.i1, tri.i0}};
        for (const auto& edge : order)
            if (local.IntersectSegment(m_vertices[edge[0]], m_vertices[edge[1]], nullptr, false) >= 0.0f)
                return true;
    }
    // Corners 0 to 3 and 4 to 7 each run round one face and the last four pairs join them, which
    // relies on the numbering of GetCorner.
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& edge : kEdges)
    {
        // These corners come from the original box in world space, since IntersectSegment does its
        // own conversion to the local frame.
        const Vector3 p = box.GetCorner(edge[0]), q = box.GetCorner(edge[1]);
        if (IntersectSegment(p, q, nullptr, false, false) >= 0.0f ||
            IntersectSegment(q, p, nullptr, false, false) >= 0.0f)
            return true;
    }
    return false;
}

// Resets every normal to zero even when the array already exists, so ComputeVertexNormals can add
// into it from a clean start.
void ZPCollisionObject::AllocateNormals()
{
    if (m_vertexCount == 0)
        return;
    m_normals.assign(m_vertexCount, Vector3());
}

float ZPCollisionObject::GetCornerAngle(uint32_t t, int corner) const
{
    if (t >= m_triangleCount || m_vertices.empty() || corner < 0 || corner > 2)
        return 0.0f;
    const CollisionTriangle& tri = m_triangles[t];
    const uint32_t c[3] = {tri.i0, tri.i1, tri.i2};
    const Vector3 p = m_vertices[c[corner]], n = m_vertices[c[(corner + 1) % 3]], q = m_vertices[c[(corner + 2) % 3]];
    // u leaves the corner and w arrives at it, so the result is the turn between the two edges, pi
    // minus the inner angle: a corner of an equilateral triangle gives 2 pi / 3.
    const Vector3 u = n - p, w = p - q;
    const float lu = Vec3Length(u), lw = Vec3Length(w);
    if (lu == 0.0f || lw == 0.0f)
        return 0.0f;
    // Rounding can push the cosine just past 1, where acos would return NaN.
    const float cosine = std::clamp(Vec3Dot(u * (1.0f / lu), w * (1.0f / lw)), -1.0f, 1.0f);
    return std::acos(cosine);
}

// Sums the normals of the triangles around each vertex, weighted by GetCornerAngle, and needs
// current triangle planes. Call it again after vertices move or seams are added.
void ZPCollisionObject::ComputeVertexNormals()
{
    if (m_triangleCount == 0)
        return;
    AllocateNormals();
    if (m_normals.empty())
        return;
    for (uint32_t t = 0; t < m_triangleCount; ++t)
    {
        const CollisionTriangle& tri = m_triangles[t];
        const uint32_t c[3] = {tri.i0, tri.i1, tri.i2};
        for (int k = 0; k < 3; ++k)
            m_normals[c[k]] += tri.normal * GetCornerAngle(t, k);
    }
    for (Vector3& n : m_normals)
        Vec3Normalize(n);
    // Runs after normalising, so both sides of a seam weigh the same however many triangles they
    // have. Pairs are handled in order, so a vertex in two pairs carries its first blend into the
    // second.
    for (const SeamPair& seam : m_seams)
    {
        // AddSeamPair accepts any index, so the range is checked here and a bad pair is logged and
        // skipped.
        if (seam.a >= m_vertexCount || seam.b >= m_vertexCount)
        {
            LogError("ERROR: %s, %d", kCollisionSourceName, 911);
            continue;
        }
        Vector3 s = m_normals[seam.a] + m_normals[seam.b];
        Vec3Normalize(s);
        m_normals[seam.a] = s;
        m_normals[seam.b] = s;
    }
}

void ZPCollisionObject::BuildDebugBuffer(int line)
{
    if (m_debugBuffer && m_graphics)
        m_graphics->ReleaseVertexBuffer(m_debugBuffer);
    m_debugBuffer = nullptr;
    m_debugTriangles = 0;
    if (!m_graphics || m_vertices.empty() || m_triangles.empty())
        return;
    // Three lines of two 16-byte vertices make 96 bytes per triangle, so 100 triangles need 9600.
    const uint32_t bytes = m_triangleCount * 6u * uint32_t(sizeof(DebugVertex));
    if (FAILED(m_graphics->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_SYSTEMMEM,
                                              m_debugBuffer, kCollisionSourceName, line)) ||
        !m_debugBuffer)
    {
        m_debugBuffer = nullptr;
        return;
    }
    void* locked = nullptr;
    // On failure m_debugTriangles stays 0, which differs from the triangle count and makes the
    // next DebugDraw rebuild the buffer.
    if (FAILED(m_debugBuffer->Lock(0, bytes, &locked, 0)) || !locked)
        return;
    auto* out = static_cast<DebugVertex*>(locked);
    for (uint32_t t = 0; t < m_triangleCount; ++t)
    {
        const CollisionTriangle& tri = m_triangles[t];
        const uint32_t order[6] = {tri.i0, tri.i1, tri.i1, tri.i2, tri.i2, tri.i0};
        for (uint32_t i : order)
        {
            // World positions are fixed at build time, so after worldMatrix changes
            // BuildDebugBuffers has to be called for the lines to follow.
            const Vector3 p = Vec3TransformPoint(m_vertices[i], worldMatrix);
            *out++ = {p.x, p.y, p.z, 0xFFFFFFFFu};
        }
    }
    m_debugBuffer->Unlock();
    m_debugTriangles = m_triangleCount;
}

void ZPCollisionObject::BuildDebugBuffers()
{
    BuildDebugBuffer(693);
}

void ZPCollisionObject::DebugDraw()
{
    if (!m_graphics)
        return;
    if (!m_debugBuffer || m_debugTriangles != m_triangleCount)
        BuildDebugBuffer(750);
    if (!m_debugBuffer)
        return;
    m_graphics->BeginTechnique("line", -1);
    // A default matrix, because the vertices were already transformed by worldMatrix when the
    // buffer was filled.
    m_graphics->SetObjectTransform(Matrix4());
    m_graphics->SetVertexDeclById(5);
    if (IDirect3DDevice9* device = m_graphics->GetDevice())
        device->SetStreamSource(0, m_debugBuffer, 0, sizeof(DebugVertex));
    // The count is in lines, not vertices: 100 triangles draw 300 lines from 600 vertices.
    m_graphics->DrawPrimitive(D3DPT_LINELIST, 0, m_debugTriangles * 3);
    m_graphics->EndTechnique("line", -1);
}
