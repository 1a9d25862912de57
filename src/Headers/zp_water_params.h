#pragma once
// The water parameters a draw record points to for the water material; a
// record without them is drawn with the shared defaults.

#include <cstdint>

class GENERAL_TEXTURE;

struct WaterParams
{
    // Bound to stage 2; the default texture when null.
    GENERAL_TEXTURE* texture = nullptr;
    // Divides the UV scales.
    float scale = 1.0f;
    float extentX = 1.0f;
    float extentZ = 1.0f;
    // Selects the vertex program with the world transform.
    uint8_t worldTransform = 1;
};
