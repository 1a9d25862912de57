#pragma once
// 4x4 matrix in the Direct3D layout: row-major, row vectors (p' = p x M), the
// translation in the fourth row, A x B applies A first, left-handed view space
// (+X right, +Y up, the camera looking along +Z).

#include "kernel/math/zp_vector.h"

struct Plane;
struct Quaternion;

class Matrix4
{
public:
    // Element m(r, c) is m[4r + c].
    float m[16];

    Matrix4();  // the identity
    Matrix4(const Matrix4& other) = default;
    Matrix4& operator=(const Matrix4& other) = default;

    float& operator()(int r, int c) { return m[4 * r + c]; }
    float operator()(int r, int c) const { return m[4 * r + c]; }

    Vector3 GetRow(int r) const { return {m[4 * r], m[4 * r + 1], m[4 * r + 2]}; }
    void SetRow(int r, const Vector3& v) { m[4 * r] = v.x; m[4 * r + 1] = v.y; m[4 * r + 2] = v.z; }

    void SetIdentity();
    // Swaps m01/m10, m02/m20, m12/m21 only.
    void Transpose3x3();
    // Inverse of a rotation-plus-translation matrix; undefined for matrices
    // with scale or shear. The fourth column is left as it is.
    void InvertOrthonormal();
    // m = m x (rotation about X or Y by angle): the rotation applies after m.
    void RotateX(float angle);
    void RotateY(float angle);
};

bool operator==(const Matrix4& a, const Matrix4& b);

// a x b, formed in a temporary: a or b may be the variable that receives it.
Matrix4 MatrixMultiply(const Matrix4& a, const Matrix4& b);
// out = a x b written in place; out must be neither a nor b.
void MatrixMultiplyTo(const Matrix4& a, const Matrix4& b, Matrix4& out);
void MatrixTranspose(Matrix4& m);
// One shared identity, built on the first call.
const Matrix4& IdentityMatrixStatic();

// p x M with w = 1, the fourth column ignored.
Vector3 Vec3TransformPoint(const Vector3& p, const Matrix4& m);
// p x M without the translation row.
Vector3 Vec3TransformDirection(const Vector3& v, const Matrix4& m);

// Left-handed view matrix. False when eye equals target (or the two are too
// far apart to measure): out is then the translation by -eye. An up parallel
// to the view direction is replaced by a perpendicular of that direction.
bool MatrixLookAt(Matrix4& out, Vector3 eye, Vector3 target, Vector3 up);
// Left-handed field-of-view projection, aspect width / height; depth 0 at
// zNear, 1 at zFar. False, with out the identity, when fovY is not in (0, pi),
// width or height is not positive, or zNear equals zFar.
bool PerspectiveFovLH(Matrix4& out, float fovY, float width, float height, float zNear, float zFar);

// (rotation about Z by az) x (about X by ax) x (about Y by ay): roll, then
// pitch, then yaw, with the translation in the fourth row.
void MatrixFromEuler(Matrix4& out, float angleX, float angleY, float angleZ, float tx, float ty, float tz);
void MatrixFromEulerVec(const Vector3& angles, Matrix4& out);
void MatrixFromEulerAngles(Matrix4& out, float angleX, float angleY, float angleZ);
// The angle triple that MatrixFromEuler turns back into m's rotation: x in
// [-pi/2, pi/2]; at a pitch of +-pi/2 y is 0 and the whole turn about the view
// axis goes into z.
void EulerFromMatrix(const Matrix4& m, Vector3& angles);
// Mirror image through an offset-form plane (n.p + d = 0; the normal need not
// be unit length). A zero normal gives the identity and false.
bool MatrixReflect(Matrix4& out, const Plane& plane);
// Rotation of a unit quaternion (not normalised here), zero translation.
void MatrixFromQuaternion(Matrix4& out, const Quaternion& q);
