#pragma once
// Angle constants and wrapping. The float and double forms of 2 pi differ on
// purpose: each operation uses the one it names.

struct Vector3;

constexpr float ZP_PI = 3.1415927f;
constexpr float ZP_2PI = 6.2831855f;
constexpr double ZP_2PI_D = 6.283185307179586;
constexpr double ZP_INV_2PI_D = 0.15915494309189535;
// A little below pi/2: pitches beyond it are treated as looking straight up or down.
constexpr double ZP_EULER_PITCH_LIMIT = 1.5707963267945;

// Each component into [0, 2 pi). A non-finite component becomes 0.
void WrapAngles2Pi(Vector3& angles);
// Into [0, 2 pi]: 0 and 2 pi both stay. A non-finite angle gives 0.
float WrapAngle2Pi(float a);
// Into (-pi, pi], also for angles of a turn or more. A non-finite angle gives 0.
float NormalizeAngle(float a);
// Nearest integer under the current rounding mode (ties to even by default).
// NaN and values outside the int range give INT_MIN, the processor's
// "integer indefinite".
int RoundToInt(double d);
