#pragma once
// The view frustum in view space (left-handed, looking along +Z) with its
// sphere and box visibility tests.

#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_plane.h"

#include <cstdint>

class OrientedBox;

class Frustum
{
public:
    // Distance form, normals pointing out of the volume: 0 left, 1 right,
    // 2 top, 3 bottom (orthographic: 0 low x, 1 high x, 2 low y, 3 high y).
    Plane sidePlanes[4];
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    // World to view; kept by the graphics device.
    Matrix4 view;
    bool orthographic = false;

    // Calls of TestSphere since the graphics device last set it to 0.
    static int32_t s_testCount;

    Frustum();

    // aspect is height / width. A fovY outside (0, pi) or an aspect that is not
    // positive leaves all-zero side planes, which reject nothing.
    void SetPerspective(float zNear, float fovY, float aspect, float zFar);
    void SetOrthographic(const Vector3& min, const Vector3& max);
    // False when the sphere (world space) is certainly outside; counts the test.
    bool TestSphere(const Vector3& centre, float radius) const;
    // False when the box is certainly outside; does not count.
    bool TestBox(const OrientedBox& box, bool skipNearFar) const;
    // World-space planes in distance form: left, right, top, bottom, near, far;
    // the far plane at the nearer of farLimit and the frustum's far distance.
    void GetWorldPlanes(Plane out[6], float farLimit) const;
    // A corner of the near or far rectangle in view space. Side planes that do
    // not meet (a degenerate frustum) give x = y = 0.
    void GetCorner(Vector3& out, bool left, bool atNear, bool top) const;
};
