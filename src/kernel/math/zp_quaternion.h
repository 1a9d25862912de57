#pragma once
// Quaternion in the D3DXQUATERNION layout: vector part first, scalar last.
// The product a x b rotates by a first, then by b, like the matrices.

struct Vector3;
class Matrix4;

struct Quaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
};

// Rotation by angle (radians) about axis; a zero axis gives the identity.
Quaternion QuaternionRotationAxis(const Vector3& axis, float angle);
// Rotation a followed by rotation b.
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
// Unit length; a zero quaternion becomes the identity.
Quaternion QuaternionNormalize(const Quaternion& q);
// Spherical interpolation along the shorter arc, t in [0, 1].
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);
// The unit quaternion of the rotation part of m (m's upper 3x3 taken to be
// orthonormal); its w is never negative.
Quaternion QuaternionFromMatrix(const Matrix4& m);
