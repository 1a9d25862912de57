#pragma once
// Per-axis thresholds of the 3-D updates of sounds and of the listener.

#include <cmath>

// How far a 3-D value may move on each axis before the move is passed on to
// the sound layer.
struct AxisThresholds
{
    float axis[3] = {0, 0, 0};

    // Keeps the magnitudes.
    void Set(float x, float y, float z)
    {
        axis[0] = std::fabs(x);
        axis[1] = std::fabs(y);
        axis[2] = std::fabs(z);
    }
    // True when a move by (dx, dy, dz) goes past the threshold on some axis.
    bool Passed(float dx, float dy, float dz) const
    {
        return std::fabs(dx) > axis[0] || std::fabs(dy) > axis[1] || std::fabs(dz) > axis[2];
    }
};
