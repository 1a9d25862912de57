#pragma once
// Planes {a, b, c, d} with a unit normal n = (a, b, c), in one of two forms:
//  - offset form:   n.p + d = 0 on the plane (PlaneFromPoints, ClipTriangleByPlanes);
//  - distance form: n.p = d on the plane, n.p > d outside (the frustum,
//    AabbInsidePlanes, IntersectThreePlanes, SplitPolygonByPlane).

#include "kernel/math/zp_vector.h"

#include <cstdint>

struct Plane
{
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    Vector3 Normal() const { return {a, b, c}; }
};

// Offset form through three points, n = normalize((P2 - P0) x (P1 - P0)).
// Collinear or coincident points give the all-zero plane and false.
bool PlaneFromPoints(const Vector3& p0, const Vector3& p1, const Vector3& p2, Plane& out);
// Offset form through a point with the given normal (taken as it is).
Plane PlaneFromPointNormal(const Vector3& point, const Vector3& normal);

// The common point of three distance-form planes, solved in double precision.
// False, with out untouched, when the normals lie in one plane (determinant 0)
// or the point is too far away to hold in floats.
bool IntersectThreePlanes(const Plane& a, const Plane& b, const Plane& c, Vector3& out);

// False as soon as the axis-aligned box (centre, half extents) lies wholly
// outside one distance-form plane; true otherwise (also for no planes).
bool AabbInsidePlanes(const Plane* planes, uint32_t planeCount, const Vector3& centre, const Vector3& halfExtents);

// Clips a convex polygon to coordinate[axis] <= value (Below) or >= value
// (Above). The polygon is the run poly[0 .. count-1]; the result is written
// right behind it in the same buffer, which must have room for count + 2 more
// vertices, and poly and count are moved to it. False (poly and count
// unchanged) when no vertex lies strictly on the kept side, an edge run
// crosses the boundary more than twice, or fewer than three vertices remain.
bool ClipPolygonBelow(Vector3*& poly, uint32_t& count, int axis, float value);
bool ClipPolygonAbove(Vector3*& poly, uint32_t& count, int axis, float value);

// The part of a polygon with n.p - d <= 0 (distance form) into out (emptied
// first, room for count + 2 vertices). Distances within the tolerance count as
// 0. The result is empty for fewer than three input vertices, when more than
// two crossings occur, and, unless keepTouching, when no vertex lies strictly
// behind the plane. Returns the number of vertices written.
uint32_t SplitPolygonByPlane(const Vector3* poly, uint32_t count, bool keepTouching, double tolerance,
                             const Plane& plane, Vector3* out);

struct ClipTriangle
{
    Vector3 p[3];
};

// The fragments of a triangle with n.p + d >= 0 (offset form) for all six planes.
// Returns their number (0 to 64) and points *out at them; the fragments keep the
// winding of the input and stay valid until the next call on the same thread.
uint32_t ClipTriangleByPlanes(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Plane planes[6],
                              const ClipTriangle** out);
