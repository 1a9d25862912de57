#include "mesh/zp_height_grid.h"

#include <algorithm>
#include <cmath>

namespace {

Vector3 Corner(const HeightGrid& grid, uint32_t i, uint32_t k)
{
    const float* p = grid.points + 3 * (size_t(i) + size_t(k) * (size_t(grid.width) + 1));
    return Vector3(p[0], p[1], p[2]);
}

// The height at (x, z) of the plane through a, b and c; the plane's y
// when it stands upright (no height at all) is a's.
float PlaneHeight(const Vector3& a, const Vector3& b, const Vector3& c, float x, float z)
{
    const Vector3 n = Vec3Cross(b - a, c - a);
    if (std::fabs(n.y) < 1e-12f)
        return a.y;
    return a.y - (n.x * (x - a.x) + n.z * (z - a.z)) / n.y;
}

float TurningAngle(const Vector3& previous, const Vector3& at, const Vector3& next)
{
    Vector3 out = next - at, in = at - previous;
    const float lo = Vec3Length(out), li = Vec3Length(in);
    if (lo == 0.0f || li == 0.0f)
        return 0.0f;
    return std::acos(std::clamp(Vec3Dot(out, in) / (lo * li), -1.0f, 1.0f));
}

} // namespace

bool HeightGridLift(const HeightGrid& grid, float x, float z, uint32_t limitX, uint32_t limitZ, float& lift)
{
    lift = 0.0f;
    if (!grid.points || !(grid.cell > 0.0f) || !(x >= 0.0f) || !(z >= 0.0f))
        return false;
    const float fx = x / grid.cell, fz = z / grid.cell;
    if (!(fx < float(limitX)) || !(fz < float(limitZ)))
        return false;
    const uint32_t ix = uint32_t(fx), iz = uint32_t(fz);
    if (ix >= limitX || iz >= limitZ || ix >= grid.width || iz >= grid.height)
        return false;
    const Vector3 a = Corner(grid, ix, iz + 1), b = Corner(grid, ix + 1, iz);
    const bool nearHalf = (fx - float(ix)) + (fz - float(iz)) <= 1.0f;
    const Vector3 c = nearHalf ? Corner(grid, ix, iz) : Corner(grid, ix + 1, iz + 1);
    lift = PlaneHeight(a, b, c, x, z);
    return true;
}

void AngleWeightedNormals(const std::vector<Vector3>& positions, const uint32_t* indices, size_t indexCount,
                          std::vector<Vector3>& normals)
{
    normals.assign(positions.size(), Vector3());
    for (size_t t = 0; t + 2 < indexCount; t += 3)
    {
        const uint32_t v[3] = {indices[t], indices[t + 1], indices[t + 2]};
        if (v[0] >= positions.size() || v[1] >= positions.size() || v[2] >= positions.size())
            continue;
        const Vector3& p0 = positions[v[0]];
        const Vector3& p1 = positions[v[1]];
        const Vector3& p2 = positions[v[2]];
        Vector3 face = Vec3Cross(p1 - p0, p2 - p0);
        const float length = Vec3Length(face);
        if (length > 0.0f)
            face = face * (1.0f / length);
        normals[v[0]] = normals[v[0]] + face * TurningAngle(p2, p0, p1);
        normals[v[1]] = normals[v[1]] + face * TurningAngle(p0, p1, p2);
        normals[v[2]] = normals[v[2]] + face * TurningAngle(p1, p2, p0);
    }
    for (Vector3& n : normals)
    {
        const float length = Vec3Length(n);
        if (length > 0.0f)
            n = n * (1.0f / length);
    }
}
