/*
 * Cuts an indexed triangle mesh by sets of planes while neighbouring triangles go on sharing their
 * edges. BuildEdges turns records into edges and loops; CutByPlanes may then run several times,
 * each call keeping the parts inside its planes and leaving the rest to later calls;
 * ExportTriangles turns kept loops back into records. One cut runs ClassifyTriangle,
 * SplitCrossingEdges, FindCutEdges and SplitTriangle in that order, linked by vertexClass, which
 * holds the sides for the plane classified last. Elements refer to each other by index and are
 * only appended between builds, so indices stay valid while the arrays grow.
 */
#include "kernel/math/zp_edgemesh.h"

#include <cmath>
#include <vector>

namespace {
// The float 0.001 widened, as the polygon test compares in double.
constexpr double kPolygonTolerance = static_cast<double>(0.001f);
constexpr float kClassTolerance = 0.001f;
} // namespace

// Next, SetNext, StartOf and EndOf rely on this check, so they accept an edge index of -1. The
// triangle index must be a real one: an unshared edge has tri1 = -1, which would match t = -1.
int EdgeMesh::Side(int32_t e, int32_t t) const
{
    if (e < 0 || static_cast<uint32_t>(e) >= edges.GetCount())
        return -1;
    const EdgeMeshEdge& edge = edges[e];
    if (edge.tri0 == t)
        return 0;
    if (edge.tri1 == t)
        return 1;
    return -1;
}

int32_t EdgeMesh::Next(int32_t e, int32_t t) const
{
    int side = Side(e, t);
    if (side < 0)
        return -1;
    return side == 0 ? edges[e].next0 : edges[e].next1;
}

void EdgeMesh::SetNext(int32_t e, int32_t t, int32_t next)
{
    int side = Side(e, t);
    if (side == 0)
        edges[e].next0 = next;
    else if (side == 1)
        edges[e].next1 = next;
}

// An edge stored as 5 -> 8 starts at 5 for its tri0 and at 8 for its tri1, which walks it
// backwards.
int32_t EdgeMesh::StartOf(int32_t e, int32_t t) const
{
    int side = Side(e, t);
    if (side < 0)
        return -1;
    return side == 0 ? edges[e].startVertex : edges[e].endVertex;
}

int32_t EdgeMesh::EndOf(int32_t e, int32_t t) const
{
    int side = Side(e, t);
    if (side < 0)
        return -1;
    return side == 0 ? edges[e].endVertex : edges[e].startVertex;
}

// Follows the successors from firstEdge until they lead back to it. An edge that is not t's, or
// too many steps, empties the output, so callers see either a whole loop or none.
void EdgeMesh::LoopEdges(int32_t t, CDynamicArray<int32_t>& out) const
{
    out.SetSize(0);
    if (t < 0 || static_cast<uint32_t>(t) >= triangles.GetCount())
        return;
    const int32_t first = triangles[t].firstEdge;
    int32_t e = first;
    // A loop can hold each edge at most once.
    for (uint32_t steps = 0; steps <= edges.GetCount(); ++steps)
    {
        if (Side(e, t) < 0)
            break;
        out.Add(e);
        e = Next(e, t);
        if (e == first)
            return;
    }
    out.SetSize(0);
}

// vertexClass must already cover v; ClassifyTriangle sees to that by sizing it to the vertex
// count.
uint8_t EdgeMesh::ClassOf(int32_t v) const
{
    return v >= 0 ? vertexClass[static_cast<uint32_t>(v)] : 0;
}

bool EdgeMesh::BuildEdges(const Vector3* vertexData, uint32_t vertexCount, const MeshTriangleRecord* records,
                          uint32_t recordCount, const uint8_t* flags)
{
    // Emptied before the arguments are checked, so a refused call leaves no old mesh behind.
    edges.RemoveAll();
    triangles.RemoveAll();
    vertices.RemoveAll();
    baseVertexCount = 0;
    if ((vertexCount && !vertexData) || (recordCount && !records) || vertexCount > 0x7FFFFFFFu ||
        recordCount > 0x7FFFFFFFu / 3)
        return false;

    baseVertexCount = vertexCount;
    vertices.Reserve(vertexCount + vertexCount / 2 + 4);
    vertices.SetSize(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        vertices[i] = vertexData[i];
    triangles.Reserve(recordCount + 4);
    // In a closed mesh each edge serves two triangles, which makes 3 / 2 edges per triangle.
    edges.Reserve(recordCount * 3 / 2 + 4);

    // Per lower vertex index, a list of the edges that start or end there;
    // node k always describes edge k.
    std::vector<int32_t> heads(vertexCount, -1);
    std::vector<int32_t> nodeNext;
    nodeNext.reserve(edges.GetCapacity());

    for (uint32_t t = 0; t < recordCount; ++t)
    {
        const MeshTriangleRecord& r = records[t];
        // Added even when the record proves invalid, so that after the build triangle t matches
        // record t.
        EdgeMeshTriangle& tri = triangles.AddNew();
        tri = EdgeMeshTriangle();
        for (int k = 0; k < 3; ++k)
            tri.values[k] = r.values[k];

        // Checked before a vertex index is used on heads; a rejected triangle keeps firstEdge -1.
        const int32_t* v = r.vertex;
        bool valid = true;
        for (int k = 0; k < 3; ++k)
            valid &= v[k] >= 0 && static_cast<uint32_t>(v[k]) < vertexCount;
        valid &= v[0] != v[1] && v[1] != v[2] && v[0] != v[2];
        if (!valid)
            continue;

        int32_t own[3];
        for (int k = 0; k < 3; ++k)
        {
            // Listing an edge under its lower vertex lets both directions find it. With triangles
            // (0,1,2) and (2,1,3), the second asks for 2 -> 1, finds 1 -> 2 under vertex 1 and
            // becomes its tri1, which leaves five edges in all.
            const int32_t from = v[k], to = v[(k + 1) % 3];
            const int32_t lo = from < to ? from : to, hi = from < to ? to : from;
            int32_t found = -1;
            for (int32_t node = heads[lo]; node >= 0; node = nodeNext[node])
            {
                const EdgeMeshEdge& edge = edges[node];
                const int32_t other = edge.startVertex == lo ? edge.endVertex : edge.startVertex;
                // Shared only with one triangle that runs the other way.
                if (other == hi && edge.tri1 < 0 && edge.startVertex == to)
                {
                    found = node;
                    break;
                }
            }
            if (found >= 0)
            {
                edges[found].tri1 = static_cast<int32_t>(t);
                own[k] = found;
                continue;
            }
            EdgeMeshEdge edge;
            edge.startVertex = from;
            edge.endVertex = to;
            edge.tri0 = static_cast<int32_t>(t);
            edge.border = flags && flags[from] && flags[to] ? 1 : 0;
            // Taken before Add, so it is the new edge's index. nodeNext grows in step with edges,
            // which keeps node and edge numbers equal.
            own[k] = static_cast<int32_t>(edges.GetCount());
            edges.Add(edge);
            nodeNext.push_back(heads[lo]);
            heads[lo] = own[k];
        }
        triangles[t].firstEdge = own[0];
        // Needs tri0 or tri1 already set on all three edges, as SetNext picks the side by t.
        for (int k = 0; k < 3; ++k)
            SetNext(own[k], static_cast<int32_t>(t), own[(k + 1) % 3]);
    }
    return true;
}

// Compares planes by their values at the points, not by coefficients, so planes that differ
// elsewhere can still match. The order of the two planes matters. With pointCount 0 the first
// stored pair, if there is one, matches at once.
uint32_t EdgeMesh::FindOrAddPlanePair(const Vector3* points, uint32_t pointCount, const double first[4],
                                      const double second[4], double tolerance)
{
    auto value = [](const double* plane, const Vector3& p) {
        return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
    };
    for (uint32_t i = 0; i < planePairs.GetCount(); ++i)
    {
        const PlanePair& pair = planePairs[i];
        bool match = true;
        for (uint32_t k = 0; k < pointCount && match; ++k)
        {
            const Vector3& p = points[k];
            match = std::fabs(value(first, p) - value(pair.first, p)) <= tolerance &&
                    std::fabs(value(second, p) - value(pair.second, p)) <= tolerance;
        }
        if (match)
            return i;
    }
    PlanePair pair;
    for (int k = 0; k < 4; ++k)
    {
        pair.first[k] = first[k];
        pair.second[k] = second[k];
    }
    if (!planePairs.IsGrowable())
        planePairs.Reserve(16);
    planePairs.Add(pair);
    return planePairs.GetCount() - 1;
}

// Does not clear the output, so a caller that reuses its buffer empties it first.
void EdgeMesh::GetTrianglePolygon(int32_t t, CDynamicArray<Vector3>& polygon) const
{
    CDynamicArray<int32_t> loop;
    LoopEdges(t, loop);
    for (int32_t e : loop)
        polygon.Add(vertices[static_cast<uint32_t>(StartOf(e, t))]);
}

// Only t's corners get a fresh class; other entries may stem from earlier planes, so the splitting
// steps must follow for the same plane and triangle. Distances 0.5, 0.0005 and -2 with tolerance
// 0.001 give classes 1, 0 and 2, hence the result 3.
int EdgeMesh::ClassifyTriangle(const Plane& plane, int32_t t, float tolerance)
{
    if (!vertexClass.IsGrowable())
        vertexClass.Reserve(vertices.GetCount() + 16);
    vertexClass.SetSize(vertices.GetCount());
    CDynamicArray<int32_t> loop;
    LoopEdges(t, loop);
    int result = 0;
    for (int32_t e : loop)
    {
        const int32_t v = StartOf(e, t);
        const Vector3& p = vertices[static_cast<uint32_t>(v)];
        // The distance form subtracts d, whereas the planes of a PlanePair add it.
        float dist = plane.a * p.x + plane.b * p.y + plane.c * p.z - plane.d;
        uint8_t cls = std::fabs(dist) <= tolerance ? 0 : (dist < 0.0f ? 2 : 1);
        vertexClass[static_cast<uint32_t>(v)] = cls;
        result |= cls;
    }
    return result;
}

// An edge with one end on the plane stays whole, because the cut can pass through that vertex.
void EdgeMesh::SplitCrossingEdges(const Plane& plane, int32_t t)
{
    // The loop as it was: the halves made below are not visited again.
    CDynamicArray<int32_t> loop;
    LoopEdges(t, loop);
    for (int32_t e : loop)
    {
        const int32_t v0 = edges[e].startVertex, v1 = edges[e].endVertex;
        if ((ClassOf(v0) | ClassOf(v1)) != 3)
            continue;
        // Copies, since adding a vertex below may move the array.
        const Vector3 p0 = vertices[static_cast<uint32_t>(v0)];
        const Vector3 p1 = vertices[static_cast<uint32_t>(v1)];
        const float d0 = plane.a * p0.x + plane.b * p0.y + plane.c * p0.z - plane.d;
        const float d1 = plane.a * p1.x + plane.b * p1.y + plane.c * p1.z - plane.d;
        // Opposite classes put d0 and d1 more than the tolerance apart on
        // opposite sides, so the denominator is not 0.
        const float c = d1 / (d1 - d0);
        // c is the weight of p0: with d0 = -1 and d1 = 3 it is 3 / 4, which puts the point a
        // quarter of the way from p0 to p1.
        const int32_t v = static_cast<int32_t>(vertices.GetCount());
        vertices.Add(p0 * c + p1 * (1.0f - c));
        // Class 0 marks the new vertex as on the plane, which is what FindCutEdges looks for.
        vertexClass.SetSize(vertices.GetCount() - 1);
        vertexClass.Add(0);
        SplitEdge(e, v);
    }
}

// Edge e from A to B becomes e from A to v and n from v to B. tri0 then walks e, n, old next0, and
// tri1, coming from B, walks n, e, old next1. The copy brings along the old next0, both triangles
// and the border flag.
void EdgeMesh::SplitEdge(int32_t e, int32_t v)
{
    if (e < 0 || static_cast<uint32_t>(e) >= edges.GetCount())
        return;
    const int32_t n = static_cast<int32_t>(edges.GetCount());
    EdgeMeshEdge added = edges[e];
    added.startVertex = v;
    added.next1 = e;

    // In tri1's loop n now comes before e, so the edge that led to e has to lead to n.
    const int32_t other = edges[e].tri1;
    if (other >= 0)
    {
        CDynamicArray<int32_t> loop;
        LoopEdges(other, loop);
        for (int32_t x : loop)
            if (Next(x, other) == e)
            {
                SetNext(x, other, n);
                break;
            }
    }
    edges[e].endVertex = v;
    edges[e].next0 = n;
    edges.Add(added);
}

// Relies on crossing edges being split already, so that the loop changes sides only at class 0
// vertices. With A in front and B, C behind, the loop reads A, P, B, C, Q: a is A -> P, the edge
// before P -> B, and b is C -> Q.
void EdgeMesh::FindCutEdges(int32_t t, int32_t& a, int32_t& b) const
{
    a = -1;
    b = -1;
    CDynamicArray<int32_t> loop;
    LoopEdges(t, loop);
    const uint32_t count = loop.GetCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const int32_t e = loop[i];
        const uint8_t from = ClassOf(StartOf(e, t)), to = ClassOf(EndOf(e, t));
        if (from == 0 && to == 2)
            a = loop[(i + count - 1) % count];
        else if (from == 2 && to == 0)
            b = e;
    }
}

// For the loop A, P, B, C, Q cut at P and Q, t keeps P, B, C, Q and the new triangle gets Q, A, P.
// The new edge runs Q -> P in t and P -> Q in the other, so both keep their winding. An a or b of
// -1 fails the Side check.
void EdgeMesh::SplitTriangle(int32_t t, int32_t a, int32_t b)
{
    if (a == b || Side(a, t) < 0 || Side(b, t) < 0)
        return;
    const int32_t p = EndOf(a, t), q = EndOf(b, t);
    const int32_t afterA = Next(a, t), afterB = Next(b, t);
    // Each part needs a vertex of its own besides P and Q.
    if (p == q || afterA == b || afterB == a)
        return;

    // These are the indices the two Add calls at the end will fill, so nothing may be appended in
    // between.
    const int32_t n = static_cast<int32_t>(edges.GetCount());
    const int32_t m = static_cast<int32_t>(triangles.GetCount());
    EdgeMeshEdge added;
    added.startVertex = q;
    added.endVertex = p;
    added.next0 = afterA;
    added.next1 = afterB;
    added.tri0 = t;
    added.tri1 = m;
    added.border = 0;

    SetNext(a, t, n);
    SetNext(b, t, n);
    // The edges from Q through the front back to P go to the new triangle.
    int32_t e = afterB;
    for (uint32_t steps = 0; e != n && steps <= edges.GetCount(); ++steps)
    {
        const int side = Side(e, t);
        if (side < 0)
            break;
        // The successor is read first: once tri0 or tri1 changes, Side no longer finds t on this
        // edge.
        const int32_t next = side == 0 ? edges[e].next0 : edges[e].next1;
        (side == 0 ? edges[e].tri0 : edges[e].tri1) = m;
        e = next;
    }
    // The new edge lies in both loops, so it can start either one, and the copy needs no change.
    triangles[t].firstEdge = n;
    EdgeMeshTriangle copy = triangles[t];
    triangles.Add(copy);
    edges.Add(added);
}

// Each triangle first gets a trial clip of its polygon that leaves the mesh alone; real cuts
// follow only if something survives. Triangles that cross a plane but miss the enclosed region
// thus stay whole. Neighbours, even kept ones, can gain corners on shared edges.
void EdgeMesh::CutByPlanes(const Plane* planes, uint32_t planeCount, CDynamicArray<int32_t>& keptList)
{
    if (planeCount && !planes)
        return;
    CDynamicArray<Vector3> buffers[2];
    buffers[0].Reserve(16);
    buffers[1].Reserve(16);
    // Triangles made by this call lie in front of one of its planes; they are
    // never cut again here, which also bounds the work.
    const uint32_t existing = triangles.GetCount();

    // The count is read anew each round, so pieces appended by SplitTriangle are visited too.
    for (uint32_t i = 0; i < triangles.GetCount(); ++i)
    {
        const int32_t t = static_cast<int32_t>(i);
        if (triangles[i].kept || triangles[i].firstEdge < 0)
            continue;

        bool inside = true;
        if (planeCount)
        {
            buffers[0].SetSize(0);
            GetTrianglePolygon(t, buffers[0]);
            int current = 0;
            for (uint32_t k = 0; k < planeCount && inside; ++k)
            {
                CDynamicArray<Vector3>& from = buffers[current];
                CDynamicArray<Vector3>& to = buffers[1 - current];
                to.SetSize(from.GetCount() + 2);
                uint32_t n = SplitPolygonByPlane(from.GetData(), from.GetCount(), true, kPolygonTolerance, planes[k],
                                                 to.GetData());
                to.SetSize(n);
                inside = n > 0;
                current = 1 - current;
            }
        }
        for (uint32_t k = 0; k < planeCount && inside; ++k)
        {
            int cls = ClassifyTriangle(planes[k], t, kClassTolerance);
            // Classes 0 and 2 have nothing in front and go on to the next plane as they are.
            if (cls == 1)
                inside = false;
            else if (cls == 3)
            {
                if (i >= existing)
                {
                    inside = false;
                    break;
                }
                SplitCrossingEdges(planes[k], t);
                int32_t a, b;
                FindCutEdges(t, a, b);
                // After a cut t is the part behind, and the next plane works on that part.
                SplitTriangle(t, a, b);
            }
        }
        if (!inside)
            continue;
        triangles[i].kept = 1;
        keptList.Add(t);
    }
}

void EdgeMesh::ExportTriangles(bool border, CDynamicArray<MeshTriangleRecord>& out) const
{
    CDynamicArray<int32_t> loop;
    for (uint32_t i = 0; i < triangles.GetCount(); ++i)
    {
        const EdgeMeshTriangle& tri = triangles[i];
        if (!tri.kept)
            continue;
        LoopEdges(static_cast<int32_t>(i), loop);
        // A loop of n corners yields n - 2 triangles around its first corner: five give (0,1,2),
        // (0,2,3) and (0,3,4). An empty loop yields none.
        for (uint32_t k = 1; k + 1 < loop.GetCount(); ++k)
        {
            MeshTriangleRecord& r = out.AddNew();
            r = MeshTriangleRecord();
            r.vertex[0] = StartOf(loop[0], static_cast<int32_t>(i));
            r.vertex[1] = StartOf(loop[k], static_cast<int32_t>(i));
            r.vertex[2] = StartOf(loop[k + 1], static_cast<int32_t>(i));
            for (int j = 0; j < 3; ++j)
                r.values[j] = tri.values[j];
            r.kept = tri.kept;
        }
    }
    if (!border)
        return;

    // Per vertex, the border fragment that starts there and touches a cut point.
    const uint32_t vertexCount = vertices.GetCount();
    const int32_t base = static_cast<int32_t>(baseVertexCount);
    std::vector<int32_t> startingEdge(vertexCount, -1);
    // Covers dropped triangles as well, so the walk below can pass over border fragments that were
    // not kept.
    for (uint32_t i = 0; i < triangles.GetCount(); ++i)
    {
        LoopEdges(static_cast<int32_t>(i), loop);
        for (int32_t e : loop)
        {
            const EdgeMeshEdge& edge = edges[e];
            if (edge.border && (edge.startVertex >= base || edge.endVertex >= base))
                startingEdge[static_cast<uint32_t>(edge.startVertex)] = e;
        }
    }

    std::vector<int32_t> chain;
    for (int32_t u0 = 0; u0 < base; ++u0)
    {
        if (startingEdge[static_cast<uint32_t>(u0)] < 0)
            continue;
        // For a border A -> v1 -> v2 -> B with only the middle fragment kept, the chain becomes A,
        // v1, v2, B and the fan (A, v2, v1), (A, B, v2).
        chain.assign(1, u0);
        int32_t fanTriangle = -1;
        int32_t u = u0;
        // The walk follows border fragments until it is back on a caller's vertex;
        // a fragment missing on the way, or a walk longer than there are
        // vertices, ends the chain where it is.
        for (uint32_t steps = 0; steps <= vertexCount; ++steps)
        {
            const int32_t e = startingEdge[static_cast<uint32_t>(u)];
            if (e < 0)
                break;
            const EdgeMeshEdge& edge = edges[e];
            if (triangles[static_cast<uint32_t>(edge.tri0)].kept)
            {
                if (fanTriangle < 0)
                    fanTriangle = edge.tri0;
                if (chain.back() != u)
                    chain.push_back(u);
                chain.push_back(edge.endVertex);
            }
            u = edge.endVertex;
            if (u < base)
                break;
        }
        if (chain.back() != u)
            chain.push_back(u);
        // Fewer than three points span no triangle, and without a kept fragment there is no
        // triangle to take values from.
        if (chain.size() < 3 || fanTriangle < 0)
            continue;
        const EdgeMeshTriangle& f = triangles[static_cast<uint32_t>(fanTriangle)];
        // Putting chain[k] before chain[k - 1] winds the fan against the border's direction, as a
        // neighbour across that edge would be.
        for (size_t k = 2; k < chain.size(); ++k)
        {
            MeshTriangleRecord& r = out.AddNew();
            r = MeshTriangleRecord();
            r.vertex[0] = chain[0];
            r.vertex[1] = chain[k];
            r.vertex[2] = chain[k - 1];
            for (int j = 0; j < 3; ++j)
                r.values[j] = f.values[j];
            r.kept = 1;
        }
    }
}
