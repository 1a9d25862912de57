// The minimap's colour conversion, map coordinates and the brightness of the
// camera's view.
#include "game/core/gmMRVCore.h"

#include <gtest/gtest.h>

TEST(MinimapMaths, ColoursConvertChannelByChannelWithClamps)
{
    // Channels pack as alpha, red, green, blue from the top byte down. Each is clamped to 0..1,
    // scaled by 255 and rounded to nearest: 0.5 gives 127.5 and so 0x80, while 0.75 gives 191.25
    // and so 0xBF.
    struct Case
    {
        float r, g, b, a;
        uint32_t expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f, 1.0f, 0xFF00FF00u}, {0.8f, 0.8f, 0.8f, 1.0f, 0xFFCCCCCCu},
        {0.5f, 0.5f, 1.0f, 1.0f, 0xFF8080FFu}, {2.0f, -1.0f, 0.0f, 0.75f, 0xBFFF0000u},
        {0.0f, 0.0f, 0.0f, 0.0f, 0x00000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CoreView::MinimapColour(c.r, c.g, c.b, c.a), c.expected) << c.r << " " << c.a;
}

TEST(MinimapMaths, TheViewIsBrightenedByHalfOverTheFade)
{
    struct Case
    {
        float fade;
        uint32_t channel;
    };
    // The unfade value behaves as 0.5 / fade and is clamped only by the colour conversion: 0.5 /
    // 0.75 * 255 is 170, and 0.25 gives 2.0, which ends at 255.
    const Case cases[] = {{0.75f, 170u}, {0.5f, 255u}, {0.25f, 255u}, {1.0f, 128u}};
    for (const Case& c : cases)
        EXPECT_EQ(CoreView::MinimapColour(CoreView::MinimapUnfadeValue(c.fade), 0, 0, 0) >> 16 & 0xFFu, c.channel)
            << c.fade;
}

TEST(MinimapMaths, MapPointsTruncateAndAMapWithoutExtentDrawsNothing)
{
    int32_t px = -7, py = -7;
    // The extent is truncated before the division: 50 * 256 / 100 is 128, where 100.9 would give
    // 126.
    ASSERT_TRUE(CoreView::MinimapPoint(100.9f, 50.2f, 256, 256, 50.0f, 25.0f, px, py));
    EXPECT_EQ(px, 128);
    EXPECT_EQ(py, 128);
    // The vertical axis is flipped, so y at the full extent lands on pixel row 0.
    ASSERT_TRUE(CoreView::MinimapPoint(100.0f, 50.0f, 256, 256, 0.0f, 50.0f, px, py));
    EXPECT_EQ(px, 0);
    EXPECT_EQ(py, 0);
    // One cell wide or high: the extent truncates to 0.
    px = py = -7;
    EXPECT_FALSE(CoreView::MinimapPoint(0.0f, 50.0f, 256, 256, 1.0f, 1.0f, px, py));
    EXPECT_FALSE(CoreView::MinimapPoint(100.0f, 0.9f, 256, 256, 1.0f, 1.0f, px, py));
    EXPECT_EQ(px, -7);
    EXPECT_EQ(py, -7);
}
