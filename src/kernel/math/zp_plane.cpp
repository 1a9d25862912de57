/*
 * Builds planes, intersects them, tests boxes against them, and clips polygons and triangles by
 * them. The clippers walk the edges in order, keep the vertices on the wanted side and insert a
 * point where an edge changes side, which preserves the winding. The two plane forms have opposite
 * signs of d, and the triangle clipper keeps the side its normals point to while the box test
 * keeps the other. To pass distance-form planes with outward normals to ClipTriangleByPlanes,
 * negate a, b and c and leave d as it is.
 */
#include "kernel/math/zp_plane.h"
#include "kernel/math/zp_matrix.h"

#include <cmath>

bool PlaneFromPoints(const Vector3& p0, const Vector3& p1, const Vector3& p2, Plane& out)
{
    // Swapping p1 and p2 flips the normal; Frustum::SetPerspective depends on this order for
    // outward normals.
    Vector3 n = Vec3Cross(p2 - p0, p1 - p0);
    if (Vec3Normalize(n) == 0.0f)
    {
        out = Plane();
        return false;
    }
    out = {n.x, n.y, n.z, -Vec3Dot(n, p0)};
    return true;
}

Plane PlaneFromPointNormal(const Vector3& point, const Vector3& normal)
{
    return {normal.x, normal.y, normal.z, -Vec3Dot(normal, point)};
}

bool MatrixReflect(Matrix4& out, const Plane& plane)
{
    out.SetIdentity();
    Vector3 n = plane.Normal();
    float length = Vec3Normalize(n);
    if (length == 0.0f)
        return false;
    // The normal was scaled to unit length, so d has to shrink by the same factor to describe the
    // same plane.
    const float d = plane.d / length;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out(r, c) -= 2.0f * n[r] * n[c];
    // For the plane y = 3, n is (0,1,0) and d is -3: element (1,1) becomes -1 and the y
    // translation 6, so a point at y = 1 goes to 5.
    out.SetRow(3, n * (-2.0f * d));
    return true;
}

bool IntersectThreePlanes(const Plane& a, const Plane& b, const Plane& c, Vector3& out)
{
    struct D3
    {
        double x, y, z;
    };
    auto cross = [](const D3& u, const D3& v) -> D3 {
        return {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    };
    auto dot = [](const D3& u, const D3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
    const D3 na{a.a, a.b, a.c}, nb{b.a, b.b, b.c}, nc{c.a, c.b, c.c};
    const D3 bc = cross(nb, nc), ca = cross(nc, na), ab = cross(na, nb);
    double det = dot(na, bc);
    if (det == 0.0)
        return false;
    double inv = 1.0 / det;
    // Each distance weights the cross product of the other two normals, and the determinant
    // divides the sum.
    D3 p{(a.d * bc.x + b.d * ca.x + c.d * ab.x) * inv, (a.d * bc.y + b.d * ca.y + c.d * ab.y) * inv,
         (a.d * bc.z + b.d * ca.z + c.d * ab.z) * inv};
    Vector3 result(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
    // Nearly parallel planes can give a point beyond float range, so the check comes before out is
    // written.
    if (!std::isfinite(result.x) || !std::isfinite(result.y) || !std::isfinite(result.z))
        return false;
    out = result;
    return true;
}

bool AabbInsidePlanes(const Plane* planes, uint32_t planeCount, const Vector3& centre, const Vector3& halfExtents)
{
    for (uint32_t i = 0; i < planeCount; ++i)
    {
        const Plane& p = planes[i];
        // The box's half width along the normal. A box that only touches the plane from outside is
        // kept, as the comparison is strict.
        float reach = std::fabs(p.a * halfExtents.x) + std::fabs(p.b * halfExtents.y) + std::fabs(p.c * halfExtents.z);
        if (p.a * centre.x + p.b * centre.y + p.c * centre.z > reach + p.d)
            return false;
    }
    return true;
}

namespace {
// sideSign +1 keeps coordinate >= value, -1 keeps coordinate <= value.
bool ClipPolygonAxis(Vector3*& poly, uint32_t& count, int axis, float value, float sideSign)
{
    if (count == 0 || axis < 0 || axis > 2)
        return false;
    // The input stays intact in front of the result, so chained clips use up more of the buffer
    // each time.
    Vector3* out = poly + count;
    uint32_t written = 0;
    int crossings = 0;
    bool inside = false;
    // Starting from the last vertex covers the closing edge.
    const Vector3* s = &poly[count - 1];
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector3& r = poly[i];
        float ds = ((*s)[axis] - value) * sideSign;
        float dr = (r[axis] - value) * sideSign;
        // Both signs must be strict: a vertex exactly on the boundary is then written once, as
        // itself, and not again as a crossing.
        if ((ds < 0.0f && dr > 0.0f) || (ds > 0.0f && dr < 0.0f))
        {
            // A convex polygon crosses at most twice. Stopping before a third point is written
            // also keeps the output within count + 2.
            if (++crossings > 2)
                return false;
            // Fraction of the way from s to r: distances 1 and -1 give 0.5.
            float b = ds / (ds - dr);
            out[written++] = (*s) * (1.0f - b) + r * b;
        }
        if (dr > 0.0f)
            inside = true;
        if (dr >= 0.0f)
            out[written++] = r;
        s = &r;
    }
    if (!inside || written < 3)
        return false;
    poly = out;
    count = written;
    return true;
}
} // namespace

bool ClipPolygonBelow(Vector3*& poly, uint32_t& count, int axis, float value)
{
    return ClipPolygonAxis(poly, count, axis, value, -1.0f);
}

bool ClipPolygonAbove(Vector3*& poly, uint32_t& count, int axis, float value)
{
    return ClipPolygonAxis(poly, count, axis, value, 1.0f);
}

uint32_t SplitPolygonByPlane(const Vector3* poly, uint32_t count, bool keepTouching, double tolerance,
                             const Plane& plane, Vector3* out)
{
    if (count < 3)
        return 0;
    auto distance = [&](const Vector3& p) {
        float dist = plane.a * p.x + plane.b * p.y + plane.c * p.z - plane.d;
        // Snapping to 0 makes a nearly touching vertex count as on the plane, so it is kept
        // unmoved and causes no sliver crossing. The out buffer must not overlap poly, since
        // inserted points would overwrite vertices still to be read.
        return std::fabs(static_cast<double>(dist)) <= tolerance ? 0.0f : dist;
    };
    uint32_t written = 0;
    int crossings = 0;
    bool behind = false;
    const Vector3* p = &poly[count - 1];
    float dp = distance(*p);
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector3& c = poly[i];
        float dc = distance(c);
        if (dc * dp < 0.0f)
        {
            if (++crossings > 2)
                return 0;
            out[written++] = *p + (c - *p) * (dp / (dp - dc));
        }
        if (dc <= 0.0f)
        {
            if (dc < 0.0f)
                behind = true;
            out[written++] = c;
        }
        p = &c;
        dp = dc;
    }
    if (!behind && !keepTouching)
        return 0;
    // With keepTouching the count can be below three: a triangle that meets the plane from the
    // front at one corner returns 1.
    return written;
}

namespace {
// The point where the edge from a vertex below the plane (da < 0) to one on or
// above it (db >= 0) meets the plane. Formed from the two distances rather than
// a normalised direction, so an edge lying along the plane cannot divide by 0.
Vector3 CrossingPoint(const Vector3& a, float da, const Vector3& b, float db)
{
    // Both callers pass the vertex below first, so triangles sharing an edge compute the same
    // point whatever their winding.
    float t = da / (da - db);
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return a + (b - a) * t;
}

uint32_t ClipTrianglesByPlane(const ClipTriangle* in, uint32_t count, const Plane& plane, ClipTriangle* out)
{
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector3* v = in[i].p;
        float d[3];
        int below = 0;
        bool broken = false;
        for (int k = 0; k < 3; ++k)
        {
            d[k] = plane.a * v[k].x + plane.b * v[k].y + plane.c * v[k].z + plane.d;
            // NaN fails the test below and would otherwise count as being on the kept side.
            broken |= std::isnan(d[k]);
            if (d[k] < 0.0f)
                ++below;
        }
        if (broken)
            continue;
        if (below == 0)
        {
            out[written++] = in[i];
            continue;
        }
        if (below == 3)
            continue;
        // Rotate so that the odd vertex (the one below, or the one kept) comes first.
        bool oneBelow = below == 1;
        int first = 0;
        for (int k = 0; k < 3; ++k)
            if ((d[k] >= 0.0f) != oneBelow)
                first = k;
        // Stepping cyclically from the odd vertex keeps the winding.
        int second = (first + 1) % 3, third = (first + 2) % 3;
        const Vector3 &a = v[first], &b = v[second], &c = v[third];
        if (oneBelow)
        {
            // The remaining quad ab, b, c, ac is cut along ab to c. Distances -1, 1 and 3 put ab
            // halfway along its edge and ac a quarter of the way.
            Vector3 ab = CrossingPoint(a, d[first], b, d[second]);
            Vector3 ac = CrossingPoint(a, d[first], c, d[third]);
            out[written++] = {{ab, b, c}};
            out[written++] = {{ab, c, ac}};
        }
        else
        {
            // If a lies exactly on the plane, both points fall on it and the fragment has zero
            // area.
            Vector3 ab = CrossingPoint(b, d[second], a, d[first]);
            Vector3 ac = CrossingPoint(c, d[third], a, d[first]);
            out[written++] = {{a, ab, ac}};
        }
    }
    return written;
}
} // namespace

uint32_t ClipTriangleByPlanes(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Plane planes[6],
                              const ClipTriangle** out)
{
    // Every plane at most doubles the fragments: six planes give at most 64.
    static thread_local ClipTriangle buffers[2][64];
    buffers[0][0] = {{p0, p1, p2}};
    uint32_t count = 1;
    int current = 0;
    for (int i = 0; i < 6 && count > 0; ++i)
    {
        // The two buffers swap roles for each plane, so input and output never overlap.
        count = ClipTrianglesByPlane(buffers[current], count, planes[i], buffers[1 - current]);
        current = 1 - current;
    }
    *out = buffers[current];
    return count;
}
