// Window size, placement and the splash rectangles.

#include "main/zp_startup.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowGeometry, DesktopSizeGivesABorderlessWindowUnlessTheFrameIsKept)
{
    struct Case
    {
        int32_t requestedWidth, requestedHeight;
        bool fullScreen, keepFrame;
        int32_t width, height;
        bool borderless;
    };
    const Case cases[] = {
        {1920, 1080, false, false, 1920, 1080, true},
        {1920, 1080, false, true, 1920, 1080, false},
        {1280, 720, false, false, 1280, 720, false},
        {1280, 720, true, false, 1920, 1080, false},
        {1920, 720, false, false, 1920, 720, false},
    };
    for (const Case& c : cases)
    {
        WindowGeometry geometry =
            ComputeWindowGeometry(1920, 1080, c.requestedWidth, c.requestedHeight, c.fullScreen, c.keepFrame, false);
        EXPECT_EQ(geometry.width, c.width) << c.requestedWidth << "x" << c.requestedHeight;
        EXPECT_EQ(geometry.height, c.height);
        EXPECT_EQ(geometry.borderless, c.borderless);
    }
}

TEST(WindowGeometry, PlacementCentresOnlyFramedWindows)
{
    struct Case
    {
        int32_t width, height;
        bool fullScreen, borderless, centre;
        LONG x, y;
    };
    const Case cases[] = {
        {1280, 720, false, false, true, 320, 180},
        {1280, 720, false, false, false, 0, 0},
        {1280, 720, true, false, true, 0, 0},
        {1920, 1080, false, true, true, 0, 0},
        {1000, 1200, false, false, true, 460, -120},
    };
    for (const Case& c : cases)
    {
        POINT at = ComputeWindowPosition(1920, 1080, c.width, c.height, c.fullScreen, c.borderless, c.centre);
        EXPECT_EQ(at.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(at.y, c.y) << c.width << "x" << c.height;
    }
}

TEST(Splash, TakesEightyFourPercentOfTheHeightAndACentredPartOfTheBitmap)
{
    RECT destination;
    RECT source;
    // Wide bitmap on a narrow client: the source width shrinks to fit.
    ComputeSplashRects(400, 300, 1024, 256, destination, source);
    EXPECT_EQ(destination.top, 24);
    EXPECT_EQ(destination.bottom, 24 + 252);
    EXPECT_EQ(destination.right, 400);
    EXPECT_EQ(source.right - source.left, 400 * 256 / 252);
    EXPECT_EQ(source.left, (1024 - 406) / 2);
    EXPECT_EQ(source.bottom, 256);

    // Narrow bitmap: the whole width is taken.
    ComputeSplashRects(400, 300, 100, 200, destination, source);
    EXPECT_EQ(source.left, 0);
    EXPECT_EQ(source.right, 100);

    // A client without height neither divides by zero nor paints rows.
    ComputeSplashRects(100, 0, 256, 96, destination, source);
    EXPECT_EQ(destination.bottom - destination.top, 0);
}

} // namespace
