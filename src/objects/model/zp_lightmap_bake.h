#pragma once
// The arithmetic of baking a mesh lightmap, apart from the device: the texel
// record the surface passes fill, a texel's light level, its grey colour, the
// depth image's lookup and the filling of the gaps between charts.

#include "kernel/math/zp_vector.h"

#include <cstdint>
#include <vector>

// One lightmap texel: the world position and normal of the surface there,
// and whether the mesh covers it.
struct LightmapTexel
{
    float position[3] = {};
    float normal[3] = {};
    uint8_t valid = 0;
};

constexpr float kLightmapAmbient = 64.0f / 255.0f;
constexpr float kLightmapNormalOffset = 0.05f;
constexpr uint32_t kLightmapDepthSize = 2048;
constexpr float kLightmapDepthRange = 20.0f;
constexpr float kLightmapRayLength = 100000.0f;
constexpr uint32_t kLightmapGapPasses = 4;

// The level of a texel with normal n (normalised) under light direction L
// (as given): the ambient level when it faces away (n . L > 0) or lies in
// shadow, else |n . L| raised to at least the ambient level.
float LightmapLevel(const Vector3& normal, const Vector3& light, bool shadowed);
// Opaque grey of a level: alpha 255 and each colour byte level x 255,
// truncated (and kept within 0 to 255).
uint32_t LightmapGrey(float level);
// The depth image's value at an index; an index outside the image
// (negative ones included) reads the full depth range.
float LightmapDepthAt(const std::vector<float>& image, int64_t index);
// The uncovered texels of a W x H picture (row-major) take the colour of
// their first covered neighbour (left, right, up, down, wrapping at the
// edges) for the given number of passes; a texel filled in a pass counts as
// covered from the next pass on, and one with no covered neighbour is 0.
void FillLightmapGaps(std::vector<uint32_t>& colours, std::vector<uint8_t>& covered, uint32_t width,
                      uint32_t height, uint32_t passes);
