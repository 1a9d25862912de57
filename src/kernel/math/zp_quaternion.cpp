/*
 * Creates, combines, normalises and interpolates rotations held as quaternions, and extracts them
 * from matrices. The results follow the row-vector order of Matrix4, so a product here matches the
 * matrix product with the same operands. A quaternion and its negation describe the same rotation,
 * which the interpolation and the matrix conversion both use to choose a sign.
 */
#include "kernel/math/zp_quaternion.h"
#include "kernel/math/zp_matrix.h"

#include <cmath>

Quaternion QuaternionRotationAxis(const Vector3& axis, float angle)
{
    Vector3 n = Vec3Normalized(axis);
    if (n == Vector3())
        return {};
    // A quaternion stores half the angle: 90 degrees about Z gives (0, 0, 0.7071, 0.7071).
    float s = std::sin(angle * 0.5f);
    return {n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
}

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b)
{
    // Hamilton product b * a: with row vectors a's rotation comes first.
    return {b.w * a.x + a.w * b.x + (b.y * a.z - b.z * a.y),
            b.w * a.y + a.w * b.y + (b.z * a.x - b.x * a.z),
            b.w * a.z + a.w * b.z + (b.x * a.y - b.y * a.x),
            b.w * a.w - (b.x * a.x + b.y * a.y + b.z * a.z)};
}

Quaternion QuaternionNormalize(const Quaternion& q)
{
    float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // An overflowing length would make inv 0 and the result all zero, so it yields the identity,
    // as does NaN.
    if (!(length > 0.0f) || !std::isfinite(length))
        return {};
    float inv = 1.0f / length;
    return {q.x * inv, q.y * inv, q.z * inv, q.w * inv};
}

Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t)
{
    float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float sign = 1.0f;
    if (cosine < 0.0f)
    {
        // A negative cosine means the long way round; negating b's weight takes the shorter arc.
        cosine = -cosine;
        sign = -1.0f;
    }
    float wa = 1.0f - t;
    float wb = t;
    // Nearly equal rotations: the sine below would vanish, a straight blend is exact enough.
    if (cosine < 0.9999f)
    {
        // The cosine is below 0.9999 here, so acos stays in its domain even if rounding pushed the
        // dot product past 1.
        float angle = std::acos(cosine);
        float inv = 1.0f / std::sin(angle);
        wa = std::sin((1.0f - t) * angle) * inv;
        wb = std::sin(t * angle) * inv;
    }
    wb *= sign;
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

Quaternion QuaternionFromMatrix(const Matrix4& m)
{
    const float m00 = m(0, 0), m11 = m(1, 1), m22 = m(2, 2);
    Quaternion q;
    float trace = m00 + m11 + m22;
    // Divide by the largest of the four components to keep the result stable.
    if (trace > 0.0f)
    {
        // The trace equals 4w^2 - 1, so s is 4w, and each difference, such as 4xw, divides down to
        // one component.
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m(1, 2) - m(2, 1)) / s, (m(2, 0) - m(0, 2)) / s, (m(0, 1) - m(1, 0)) / s, 0.25f * s};
    }
    else if (m00 >= m11 && m00 >= m22)
    {
        // Here s is 4x. A half turn about X has diagonal (1, -1, -1), so s is 4 and q is (1, 0, 0,
        // 0). The floor keeps rounding from giving a negative root or a zero divisor.
        float s = std::sqrt(std::fmax(1.0f + m00 - m11 - m22, 1e-30f)) * 2.0f;
        q = {0.25f * s, (m(0, 1) + m(1, 0)) / s, (m(2, 0) + m(0, 2)) / s, (m(1, 2) - m(2, 1)) / s};
    }
    else if (m11 >= m22)
    {
        float s = std::sqrt(std::fmax(1.0f + m11 - m00 - m22, 1e-30f)) * 2.0f;
        q = {(m(0, 1) + m(1, 0)) / s, 0.25f * s, (m(1, 2) + m(2, 1)) / s, (m(2, 0) - m(0, 2)) / s};
    }
    else
    {
        float s = std::sqrt(std::fmax(1.0f + m22 - m00 - m11, 1e-30f)) * 2.0f;
        q = {(m(2, 0) + m(0, 2)) / s, (m(1, 2) + m(2, 1)) / s, 0.25f * s, (m(0, 1) - m(1, 0)) / s};
    }
    if (q.w < 0.0f)
        q = {-q.x, -q.y, -q.z, -q.w};
    return QuaternionNormalize(q);
}
