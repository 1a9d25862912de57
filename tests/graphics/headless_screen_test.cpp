// The screen size of a headless run: the window layer on SDL's offscreen
// driver, whose own display is 1024 x 768, and the service keeps the size
// the settings ask instead of cutting it to that display.

#include "graphics_test_support.h"

#include "platform/window/win_window.h"

#include <cstdlib>
#include <ostream>
#include <string>

using namespace graphics_test;

namespace {

struct HeadlessScreenCase
{
    int32_t width, height;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case as "1280 x 1024"
// instead of raw bytes.
void PrintTo(const HeadlessScreenCase& c, std::ostream* out)
{
    *out << c.width << " x " << c.height;
}

class HeadlessScreen : public GraphicsTest, public ::testing::WithParamInterface<HeadlessScreenCase>
{
protected:
    void SetUp() override
    {
        // Must come before the window layer starts, because SDL chooses its video driver then. The
        // last argument replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(WinPlatformInit());
    }
    void TearDown() override
    {
        // The service has to go while the window layer is still up; the base destructor would
        // delete it only after the shutdown. Null keeps that destructor from deleting it again.
        delete graphics;
        graphics = nullptr;
        WinPlatformShutdown();
    }
};

TEST_P(HeadlessScreen, KeepsTheSizeTheSettingsAsk)
{
    const HeadlessScreenCase& c = GetParam();
    // Replaces the fixture's 1024 x 768 before the service starts and reads it.
    SetInt("gScreenSizeX", c.width);
    SetInt("gScreenSizeY", c.height);
    ASSERT_TRUE(StartService());
    EXPECT_EQ(graphics->GetScreenWidth(), c.width);
    EXPECT_EQ(graphics->GetScreenHeight(), c.height);
    ASSERT_FALSE(d3d->creations.empty());
    EXPECT_EQ(d3d->creations.back().BackBufferWidth, UINT(c.width));
    EXPECT_EQ(d3d->creations.back().BackBufferHeight, UINT(c.height));
    RECT desktop{};
    graphics->GetDesktopRect(desktop);
    // For 2560 x 1440 the desktop reported must also have grown beyond the driver's own display.
    EXPECT_GE(desktop.right, c.width);
    EXPECT_GE(desktop.bottom, c.height);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeadlessScreen,
                         ::testing::Values(HeadlessScreenCase{1024, 768}, HeadlessScreenCase{1280, 1024},
                                           HeadlessScreenCase{1920, 1080}, HeadlessScreenCase{2560, 1440}),
                         [](const ::testing::TestParamInfo<HeadlessScreenCase>& info) {
                             // Test names allow no spaces, hence "1280x1024" here.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
