// The core's frame clock, its kernel events and named notifications, the
// event parameters of camera shakes and grass waves, the cursor index and
// the settings a constructed core corrects.

#include "core/core_test_support.h"
#include "kit/core_trace.h"

#include "hexmap/zp_go_hexmap.h"
#include "kernel/math/zp_vector.h"
#include "objects/effects/zp_go_event.h"
#include "platform/win32/win_time.h"
#include "scene/zp_arena_camera.h"
#include "scene/zp_camera_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace core_test;

namespace {

// Milliseconds that FrameTestClock hands to the core. It is a namespace variable because the clock
// is installed as a plain function with no object behind it. The value outlives a test, so a test
// or its fixture sets it before the first frame it measures.
uint64_t s_frameClockNow = 0;

uint64_t FrameTestClock()
{
    return s_frameClockNow;
}

// Puts the four parameters in one string, so that a case compares them at once and a failure shows
// them all. With %g the trailing zeros go: 0.5 prints as "0.5" and 1.0 as "1", and the expected
// texts in the tables must be written that way.
std::string ParamsText(const CoreEventParams& p)
{
    char text[96];
    std::snprintf(text, sizeof text, "amp %g time %g radius %g speed %g", p.amplitude, p.time, p.radius, p.speed);
    return text;
}

} // namespace

// The millisecond clock the core reads, set by the test.
class ScopedFrameClock
{
public:
    // The clock is installed for the lifetime of the object and taken out again in the destructor,
    // also when a failed ASSERT leaves the test early. Copying is forbidden because the end of a
    // copy would remove the clock while the first object still needs it.
    ScopedFrameClock() { SetMillisecondClock(FrameTestClock); }
    ~ScopedFrameClock() { SetMillisecondClock(nullptr); }
    ScopedFrameClock(const ScopedFrameClock&) = delete;
    ScopedFrameClock& operator=(const ScopedFrameClock&) = delete;
};

// A core started without adding any screens, for the tests that look at events, parameters and
// state only.
class CoreFrame : public CoreTest
{
protected:
    CoreFrame() { Start(); }
};

// Each case runs two frames: the first brings the core to the starting time, whatever the case
// before left, and only the second is measured. The difference is taken in 32 bits, so 0xFFFFFFF0
// to 0x100000010 is 0x10 - 0xFFFFFFF0 = 0x20, or 32 ms. A clock that goes from 10000 back to 5000
// gives 4294962296 ms by the same rule, which the limit cuts to one second.
TEST_F(CoreFrame, TheFrameStepIsTheClocksDifferenceReadUnsignedAndAtMostOneSecond)
{
    ScopedFrameClock clock;
    struct Case
    {
        uint64_t from;
        uint64_t to;
        float step;
    };
    const Case cases[] = {
        {1000, 1250, 0.25f},
        {1000, 1000, 0.0f},
        // Across the wrap of the 32-bit millisecond count.
        {0xFFFFFFF0u, 0x100000010u, 0.032f},
        {0x1FFFFFFFFu, 0x200000000u, 0.001f},
        // A clock that went back, and a long stall.
        {10000, 5000, 1.0f},
        {1000, 6000, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        s_frameClockNow = c.from;
        core->Update(0);
        s_frameClockNow = c.to;
        core->Update(0);
        EXPECT_FLOAT_EQ(core->frameStep, c.step);
        // The core keeps only the low 32 bits of the time: after 0x100000010 it holds 0x10.
        EXPECT_EQ(core->lastFrameTime, uint32_t(c.to));
    }
}

// A core with the world map's screens and a clock the test moves.
class CoreFrameScreens : public CoreTest
{
protected:
    // The screens are added before Start. The clock member already exists when this body runs, so
    // Start and the first Update read the test's time. That Update sets the last frame time to
    // 100000; without it the first Frame would measure from an earlier value and not from its own
    // milliseconds. The records of the start are then dropped.
    CoreFrameScreens()
    {
        for (const char* name : {"WorldMapInterface", "DialogInterface", "HelpInterface", "A"})
            AddScreen(name);
        s_frameClockNow = 100000;
        Start();
        core->Update(0);
        Record().clear();
    }
    // One frame, the clock moved on by the milliseconds.
    void Frame(uint64_t milliseconds, int32_t phase = 0)
    {
        // The clock moves before the update, so the milliseconds are the step of this very frame.
        // More than 1000 still count as one second.
        s_frameClockNow += milliseconds;
        core->Update(phase);
    }

    ScopedFrameClock clock;
};

// The test has two halves: while the dialog is open the delay is set to half a second anew in each
// frame, and once it is closed the same delay runs down and brings the map screen back.
TEST_F(CoreFrameScreens, ABusyWorldMapClosesItsScreensAndShowsTheMapHalfASecondAfterItEnds)
{
    core->gameMode = MRV_GAME_MODE_WORLD_MAP;
    ASSERT_TRUE(core->ShowInterface("WorldMapInterface", false));
    ASSERT_TRUE(core->ShowInterface("A", false));
    ASSERT_TRUE(core->ShowInterface("HelpInterface", false));
    ASSERT_TRUE(core->ShowInterface("DialogInterface", false));
    Record().clear();

    // The dialog runs: the screens but the popups close at once, and every
    // frame ends with the delay at half a second, the screens ticked and
    // updated.
    Frame(200);
    EXPECT_FLOAT_EQ(core->mapScreenDelay, 0.5f);
    // All four screens tick before any is closed, so A and the map screen still get their tick in
    // the frame that closes them, but no update. The map screen ticks last although it was shown
    // first.
    EXPECT_EQ(Joined(), "tick A tick HelpInterface tick DialogInterface tick WorldMapInterface close A "
                        "close WorldMapInterface update HelpInterface update DialogInterface");
    for (int frame = 1; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        Record().clear();
        Frame(200);
        EXPECT_FLOAT_EQ(core->mapScreenDelay, 0.5f);
        EXPECT_EQ(Joined(), "tick HelpInterface tick DialogInterface update HelpInterface update DialogInterface");
    }
    EXPECT_EQ(OpenScreens(), "HelpInterface DialogInterface");

    // The dialog ends: the delay runs down with the frames.
    core->Screens().CloseInterface("DialogInterface");
    // The help screen is closed as well, so that no popup is left open when the delay starts to
    // run.
    core->Screens().CloseInterface("HelpInterface");
    Frame(200);
    EXPECT_NEAR(core->mapScreenDelay, 0.3f, 1e-5f);
    EXPECT_FALSE(Screen("WorldMapInterface").isOpen);
    Frame(200);
    EXPECT_NEAR(core->mapScreenDelay, 0.1f, 1e-5f);
    EXPECT_FALSE(Screen("WorldMapInterface").isOpen);
    Frame(200);
    // The frames take 0.5 to 0.3, to 0.1 and then below zero. The map opens in the frame where the
    // delay runs out, here after 600 ms, and the delay is then put to -1 rather than left at -0.1.
    // A, closed along with the map screen, does not come back.
    EXPECT_FLOAT_EQ(core->mapScreenDelay, -1.0f);
    EXPECT_TRUE(Screen("WorldMapInterface").isOpen);
    EXPECT_FALSE(Screen("A").isOpen);
}

// The start countdown serves as a probe for the rest of the frame: it goes down by one only if the
// frame gets past the ticks of the screens.
TEST_F(CoreFrameScreens, ANonzeroPhaseEndsTheFrameAfterTheScreensTick)
{
    ASSERT_TRUE(core->ShowInterface("A", false));
    core->gameMode = MRV_GAME_MODE_MAIN_MENU;
    core->Missions().startCountdown = 3;
    Record().clear();
    Frame(10, 1);
    EXPECT_EQ(Joined(), "tick A");
    EXPECT_EQ(core->Missions().startCountdown, 3);
    Record().clear();
    Frame(10, 0);
    EXPECT_EQ(Joined(), "tick A update A");
    EXPECT_EQ(core->Missions().startCountdown, 2);
    // From 0 the first frame takes the countdown to -1 and the second leaves it there, so -1 is
    // where it rests and it does not run on downwards.
    core->Missions().startCountdown = 0;
    Frame(10, 0);
    Frame(10, 0);
    EXPECT_EQ(core->Missions().startCountdown, -1);
}

// A countdown that goes from 5 to 4 shows that the frame ran on after the change of mode. When the
// pending map starts it is 0 and not -1, so no further step of the countdown follows the start
// within that frame.
TEST_F(CoreFrameScreens, TheFrameMovesTheModesThatEndByThemselves)
{
    struct Case
    {
        int32_t mode;
        int32_t after;
        int32_t countdown;  // the start countdown after the frame (5 before it)
        bool mapStarted;    // the frame started the pending map
    };
    const Case cases[] = {
        // The mission ends, and the rest of the frame still runs.
        {MRV_GAME_MODE_MAP_COMPLETE, MRV_GAME_MODE_MISSION_END, 4, false},
        // No video plays: back to the map.
        {MRV_GAME_MODE_VIDEO, MRV_GAME_MODE_WORLD_MAP, 4, false},
        // The mission video is over: the pending map starts (its scene start
        // sets the countdown to 0) and the game waits for the loading.
        {MRV_GAME_MODE_MISSION_VIDEO, MRV_GAME_MODE_MISSION_VIDEO, 0, true},
        {MRV_GAME_MODE_MISSION_END, MRV_GAME_MODE_MISSION_END, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        core->gameMode = c.mode;
        core->Missions().startCountdown = 5;
        core->gameLoading = false;
        core->Missions().sceneStarted = false;
        // The pending file is set in every case, so the cases that expect no start also prove that
        // a waiting map alone does not start one.
        core->Missions().pendingMissionFile = "resources\\maps\\frame_test.scene";
        Frame(20);
        EXPECT_EQ(core->gameMode, c.after);
        EXPECT_EQ(core->Missions().startCountdown, c.countdown);
        EXPECT_EQ(core->Missions().sceneStarted, c.mapStarted);
        EXPECT_EQ(core->gameLoading, c.mapStarted);
        EXPECT_EQ(core->missionFile == CString("resources\\maps\\frame_test.scene"), c.mapStarted);
        // Cleared for the next case, which would otherwise find the file of the map started here
        // and take it for its own.
        core->missionFile = "";
    }
}

// The opacity is the part of the 0.3 seconds that has passed. After 100 ms 0.2 is left, giving 1 -
// 0.2 / 0.3 = 0.333; after 250 ms 0.05 is left, giving 0.833. The last frame overshoots to 350 ms,
// where the plain formula would give 1.167, so the value of 1 also checks the upper limit.
TEST_F(CoreFrameScreens, TheIntroFadesOutOverThreeTenthsOfASecondAfterTheVideo)
{
    core->gameMode = 14;
    core->introFade = 0.3f;
    EXPECT_FLOAT_EQ(core->IntroFadeOpacity(), 0.0f);
    Frame(100);
    EXPECT_EQ(core->gameMode, 14);
    EXPECT_NEAR(core->IntroFadeOpacity(), 0.33333f, 1e-3f);
    Frame(150);
    EXPECT_EQ(core->gameMode, 14);
    EXPECT_NEAR(core->IntroFadeOpacity(), 0.83333f, 1e-3f);
    Frame(100);
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_MAIN_MENU);
    EXPECT_FLOAT_EQ(core->IntroFadeOpacity(), 1.0f);
}

// Letter case matters for "UpdateMinimapNextFrame" and "UpdateMinimapFon": in lower case they
// change neither flag. "UpdateMinimapFon" also needs the world map mode; there it asks for a
// redraw and clears the pending background. A null name is accepted and does nothing.
TEST_F(CoreFrame, NamedNotificationsActOnlyOnTheirExactNamesAndModes)
{
    struct Case
    {
        int32_t mode;
        const char* name;
        bool redrawBefore;
        bool redraw;
        bool backgroundPending;
    };
    // The background starts pending in every case.
    const Case cases[] = {
        {MRV_GAME_MODE_WORLD_MAP, "UpdateMinimapNextFrame", false, true, true},
        {MRV_GAME_MODE_WORLD_MAP, "updateminimapnextframe", false, false, true},
        // Composed at once; without a graphics device the picture waits.
        {MRV_GAME_MODE_WORLD_MAP, "UpdateMinimap", true, true, true},
        {MRV_GAME_MODE_WORLD_MAP, "updateminimap", true, true, true},
        {MRV_GAME_MODE_WORLD_MAP, "UPDATEMINIMAP", true, true, true},
        {MRV_GAME_MODE_WORLD_MAP, "UpdateMinimapFon", false, true, false},
        {MRV_GAME_MODE_ARENA, "UpdateMinimapFon", false, false, true},
        {MRV_GAME_MODE_MAIN_MENU, "UpdateMinimapFon", false, false, true},
        {MRV_GAME_MODE_WORLD_MAP, "updateminimapfon", false, false, true},
        {MRV_GAME_MODE_WORLD_MAP, nullptr, false, false, true},
        {MRV_GAME_MODE_WORLD_MAP, "CAM_SHAKE", false, false, true},
        {MRV_GAME_MODE_WORLD_MAP, "Other", true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " mode " + std::to_string(c.mode));
        core->gameMode = c.mode;
        core->View().Minimap().minimapRedraw = c.redrawBefore;
        core->View().Minimap().minimapBackgroundPending = true;
        core->Screens().HandleNotification(c.name);
        EXPECT_EQ(core->View().Minimap().minimapRedraw, c.redraw);
        EXPECT_EQ(core->View().Minimap().minimapBackgroundPending, c.backgroundPending);

        // The same through the kernel's events.
        core->View().Minimap().minimapRedraw = c.redrawBefore;
        // Both flags are set back because the direct call above has already changed them; without
        // this the second check would pass even if OnEvent did nothing.
        core->View().Minimap().minimapBackgroundPending = true;
        MESSAGE none;
        core->OnEvent(c.name, none);
        EXPECT_EQ(core->View().Minimap().minimapRedraw, c.redraw);
        EXPECT_EQ(core->View().Minimap().minimapBackgroundPending, c.backgroundPending);
    }
}

// The shake is 0.0625, 0.125 and 0.0625 along the three axes, multiplied by amp, so "amp 2" gives
// 0.125, 0.25 and 0.125. An amp or time missing from the text counts as 1. In the main menu the
// values are still stored, but no camera is shaken.
TEST_F(CoreFrame, ACameraShakeEventIsRecognisedInAnyCaseAndReadsItsParameters)
{
    struct Case
    {
        int32_t mode;
        const char* name;
        const char* text;
        float scale;
        float time;
        const char* shaken; // the camera, or "" for none
    };
    const Case cases[] = {
        {MRV_GAME_MODE_WORLD_MAP, "CAM_SHAKE", "amp 2 time 0.5", 2.0f, 0.5f, "worldmap"},
        {MRV_GAME_MODE_ARENA, "cam_shake", "time 3", 1.0f, 3.0f, "arena"},
        {MRV_GAME_MODE_MAIN_MENU, "Cam_Shake", "amp 4", 4.0f, 1.0f, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        core->gameMode = c.mode;
        TraceOf(*core).ClearRecords();
        auto pack = PackMessage("ss", "", c.text);
        MESSAGE message(pack.Args());
        core->OnEvent(c.name, message);
        EXPECT_FLOAT_EQ(core->lastShake[0], 0.0625f * c.scale);
        EXPECT_FLOAT_EQ(core->lastShake[1], 0.125f * c.scale);
        EXPECT_FLOAT_EQ(core->lastShake[2], 0.0625f * c.scale);
        EXPECT_FLOAT_EQ(core->lastShakeTime, c.time);
        // Stays empty when no shake was recorded, which is what the main menu case expects. The
        // records are cleared in each case, so a shake from the case before cannot be found here.
        std::string shaken;
        for (const CoreRecord& record : TraceOf(*core).GetRecords())
            if (record.operation == "CameraShake")
                shaken = record.args;
        EXPECT_EQ(shaken, c.shaken);
    }

    // A null event name changes nothing.
    auto pack = PackMessage("ss", "", "amp 8");
    MESSAGE message(pack.Args());
    core->OnEvent(nullptr, message);
    // Still 0.0625 * 4 from the last case; "amp 8" would have made it 0.5.
    EXPECT_FLOAT_EQ(core->lastShake[0], 0.25f);
}

TEST_F(CoreFrame, ACameraShakeShakesTheCameraOfTheModeForItsTime)
{
    ZPHexmap map;
    map.SetSize(4, 4);
    // The core gets a bare pointer to a map that lives on this test's stack.
    core->worldScene.hexmap = &map;
    ArenaCamera& arena = core->Battle().CreateArenaCamera();
    const struct
    {
        int32_t mode;
        const CameraShake* shaken; // null: no camera shakes
    } cases[] = {
        {MRV_GAME_MODE_WORLD_MAP, &map.camera.shake},
        {MRV_GAME_MODE_ARENA, &arena.shake},
        {MRV_GAME_MODE_MAIN_MENU, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Both cameras start at rest in each case, so a shake left by the mode before is not
        // counted for this one.
        map.camera.shake = CameraShake();
        arena.shake = CameraShake();
        core->gameMode = c.mode;
        auto pack = PackMessage("ss", "", "amp = 2 time = 0.5");
        MESSAGE message(pack.Args());
        core->OnEvent("cam_shake", message);
        for (const CameraShake* shake : {&map.camera.shake, &arena.shake})
        {
            // With a null camera this is false for both shakes, and both must then be zero
            // throughout.
            const bool shaken = shake == c.shaken;
            EXPECT_FLOAT_EQ(shake->duration, shaken ? 0.5f : 0.0f);
            EXPECT_FLOAT_EQ(shake->amplitude.x, shaken ? 0.125f : 0.0f);
            EXPECT_FLOAT_EQ(shake->amplitude.y, shaken ? 0.25f : 0.0f);
            EXPECT_FLOAT_EQ(shake->amplitude.z, shaken ? 0.125f : 0.0f);
        }
    }
    // The map is destroyed at the end of this function, before the fixture's core, so the core
    // must let go of it first. Only EXPECT checks stand above; a failing ASSERT would return early
    // and skip this line.
    core->worldScene.hexmap = nullptr;
}

// A speed of -1 means that none was given, and the event handler then fills in radius / time: 6 /
// 2 = 3. A given speed stays, as 7 does although 10 / 1 would be 10. With a time of 0 nothing is
// divided and the speed remains -1.
TEST_F(CoreFrame, AGrassWaveWithoutASpeedRunsItsRadiusInItsTime)
{
    struct Case
    {
        const char* text;
        const char* params;
    };
    const Case cases[] = {
        {"radius 6 time 2", "amp 1 time 2 radius 6 speed 3"},
        {"amp 0.5 speed 7", "amp 0.5 time 1 radius 10 speed 7"},
        // No time: the speed stays unset.
        {"time 0", "amp 1 time 0 radius 10 speed -1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto pack = PackMessage("vs", Vector3{1.0f, 2.0f, 3.0f}, c.text);
        MESSAGE message(pack.Args());
        core->OnEvent("grasswave", message);
        EXPECT_EQ(ParamsText(core->lastGrassWave), c.params);
    }
}

TEST_F(CoreFrame, EventParametersThatDoNotParseLeaveTheParametersAndAreLogged)
{
    struct Case
    {
        const char* text;
        bool grassWave;
        bool ok;
        const char* params;
    };
    // The values of a fresh CoreEventParams. The speed stays -1 here even for a grass wave, since
    // parsing alone does not work it out; that happens when the event is handled.
    const char* const start = "amp 1 time 1 radius 10 speed -1";
    // Names are read in any letter case and each must be followed by a number, which may be
    // negative. Radius and speed belong to the grass wave only and fail a camera shake. In "amp 3
    // radius" the 3 is read before the error, yet the amplitude stays 1, because values are handed
    // over only once the whole text has parsed.
    const Case cases[] = {
        {"amp 2 time 0.5", false, true, "amp 2 time 0.5 radius 10 speed -1"},
        {"AMP 2", false, true, "amp 2 time 1 radius 10 speed -1"},
        {"time -2", false, true, "amp 1 time -2 radius 10 speed -1"},
        {"radius 3 speed 4", true, true, "amp 1 time 1 radius 3 speed 4"},
        {"", false, true, start},
        {"amp", false, false, start},
        {"amp x", false, false, start},
        {"amp time 2", false, false, start},
        {"2", false, false, start},
        {"radius 3", false, false, start},
        {"speed 3", false, false, start},
        // Nothing is taken from a text that fails part way.
        {"amp 3 radius", true, false, start},
        {"amp 3 shake 2", true, false, start},
        {"speed", true, false, start},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + (c.grassWave ? " (grass wave)" : " (camera shake)"));
        log.Clear();
        CoreEventParams params;
        EXPECT_EQ(core->ParseEventParams(c.text, c.grassWave, params), c.ok);
        EXPECT_EQ(ParamsText(params), c.params);
        const char* warning = c.grassWave ? "wrong parameters for ZPGoEvent \"grasswave\""
                                          : "wrong parameters for ZPGoEvent \"cam_shake\"";
        EXPECT_EQ(log.Count(warning), c.ok ? 0u : 1u);
    }
    CoreEventParams params;
    // A null text counts as an empty one: it parses and leaves the defaults.
    EXPECT_TRUE(core->ParseEventParams(nullptr, true, params));
    EXPECT_EQ(ParamsText(params), start);
}

// The equals sign is optional for each name, even within one text, but exactly one number must
// follow it. So "amp = = 2" and "amp = time = 2" fail, and so does "amp = 2.5.1", where only the
// front part is a number.
TEST_F(CoreFrame, AnEventObjectsParametersReadWithOrWithoutAnEqualsSign)
{
    // Fired by the scene's event object, through the core's event handler.
    struct Case
    {
        const char* eventName;
        const char* text;
        const char* read; // "" when the text does not parse
    };
    const Case cases[] = {
        {"cam_shake", "amp = 2 time = 0.5", "amp 2 time 0.5"},
        {"cam_shake", "amp 2 time 0.5", "amp 2 time 0.5"},
        {"cam_shake", "amp=3", "amp 3 time 1"},
        {"cam_shake", "time = 2 amp 0.5", "amp 0.5 time 2"},
        {"cam_shake", "amp = -2", "amp -2 time 1"},
        {"cam_shake", "", "amp 1 time 1"},
        {"cam_shake", "amp =", ""},
        {"cam_shake", "amp = time = 2", ""},
        {"cam_shake", "amp = = 2", ""},
        {"cam_shake", "radius = 3", ""},
        {"cam_shake", "shake = 2", ""},
        {"cam_shake", "amp = x", ""},
        {"cam_shake", "amp = 2.5.1", ""},
        {"grasswave", "radius = 20 time = 2", "amp 1 time 2 radius 20 speed 10"},
        {"grasswave", "radius 20 time 2", "amp 1 time 2 radius 20 speed 10"},
        {"grasswave", "amp = 0.5 speed = 7", "amp 0.5 time 1 radius 10 speed 7"},
        {"grasswave", "", "amp 1 time 1 radius 10 speed 10"},
        {"grasswave", "time = 0", "amp 1 time 0 radius 10 speed -1"},
        {"grasswave", "speed =", ""},
        {"grasswave", "radius = 4 wave = 1", ""},
        {"grasswave", "radius = ten", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.eventName) + " \"" + c.text + "\"");
        const bool grassWave = std::string(c.eventName) == "grasswave";
        core->gameMode = MRV_GAME_MODE_WORLD_MAP;
        // No case produces -9, so a value that is still -9 after the event shows that the handler
        // stored nothing. Zero would not do as a mark, because "time = 0" is a valid result.
        const float unset = -9.0f;
        core->lastShake[0] = core->lastShake[1] = core->lastShake[2] = unset;
        core->lastShakeTime = unset;
        core->lastGrassWave = CoreEventParams{unset, unset, unset, unset};
        log.Clear();

        ZPGoEvent event(nullptr);
        event.eventName = c.eventName;
        // The event object takes the text of a grass wave in its first parameter and that of a
        // camera shake in its second. In the message the handler reads, the text comes second for
        // both.
        if (grassWave)
            event.firstParameter = c.text;
        else
            event.secondParameter = c.text;
        event.Stop();
        ASSERT_TRUE(event.Fire());

        std::string read;
        char text[64];
        if (grassWave && core->lastGrassWave.amplitude != unset)
            read = ParamsText(core->lastGrassWave);
        else if (!grassWave && core->lastShakeTime != unset)
        {
            EXPECT_FLOAT_EQ(core->lastShake[0], core->lastShake[2]);
            EXPECT_FLOAT_EQ(core->lastShake[1], 2.0f * core->lastShake[0]);
            // Turns the stored shake back into the amp it came from: 0.25 / 0.125 = 2. Only the
            // middle axis is used, as the two checks above tie the others to it.
            std::snprintf(text, sizeof text, "amp %g time %g", core->lastShake[1] / 0.125f, core->lastShakeTime);
            read = text;
        }
        EXPECT_EQ(read, c.read);
        const std::string warning = std::string("wrong parameters for ZPGoEvent \"") + c.eventName + "\"";
        // An empty expected text marks a failed parse, which must log exactly one warning. An
        // empty parameter text is no failure: it reads as the defaults.
        EXPECT_EQ(log.Count(warning), *c.read ? 0u : 1u) << log.Text();
    }
}

// The cases build on each other: 23, 100 and -1 are refused while 22 is current, and the cursor
// count is refused while 0 is. Index and current cursor are therefore equal only where the index
// was accepted, and just then one record is expected.
TEST_F(CoreFrame, ACursorIndexOutsideTheTableChangesNothing)
{
    struct Case
    {
        int32_t index;
        int32_t current;
    };
    const Case cases[] = {{5, 5}, {22, 22}, {23, 22}, {100, 22}, {-1, 22}, {0, 0}, {int32_t(kCoreCursorCount), 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        TraceOf(*core).ClearRecords();
        core->SetCursor(c.index);
        EXPECT_EQ(core->View().GetCurrentCursor(), c.current);
        EXPECT_EQ(TraceOf(*core).GetRecords().size(), c.index == c.current ? 1u : 0u);
    }
    EXPECT_STREQ(core->View().GetCursorRecord(22).file.GetText(), "resources\\interface\\cursors\\cursor_door_close.t");
    EXPECT_STREQ(core->View().GetCursorRecord(23).file.GetText(), "");
}

namespace {
using CoreSettings = CoreWithoutScreensTest;
} // namespace

// A time scale of 0.1 still counts as too small and becomes 1, while 0.2 is kept. The run speed is
// replaced only at zero or below, so 0.001 stays.
TEST_F(CoreSettings, TooSmallTimeScaleAndRunSpeedBecomeOne)
{
    kernel.CreateScriptVariable("fArenaTimeScale", "float", 1, 0);
    kernel.CreateScriptVariable("fWorldmapRunSpeed", "float", 1, 0);
    struct Case
    {
        float timeScale;
        float runSpeed;
        float timeScaleRead;
        float runSpeedRead;
    };
    const Case cases[] = {
        {0.1f, 0.0f, 1.0f, 1.0f},
        {0.05f, -2.0f, 1.0f, 1.0f},
        {-1.0f, 0.001f, 1.0f, 0.001f},
        {0.2f, 0.5f, 0.2f, 0.5f},
        {3.0f, 2.0f, 3.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.timeScale) + " " + std::to_string(c.runSpeed));
        ASSERT_TRUE(kernel.SetFloatVar("fArenaTimeScale", c.timeScale));
        ASSERT_TRUE(kernel.SetFloatVar("fWorldmapRunSpeed", c.runSpeed));
        // The settings are read while the core is constructed, so each case sets the variables
        // first and then builds a new core.
        GMMRVCORE core;
        EXPECT_FLOAT_EQ(core.GetArenaTimeScale(), c.timeScaleRead);
        EXPECT_FLOAT_EQ(core.GetWorldmapRunSpeedSetting(), c.runSpeedRead);
    }
}

TEST_F(CoreSettings, WithoutTheSettingsTimeScaleAndRunSpeedAreOne)
{
    GMMRVCORE core;
    EXPECT_FLOAT_EQ(core.GetArenaTimeScale(), 1.0f);
    EXPECT_FLOAT_EQ(core.GetWorldmapRunSpeedSetting(), 1.0f);
}

// Profile 4 receives the blend of the noon and evening profiles. Black and white are used for
// those two so that each step of the blend shows in the colour.
TEST_F(CoreFrameScreens, TheLightingBlendsIntoTheNewTimeOfDayOverTheChangePeriodThenStays)
{
    core->gameRunning = true;
    core->gameMode = MRV_GAME_MODE_TOWN_UNITS;
    MRV_DAYTIME_LIGHTING& lighting = core->Turns().daytimeLighting;
    lighting.profiles[MRV_DAYTIME_NOON].diffuse = 0xFF000000u;
    lighting.profiles[MRV_DAYTIME_EVENING].diffuse = 0xFFFFFFFFu;
    const uint32_t noon = lighting.profiles[MRV_DAYTIME_NOON].diffuse;
    const uint32_t evening = lighting.profiles[MRV_DAYTIME_EVENING].diffuse;
    // The steps below are worked out for three seconds, so the test stops here if the period is
    // another one.
    ASSERT_EQ(DaytimeChangePeriod, 3.0f);
    core->timeOfDay = MRV_DAYTIME_EVENING;
    core->Turns().daytimeBlend = 0.0f;

    struct Step
    {
        uint64_t milliseconds;
        float blend;
    };
    // The blend is whole after three seconds; a frame counts at most one.
    const Step steps[] = {{1000, 1.0f / 3.0f}, {1500, 2.0f / 3.0f}, {500, 2.5f / 3.0f}, {1000, 1.0f}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.milliseconds);
        Frame(s.milliseconds);
        EXPECT_EQ(lighting.profiles[4].diffuse, BlendColor(noon, evening, s.blend));
    }
    EXPECT_EQ(lighting.profiles[4].diffuse & 0xFFFFFFu, evening & 0xFFFFFFu);

    // Whole, the lighting is left alone.
    lighting.profiles[4].diffuse = 0x12345678u;
    Frame(500);
    EXPECT_EQ(lighting.profiles[4].diffuse, 0x12345678u);

    // A screen holding the lighting holds the blend too; let go, it goes on
    // from where it stood.
    core->Turns().daytimeBlend = 0.0f;
    core->Screens().HoldDaytimeLighting(true);
    Frame(1000);
    EXPECT_EQ(core->Turns().daytimeBlend, 0.0f);
    EXPECT_EQ(lighting.profiles[4].diffuse, 0x12345678u);
    core->Screens().HoldDaytimeLighting(false);
    Frame(1000);
    // One third and not two: the second that passed during the hold was not added to the blend.
    EXPECT_EQ(lighting.profiles[4].diffuse, BlendColor(noon, evening, 1.0f / 3.0f));
}

class CoreTestKeys : public CoreTest
{
protected:
    CoreTestKeys()
    {
        AddScreen("ArenaInterface");
        Start();
    }
    // Destroys the core here, while the CoreTest part of the fixture is still whole.
    ~CoreTestKeys() override { core.reset(); }
};

// The mode is the world map, yet the message goes to the arena screen. The whole list is compared,
// so a second message would fail the test as well as a missing one.
TEST_F(CoreTestKeys, ATestKeysMessageGoesToTheArenaScreenInItsFontColourAndPlace)
{
    core->gameMode = MRV_GAME_MODE_WORLD_MAP;
    TraceOf(*core).ClearRecords();
    core->ShowTestKeyMessage("God Mode On");
    std::vector<std::string> shown;
    for (const CoreRecord& record : TraceOf(*core).GetRecords())
        if (record.operation == "ShowArenaScreenMessage")
            shown.push_back(record.args);
    EXPECT_EQ(shown, (std::vector<std::string>{"Antiqua_32 FFF0F0F0 God Mode On"}));
}
