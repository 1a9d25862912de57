/*
 * Checks a triangle mesh that stores each shared edge once and can be cut by groups of planes.
 * BuildEdges turns vertices and triangle records into linked edge loops, CutByPlanes splits the
 * loops and reports the triangles it keeps, and ExportTriangles turns the kept loops back into
 * triangle records. Successive cuts work on the same mesh, so a triangle kept by one group is out
 * of reach of later ones, and the kept flag carries that state. The helpers walk the loops for
 * corners, signed area and link consistency, which lets the tests judge the structure after a cut
 * without depending on the order of new vertices.
 */
#include "kernel/math/zp_edgemesh.h"
#include "math_test_util.h"

#include <cmath>
#include <set>
#include <vector>

namespace {
// The three values run upwards from one number, so a record found after cutting shows which input
// triangle it came from and whether its values kept their order.
MeshTriangleRecord Tri(int32_t a, int32_t b, int32_t c, int32_t value = 0)
{
    MeshTriangleRecord r;
    r.vertex[0] = a;
    r.vertex[1] = b;
    r.vertex[2] = c;
    r.values[0] = value;
    r.values[1] = value + 1;
    r.values[2] = value + 2;
    return r;
}

// Distance form n.p = d: keeps n.p <= d.
Plane Keep(float a, float b, float c, float d)
{
    // Negating all four numbers keeps the other side: Keep(-1, 0, 0, -2) means -x <= -2, that is x
    // >= 2.
    return {a, b, c, d};
}

// Finds the indices by comparing positions exactly, which works because the polygon's points are
// expected to equal stored vertices. If two vertices share a position, the lower index is
// returned.
std::vector<int32_t> Corners(const EdgeMesh& mesh, int32_t t)
{
    CDynamicArray<Vector3> poly;
    mesh.GetTrianglePolygon(t, poly);
    std::vector<int32_t> out;
    for (const Vector3& p : poly)
        for (uint32_t v = 0; v < mesh.vertices.GetCount(); ++v)
            if (mesh.vertices[v] == p)
            {
                out.push_back(static_cast<int32_t>(v));
                break;
            }
    return out;
}

// Signed area in the z = 0 plane.
float LoopArea(const EdgeMesh& mesh, int32_t t)
{
    // Sums cross products of neighbouring corners, so a counter-clockwise loop is positive and a
    // reversed one negative. For (0,0), (1,0), (1,1) the terms are 0, 1 and 0, giving 0.5.
    CDynamicArray<Vector3> poly;
    mesh.GetTrianglePolygon(t, poly);
    float area = 0;
    for (uint32_t i = 0; i < poly.GetCount(); ++i)
    {
        const Vector3& a = poly[i];
        // The remainder joins the last corner back to the first; without it the closing side would
        // be missing from the sum.
        const Vector3& b = poly[(i + 1) % poly.GetCount()];
        area += a.x * b.y - b.x * a.y;
    }
    return 0.5f * area;
}

// Every loop closes, and every edge sits in the loops of exactly the
// triangles it names.
void ExpectConsistent(const EdgeMesh& mesh)
{
    // A failed ASSERT below leaves this helper but not the calling test, which carries on with its
    // own checks.
    std::vector<int> seen(mesh.edges.GetCount(), 0);
    for (uint32_t t = 0; t < mesh.triangles.GetCount(); ++t)
    {
        // A negative first edge marks a triangle that has no loop, so there is nothing to walk.
        int32_t first = mesh.triangles[t].firstEdge;
        if (first < 0)
            continue;
        int32_t e = first;
        uint32_t steps = 0;
        do
        {
            ASSERT_LT(static_cast<uint32_t>(e), mesh.edges.GetCount());
            const EdgeMeshEdge& edge = mesh.edges[e];
            ASSERT_TRUE(edge.tri0 == static_cast<int32_t>(t) || edge.tri1 == static_cast<int32_t>(t));
            ++seen[e];
            // An edge carries one link per side. Following the wrong one would cross into the
            // neighbouring triangle's loop.
            e = edge.tri0 == static_cast<int32_t>(t) ? edge.next0 : edge.next1;
            // Bounds the walk: a loop cannot hold more edges than the mesh, so links that circle
            // without coming back to the first edge end in a failure instead of an endless loop.
            ASSERT_LE(++steps, mesh.edges.GetCount()) << "loop of " << t << " does not close";
        } while (e != first);
    }
    for (uint32_t e = 0; e < mesh.edges.GetCount(); ++e)
        EXPECT_EQ(seen[e], mesh.edges[e].tri1 >= 0 ? 2 : 1) << "edge " << e;
}

// Unit square as two triangles: 0 (0,0) 1 (1,0) 2 (1,1) 3 (0,1), counter-clockwise.
void BuildSquare(EdgeMesh& mesh, const uint8_t* flags = nullptr)
{
    // Triangle 0 walks the diagonal from 2 to 0 and triangle 1 from 0 to 2. These opposite
    // directions are what let both use one edge.
    const Vector3 v[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const MeshTriangleRecord t[] = {Tri(0, 1, 2, 10), Tri(0, 2, 3, 20)};
    ASSERT_TRUE(mesh.BuildEdges(v, 4, t, 2, flags));
}
} // namespace

TEST(EdgeMesh, SharedEdgeIsOneEdgeWithBothTriangles)
{
    EdgeMesh mesh;
    BuildSquare(mesh);
    // Two triangles have six sides; the diagonal is stored once, which leaves five edges.
    ASSERT_EQ(mesh.edges.GetCount(), 5u);
    ASSERT_EQ(mesh.triangles.GetCount(), 2u);
    EXPECT_EQ(mesh.baseVertexCount, 4u);
    int shared = 0;
    for (const EdgeMeshEdge& e : mesh.edges)
    {
        EXPECT_EQ(e.border, 0);
        EXPECT_EQ(e.tri0 >= 0, true);
        if (e.tri1 >= 0)
        {
            ++shared;
            EXPECT_EQ(e.tri0, 0);
            EXPECT_EQ(e.tri1, 1);
            // The stored direction is that of the first triangle; the second reads the same edge
            // backwards.
            EXPECT_EQ(e.startVertex, 2);
            EXPECT_EQ(e.endVertex, 0);
        }
    }
    EXPECT_EQ(shared, 1);
    EXPECT_EQ(Corners(mesh, 0), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Corners(mesh, 1), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_EQ(mesh.triangles[1].values[0], 20);
    EXPECT_EQ(mesh.triangles[1].values[2], 22);
    ExpectConsistent(mesh);
}

TEST(EdgeMesh, BorderNeedsBothEndsFlagged)
{
    // Vertex 2 is the unflagged one, which rules out edges 1-2, 2-3 and the diagonal and leaves
    // 0-1 and 3-0.
    const uint8_t flags[] = {1, 1, 0, 1};
    EdgeMesh mesh;
    BuildSquare(mesh, flags);
    std::set<std::pair<int, int>> border;
    for (const EdgeMeshEdge& e : mesh.edges)
        if (e.border)
            border.insert({e.startVertex, e.endVertex});
    EXPECT_EQ(border, (std::set<std::pair<int, int>>{{0, 1}, {3, 0}}));
}

TEST(EdgeMesh, BadTrianglesGetEmptyLoopsAndNeverLeave)
{
    const Vector3 v[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const MeshTriangleRecord t[] = {
        Tri(0, 1, 2, 1),
        Tri(0, 0, 2, 2),   // repeated index
        Tri(0, 2, 7, 3),   // index out of range
        Tri(-1, 2, 3, 4),  // negative index
        Tri(0, 1, 2, 5),   // same winding as the first: gets edges of its own
        Tri(2, 1, 0, 6),   // a third triangle on the edges of the first
    };
    EdgeMesh mesh;
    ASSERT_TRUE(mesh.BuildEdges(v, 4, t, 6));
    ASSERT_EQ(mesh.triangles.GetCount(), 6u);
    // Rejected triangles keep their place in the array, so indices and values still line up with
    // the input.
    for (int i : {1, 2, 3})
        EXPECT_EQ(mesh.triangles[i].firstEdge, -1) << i;
    EXPECT_EQ(mesh.triangles[2].values[0], 3);
    EXPECT_EQ(Corners(mesh, 4), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(Corners(mesh, 5), (std::vector<int32_t>{2, 1, 0}));
    ExpectConsistent(mesh);

    CDynamicArray<int32_t> kept;
    // Without planes nothing can be rejected, so the list holds exactly the triangles that have a
    // loop.
    mesh.CutByPlanes(nullptr, 0, kept);
    EXPECT_EQ(std::vector<int32_t>(kept.begin(), kept.end()), (std::vector<int32_t>{0, 4, 5}));
    CDynamicArray<MeshTriangleRecord> out;
    mesh.ExportTriangles(false, out);
    EXPECT_EQ(out.GetCount(), 3u);

    // A failed build must also empty the mesh, so that triangles of the earlier build are not
    // taken for its result. No triangles at all, in contrast, is valid input.
    EXPECT_FALSE(mesh.BuildEdges(nullptr, 4, t, 1));
    EXPECT_EQ(mesh.triangles.GetCount(), 0u);
    EXPECT_TRUE(mesh.BuildEdges(v, 4, nullptr, 0));
}

TEST(EdgeMesh, CutByPlanesCases)
{
    struct Case
    {
        const char* what;
        std::vector<Plane> planes;
        std::vector<int32_t> kept;
        uint32_t triangles;  // afterwards
        uint32_t edges;
    };
    // One failing plane is enough to lose a triangle, while corners within 0.001 of a plane count
    // as lying on it. The plane at z = -0.0005 therefore keeps corners that are strictly just in
    // front. A split triangle keeps its index for the part inside and the remainder is appended,
    // so the kept list is still 0 and 1 when there are four triangles.
    const Case cases[] = {
        {"wholly behind every plane", {Keep(1, 0, 0, 5), Keep(0, 1, 0, 5)}, {0, 1}, 2, 5},
        {"wholly in front of one plane", {Keep(1, 0, 0, 5), Keep(-1, 0, 0, -2)}, {}, 2, 5},
        {"all corners within 0.001 of it", {Keep(0, 0, 1, -0.0005f)}, {0, 1}, 2, 5},
        {"no planes", {}, {0, 1}, 2, 5},
        {"a broken plane", {Keep(std::nanf(""), 0, 0, 0)}, {}, 2, 5},
        {"an all-zero plane: everything lies on it", {Keep(0, 0, 0, 0)}, {0, 1}, 2, 5},
        // x <= 0.5 cuts the bottom, the diagonal and the top edge: both
        // triangles are split once, the diagonal once for both.
        {"a plane through both", {Keep(1, 0, 0, 0.5f)}, {0, 1}, 4, 5 + 3 + 2},
    };
    for (const Case& c : cases)
    {
        EdgeMesh mesh;
        BuildSquare(mesh);
        CDynamicArray<int32_t> kept;
        mesh.CutByPlanes(c.planes.data(), static_cast<uint32_t>(c.planes.size()), kept);
        EXPECT_EQ(std::vector<int32_t>(kept.begin(), kept.end()), c.kept) << c.what;
        EXPECT_EQ(mesh.triangles.GetCount(), c.triangles) << c.what;
        EXPECT_EQ(mesh.edges.GetCount(), c.edges) << c.what;
        // The flag stored in the mesh has to agree with the returned list, since later cuts and
        // the export depend on it.
        for (int32_t t : c.kept)
            EXPECT_EQ(mesh.triangles[t].kept, 1) << c.what;
        ExpectConsistent(mesh);
    }
}

TEST(EdgeMesh, PlaneThroughOneTriangleSplitsTheNeighboursEdgeToo)
{
    EdgeMesh mesh;
    BuildSquare(mesh);
    // First keep triangle 1 (x <= y) on its own, so the next cut leaves it alone.
    const Plane upperLeft[] = {Keep(1, -1, 0, 0)};
    CDynamicArray<int32_t> kept;
    mesh.CutByPlanes(upperLeft, 1, kept);
    ASSERT_EQ(std::vector<int32_t>(kept.begin(), kept.end()), (std::vector<int32_t>{1}));

    // x <= 0.5 crosses triangle 0 through its bottom edge and the diagonal.
    const Plane left[] = {Keep(1, 0, 0, 0.5f)};
    // Emptied so that the check below sees the second cut's result alone, whether or not the call
    // appends.
    kept.RemoveAll();
    mesh.CutByPlanes(left, 1, kept);
    ASSERT_EQ(mesh.vertices.GetCount(), 6u);  // two cut points
    // Either cut point may be created first, so both positions are accepted.
    EXPECT_TRUE(VecNear(mesh.vertices[4], {0.5f, 0, 0}) || VecNear(mesh.vertices[5], {0.5f, 0, 0}));
    ASSERT_EQ(mesh.triangles.GetCount(), 3u);
    EXPECT_EQ(std::vector<int32_t>(kept.begin(), kept.end()), (std::vector<int32_t>{0}));
    // The remainder stays unkept, which leaves it available to a later group of planes.
    EXPECT_EQ(mesh.triangles[2].kept, 0);
    // Triangle 0 keeps the part at x <= 0.5; the new triangle 2 has the rest.
    EXPECT_NEAR(LoopArea(mesh, 0), 0.125f, 1e-6f);
    // Triangle 0 has area 0.5. Its part up to x = 0.5 is a right triangle with sides of 0.5, so
    // 0.125, and the remainder is 0.375.
    EXPECT_NEAR(LoopArea(mesh, 2), 0.375f, 1e-6f);
    EXPECT_EQ(mesh.triangles[2].values[0], 10);
    // The neighbour gained the cut point on the diagonal (0.5, 0.5).
    std::vector<int32_t> corners = Corners(mesh, 1);
    // Although it was kept before this cut, triangle 1 needs the new corner; otherwise the shared
    // diagonal would have a vertex on one side only. The point lies on a straight side, so the
    // area below stays 0.5.
    ASSERT_EQ(corners.size(), 4u);
    bool hasMid = false;
    for (int32_t v : corners)
        hasMid |= VecNear(mesh.vertices[v], {0.5f, 0.5f, 0});
    EXPECT_TRUE(hasMid);
    EXPECT_NEAR(LoopArea(mesh, 1), 0.5f, 1e-6f);
    ExpectConsistent(mesh);
}

TEST(EdgeMesh, ExportFansQuadrilateralsAndCarriesValues)
{
    EdgeMesh mesh;
    BuildSquare(mesh);
    const Plane planes[] = {Keep(0, 1, 0, 0.5f)};  // y <= 0.5
    CDynamicArray<int32_t> kept;
    mesh.CutByPlanes(planes, 1, kept);
    // Triangle 0 keeps a quadrilateral, triangle 1 a triangle.
    ASSERT_EQ(Corners(mesh, 0).size(), 4u);
    ASSERT_EQ(Corners(mesh, 1).size(), 3u);
    CDynamicArray<MeshTriangleRecord> out;
    mesh.ExportTriangles(false, out);
    // The quadrilateral becomes two triangles and the triangle stays one. The parts above y = 0.5
    // are not kept and must not appear.
    ASSERT_EQ(out.GetCount(), 3u);
    float area = 0;
    for (const MeshTriangleRecord& r : out)
    {
        EXPECT_EQ(r.kept, 1);
        EXPECT_TRUE(r.values[0] == 10 || r.values[0] == 20);
        EXPECT_EQ(r.values[2], r.values[0] + 2);
        EXPECT_EQ(r.extra[0], 0);
        const Vector3 a = mesh.vertices[r.vertex[0]], b = mesh.vertices[r.vertex[1]], c = mesh.vertices[r.vertex[2]];
        float z = Vec3Cross(b - a, c - a).z;
        EXPECT_GT(z, 0.0f);  // the input's winding
        area += 0.5f * z;
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(mesh.vertices[r.vertex[k]].y, 0.5f + 1e-6f);
    }
    // The quadrilateral covers 0.375 and the triangle 0.125, so a gap or an overlap in the fan
    // would show up here.
    EXPECT_NEAR(area, 0.5f, 1e-6f);
}

TEST(EdgeMesh, BorderFanFollowsTheCutBorderEdge)
{
    // One triangle whose edge 0-1 is a border; x <= 0.5 cuts it and edge 1-2.
    const Vector3 v[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const MeshTriangleRecord t[] = {Tri(0, 1, 2, 7)};
    const uint8_t flags[] = {1, 1, 0};
    EdgeMesh mesh;
    ASSERT_TRUE(mesh.BuildEdges(v, 3, t, 1, flags));
    const Plane planes[] = {Keep(1, 0, 0, 0.5f)};
    CDynamicArray<int32_t> kept;
    mesh.CutByPlanes(planes, 1, kept);
    ASSERT_EQ(mesh.vertices.GetCount(), 5u);
    int32_t cutOnBorder = VecNear(mesh.vertices[3], {0.5f, 0, 0}) ? 3 : 4;
    ASSERT_TRUE(VecNear(mesh.vertices[cutOnBorder], {0.5f, 0, 0}));

    CDynamicArray<MeshTriangleRecord> plain, withBorder;
    mesh.ExportTriangles(false, plain);
    mesh.ExportTriangles(true, withBorder);
    ASSERT_EQ(plain.GetCount(), 2u);  // the kept quadrilateral
    // The extra record comes after the ordinary ones. Its three corners lie on one line, so it has
    // no area, but it joins the uncut border edge to the point inserted in it.
    ASSERT_EQ(withBorder.GetCount(), 3u);
    // The chain 0 -> cut point -> 1 gives the fan (0, 1, cut point), reversed.
    const MeshTriangleRecord& fan = withBorder[2];
    EXPECT_EQ(fan.vertex[0], 0);
    EXPECT_EQ(fan.vertex[1], 1);
    EXPECT_EQ(fan.vertex[2], cutOnBorder);
    EXPECT_EQ(fan.values[0], 7);
    EXPECT_EQ(fan.kept, 1);
}

TEST(EdgeMesh, FindOrAddPlanePairMatchesAtThePointsOnly)
{
    EdgeMesh mesh;
    const Vector3 points[] = {{0, 0, 0}, {1, 0, 0}};
    // At the two points p gives 0 and 0, and q gives -1 and 0. A plane pair is compared through
    // such distances, not through its coefficients.
    const double p[4] = {0, 1, 0, 0}, q[4] = {1, 0, 0, -1};
    // Differs from p only away from the points (its z term).
    const double pAlike[4] = {0, 1, 5, 0};
    const double pOff[4] = {0, 1, 0, 0.01};
    EXPECT_EQ(mesh.FindOrAddPlanePair(points, 2, p, q, 0.001), 0u);
    EXPECT_EQ(mesh.FindOrAddPlanePair(points, 2, p, q, 0.001), 0u);
    EXPECT_EQ(mesh.FindOrAddPlanePair(points, 2, pAlike, q, 0.001), 0u);
    EXPECT_EQ(mesh.FindOrAddPlanePair(points, 2, pOff, q, 0.001), 1u);
    // The order within a pair matters: the same planes exchanged are a new entry.
    EXPECT_EQ(mesh.FindOrAddPlanePair(points, 2, q, p, 0.001), 2u);
    // With the wider tolerance pOff is 0.01 away from pair 0, which is now close enough. The
    // earliest match wins, even though pair 1 is identical.
    EXPECT_EQ(mesh.FindOrAddPlanePair(points, 2, pOff, q, 0.02), 0u);
    ASSERT_EQ(mesh.planePairs.GetCount(), 3u);
    // Exact comparison with a double: a value stored as float would fail.
    EXPECT_EQ(mesh.planePairs[1].first[3], 0.01);
}

namespace {
// A 4 x 4 grid of unit squares in z = 0, each as two triangles.
void BuildGrid(EdgeMesh& mesh)
{
    std::vector<Vector3> v;
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x)
            v.push_back({static_cast<float>(x), static_cast<float>(y), 0});
    std::vector<MeshTriangleRecord> t;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // Rows are five vertices apart, so a + 1 is to the right, a + 5 above and a + 6
            // diagonally opposite. Both triangles run counter-clockwise.
            int a = y * 5 + x;
            t.push_back(Tri(a, a + 1, a + 6, 100 + a));
            t.push_back(Tri(a, a + 6, a + 5, 200 + a));
        }
    ASSERT_TRUE(mesh.BuildEdges(v.data(), static_cast<uint32_t>(v.size()), t.data(), static_cast<uint32_t>(t.size())));
}

float TotalArea(const EdgeMesh& mesh)
{
    float area = 0;
    for (uint32_t i = 0; i < mesh.triangles.GetCount(); ++i)
        area += LoopArea(mesh, static_cast<int32_t>(i));
    return area;
}
} // namespace

TEST(EdgeMesh, GridCoveredByGroupsKeepsEveryFragmentOnce)
{
    using Groups = std::vector<std::vector<Plane>>;
    struct Case
    {
        const char* what;
        Groups groups;  // together they cover the plane without overlapping
    };
    // Neighbouring groups use the same plane with opposite signs, as with x <= 1.3 and x >= 1.3,
    // so each place belongs to one group apart from the dividing lines. The later cases send
    // planes exactly through vertices and edges, where the tolerance decides the side.
    const Case cases[] = {
        {"between the grid lines",
         {{Keep(1, 0, 0, 1.3f)},
          {Keep(-1, 0, 0, -1.3f), Keep(0.3f, 1, 0, 2.7f)},
          {Keep(-1, 0, 0, -1.3f), Keep(-0.3f, -1, 0, -2.7f)}}},
        {"along grid lines and through vertices", {{Keep(1, 0, 0, 2)}, {Keep(-1, 0, 0, -2)}}},
        {"along the diagonals", {{Keep(1, -1, 0, 0)}, {Keep(-1, 1, 0, 0)}}},
        {"a wedge of three planes", {{Keep(1, 0, 0, 2.5f), Keep(-1, 0, 0, -0.5f), Keep(0, 1, 0, 2.2f)},
                                    {Keep(-1, 0, 0, -2.5f)},
                                    {Keep(1, 0, 0, 0.5f)},
                                    {Keep(1, 0, 0, 2.5f), Keep(-1, 0, 0, -0.5f), Keep(0, -1, 0, -2.2f)}}},
    };
    for (const Case& c : cases)
    {
        EdgeMesh mesh;
        BuildGrid(mesh);
        // Records the group that kept each triangle, with -1 for none yet. This works across cuts
        // because a kept triangle holds its index and new pieces are appended.
        std::vector<int> keptBy;
        for (size_t g = 0; g < c.groups.size(); ++g)
        {
            CDynamicArray<int32_t> kept;
            mesh.CutByPlanes(c.groups[g].data(), static_cast<uint32_t>(c.groups[g].size()), kept);
            for (int32_t k : kept)
            {
                if (keptBy.size() <= static_cast<size_t>(k))
                    keptBy.resize(k + 1, -1);
                EXPECT_EQ(keptBy[k], -1) << c.what << ": kept twice: " << k;
                keptBy[k] = static_cast<int>(g);
                // Every corner lies behind (or on) every plane of its group.
                CDynamicArray<Vector3> poly;
                mesh.GetTrianglePolygon(k, poly);
                // The limit is the 0.001 within which a corner counts as on the plane, plus a
                // little for rounding.
                for (const Vector3& p : poly)
                    for (const Plane& pl : c.groups[g])
                        EXPECT_LE(pl.a * p.x + pl.b * p.y + pl.c * p.z - pl.d, 0.0011f) << c.what;
            }
            ExpectConsistent(mesh);
        }
        for (uint32_t i = 0; i < mesh.triangles.GetCount(); ++i)
        {
            EXPECT_EQ(mesh.triangles[i].kept, 1) << c.what << ": " << i;
            // Slivers of almost no area are tolerated, but a fragment whose winding was reversed
            // would be clearly negative.
            EXPECT_GE(LoopArea(mesh, static_cast<int32_t>(i)), -1e-6f) << c.what;
        }
        EXPECT_NEAR(TotalArea(mesh), 16.0f, 1e-4f) << c.what;

        CDynamicArray<MeshTriangleRecord> out;
        // The area is summed again from the exported triangles, because correct loops could still
        // be split into fans that overlap or leave gaps.
        mesh.ExportTriangles(false, out);
        float exported = 0;
        for (const MeshTriangleRecord& r : out)
        {
            const Vector3 a = mesh.vertices[r.vertex[0]], b = mesh.vertices[r.vertex[1]];
            const Vector3 d = mesh.vertices[r.vertex[2]];
            exported += 0.5f * Vec3Cross(b - a, d - a).z;
        }
        EXPECT_NEAR(exported, 16.0f, 1e-4f) << c.what;
    }
}

TEST(EdgeMesh, RandomCutsKeepTheStructureWhole)
{
    // A fixed seed repeats the same cuts on each run. The multiplication wraps at 32 bits by
    // design, and the top 24 bits divided by 2^24 give a fraction from 0 to just under 1.
    uint32_t state = 99;
    auto next = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(state >> 8) / 16777216.0f;
    };
    // Flags the rim of the 5 by 5 vertices. Since two flagged ends make a border, the diagonals
    // 3-9 and 15-21 across two corner squares become borders too, although they lie inside the
    // mesh.
    const uint8_t flags[25] = {1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    for (int round = 0; round < 20; ++round)
    {
        EdgeMesh mesh;
        BuildGrid(mesh);
        // Vertices and corners are copied out first, because the build below refills the mesh they
        // come from.
        std::vector<Vector3> v(mesh.vertices.begin(), mesh.vertices.end());
        std::vector<MeshTriangleRecord> t;
        for (uint32_t i = 0; i < mesh.triangles.GetCount(); ++i)
        {
            std::vector<int32_t> c = Corners(mesh, static_cast<int32_t>(i));
            t.push_back(Tri(c[0], c[1], c[2]));
        }
        ASSERT_TRUE(mesh.BuildEdges(v.data(), 25, t.data(), static_cast<uint32_t>(t.size()), flags));
        for (int group = 0; group < 6; ++group)
        {
            Plane planes[3];
            for (Plane& p : planes)
            {
                float angle = next(0, 6.2831853f);
                // The normal has unit length, so the last number is a distance from the origin.
                // Many of these groups overlap or miss the grid, so the test does not predict what
                // is kept.
                p = {std::cos(angle), std::sin(angle), 0, next(-1, 4)};
            }
            CDynamicArray<int32_t> kept;
            mesh.CutByPlanes(planes, 3, kept);
            ExpectConsistent(mesh);
        }
        // Rejected pieces stay in the mesh, so the total is 16 whatever the planes were.
        EXPECT_NEAR(TotalArea(mesh), 16.0f, 1e-3f) << round;
        CDynamicArray<MeshTriangleRecord> out;
        mesh.ExportTriangles(true, out);
        for (const MeshTriangleRecord& r : out)
            for (int k = 0; k < 3; ++k)
                ASSERT_LT(static_cast<uint32_t>(r.vertex[k]), mesh.vertices.GetCount());
    }
}
