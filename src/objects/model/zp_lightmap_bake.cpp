/*
 * Computes grey lightmap texels from light direction and shadow, looks up depth values and spreads
 * colours into uncovered texels. The functions keep no state between calls; FillLightmapGaps edits
 * the caller's colours and coverage in place.
 */
#include "objects/model/zp_lightmap_bake.h"

#include <algorithm>
#include <cmath>

float LightmapLevel(const Vector3& normal, const Vector3& light, bool shadowed)
{
    const float s = Vec3Dot(normal, light);
    // The self-comparison fails only for NaN, which therefore gets the ambient level. Otherwise s
    // = -0.8 gives 0.8, while -0.1 is raised to 64/255.
    if (s > 0.0f || shadowed || !(s == s))
        return kLightmapAmbient;
    return std::max(std::fabs(s), kLightmapAmbient);
}

uint32_t LightmapGrey(float level)
{
    const float scaled = level * 255.0f;
    // Level 0.5 scales to 127.5 and truncates to 127, giving 0xFF7F7F7F.
    const uint32_t grey = scaled > 0.0f ? uint32_t(std::min(scaled, 255.0f)) : 0u;
    return 0xFF000000u | grey << 16 | grey << 8 | grey;
}

float LightmapDepthAt(const std::vector<float>& image, int64_t index)
{
    return index >= 0 && uint64_t(index) < image.size() ? image[size_t(index)] : kLightmapDepthRange;
}

void FillLightmapGaps(std::vector<uint32_t>& colours, std::vector<uint8_t>& covered, uint32_t width,
                      uint32_t height, uint32_t passes)
{
    if (width == 0 || height == 0 || colours.size() < size_t(width) * height || covered.size() < colours.size())
        return;
    // New fills are kept apart until the pass ends, so growth doesn't depend on scan order. In a 5
    // x 1 picture with only x = 0 covered, pass one fills 1 and 4, pass two 2 and 3.
    std::vector<uint8_t> filled(covered.size());
    for (uint32_t pass = 0; pass < passes; ++pass)
    {
        std::fill(filled.begin(), filled.end(), 0);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const size_t at = size_t(y) * width + x;
                if (covered[at])
                    continue;
                const size_t neighbours[4] = {
                    size_t(y) * width + (x == 0 ? width - 1 : x - 1),
                    size_t(y) * width + (x + 1 == width ? 0 : x + 1),
                    size_t(y == 0 ? height - 1 : y - 1) * width + x,
                    size_t(y + 1 == height ? 0 : y + 1) * width + x,
                };
                uint32_t colour = 0;
                for (size_t n : neighbours)
                    if (covered[n])
                    {
                        colour = colours[n];
                        filled[at] = 1;
                        break;
                    }
                colours[at] = colour;
            }
        for (size_t i = 0; i < covered.size(); ++i)
            covered[i] = covered[i] || filled[i];
    }
}
