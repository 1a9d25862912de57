/*
 * Checks the vector and angle helpers, mostly through tables of inputs and expected results. The
 * tables lean on inputs where a plain formula breaks down: zero length, underflow, NaN, infinity,
 * ties and the exact ends of a range. The angle functions differ in the ends they keep:
 * WrapAngle2Pi can return both 0 and 2 pi, WrapAngles2Pi stays in [0, 2 pi) and NormalizeAngle in
 * (-pi, pi].
 */
#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_vector.h"
#include "math_test_util.h"

#include <climits>
#include <cmath>
#include <limits>

namespace {
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST(Vector, NormalizeReturnsFormerLengthAndLeavesZeroAlone)
{
    struct Case
    {
        Vector3 in;
        float length;
        Vector3 out;
    };
    // A length of 0 doubles as the mark for "not normalized". 1e-30 squares to 1e-60, far below
    // the smallest float, and an infinite component is reported as 0 as well.
    const Case cases[] = {
        {{0, 0, 0}, 0.0f, {}},
        {{3, 0, 4}, 5.0f, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, 2.0f, {0, -1, 0}},
        {{1e-30f, 0, 0}, 0.0f, {}},  // the squared length underflows
        {{kInf, 0, 0}, 0.0f, {}},
    };
    for (const Case& c : cases)
    {
        Vector3 v = c.in;
        EXPECT_FLOAT_EQ(Vec3Normalize(v), c.length) << c.in.x;
        if (c.length == 0.0f)
        {
            EXPECT_EQ(v, c.in) << c.in.x;  // left exactly as it was
        }
        else
        {
            EXPECT_TRUE(VecNear(v, c.out, 1e-6f)) << c.in.x;
        }
    }
}

TEST(Vector, NormalizedOfZeroOrBrokenVectorIsZeroNotNaN)
{
    EXPECT_EQ(Vec3Normalized({0, 0, 0}), Vector3(0, 0, 0));
    EXPECT_EQ(Vec3Normalized({kNaN, 1, 0}), Vector3(0, 0, 0));
    EXPECT_TRUE(VecNear(Vec3Normalized({0, 0, -7}), {0, 0, -1}));
}

TEST(Vector, AnyPerpendicularCrossesWithTheSmallestAxis)
{
    struct Case
    {
        Vector3 in, out;
    };
    // Magnitude decides, not sign: in {3, -2, 1} Z is chosen although -2 is the lowest value, and
    // crossing with (0, 0, 1) gives (-2, -3, 0).
    const Case cases[] = {
        {{1, 1, 1}, {0, 1, -1}},    // tie: X wins
        {{0, 0, 5}, {0, 5, 0}},     // X and Y tie at 0: X wins
        {{2, 1, 3}, {-3, 0, 2}},    // Y smallest
        {{3, -2, 1}, {-2, -3, 0}},  // Z smallest
        {{4, 2, 2}, {-2, 0, 4}},    // Y and Z tie: Y wins
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Vector3 p = Vec3AnyPerpendicular(c.in);
        EXPECT_EQ(p, c.out) << c.in.x << " " << c.in.y << " " << c.in.z;
        // The components are small whole numbers, so the products are exact and no tolerance is
        // needed.
        EXPECT_EQ(Vec3Dot(p, c.in), 0.0f);
    }
}

TEST(Vector, CrossProductIsLeftHandedRowConvention)
{
    EXPECT_EQ(Vec3Cross({1, 0, 0}, {0, 1, 0}), Vector3(0, 0, 1));
    EXPECT_EQ(Vec3Cross({0, 1, 0}, {1, 0, 0}), Vector3(0, 0, -1));
}

TEST(Angle, WrapAngle2PiKeepsBothEnds)
{
    struct Case
    {
        float in, out;
    };
    // An input of exactly 2 pi stays 2 pi instead of becoming 0. 7 reduces to about 0.717 and -7
    // to about 5.566; NaN and infinity give 0.
    const Case cases[] = {
        {-0.5f, ZP_2PI - 0.5f},
        {0.0f, 0.0f},
        {ZP_2PI, ZP_2PI},
        {7.0f, static_cast<float>(std::fmod(7.0, static_cast<double>(ZP_2PI)))},
        {-7.0f, static_cast<float>(std::fmod(-7.0, static_cast<double>(ZP_2PI)) + ZP_2PI)},
        {kNaN, 0.0f},
        {-kInf, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(WrapAngle2Pi(c.in), c.out) << c.in;
}

TEST(Angle, WrapAngles2PiBringsEachComponentIntoHalfOpenTurn)
{
    Vector3 a(-0.5f, 7.0f, 0.0f);
    WrapAngles2Pi(a);
    EXPECT_TRUE(VecNear(a, {ZP_2PI - 0.5f, 7.0f - ZP_2PI, 0.0f}, 1e-6f));

    // Inputs whose plain reduction would land on 2 pi itself or far outside.
    const float awkward[] = {-1e-9f, -ZP_2PI, 1e30f, -3e20f, 12.566371f, kNaN, kInf};
    for (float in : awkward)
    {
        Vector3 v(in, in, in);
        WrapAngles2Pi(v);
        EXPECT_GE(v.x, 0.0f) << in;
        EXPECT_LT(v.x, ZP_2PI) << in;
    }
}

TEST(Angle, NormalizeAngleAlwaysLandsInHalfOpenHalfTurn)
{
    struct Case
    {
        float in, out;
    };
    // The lower end is open, so -pi comes back as +pi. 4 becomes about -2.283, and 10 loses two
    // turns to become about -2.566.
    const Case cases[] = {
        {-ZP_PI, ZP_PI},
        {ZP_PI, ZP_PI},
        {4.0f, 4.0f - ZP_2PI},
        {-4.0f, -4.0f + ZP_2PI},
        // A turn or more: reduced by whole turns into (-pi, pi].
        {10.0f, 10.0f - 2.0f * ZP_2PI},
        {-10.0f, -10.0f + 2.0f * ZP_2PI},
        {ZP_2PI, 0.0f},
        {kNaN, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(NormalizeAngle(c.in), c.out, 2e-6f) << c.in;

    // Sweeps about nine and a half turns each way. Besides the range, the result must differ from
    // the input by a whole number of turns, computed in double to keep rounding noise below the
    // tolerance.
    for (float a = -60.0f; a < 60.0f; a += 0.37f)
    {
        float r = NormalizeAngle(a);
        EXPECT_GT(r, -ZP_PI) << a;
        EXPECT_LE(r, ZP_PI) << a;
        double turns = (static_cast<double>(a) - r) / ZP_2PI_D;
        EXPECT_NEAR(turns, std::round(turns), 1e-5) << a;
    }
}

TEST(Angle, RoundToIntRoundsHalfToEven)
{
    struct Case
    {
        double in;
        int out;
    };
    // Ties go to the even neighbour: 2.5 gives 2 but 3.5 gives 4. NaN and values beyond the int
    // range give INT_MIN, so that result alone does not tell an error from a true -2147483648.
    const Case cases[] = {
        {2.5, 2},          {3.5, 4},      {-2.5, -2},   {1.4999, 1},       {-1.6, -2},
        {2147483647.0, INT_MAX},          {-2147483648.0, INT_MIN},         {1e20, INT_MIN},
        {std::numeric_limits<double>::quiet_NaN(), INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundToInt(c.in), c.out) << c.in;
}
