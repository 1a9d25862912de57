#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_vector.h"

#include <climits>
#include <cmath>

namespace {
float WrapOne2Pi(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    double turns = std::trunc(static_cast<double>(a) * ZP_INV_2PI_D);
    float r = static_cast<float>(a - ZP_2PI_D * turns);
    if (r < 0.0f)
        r += ZP_2PI;
    // A tiny negative remainder plus 2 pi rounds to 2 pi itself; huge angles
    // lose the fraction in the product above. Both fall back to an exact fmod.
    if (!(r >= 0.0f && r < ZP_2PI))
    {
        r = static_cast<float>(std::fmod(static_cast<double>(a), ZP_2PI_D));
        if (r < 0.0f)
            r += ZP_2PI;
        if (!(r < ZP_2PI))
            r = 0.0f;
    }
    return r;
}
} // namespace

void WrapAngles2Pi(Vector3& angles)
{
    angles.x = WrapOne2Pi(angles.x);
    angles.y = WrapOne2Pi(angles.y);
    angles.z = WrapOne2Pi(angles.z);
}

float WrapAngle2Pi(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    if (a < 0.0f)
        return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(ZP_2PI)) + ZP_2PI);
    if (a > ZP_2PI)
        return static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(ZP_2PI)));
    return a;
}

float NormalizeAngle(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    // A turn or more is reduced first, then folded like any other angle, so
    // the result always lies in (-pi, pi].
    if (std::fabs(a) >= ZP_2PI)
        a = static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(ZP_2PI)));
    if (a <= -ZP_PI)
        return a + ZP_2PI;
    if (a > ZP_PI)
        return a - ZP_2PI;
    return a;
}

int RoundToInt(double d)
{
    if (!(std::fabs(d) < 4294967296.0))
        return INT_MIN;
    long r = std::lrint(d);
    if (r < INT_MIN || r > INT_MAX)
        return INT_MIN;
    return static_cast<int>(r);
}
