// Baking a mesh lightmap: the level of a texel, its grey, the depth image's
// lookup and the gap filling.
#include "objects/model/zp_lightmap_bake.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

namespace {

TEST(LightmapShading, TheLevelFollowsTheLightAndTheShadow)
{
    struct Case
    {
        const char* what;
        Vector3 normal;
        Vector3 light;
        bool shadowed;
        uint32_t grey;
    };
    const Case cases[] = {
        {"facing the light", Vector3(0, 1, 0), Vector3(0, -1, 0), false, 255},
        {"facing away", Vector3(0, 1, 0), Vector3(0, 1, 0), false, 64},
        {"facing away is ambient also in shadow", Vector3(0, 1, 0), Vector3(0, 0.5f, 0), true, 64},
        {"n . L of -0.1 is raised to the ambient level", Vector3(0, 1, 0), Vector3(0, -0.1f, 0), false, 64},
        {"n . L of -0.8", Vector3(0, 1, 0), Vector3(0.6f, -0.8f, 0), false, 204},
        {"in shadow", Vector3(0, 1, 0), Vector3(0, -1, 0), true, 64},
        {"the light is used as given, not normalised", Vector3(0, 1, 0), Vector3(0, -3, 0), false, 255},
        {"grazing", Vector3(1, 0, 0), Vector3(0, -1, 0), false, 64},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const uint32_t colour = LightmapGrey(LightmapLevel(c.normal, c.light, c.shadowed));
        EXPECT_EQ(colour, 0xFF000000u | c.grey << 16 | c.grey << 8 | c.grey);
    }
    EXPECT_FLOAT_EQ(LightmapLevel(Vector3(0, 1, 0), Vector3(0, 1, 0), false), 0.2509804f);
}

TEST(LightmapShading, AnIndexOutsideTheDepthImageReadsTheFullRange)
{
    std::vector<float> image(16, 3.0f);
    struct Case
    {
        int64_t index;
        float depth;
    };
    for (const Case& c : {Case{0, 3.0f}, Case{15, 3.0f}, Case{16, 20.0f}, Case{-1, 20.0f}, Case{-2048, 20.0f},
                          Case{INT64_MIN, 20.0f}})
        EXPECT_FLOAT_EQ(LightmapDepthAt(image, c.index), c.depth) << c.index;
}

TEST(LightmapShading, GapsFillFromTheirFirstCoveredNeighbourForFourPasses)
{
    // A row of 12 texels, one covered at 0: the fill goes left (wrapping
    // to the last texel) and right, one step a pass.
    const uint32_t width = 12, height = 1;
    std::vector<uint32_t> colours(width, 0);
    std::vector<uint8_t> covered(width, 0);
    colours[0] = 0xFF808080u;
    covered[0] = 1;
    FillLightmapGaps(colours, covered, width, height, 4);
    const std::vector<uint32_t> expected = {0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u, 0, 0,
                                            0,           0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u};
    EXPECT_EQ(colours, expected);
    // Left wins over right (the middle of the first and last rows), up over
    // down (the first column's middle, whose left neighbour wraps to an
    // uncovered texel); the centre has no covered neighbour and stays 0.
    std::vector<uint32_t> grid = {1, 0, 2, 0, 0, 0, 3, 0, 4};
    std::vector<uint8_t> marks = {1, 0, 1, 0, 0, 0, 1, 0, 1};
    FillLightmapGaps(grid, marks, 3, 3, 1);
    EXPECT_EQ(grid, (std::vector<uint32_t>{1, 1, 2, 1, 0, 2, 3, 3, 4}));
    EXPECT_EQ(marks, (std::vector<uint8_t>{1, 1, 1, 1, 0, 1, 1, 1, 1}));
}

} // namespace
