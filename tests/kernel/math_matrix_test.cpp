/*
 * Checks matrix and quaternion functions against hand-computed values, against each other and
 * against their own inverses. Points are row vectors, so a translation sits in row 3 and the left
 * operand of a product acts first; the expected signs and orders depend on that. Two small
 * builders give references for the Euler and quaternion rotations, and one table of angle triples
 * feeds the composition and round-trip tests. Where a call reports failure, the matrix it leaves
 * behind is checked as well as the result.
 */
#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_quaternion.h"
#include "math_test_util.h"

#include <cmath>

namespace {
// Relies on a default-constructed Matrix4 being the identity, so only the move has to be filled
// in.
Matrix4 Translation(float x, float y, float z)
{
    Matrix4 m;
    m.SetRow(3, {x, y, z});
    return m;
}

// Row 0 is the image of +X, (cos a, sin a, 0). At a quarter turn that is (0, 1, 0), so a positive
// angle turns +X towards +Y.
Matrix4 RotationZ(float a)
{
    Matrix4 m;
    m(0, 0) = std::cos(a);
    m(0, 1) = std::sin(a);
    m(1, 0) = -std::sin(a);
    m(1, 1) = std::cos(a);
    return m;
}

// Angle triples with |x| < pi/2 and y, z in (-pi, pi]. The float nearest pi
// lies above pi, so the top of the range is written as the float just below.
const float kAlmostPi = 3.1415925f;
// Inside these ranges a rotation has one Euler triple, which EulerRoundTrip needs to get its input
// back. Values of y and z beyond a quarter turn, such as 3.0 and -3.0, catch an angle recovered in
// the wrong quadrant.
const Vector3 kAngles[] = {
    {0, 0, 0},           {0.3f, -1.2f, 2.5f},       {-1.4f, 3.0f, -3.0f},    {1.5f, 0.1f, 0.2f},
    {-0.7f, -2.9f, 0.9f}, {0.01f, kAlmostPi, -0.5f}, {1.2f, 1.7f, kAlmostPi},
};

// Covers the 3x3 part only and ignores the translation. The dot products alone would accept a
// mirror such as diag(1, 1, -1); its triple product is -1, so the last check rejects it.
void ExpectOrthonormal(const Matrix4& m)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(Vec3Dot(m.GetRow(i), m.GetRow(j)), i == j ? 1.0f : 0.0f, 1e-5f) << i << " " << j;
    // Same handedness as the world: no mirror.
    EXPECT_NEAR(Vec3Dot(Vec3Cross(m.GetRow(0), m.GetRow(1)), m.GetRow(2)), 1.0f, 1e-5f);
}
} // namespace

TEST(Matrix, ProductAppliesLeftOperandFirst)
{
    // Move by (1, 2, 3), then turn a quarter about Z: +X goes to +Y.
    Matrix4 m = MatrixMultiply(Translation(1, 2, 3), RotationZ(ZP_PI / 2));
    // The origin moves to (1, 2, 3), then the quarter turn maps (x, y) to (-y, x), giving (-2, 1,
    // 3).
    EXPECT_TRUE(VecNear(Vec3TransformPoint({0, 0, 0}, m), {-2, 1, 3}));
    Matrix4 n = MatrixMultiply(RotationZ(ZP_PI / 2), Translation(1, 2, 3));
    // With the operands swapped, (1, 0, 0) first turns to (0, 1, 0) and then moves to (1, 3, 3).
    EXPECT_TRUE(VecNear(Vec3TransformPoint({1, 0, 0}, n), {1, 3, 3}));
}

// Assigning a product back over either of its operands must give exactly the matrix that
// MatrixMultiplyTo writes to a separate one.
TEST(Matrix, MultiplyMayWriteIntoAnOperand)
{
    Matrix4 a, b, expected;
    MatrixFromEuler(a, 0.3f, -0.4f, 1.1f, 5, 6, 7);
    MatrixFromEuler(b, -1.0f, 0.2f, 0.5f, -1, 2, -3);
    MatrixMultiplyTo(a, b, expected);
    // Work on copies: the element check at the end still needs the original a and b.
    Matrix4 left = a;
    left = MatrixMultiply(left, b);
    EXPECT_EQ(left, expected);
    Matrix4 right = b;
    right = MatrixMultiply(a, right);
    EXPECT_EQ(right, expected);
    // Element check against the definition: m(r, c) = sum a(r, k) b(k, c).
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a(r, k) * b(k, c);
            EXPECT_NEAR(expected(r, c), sum, 1e-5f);
        }
}

// Sixteen different values make any misplaced element visible. The full transpose swaps
// everything, while the 3x3 one must leave the last row and last column where they were.
TEST(Matrix, TransposeAndTranspose3x3)
{
    Matrix4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = static_cast<float>(i);
    Matrix4 t = m;
    MatrixTranspose(t);
    Matrix4 u = m;
    u.Transpose3x3();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(t(r, c), m(c, r));
            EXPECT_EQ(u(r, c), r < 3 && c < 3 ? m(c, r) : m(r, c));
        }
}

// Comparing addresses shows that both calls return the same object, not two equal copies.
TEST(Matrix, IdentityStaticIsSharedIdentity)
{
    EXPECT_EQ(&IdentityMatrixStatic(), &IdentityMatrixStatic());
    // The values are spelled out so that this check doesn't rest on the default constructor.
    EXPECT_EQ(IdentityMatrixStatic(), MatrixFromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

TEST(Matrix, EulerMatrixMovesPointsAndDirections)
{
    struct Case
    {
        Vector3 angles, translation, in;
        bool point;
        Vector3 out;
    };
    const float h = ZP_PI / 2;
    // A direction ignores the translation, a point takes it. In the last row (1, 0, 0) turns to
    // (0, 0, -1) and then moves to (10, 0, -1); moving first would give (0, 0, -11).
    const Case cases[] = {
        {{0, 0, 0}, {1, 2, 3}, {0, 0, 0}, true, {1, 2, 3}},
        {{0, h, 0}, {0, 0, 0}, {1, 0, 0}, false, {0, 0, -1}},  // yaw turns +Z towards +X
        {{0, h, 0}, {0, 0, 0}, {0, 0, 1}, false, {1, 0, 0}},
        {{h, 0, 0}, {0, 0, 0}, {0, 1, 0}, false, {0, 0, 1}},   // pitch turns +Y towards +Z
        {{0, 0, h}, {0, 0, 0}, {1, 0, 0}, false, {0, 1, 0}},   // roll turns +X towards +Y
        {{0, h, 0}, {10, 0, 0}, {1, 0, 0}, true, {10, 0, -1}}, // rotation first, then the move
    };
    for (const Case& c : cases)
    {
        Matrix4 m;
        MatrixFromEuler(m, c.angles.x, c.angles.y, c.angles.z, c.translation.x, c.translation.y, c.translation.z);
        Vector3 out = c.point ? Vec3TransformPoint(c.in, m) : Vec3TransformDirection(c.in, m);
        EXPECT_TRUE(VecNear(out, c.out)) << c.angles.x << " " << c.angles.y << " " << c.angles.z;
    }
}

// The arguments come as x, y, z but the turns act in the order z, x, y. RotateX and RotateY append
// their turn to what the matrix already does, so the calls below stand in the order of
// application.
TEST(Matrix, EulerMatrixIsRollThenPitchThenYaw)
{
    for (const Vector3& a : kAngles)
    {
        Matrix4 composed = RotationZ(a.z);
        composed.RotateX(a.x);
        composed.RotateY(a.y);
        Matrix4 built;
        MatrixFromEulerAngles(built, a.x, a.y, a.z);
        EXPECT_TRUE(MatNear(built, composed)) << a.x << " " << a.y << " " << a.z;
        Matrix4 fromVec;
        MatrixFromEulerVec(a, fromVec);
        // Exact comparison: the vector form must produce the same values as the three-float form,
        // not merely close ones.
        EXPECT_EQ(fromVec, built);
    }
}

// Starting from a translation tells the two orders apart. A turn applied before the move would
// leave the origin at (1, 0, 0); applied after it, the moved point swings round to (0, 0, -1).
TEST(Matrix, RotationsApplyAfterTheMatrix)
{
    Matrix4 m = Translation(1, 0, 0);
    m.RotateY(ZP_PI / 2);
    EXPECT_TRUE(VecNear(Vec3TransformPoint({0, 0, 0}, m), {0, 0, -1}));
    Matrix4 n = Translation(0, 1, 0);
    n.RotateX(ZP_PI / 2);
    EXPECT_TRUE(VecNear(Vec3TransformPoint({0, 0, 0}, n), {0, 0, 1}));
}

TEST(Matrix, EulerRoundTrip)
{
    for (const Vector3& a : kAngles)
    {
        Matrix4 m;
        MatrixFromEulerVec(a, m);
        Vector3 back;
        EulerFromMatrix(m, back);
        // At pitch 1.5 the cosine is only about 0.07, so a small rounding error in the sine
        // becomes a roughly fourteen times larger error in the angle. The tolerance leaves room
        // for that.
        EXPECT_TRUE(VecNear(back, a, 2e-4f)) << a.x << " " << a.y << " " << a.z;
    }
}

// With pitch at a quarter turn, yaw and roll turn about the same line, so only their difference or
// sum can be recovered. Yaw 0.3 and roll 0.5 come back as yaw 0 with roll 0.2 for pitch up to
// +pi/2, or 0.8 for -pi/2.
TEST(Matrix, EulerAtStraightPitchPutsTheWholeTurnIntoRoll)
{
    struct Case
    {
        float pitch, yaw, roll;
        float expectedRoll;
    };
    const Case cases[] = {
        {ZP_PI / 2, 0.3f, 0.5f, 0.5f - 0.3f},   // m21 = -1
        {-ZP_PI / 2, 0.3f, 0.5f, 0.5f + 0.3f},  // m21 = +1
    };
    for (const Case& c : cases)
    {
        Matrix4 m;
        MatrixFromEulerAngles(m, c.pitch, c.yaw, c.roll);
        Vector3 back;
        EulerFromMatrix(m, back);
        EXPECT_NEAR(back.x, c.pitch, 1e-6f);
        EXPECT_EQ(back.y, 0.0f);
        EXPECT_NEAR(back.z, c.expectedRoll, 1e-5f);
        // The triple differs from the one put in, so the proof that nothing was lost is that it
        // rebuilds the same matrix.
        Matrix4 rebuilt;
        MatrixFromEulerVec(back, rebuilt);
        EXPECT_TRUE(MatNear(rebuilt, m, 1e-5f));
    }
    // Rounding past +-1 in m21 must not turn into NaN.
    Matrix4 m;
    // The literal rounds to the next float beyond -1, where an arcsine is no longer defined.
    m(2, 1) = -1.0000001f;
    Vector3 back;
    EulerFromMatrix(m, back);
    EXPECT_NEAR(back.x, ZP_PI / 2, 1e-6f);
    EXPECT_FALSE(std::isnan(back.z));
}

TEST(Matrix, InvertOrthonormalUndoesEulerMatrix)
{
    for (const Vector3& a : kAngles)
    {
        Matrix4 m;
        // The translation is nonzero even for the zero triple, (0, -4, 1), so the inverse has to
        // undo a move in every round.
        MatrixFromEuler(m, a.x, a.y, a.z, 3.0f * a.x, -4.0f, a.z + 1.0f);
        // InvertOrthonormal works in place, so m is kept for the products, which are tested from
        // both sides.
        Matrix4 inv = m;
        inv.InvertOrthonormal();
        EXPECT_TRUE(MatNear(MatrixMultiply(inv, m), Matrix4(), 1e-5f));
        EXPECT_TRUE(MatNear(MatrixMultiply(m, inv), Matrix4(), 1e-5f));
    }
}

TEST(Matrix, LookAtMatchesHandComputedMatrices)
{
    struct Case
    {
        Vector3 eye, target, up;
        // In row order. The view axes stand in the columns, and the last row holds minus the dot
        // product of each axis with the eye: for eye (2, 3, 4) and view X = (0, 0, -1) the first
        // entry is 4.
        float expected[16];
    };
    const float r = std::sqrt(0.5f);
    const Case cases[] = {
        // Looking down +Z from -5: a pure move.
        {{0, 0, -5}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1}},
        // Looking along +X from (2, 3, 4): world +X is view +Z, world +Z is view -X.
        {{2, 3, 4}, {3, 3, 4}, {0, 1, 0}, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 4, -3, -2, 1}},
        // Up tilted in the view plane rolls the view.
        {{0, 0, 0}, {0, 0, 1}, {1, 1, 0}, {r, r, 0, 0, -r, r, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // An up that leans towards the view direction is straightened.
        {{0, 0, 0}, {0, 0, 2}, {0, 1, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        Matrix4 m;
        EXPECT_TRUE(MatrixLookAt(m, c.eye, c.target, c.up));
        EXPECT_TRUE(MatNear(m, MatrixFromRows(c.expected), 1e-6f)) << c.eye.x << " " << c.target.x;
        EXPECT_TRUE(VecNear(Vec3TransformPoint(c.eye, m), {0, 0, 0}));
    }
}

TEST(Matrix, LookAtAgreesWithTheCrossProductForm)
{
    // zaxis = normalize(target - eye), xaxis = normalize(up x zaxis), yaxis = zaxis x xaxis.
    const Vector3 eye(3, -2, 7), target(-1, 4, 0.5f), up(0.2f, 1, -0.3f);
    Vector3 z = Vec3Normalized(target - eye);
    Vector3 x = Vec3Normalized(Vec3Cross(up, z));
    // z and x are unit length and perpendicular, so their cross product needs no normalising.
    Vector3 y = Vec3Cross(z, x);
    const float expected[16] = {x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0,
                                -Vec3Dot(x, eye), -Vec3Dot(y, eye), -Vec3Dot(z, eye), 1};
    Matrix4 m;
    ASSERT_TRUE(MatrixLookAt(m, eye, target, up));
    EXPECT_TRUE(MatNear(m, MatrixFromRows(expected), 1e-5f));
}

TEST(Matrix, LookAtDegenerateInputs)
{
    Matrix4 m;
    EXPECT_FALSE(MatrixLookAt(m, {1, 2, 3}, {1, 2, 3}, {0, 1, 0}));
    // With eye and target equal there is no view direction. The call reports failure but still
    // writes a usable matrix, the plain move by minus the eye.
    EXPECT_EQ(m, MatrixFromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}));

    // Up parallel to the view direction, or no up at all: still orthonormal.
    const Vector3 ups[] = {{0, 1, 0}, {0, -3, 0}, {0, 0, 0}};
    for (const Vector3& up : ups)
    {
        // The roll is arbitrary here, so no exact matrix is expected. What must hold is success,
        // orthonormal axes, and the target straight ahead at its distance, 6 - 1 = 5.
        ASSERT_TRUE(MatrixLookAt(m, {0, 1, 0}, {0, 6, 0}, up));
        ExpectOrthonormal(m);
        EXPECT_TRUE(VecNear(Vec3TransformPoint({0, 6, 0}, m), {0, 0, 5}));
    }
}

TEST(Matrix, PerspectiveFovLHMatchesHandComputedMatrix)
{
    Matrix4 m;
    ASSERT_TRUE(PerspectiveFovLH(m, ZP_PI / 2, 800, 600, 1, 100));
    // The angle is vertical: cot(45 degrees) = 1 scales y, and 600 / 800 = 0.75 scales x. Depth
    // uses far / (far - near) = 100 / 99, and the 1 in the fourth column copies view z into w.
    const float expected[16] = {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 100.0f / 99.0f, 1, 0, 0, -100.0f / 99.0f, 0};
    EXPECT_TRUE(MatNear(m, MatrixFromRows(expected), 1e-6f));

    // Depth after the divide by w: 0 at near, 1 at far.
    for (float z : {1.0f, 100.0f, 10.0f})
    {
        float zc = z * m(2, 2) + m(3, 2);
        float w = z * m(2, 3);
        // Depth isn't linear in z: z = 10 already gives 900 / 990, about 0.909.
        float expectedDepth = (z - 1.0f) * 100.0f / (99.0f * z);
        EXPECT_NEAR(zc / w, expectedDepth, 1e-6f) << z;
    }
}

TEST(Matrix, PerspectiveFovLHRefusesDegenerateParameters)
{
    struct Case
    {
        float fov, width, height, zNear, zFar;
    };
    // Each row breaks one rule. The NaN row matters because every ordered comparison with NaN is
    // false, so a test such as fov <= 0 alone would let it through.
    const Case cases[] = {
        {0, 800, 600, 1, 100}, {ZP_PI, 800, 600, 1, 100}, {1, 0, 600, 1, 100},
        {1, 800, -1, 1, 100},  {1, 800, 600, 5, 5},       {std::nanf(""), 800, 600, 1, 100},
    };
    for (const Case& c : cases)
    {
        Matrix4 m;
        // Dirty the matrix first, so the identity found afterwards must have been written by the
        // refusing call.
        m.m[3] = 9;
        EXPECT_FALSE(PerspectiveFovLH(m, c.fov, c.width, c.height, c.zNear, c.zFar));
        EXPECT_EQ(m, Matrix4());
    }
}

TEST(Quaternion, MatrixOfAxisRotationIsTheElementaryRotation)
{
    const float a = 0.7f;
    Matrix4 fromQ, expected;
    MatrixFromQuaternion(fromQ, QuaternionRotationAxis({1, 0, 0}, a));
    MatrixFromEulerAngles(expected, a, 0, 0);
    EXPECT_TRUE(MatNear(fromQ, expected));
    // An axis of length 2 must give the same turn as a unit one.
    MatrixFromQuaternion(fromQ, QuaternionRotationAxis({0, 2, 0}, a));
    MatrixFromEulerAngles(expected, 0, a, 0);
    EXPECT_TRUE(MatNear(fromQ, expected));
    MatrixFromQuaternion(fromQ, QuaternionRotationAxis({0, 0, 1}, a));
    EXPECT_TRUE(MatNear(fromQ, RotationZ(a)));
    // A zero axis gives no rotation.
    MatrixFromQuaternion(fromQ, QuaternionRotationAxis({0, 0, 0}, a));
    EXPECT_EQ(fromQ, Matrix4());
}

TEST(Quaternion, ProductMatchesMatrixProductAndMatrixRoundTrips)
{
    for (const Vector3& a : kAngles)
    {
        // The fixed 1 and 2 in the axes keep them from being zero for any row of the table.
        Quaternion qa = QuaternionRotationAxis({a.x, 1.0f, a.z}, a.y);
        Quaternion qb = QuaternionRotationAxis({-a.z, a.x, 2.0f}, 0.4f + a.x);
        Matrix4 ma, mb, mab;
        MatrixFromQuaternion(ma, qa);
        MatrixFromQuaternion(mb, qb);
        // Quaternion products follow the matrix order: qa turns first, then qb.
        MatrixFromQuaternion(mab, QuaternionMultiply(qa, qb));
        EXPECT_TRUE(MatNear(mab, MatrixMultiply(ma, mb)));

        Matrix4 euler;
        MatrixFromEulerVec(a, euler);
        Quaternion q = QuaternionFromMatrix(euler);
        Matrix4 back;
        MatrixFromQuaternion(back, q);
        EXPECT_TRUE(MatNear(back, euler, 2e-5f)) << a.x << " " << a.y << " " << a.z;
        // q and -q describe the same rotation; the conversion returns the one whose w is not
        // negative.
        EXPECT_GE(q.w, 0.0f);
    }
}

TEST(Quaternion, SlerpHitsEndsAndMiddle)
{
    Quaternion a = QuaternionRotationAxis({0, 1, 0}, 0.2f);
    Quaternion b = QuaternionRotationAxis({0, 1, 0}, 1.4f);
    Quaternion mid = QuaternionSlerp(a, b, 0.5f);
    // Both ends share an axis, so the middle is simply the mean angle, (0.2 + 1.4) / 2 = 0.8.
    Quaternion expected = QuaternionRotationAxis({0, 1, 0}, 0.8f);
    EXPECT_NEAR(mid.y, expected.y, 1e-6f);
    EXPECT_NEAR(mid.w, expected.w, 1e-6f);
    // The shorter arc: b given with the opposite sign is the same rotation.
    Quaternion negB(-b.x, -b.y, -b.z, -b.w);
    // Without choosing the shorter arc, the middle would have |y| = cos 0.4, about 0.92, where sin
    // 0.4, about 0.39, is expected. Absolute values are compared because either sign is the same
    // rotation.
    Quaternion alt = QuaternionSlerp(a, negB, 0.5f);
    EXPECT_NEAR(std::fabs(alt.y), expected.y, 1e-6f);
    EXPECT_NEAR(std::fabs(alt.w), expected.w, 1e-6f);
    Quaternion end = QuaternionSlerp(a, b, 1.0f);
    EXPECT_NEAR(end.y, b.y, 1e-6f);
}
