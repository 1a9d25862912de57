// The octree builder: gathering, subdivision, cached segment queries, box
// queries, the packed form and the octree file.

#include "geometry/zp_octree_builder.h"

#include "graphics/zp_graphics.h"
#include "kernel/math/zp_plane.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_time.h"
#include "Headers/zp_igobject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Octree files are read whole; 64 MB holds millions of triangles.
constexpr uint64_t kMaxOctreeFileBytes = uint64_t(1) << 26;

// Shifts fix the byte order as low byte first whatever the host's own order is, which is what
// ByteReader::U32 expects back.
void PutU32(std::string& out, uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(b, 4);
}

// The bit pattern is stored, not a converted number, so a float reads back exactly as it was
// written.
void PutFloat(std::string& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(out, v);
}

void PutVector(std::string& out, const Vector3& v)
{
    PutFloat(out, v.x);
    PutFloat(out, v.y);
    PutFloat(out, v.z);
}

// Little-endian reads that refuse to run past the end.
struct ByteReader
{
    // The position never passes size, because U32 checks Left before it moves; the subtraction in
    // Left therefore cannot wrap. A failed Vec may already have consumed one or two of its
    // components, so a caller has to give up rather than retry.
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    size_t Left() const { return size - at; }
    bool U32(uint32_t& v)
    {
        if (Left() < 4)
            return false;
        v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
            uint32_t(data[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool Float(float& f)
    {
        uint32_t v;
        if (!U32(v))
            return false;
        std::memcpy(&f, &v, 4);
        return true;
    }
    bool Vec(Vector3& v) { return Float(v.x) && Float(v.y) && Float(v.z); }
};

// One instance is shared by the whole recursion of ReadNode. The node count must run across all
// branches, since the budget limits the tree and not a single path.
struct NodeReadState
{
    ByteReader& in;
    uint32_t triangleCount;
    uint32_t nodes;
    const char* what;
};

// Reads one node and then its children in the order WriteOctreeNodes wrote them. On failure the
// node may be left half filled; ReadOctreeBytes clears the whole tree in that case.
bool ReadNode(NodeReadState& s, OctreeNode& node, uint32_t depth)
{
    // The recursion takes one call per level, so this limit also bounds the stack that a file can
    // demand. The root is depth 0.
    if (depth > kOctreeMaxDepth)
    {
        LogError("%s: octree nodes deeper than %u", s.what, kOctreeMaxDepth);
        return false;
    }
    if (++s.nodes > kOctreeNodeBudget)
    {
        LogError("%s: more than %u octree nodes", s.what, kOctreeNodeBudget);
        return false;
    }
    uint32_t n = 0;
    if (!s.in.Vec(node.min) || !s.in.Vec(node.max) || !s.in.U32(n))
    {
        LogError("%s: octree node record cut short", s.what);
        return false;
    }
    // Checked before the resize, so a false count cannot cause a huge allocation. The extra 4
    // bytes are the child marker, which is why the reads below need no check of their own. The
    // 64-bit product cannot overflow.
    if (uint64_t(n) * 4 + 4 > s.in.Left())
    {
        LogError("%s: octree node claims %u triangles, the data holds fewer", s.what, n);
        return false;
    }
    node.triangles.resize(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        s.in.U32(node.triangles[i]);
        // Queries use these numbers to index the triangles and the stamps without a range check,
        // so a bad one must be stopped here.
        if (node.triangles[i] >= s.triangleCount)
        {
            LogError("%s: octree node names triangle %u of %u", s.what, node.triangles[i], s.triangleCount);
            return false;
        }
    }
    uint32_t marker = 0;
    s.in.U32(marker);
    // Zero marks a leaf. The writer puts 8 for a split node, but any other nonzero value is also
    // read as eight children following.
    if (marker == 0)
    {
        for (auto& child : node.children)
            child.reset();
        return true;
    }
    for (auto& child : node.children)
    {
        if (!child)
            child = std::make_unique<OctreeNode>();
        if (!ReadNode(s, *child, depth + 1))
            return false;
    }
    return true;
}

// The box of a node for the triangle, segment and box tests, grown by a
// small margin: the box test counts a triangle that only touches a face as
// apart, and flat ground lies exactly in the faces of the nodes around it.
void NodeBox(const OctreeNode& node, OrientedBox& box)
{
    // The margin grows with the coordinates because float rounding does. A node from 0 to 10 gets
    // the floor of 0.0001, while one from -1000 to 1000 gets 2000 * 1e-6 = 0.002. Building and
    // both kinds of query use this same box, so a triangle is looked for where it was filed.
    Vector3 margin;
    for (int c = 0; c < 3; ++c)
        margin[c] = std::max(1e-4f, (std::fabs(node.min[c]) + std::fabs(node.max[c])) * 1e-6f);
    box.SetMinMax(node.min - margin, node.max + margin);
}

} // namespace

// ---------------------------------------------------------------------------
// Nodes and the byte form

void OctreeNode::Reset()
{
    // The bounds stay as they were; a caller that wants them cleared must do it separately, as
    // Clear does.
    triangles = {};
    for (auto& child : children)
        child.reset();
}

void OctreeNode::ChildBox(int k, Vector3& lo, Vector3& hi) const
{
    // The low two bits of k choose the x and y half and k >= 4 the upper z half. For a node from
    // (0,0,0) to (8,8,8), child 5 has offset (4,0,4) and spans (4,0,4) to (8,4,8).
    const Vector3 h = (max - min) * 0.5f;
    static const int kOffsets[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Vector3 offset(kOffsets[k & 3][0] ? h.x : 0.0f, kOffsets[k & 3][1] ? h.y : 0.0f, k >= 4 ? h.z : 0.0f);
    lo = min + offset;
    hi = lo + h;
}

// Counts the node itself, so an unsplit root gives 1 and a root split once gives 9.
uint32_t OctreeNode::CountNodes() const
{
    uint32_t n = 1;
    for (const auto& child : children)
        if (child)
            n += child->CountNodes();
    return n;
}

// A split node must have all eight children, since each is dereferenced once children[0] exists.
// ReadNode mirrors this layout field by field, so the two have to change together.
void WriteOctreeNodes(const OctreeNode& node, std::string& out)
{
    PutVector(out, node.min);
    PutVector(out, node.max);
    PutU32(out, uint32_t(node.triangles.size()));
    for (uint32_t t : node.triangles)
        PutU32(out, t);
    PutU32(out, node.IsLeaf() ? 0u : 8u);
    if (!node.IsLeaf())
        for (const auto& child : node.children)
            WriteOctreeNodes(*child, out);
}

// The sizes add up as 44 header bytes, 12 per vertex, 12 per triangle, then the nodes. A cube with
// 8 vertices and 12 triangles in an unsplit root takes 44 + 96 + 144 + 80 = 364 bytes, the root
// being 24 for its box, 4 for the count, 48 for the indexes and 4 for the marker.
void WriteOctreeBytes(const OctreeHeader& header, const Vector3* vertices, const uint32_t* corners,
                      const OctreeNode& root, std::string& out)
{
    PutU32(out, header.triangleCount);
    PutU32(out, header.vertexCount);
    PutVector(out, header.min);
    PutVector(out, header.max);
    PutU32(out, header.conditions);
    PutU32(out, header.maxTriangles);
    PutU32(out, header.maxDepth);
    for (uint32_t i = 0; i < header.vertexCount; ++i)
        PutVector(out, vertices[i]);
    for (uint32_t i = 0; i < header.triangleCount * 3; ++i)
        PutU32(out, corners[i]);
    WriteOctreeNodes(root, out);
}

// header is assigned only on success, but vertices and corners may already be overwritten when
// this fails. Bytes left over after the last node are ignored.
bool ReadOctreeBytes(const uint8_t* data, size_t size, OctreeHeader& header, std::vector<Vector3>& vertices,
                     std::vector<uint32_t>& corners, OctreeNode& root, const char* what)
{
    ByteReader in{data, size};
    if (!data || size < kOctreeHeaderBytes)
    {
        LogError("%s: octree data of %zu bytes is shorter than its %u-byte header", what, size, kOctreeHeaderBytes);
        return false;
    }
    OctreeHeader h;
    in.U32(h.triangleCount);
    in.U32(h.vertexCount);
    in.Vec(h.min);
    in.Vec(h.max);
    in.U32(h.conditions);
    in.U32(h.maxTriangles);
    in.U32(h.maxDepth);
    // A vertex and a triangle each take 12 bytes. The sum is made in 64 bits so that large counts
    // cannot wrap to a small need and pass the test; after it, the vertex and corner reads cannot
    // run out of data.
    const uint64_t need = (uint64_t(h.vertexCount) + uint64_t(h.triangleCount)) * 12;
    if (need > in.Left())
    {
        LogError("%s: octree data claims %u vertices and %u triangles, it holds %zu bytes for them", what,
                 h.vertexCount, h.triangleCount, in.Left());
        return false;
    }
    vertices.resize(h.vertexCount);
    for (Vector3& v : vertices)
        in.Vec(v);
    corners.resize(size_t(h.triangleCount) * 3);
    for (uint32_t& c : corners)
    {
        in.U32(c);
        if (c >= h.vertexCount)
        {
            LogError("%s: octree triangle names vertex %u of %u", what, c, h.vertexCount);
            return false;
        }
    }
    // The root may hold an earlier tree, and ReadNode reuses children that it finds, so it is
    // emptied first.
    root.Reset();
    NodeReadState state{in, h.triangleCount, 0, what};
    if (!ReadNode(state, root, 0))
    {
        root.Reset();
        return false;
    }
    header = h;
    return true;
}

// ---------------------------------------------------------------------------
// The builder

ZPOctreeBuilder::ZPOctreeBuilder() = default;

ZPOctreeBuilder::~ZPOctreeBuilder()
{
    Clear();
}

// Dropping the cache matters as much as dropping the tree: otherwise RayTestCached could answer
// from triangles that are gone. The saved build settings and fileName are kept.
void ZPOctreeBuilder::Clear()
{
    stamps = {};
    collision.ReleaseBuffers();
    root.Reset();
    root.min = root.max = Vector3();
    header = OctreeHeader();
    conditions = maxTriangles = maxDepth = 0;
    faceTest = false;
    queryId = 0;
    visitedNodes = 0;
    processedNodes = 0;
    cacheValid = false;
    lastHitTriangle = -1;
}

// Applies the world matrix of the collision object, while RayNode reads the raw vertices. The two
// agree only as long as that matrix leaves points unmoved; the vertices are stored in world space
// already.
void ZPOctreeBuilder::Corners(uint32_t t, Vector3 c[3]) const
{
    const CollisionTriangle& tri = collision.Triangles()[t];
    c[0] = Vec3TransformPoint(collision.Vertices()[tri.i0], collision.worldMatrix);
    c[1] = Vec3TransformPoint(collision.Vertices()[tri.i1], collision.worldMatrix);
    c[2] = Vec3TransformPoint(collision.Vertices()[tri.i2], collision.worldMatrix);
}

// Gathers the world-space triangles of all the objects, boxes them in groups, copies them into
// collision and then splits the root. The copy must come before Subdivide, which reads its corners
// from collision.
bool ZPOctreeBuilder::Build(const CDynamicArray<ZPUID>& objects, uint32_t buildConditions, uint32_t triangleLimit,
                            uint32_t depthLimit)
{
    conditions = buildConditions;
    maxTriangles = triangleLimit;
    maxDepth = depthLimit;
    // Nodes deeper than a load reads are never built: the build descends one
    // call per level, and a file it saved must load again.
    if (maxDepth > kOctreeMaxDepth)
    {
        LogWarning("Octree Build: depth %u is above %u; %u is taken", maxDepth, kOctreeMaxDepth, kOctreeMaxDepth);
        maxDepth = kOctreeMaxDepth;
    }
    // Without a stop condition only the built-in bounds would end the splitting. A call refused
    // here leaves the earlier tree in place, though the three settings above have changed already.
    if (!(conditions & (OCTREE_STOP_AT_TRIANGLES | OCTREE_STOP_AT_DEPTH)))
    {
        LogError("Octree Build Failed: Please, select at least one Build condition");
        return false;
    }
    const DWORD started = GetTickCount();
    groupSize = kOctreeGroupSize;
    groupBoxes.SetSize(0);
    root.Reset();
    if (objects.GetCount() == 0)
    {
        LogError("Octree Build: No objects");
        return false;
    }
    std::vector<Vector3> vertices;
    std::vector<uint32_t> corners;
    Vector3 lo, hi;
    for (uint32_t o = 0; o < objects.GetCount(); ++o)
    {
        ZPIGObject* object = ZPIGObject::FromUid(objects[o]);
        // An id that does not resolve, or an object without this flag bit, is passed over and does
        // not fail the build.
        if (!object || !(object->dwflags & 0x1000u))
            continue;
        for (int32_t i = 0; i < object->GetCollisionCount(); ++i)
        {
            ZPCollisionObject* piece = object->BuildCollisionData(i);
            if (!piece)
                continue;
            // Each piece numbers its vertices from 0, so its corners are shifted by what is
            // already gathered. If the first piece has 8 vertices, corner 2 of the second becomes
            // 10.
            const uint32_t base = uint32_t(vertices.size());
            for (uint32_t v = 0; v < piece->GetVertexCount(); ++v)
            {
                Vector3 p;
                piece->GetWorldVertex(v, p);
                // The first vertex seeds the bounds; starting from a zero box would wrongly pull
                // the origin into them.
                if (vertices.empty())
                    lo = hi = p;
                for (int c = 0; c < 3; ++c)
                {
                    lo[c] = std::min(lo[c], p[c]);
                    hi[c] = std::max(hi[c], p[c]);
                }
                vertices.push_back(p);
            }
            for (uint32_t t = 0; t < piece->GetTriangleCount(); ++t)
            {
                CollisionTriangle tri;
                piece->GetTriangle(t, tri);
                corners.insert(corners.end(), {tri.i0 + base, tri.i1 + base, tri.i2 + base});
            }
        }
    }
    const uint32_t triangleCount = uint32_t(corners.size() / 3);
    // Group boxes: one per run of groupSize consecutive triangles.
    for (uint32_t first = 0; first < triangleCount; first += groupSize)
    {
        Vector3 gl = vertices[corners[3 * first]], gh = gl;
        // The last group may be short: 2500 triangles give groups 0..1023, 1024..2047 and
        // 2048..2499.
        const uint32_t last = std::min(triangleCount, first + groupSize);
        for (uint32_t t = first; t < last; ++t)
            for (int k = 0; k < 3; ++k)
            {
                const Vector3& p = vertices[corners[3 * t + k]];
                for (int c = 0; c < 3; ++c)
                {
                    gl[c] = std::min(gl[c], p[c]);
                    gh[c] = std::max(gh[c], p[c]);
                }
            }
        OrientedBox box;
        box.SetMinMax(gl, gh);
        groupBoxes.Add(box);
    }
    if (triangleCount == 0)
        return false;
    collision.ReleaseBuffers();
    collision.Reserve(uint32_t(vertices.size()), triangleCount);
    for (uint32_t v = 0; v < vertices.size(); ++v)
        collision.SetVertex(v, vertices[v].x, vertices[v].y, vertices[v].z);
    for (uint32_t t = 0; t < triangleCount; ++t)
        collision.SetTriangle(t, corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]);
    collision.worldMatrix = Matrix4();
    root.min = lo;
    root.max = hi;
    // The root counts as the first node; Subdivide adds eight for each split.
    processedNodes = 1;
    abort = false;
    std::vector<uint32_t> all(triangleCount);
    for (uint32_t t = 0; t < triangleCount; ++t)
        all[t] = t;
    Subdivide(root, 0, all);
    // The unsigned subtraction gives the right span even when the tick counter wraps between the
    // two readings: from 0xFFFFFF00 to 0x100 is 512 ms, stored as 0.512 seconds.
    lastBuildTime = float(uint32_t(GetTickCount() - started)) * 0.001f;
    if (abort)
    {
        Clear();
        return false;
    }
    header.triangleCount = triangleCount;
    header.vertexCount = uint32_t(vertices.size());
    header.min = lo;
    header.max = hi;
    header.conditions = conditions;
    header.maxTriangles = maxTriangles;
    header.maxDepth = maxDepth;
    savedConditions = conditions;
    savedMaxTriangles = maxTriangles;
    savedMaxDepth = maxDepth;
    // Zero stamps with queryId 0 mean that nothing has been tested, because each query raises
    // queryId before it compares.
    stamps.assign(triangleCount, 0);
    queryId = 0;
    cacheValid = false;
    return true;
}

// Keeps the candidates that meet the node's box, then either stops as a leaf or hands the kept
// list to eight children. A triangle that crosses a boundary goes into several children, which is
// why queries need stamps.
void ZPOctreeBuilder::Subdivide(OctreeNode& node, uint32_t depth, const std::vector<uint32_t>& candidates)
{
    if (abort)
        return;
    const bool byTriangles = (conditions & OCTREE_STOP_AT_TRIANGLES) != 0;
    const bool byDepth = (conditions & OCTREE_STOP_AT_DEPTH) != 0;
    if (depth == 0)
    {
        // The root skips the box test, since its bounds were made from these very triangles. When
        // both conditions are on, the first one met ends the splitting.
        if ((byTriangles && candidates.size() <= maxTriangles) || (byDepth && maxDepth == 0))
        {
            node.triangles = candidates;
            return;
        }
    }
    else
    {
        OrientedBox box;
        NodeBox(node, box);
        std::vector<uint32_t> kept;
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            // Group boxes can be used at depth 1 only: there the candidates are still the full
            // list in its original order, so position i belongs to group i / groupSize. Deeper
            // lists are filtered and no longer line up.
            if (depth == 1 && i % groupSize == 0 && i / groupSize < groupBoxes.GetCount() &&
                !ObbOverlap(groupBoxes[uint32_t(i / groupSize)], box))
            {
                // The loop adds the last step itself: a rejected group at 1024 sets i to 2047 and
                // the next round starts at 2048.
                i += groupSize - 1;
                continue;
            }
            Vector3 c[3];
            Corners(candidates[i], c);
            if (box.IntersectsTriangle(c[0], c[1], c[2]))
            {
                // Room is asked for in steps of 512 entries, and the unused rest is given back
                // after the loop.
                if (kept.size() == kept.capacity())
                    kept.reserve(kept.size() + 512);
                kept.push_back(candidates[i]);
            }
        }
        kept.shrink_to_fit();
        node.triangles = std::move(kept);
        if ((byTriangles && node.triangles.size() <= maxTriangles) || (byDepth && depth >= maxDepth))
            return;
    }
    // The documented bounds: a leaf keeps its triangles.
    if ((!byDepth && depth >= kOctreeTriangleOnlyDepth) || processedNodes + 8 > kOctreeNodeBudget)
    {
        // Deeper nodes stored their kept list above, but the root has not stored anything yet and
        // would lose its triangles here.
        if (depth == 0)
            node.triangles = candidates;
        return;
    }
    processedNodes += 8;
    for (int k = 0; k < 8; ++k)
    {
        node.children[k] = std::make_unique<OctreeNode>();
        node.ChildBox(k, node.children[k]->min, node.children[k]->max);
    }
    const std::vector<uint32_t> list = depth == 0 ? candidates : std::move(node.triangles);
    // Only leaves hold triangles after a split; the list lives on in this call until the children
    // have taken their share.
    node.triangles = {};
    for (auto& child : node.children)
        Subdivide(*child, depth + 1, list);
}

void ZPOctreeBuilder::RayNode(const OctreeNode& node, const Vector3& start, const Vector3& end,
                              const Vector3& direction, float lengthSquared, float& best, Vector3* normal)
{
    OrientedBox box;
    NodeBox(node, box);
    // A negative result means that the segment misses the box. Writing the test as a negated >=
    // also turns away a NaN.
    if (!(box.IntersectSegment(start, end, nullptr, false) >= 0.0f))
        return;
    ++visitedNodes;
    const CollisionTriangle* triangles = collision.Triangles();
    const Vector3* vertices = collision.Vertices();
    for (uint32_t t : node.triangles)
    {
        // The triangle may be listed in several leaves; one test for each query is enough, because
        // the result does not depend on the node.
        if (stamps[t] == queryId)
            continue;
        const CollisionTriangle& tri = triangles[t];
        const float denom = Vec3Dot(tri.normal, direction);
        // With the face test on, triangles whose normal points along the ray are passed over, so
        // only faces turned towards the start count.
        if (faceTest && denom > 0.0f)
            continue;
        stamps[t] = queryId;
        if (denom == 0.0f)
            continue;
        // Solves the plane equation for the distance along the unit direction. For the ground z =
        // 0 with normal +z and planeD 0, a start at height 5 and direction -z: denom is -1 and d
        // is -(5 + 0) / -1 = 5. A negative d lies behind the start, and one beyond the segment's
        // length is dropped by comparing squares.
        const float d = -(Vec3Dot(tri.normal, start) + tri.planeD) / denom;
        if (!(d >= 0.0f) || d * d > lengthSquared)
            continue;
        float A[3], B[3];
        if (!CollisionPointInTriangle(tri, start + direction * d - vertices[tri.i0], A, B))
            continue;
        // Children are visited in fixed order, not by distance, so a nearer hit may still come
        // later. A negative best means no hit so far.
        if (best < 0.0f || d < best)
        {
            best = d;
            *normal = tri.normal;
            lastHitTriangle = int32_t(t);
        }
    }
    if (!node.IsLeaf())
        for (const auto& child : node.children)
            RayNode(*child, start, end, direction, lengthSquared, best, normal);
}

// Returns the distance from start to the nearest hit, or -1 for none. A repeat of the last segment
// with the same face setting is answered from the cache; lastHitTriangle still belongs to that
// segment, as box queries do not touch it.
float ZPOctreeBuilder::RayTestCached(const Vector3& start, const Vector3& end, Vector3* normal, bool face)
{
    if (cacheValid && start == cacheOrigin && end == cacheEnd && face == cacheFaceTest)
    {
        if (normal)
            *normal = cacheNormal;
        return cacheResult;
    }
    Vector3 direction = end - start;
    // Vec3Normalize scales direction in place and returns its former length, so distances found in
    // RayNode are in world units.
    const float length = Vec3Normalize(direction);
    queryDirection = direction;
    faceTest = face;
    ++queryId;
    visitedNodes = 0;
    lastHitTriangle = -1;
    float best = -1.0f;
    Vector3 hitNormal;
    // A segment without length meets nothing.
    if (length > 0.0f && stamps.size() == collision.GetTriangleCount() && collision.GetTriangleCount() > 0)
        RayNode(root, start, end, direction, length * length, best, &hitNormal);
    // Misses are cached too, with a result of -1, so repeating a segment that hits nothing costs
    // no second walk.
    cacheOrigin = start;
    cacheEnd = end;
    cacheFaceTest = face;
    cacheResult = best;
    cacheNormal = hitNormal;
    cacheValid = true;
    if (normal && best >= 0.0f)
        *normal = hitNormal;
    return best;
}

// Adds the triangles of this subtree that meet the box. A triangle is stamped only once it has
// been accepted, so a rejected one may be tested again in another leaf.
void ZPOctreeBuilder::CollectNode(const OctreeNode& node, const OrientedBox& box, const Plane* planes, Vector3* out,
                                  int32_t capacity, int32_t& count, bool& stop)
{
    OrientedBox nodeBox;
    NodeBox(node, nodeBox);
    if (!ObbOverlap(nodeBox, box))
        return;
    ++visitedNodes;
    for (uint32_t t : node.triangles)
    {
        if (stamps[t] == queryId)
            continue;
        // A full buffer ends the whole walk through stop, not just this node. With a null out
        // there is no limit and the walk counts to the end.
        if (out && count >= capacity)
        {
            stop = true;
            return;
        }
        Vector3 c[3];
        Corners(t, c);
        if (faceTest)
        {
            const Vector3 n = Vec3Normalized(Vec3Cross(c[1] - c[0], c[2] - c[0]));
            // For a unit direction, 0.57 is the cosine of about 55 degrees: triangles whose normal
            // lies closer than that to the query direction are left out. The normal comes from the
            // corner order.
            if (Vec3Dot(queryDirection, n) > 0.57f)
                continue;
        }
        if (!box.IntersectsTriangle(c[0], c[1], c[2]))
            continue;
        if (!clip)
        {
            if (out)
                std::copy(c, c + 3, out + 3 * count);
            ++count;
        }
        else
        {
            const ClipTriangle* pieces = nullptr;
            // One triangle may give several pieces or none, and each takes its own place in out.
            // The capacity is therefore tested again for every piece.
            const uint32_t n = ClipTriangleByPlanes(c[0], c[1], c[2], planes, &pieces);
            for (uint32_t i = 0; i < n; ++i)
            {
                if (out && count >= capacity)
                {
                    stop = true;
                    return;
                }
                if (out)
                    std::copy(pieces[i].p, pieces[i].p + 3, out + 3 * count);
                ++count;
            }
        }
        stamps[t] = queryId;
    }
    if (!node.IsLeaf())
        for (const auto& child : node.children)
        {
            CollectNode(*child, box, planes, out, capacity, count, stop);
            if (stop)
                return;
        }
}

// Returns the number of triangles, or of clipped pieces when clipping is on; out must have room
// for 3 * capacity vectors. Calling first with a null out gives the capacity that a second call
// with the same arguments needs.
int32_t ZPOctreeBuilder::CollectTriangles(const OrientedBox& box, Vector3* out, int32_t capacity,
                                          const Vector3* direction, bool clipToBox, bool face)
{
    clip = clipToBox;
    // Without a direction there is nothing to compare a normal with, so the face test is turned
    // off and the older queryDirection is not read. The cached segment query keeps its own copy of
    // its face setting and is not disturbed.
    faceTest = face && direction;
    if (direction)
        queryDirection = *direction;
    ++queryId;
    visitedNodes = 0;
    int32_t count = 0;
    if (collision.GetTriangleCount() == 0 || stamps.size() != collision.GetTriangleCount() || (out && capacity <= 0))
        return 0;
    // The six faces, each keeping the inside of the box.
    Plane planes[6];
    for (int a = 0; a < 3; ++a)
        for (int s = 0; s < 2; ++s)
        {
            // The low face comes first for each axis. For an unrotated box centred on the origin
            // with x extent 2, planes[0] passes through x = -2 with normal +x, and planes[1]
            // through x = 2 with normal -x.
            const float sign = s ? 1.0f : -1.0f;
            const Vector3 inward = box.axis[a] * -sign;
            const Vector3 face = box.worldCentre + box.axis[a] * (sign * box.extents[a]);
            planes[2 * a + s] = PlaneFromPointNormal(face, inward);
        }
    bool stop = false;
    CollectNode(root, box, planes, out, capacity, count, stop);
    return count;
}

void ZPOctreeBuilder::DebugDraw()
{
    if (!g_graphics)
        return;
    g_graphics->BeginTechnique("sysfont", -1);
    collision.DebugDraw();
    g_graphics->EndTechnique("sysfont", -1);
}

// The settings come from the saved copies, because a refused Build changes the working ones while
// the tree is still the old one. The counts are taken from collision, so they match the arrays
// written after them.
void ZPOctreeBuilder::WriteBytes(std::string& out)
{
    header.conditions = savedConditions;
    header.maxTriangles = savedMaxTriangles;
    header.maxDepth = savedMaxDepth;
    const uint32_t triangleCount = collision.GetTriangleCount();
    std::vector<uint32_t> corners(size_t(triangleCount) * 3);
    for (uint32_t t = 0; t < triangleCount; ++t)
    {
        const CollisionTriangle& tri = collision.Triangles()[t];
        corners[3 * t] = tri.i0;
        corners[3 * t + 1] = tri.i1;
        corners[3 * t + 2] = tri.i2;
    }
    OctreeHeader h = header;
    h.triangleCount = triangleCount;
    h.vertexCount = collision.GetVertexCount();
    WriteOctreeBytes(h, collision.Vertices(), corners.data(), root, out);
}

bool ZPOctreeBuilder::SerializeData(uint8_t*& buffer, uint32_t& size)
{
    std::string bytes;
    WriteBytes(bytes);
    // The 6 bytes are the two-character tag and the 4-byte length. With 364 bytes of octree data,
    // size grows by 370.
    if (bytes.size() > UINT32_MAX - 6u - size)
        return false;
    std::string piece("@ ");
    PutU32(piece, uint32_t(bytes.size()));
    piece += bytes;
    // The buffer must be null or come from the malloc family. When realloc fails, the old block is
    // still valid, so buffer and size are left untouched for the caller.
    auto* grown = static_cast<uint8_t*>(std::realloc(buffer, size + piece.size()));
    if (!grown)
        return false;
    std::memcpy(grown + size, piece.data(), piece.size());
    buffer = grown;
    size += uint32_t(piece.size());
    return true;
}

bool ZPOctreeBuilder::FromBytes(const uint8_t* data, size_t size, const char* what)
{
    OctreeHeader h;
    std::vector<Vector3> vertices;
    std::vector<uint32_t> corners;
    OctreeNode tree;
    // Everything is read into locals first, so the builder never holds a half-read tree. Bad data
    // still empties it, and the old octree does not survive a failed read.
    if (!ReadOctreeBytes(data, size, h, vertices, corners, tree, what))
    {
        Clear();
        return false;
    }
    // Clear must come before the new values are stored, since it wipes the header, the root and
    // the stamps.
    Clear();
    header = h;
    savedConditions = h.conditions;
    savedMaxTriangles = h.maxTriangles;
    savedMaxDepth = h.maxDepth;
    // Both query functions refuse to run unless there is one stamp for each triangle.
    stamps.assign(h.triangleCount, 0);
    if (collision.Reserve(h.vertexCount, h.triangleCount))
    {
        for (uint32_t v = 0; v < h.vertexCount; ++v)
            collision.SetVertex(v, vertices[v].x, vertices[v].y, vertices[v].z);
        for (uint32_t t = 0; t < h.triangleCount; ++t)
            collision.SetTriangle(t, corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]);
    }
    collision.worldMatrix = Matrix4();
    root.min = tree.min;
    root.max = tree.max;
    root.triangles = std::move(tree.triangles);
    for (int k = 0; k < 8; ++k)
        root.children[k] = std::move(tree.children[k]);
    return true;
}

bool ZPOctreeBuilder::BuildCollision(const uint8_t* data, uint32_t size)
{
    if (!data || size == 0)
        return false;
    return FromBytes(data, size, "octreedata");
}

// A null path means the last file name used, but an empty string is refused. The name is
// remembered only after the write succeeds, so a failed save does not redirect the next one.
bool ZPOctreeBuilder::SaveToFile(const char* path)
{
    CString target(path ? path : fileName.GetText());
    if (!target.GetText() || !target.GetText()[0])
        return false;
    std::string bytes;
    WriteBytes(bytes);
    std::string reason;
    if (!ReplaceFileContents(target.GetText(), bytes, &reason))
    {
        LogError("octree file %s not written: %s", target.GetText(), reason.c_str());
        return false;
    }
    fileName = target;
    return true;
}

// A file that cannot be read leaves the current octree alone, while one with bad contents empties
// the builder. In both cases fileName keeps its earlier value.
bool ZPOctreeBuilder::LoadFromFile(const char* path)
{
    if (!path || !path[0])
        return false;
    std::string bytes;
    std::string reason;
    if (!ReadWholeFile(path, bytes, kMaxOctreeFileBytes, &reason))
    {
        LogError("octree file %s not read: %s", path, reason.c_str());
        return false;
    }
    if (!FromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), path))
        return false;
    fileName = path;
    return true;
}
