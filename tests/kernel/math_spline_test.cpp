#include "kernel/math/zp_spline.h"
#include "math_test_util.h"

#include <cmath>
#include <limits>

namespace {
struct Segment
{
    Vector3 p0, t0, p1, t1;
};

double Cubic(double a, double b, double c, double d, double x)
{
    return ((a * x + b) * x + c) * x + d;
}
} // namespace

TEST(Hermite, StraightSegmentMovesLinearly)
{
    const Vector3 p0(1, 5, -2), p1(4, 3, 6);
    const Vector3 t = p1 - p0;
    for (float s : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f})
        EXPECT_TRUE(VecNear(HermitePoint(p0, t, p1, t, s), p0 + t * s, 1e-5f)) << s;

    struct Case
    {
        int axis;
        float minValue, maxValue, minT, maxT;
    };
    const Case cases[] = {{0, 1, 4, 0, 1}, {1, 3, 5, 1, 0}, {2, -2, 6, 0, 1}};
    for (const Case& c : cases)
    {
        float lo, hi, loT, hiT;
        HermiteAxisRange(c.axis, p0, t, p1, t, lo, hi, loT, hiT);
        EXPECT_FLOAT_EQ(lo, c.minValue) << c.axis;
        EXPECT_FLOAT_EQ(hi, c.maxValue) << c.axis;
        EXPECT_EQ(loT, c.minT) << c.axis;
        EXPECT_EQ(hiT, c.maxT) << c.axis;
    }
}

TEST(Hermite, OvershootGivesAnInnerExtreme)
{
    // x starts at 0 heading away (-3) and ends at 1: it dips below 0 first.
    const Segment s{{0, 0, 0}, {-3, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    float lo, hi, loT, hiT;
    HermiteAxisRange(0, s.p0, s.t0, s.p1, s.t1, lo, hi, loT, hiT);
    EXPECT_GT(loT, 0.0f);
    EXPECT_LT(loT, 1.0f);
    EXPECT_LT(lo, 0.0f);
    EXPECT_FLOAT_EQ(hi, 1.0f);
    EXPECT_EQ(hiT, 1.0f);
    // The reported minimum is the curve's lowest point among dense samples.
    float sampledMin = 0;
    for (int i = 0; i <= 1000; ++i)
        sampledMin = std::min(sampledMin, HermitePoint(s.p0, s.t0, s.p1, s.t1, i * 0.001f).x);
    EXPECT_NEAR(lo, sampledMin, 1e-5f);
    EXPECT_NEAR(HermitePoint(s.p0, s.t0, s.p1, s.t1, loT).x, lo, 1e-6f);
}

TEST(Hermite, SolveAndFindParam)
{
    const Segment s{{0, 0, 0}, {-3, 0, 0}, {1, 0, 0}, {0, 0, 0}};
    float lo, hi, loT, hiT;
    HermiteAxisRange(0, s.p0, s.t0, s.p1, s.t1, lo, hi, loT, hiT);
    struct Case
    {
        float x;
        float expected;  // -2: any t whose point has the coordinate x
    };
    const Case cases[] = {
        {lo - 1.0f, loT},   // below the minimum: the t of the minimum
        {hi + 5.0f, hiT},   // above the maximum: the t of the maximum
        {0.5f, -2.0f},
        {-0.1f, -2.0f},
    };
    for (const Case& c : cases)
    {
        float t = HermiteFindParam(0, s.p0, s.t0, s.p1, s.t1, c.x);
        ASSERT_GE(t, 0.0f) << c.x;
        ASSERT_LE(t, 1.0f) << c.x;
        if (c.expected == -2.0f)
            EXPECT_NEAR(HermitePoint(s.p0, s.t0, s.p1, s.t1, t).x, c.x, 1e-5f) << c.x;
        else
            EXPECT_EQ(t, c.expected) << c.x;
    }
    // The first crossing: -0.1 is reached twice; the earlier t comes back.
    float first = HermiteSolveAxis(0, s.p0, s.t0, s.p1, s.t1, -0.1f);
    EXPECT_LT(first, loT);
    EXPECT_EQ(HermiteSolveAxis(0, s.p0, s.t0, s.p1, s.t1, 7.0f), -1.0f);
    // An axis that never leaves its value reaches it first at t = 0.
    EXPECT_EQ(HermiteSolveAxis(1, s.p0, s.t0, s.p1, s.t1, 0.0f), 0.0f);
    EXPECT_EQ(HermiteSolveAxis(1, s.p0, s.t0, s.p1, s.t1, 1.0f), -1.0f);
    EXPECT_EQ(HermiteFindParam(1, s.p0, s.t0, s.p1, s.t1, 0.0f), 0.0f);
}

TEST(Solver, QuadraticTable)
{
    struct Case
    {
        double a, b, c;
        int count;
        double x1, x2;
    };
    const Case cases[] = {
        {0, 0, 3, 0, 0, 0},
        {0, 2, 3, 1, -0.75, -0.75},  // 4x + 3 = 0
        {1, 0, -4, 2, -2, 2},
        {-1, 0, 4, 2, -2, 2},        // ascending whatever the sign of a
        {1, -1, 1, 1, 1, 1},         // (x - 1)^2
        {1, 0, 1, 0, 0, 0},
        {2, 3, -2, 2, (-3 - std::sqrt(13.0)) / 2, (std::sqrt(13.0) - 3) / 2},
    };
    for (const Case& c : cases)
    {
        double x1 = 99, x2 = 99;
        int n = SolveQuadratic(c.a, c.b, c.c, x1, x2);
        ASSERT_EQ(n, c.count) << c.a << " " << c.b << " " << c.c;
        if (n == 0)
            continue;
        for (double x : {x1, x2})
            EXPECT_NEAR(c.a * x * x + 2 * c.b * x + c.c, 0.0, 1e-12) << x;
        EXPECT_LE(x1, x2);
        EXPECT_NEAR(x1, c.x1, 1e-12);
        EXPECT_NEAR(x2, c.x2, 1e-12);
    }
}

TEST(Solver, CubicTable)
{
    struct Case
    {
        double a, b, c, d;
        int count;
        double r[3];
    };
    const Case cases[] = {
        {1, -6, 11, -6, 3, {1, 2, 3}},
        {2, -4, -22, 24, 3, {-3, 1, 4}},
        {-1, 0, 7, 6, 3, {-2, -1, 3}},       // -(x + 1)(x + 2)(x - 3)
        {0, 1, 0, -4, 2, {-2, 2, 2}},        // handed to the quadratic solver
        {0, 0, 2, -4, 1, {2, 2, 2}},
        {0, 0, 0, 5, 0, {0, 0, 0}},
        {1, -3, 3, -1, 1, {1, 1, 1}},        // triple root
        {1, 0, 0, -8, 1, {2, 2, 2}},
        {1, 0, 1, 0, 1, {0, 0, 0}},          // x^3 + x: one real root
        {1, 3, 4, 2, 1, {-1, -1, -1}},       // (x + 1)(x^2 + 2x + 2)
    };
    for (const Case& c : cases)
    {
        double r1 = 99, r2 = 99, r3 = 99;
        int n = SolveCubic(c.a, c.b, c.c, c.d, r1, r2, r3);
        ASSERT_EQ(n, c.count) << c.a << " " << c.b << " " << c.c << " " << c.d;
        if (n == 0)
            continue;
        EXPECT_NEAR(r1, c.r[0], 1e-9);
        EXPECT_NEAR(r2, c.r[1], 1e-9);
        EXPECT_NEAR(r3, c.r[2], 1e-9);
        EXPECT_LE(r1, r2);
        EXPECT_LE(r2, r3);
    }
}

TEST(Solver, CubicNearDoubleRootStaysFinite)
{
    // (x - 2)^2 (x + 1): whichever branch rounding takes, every root it
    // reports is a root, and the simple root -1 is always among them.
    double r[3];
    int n = SolveCubic(1, -3, 0, 4, r[0], r[1], r[2]);
    ASSERT_GE(n, 1);
    bool sawMinusOne = false;
    for (int i = 0; i < n; ++i)
    {
        EXPECT_NEAR(Cubic(1, -3, 0, 4, r[i]), 0.0, 1e-6) << r[i];
        sawMinusOne |= std::fabs(r[i] + 1) < 1e-6;
    }
    EXPECT_TRUE(sawMinusOne);
    // Broken input gives an answer, not a hang or a trap.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    n = SolveCubic(nan, 1, 2, 3, r[0], r[1], r[2]);
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 3);
}

TEST(Solver, SplineSelfTestIsRegisteredAndPasses)
{
    EXPECT_GE(SelfTest::RegisteredCount(), 1u);
    SplineSelfTest local;
    EXPECT_TRUE(SelfTest::IsRegistered(&local));
    EXPECT_TRUE(local.Run());
}
