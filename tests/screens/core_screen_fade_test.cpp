// The core's frame update with the graphics service: a screen that waits for
// the screen fade, and the splash painted after the videos.

#include "game/core/gmMRVCore.h"
#include "graphics/zp_graphics.h"
#include "screens/front_end_support.h"

#include <gtest/gtest.h>

namespace {

int s_splashPaints = 0;

void CountSplashPaint()
{
    ++s_splashPaints;
}

const GraphicsHostHooks kCountingHost = {nullptr, nullptr, &CountSplashPaint};

class CoreScreenFade : public front_end_test::FrontEndTest
{
protected:
    void TearDown() override
    {
        SetGraphicsHostHooks(nullptr);
        core->CloseAllInterfaces(nullptr);
        FrontEndTest::TearDown();
    }
};

} // namespace

TEST_F(CoreScreenFade, TheSplashIsPaintedAfterTheMissionVideoAndTheStartVideos)
{
    ASSERT_NE(kernel.GetService("ZP_GRAPHICS"), nullptr);
    SetGraphicsHostHooks(&kCountingHost);
    s_splashPaints = 0;
    // The mission video has ended: back to the map, over the splash.
    core->gameMode = MRV_GAME_MODE_VIDEO;
    core->Update(0);
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_EQ(s_splashPaints, 1);
    // A video that ends outside the logo's mode paints it too; the logo's
    // end goes on to the intro.
    core->gameMode = MRV_GAME_MODE_INTRO_VIDEO;
    CoreMissions::StartVideoCallback(core.get(), 2, nullptr);
    EXPECT_EQ(s_splashPaints, 2);
    CoreMissions::StartVideoCallback(core.get(), 1, nullptr);
    EXPECT_EQ(s_splashPaints, 2);
    SetGraphicsHostHooks(nullptr);
}

TEST_F(CoreScreenFade, AScreenWaitingForTheFadeOutIsToldOnceTheDeviceHasFadedOutThenItFadesIn)
{
    auto* graphics = static_cast<ZP_GRAPHICS*>(kernel.GetService("ZP_GRAPHICS"));
    ASSERT_NE(graphics, nullptr);
    core->gameMode = MRV_GAME_MODE_MAIN_MENU;
    core->Screens().fadeWindowPending = true;
    graphics->ShowLoadingScreen(0.3f);
    ASSERT_EQ(graphics->GetLoadingScreenState(), 1);
    core->Update(0);
    EXPECT_TRUE(core->Screens().fadeWindowPending);
    EXPECT_EQ(graphics->GetLoadingScreenState(), 1);

    // Faded out: the wait ends and the fade back in starts.
    graphics->ShowLoadingScreen(0.0f);
    graphics->UpdateLoadingFade();
    ASSERT_EQ(graphics->GetLoadingScreenState(), 3);
    core->Update(0);
    EXPECT_FALSE(core->Screens().fadeWindowPending);
    EXPECT_EQ(graphics->GetLoadingScreenState(), 2);
}
