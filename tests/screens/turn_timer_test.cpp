// The turn-timer panel and the pause box: the time text by remaining time,
// the warning tick and the fading number, the panel found in a layout, and
// the pause box that pausing opens once and resuming closes.
#include "game/core/view/gmMRVTurnTimerHud.h"
#include "game/screens/gmMRVPauseBox.h"
#include "game/units/zp_screen_notices.h"
#include "gui/zp_wnd.h"
#include "net/zp_net_settings.h"
#include "screens/screens_test_support.h"

#include <vector>

namespace {

// The time is rounded up to a whole second before it is split: 59.2 becomes 60 and reads "1:00",
// and 0.01 reads "0:01". Rounding up also turns -0.5 into zero, so the text is still "0:00" there.
// Only from -1 down does the text go empty, the state for no limit.
TEST(TurnTimerText, WholeSecondsRoundedUpAndEmptyWithoutLimit)
{
    const struct
    {
        float remaining;
        const char* text;
    } cases[] = {
        {59.2f, "1:00"}, {60.0f, "1:00"}, {61.0f, "1:01"}, {0.0f, "0:00"}, {0.01f, "0:01"},
        {600.0f, "10:00"}, {-0.5f, "0:00"}, {-1.0f, ""}, {-30.0f, ""},
    };
    for (const auto& c : cases)
    {
        // A new panel for each case keeps the text of one case from passing for the next, where an
        // update that wrote nothing would go unnoticed.
        TurnTimerHud hud;
        hud.Update(c.remaining, false, 0.02f);
        EXPECT_STREQ(hud.GetText().GetText(), c.text) << c.remaining;
    }
}

// The tick hook is a plain function that can carry no state of its own, so this pointer tells it
// which list to fill. It is null outside Countdown, and KeepTick then drops the tick.
std::vector<float>* s_timerTicks = nullptr;

void KeepTick(float volume)
{
    if (s_timerTicks)
        s_timerTicks->push_back(volume);
}

// The ticks of a countdown from 16.5 s in steps of 0.25 s down to 8 s.
std::vector<float> Countdown(bool warn)
{
    std::vector<float> ticks;
    s_timerTicks = &ticks;
    TurnTimerHud hud;
    hud.tickHook = &KeepTick;
    // Steps of 0.25 are exact in binary, so t lands on 15.0, 14.0 and so on without drift, and the
    // last pass at 8.0 is included: 35 updates in all.
    for (float t = 16.5f; t >= 8.0f; t -= 0.25f)
        hud.Update(t, warn, 0.25f);
    // The list is a local of this function, so the pointer must be cleared before the return.
    s_timerTicks = nullptr;
    return ticks;
}

TEST(TurnTimerWarning, OneTickPerSecondFromFifteenOnlyOnTheLocalTurn)
{
    // The warning range lives in globals shared with other tests, so the old values are kept here
    // and put back at the end.
    const float begin = NetworkTimerWarnBgn;
    const float end = NetworkTimerWarnEnd;
    NetworkTimerWarnBgn = 15.0f;
    NetworkTimerWarnEnd = 10.0f;
    const std::vector<float> local = Countdown(true);
    // Seconds 15 (at 15.0) down to 8; 16 and 17 show no tick.
    ASSERT_EQ(local.size(), 8u);
    // The volume climbs in a straight line from 0.1 at second 15 to 1.0 at second 10. Second 14 is
    // one fifth of the way: 0.1 + 0.9 / 5 = 0.28. Index 5 is second 10, index 7 is second 8, and
    // both are at full volume.
    EXPECT_FLOAT_EQ(local[0], 0.1f);
    EXPECT_NEAR(local[1], 0.28f, 1e-5f);
    EXPECT_FLOAT_EQ(local[5], 1.0f);
    EXPECT_FLOAT_EQ(local[7], 1.0f);
    EXPECT_TRUE(Countdown(false).empty()) << "no tick on another machine's turn";
    NetworkTimerWarnBgn = begin;
    NetworkTimerWarnEnd = end;
}

TEST(TurnTimerWarning, VolumeAndOpacityByRemainingTime)
{
    // A volume of -1 means no tick, as at 16 with a range starting at 15. Half-way, 12.5 gives 0.1
    // + 0.9 * 0.5 = 0.55, and below the end the volume stays at 1. A reversed range (10 to 15) or
    // an empty one (10 to 10) stays at 0.1, so no division by a zero width shows through.
    const struct
    {
        float remaining, begin, end, volume;
    } volumes[] = {
        {16.0f, 15.0f, 10.0f, -1.0f}, {15.0f, 15.0f, 10.0f, 0.1f}, {12.5f, 15.0f, 10.0f, 0.55f},
        {10.0f, 15.0f, 10.0f, 1.0f},  {3.0f, 15.0f, 10.0f, 1.0f},  {9.0f, 10.0f, 15.0f, 0.1f},
        {10.0f, 10.0f, 10.0f, 0.1f},
    };
    for (const auto& v : volumes)
        EXPECT_NEAR(TurnTimerTickVolume(v.remaining, v.begin, v.end), v.volume, 1e-5f)
            << v.remaining << " " << v.begin << " " << v.end;
    const struct
    {
        float remaining, pulse;
        bool warn;
        int alpha;
    } alphas[] = {
        {5.0f, 0.9f, false, 255}, // no warning: steady
        {20.0f, 0.9f, true, 255}, // above the warning range: steady
        {5.0f, 0.0f, true, 255},  // a new second: opaque
        {5.0f, 1.0f, true, 0},    // its end: transparent
        {5.0f, 0.5f, true, 41},   // half-way: cos(pi / 4) gives a = 0.837
        {12.5f, 1.0f, true, 127}, // half-way into the range: half the fade
    };
    // The tolerance of one lets the fade be truncated or rounded: half of 255 is 127.5.
    for (const auto& a : alphas)
        EXPECT_NEAR(int(TurnTimerAlpha(a.remaining, a.pulse, a.warn, 15.0f, 10.0f)), a.alpha, 1)
            << a.remaining << " " << a.pulse;
}

class TurnTimerScreens : public screens_test::ScreensTest
{
protected:
    void TearDown() override
    {
        // Screens a test left open are closed while the core of the base fixture still exists.
        core->CloseAllInterfaces(nullptr);
        ScreensTest::TearDown();
    }
    GMMRV_PAUSE_BOX_INTERFACE* Box()
    {
        // The result is null when no screen has this name or it has another type, so the tests
        // assert it before use. The screen is found whether it is open or closed.
        return dynamic_cast<GMMRV_PAUSE_BOX_INTERFACE*>(core->Screens().GetInterfaceByName("PauseBoxInterface"));
    }
};

TEST_F(TurnTimerScreens, AttachedPanelShowsTheTimeOnlyInAMultiplayerGame)
{
    CDynamicArray<ZPUID> windows;
    ASSERT_TRUE(gui.LoadLayout(&windows, "system\\MRVTurnTimerPanel.rs", nullptr, nullptr, 0));
    TurnTimerHud& hud = core->View().TurnTimer();
    core->networkGame = 0;
    core->gameType = 0;
    hud.Attach(windows);
    ASSERT_FALSE(hud.GetPanel().IsNull());
    ASSERT_FALSE(hud.GetTextWindow().IsNull());
    EXPECT_FALSE(gui.IsVisible(&windows[0])) << "a single-player game hides the panel";
    // Visibility is decided in Attach, so the panel is attached again after the game type changes.
    // The network flag is still 0, which shows that the type alone is enough.
    core->gameType = 2;
    hud.Attach(windows);
    EXPECT_TRUE(gui.IsVisible(&windows[0]));
    hud.Update(61.0f, false, 0.02f);
    const ZPUID text = hud.GetTextWindow();
    CString shown;
    gui.GetText(&text, &shown);
    EXPECT_STREQ(shown.GetText(), "1:01");
    // Short time on the local turn: the number fades within the second.
    hud.Update(5.0f, true, 0.9f);
    ZPWND* window = gui.GetWindowPtr(&text);
    ASSERT_NE(window, nullptr);
    // The top byte of the colour is the alpha and the low 24 bits are the colour proper, so the
    // two are checked apart.
    EXPECT_LT(uint32_t(window->fontColour) >> 24, 128u);
    EXPECT_EQ(uint32_t(window->fontColour) & 0xFFFFFFu, 0xF0E0C0u) << "only the alpha byte changes";
    hud.SetVisible(false);
    EXPECT_FALSE(gui.IsVisible(&windows[0]));
    // The test loaded this layout itself and no screen owns it, so the test has to destroy its
    // windows.
    GMMRV_INTERFACE::DestroyWindows(windows);
}

TEST_F(TurnTimerScreens, PausingTwiceOpensTheBoxOnceAndResumingClosesIt)
{
    GMMRV_PAUSE_BOX_INTERFACE* box = Box();
    ASSERT_NE(box, nullptr);
    TurnTimerHud& hud = core->View().TurnTimer();
    hud.SetPause(true);
    ASSERT_TRUE(core->Screens().IsInterfaceOpen("PauseBoxInterface"));
    // A second build would add windows to this list, so an equal count shows that the repeated
    // pause did nothing.
    const uint32_t windowsOpen = box->windows.GetCount();
    hud.SetPause(true);
    EXPECT_EQ(box->windows.GetCount(), windowsOpen) << "the second pause builds nothing";
    EXPECT_STREQ(box->caption.GetText(), "Pause");
    EXPECT_FALSE(box->continueShown) << "no human side of this machine plays now";
    hud.SetPause(false);
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("PauseBoxInterface"));
    EXPECT_FALSE(hud.IsPaused());
}

TEST_F(TurnTimerScreens, ContinueButtonOnlyForTheHumanSidesMachine)
{
    GMMRV_PAUSE_BOX_INTERFACE* box = Box();
    ASSERT_NE(box, nullptr);
    // The shown case runs first, so the second opening also proves that the button does not linger
    // from the one before.
    for (uint32_t human : {1u, 0u})
    {
        core->Tell(PauseBoxShow{"Caption", "Text", human});
        ASSERT_TRUE(core->ShowInterface("PauseBoxInterface", true));
        EXPECT_EQ(box->continueShown, human != 0) << human;
        core->Screens().CloseInterface("PauseBoxInterface");
    }
}

} // namespace
