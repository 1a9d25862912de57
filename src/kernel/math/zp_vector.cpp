/*
 * Length and direction helpers for Vector3; Vec3Normalize reports a vector it cannot scale by
 * returning 0, and Vec3Normalized relies on that.
 */
#include "kernel/math/zp_vector.h"

#include <cmath>

// Handed to the device and to other code as it stands.
static_assert(sizeof(Vector3) == 12);

float Vec3Length(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Vec3Normalize(Vector3& v)
{
    float length = Vec3Length(v);
    // The negated comparison catches NaN as well as zero; isfinite catches squares that overflow.
    if (!(length > 0.0f) || !std::isfinite(length))
        return 0.0f;
    v *= 1.0f / length;
    return length;
}

Vector3 Vec3Normalized(const Vector3& v)
{
    Vector3 copy = v;
    if (Vec3Normalize(copy) == 0.0f)
        return {};
    return copy;
}

Vector3 Vec3AnyPerpendicular(const Vector3& v)
{
    float ax = std::fabs(v.x);
    float ay = std::fabs(v.y);
    float az = std::fabs(v.z);
    // Leaving out the smallest component keeps the two larger: (1, 2, 3) gives (0, 3, -2), whose
    // dot product with it is 0.
    if (ax <= ay && ax <= az)
        return {0.0f, v.z, -v.y};
    if (ay <= ax && ay <= az)
        return {-v.z, 0.0f, v.x};
    return {v.y, -v.x, 0.0f};
}
