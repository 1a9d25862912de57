// The camera: look-at, matrices, projection, viewport and the conversions
// between screen pixels and world space.

#include "graphics/graphics_test_support.h"

#include <cmath>

using namespace graphics_test;

namespace {

// Starts the service and puts the eye at the origin, looking along +z with y up. View space and
// world space then coincide, so the tests can read a point's z directly as its depth.
class Camera : public GraphicsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartService());
        ASSERT_TRUE(graphics->SetCameraLookAt(Vector3(0, 0, 0), Vector3(0, 0, 10), Vector3(0, 1, 0)));
    }

    // The world point whose projection lands at screen x (view depth z,
    // screen row in the middle) for the camera of SetUp.
    Vector3 PointAtScreenX(float x, float z)
    {
        const Matrix4& p = graphics->GetProjectionMatrix();
        // Undoes the viewport mapping for a screen 1024 wide: x = 1024.5 gives 1024.5 / 512 - 1,
        // just over 1 and so just right of the edge.
        float ndc = x / (1024.0f * 0.5f) - 1.0f;
        // Projection computes p(0, 0) * x / z, so multiplying by z and dividing by p(0, 0) gets
        // the world x back.
        return Vector3(ndc * z / p(0, 0), 0.0f, z);
    }
};

} // namespace

TEST(CameraBeforeInit, ViewportFovChangesNothing)
{
    ZP_GRAPHICS graphics;
    Matrix4 before = graphics.GetProjectionMatrix();
    // No service was started, so the call has to return false before it touches the projection or
    // the view rectangle.
    EXPECT_FALSE(graphics.SetViewportFov(RECT{0, 0, 640, 480}, 1.0f, -1.0f));
    EXPECT_TRUE(graphics.GetProjectionMatrix() == before);
    EXPECT_EQ(graphics.GetViewRect().right, 0);
}

TEST_F(Camera, PerspectiveTakesTheAspectFromTheScreen)
{
    EXPECT_TRUE(graphics->SetPerspective(0.9f, -1.0f));
    // Aspect is height over width here: 768 / 1024 = 0.75. Horizontal scale is therefore the
    // vertical scale times the aspect, not divided by it.
    EXPECT_FLOAT_EQ(graphics->GetAspect(), 0.75f);
    const Matrix4& p = graphics->GetProjectionMatrix();
    EXPECT_FLOAT_EQ(p(0, 0), p(1, 1) * 0.75f);
    EXPECT_EQ(graphics->GetRenderParamsRef().fov, 0.9f);
    EXPECT_TRUE(graphics->GetMatricesChanged());
}

TEST_F(Camera, TargetProjectsToTheMiddleOfTheScreen)
{
    Vector3 screen;
    // Starts as true so that the false expected below must have been written by the call.
    bool offscreen = true;
    ASSERT_TRUE(graphics->ProjectToScreen(Vector3(0, 0, 10), &screen, &offscreen));
    EXPECT_NEAR(screen.x, 512.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 384.0f, 1e-3f);
    EXPECT_GT(screen.z, 0.0f);
    EXPECT_LT(screen.z, 1.0f);
    EXPECT_FALSE(offscreen);
    // Marker values: a point behind the eye makes the call fail and must leave the caller's vector
    // alone.
    screen = Vector3(7, 7, 7);
    EXPECT_FALSE(graphics->ProjectToScreen(Vector3(0, 0, -5), &screen, &offscreen));
    EXPECT_EQ(screen.x, 7.0f);
}

TEST_F(Camera, RightScreenEdgeIsOnScreenOnePixelFurtherIsNot)
{
    POINT at;
    bool offscreen = true;
    // Aiming at the middle of a pixel keeps small float errors from changing the integer result.
    // Column 1024 equals the width and still counts as on screen.
    ASSERT_TRUE(graphics->ProjectToScreenInt(PointAtScreenX(1024.5f, 20.0f), &at, &offscreen));
    EXPECT_EQ(at.x, 1024);
    EXPECT_FALSE(offscreen);
    ASSERT_TRUE(graphics->ProjectToScreenInt(PointAtScreenX(1025.5f, 20.0f), &at, &offscreen));
    EXPECT_EQ(at.x, 1025);
    EXPECT_TRUE(offscreen);
}

TEST_F(Camera, PointInTheEyePlaneHasNoIntegerScreenPosition)
{
    POINT at{3, 4};
    bool offscreen = false;
    // With z = 0 the perspective divide has no result, so the call fails and the marker values 3
    // and 4 survive.
    EXPECT_FALSE(graphics->ProjectToScreenInt(Vector3(1, 1, 0), &at, &offscreen));
    EXPECT_EQ(at.x, 3);
    EXPECT_EQ(at.y, 4);
}

TEST_F(Camera, ScreenToWorldGivesFarPlanePoints)
{
    Vector3 world;
    // Here the width itself is refused, unlike in ProjectToScreenInt, which still reports column
    // 1024 as on screen.
    EXPECT_FALSE(graphics->ScreenToWorld(1024, 0, &world));
    EXPECT_FALSE(graphics->ScreenToWorld(0, -1, &world));
    ASSERT_TRUE(graphics->ScreenToWorld(0, 0, &world));
    float far = graphics->GetRenderParamsRef().farPlane;
    // The camera looks along +z from the origin, so a point on the far plane has z equal to the
    // far distance, even at a screen corner. The tolerance scales with that distance.
    EXPECT_NEAR(world.z, far, far * 1e-5f);
    Vector3 screen;
    // Projecting the point back must return the pixel it came from; null shows that the offscreen
    // result is optional.
    ASSERT_TRUE(graphics->ProjectToScreen(world, &screen, nullptr));
    EXPECT_NEAR(screen.x, 0.0f, 0.05f);
    EXPECT_NEAR(screen.y, 0.0f, 0.05f);
    EXPECT_NEAR(screen.z, 1.0f, 1e-4f);
}

TEST_F(Camera, ScreenToCameraPointLiesOnTheNearPlane)
{
    Vector3 world;
    // The middle pixel lies on the view axis, hence x = 0 and z equal to the near distance.
    EXPECT_TRUE(graphics->ScreenToCameraPoint(512, 384, &world));
    float nearPlane = graphics->GetRenderParamsRef().nearPlane;
    EXPECT_NEAR(world.z, nearPlane, 1e-6f);
    EXPECT_NEAR(world.x, 0.0f, 1e-6f);
    EXPECT_TRUE(graphics->ScreenToCameraPoint(0, 0, &world));
    Vector3 screen;
    ASSERT_TRUE(graphics->ProjectToScreen(world, &screen, nullptr));
    EXPECT_NEAR(screen.x, 0.0f, 0.05f);
    EXPECT_NEAR(screen.y, 0.0f, 0.05f);
}

TEST_F(Camera, CameraMatrixGivesBackTheLookAtCamera)
{
    Vector3 eye(3, 2, -4);
    Vector3 direction = Vec3Normalized(Vector3(1, -0.5f, 2));
    // Up is made perpendicular to the direction and of unit length, because the vectors read back
    // from a view matrix have that form. A plain (0, 1, 0) would not compare equal.
    Vector3 up = Vec3Normalized(Vec3Cross(direction, Vec3Cross(Vector3(0, 1, 0), direction)));
    ASSERT_TRUE(graphics->SetCameraLookAt(eye, eye + direction, up));
    Matrix4 view = graphics->GetViewMatrix();
    // Overwrites the look-at view, so the camera read below can come only from SetCameraMatrix.
    graphics->SetViewIdentity();
    EXPECT_TRUE(graphics->GetIdentityView());
    graphics->SetCameraMatrix(view);
    Vector3 e, t, u;
    graphics->GetCameraPosition(&e, &t, &u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(e[i], eye[i], 1e-4f);
        // The target comes back one unit in front of the eye, which is why the look-at above used
        // eye + direction.
        EXPECT_NEAR(t[i], (eye + direction)[i], 1e-4f);
        EXPECT_NEAR(u[i], up[i], 1e-4f);
    }
    // The camera matrix leaves the identity-view mark as it was.
    EXPECT_TRUE(graphics->GetIdentityView());
    graphics->SetViewMatrix(view);
    EXPECT_FALSE(graphics->GetIdentityView());
}

TEST_F(Camera, LookAtWithEyeOnTargetFails)
{
    // Eye and target coincide, so there is no direction to build a view from.
    EXPECT_FALSE(graphics->SetCameraLookAt(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(0, 1, 0)));
}

TEST_F(Camera, ViewportSetsScreenToViewport)
{
    // Width 0 must not cause a division by zero: the x scale becomes 0. The y scale is -2 / 100 =
    // -0.02, negative because screen rows run downwards.
    graphics->SetViewport(RECT{0, 0, 0, 100});
    const float* constant = graphics->GetStandardConstant(SHADER_CONSTANT_SCREEN_TO_VIEWPORT);
    EXPECT_EQ(constant[0], 0.0f);
    EXPECT_EQ(constant[1], -0.02f);
    EXPECT_EQ(constant[2], -1.0f);
    EXPECT_EQ(constant[3], 1.0f);
    // The pointer taken above sees the new values. For x the scale is 2 / 200 = 0.01 and the
    // offset -2, so 100 maps to -1 and 300 to 1.
    graphics->SetViewport(RECT{100, 50, 300, 250});
    EXPECT_EQ(device->viewport.X, 100u);
    EXPECT_EQ(device->viewport.Width, 200u);
    // Pixel (left, top) maps to (-1, 1), (right, bottom) to (1, -1).
    EXPECT_NEAR(constant[0] * 100 + constant[2], -1.0f, 1e-6f);
    EXPECT_NEAR(constant[1] * 50 + constant[3], 1.0f, 1e-6f);
    EXPECT_NEAR(constant[0] * 300 + constant[2], 1.0f, 1e-6f);
    EXPECT_NEAR(constant[1] * 250 + constant[3], -1.0f, 1e-6f);
}

TEST_F(Camera, ViewportFovKeepsTheScenesFieldOfView)
{
    float sceneFov = graphics->GetRenderParamsRef().fov;
    EXPECT_TRUE(graphics->SetViewportFov(RECT{0, 0, 400, 100}, 0.5f, -1.0f));
    EXPECT_EQ(graphics->GetRenderParamsRef().fov, sceneFov);
    // The aspect follows the given rectangle, 100 / 400, while the stored field of view stays that
    // of the scene.
    EXPECT_FLOAT_EQ(graphics->GetAspect(), 0.25f);
    EXPECT_EQ(graphics->GetViewport().right, 400);
}

TEST(RayPlane, ParallelOrAwayMissesAndAHitLiesOnThePlane)
{
    // Plane coefficients: normal (0, 1, 0) and distance 0, the plane y = 0.
    const float ground[4] = {0, 1, 0, 0};
    Vector3 hit;
    Vector3 parallel(1, 0, 0);
    EXPECT_FALSE(RayPlaneIntersect(Vector3(0, 5, 0), parallel, ground, &hit));
    Vector3 away(0, 3, 0);
    EXPECT_FALSE(RayPlaneIntersect(Vector3(0, 5, 0), away, ground, &hit));
    // Length 5, so it becomes (0.6, -0.8, 0). From height 8 the ray travels 8 / 0.8 = 10 units and
    // lands at x = 6.
    Vector3 down(3, -4, 0);
    ASSERT_TRUE(RayPlaneIntersect(Vector3(0, 8, 0), down, ground, &hit));
    EXPECT_NEAR(down.x, 0.6f, 1e-6f); // normalised in place
    EXPECT_NEAR(hit.x, 6.0f, 1e-5f);
    EXPECT_NEAR(hit.y, 0.0f, 1e-5f);
}
