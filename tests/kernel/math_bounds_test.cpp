/*
 * Checks an oriented box against values worked out by hand: placement, queries with points,
 * segments, triangles and other boxes, growth, a change of frame and projection to a quad. A box
 * starts from a local minimum and maximum, may then take a matrix, and the tests read back local
 * and world fields, which must stay in step. BoxAt does that set-up for the placed boxes, and
 * ContainsLoosely works out containment from centre, axes and extents, so Enclose is not judged by
 * the box's own ContainsPoint. The tests share no boxes, so their order does not matter.
 */
#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_bounds.h"
#include "math_test_util.h"

#include <cmath>

namespace {
// Uses a minimum and maximum that mirror each other, so the local centre is zero and the world
// centre is exactly the translation passed in. Tests that need an offset local centre have to
// build the box another way.
OrientedBox BoxAt(const Vector3& centre, const Vector3& extents, const Vector3& angles = {})
{
    Matrix4 m;
    MatrixFromEuler(m, angles.x, angles.y, angles.z, centre.x, centre.y, centre.z);
    OrientedBox box;
    ObbFromMinMax(box, m, -extents, extents);
    return box;
}

// Containment with a little slack for rounding at the surface.
bool ContainsLoosely(const OrientedBox& box, const Vector3& p)
{
    // Projecting the offset onto an axis gives a distance comparable with the extent only while
    // the axes have unit length.
    Vector3 d = p - box.worldCentre;
    for (int k = 0; k < 3; ++k)
        if (std::fabs(Vec3Dot(d, box.axis[k])) > box.extents[k] + 1e-4f)
            return false;
    return true;
}
} // namespace

TEST(OrientedBox, SetMinMaxCentresTheBox)
{
    OrientedBox box;
    box.SetMinMax({-1, -2, -3}, {1, 2, 3});
    EXPECT_EQ(box.localCentre, Vector3(0, 0, 0));
    EXPECT_EQ(box.extents, Vector3(1, 2, 3));
    EXPECT_EQ(box.worldCentre, Vector3(0, 0, 0));
    EXPECT_EQ(box.worldExtents, Vector3(1, 2, 3));
    EXPECT_EQ(box.axis[0], Vector3(1, 0, 0));
    EXPECT_EQ(box.axis[2], Vector3(0, 0, 1));
    EXPECT_EQ(box.GetCorner(3), Vector3(1, -2, -3));
    EXPECT_EQ(box.GetCornerLocal(6), Vector3(1, 2, 3));
    // The valid corner indices are 0 to 7. One step past either end must give a zero vector rather
    // than a read outside the range.
    EXPECT_EQ(box.GetCornerLocal(8), Vector3(0, 0, 0));
    EXPECT_EQ(box.GetCornerLocal(-1), Vector3(0, 0, 0));
}

TEST(OrientedBox, WorldExtentsOfTurnedBox)
{
    // At 45 degrees about Y, x and z each receive cos + sin = 0.7071 + 0.7071 = 1.4142 from the
    // unit extents, while y lies along the turning axis and stays 1.
    OrientedBox box = BoxAt({0, 0, 0}, {1, 1, 1}, {0, ZP_PI / 4, 0});
    EXPECT_NEAR(box.worldExtents.x, std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(box.worldExtents.y, 1.0f, 1e-6f);
    EXPECT_NEAR(box.worldExtents.z, std::sqrt(2.0f), 1e-6f);
}

TEST(OrientedBox, GetMatrixReproducesThePlacement)
{
    OrientedBox box;
    box.SetMinMax({0, 1, 2}, {2, 5, 4});  // local centre (1, 3, 3)
    Matrix4 m;
    MatrixFromEuler(m, 0.4f, -1.1f, 2.0f, 7, -3, 9);
    box.SetTransform(m);
    // Because the local centre is not the origin, the world centre differs from the translation in
    // m. GetMatrix has to take that offset out again, or its last row would not match m.
    Matrix4 g = box.GetMatrix();
    EXPECT_TRUE(MatNear(g, m, 1e-5f));
    OrientedBox copy;
    copy.SetMinMax({0, 1, 2}, {2, 5, 4});
    copy.SetTransform(g);
    EXPECT_TRUE(VecNear(copy.worldCentre, box.worldCentre, 1e-5f));
    // Every corner is where the owner's transform puts the local corner.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(VecNear(box.GetCorner(i), Vec3TransformPoint(box.localCentre + box.GetCornerLocal(i), m), 1e-4f));
}

TEST(OrientedBox, ContainsPointCountsTheSurface)
{
    // The quarter turn swaps the roles of the first two extents: y is limited to 1 either side and
    // z keeps 3, which is why 0.99 passes and 1.01 fails.
    OrientedBox box = BoxAt({5, 0, 0}, {1, 2, 3}, {0, 0, ZP_PI / 2});
    struct Case
    {
        Vector3 p;
        bool inside;
    };
    // Turned a quarter about Z: the box spans x 3..7 along its second axis.
    const Case cases[] = {
        {{5, 0, 0}, true}, {{6.9f, 0, 0}, true}, {{7.1f, 0, 0}, false},
        {{5, 0.99f, 2.99f}, true}, {{5, 1.01f, 0}, false}, {{5, 0, -3.01f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.ContainsPoint(c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    // The exact surface is tested on a box that was never turned, so rounding in the axes cannot
    // push the corner outside.
    OrientedBox unit;
    unit.SetMinMax({-1, -1, -1}, {1, 1, 1});
    EXPECT_TRUE(unit.ContainsPoint({1, -1, 1}));
}

TEST(OrientedBox, IntersectSegmentReportsEntryAndFace)
{
    OrientedBox box;
    box.SetMinMax({-1, -1, -1}, {1, 1, 1});
    struct Case
    {
        Vector3 p0, p1;
        float t;
        Vector3 normal;
    };
    // With the last argument false the result is a fraction of the segment. From x = -5 to 5 the
    // face at -1 is reached after 4 of 10 units, giving 0.4; a miss gives -1.
    const Case cases[] = {
        {{-5, 0, 0}, {5, 0, 0}, 0.4f, {-1, 0, 0}},
        {{5, 0, 0}, {-5, 0, 0}, 0.4f, {1, 0, 0}},
        {{0, 0, -3}, {0, 0, 1}, 0.5f, {0, 0, -1}},
        {{0.5f, 3, 0.5f}, {0.5f, -1, 0.5f}, 0.5f, {0, 1, 0}},
        {{0, 0, 0}, {7, 7, 7}, 0.0f, {0, 0, 0}},      // starts inside
        {{0.2f, 0.2f, 0.2f}, {0.2f, 0.2f, 0.2f}, 0.0f, {0, 0, 0}},  // a point inside
        {{-5, 0, 0}, {-2, 0, 0}, -1.0f, {9, 9, 9}},  // ends before the box
        {{-5, 2, 0}, {5, 2, 0}, -1.0f, {9, 9, 9}},   // parallel to a slab, outside it
        {{-5, 0, 0}, {0, 5, 0}, -1.0f, {9, 9, 9}},   // passes by the corner
        {{3, 3, 3}, {3, 3, 3}, -1.0f, {9, 9, 9}},    // a point outside
        {{-1, 0, 0}, {-1, 5, 0}, 0.0f, {0, 0, 0}},   // runs along a face
    };
    for (const Case& c : cases)
    {
        // The nines are a marker: a miss must leave the caller's normal untouched, while a start
        // inside or on the box must overwrite it with zeros.
        Vector3 normal(9, 9, 9);
        float t = box.IntersectSegment(c.p0, c.p1, &normal, false);
        EXPECT_NEAR(t, c.t, 1e-6f) << c.p0.x << " " << c.p0.y << " " << c.p0.z;
        EXPECT_TRUE(VecNear(normal, c.normal)) << c.p0.x << " " << c.p0.y << " " << c.p0.z;
    }
    // The same hit as the first case, asked for as a length: 0.4 of 10 units is 4. The normal is
    // optional, so null must be accepted.
    EXPECT_NEAR(box.IntersectSegment({-5, 0, 0}, {5, 0, 0}, nullptr, true), 4.0f, 1e-6f);
}

TEST(OrientedBox, IntersectSegmentWithTurnedBox)
{
    // Turned by 45 degrees, the box points an edge at the segment's start, so entry is at 10 -
    // 1.4142 = 8.5858. Two faces meet there and either may be reported, hence the loose checks on
    // the normal.
    OrientedBox box = BoxAt({10, 0, 0}, {1, 1, 1}, {0, ZP_PI / 4, 0});
    Vector3 normal;
    float d = box.IntersectSegment({0, 0, 0}, {20, 0, 0}, &normal, true);
    EXPECT_NEAR(d, 10.0f - std::sqrt(2.0f), 1e-5f);
    // The entry face faces back towards the segment's start.
    EXPECT_LT(normal.x, 0.0f);
    EXPECT_NEAR(Vec3Length(normal), 1.0f, 1e-6f);
}

TEST(OrientedBox, IntersectsTriangleNeedsTheInterior)
{
    OrientedBox box;
    box.SetMinMax({-1, -1, -1}, {1, 1, 1});
    struct Case
    {
        Vector3 a, b, c;
        bool hit;
        const char* what;
    };
    // Touching is not enough here, unlike in ObbOverlap. The triangle passing by an edge lies in
    // the plane x + y = 2.5 while the box reaches x + y = 2, so its overlap along x, y and z
    // separately must not count as a hit. Triangles collapsed to a point or a segment must still
    // give a proper answer.
    const Case cases[] = {
        {{-5, -5, 0}, {5, -5, 0}, {0, 5, 0}, true, "cuts through the middle"},
        {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, true, "wholly inside"},
        {{-5, -5, 1}, {5, -5, 1}, {0, 5, 1}, false, "lies in a face plane"},
        {{2.5f, 0, 0}, {0, 2.5f, 0}, {1.25f, 1.25f, 5}, false, "passes by an edge"},
        {{3, 0, 0}, {4, 0, 0}, {3, 1, 0}, false, "far away"},
        {{0.9f, 0.9f, 5}, {0.9f, 0.9f, -5}, {5, 5, 0}, true, "only a sliver inside"},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, true, "a point inside"},
        {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, false, "a point outside"},
        {{-3, 0, 0}, {3, 0, 0}, {3, 0, 0}, true, "a segment through the box"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.IntersectsTriangle(c.a, c.b, c.c), c.hit) << c.what;
}

TEST(OrientedBox, OverlapTouchingCountsSeparatedDoesNot)
{
    struct Case
    {
        OrientedBox a, b;
        bool overlap;
        const char* what;
    };
    // A unit box turned by 45 degrees reaches 1.4142 towards its edge. At distance 2.3 the edge
    // comes to 0.886, inside the other box's face at 1; at 2.5 it stops at 1.086. The crossed
    // edges face each other along y, so 0.02 more or less than twice this reach decides the
    // result.
    const float s2 = std::sqrt(2.0f);
    const Case cases[] = {
        {BoxAt({0, 0, 0}, {1, 1, 1}), BoxAt({2, 0, 0}, {1, 1, 1}), true, "face to face"},
        {BoxAt({0, 0, 0}, {1, 1, 1}), BoxAt({0, 2.01f, 0}, {1, 1, 1}), false, "2.01 apart"},
        {BoxAt({0, 0, 0}, {1, 1, 1}), BoxAt({2.3f, 0, 0}, {1, 1, 1}, {0, 0, ZP_PI / 4}), true, "corner inside"},
        {BoxAt({0, 0, 0}, {1, 1, 1}), BoxAt({2.5f, 0, 0}, {1, 1, 1}, {0, 0, ZP_PI / 4}), false, "corner outside"},
        // Edge against crossed edge: only an edge-by-edge axis separates.
        {BoxAt({0, 0, 0}, {1, 1, 1}, {0, 0, ZP_PI / 4}), BoxAt({0, 2 * s2 + 0.02f, 0}, {1, 1, 1}, {ZP_PI / 4, 0, 0}),
         false, "crossed edges apart"},
        {BoxAt({0, 0, 0}, {1, 1, 1}, {0, 0, ZP_PI / 4}), BoxAt({0, 2 * s2 - 0.02f, 0}, {1, 1, 1}, {ZP_PI / 4, 0, 0}),
         true, "crossed edges interlocked"},
        {BoxAt({0, 0, 0}, {10, 10, 10}), BoxAt({1, 2, 3}, {0.1f, 0.1f, 0.1f}, {0.3f, 0.4f, 0.5f}), true, "nested"},
    };
    for (const Case& c : cases)
    {
        // Both orders are tried because the answer must not depend on which box supplies the axes
        // first.
        EXPECT_EQ(ObbOverlap(c.a, c.b), c.overlap) << c.what;
        EXPECT_EQ(ObbOverlap(c.b, c.a), c.overlap) << c.what << " (swapped)";
    }
}

TEST(OrientedBox, ExtendBoxMovesTheWorldCentreWithTheLocalCentre)
{
    // Placed away from the origin: the world centre must follow the growth.
    OrientedBox box = BoxAt({10, 0, 0}, {1, 1, 1});
    // The arguments are extents, then centre, in the box's local space. Joining -1..1 with 2..4
    // gives -1..4, so the centre is 1.5 and the half size 2.5.
    box.ExtendBox({1, 1, 1}, {3, 0, 0});
    EXPECT_TRUE(VecNear(box.localCentre, {1.5f, 0, 0}));
    EXPECT_TRUE(VecNear(box.extents, {2.5f, 1, 1}));
    EXPECT_TRUE(VecNear(box.worldCentre, {11.5f, 0, 0}));
    EXPECT_TRUE(VecNear(box.worldExtents, {2.5f, 1, 1}));

    // A turned box grows along its own axes.
    OrientedBox turned = BoxAt({0, 5, 0}, {1, 1, 1}, {0, 0, ZP_PI / 2});
    // Local y grows from -1..1 to -1..3, which moves the local centre to y = 1. The quarter turn
    // sends local +y to world -x, so the world centre goes to x = -1.
    turned.ExtendBox({0, 0, 0}, {0, 3, 0});
    EXPECT_TRUE(VecNear(turned.worldCentre, {-1, 5, 0}, 1e-5f));
    EXPECT_TRUE(VecNear(turned.GetCorner(5), {-3, 4, 1}, 1e-5f));
}

TEST(OrientedBox, EncloseCoversBothBoxesWhereverTheyAre)
{
    struct Case
    {
        OrientedBox a, b;
    };
    const Case cases[] = {
        {BoxAt({10, 0, 0}, {1, 1, 1}), BoxAt({13, 0, 0}, {1, 1, 1})},
        {BoxAt({0, 0, 0}, {1, 2, 3}), BoxAt({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0.2f, 0.3f, 0.4f})},
        {BoxAt({5, 1, -2}, {1, 2, 0.5f}, {0, 0.5f, 0}), BoxAt({-3, 4, 6}, {2, 1, 1}, {0.7f, -0.2f, 1.3f})},
        {BoxAt({-8, 8, 8}, {3, 3, 3}, {1, 1, 1}), BoxAt({-7, 7, 9}, {0.1f, 0.1f, 0.1f})},
    };
    for (const Case& c : cases)
    {
        // Works on a copy, since the corners of the box before growth are needed for the
        // comparison.
        OrientedBox grown = c.a;
        grown.Enclose(c.b);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_TRUE(ContainsLoosely(grown, c.a.GetCorner(i))) << "own corner " << i;
            EXPECT_TRUE(ContainsLoosely(grown, c.b.GetCorner(i))) << "other corner " << i;
        }
        // Zero tolerance: enclosing may change centre and extents but must not turn the box.
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(VecNear(grown.axis[k], c.a.axis[k], 0.0f));
    }
    // The tight result for two boxes on a line: x from 9 to 14.
    OrientedBox a = BoxAt({10, 0, 0}, {1, 1, 1});
    // The loop above would also accept a box that is far too large; this case fixes the exact
    // size.
    a.Enclose(BoxAt({13, 0, 0}, {1, 1, 1}));
    EXPECT_TRUE(VecNear(a.worldCentre, {11.5f, 0, 0}));
    EXPECT_TRUE(VecNear(a.extents, {2.5f, 1, 1}));
}

TEST(OrientedBox, ExtentsInFrameEnclosesInTheNewAxes)
{
    OrientedBox box = BoxAt({3, 0, 0}, {1, 1, 1}, {0, ZP_PI / 4, 0});
    Matrix4 frame;
    // Setting just the translation row relies on a new Matrix4 having identity axes. With the
    // frame's origin at x = 1, the world centre 3 becomes local 2 and must not move in the world.
    frame.SetRow(3, {1, 0, 0});
    box.ExtentsInFrame(frame);
    EXPECT_TRUE(VecNear(box.extents, {std::sqrt(2.0f), 1, std::sqrt(2.0f)}));
    EXPECT_TRUE(VecNear(box.localCentre, {2, 0, 0}));
    EXPECT_TRUE(VecNear(box.worldCentre, {3, 0, 0}));
    EXPECT_EQ(box.axis[1], Vector3(0, 1, 0));
}

TEST(OrientedBox, FacingQuadCoversTheBoxAcrossTheView)
{
    OrientedBox box = BoxAt({0, 0, 10}, {1, 2, 3});
    Vector3 q[4];
    // With true the corners are relative to the box centre in view axes, at depth 0. With false
    // they are world positions in the plane through the viewpoint, here z = -5.
    box.FacingQuad(q, {0, 0, -5}, {0, 0, 1}, true);
    EXPECT_TRUE(VecNear(q[0], {-1, -2, 0}));
    EXPECT_TRUE(VecNear(q[1], {1, -2, 0}));
    EXPECT_TRUE(VecNear(q[2], {1, 2, 0}));
    EXPECT_TRUE(VecNear(q[3], {-1, 2, 0}));
    box.FacingQuad(q, {0, 0, -5}, {0, 0, 1}, false);
    EXPECT_TRUE(VecNear(q[0], {-1, -2, -5}));
    EXPECT_TRUE(VecNear(q[2], {1, 2, -5}));

    // Seen along +X the box's z extent is the quad's width.
    OrientedBox side = BoxAt({10, 0, 0}, {1, 2, 3});
    side.FacingQuad(q, {0, 0, 0}, {1, 0, 0}, true);
    EXPECT_TRUE(VecNear(q[0], {-3, -2, 0}, 1e-5f));
    EXPECT_TRUE(VecNear(q[2], {3, 2, 0}, 1e-5f));
    // Width now runs along world z. Only the sizes are compared, so the direction in which the
    // quad's corners run is left open.
    side.FacingQuad(q, {0, 0, 0}, {1, 0, 0}, false);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(q[i].x, 0.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(q[i].y), 2.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(q[i].z), 3.0f, 1e-5f);
    }
}
