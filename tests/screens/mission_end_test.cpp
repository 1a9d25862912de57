// The mission end screen on a real game core and GUI manager: where the
// continue button leads per game kind and result, the titles and buttons
// shown, the mission flags, the open deferred while a video plays; and the
// advanced sound options' sliders.

#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/screens/gmMRVMissionEnd.h"
#include "game/units/zp_screen_notices.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_message.h"
#include "platform/dsound/dsound_control.h"
#include "screens/front_end_support.h"
#include "script/zp_parser.h"
#include "sound/zp_sound_service.h"
#include "kit/core_trace.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Drives the mission end screen through a core whose calls are kept in a trace. SetUp reads three
// small campaigns into the core; End then hands over a result and opens the screen, and the tests
// click windows by id and look at the core's mode, the open screens and the recorded calls. The
// second fixture does the same for the sound sliders, with a sound service on a recording backend
// and slider values passed by window messages. In both, the interfaces are closed before the
// objects they work with are taken away.
class MissionEnd : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        core->AttachListener(&trace);
        screen = Screen<GMMRV_MISSION_END_INTERFACE>("MissionEndInterface");
        ZP_PARSER parser(true);
        CampaignList::AddKeywords(parser);
        // Campaign one has a following mission and a named end, two ends in the credits, and three
        // names no end at all, which covers the default. The paths use forward slashes here while
        // the tests set backslashes, so the lookup has to match across both.
        const std::string text = "campaign one { on_end campaign_select mission \"maps/a.scene\" mission "
                                 "\"maps/b.scene\" }\ncampaign two { on_end credits mission \"maps/c.scene\" }\n"
                                 "campaign three { mission \"maps/d.scene\" }\n";
        // Campaigns the core already holds go first, so that only these three can decide where a
        // mission leads.
        core->Kept().Campaigns().Clear();
        core->Kept().Campaigns().ReadText(parser, text.c_str(), int32_t(text.size()), "test.ini");
    }
    void TearDown() override
    {
        core->CloseAllInterfaces(nullptr);
        core->networkGame = 0;
        core->gameType = 0;
        core->missionFile = "";
        // The trace is a member of this fixture, so it is detached before the base teardown runs
        // and before the trace itself is destroyed.
        core->AttachListener(nullptr);
        FrontEndTest::TearDown();
    }
    // The result is told before the screen opens, because the opening screen picks its titles and
    // buttons by it. A failed ASSERT leaves only this helper, and the calling test goes on.
    void End(bool victory)
    {
        core->Tell(MissionEndShow{victory ? 1 : 0, 1});
        ASSERT_TRUE(core->ShowInterface("MissionEndInterface", true));
    }
    // Gives the arguments of the first record of this operation. A call recorded without arguments
    // gives "-", so an empty result means that the operation was not recorded.
    std::string Recorded(const char* operation)
    {
        for (const CoreRecord& record : trace.GetRecords())
            if (record.operation == operation)
                return record.args.empty() ? "-" : record.args;
        return "";
    }

    CoreTrace trace;
    GMMRV_MISSION_END_INTERFACE* screen = nullptr;
};

} // namespace

TEST(MissionEndFlags, TheMissionFlagComesFromTheTranslatedMissionId)
{
    // The number in the id counts from 1 and the flags from 0, added to a start for the race:
    // "legions_1" gives 6 + 1 - 1 = 6 and "elves_7" gives 12 + 7 - 1 = 18. The underscore may be
    // left out. A number out of range, a missing number or an empty id gives -1, which must not be
    // used as an index.
    const struct
    {
        const char* text;
        int32_t index;
    } cases[] = {
        {"empire_mission_1", 0}, {"empire3", 2},  {"legions_1", 6}, {"legions6", 11}, {"elves_2", 13},
        {"elves_7", 18},         {"dwarves4", 3}, {"elves_9", -1},  {"empire_0", -1}, {"empire_x", -1},
        {"", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MissionFlagIndex(c.text), c.index) << c.text;
}

TEST(MissionEndFlags, TheBackgroundIsTheFirstIdNamingTheRace)
{
    // Case does not matter, as "Empire" shows. An unknown race gives null, and so does an empty
    // one, which a plain substring search would have found in the first id.
    EXPECT_STREQ(ChooseMissionEndBackground("Empire"), "resource_mission_end_back_empire");
    EXPECT_STREQ(ChooseMissionEndBackground("neutral"), "resource_mission_end_back_neutral");
    EXPECT_STREQ(ChooseMissionEndBackground("dwarves"), "resource_mission_end_back_dwarves");
    EXPECT_EQ(ChooseMissionEndBackground("orcs"), nullptr);
    EXPECT_EQ(ChooseMissionEndBackground(""), nullptr);
}

TEST_F(MissionEnd, TheMessageSetsTheResultAndTheScreenShowsIt)
{
    // Game type 0 is the one where a victory offers to continue and a defeat offers to load; the
    // other types lead to the main menu and offer no load.
    const struct
    {
        bool victory;
        int32_t gameType;
        const char* button;
        bool loadOffered;
    } cases[] = {
        {true, 0, "Continue", false},
        {false, 0, "Main menu", true},
        {true, 1, "Main menu", false},
        {false, 2, "Main menu", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.victory) + " " + std::to_string(c.gameType));
        core->gameType = c.gameType;
        End(c.victory);
        EXPECT_EQ(screen->victory, c.victory);
        EXPECT_EQ(Shown(screen->windows, 2003), c.victory);
        EXPECT_EQ(Shown(screen->windows, 2002), !c.victory);
        EXPECT_EQ(Text(screen->windows, 2001), c.button);
        EXPECT_EQ(Shown(screen->windows, 2171), c.loadOffered);
        // Both panels start hidden, whatever the result; they open on clicks on 2006 and 2007.
        EXPECT_FALSE(Shown(screen->windows, 2005));
        EXPECT_FALSE(Shown(screen->windows, 2180));
        // Closed between rows, so that the next End opens the screen afresh with the new result.
        core->Screens().CloseInterface("MissionEndInterface");
    }
}

TEST_F(MissionEnd, ContinueLeadsOnByGameKindResultAndCampaign)
{
    // An empty screen name marks the row that goes on to another mission. The last column counts
    // here by being empty or not: filled, it expects the calls made when a mission starts.
    const struct
    {
        bool victory;
        int32_t gameType;
        uint8_t network;
        const char* mission;
        const char* screen;
        const char* video;
    } cases[] = {
        {false, 0, 0, "maps\\a.scene", "MainMenu", ""},
        {true, 1, 0, "maps\\a.scene", "MainMenu", ""},
        {true, 0, 1, "maps\\a.scene", "MainMenu", ""},
        // The next mission of the campaign.
        {true, 0, 0, "maps\\a.scene", "", "maps\\b.scene"},
        // The last mission: what the campaign says follows.
        {true, 0, 0, "maps\\b.scene", "SelectCompany", ""},
        {true, 0, 0, "maps\\c.scene", "Credits", ""},
        {true, 0, 0, "maps\\d.scene", "MainMenu", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.mission) + " " + std::to_string(c.victory) + " " + std::to_string(c.gameType));
        // Without this, a screen shown or a call made for an earlier row could satisfy this one.
        trace.ClearRecords();
        core->gameType = c.gameType;
        core->networkGame = c.network;
        core->missionFile = c.mission;
        // Set anew for each row, since an earlier row may have left the main menu mode that is
        // checked below.
        core->SetGameMode(MRV_GAME_MODE_MISSION_END);
        End(c.victory);
        Click(screen->windows, 2001);
        // The outcome is looked at after the fade has run out, not straight after the click.
        FinishFade();
        if (*c.screen)
        {
            // Shown (the credits close again at once: no video plays here).
            bool shown = core->Screens().IsInterfaceOpen(c.screen);
            for (const InterfaceCallRecord& call : trace.GetInterfaceCalls())
                shown = shown || (call.call == "show" && call.screen == c.screen);
            EXPECT_TRUE(shown);
        }
        // The mode is checked for the two menu destinations; the credits and the next mission are
        // left out.
        if (std::strcmp(c.screen, "MainMenu") == 0 || std::strcmp(c.screen, "SelectCompany") == 0)
        {
            EXPECT_EQ(core->gameMode, MRV_GAME_MODE_MAIN_MENU);
        }
        // In the rows that end in a screen neither call may be recorded. In the row from a.scene
        // to b.scene at least one of them must be.
        EXPECT_EQ(Recorded("ReleaseVeterans").empty() && Recorded("AchievementsMissionStart").empty(), !*c.video);
        core->CloseAllInterfaces(nullptr);
        core->networkGame = 0;
    }
}

TEST_F(MissionEnd, AVictoryWinsTheMissionFlagOfItsMission)
{
    // Zeroed first, so that the loop below sees just what this victory sets.
    std::fill(std::begin(screen->missionFlags), std::end(screen->missionFlags), 0);
    // The sample mission's name translates to "The Vale": no flag.
    core->saveInfo.missionName = "mission_vale";
    End(true);
    for (int32_t flag : screen->missionFlags)
        EXPECT_EQ(flag, 0);
    core->Screens().CloseInterface("MissionEndInterface");
    // An id with no translation stands for itself.
    core->saveInfo.missionName = "legions_2";
    End(true);
    // The number 2 of the legions, whose flags start at 6: 6 + 2 - 1 = 7.
    EXPECT_EQ(screen->missionFlags[7], 1);
    core->Screens().CloseInterface("MissionEndInterface");
    End(false);
    // Losing the same mission leaves its flag at 0 again, although it was won just before.
    EXPECT_EQ(screen->missionFlags[7], 0);
    core->saveInfo.missionName = "";
}

TEST_F(MissionEnd, TheDetailsAndNamePanelsAndTheLoadButton)
{
    // A defeat, because the load button clicked at the end is not shown after a victory.
    End(false);
    Click(screen->windows, 2006);
    EXPECT_TRUE(Shown(screen->windows, 2005));
    Click(screen->windows, 2006);
    EXPECT_FALSE(Shown(screen->windows, 2005));
    Click(screen->windows, 2007);
    EXPECT_TRUE(Shown(screen->windows, 2180));
    Click(screen->windows, 2181);
    EXPECT_FALSE(Shown(screen->windows, 2180));
    // An empty name is refused with a message.
    EXPECT_TRUE(BoxOpen());
    // The message box is answered first, so that the next click does not meet a screen with a box
    // over it.
    AnswerBox(10000);
    Click(screen->windows, 2171);
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("LoadGameInterface"));
}

TEST_F(MissionEnd, TheOpenWaitsForAPlayingVideo)
{
    // The kernel's graphics service, made on first use: the screen asks it.
    auto* video = static_cast<ZP_GRAPHICS*>(kernel.GetService("ZP_GRAPHICS"));
    ASSERT_EQ(video, CoreGraphics());
    ASSERT_NE(video, nullptr);
    ASSERT_TRUE(video->PlayVideoWithCallback("Resources\\Video\\Logo.wmv", nullptr, nullptr, nullptr));
    // The result arrives while the video still plays and has to outlast the wait: the victory
    // title is checked at the end.
    core->Tell(MissionEndShow{1, 1});
    // A refused open builds no windows but is remembered. The first Update still finds the video
    // playing and changes nothing; the one after StopVideo builds the screen without another call
    // to Open.
    EXPECT_FALSE(screen->Open());
    EXPECT_FALSE(screen->built);
    EXPECT_TRUE(screen->windows.IsEmpty());
    EXPECT_TRUE(log.Contains("GMMRV_MISSION_END_INTERFACE::Open return false, video is playing(")) << log.Text();
    screen->Update();
    EXPECT_FALSE(screen->built);
    video->StopVideo();
    screen->Update();
    EXPECT_TRUE(screen->built);
    EXPECT_TRUE(Shown(screen->windows, 2003));
    screen->Close();
}

namespace {

class AdvancedSound : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        DsOptions options;
        options.backend = DsBackendKind::Recording;
        // The options are in force before the service starts, so that Init comes up on the
        // recording backend. TearDown goes the other way round: screens, service, options.
        scoped = std::make_unique<DsScopedOptions>(options);
        sound = std::make_unique<SoundService>();
        ASSERT_TRUE(sound->Init());
    }
    void TearDown() override
    {
        core->CloseAllInterfaces(nullptr);
        sound.reset();
        scoped.reset();
        FrontEndTest::TearDown();
    }
    float Position(const GMMRV_INTERFACE& screen, int32_t id)
    {
        // Starts outside the slider's range, so that a message nobody answers shows up as -1.
        float value = -1.0f;
        const ZPUID slider = Window(*screen.GetWindowList(), id);
        gui.SendMessage(&slider, 4007, reinterpret_cast<intptr_t>(&value), 0);
        return value;
    }
    // The message carries the address of the local value, so it must be handled before SendMessage
    // returns.
    void Slide(const GMMRV_INTERFACE& screen, int32_t id, float value)
    {
        const ZPUID slider = Window(*screen.GetWindowList(), id);
        ASSERT_FALSE(slider.IsNull()) << id;
        gui.SendMessage(&slider, 4006, reinterpret_cast<intptr_t>(&value), 0);
    }

    std::unique_ptr<DsScopedOptions> scoped;
    std::unique_ptr<SoundService> sound;
};

} // namespace

TEST_F(AdvancedSound, SlidersOpenAtTheirValuesOrOneAndActAtOnce)
{
    GMMRV_INTERFACE* screen = core->Screens().GetInterfaceByName("AdvSoundInterface");
    ASSERT_NE(screen, nullptr);
    // Set before the screen opens, because the slider takes its position from the service at that
    // moment.
    sound->SetAmbientVolume(0.25f);
    ASSERT_TRUE(core->ShowInterface("AdvSoundInterface", true));
    // Opening a screen that is already open is refused.
    EXPECT_FALSE(screen->Open());
    // No variables of these names: 1.0.
    EXPECT_FLOAT_EQ(Position(*screen, 1001), 1.0f);
    EXPECT_FLOAT_EQ(Position(*screen, 1008), 1.0f);
    EXPECT_FLOAT_EQ(Position(*screen, 1007), 0.25f);
    // Four different values, so that a slider wired to the wrong volume would show. They are read
    // back from the service with the screen still open and nothing confirmed.
    const struct
    {
        int32_t id;
        float value;
    } moves[] = {{1001, 0.3f}, {1007, 0.6f}, {1008, 0.4f}, {1009, 0.7f}};
    for (const auto& m : moves)
        Slide(*screen, m.id, m.value);
    EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 0.3f);
    EXPECT_FLOAT_EQ(sound->GetAmbientVolume(), 0.6f);
    EXPECT_FLOAT_EQ(sound->GetAmbientLayerCoeff(0), 0.4f);
    EXPECT_FLOAT_EQ(sound->GetAmbientLayerCoeff(1), 0.7f);
    core->Screens().CloseInterface("AdvSoundInterface");
    EXPECT_FALSE(screen->isOpen);
}

TEST_F(AdvancedSound, TheUnitSoundFactorsAreStoredAsReported)
{
    GMMRV_INTERFACE* screen = core->Screens().GetInterfaceByName("AdvSoundInterface");
    // The variable exists and has its value before the screen opens, so slider 1002 starts at 0.5
    // and not at the default of 1.0.
    kernel.CreateScriptVariable("fPersonActionSoundVolume", "float", 1, 0);
    kernel.SetFloatVar("fPersonActionSoundVolume", 0.5f);
    kernel.CreateScriptVariable("fGEISVolume", "float", 1, 0);
    ASSERT_TRUE(core->ShowInterface("AdvSoundInterface", true));
    EXPECT_FLOAT_EQ(Position(*screen, 1002), 0.5f);
    Slide(*screen, 1002, 0.125f);
    Slide(*screen, 1010, 0.875f);
    // The slider's value reaches the variable unscaled: 0.125 stays 0.125.
    EXPECT_FLOAT_EQ(kernel.GetFloatVar("fPersonActionSoundVolume", nullptr), 0.125f);
    EXPECT_FLOAT_EQ(kernel.GetFloatVar("fGEISVolume", nullptr), 0.875f);
}
