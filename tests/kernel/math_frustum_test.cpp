/*
 * Checks a view frustum's set-up, visibility tests, world planes and corners against distances
 * that can be worked out by hand. SetPerspective or SetOrthographic fixes the shape, and the view
 * matrix then carries world positions into the frustum's space before they are tested. Most cases
 * leave that matrix alone, so their coordinates are already view coordinates with depth along +z.
 * The counter of sphere tests is static and shared by all frustums, so the tests that read it
 * reset it first.
 */
#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_frustum.h"
#include "math_test_util.h"

#include <cmath>

namespace {
// 90 degrees vertically, square, near 1, far 100: the side planes are x = +-z, y = +-z.
Frustum SquarePerspective()
{
    // The arguments are near distance, vertical angle, height divided by width, and far distance;
    // near and far are not next to each other.
    Frustum f;
    f.SetPerspective(1.0f, ZP_PI / 2, 1.0f, 100.0f);
    return f;
}

// Puts the position into the local centre and sets no transform, so the box stays aligned with the
// axes.
OrientedBox AxisBox(const Vector3& centre, const Vector3& extents)
{
    OrientedBox box;
    box.SetMinMax(centre - extents, centre + extents);
    return box;
}
} // namespace

TEST(Frustum, PerspectivePlanesPointOutward)
{
    Frustum f;
    f.SetPerspective(2.0f, ZP_PI / 2, 0.5f, 50.0f);  // twice as wide as high
    // t = 1, hw = 2 x far, hh = far.
    const Vector3 expected[4] = {Vec3Normalized({-50, 0, -100}), Vec3Normalized({50, 0, -100}),
                                 Vec3Normalized({0, 50, -50}), Vec3Normalized({0, -50, -50})};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(VecNear(f.sidePlanes[i].Normal(), expected[i], 1e-6f)) << i;
        // The side planes meet at the eye, which is the origin of view space, so their distance is
        // zero.
        EXPECT_EQ(f.sidePlanes[i].d, 0.0f);
    }
    EXPECT_EQ(f.nearDistance, 2.0f);
    EXPECT_EQ(f.farDistance, 50.0f);
    EXPECT_FALSE(f.orthographic);
}

TEST(Frustum, TestSphereCases)
{
    Frustum f = SquarePerspective();
    struct Case
    {
        Vector3 centre;
        float radius;
        bool visible;
        const char* what;
    };
    // For the left plane a centre at x = -10.5, z = 10 is 0.5 / 1.414 = 0.35 outside, less than
    // the radius 1, so the sphere is visible; at x = -13 it is 2.12 outside and is rejected.
    const Case cases[] = {
        {{0, 0, 50}, 1, true, "in the middle"},
        {{0, 0, -5}, 1, false, "behind the eye"},
        {{300, -200, -5}, 1, false, "behind the eye, far to the side"},
        {{0, 0, 0.5f}, 0.4f, false, "before the near plane"},
        {{0, 0, 102}, 1, false, "beyond the far plane"},
        {{0, 0, 100.5f}, 1, true, "crossing the far plane"},
        {{-10.5f, 0, 10}, 1, true, "crossing the left plane"},
        {{-13, 0, 10}, 1, false, "left of the left plane"},
        {{0, 13, 10}, 1, false, "above the top plane"},
        {{0, -10.5f, 10}, 1, true, "crossing the bottom plane"},
    };
    Frustum::s_testCount = 0;
    for (const Case& c : cases)
        EXPECT_EQ(f.TestSphere(c.centre, c.radius), c.visible) << c.what;
    // Rejected spheres count as well, so the total equals the number of cases.
    EXPECT_EQ(Frustum::s_testCount, static_cast<int32_t>(std::size(cases)));
}

TEST(Frustum, TestSphereUsesTheViewMatrix)
{
    Frustum f = SquarePerspective();
    // Camera at (0, 0, -50) looking along +X.
    MatrixLookAt(f.view, {0, 0, -50}, {1, 0, -50}, {0, 1, 0});
    // This point is 40 ahead of the camera. The world's origin, checked next, is 50 to its side at
    // depth zero, so the results hold only if the view matrix is applied.
    EXPECT_TRUE(f.TestSphere({40, 0, -50}, 1));
    EXPECT_FALSE(f.TestSphere({0, 0, 0}, 1));
    EXPECT_FALSE(f.TestSphere({-40, 0, -50}, 1));
}

TEST(Frustum, TestBoxCases)
{
    Frustum f = SquarePerspective();
    struct Case
    {
        OrientedBox box;
        bool skipNearFar;
        bool visible;
        const char* what;
    };
    Matrix4 turn;
    MatrixFromEuler(turn, 0, ZP_PI / 4, 0, -11.5f, 0, 10);  // a face turned towards the left plane
    OrientedBox turned;
    ObbFromMinMax(turned, turn, {-1, -1, -1}, {1, 1, 1});
    // Against the left plane a box reaches out by its extents projected on the plane's normal,
    // 1.414 when aligned. With its centre at x = -11.5 it is 1.06 outside, so it still crosses;
    // turned by 45 degrees it reaches only 1 and is rejected. At x = -12 centre distance and reach
    // are equal, and touching counts as visible.
    const Case cases[] = {
        {AxisBox({0, 0, 50}, {1, 1, 1}), false, true, "in the middle"},
        {AxisBox({0, 0, -5}, {1, 1, 1}), false, false, "behind the eye"},
        {AxisBox({0, 0, 0.5f}, {0.2f, 0.2f, 0.2f}), false, false, "before the near plane"},
        {AxisBox({0, 0, 0.5f}, {0.2f, 0.2f, 0.2f}), true, true, "before the near plane, depth not tested"},
        {AxisBox({0, 0, 150}, {1, 1, 1}), true, true, "beyond far, depth not tested"},
        {AxisBox({0, 0, 150}, {1, 1, 1}), false, false, "beyond far"},
        {AxisBox({-12.5f, 0, 10}, {1, 1, 1}), false, false, "left of the left plane"},
        {AxisBox({-12, 0, 10}, {1, 1, 1}), false, true, "touching the left plane with an edge"},
        {AxisBox({-10.5f, 0, 10}, {1, 1, 1}), false, true, "crossing the left plane"},
        {AxisBox({0, 12.5f, 10}, {2, 2, 2}), false, true, "crossing the top plane"},
        {AxisBox({-11.5f, 0, 10}, {1, 1, 1}), false, true, "an edge reaches across the left plane"},
        {turned, false, false, "the same box turned: its face stays outside"},
    };
    Frustum::s_testCount = 0;
    for (const Case& c : cases)
        EXPECT_EQ(f.TestBox(c.box, c.skipNearFar), c.visible) << c.what;
    // Box tests must leave the sphere counter alone.
    EXPECT_EQ(Frustum::s_testCount, 0);
}

TEST(Frustum, OrthographicBoxAndSphere)
{
    Frustum f;
    // Takes the two opposite corners of the visible volume, near and far included as z. Its sides
    // are parallel, so the limits are the same at each depth.
    f.SetOrthographic({-10, -5, 1}, {10, 5, 100});
    EXPECT_TRUE(f.orthographic);
    EXPECT_FALSE(f.TestBox(AxisBox({0, 8, 50}, {1, 1, 1}), false));
    EXPECT_TRUE(f.TestBox(AxisBox({8, 0, 50}, {1, 1, 1}), false));
    EXPECT_FALSE(f.TestBox(AxisBox({-12, 0, 50}, {1, 1, 1}), false));
    EXPECT_FALSE(f.TestBox(AxisBox({0, 0, 200}, {1, 1, 1}), false));
    EXPECT_TRUE(f.TestSphere({10.5f, 0, 50}, 1));
    EXPECT_FALSE(f.TestSphere({0, -6.5f, 50}, 1));
    EXPECT_FALSE(f.TestSphere({0, 0, -0.5f}, 1));
}

TEST(Frustum, WorldPlanesAgreeWithTheViewSpaceTests)
{
    Frustum f = SquarePerspective();
    MatrixLookAt(f.view, {5, 2, -3}, {6, 2, -2}, {0, 1, 0});
    Plane planes[6];
    f.GetWorldPlanes(planes, 1000.0f);
    // The view matrix maps world to view; its inverse carries the cases the other way, so they can
    // be written in simple view coordinates. This inversion is valid only for a rotation with a
    // translation.
    Matrix4 toWorld = f.view;
    toWorld.InvertOrthonormal();
    // Points given in view space; inside when every plane has n.p <= d.
    struct Case
    {
        Vector3 view;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0, 50}, true},    {{9, -9, 10}, true},   {{0, 0, 0.5f}, false}, {{0, 0, 101}, false},
        {{11, 0, 10}, false},  {{-11, 0, 10}, false}, {{0, 11, 10}, false},  {{0, -11, 10}, false},
    };
    for (const Case& c : cases)
    {
        Vector3 p = Vec3TransformPoint(c.view, toWorld);
        bool inside = true;
        for (const Plane& pl : planes)
            inside &= Vec3Dot(pl.Normal(), p) <= pl.d + 1e-4f;
        EXPECT_EQ(inside, c.inside) << c.view.x << " " << c.view.y << " " << c.view.z;
    }
    // The far plane sits at the nearer of the limit and the far distance.
    Vector3 at60 = Vec3TransformPoint({0, 0, 60}, toWorld);
    // The far distance is 100, so a limit of 50 moves the plane in front of the point at depth 60.
    // A huge limit leaves it at 100, as the last check confirms.
    f.GetWorldPlanes(planes, 50.0f);
    EXPECT_GT(Vec3Dot(planes[5].Normal(), at60), planes[5].d);
    f.GetWorldPlanes(planes, 1e6f);
    EXPECT_LT(Vec3Dot(planes[5].Normal(), at60), planes[5].d);
    EXPECT_NEAR(Vec3Dot(planes[5].Normal(), Vec3TransformPoint({0, 0, 100}, toWorld)), planes[5].d, 1e-3f);
}

TEST(Frustum, CornersOfNearAndFarRectangles)
{
    Frustum f = SquarePerspective();
    struct Case
    {
        bool left, atNear, top;
        Vector3 corner;
    };
    // At 90 degrees the half size equals the depth, so near corners lie at 1 and far ones at 100.
    const Case cases[] = {
        {true, true, true, {-1, 1, 1}},
        {false, true, false, {1, -1, 1}},
        {true, false, false, {-100, -100, 100}},
        {false, false, true, {100, 100, 100}},
    };
    for (const Case& c : cases)
    {
        Vector3 out;
        f.GetCorner(out, c.left, c.atNear, c.top);
        EXPECT_TRUE(VecNear(out, c.corner, 1e-4f));
    }
    Frustum ortho;
    ortho.SetOrthographic({-10, -5, 1}, {10, 5, 100});
    Vector3 out;
    ortho.GetCorner(out, true, true, true);  // plane 2 is the low y side here
    EXPECT_TRUE(VecNear(out, {-10, -5, 1}));
    ortho.GetCorner(out, false, false, false);
    EXPECT_TRUE(VecNear(out, {10, 5, 100}));
    // A frustum that was never set up has no corners: defined zeros, no NaN.
    Frustum empty;
    empty.GetCorner(out, true, false, true);
    EXPECT_EQ(out, Vector3(0, 0, 0));
}

TEST(Frustum, DegenerateSetupRejectsOnlyByDepth)
{
    Frustum f;
    // No opening angle gives no usable side planes, and the same goes for the zero ratio further
    // down. An object far to the side must then pass, while near and far still reject.
    f.SetPerspective(1.0f, 0.0f, 1.0f, 100.0f);
    EXPECT_TRUE(f.TestSphere({500, 0, 50}, 1));
    EXPECT_FALSE(f.TestSphere({0, 0, 500}, 1));
    f.SetPerspective(1.0f, 1.0f, 0.0f, 100.0f);
    EXPECT_TRUE(f.TestBox(AxisBox({500, 0, 50}, {1, 1, 1}), false));
}
