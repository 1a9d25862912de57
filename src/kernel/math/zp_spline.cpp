/*
 * Turns one coordinate of a Hermite segment into a cubic in t, then evaluates, bounds or inverts
 * it. HermiteFindParam chains the steps: HermiteAxisRange gets the extremes through
 * SolveQuadratic, targets beyond them are clamped, and HermiteSolveAxis looks for the others
 * through SolveCubic. Both solvers give their roots in ascending order, which the search for the
 * first t relies on.
 */
#include "kernel/math/zp_spline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
struct Cubic
{
    float a, b, c, d;  // a t^3 + b t^2 + c t + d
};

// An axis outside 0 to 2 is treated as x. The coefficients sum to p1[k], the value at t = 1, and d
// alone is the value at t = 0.
Cubic AxisCubic(int axis, const Vector3& p0, const Vector3& t0, const Vector3& p1, const Vector3& t1)
{
    int k = axis < 0 || axis > 2 ? 0 : axis;
    return {2.0f * p0[k] - 2.0f * p1[k] + t0[k] + t1[k], -3.0f * p0[k] + 3.0f * p1[k] - 2.0f * t0[k] - t1[k], t0[k],
            p0[k]};
}

void SortPair(double& a, double& b)
{
    if (b < a)
        std::swap(a, b);
}
} // namespace

Vector3 HermitePoint(const Vector3& p0, const Vector3& t0, const Vector3& p1, const Vector3& t1, float t)
{
    Vector3 out;
    for (int k = 0; k < 3; ++k)
    {
        Cubic q = AxisCubic(k, p0, t0, p1, t1);
        out[k] = ((q.a * t + q.b) * t + q.c) * t + q.d;
    }
    return out;
}

void HermiteAxisRange(int axis, const Vector3& p0, const Vector3& t0, const Vector3& p1, const Vector3& t1,
                      float& minValue, float& maxValue, float& minT, float& maxT)
{
    int k = axis < 0 || axis > 2 ? 0 : axis;
    Cubic q = AxisCubic(k, p0, t0, p1, t1);
    // Starts from the two end points, ordered by value; an interior turning point can then only
    // widen the range.
    minValue = q.d;
    minT = 0.0f;
    maxValue = q.a + q.b + q.c + q.d;
    maxT = 1.0f;
    if (maxValue < minValue)
    {
        std::swap(minValue, maxValue);
        std::swap(minT, maxT);
    }
    double roots[2];
    // The derivative is 3a t^2 + 2b t + c, and SolveQuadratic takes the halved middle coefficient,
    // so b goes in unchanged. With no roots the array stays unset, hence the early return.
    if (SolveQuadratic(3.0 * q.a, q.b, q.c, roots[0], roots[1]) == 0)
        return;
    for (double root : roots)
    {
        // The ends are already counted. Written as a negation, the test skips a NaN root too.
        if (!(root > 0.0 && root < 1.0))
            continue;
        float t = static_cast<float>(root);
        float value = HermitePoint(p0, t0, p1, t1, t)[k];
        if (minValue > value)
        {
            minValue = value;
            minT = t;
        }
        if (value > maxValue)
        {
            maxValue = value;
            maxT = t;
        }
    }
}

float HermiteSolveAxis(int axis, const Vector3& p0, const Vector3& t0, const Vector3& p1, const Vector3& t1, float x)
{
    Cubic q = AxisCubic(axis, p0, t0, p1, t1);
    // A constant coordinate has no roots to find, yet equals x everywhere when
    // it equals it at all.
    if (q.a == 0.0f && q.b == 0.0f && q.c == 0.0f)
        return q.d == x ? 0.0f : -1.0f;
    double r[3];
    // Lowering d by x makes the roots the places where the coordinate equals x.
    int count = SolveCubic(q.a, q.b, q.c, static_cast<double>(q.d) - x, r[0], r[1], r[2]);
    for (int i = 0; i < count; ++i)
        if (r[i] >= 0.0 && r[i] <= 1.0)
            return static_cast<float>(r[i]);
    return -1.0f;
}

float HermiteFindParam(int axis, const Vector3& p0, const Vector3& t0, const Vector3& p1, const Vector3& t1, float x)
{
    float minValue, maxValue, minT, maxT;
    HermiteAxisRange(axis, p0, t0, p1, t1, minValue, maxValue, minT, maxT);
    if (x <= minValue)
        return minT;
    if (x >= maxValue)
        return maxT;
    float t = HermiteSolveAxis(axis, p0, t0, p1, t1, x);
    if (t >= 0.0f)
        return t;
    // A root that rounding pushes just outside [0, 1] is rejected by HermiteSolveAxis; the extreme
    // nearer in value then stands in, maxT on a tie.
    return std::fabs(x - maxValue) > std::fabs(x - minValue) ? minT : maxT;
}

// With b halved the roots are (-b ± sqrt(b^2 - ac)) / a. For x^2 - 6x + 8, passed as 1, -3, 8,
// disc is 1 and the roots are 2 and 4.
int SolveQuadratic(double a, double b, double c, double& x1, double& x2)
{
    if (a == 0.0)
    {
        if (b == 0.0)
            return 0;
        x1 = x2 = -c / (2.0 * b);
        return 1;
    }
    double disc = b * b - a * c;
    if (disc < 0.0)
        return 0;
    if (disc == 0.0)
    {
        x1 = x2 = -b / a;
        return 1;
    }
    double root = std::sqrt(disc);
    x1 = (-b - root) / a;
    x2 = (root - b) / a;
    // A negative a reverses the order of the two roots.
    SortPair(x1, x2);
    return 2;
}

int SolveCubic(double a, double b, double c, double d, double& r1, double& r2, double& r3)
{
    if (a == 0.0)
    {
        // The middle coefficient is halved to suit SolveQuadratic. Its outs stay unwritten when it
        // returns 0, so callers must go by the count.
        int count = SolveQuadratic(b, c * 0.5, d, r1, r2);
        r3 = r2;
        return count;
    }
    // Dividing by a and shifting by g / 3 removes the squared term; q and r describe the cubic
    // that is left, and comparing q^3 with r^2 tells how many real roots it has.
    const double g = b / a;
    const double q = (g * g - 3.0 * c / a) * 0.1111111111111111;
    const double r = (2.0 * g * g * g - 9.0 * g * c / a + 27.0 * d / a) * 0.018518518518518517;
    const double shift = g * 0.3333333333333333;
    const double q3 = q * q * q;
    if (q3 > r * r)
    {
        // Rounding can put the ratio a hair outside acos's domain.
        double ratio = std::clamp(r / std::sqrt(q3), -1.0, 1.0);
        double theta = std::acos(ratio) * 0.3333333333333333;
        double scale = -2.0 * std::sqrt(q);
        // Three angles a third of a turn apart give the three roots. For t^3 - 6t^2 + 11t - 6, q
        // is 1/3, r is 0 and shift is -2, which gives 1, 3, 2 before sorting.
        r1 = scale * std::cos(theta) - shift;
        r2 = scale * std::cos(theta + 2.094395102392667) - shift;
        r3 = scale * std::cos(theta - 2.094395102392667) - shift;
        SortPair(r1, r2);
        SortPair(r2, r3);
        SortPair(r1, r2);
        return 3;
    }
    double sign = r > 0.0 ? 1.0 : (r < 0.0 ? -1.0 : 0.0);
    double s = -sign * std::pow(std::sqrt(r * r - q3) + std::fabs(r), 0.3333333333333333);
    // Happens when r is 0: the single distinct root is -shift, and q / s below would divide by
    // zero.
    if (s == 0.0)
    {
        r1 = r2 = r3 = -shift;
        return 1;
    }
    double t = q / s;
    r1 = s + t - shift;
    // A double root. For t^3 - 6t^2 + 9t - 4, in exact arithmetic, s = t = 1 and shift = -2,
    // giving 4 and the repeated 1.
    if (s == t)
    {
        r2 = -(s + t) * 0.5 - shift;
        SortPair(r1, r2);
        r3 = r2;
        return 2;
    }
    r2 = r3 = r1;
    return 1;
}

bool SplineSelfTest::Run()
{
    const Vector3 p0(5.0f, 3.0f, -2.0f), t0(-1.0f, 3.0f, -2.0f), p1(11.0f, -4.0f, 4.0f), t1(2.0f, -3.0f, -1.0f);
    Vector3 lo = HermitePoint(p0, t0, p1, t1, 0.0f);
    Vector3 hi = HermitePoint(p0, t0, p1, t1, 1.0f);
    for (int k = 0; k < 3; ++k)
        if (hi[k] < lo[k])
            std::swap(lo[k], hi[k]);
    for (int i = 0; i <= 100; ++i)
    {
        Vector3 p = HermitePoint(p0, t0, p1, t1, static_cast<float>(i) * 0.01f);
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    return true;
}

namespace {
// Its base constructor puts it in the SelfTest registry, and its destructor takes it out.
SplineSelfTest s_splineSelfTest;
} // namespace
