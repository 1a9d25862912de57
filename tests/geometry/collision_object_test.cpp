// The collision object: segment queries with their edge cases, box tests,
// vertex normals with seams and the debug buffer.
#include "mesh/zp_collision_object.h"
#include "geometry_test_support.h"
#include "render_test_support.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using geometry_test::Near;

// The unit square in z = 0 as two triangles facing +z, and a degenerate
// triangle (one point three times) far from it.
void MakeSquare(ZPCollisionObject& c)
{
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper, not the
    // test that called it.
    ASSERT_TRUE(c.Reserve(8, 4));
    c.SetVertex(0, 0, 0, 0);
    c.SetVertex(1, 1, 0, 0);
    c.SetVertex(2, 1, 1, 0);
    c.SetVertex(3, 0, 1, 0);
    c.SetVertex(4, 5, 5, 0);
    // Counter-clockwise seen from +z: the edges (1,0,0) and (1,1,0) have the cross product
    // (0,0,1). Both triangles of the square share the diagonal from vertex 0 to vertex 2.
    c.SetTriangle(0, 0, 1, 2);
    c.SetTriangle(1, 0, 2, 3);
    c.SetTriangle(2, 4, 4, 4);
    // A lone triangle with a slanted edge from (2, 2) to (3, 3).
    c.SetVertex(5, 3, 2, 0);
    c.SetVertex(6, 3, 3, 0);
    c.SetVertex(7, 2, 2, 0);
    c.SetTriangle(3, 7, 5, 6);
}

// A distance of -1 means no hit. The last hit triangle is no substitute for that check: it is also
// set when the nearest hit lies beyond the end of the segment.
struct SegmentCase
{
    const char* name;
    Vector3 from, to;
    float distance;
    int32_t lastHit;
};

TEST(CollisionObject, SegmentQueriesOverTheSquare)
{
    // The slanted edge is the line x = y. The point (2.49995, 2.5) lies about 0.000035 outside it
    // and still hits, while (2.499, 2.5) lies about 0.0007 outside and misses. A segment of zero
    // length misses even on the surface.
    const SegmentCase cases[] = {
        {"straight down", {0.25f, 0.75f, 1.0f}, {0.25f, 0.75f, -1.0f}, 1.0f, 1},
        {"nearest hit beyond the end", {0.75f, 0.25f, 3.0f}, {0.75f, 0.25f, 2.0f}, -1.0f, 0},
        {"ends exactly at the hit", {0.75f, 0.25f, 1.0f}, {0.75f, 0.25f, 0.0f}, 1.0f, 0},
        {"starts on the plane", {0.75f, 0.25f, 0.0f}, {0.75f, 0.25f, -1.0f}, 0.0f, 0},
        {"from below", {0.75f, 0.25f, -2.0f}, {0.75f, 0.25f, 2.0f}, 2.0f, 0},
        {"parallel in the plane", {-1.0f, 0.5f, 0.0f}, {2.0f, 0.5f, 0.0f}, -1.0f, -1},
        {"lies on the outer edge", {1.0f, 0.5f, 1.0f}, {1.0f, 0.5f, -1.0f}, 1.0f, 0},
        {"grazes a slanted edge within the tolerance", {2.49995f, 2.5f, 1.0f}, {2.49995f, 2.5f, -1.0f}, 1.0f, 3},
        {"misses a slanted edge beyond the tolerance", {2.499f, 2.5f, 1.0f}, {2.499f, 2.5f, -1.0f}, -1.0f, -1},
        {"passes outside the tolerance", {1.001f, 0.5f, 1.0f}, {1.001f, 0.5f, -1.0f}, -1.0f, -1},
        {"shared edge: equal distances keep the lower index", {0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, -1.0f}, 1.0f, 0},
        {"zero length on the square", {0.5f, 0.25f, 0.0f}, {0.5f, 0.25f, 0.0f}, -1.0f, -1},
        {"through the degenerate triangle", {5.0f, 5.0f, 1.0f}, {5.0f, 5.0f, -1.0f}, -1.0f, -1},
        {"along the degenerate triangle", {4.0f, 5.0f, 0.0f}, {6.0f, 5.0f, 0.0f}, -1.0f, -1},
    };
    ZPCollisionObject c;
    MakeSquare(c);
    for (const SegmentCase& k : cases)
    {
        // Filled with a value that no triangle here has, so a hit must really write the normal.
        Vector3 normal(9, 9, 9);
        const float d = c.IntersectSegment(k.from, k.to, &normal, false, false);
        EXPECT_TRUE(Near(d, k.distance)) << k.name << ": " << d;
        EXPECT_EQ(c.GetLastHitTriangle(), k.lastHit) << k.name;
        if (k.distance >= 0.0f)
        {
            // The normal is the triangle's own and is not turned towards the start: the segment
            // from below gets +z as well.
            EXPECT_TRUE(normal == Vector3(0, 0, 1)) << k.name;
        }
    }
}

TEST(CollisionObject, DegenerateTriangleKeepsAZeroNormal)
{
    ZPCollisionObject c;
    MakeSquare(c);
    CollisionTriangle t;
    ASSERT_TRUE(c.GetTriangle(2, t));
    // Three equal points have edges of length zero, so there is no direction to normalise; the
    // normal stays zero instead of becoming NaN.
    EXPECT_TRUE(t.normal == Vector3());
    EXPECT_EQ(t.planeD, 0.0f);
    c.ComputeVertexNormals();
    ASSERT_NE(c.VertexNormals(), nullptr);
    // Only the degenerate triangle uses vertex 4, so its sum is zero and must also survive the
    // normalising.
    EXPECT_TRUE(c.VertexNormals()[4] == Vector3());
    EXPECT_TRUE(Near(c.VertexNormals()[0].z, 1.0f));
}

TEST(CollisionObject, WorldMatrixMovesTheQueries)
{
    ZPCollisionObject c;
    MakeSquare(c);
    // Turned half a turn about x (the square faces -z) and lifted to z = 5.
    c.worldMatrix(1, 1) = -1.0f;
    c.worldMatrix(2, 2) = -1.0f;
    // The translation is in row 3, so vertex 2 at (1, 1, 0) ends up at (1, -1, 5). The queries
    // follow the matrix without any update call.
    c.worldMatrix(3, 2) = 5.0f;
    Vector3 normal;
    // The turned square covers y from -1 to 0, so this segment meets it at z = 5, 2 units from its
    // start. The same segment at y = 0.25 passes beside it.
    EXPECT_TRUE(Near(c.IntersectSegment({0.25f, -0.25f, 7.0f}, {0.25f, -0.25f, 0.0f}, &normal, false, false), 2.0f));
    EXPECT_TRUE(Near(normal.z, -1.0f));
    EXPECT_FLOAT_EQ(c.IntersectSegment({0.25f, 0.25f, 7.0f}, {0.25f, 0.25f, 0.0f}, nullptr, false, false), -1.0f);
    Vector3 world;
    ASSERT_TRUE(c.GetWorldVertex(2, world));
    EXPECT_TRUE(world == Vector3(1, -1, 5));
    EXPECT_FALSE(c.GetWorldVertex(8, world));
}

TEST(CollisionObject, ReserveAndSettersRefuseWhatIsOutOfRange)
{
    ZPCollisionObject c;
    MakeSquare(c);
    EXPECT_FALSE(c.Reserve(0, 4));
    EXPECT_FALSE(c.Reserve(4, 0));
    // A refused Reserve leaves the counts, and so the earlier setup, as they were.
    EXPECT_EQ(c.GetTriangleCount(), 4u);
    EXPECT_EQ(c.GetVertexCount(), 8u);
    EXPECT_FALSE(c.SetVertex(8, 1, 1, 1));
    EXPECT_FALSE(c.SetTriangle(4, 0, 1, 2));
    // The triangle number is valid but vertex 8 is not. The call still succeeds and stores index 0
    // in its place.
    ASSERT_TRUE(c.SetTriangle(1, 0, 8, 3));
    CollisionTriangle t;
    ASSERT_TRUE(c.GetTriangle(1, t));
    EXPECT_EQ(t.i1, 0u);
    EXPECT_FALSE(c.GetTriangle(4, t));
}

TEST(CollisionObject, BoxTests)
{
    // The second box holds no vertex and touches no edge, so testing only vertices and edges would
    // miss it.
    struct Case
    {
        const char* name;
        Vector3 centre, half;
        bool hits;
    } cases[] = {
        {"holds the whole square", {0.5f, 0.5f, 0.0f}, {2.0f, 2.0f, 2.0f}, true},
        {"crossed only by a triangle's interior", {0.75f, 0.25f, 0.0f}, {0.05f, 0.05f, 0.05f}, true},
        {"crossed by an edge", {0.5f, 0.0f, 0.0f}, {0.05f, 0.05f, 0.05f}, true},
        {"above the square", {0.5f, 0.5f, 1.0f}, {0.2f, 0.2f, 0.2f}, false},
        {"beside it", {3.0f, 0.5f, 0.0f}, {0.2f, 0.2f, 0.2f}, false},
    };
    ZPCollisionObject c;
    MakeSquare(c);
    for (const Case& k : cases)
    {
        OrientedBox box;
        box.SetMinMax(k.centre - k.half, k.centre + k.half);
        EXPECT_EQ(c.IntersectsBox(box), k.hits) << k.name;
    }
    // Nothing was reserved here, so even a large box finds nothing to hit.
    ZPCollisionObject empty;
    OrientedBox box;
    box.SetMinMax({-9, -9, -9}, {9, 9, 9});
    EXPECT_FALSE(empty.IntersectsBox(box));
}

TEST(CollisionObject, CornerAnglesAndSeams)
{
    ZPCollisionObject c;
    MakeSquare(c);
    // Corner 1 of triangle 0 is a right angle: pi/2 between the edges.
    EXPECT_TRUE(Near(c.GetCornerAngle(0, 1), 1.5707964f));
    // The angle lies between the edges as they are walked around the triangle, so it is pi minus
    // the inner angle: the 45 degrees at corner 0 give 135. At a right angle both values are the
    // same.
    EXPECT_TRUE(Near(c.GetCornerAngle(0, 0), 3.1415927f - 0.7853982f));
    EXPECT_EQ(c.GetCornerAngle(2, 0), 0.0f);
    LogCapture log;
    // Vertex 9 is outside the 8 reserved ones, so this pair leads to the logged error; the valid
    // pair after it must still be applied.
    c.AddSeamPair(0, 9);
    c.AddSeamPair(1, 4);
    c.ComputeVertexNormals();
    EXPECT_TRUE(log.Contains("ERROR: zp_collision_object, 911")) << log.Text();
    // The pair with vertex 4 (zero normal) leaves the sum of both: vertex 1's.
    EXPECT_TRUE(Near(c.VertexNormals()[1].z, 1.0f));
    EXPECT_TRUE(Near(c.VertexNormals()[4].z, 1.0f));
    EXPECT_TRUE(Near(c.VertexNormals()[0].z, 1.0f));
}

TEST(CollisionObject, SmoothNormalsInterpolateAcrossATent)
{
    // Two triangles folded along x = 0: vertex normals lean towards the fold.
    ZPCollisionObject c;
    ASSERT_TRUE(c.Reserve(4, 2));
    c.SetVertex(0, 0, 0, 0);
    c.SetVertex(1, 0, 1, 0);
    c.SetVertex(2, 1, 0, -1);
    c.SetVertex(3, -1, 0, -1);
    c.SetTriangle(0, 0, 2, 1);
    // This winding gives the direction (1, 0, 1) on the right and (-1, 0, 1) on the left. On the
    // fold, vertices 0 and 1 belong to both, so their x parts cancel and their normals point along
    // +z.
    c.SetTriangle(1, 0, 1, 3);
    c.ComputeVertexNormals();
    Vector3 flat, smooth;
    const float d1 = c.IntersectSegment({0.5f, 0.2f, 5.0f}, {0.5f, 0.2f, -5.0f}, &flat, false, false);
    // Vertex 2 has half the weight at this point and the two fold vertices share the rest, so the
    // smooth normal lies between the flat one and +z. It needs the vertex normals computed above.
    const float d2 = c.IntersectSegment({0.5f, 0.2f, 5.0f}, {0.5f, 0.2f, -5.0f}, &smooth, false, true);
    ASSERT_GE(d1, 0.0f);
    EXPECT_FLOAT_EQ(d1, d2);
    // The flat normal leans to +x at 45 degrees; the smooth one less.
    EXPECT_TRUE(Near(flat.x, flat.z, 1e-4f) || Near(flat.x, -flat.z, 1e-4f));
    EXPECT_GT(std::fabs(smooth.z), std::fabs(flat.z));
    EXPECT_GT(smooth.x * flat.x, 0.0f);
}

// A separate fixture, because only the debug buffer needs graphics to be started.
class CollisionDebug : public geometry_test::RenderTest
{
};

TEST_F(CollisionDebug, DebugBufferFollowsAGrownTriangleCount)
{
    ASSERT_TRUE(Start());
    ZPCollisionObject c;
    ASSERT_TRUE(c.Reserve(3, 1));
    c.SetVertex(1, 1, 0, 0);
    c.SetVertex(2, 0, 1, 0);
    c.SetTriangle(0, 0, 1, 2);
    c.DebugDraw();
    EXPECT_EQ(c.GetDebugTriangleCount(), 1u);
    // More triangles than the buffer was built for: the draw rebuilds it.
    ASSERT_TRUE(c.Reserve(3, 4));
    // The same triangle four times is enough, since only the count is checked.
    for (uint32_t t = 0; t < 4; ++t)
        c.SetTriangle(t, 0, 1, 2);
    c.DebugDraw();
    EXPECT_EQ(c.GetDebugTriangleCount(), 4u);
    c.ReleaseBuffers();
    EXPECT_EQ(c.GetDebugTriangleCount(), 0u);
}

} // namespace
