#pragma once
// Cubic Hermite segments: start point P0, start tangent T0, end point P1, end
// tangent T1, parameter t from 0 (P0) to 1 (P1). Axis index 0 = x, 1 = y, 2 = z.
// Points are evaluated in floats, roots in doubles.

#include "kernel/math/zp_selftest.h"
#include "kernel/math/zp_vector.h"

Vector3 HermitePoint(const Vector3& p0, const Vector3& t0, const Vector3& p1, const Vector3& t1, float t);
// Extent of one coordinate over t in [0, 1], with the t of each extreme.
void HermiteAxisRange(int axis, const Vector3& p0, const Vector3& t0, const Vector3& p1, const Vector3& t1,
                      float& minValue, float& maxValue, float& minT, float& maxT);
// The first t in [0, 1] at which the coordinate equals x, or -1.
float HermiteSolveAxis(int axis, const Vector3& p0, const Vector3& t0, const Vector3& p1, const Vector3& t1, float x);
// The t at which the coordinate reaches x, clamped to the extremes of the
// segment; never -1.
float HermiteFindParam(int axis, const Vector3& p0, const Vector3& t0, const Vector3& p1, const Vector3& t1, float x);

// Real roots of a x^2 + 2 b x + c = 0 (b is the halved middle coefficient):
// 0, 1 (written to both outs) or 2 (ascending). a = b = 0 gives 0 roots.
int SolveQuadratic(double a, double b, double c, double& x1, double& x2);
// Distinct real roots of a x^3 + b x^2 + c x + d = 0: 1, 2 or 3, ascending in
// r1, r2, r3 (unused outs repeat a root); for a = 0 the quadratic's count.
int SolveCubic(double a, double b, double c, double d, double& r1, double& r2, double& r3);

// Samples a fixed segment; always succeeds.
class SplineSelfTest : public SelfTest
{
public:
    bool Run() override;
};
