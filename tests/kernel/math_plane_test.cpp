/*
 * Checks plane construction, reflection, intersection, box culling, polygon and triangle clipping,
 * and screen rectangles, mostly from small tables of hand-computed cases. Two plane conventions
 * occur: offset form, n.p + d = 0, and distance form, n.p = d. The sign of d flips between them,
 * so a plane from one group of functions can't be passed unchanged to the other. Many cases sit
 * exactly on a boundary, and failing calls are checked for whether they clear their output or
 * leave it alone.
 */
#include "kernel/math/zp_plane.h"
#include "kernel/math/zp_rect.h"
#include "math_test_util.h"

#include <cmath>
#include <limits>
#include <vector>

TEST(Plane, FromPointsIsOffsetFormWithUnitNormal)
{
    Plane p;
    // The normal is (third - first) x (second - first), so the order of the points picks the side:
    // here (1, 0, 0) x (0, 1, 0) = (0, 0, 1). Then d = -n.p = -2.
    ASSERT_TRUE(PlaneFromPoints({0, 0, 2}, {0, 1, 2}, {1, 0, 2}, p));
    EXPECT_TRUE(VecNear(p.Normal(), {0, 0, 1}));
    EXPECT_FLOAT_EQ(p.d, -2.0f);
    ASSERT_TRUE(PlaneFromPoints({0, 0, 0}, {3, 0, 0}, {0, 0, 4}, p));
    EXPECT_TRUE(VecNear(p.Normal(), {0, 1, 0}));
    EXPECT_EQ(p.d, 0.0f);

    // Collinear and coincident points have no plane.
    p = {1, 2, 3, 4};
    // p holds nonzero values at this point, so the zeros below show that a failed call overwrites
    // its output.
    EXPECT_FALSE(PlaneFromPoints({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, p));
    EXPECT_EQ(p.a, 0.0f);
    EXPECT_EQ(p.d, 0.0f);
    EXPECT_FALSE(PlaneFromPoints({5, 5, 5}, {5, 5, 5}, {5, 5, 5}, p));

    Plane q = PlaneFromPointNormal({1, 2, 3}, {0, 1, 0});
    EXPECT_FLOAT_EQ(q.d, -2.0f);
}

TEST(Plane, ReflectMirrorsThroughThePlane)
{
    struct Case
    {
        Plane plane;  // offset form
        Vector3 in, out;
    };
    // The mirror image is p - 2 (n.p + d) / (n.n) n. In the second row n.p + d = 15 - 6 = 9 and
    // n.n = 9, so y becomes 5 - 2 * 3 = -1, the same as with the unit normal.
    const Case cases[] = {
        {{0, 1, 0, -2}, {1, 5, 3}, {1, -1, 3}},   // y = 2
        {{0, 3, 0, -6}, {1, 5, 3}, {1, -1, 3}},   // the same plane, normal not unit length
        {{1, 1, 0, 0}, {2, 0, 7}, {0, -2, 7}},    // x + y = 0
        {{0, 0, -1, 1}, {0, 0, 0}, {0, 0, 2}},    // z = 1
    };
    for (const Case& c : cases)
    {
        Matrix4 m;
        ASSERT_TRUE(MatrixReflect(m, c.plane));
        EXPECT_TRUE(VecNear(Vec3TransformPoint(c.in, m), c.out, 1e-5f)) << c.in.x;
        // Mirroring twice is no change.
        EXPECT_TRUE(MatNear(MatrixMultiply(m, m), Matrix4(), 1e-5f));
    }
    Matrix4 m;
    // A zero normal has no mirror plane. The stray value shows that the refusing call resets the
    // matrix to identity.
    m.m[1] = 5;
    EXPECT_FALSE(MatrixReflect(m, {0, 0, 0, 1}));
    EXPECT_EQ(m, Matrix4());
}

TEST(Plane, IntersectThreePlanes)
{
    struct Case
    {
        Plane a, b, c;
        bool ok;
        Vector3 point;
    };
    const float r = std::sqrt(0.5f);
    // These planes are in distance form: the first row reads x = 1, y = 2, z = 3. In the second, x
    // + y = 1 and y - x = 1 meet at (0, 1), and -z = 4 gives z = -4.
    const Case cases[] = {
        {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, true, {1, 2, 3}},
        {{r, r, 0, r}, {-r, r, 0, r}, {0, 0, -1, 4}, true, {0, 1, -4}},
        // Normals in one plane: a line or nothing, never a point.
        {{1, 0, 0, 1}, {0, 1, 0, 2}, {r, r, 0, 5}, false, {}},
        {{1, 0, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}, false, {}},
        {{0, 0, 0, 0}, {0, 1, 0, 2}, {0, 0, 1, 3}, false, {}},
    };
    for (const Case& c : cases)
    {
        // A recognisable start value proves that a failed intersection leaves the output
        // untouched.
        Vector3 out(7, 7, 7);
        EXPECT_EQ(IntersectThreePlanes(c.a, c.b, c.c, out), c.ok);
        EXPECT_TRUE(VecNear(out, c.ok ? c.point : Vector3(7, 7, 7)));
    }
}

TEST(Plane, AabbInsidePlanesRejectsOnlyWhollyOutside)
{
    // Distance form: x <= 10 and -x <= 10 (|x| <= 10).
    const Plane planes[] = {{1, 0, 0, 10}, {-1, 0, 0, 10}};
    struct Case
    {
        Vector3 centre, half;
        bool inside;
    };
    // A box is outside when its nearest corner is beyond a plane. Centre 11 with half size 1
    // reaches back to 10 and counts as inside; 11.5 reaches only 10.5 and is rejected. Extents
    // along y and z don't help, as these normals have no such component.
    const Case cases[] = {
        {{0, 0, 0}, {1, 1, 1}, true},   {{11, 0, 0}, {1, 1, 1}, true},  // touching
        {{11.5f, 0, 0}, {1, 1, 1}, false}, {{-12, 0, 0}, {1, 9, 9}, false},
        {{-12, 0, 0}, {3, 0, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AabbInsidePlanes(planes, 2, c.centre, c.half), c.inside) << c.centre.x;
    // With no planes nothing can reject the box, however far away it is.
    EXPECT_TRUE(AabbInsidePlanes(planes, 0, {1e9f, 0, 0}, {0, 0, 0}));
}

TEST(Plane, ClipPolygonByAxisValue)
{
    struct Case
    {
        bool below;
        int axis;
        float value;
        bool ok;
        std::vector<Vector3> result;
    };
    const std::vector<Vector3> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    // Cutting at x = 1 halves the square: the edge from (0, 0) to (2, 0) gets a new corner at (1,
    // 0). A remainder without area counts as failure, as does an axis outside 0 to 2.
    const Case cases[] = {
        {true, 0, 1, true, {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}}},
        {false, 0, 1, true, {{1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {1, 2, 0}}},
        {true, 1, 5, true, square},          // wholly kept
        {true, 0, -1, false, {}},            // wholly cut away
        {true, 0, 0, false, {}},             // only an edge on the boundary remains
        {false, 2, 0, false, {}},            // flat on the boundary: nothing strictly inside
        {true, 3, 0, false, {}},             // no such axis
    };
    for (const Case& c : cases)
    {
        // The buffer must have room for the input and, directly behind it, the clipped polygon.
        Vector3 buffer[16];
        for (size_t i = 0; i < square.size(); ++i)
            buffer[i] = square[i];
        // The clip functions move this pointer and change the count on success, so both are set
        // afresh for each case.
        Vector3* poly = buffer;
        uint32_t count = 4;
        bool ok = c.below ? ClipPolygonBelow(poly, count, c.axis, c.value)
                          : ClipPolygonAbove(poly, count, c.axis, c.value);
        ASSERT_EQ(ok, c.ok) << c.axis << " " << c.value;
        if (!ok)
        {
            // On failure the pointer and the count still describe the input polygon.
            EXPECT_EQ(poly, buffer);
            EXPECT_EQ(count, 4u);
            continue;
        }
        EXPECT_EQ(poly, buffer + 4);  // written behind the input
        ASSERT_EQ(count, c.result.size());
        // Same cycle, whatever vertex it starts at.
        size_t start = 0;
        // The search uses exact equality, which works because the cut coordinates here are exactly
        // representable.
        while (start < count && !(poly[start] == c.result[0]))
            ++start;
        // If no corner matched, start equals count and the comparison below would line up the
        // wrong corners.
        ASSERT_LT(start, count);
        for (size_t i = 0; i < count; ++i)
            EXPECT_TRUE(VecNear(poly[(start + i) % count], c.result[i])) << i;
    }
}

TEST(Plane, SplitPolygonByPlaneKeepsTheBackPart)
{
    const Vector3 tri[] = {{-1, 0, 0}, {1, 0, 0}, {1, 2, 0}};
    struct Case
    {
        Plane plane;  // distance form
        bool keepTouching;
        double tolerance;
        uint32_t count;
        float maxX;  // of the result
    };
    // The part with n.p <= d is kept. The plane x = 0 cuts the triangle at (0, 0) and (0, 1),
    // leaving three corners. In the tolerance rows a corner 0.0005 from the plane counts as on it
    // but keeps its own position, so the last maxX is 1 and not 1.0005.
    const Case cases[] = {
        {{1, 0, 0, 0}, false, 0.0, 3, 0.0f},        // cut through the middle
        {{1, 0, 0, 5}, false, 0.0, 3, 1.0f},        // wholly behind
        {{1, 0, 0, -5}, true, 0.0, 0, 0.0f},        // wholly in front
        {{1, 0, 0, -1}, false, 0.0, 0, 0.0f},       // touches with one corner only
        {{1, 0, 0, -1}, true, 0.0, 1, -1.0f},       // ... kept when touching counts
        {{1, 0, 0, -0.9995f}, false, 0.001, 0, 0.0f},  // within the tolerance: touching
        {{1, 0, 0, 1.0005f}, false, 0.001, 3, 1.0f},   // the far corners snap onto the plane
    };
    for (const Case& c : cases)
    {
        Vector3 out[8];
        uint32_t n = SplitPolygonByPlane(tri, 3, c.keepTouching, c.tolerance, c.plane, out);
        ASSERT_EQ(n, c.count) << c.plane.d;
        float maxX = -1e9f;
        for (uint32_t i = 0; i < n; ++i)
            maxX = std::max(maxX, out[i].x);
        // An empty result has no largest x to compare.
        if (n)
        {
            EXPECT_NEAR(maxX, c.maxX, 1e-6f) << c.plane.d;
        }
    }
    Vector3 out[8];
    // Two points are no polygon, so the result is empty even though both lie behind the plane and
    // touching is allowed.
    EXPECT_EQ(SplitPolygonByPlane(tri, 2, true, 0.0, {1, 0, 0, 5}, out), 0u);
}

namespace {
// Six offset-form planes keeping the box [-1, 1]^3 (n.p + d >= 0 inside).
const Plane kUnitBox[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};

// Left unnormalised on purpose of the sums below: its length is twice the triangle's area, and its
// direction shows the winding.
Vector3 TriangleNormal(const ClipTriangle& t)
{
    return Vec3Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
}
} // namespace

TEST(Plane, ClipTriangleByPlanesKeepsAreaAndWinding)
{
    struct Case
    {
        Vector3 a, b, c;
        float area;
    };
    // The second triangle keeps y from 0 to 1 across the full width, because its slanted side x +
    // y = 3 passes outside the corner (1, 1); that gives 2 * 1 = 2. The third contains the whole 2
    // x 2 face, area 4.
    const Case cases[] = {
        {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, 0.25f},   // wholly inside
        {{-3, 0, 0}, {3, 0, 0}, {0, 3, 0}, 2.0f},             // clipped to a 2 x 1 strip
        {{-3, -3, 0.5f}, {9, -3, 0.5f}, {-3, 9, 0.5f}, 4.0f}, // covers the whole face
        {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, 0.0f},              // wholly outside
    };
    for (const Case& c : cases)
    {
        const ClipTriangle* fragments = nullptr;
        // The callee supplies the fragment storage through the pointer; the test only reads it and
        // doesn't release it.
        uint32_t n = ClipTriangleByPlanes(c.a, c.b, c.c, kUnitBox, &fragments);
        Vector3 inputNormal = Vec3Cross(c.b - c.a, c.c - c.a);
        float area = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            Vector3 normal = TriangleNormal(fragments[i]);
            // The number of fragments isn't fixed, so the total area is compared instead: a lost
            // piece lowers it and an overlapping one raises it.
            area += 0.5f * Vec3Length(normal);
            // A flipped fragment would give a negative product. Zero is allowed for a fragment
            // without area.
            EXPECT_GE(Vec3Dot(normal, inputNormal), 0.0f);
            for (const Vector3& p : fragments[i].p)
                for (int k = 0; k < 3; ++k)
                    EXPECT_LE(std::fabs(p[k]), 1.0f + 1e-5f);
        }
        EXPECT_NEAR(area, c.area, 1e-4f) << c.a.x;
        EXPECT_EQ(n == 0, c.area == 0.0f);
    }
}

TEST(Plane, ClipTriangleByPlanesWithEdgeInPlaneOrBrokenInput)
{
    const ClipTriangle* fragments = nullptr;
    // Two corners lie exactly on the plane x = -1, the third beyond it.
    uint32_t n = ClipTriangleByPlanes({-1, 0, 0}, {-1, 0.5f, 0}, {-2, 0.25f, 0}, kUnitBox, &fragments);
    // Whether flat fragments or none come back is left open. Those that do must have finite
    // corners on the plane, so the cut may not divide by a zero distance.
    for (uint32_t i = 0; i < n; ++i)
        for (const Vector3& p : fragments[i].p)
        {
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            EXPECT_NEAR(p.x, -1.0f, 1e-6f);
        }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN corner must yield no fragments at all, not fragments with NaN in them.
    EXPECT_EQ(ClipTriangleByPlanes({nan, 0, 0}, {0, 0, 0}, {0, 0.5f, 0}, kUnitBox, &fragments), 0u);
}

TEST(Rect, EdgesBelongToTheRectangle)
{
    const ScreenRect r{0, 0, 10, 10};
    struct Case
    {
        ScreenPoint p;
        bool inside;
    };
    // All four sides are inclusive, unlike a half-open rectangle, where right and bottom would be
    // outside.
    const Case cases[] = {{{0, 0}, true},   {{10, 10}, true}, {{0, 10}, true},  {{10, 0}, true},
                          {{5, 5}, true},   {{-1, 5}, false}, {{11, 5}, false}, {{5, 11}, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PointInRect(r, c.p), c.inside) << c.p.x << "," << c.p.y;
}

TEST(Rect, IntersectRectsCountsTouchingEdges)
{
    struct Case
    {
        ScreenRect a, b;
        bool overlap;
        ScreenRect out;
    };
    // The result takes the larger left and top and the smaller right and bottom. In the first row
    // left and right are both 10, so a shared edge gives an overlap of zero width that still
    // counts; in the second, left 11 exceeds right 10.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 5, 20, 20}, true, {10, 5, 10, 10}},
        {{0, 0, 10, 10}, {11, 0, 20, 10}, false, {}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, true, {2, 3, 4, 5}},
        {{0, 0, 10, 10}, {-5, 11, 5, 20}, false, {}},
    };
    for (const Case& c : cases)
    {
        // Without an overlap the output must keep these start values.
        ScreenRect out{-9, -9, -9, -9};
        EXPECT_EQ(IntersectRects(c.a, c.b, &out), c.overlap);
        ScreenRect expected = c.overlap ? c.out : ScreenRect{-9, -9, -9, -9};
        EXPECT_EQ(out.left, expected.left);
        EXPECT_EQ(out.top, expected.top);
        EXPECT_EQ(out.right, expected.right);
        EXPECT_EQ(out.bottom, expected.bottom);
        // The order of the rectangles doesn't matter, and a null output asks only for the yes or
        // no.
        EXPECT_EQ(IntersectRects(c.b, c.a, nullptr), c.overlap);
    }
}
