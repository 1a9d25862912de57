// The loading screens on a real game core and GUI manager: the progress
// screen's listener with the file service (and that it leaves with the
// closed screen), the mission loading screen's totals, briefing, countdown,
// completion, continue control, speech or music and its close; the splash
// screen with its fallback window; and the briefing-file reader.

#include "files/zp_io_service.h"
#include "game/screens/gmMRVProgressLoading.h"
#include "game/screens/gmMRVSplashScreen.h"
#include "game/units/zp_screen_notices.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_message.h"
#include "net/zp_net_lobby_manager.h"
#include "platform/dsound/dsound_control.h"
#include "screens/front_end_support.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"
#include "support/any_screen_notice.h"
#include "kit/core_trace.h"

#include <cstring>
#include <memory>

namespace {

// Drives the loading and splash screens the way the game does, by ShowInterface, Tell messages,
// Update and CloseInterface, then reads the result from the screens' own fields and from their
// windows. SetUp takes both loading screens from the core by name, so the tests share those two
// objects and do not own them. Each loading screen holds a listener that it lends to the file
// service while open. The order of messages counts: a total or a briefing is sent after the screen
// has started, and the close message needs further updates before completion shows.
class LoadingScreens : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        progress = Screen<GMMRV_PROGRESS_LOADING_INTERFACE>("ProgressLoading");
        mission = Screen<GMMRV_MISSION_LOADING_INTERFACE>("MRVProgressLoading");
        ASSERT_NE(progress, nullptr);
        ASSERT_NE(mission, nullptr);
        // Each test starts with speech on, so a briefing takes the speech branch unless the test
        // sends LoadingSetBriefingSpeech itself.
        mission->briefingSpeech = true;
    }
    void TearDown() override
    {
        // The screens close while the core and the file service are still whole. The service holds
        // a bare pointer to a listener inside a screen, so it is cleared before the base class
        // takes anything down.
        core->CloseAllInterfaces(nullptr);
        files.SetLoadingScreen(nullptr);
        FrontEndTest::TearDown();
    }
    uint32_t Maximum(GMMRV_PROGRESS_LOADING_INTERFACE* screen)
    {
        // The answer is read as unsigned because a bar without a total reports 4294967294, which a
        // signed 32-bit value would show as -2.
        return uint32_t(gui.SendMessage(&screen->bar, 7004, 0, 0));
    }
    uint32_t Position(GMMRV_PROGRESS_LOADING_INTERFACE* screen)
    {
        return uint32_t(gui.SendMessage(&screen->bar, 7002, 0, 0));
    }
    // A reference to the screen's live list, not a copy, so a call after a restart or a close sees
    // the windows of that moment.
    const CDynamicArray<ZPUID>& Windows() { return mission->windows; }

    GMMRV_PROGRESS_LOADING_INTERFACE* progress = nullptr;
    GMMRV_MISSION_LOADING_INTERFACE* mission = nullptr;
};

TEST_F(LoadingScreens, TheProgressScreenDrawsThroughItsListenerAndTakesItAwayWhenItCloses)
{
    ASSERT_TRUE(core->ShowInterface("ProgressLoading", true));
    // Three things must be joined before a draw can work: the file service knows the listener, the
    // listener knows its screen, and its bar is the layout's window 56001.
    EXPECT_TRUE(progress->IsListenerRegistered());
    EXPECT_EQ(progress->listener.owner, progress);
    EXPECT_EQ(progress->listener.bar, Window(progress->windows, 56001));
    EXPECT_EQ(Maximum(progress), 4294967294u);
    // A message's first argument is the maximum.
    TellAny<"ProgressLoading">(*core, int32_t(400));
    EXPECT_EQ(Maximum(progress), 400u);
    // The listener moves the bar to the load counter.
    files.EnableLoadCounter(true);
    // The counter is enabled only around the set. The value must outlast the disabling, since
    // DrawNow reads 123 from it afterwards.
    files.SetLoadCounter(123);
    files.EnableLoadCounter(false);
    EXPECT_TRUE(progress->listener.DrawNow());
    EXPECT_EQ(Position(progress), 123u);
    core->Screens().CloseInterface("ProgressLoading");
    EXPECT_EQ(progress->windows.GetCount(), 0u);
    // A later load draws nothing of the closed screen.
    EXPECT_EQ(files.GetLoadingScreen(), nullptr);
}

// The progress screen is not open here and the registered listener is the mission screen's. Close
// may withdraw its own listener only; clearing the service without comparing would stop the
// drawing of the screen that is showing.
TEST_F(LoadingScreens, TheProgressScreenLeavesAnotherScreensListenerInPlace)
{
    ASSERT_TRUE(core->ShowInterface("MRVProgressLoading", true));
    ASSERT_EQ(files.GetLoadingScreen(), &mission->listener);
    progress->Close();
    EXPECT_EQ(files.GetLoadingScreen(), &mission->listener);
}

// A fixed total given to Start wins over what the load reports; without one, the first reported
// total sticks. From -1 with 300 then 900 the maximum is 300, while from 50 with the same messages
// it stays 50. A reported 0 becomes 1.
TEST_F(LoadingScreens, TheLoadsTotalLocksTheMaximumAndAFixedTotalReplacesIt)
{
    const struct
    {
        int32_t start;
        std::vector<long> totals;
        uint32_t maximum;
    } cases[] = {
        {-1, {300, 900}, 300},
        {-1, {0}, 1},
        {50, {300, 900}, 50},
        {0, {300}, 300},  // 0 is no fixed total
        {-1, {}, 4294967294u},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        // Start is called again without a close between cases, so it must drop the earlier maximum
        // and its lock. The last case shows this: it reads 4294967294 although the case before it
        // ended at 300.
        ASSERT_TRUE(mission->Start(c.start));
        EXPECT_EQ(mission->fixedTotal, c.start == 0 ? -1 : c.start);
        for (long total : c.totals)
            core->Tell(LoadingSetTotal{int32_t(total)});
        EXPECT_EQ(Maximum(mission), c.maximum);
    }
}

TEST_F(LoadingScreens, StartLaysOutTheBandsBarAndHiddenContinueControl)
{
    // Another screen is opened first to show that the loading screen closes what was there instead
    // of lying over it.
    core->ShowInterface("SelectCompany", true);
    ASSERT_TRUE(core->ShowInterface("MRVProgressLoading", true));
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("SelectCompany"));
    RECT screen{};
    gui.GetVirtualScreenRect(&screen);
    const int32_t width = int32_t(screen.right - screen.left);
    const int32_t height = int32_t(screen.bottom - screen.top);
    const struct
    {
        int32_t id;
        bool shown;
        int32_t left, right;  // -1: not checked
        // As with the sides, -1 means the edge is not checked.
        int32_t bottom;
    } cases[] = {
        {53464644, true, 0, width, -1},
        {78672343, true, 0, width, height},
        {56001, true, 0, width, -1},
        {45455788, false, -1, -1, -1},
        {45656546, false, -1, -1, -1},
        {34543534, false, -1, -1, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Shown(Windows(), c.id), c.shown);
        RECT rect{};
        const ZPUID window = Window(Windows(), c.id);
        gui.GetWindowRect(&window, &rect);
        // The hidden windows carry -1 in the table, so for them visibility alone is tested and
        // their place is left open.
        if (c.left >= 0)
        {
            EXPECT_EQ(rect.left, c.left);
            EXPECT_EQ(rect.right, c.right);
        }
        if (c.bottom >= 0)
        {
            EXPECT_EQ(rect.bottom, c.bottom);
        }
    }
    RECT button{};
    const ZPUID continueWindow = Window(Windows(), 34543534);
    gui.GetWindowRect(&continueWindow, &button);
    // Centred with integer division: on a screen 800 wide, a control 101 wide starts at 349, as
    // the odd half pixel is dropped.
    EXPECT_EQ(button.left, (width - (button.right - button.left)) / 2);
    EXPECT_TRUE(mission->IsListenerRegistered());
}

// The close message only starts a countdown from 2. The first Update leaves the screen as it was,
// the second swaps the bar for the continue control, and the third must change nothing more.
TEST_F(LoadingScreens, TheCloseMessageShowsCompletionTwoUpdatesLaterWithTheBarShortOfItsEnd)
{
    ASSERT_TRUE(core->ShowInterface("MRVProgressLoading", true));
    core->Tell(LoadingSetTotal{80});
    core->Tell(LoadingClose{});
    EXPECT_EQ(mission->closeCountdown, 2);
    const struct
    {
        bool complete;
        bool continueShown;
        bool barShown;
    } steps[] = {{false, false, true}, {true, true, false}, {true, true, false}};
    for (const auto& step : steps)
    {
        mission->Update();
        EXPECT_EQ(mission->complete, step.complete);
        EXPECT_EQ(Shown(Windows(), 34543534), step.continueShown);
        EXPECT_EQ(Shown(Windows(), 56001), step.barShown);
    }
    // The bar never reaches its maximum; the load counter is pinned to it.
    EXPECT_EQ(Position(mission), 79u);
    // The two values differ by one on purpose: with a total of 80 the bar stops at 79 while the
    // counter stands at 80.
    EXPECT_EQ(files.GetLoadCounter(), 80u);
    // A click on the continue control fades to the game, which closes the
    // screen and takes its listener away.
    Click(Windows(), 34543534);
    // The click only asks for the switch; the screen stays until FinishFade carries it out, which
    // is why the closed state is checked after that call.
    EXPECT_TRUE(core->Screens().fadeSwitchPending);
    EXPECT_EQ(std::string(core->Screens().fadeSwitchName.GetText()), "Start");
    FinishFade();
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("MRVProgressLoading"));
    EXPECT_EQ(files.GetLoadingScreen(), nullptr);
}

// Two conditions guard the control: the load must be complete, and the game must not be a network
// game. In the second half completion is reached as usual, and just the showing of the control is
// held back.
TEST_F(LoadingScreens, TheContinueControlDoesNothingBeforeCompletionAndStaysHiddenInNetworkGames)
{
    ASSERT_TRUE(core->ShowInterface("MRVProgressLoading", true));
    Click(Windows(), 34543534);
    EXPECT_FALSE(core->Screens().fadeSwitchPending);
    core->networkGame = 1;
    // The same close request in its text form, so it needs the same two updates as LoadingClose.
    TellAny<"MRVProgressLoading">(*core, "close");
    mission->Update();
    mission->Update();
    EXPECT_TRUE(mission->complete);
    EXPECT_FALSE(Shown(Windows(), 34543534));
    // Put back before TearDown closes the screens, so that the close runs outside a network game.
    core->networkGame = 0;
}

// The name "playerside" in either case leaves the screen untouched. For another name the title is
// looked up from its id, so "Mission_Vale" shows as "The Vale" even where no briefing file exists;
// then the body text is empty and the frame stays hidden.
TEST_F(LoadingScreens, ABriefingShowsItsTitleTextAndPictureOrTheFallback)
{
    ASSERT_TRUE(core->ShowInterface("MRVProgressLoading", true));
    const struct
    {
        const char* name;
        const char* title;
        bool changes;
        std::string text;
        bool frame;
    } cases[] = {
        {"playerside", "Mission_Vale", false, "", false},
        {"PlayerSide", "Mission_Vale", false, "", false},
        {"mission_vale", "Mission_Vale", true,
         "The legions have crossed the river. Hold the vale with Aldric and his guard, take the ford and drive them "
         "back to the hills.",
         true},
        {"no_such_briefing", "Mission_Vale", true, "", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh start for each case, so the frame and text of mission_vale cannot be mistaken
        // for those of the missing briefing that follows it.
        ASSERT_TRUE(mission->Start(-1));
        // A marker text: finding it again proves that the message wrote nothing, which an empty
        // title could not tell apart from a cleared one.
        gui.SetTextById(&mission->windows, 54353453, "before");
        core->Tell(LoadingSetBriefing{c.name, c.title});
        EXPECT_EQ(Text(Windows(), 54353453), c.changes ? "The Vale" : "before");
        if (!c.changes)
        {
            EXPECT_FALSE(Shown(Windows(), 45455788));
            continue;
        }
        EXPECT_EQ(Text(Windows(), 23423423), c.text);
        // The picture window is shown either way: with the picture and its
        // frame, or empty.
        EXPECT_TRUE(Shown(Windows(), 45455788));
        EXPECT_EQ(Shown(Windows(), 45656546), c.frame);
    }
}

// Closing the screen is what reports a pending briefing to the scripts. The flag is down
// afterwards in both cases, and without a pending briefing no event may be fired.
TEST_F(LoadingScreens, ClosingAPendingBriefingFiresItsEventOnce)
{
    const struct
    {
        bool pending;
        size_t events;
    } cases[] = {{true, 1}, {false, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pending);
        ASSERT_TRUE(core->ShowInterface("MRVProgressLoading", true));
        CoreTrace trace;
        // Attached after the screen has opened, so that events of the opening are not counted with
        // those of the close.
        core->AttachListener(&trace);
        core->briefingPending = c.pending;
        core->Screens().CloseInterface("MRVProgressLoading");
        // An ASSERT, since the first event is read by index just below.
        ASSERT_EQ(trace.GetScriptEvents().GetCount(), c.events);
        if (c.events)
        {
            EXPECT_EQ(std::string(trace.GetScriptEvents()[0].eventName.GetText()), "Briefing Complete");
        }
        EXPECT_FALSE(core->briefingPending);
        // The trace lives for one pass of the loop, so the core must let go of it before it is
        // destroyed.
        core->AttachListener(nullptr);
    }
}

TEST_F(LoadingScreens, TheSpeechPlaysUnlessTheFlagIsOffThenTheMusic)
{
    DsOptions options;
    options.backend = DsBackendKind::Recording;
    options.steppedClock = true;
    // Declared before the service, so the options are in force when it initialises and, as locals
    // are destroyed in reverse order, are still there when it goes.
    DsScopedOptions scoped(options);
    // The screen finds the service by its class name; one made here goes
    // with the test.
    std::unique_ptr<SoundService> own;
    if (!kernel.FindService("SoundService"))
    {
        own = std::make_unique<SoundService>();
        ASSERT_TRUE(own->Init());
    }
    ASSERT_NE(kernel.FindService("SoundService"), nullptr);
    const struct
    {
        bool speech;
        bool speechPlays;
        const char* music;
    } cases[] = {{true, true, ""}, {false, false, "Resources\\Sounds\\Music\\theme.ogg"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.speech);
        ASSERT_TRUE(core->ShowInterface("MRVProgressLoading", true));
        // The flag goes ahead of the briefing because the briefing message starts the sound and
        // picks speech or music by the flag as it then stands.
        core->Tell(LoadingSetBriefingSpeech{c.speech});
        core->Tell(LoadingSetBriefing{"mission_vale", "Mission_Vale"});
        EXPECT_EQ(!mission->briefingSound.IsNull(), c.speechPlays);
        EXPECT_EQ(std::string(mission->briefingMusic.GetText()), c.music);
        core->Screens().CloseInterface("MRVProgressLoading");
        // Closing must drop the speech id as well, or the next case would find the sound of this
        // one.
        EXPECT_TRUE(mission->briefingSound.IsNull());
    }
    core->Sound().StopMusic();
}

TEST_F(LoadingScreens, TheSplashScreenShowsItsLayoutsPictureOrAPlainWindowInItsPlace)
{
    auto* splash = Screen<GMMRV_SPLASH_SCREEN_INTERFACE>("SplashScreen");
    ASSERT_TRUE(core->ShowInterface("SplashScreen", true));
    EXPECT_EQ(gui.GetWindowId(&splash->picture), 57000);
    // Opening a screen that is already open is refused.
    EXPECT_FALSE(splash->Open());
    core->Tell(SplashShowPicture{"Resources\\Interface\\title_screen.t"});
    EXPECT_NE(gui.SendMessage(&splash->picture, 8, 0, 0), 0);
    core->Screens().CloseInterface("SplashScreen");
    EXPECT_EQ(splash->windows.GetCount(), 0u);

    // Without the layout: a plain window over the whole screen, closed with
    // the screen.
    TempDir empty;
    // The file service and the working folder both point at an empty directory, so the layout
    // cannot be found through either. The locals end in reverse order: folder and global are put
    // back before the service and the directory they refer to are gone.
    ZP_IO_SERVICE emptyFiles(empty.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useEmpty(g_ioService, &emptyFiles);
    WorkingFolder there(empty.Path());
    ASSERT_TRUE(core->ShowInterface("SplashScreen", true));
    ASSERT_FALSE(splash->picture.IsNull());
    CString title;
    gui.GetText(&splash->picture, &title);
    EXPECT_EQ(std::string(title.GetText()), "Splash Screen");
    RECT screen{}, rect{};
    gui.GetVirtualScreenRect(&screen);
    gui.GetWindowRect(&splash->picture, &rect);
    // Sizes are compared, not corners, so the check does not depend on where the virtual screen
    // begins.
    EXPECT_EQ(rect.right - rect.left, screen.right - screen.left);
    EXPECT_EQ(rect.bottom - rect.top, screen.bottom - screen.top);
    splash->Update();
    // The id is copied because the screen may reset its own on closing, and the test still has to
    // ask the GUI about the old window.
    const ZPUID fallback = splash->picture;
    core->Screens().CloseInterface("SplashScreen");
    // One GUI frame runs before the check, so a removal put off until the frame step counts as
    // well.
    gui.Update();
    EXPECT_FALSE(gui.IsWindow(&fallback));
}

// Keywords match in any case and a later line replaces an earlier one: BACK_TEXTURE "a.t" followed
// by back_texture "b.t" gives b.t. A keyword without a value leaves its field empty and is no
// error.
TEST_F(LoadingScreens, TheBriefingReaderTakesTheLastValueOfEachKeywordAndPassesOverOthers)
{
    const struct
    {
        const char* text;
        const char* back;
        const char* sound;
        const char* music;
    } cases[] = {
        {"back_texture \"a.t\"\nsoundfile \"s.ogg\"\nmusicfile \"m.ogg\"\n", "a.t", "s.ogg", "m.ogg"},
        {"BACK_TEXTURE \"a.t\"\nback_texture \"b.t\"\n", "b.t", "", ""},
        {"scrolltext \"words\"\ntextid \"id\"\nmusicfile \"m.ogg\"\n", "", "", "m.ogg"},
        {"soundfile\n", "", "", ""},
        {"", "", "", ""},
        {"// only a comment\n", "", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // A new object per case, so a field that the text does not set must come out empty instead
        // of keeping an earlier value.
        BriefingFile file;
        QuietLog quiet;
        EXPECT_TRUE(ReadBriefingFileText(c.text, std::strlen(c.text), "test.ini", file));
        EXPECT_EQ(std::string(file.backTexture.GetText()), c.back);
        EXPECT_EQ(std::string(file.soundFile.GetText()), c.sound);
        EXPECT_EQ(std::string(file.musicFile.GetText()), c.music);
    }
    BriefingFile file;
    // A null text fails, whereas the empty text in the table succeeds with empty fields; a file
    // that is not found fails too.
    EXPECT_FALSE(ReadBriefingFileText(nullptr, 0, "test.ini", file));
    EXPECT_FALSE(ReadBriefingFile("no_such_briefing", file));
    ASSERT_TRUE(ReadBriefingFile("mission_vale", file));
    EXPECT_EQ(std::string(file.backTexture.GetText()), "Resources\\Briefing\\mission_vale.t");
}

} // namespace

TEST_F(LoadingScreens, TheLoadKeepsTheLobbiesGoingUnlessAUnitCommandIsBeingApplied)
{
    // A lobby manager of the test's own: its frame step reads the clock once.
    int clockReads = 0;
    LobbyManagerHost host;
    // The clock counts its own calls and moves on a second with each, so the number of reads
    // equals the number of frame steps run. It refers to a local, so the manager must leave the
    // core before the test ends.
    host.clockMs = [&clockReads] {
        ++clockReads;
        return uint32_t(1000 * clockReads);
    };
    // The core's own manager is set aside and put back at the end, after the screen that steps the
    // substitute has closed.
    std::unique_ptr<LobbyManager> kept = std::move(core->Net().lobbyManager);
    core->Net().lobbyManager = std::make_unique<LobbyManager>(nullptr, host);
    ASSERT_TRUE(core->ShowInterface("MRVProgressLoading", true));
    const struct
    {
        bool applying;
        int reads;
    } cases[] = {{false, 1}, {true, 0}, {false, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.applying);
        // Reset for each case, since opening the screen or an earlier pass may have read the
        // clock.
        clockReads = 0;
        // While netGuard is set a unit command is being applied, and Update must leave the lobby
        // step out. The third case shows that stepping resumes once the guard is down.
        core->Net().netGuard = c.applying;
        mission->Update();
        EXPECT_EQ(clockReads, c.reads);
    }
    core->Net().netGuard = false;
    core->Screens().CloseInterface("MRVProgressLoading");
    core->Net().lobbyManager = std::move(kept);
}

// Opening the screen turns clearing off, a briefing picture that leaves part of the screen bare
// turns it on again, and closing turns it on whatever the briefing left. The starting state is
// asserted so that the last check has a meaning.
TEST_F(LoadingScreens, TheScreenIsClearedBeforeEachLoadingDrawOnlyWhereItsPictureDoesNotCoverIt)
{
    auto* graphics = static_cast<ZP_GRAPHICS*>(kernel.GetService("ZP_GRAPHICS"));
    ASSERT_NE(graphics, nullptr);
    ASSERT_TRUE(graphics->GetClearEachFrame());
    const struct
    {
        const char* briefing;
        bool clear;
    } cases[] = {{"mission_vale", true}, {"no_such_briefing", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.briefing);
        ASSERT_TRUE(core->ShowInterface("MRVProgressLoading", true));
        EXPECT_FALSE(graphics->GetClearEachFrame());
        core->Tell(LoadingSetBriefing{c.briefing, "Mission_Vale"});
        EXPECT_EQ(graphics->GetClearEachFrame(), c.clear);
        core->Screens().CloseInterface("MRVProgressLoading");
        EXPECT_TRUE(graphics->GetClearEachFrame());
    }
}

TEST_F(LoadingScreens, TheCampaignsFirstBriefingShowsItsPictureAndPlaysItsSpeech)
{
    DsOptions options;
    options.backend = DsBackendKind::Recording;
    options.steppedClock = true;
    DsScopedOptions scoped(options);
    // Made only when the kernel has no sound service yet; declared after the options so that it is
    // destroyed before them.
    std::unique_ptr<SoundService> own;
    if (!kernel.FindService("SoundService"))
    {
        own = std::make_unique<SoundService>();
        ASSERT_TRUE(own->Init());
    }
    ASSERT_TRUE(core->ShowInterface("MRVProgressLoading", true));
    core->Tell(LoadingSetBriefingSpeech{true});
    core->Tell(LoadingSetBriefing{"Briefing_Vale", "Mission_Vale"});
    // The picture window took the picture: its frame shows with it.
    EXPECT_TRUE(Shown(Windows(), 45455788));
    EXPECT_TRUE(Shown(Windows(), 45656546));
    SoundResource* speech = SoundFromId(mission->briefingSound);
    ASSERT_NE(speech, nullptr);
    // The message spelled the name with capitals, yet the sound is reported under its lower-case
    // path.
    EXPECT_EQ(std::string(speech->GetName()), "Resources\\Sounds\\Voice\\briefing_vale.ogg");
    EXPECT_FALSE(speech->IsStopped());
    core->Screens().CloseInterface("MRVProgressLoading");
    // Music is stopped while the service still exists, ahead of the locals that may own it.
    core->Sound().StopMusic();
}
