/*
 * Keeps a view volume as four side planes plus near and far distances, and rejects world-space
 * spheres and boxes after moving them into view space. One setter and a valid view matrix have to
 * be in place before the tests or GetWorldPlanes give useful answers. The tests compare against
 * one boundary at a time, so an object just past an edge where two planes meet can still pass.
 */
#include "kernel/math/zp_frustum.h"
#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_bounds.h"

#include <algorithm>
#include <cmath>

int32_t Frustum::s_testCount = 0;

Frustum::Frustum() = default;

void Frustum::SetPerspective(float zNear, float fovY, float aspect, float zFar)
{
    nearDistance = zNear;
    farDistance = zFar;
    orthographic = false;
    for (Plane& p : sidePlanes)
        p = Plane();
    float t = std::tan(fovY * 0.5f);
    // The distances are already stored here, so a rejected fovY or aspect still leaves near and
    // far culling at work. The negated comparisons also catch NaN.
    if (!(fovY > 0.0f && fovY < ZP_PI) || !(aspect > 0.0f) || !std::isfinite(aspect))
        return;
    float hw = t / aspect * zFar;
    float hh = t * zFar;
    const Vector3 eye;
    const Vector3 topLeft(-hw, hh, zFar), topRight(hw, hh, zFar);
    const Vector3 bottomLeft(-hw, -hh, zFar), bottomRight(hw, -hh, zFar);
    // With the eye at the origin d is 0, so the offset form from PlaneFromPoints equals the
    // distance form used here. Point order sets the normal's side: fovY of 90 degrees and aspect 1
    // give the left plane (-0.707, 0, -0.707), pointing outwards.
    PlaneFromPoints(eye, topLeft, bottomLeft, sidePlanes[0]);
    PlaneFromPoints(eye, bottomRight, topRight, sidePlanes[1]);
    PlaneFromPoints(eye, topRight, topLeft, sidePlanes[2]);
    PlaneFromPoints(eye, bottomLeft, bottomRight, sidePlanes[3]);
}

void Frustum::SetOrthographic(const Vector3& min, const Vector3& max)
{
    sidePlanes[0] = {-1.0f, 0.0f, 0.0f, -min.x};
    sidePlanes[1] = {1.0f, 0.0f, 0.0f, max.x};
    sidePlanes[2] = {0.0f, -1.0f, 0.0f, -min.y};
    sidePlanes[3] = {0.0f, 1.0f, 0.0f, max.y};
    nearDistance = min.z;
    farDistance = max.z;
    orthographic = true;
}

bool Frustum::TestSphere(const Vector3& centre, float radius) const
{
    ++s_testCount;
    Vector3 v = Vec3TransformPoint(centre, view);
    // The radius is used unscaled in view space, so view must preserve lengths.
    if (nearDistance > v.z + radius || v.z - radius > farDistance)
        return false;
    const Plane* p = sidePlanes;
    if (orthographic)
        return !(-p[0].d > v.x + radius || v.x - radius > p[1].d || -p[2].d > v.y + radius ||
                 v.y - radius > p[3].d);
    // Left and right planes have b = 0 and top and bottom have a = 0, so two products suffice.
    for (int i = 0; i < 2; ++i)
        if (p[i].a * v.x + p[i].c * v.z - p[i].d > radius)
            return false;
    for (int i = 2; i < 4; ++i)
        if (p[i].b * v.y + p[i].c * v.z - p[i].d > radius)
            return false;
    return true;
}

bool Frustum::TestBox(const OrientedBox& box, bool skipNearFar) const
{
    Vector3 c = Vec3TransformPoint(box.worldCentre, view);
    Vector3 v[3];
    Vector3 r;
    for (int k = 0; k < 3; ++k)
    {
        v[k] = Vec3TransformDirection(box.axis[k], view) * box.extents[k];
        r += Vector3(std::fabs(v[k].x), std::fabs(v[k].y), std::fabs(v[k].z));
    }
    if (!skipNearFar && (c.z + r.z < nearDistance || c.z - r.z > farDistance))
        return false;
    const Plane* p = sidePlanes;
    if (orthographic)
        return !(-p[0].d > c.x + r.x || c.x - r.x > p[1].d || -p[2].d > c.y + r.y || c.y - r.y > p[3].d);
    for (int i = 0; i < 4; ++i)
    {
        bool sideways = i < 2;
        float dist = (sideways ? p[i].a * c.x : p[i].b * c.y) + p[i].c * c.z - p[i].d;
        float reach = 0.0f;
        // Sums the half edges' projections onto the normal, the farthest the box extends towards
        // the plane.
        for (int k = 0; k < 3; ++k)
            reach += std::fabs((sideways ? p[i].a * v[k].x : p[i].b * v[k].y) + p[i].c * v[k].z);
        if (dist > reach)
            return false;
    }
    return true;
}

void Frustum::GetWorldPlanes(Plane out[6], float farLimit) const
{
    const Vector3 r0 = view.GetRow(0), r1 = view.GetRow(1), r2 = view.GetRow(2), t = view.GetRow(3);
    for (int i = 0; i < 4; ++i)
    {
        Vector3 n = sidePlanes[i].Normal();
        // No inverse is needed: n.(pR + t) <= d becomes (Rn).p <= d - n.t.
        out[i] = {Vec3Dot(r0, n), Vec3Dot(r1, n), Vec3Dot(r2, n), sidePlanes[i].d - Vec3Dot(t, n)};
    }
    const Vector3 column2(view(0, 2), view(1, 2), view(2, 2));
    out[4] = {-column2.x, -column2.y, -column2.z, view(3, 2) - nearDistance};
    out[5] = {column2.x, column2.y, column2.z, std::min(farLimit, farDistance) - view(3, 2)};
}

void Frustum::GetCorner(Vector3& out, bool left, bool atNear, bool top) const
{
    float z = atNear ? nearDistance : farDistance;
    const Plane& p = sidePlanes[left ? 0 : 1];
    const Plane& q = sidePlanes[top ? 2 : 3];
    float g = p.d - z * p.c;
    float h = q.d - z * q.c;
    float det = p.a * q.b - p.b * q.a;
    if (det == 0.0f)
    {
        out = {0.0f, 0.0f, z};
        return;
    }
    // Cramer's rule for two planes cut at depth z.
    out = {(g * q.b - h * p.b) / det, (h * p.a - g * q.a) / det, z};
}
