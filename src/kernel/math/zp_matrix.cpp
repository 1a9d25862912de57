/*
 * Builds and combines the rotation, view and projection matrices, and converts rotations to and
 * from Euler angles. Vectors are rows, so a basis image sits in a row, while the camera axes of a
 * view matrix sit in its columns. Each builder writes the complete matrix, which can then be
 * chained through MatrixMultiply or applied with the two Vec3Transform functions.
 */
#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_quaternion.h"

#include <cmath>
#include <cstring>
#include <utility>

static_assert(sizeof(Matrix4) == 64);
static_assert(sizeof(Quaternion) == 16);

Matrix4::Matrix4()
{
    SetIdentity();
}

void Matrix4::SetIdentity()
{
    std::memset(m, 0, sizeof(m));
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void Matrix4::Transpose3x3()
{
    std::swap(m[1], m[4]);
    std::swap(m[2], m[8]);
    std::swap(m[6], m[9]);
}

void Matrix4::InvertOrthonormal()
{
    // For row vectors the inverse translation is -t times the transposed rotation, which is -t
    // dotted with each original row. The rows must therefore be read before Transpose3x3 changes
    // them.
    Vector3 t = GetRow(3);
    Vector3 translation(-Vec3Dot(t, GetRow(0)), -Vec3Dot(t, GetRow(1)), -Vec3Dot(t, GetRow(2)));
    SetRow(3, translation);
    Transpose3x3();
}

void Matrix4::RotateX(float angle)
{
    // Starts as the identity, so only four elements need setting. The product turns m's
    // translation row as well as its axes. A positive angle carries +Y towards +Z.
    Matrix4 r;
    float c = std::cos(angle), s = std::sin(angle);
    r.m[5] = c;
    r.m[6] = s;
    r.m[9] = -s;
    r.m[10] = c;
    *this = MatrixMultiply(*this, r);
}

void Matrix4::RotateY(float angle)
{
    Matrix4 r;
    float c = std::cos(angle), s = std::sin(angle);
    // A positive angle carries +Z towards +X.
    r.m[0] = c;
    r.m[2] = -s;
    r.m[8] = s;
    r.m[10] = c;
    *this = MatrixMultiply(*this, r);
}

bool operator==(const Matrix4& a, const Matrix4& b)
{
    // Exact comparison without a tolerance: 0 equals -0, and a matrix holding a NaN is unequal
    // even to itself.
    for (int i = 0; i < 16; ++i)
        if (a.m[i] != b.m[i])
            return false;
    return true;
}

void MatrixMultiplyTo(const Matrix4& a, const Matrix4& b, Matrix4& out)
{
    // Each row of the product is a sum of b's rows, formed four columns at a
    // time; every element sums its four terms in the same order as written
    // out one by one.
    using Row = float __attribute__((vector_size(16)));
    Row rows[4];
    // Copied with memcpy because m is a plain float array with no promise of 16-byte alignment.
    std::memcpy(rows, b.m, sizeof rows);
    for (int r = 0; r < 4; ++r)
    {
        const float* ar = a.m + 4 * r;
        const Row product = ar[0] * rows[0] + ar[1] * rows[1] + ar[2] * rows[2] + ar[3] * rows[3];
        std::memcpy(out.m + 4 * r, &product, sizeof product);
    }
}

Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 out;
    MatrixMultiplyTo(a, b, out);
    return out;
}

void MatrixTranspose(Matrix4& m)
{
    // Starting at r + 1 visits each off-diagonal pair once; a full loop would swap every pair
    // back.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m.m[4 * r + c], m.m[4 * c + r]);
}

const Matrix4& IdentityMatrixStatic()
{
    static const Matrix4 identity;
    return identity;
}

Vector3 Vec3TransformPoint(const Vector3& p, const Matrix4& m)
{
    // There is no division by w, so this suits affine matrices and not the result of
    // PerspectiveFovLH.
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
            p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

Vector3 Vec3TransformDirection(const Vector3& v, const Matrix4& m)
{
    return {v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8],
            v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
            v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]};
}

bool MatrixLookAt(Matrix4& out, Vector3 eye, Vector3 target, Vector3 up)
{
    out.SetIdentity();
    Vector3 f = target - eye;
    float ff = Vec3Dot(f, f);
    // Written as a negation so that NaN fails too; a squared distance that overflows to infinity
    // is refused by the second test.
    if (!(ff > 0.0f) || !std::isfinite(ff))
    {
        out.SetRow(3, -eye);
        return false;
    }
    f *= 1.0f / std::sqrt(ff);

    // Removes the part of up that lies along f, leaving a vector at right angles to it. Nothing
    // remains when the two are parallel, hence the fallback below.
    Vector3 u = up - Vec3Dot(up, f) * f;
    float uu = Vec3Dot(u, u);
    if (uu != 0.0f && std::isfinite(uu))
        u *= 1.0f / std::sqrt(uu);
    else
    {
        u = Vec3AnyPerpendicular(f);
        Vec3Normalize(u);
    }

    // Up cross forward gives right in a left-handed system: (0,1,0) x (0,0,1) = (1,0,0).
    Vector3 r = Vec3Cross(u, f);
    float rr = Vec3Dot(r, r);
    if (rr != 0.0f)
    {
        r *= 1.0f / std::sqrt(rr);
        const Vector3 columns[3] = {r, u, f};
        for (int c = 0; c < 3; ++c)
        {
            out.m[c] = columns[c].x;
            out.m[4 + c] = columns[c].y;
            out.m[8 + c] = columns[c].z;
        }
    }
    for (int c = 0; c < 3; ++c)
    {
        // Reads the axes back from out, so the translation matches whatever rotation was stored.
        // With the eye at (0,0,-5) looking at the origin, m[14] is 5 and the origin lands at depth
        // 5.
        Vector3 column(out.m[c], out.m[4 + c], out.m[8 + c]);
        out.m[12 + c] = -Vec3Dot(eye, column);
    }
    return true;
}

bool PerspectiveFovLH(Matrix4& out, float fovY, float width, float height, float zNear, float zFar)
{
    if (!(fovY > 0.0f && fovY < ZP_PI) || !(width > 0.0f) || !(height > 0.0f) || !(zFar != zNear) ||
        !std::isfinite(width) || !std::isfinite(height))
    {
        out.SetIdentity();
        return false;
    }
    std::memset(out.m, 0, sizeof(out.m));
    float yScale = std::cos(fovY * 0.5f) / std::sin(fovY * 0.5f);
    out.m[5] = yScale;
    out.m[0] = yScale * height / width;
    out.m[10] = zFar / (zFar - zNear);
    // Copies view z into w, so the later divide by w gives perspective. With zNear 1 and zFar 5,
    // m[10] is 1.25 and m[14] is -1.25: z = 1 gives 0 and z = 5 gives (6.25 - 1.25) / 5 = 1.
    out.m[11] = 1.0f;
    out.m[14] = -zNear * zFar / (zFar - zNear);
    return true;
}

void MatrixFromEuler(Matrix4& out, float angleX, float angleY, float angleZ, float tx, float ty, float tz)
{
    float sx = std::sin(angleX), cx = std::cos(angleX);
    float sy = std::sin(angleY), cy = std::cos(angleY);
    float sz = std::sin(angleZ), cz = std::cos(angleZ);
    float* m = out.m;
    // The Z, X and Y rotations multiplied out. Element m[9] depends on angleX alone, which is what
    // lets EulerFromMatrix recover the pitch first.
    m[0] = sz * sy * sx + cz * cy;
    m[1] = sz * cx;
    m[2] = sz * cy * sx - cz * sy;
    m[3] = 0.0f;
    m[4] = cz * sy * sx - sz * cy;
    m[5] = cz * cx;
    m[6] = cz * cy * sx + sz * sy;
    m[7] = 0.0f;
    m[8] = sy * cx;
    m[9] = -sx;
    m[10] = cy * cx;
    m[11] = 0.0f;
    m[12] = tx;
    m[13] = ty;
    m[14] = tz;
    m[15] = 1.0f;
}

void MatrixFromEulerVec(const Vector3& angles, Matrix4& out)
{
    MatrixFromEuler(out, angles.x, angles.y, angles.z, 0.0f, 0.0f, 0.0f);
}

void MatrixFromEulerAngles(Matrix4& out, float angleX, float angleY, float angleZ)
{
    MatrixFromEuler(out, angleX, angleY, angleZ, 0.0f, 0.0f, 0.0f);
}

void EulerFromMatrix(const Matrix4& m, Vector3& angles)
{
    // Rounding can push m21 just past +-1, where asin has no answer.
    double m21 = static_cast<double>(m(2, 1));
    double s = std::asin(m21 > 1.0 ? 1.0 : (m21 < -1.0 ? -1.0 : m21));
    // Near a quarter-turn pitch the cosine of x vanishes, and the elements used by the general
    // case are mostly rounding noise. Only the sum or difference of y and z can still be read,
    // from the first row: angles (pi/2, 0.2, 0.5) come back as (pi/2, 0, 0.3).
    if (s >= ZP_EULER_PITCH_LIMIT)
        angles = {static_cast<float>(-s), 0.0f, -std::atan2(m(0, 2), m(0, 0))};
    else if (s <= -ZP_EULER_PITCH_LIMIT)
        angles = {static_cast<float>(-s), 0.0f, std::atan2(m(0, 2), m(0, 0))};
    else
        angles = {static_cast<float>(-s), -std::atan2(-m(2, 0), m(2, 2)), -std::atan2(-m(0, 1), m(1, 1))};
}

void MatrixFromQuaternion(Matrix4& out, const Quaternion& q)
{
    float* m = out.m;
    // The diagonal relies on unit length; any other length mixes scale into the rotation. For q =
    // (0, 0, 0.7071, 0.7071), m[1] is 1 and m[0] is 0, so +X turns to +Y.
    m[0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    m[1] = 2.0f * (q.x * q.y + q.z * q.w);
    m[2] = 2.0f * (q.x * q.z - q.y * q.w);
    m[3] = 0.0f;
    m[4] = 2.0f * (q.x * q.y - q.z * q.w);
    m[5] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    m[6] = 2.0f * (q.y * q.z + q.x * q.w);
    m[7] = 0.0f;
    m[8] = 2.0f * (q.x * q.z + q.y * q.w);
    m[9] = 2.0f * (q.y * q.z - q.x * q.w);
    m[10] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}
