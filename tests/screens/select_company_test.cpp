// The campaign selection on a real game core and GUI manager: the campaign
// buttons found by their text, the lord type and difficulty with their wrap,
// the camera flights between the campaigns' views (forward, reversed, none)
// in a scene of tracks, the question before a campaign not reached yet, and
// the start of the first mission.

#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/scene/gmMRVPlaySideSetup.h"
#include "game/screens/gmMRVMessageBox.h"
#include "game/screens/gmMRVSelectCompany.h"
#include "geometry/zp_camera_track_base.h"
#include "geometry/zp_geometry.h"
#include "objects/model/zp_go_cameratrack.h"
#include "scene/zp_scene.h"
#include "screens/front_end_support.h"

#include <Headers/zp_igobject.h>

#include <cstring>
#include <memory>

namespace {

// Drives the campaign selection screen from outside and checks what it leaves in its own fields
// and windows, in the core's mission state and in the camera tracks. The fixture first loads the
// four campaigns below into the core's list, and their order there is the index the tests pass to
// SelectCampaign. Tests then open the screen, call its methods or click its windows by number, and
// read the results back. The flight test also needs MakeTrackScene before the screen opens, since
// the tracks are looked up under the core's menu scene.
constexpr const char* kSelectCampaigns = R"(
campaign vale_campaign
{
	name "str_campaign_vale"
	camera "alpha"
	mission "Resources\Maps\mission_vale.scene"
}
campaign world_campaign
{
	name "str_campaign_world"
	camera "beta"
	not_reached_msg "msg_campaign_not_reached"
	mission "Resources\Maps\world_small.scene"
}
campaign quiet_campaign
{
	camera "gamma"
	mission "Resources\Maps\quiet.scene"
}
campaign empty_campaign
{
	camera "alpha"
}
)";

// The tracks of the keys alpha and beta and the flight from alpha to beta;
// gamma has only its view.
std::string SelectTrack(const char* name, int loop)
{
    // The view tracks and the flight use the same file, so only the name and the loop flag tell
    // them apart in the tests.
    return std::string("\tchild camtrack \"") + name + "\" \n{\n\tfile \"Resources\\Scenes\\flyby.g\" 0\n\tloop " +
           std::to_string(loop) + "\n}\n";
}

class SelectCompanyScreen : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use the core. The screen is then looked up
        // once and its pointer kept for the whole test.
        FrontEndTest::SetUp();
        select = Screen<GMMRV_SELECT_COMPANY_INTERFACE>("SelectCompany");
        ASSERT_NE(select, nullptr);
        ZP_PARSER parser(true);
        CampaignList::AddKeywords(parser);
        // The list is emptied before reading so that the indexes start at 0: vale 0, world 1,
        // quiet 2, empty 3.
        core->Kept().Campaigns().Clear();
        core->Kept().Campaigns().ReadText(parser, kSelectCampaigns, int32_t(std::strlen(kSelectCampaigns)), "test.ini");
        ASSERT_EQ(core->Kept().Campaigns().GetCount(), 4u);
        // The screen takes its opening difficulty from this variable, and starting a campaign
        // writes the chosen one back to it.
        kernel.CreateScriptVariable("iDifficultyLevel", "int", 1, 0);
    }
    void TearDown() override
    {
        // Campaigns and play side setups are cleared by hand so that none reach the next test,
        // which counts both from zero.
        core->Kept().Campaigns().Clear();
        ClearPlaySideSetups();
        // The tracks' scene and its geometry service go while the graphics
        // service that holds their shaders still runs.
        core->CloseAllInterfaces(nullptr);
        // The core lets go of the root's id before the scene that holds the root is shut down.
        core->Screens().menuScene = ZPUID();
        useScene.reset();
        // The scene exists only in a test that called MakeTrackScene, so it may be null here. It
        // goes before the geometry service its tracks were loaded with.
        if (scene)
            scene->Shutdown();
        scene.reset();
        useGeometry.reset();
        geometry.reset();
        FrontEndTest::TearDown();
    }
    bool OpenSelect() { return core->ShowInterface("SelectCompany", true); }
    // A scene of tracks as the core's menu scene.
    void MakeTrackScene()
    {
        {
            // A geometry service of its own, without the kernel's graphics
            // service: the tracks need no drawing.
            ScopedGlobal<ZP_CPU> noKernel(g_kernel, nullptr);
            geometry = std::make_unique<ZP_GEOMETRY>();
        }
        // The geometry and scene globals are both set before the text is loaded, and they stay set
        // until TearDown.
        useGeometry = std::make_unique<ScopedGlobal<ZP_GEOMETRY>>(g_geometry, geometry.get());
        scene = std::make_unique<ZP_SCENE>();
        useScene = std::make_unique<ScopedGlobal<ZP_SCENE>>(g_scene, scene.get());
        ASSERT_TRUE(scene->Start());
        // The three views loop and the one flight does not. There is no track from beta to alpha
        // and none to or from gamma, which the flight test relies on for its reversed and direct
        // cases.
        const std::string text = "group \"Scene Root\" \n{\n\tdwflags 1\n" + SelectTrack("camera_alpha", 1) +
                                 SelectTrack("camera_beta", 1) + SelectTrack("camera_gamma", 1) +
                                 SelectTrack("camera_alpha_beta", 0) + "}\n";
        ASSERT_TRUE(scene->LoadSceneText(text.c_str(), int32_t(text.size()), "tracks.scene"));
        ZPUID root;
        scene->GetRoot(root);
        core->Screens().menuScene = root;
    }
    ZPCameraTrack* Track(const char* name)
    {
        ZPUID id;
        // Gives null when there is no scene, no object of that name under the menu scene, or an
        // object without a camera track, so Playing can simply skip it.
        if (!scene || !scene->FindObject(id, name, &core->Screens().menuScene))
            return nullptr;
        ZPIGObject* object = ZPIGObject::FromUid(id);
        return object ? dynamic_cast<ZPCameraTrack*>(object->GetCameraTrack()) : nullptr;
    }
    // "name forward|reversed loop|once" of every playing track.
    std::vector<std::string> Playing()
    {
        // The names are tried in a fixed order, so a test can compare the whole list, and a second
        // track left running by mistake shows up as an extra entry.
        std::vector<std::string> out;
        for (const char* name : {"camera_alpha", "camera_beta", "camera_gamma", "camera_alpha_beta"})
            if (ZPCameraTrack* track = Track(name); track && track->IsPlaying())
                out.push_back(std::string(name) + (track->IsReverse() ? " reversed" : " forward") +
                              (track->IsLooping() ? " loop" : " once"));
        return out;
    }
    const CDynamicArray<ZPUID>& Settings() { return select->settingsWindows; }

    // Found in SetUp and not deleted by the fixture.
    GMMRV_SELECT_COMPANY_INTERFACE* select = nullptr;
    // These four stay null until MakeTrackScene fills them, and TearDown releases them in the
    // reverse order.
    std::unique_ptr<ZP_GEOMETRY> geometry;
    std::unique_ptr<ScopedGlobal<ZP_GEOMETRY>> useGeometry;
    std::unique_ptr<ZP_SCENE> scene;
    std::unique_ptr<ScopedGlobal<ZP_SCENE>> useScene;
};

TEST_F(SelectCompanyScreen, OpenFindsTheCampaignButtonsByTheirTextAndSelectsTheProfilesCampaign)
{
    // The profile's name is matched without regard to case. An unknown or empty name falls back to
    // index 0.
    const struct
    {
        const char* profile;
        int32_t selected;
    } cases[] = {{"world_campaign", 1}, {"WORLD_CAMPAIGN", 1}, {"no_such_campaign", 0}, {"", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.profile);
        core->Kept().CampaignRecord().profileCampaign = c.profile;
        ASSERT_TRUE(OpenSelect());
        EXPECT_EQ(select->selected, c.selected);
        ASSERT_EQ(select->campaignButtons.GetCount(), 4u);
        EXPECT_EQ(gui.GetWindowId(&select->campaignButtons[0]), 5001);
        EXPECT_EQ(gui.GetWindowId(&select->campaignButtons[1]), 5002);
        // The quiet and empty campaigns have no name text, so no button is found for them. They
        // still take a null entry, which keeps button indexes equal to campaign indexes.
        EXPECT_TRUE(select->campaignButtons[2].IsNull());
        EXPECT_TRUE(select->campaignButtons[3].IsNull());
        EXPECT_EQ(Text(select->campaignWindows, 5001), "The Vale");
        EXPECT_EQ(Text(select->campaignWindows, 5002), "The Wide World");
        EXPECT_EQ(select->lordType, 1);
        EXPECT_EQ(Text(Settings(), 5009), "Lord Warrior");
        core->Screens().CloseInterface("SelectCompany");
        // Closing resets the lord type to -1 and empties the window lists, so the next case in the
        // loop opens from a clean state.
        EXPECT_EQ(select->lordType, -1);
        // The counts are unsigned, so the sum is zero only if all four lists are empty.
        EXPECT_EQ(select->campaignWindows.GetCount() + Settings().GetCount() + select->startWindows.GetCount() +
                      select->borderWindows.GetCount(),
                  0u);
    }
}

TEST_F(SelectCompanyScreen, LordTypeAndDifficultyWrapAsUnsignedNumbers)
{
    ASSERT_TRUE(OpenSelect());
    const struct
    {
        int32_t value;
        int32_t shown;
    } cases[] = {{-1, 2}, {0, 0}, {2, 2}, {3, 0}, {4, 1}, {INT32_MIN, int32_t((uint32_t(INT32_MIN) + 3u) % 3u)}};
    const char* lords[] = {"Lord Mage", "Lord Warrior", "Lord Guardian"};
    const char* difficulties[] = {"Easy", "Normal", "Hard"};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Setting the type already chosen leaves the windows alone, so a different one is set
        // first to make the next call a real change.
        select->SetLordType(c.shown == 1 ? 0 : 1);
        select->SetLordType(c.value);
        EXPECT_EQ(select->lordType, c.shown);
        EXPECT_EQ(Text(Settings(), 5009), lords[c.shown]);
        select->SetDifficulty(c.value);
        EXPECT_EQ(select->difficulty, c.shown);
        EXPECT_EQ(Text(Settings(), 5014), difficulties[c.shown]);
    }
    // The buttons step through the wrap.
    select->SetLordType(2);
    // Button 5011 steps up, from 2 to 3, which wraps to 0. Button 5010 steps down, from 0 to -1,
    // which wraps to 2.
    Click(Settings(), 5011);
    EXPECT_EQ(select->lordType, 0);
    Click(Settings(), 5010);
    EXPECT_EQ(select->lordType, 2);
    select->SetDifficulty(0);
    // For the difficulty, 5016 steps down and 5017 steps up, again across the wrap.
    Click(Settings(), 5016);
    EXPECT_EQ(select->difficulty, 2);
    Click(Settings(), 5017);
    EXPECT_EQ(select->difficulty, 0);
    // The same lord type again leaves its windows as they are.
    gui.SetTextById(&select->settingsWindows, 5009, "kept");
    // 5 wraps to 2, the type already set, so the comparison must be made after the wrap. A refresh
    // would overwrite the marker text.
    select->SetLordType(5);
    EXPECT_EQ(Text(Settings(), 5009), "kept");
}

TEST_F(SelectCompanyScreen, TheDifficultyStartsFromTheSettingWithinItsRange)
{
    // An out-of-range setting becomes 0 here instead of wrapping: -1 gives 0, while
    // SetDifficulty(-1) gives 2.
    const struct
    {
        int32_t setting;
        int32_t shown;
    } cases[] = {{2, 2}, {1, 1}, {3, 0}, {-1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setting);
        // The setting is read on opening, so it has to be in place before OpenSelect.
        kernel.SetIntVar("iDifficultyLevel", c.setting);
        ASSERT_TRUE(OpenSelect());
        EXPECT_EQ(select->difficulty, c.shown);
        core->Screens().CloseInterface("SelectCompany");
    }
}

TEST_F(SelectCompanyScreen, CampaignsFlyForwardBackwardsOrStraightToTheirView)
{
    MakeTrackScene();
    ASSERT_NE(Track("camera_alpha_beta"), nullptr) << log.Text();
    core->Kept().CampaignRecord().profileCampaign = "vale_campaign";
    ASSERT_TRUE(OpenSelect());
    // Opening goes straight to the looping view of the profile's campaign, with no flight.
    EXPECT_EQ(Playing(), (std::vector<std::string>{"camera_alpha forward loop"}));
    EXPECT_FALSE(select->transition);
    // The cases run in order, each starting from the campaign the one before left selected, so
    // they can't be reordered on their own.
    const struct
    {
        int32_t index;
        std::vector<std::string> playing;
        bool transition;
    } cases[] = {
        {1, {"camera_alpha_beta forward once"}, true},
        {1, {"camera_alpha_beta forward once"}, true},   // already selected: nothing changes
        {0, {"camera_alpha_beta reversed once"}, true},  // only the flight alpha to beta exists
        {2, {"camera_gamma forward loop"}, false},       // no flight: the view at once
        {4, {"camera_gamma forward loop"}, false},       // beyond the list: nothing
        {-1, {"camera_gamma forward loop"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.index);
        select->SelectCampaign(c.index);
        EXPECT_EQ(Playing(), c.playing);
        EXPECT_EQ(select->transition, c.transition);
    }
    // A flight that has ended gives way to the view of the selected campaign.
    select->SelectCampaign(0);
    // No track links gamma and alpha either way, so the view changes at once.
    EXPECT_EQ(Playing(), (std::vector<std::string>{"camera_alpha forward loop"}));
    select->SelectCampaign(1);
    ASSERT_TRUE(select->transition);
    // While the flight still plays, Update must leave it alone.
    select->Update();
    EXPECT_EQ(Playing(), (std::vector<std::string>{"camera_alpha_beta forward once"}));
    // Stops the flight by hand to stand for its end. The next Update sees that it no longer plays,
    // clears the transition and starts the looping view of beta.
    Track("camera_alpha_beta")->Play(false, false);
    select->Update();
    EXPECT_FALSE(select->transition);
    EXPECT_EQ(Playing(), (std::vector<std::string>{"camera_beta forward loop"}));
    // Closing stops the track.
    core->Screens().CloseInterface("SelectCompany");
    EXPECT_TRUE(Playing().empty());
}

TEST_F(SelectCompanyScreen, ACampaignNotReachedAsksFirstAndOnlyYesStartsIt)
{
    auto* box = Screen<GMMRV_MESSAGE_BOX_INTERFACE>("MessageBoxInterface");
    // The question comes only if the campaign's index is above the highest reached one and it has
    // a not-reached message. Campaign 2 is above vale's 0 but has no message, so it starts
    // directly.
    const struct
    {
        const char* highest;
        int32_t campaign;
        bool asks;
        int32_t answer;  // the button, 0 for none
        bool starts;
    } cases[] = {
        {"vale_campaign", 1, true, 10002, false},
        {"vale_campaign", 1, true, 10000, true},
        {"", 1, true, 10000, true},          // nothing reached: the first campaign is
        {"world_campaign", 1, false, 0, true},
        {"vale_campaign", 0, false, 0, true},
        {"vale_campaign", 2, false, 0, true},  // no not-reached message
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.campaign) + " " + c.highest + " " + std::to_string(c.answer));
        // All cases share one core, so the pending start and the loading screen of an earlier case
        // are cleared before the next.
        core->Missions().missionStartPending = false;
        core->Kept().CampaignRecord().profileHighestCampaign = c.highest;
        core->Screens().CloseInterface("MRVProgressLoading");
        ASSERT_TRUE(OpenSelect());
        select->SelectCampaign(c.campaign);
        Click(select->startWindows, 5005);
        ASSERT_EQ(BoxOpen(), c.asks);
        if (c.asks)
        {
            EXPECT_EQ(std::string(box->caption.GetText()), "Start the campaign");
            EXPECT_EQ(std::string(box->text.GetText()), "You have not reached this campaign yet. Start it anyway?");
            const ZPUID start = Window(select->startWindows, 5005);
            // The box is tied to the start button's window, and nothing may be pending until the
            // answer arrives.
            EXPECT_EQ(box->notifyWindow, gui.GetWindowIndex(&start));
            EXPECT_FALSE(core->Missions().missionStartPending);
            AnswerBox(c.answer);
        }
        EXPECT_EQ(core->Missions().missionStartPending, c.starts);
        // A start shows the mission's loading screen, which closes this one.
        EXPECT_EQ(select->isOpen, !c.starts);
        EXPECT_EQ(core->Screens().IsInterfaceOpen("MRVProgressLoading"), c.starts);
    }
}

TEST_F(SelectCompanyScreen, StartingHandsTheFirstMissionLordAndDifficultyToTheCore)
{
    ASSERT_TRUE(OpenSelect());
    // Puts one setup in place so that the zero count at the end shows that the start cleared it.
    FindPlaySideSetup("empire", true);
    ASSERT_EQ(GetPlaySideSetupCount(), 1u);
    select->SelectCampaign(1);
    // Lord 0 and difficulty 2 both differ from the opening values of 1, so the checks below can't
    // pass on defaults.
    select->SetLordType(0);
    select->SetDifficulty(2);
    core->aiNeutralsControl = false;
    select->StartCampaign();
    EXPECT_TRUE(core->Missions().missionStartPending);
    // The path reaches the core in lower case, though the campaign text spells it
    // "Resources\Maps".
    EXPECT_EQ(std::string(core->Missions().pendingMissionFile.GetText()), "resources\\maps\\world_small.scene");
    EXPECT_EQ(core->Missions().pendingLord, 0);
    EXPECT_EQ(core->Missions().pendingGameType, 0);
    EXPECT_EQ(core->difficulty, 2);
    EXPECT_EQ(kernel.GetIntVar("iDifficultyLevel", nullptr), 2);
    EXPECT_TRUE(core->aiNeutralsControl);
    // The started campaign is recorded in the profile, which is what the screen selects by on its
    // next opening.
    EXPECT_EQ(std::string(core->Kept().CampaignRecord().profileCampaign.GetText()), "world_campaign");
    EXPECT_EQ(GetPlaySideSetupCount(), 0u);
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("MRVProgressLoading"));
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("SelectCompany"));
}

TEST_F(SelectCompanyScreen, ACampaignWithoutMissionsLogsAndStartsNothing)
{
    ASSERT_TRUE(OpenSelect());
    select->SelectCampaign(3);
    // Cleared so that the message found below can only come from this start.
    log.Clear();
    // A copy of the name, so the last check compares with the value from before the failed start.
    const std::string before = core->Kept().CampaignRecord().profileCampaign.GetText();
    select->StartCampaign();
    EXPECT_FALSE(core->Missions().missionStartPending);
    EXPECT_NE(log.Text().find("campaign 'empty_campaign' : start mission missed"), std::string::npos) << log.Text();
    EXPECT_TRUE(select->isOpen);
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("MRVProgressLoading"));
    EXPECT_EQ(core->Kept().CampaignRecord().profileCampaign.GetText(), before);
}

TEST_F(SelectCompanyScreen, BackAndEscapeFadeToTheMainMenuOnItsNewGamePage)
{
    ASSERT_TRUE(OpenSelect());
    const struct
    {
        bool escape;
    } cases[] = {{false}, {true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.escape);
        // Reset for each way out, so the second can't pass on the request left by the first. No
        // fade is finished in between, so the screen stays open for both.
        core->Screens().fadeSwitchPending = false;
        if (c.escape)
            select->OnEscape();
        else
            Click(select->startWindows, 5004);
        EXPECT_TRUE(core->Screens().fadeSwitchPending);
        EXPECT_EQ(std::string(core->Screens().fadeSwitchName.GetText()), "MainMenu");
        EXPECT_EQ(core->Screens().fadeLeaving, select->id);
    }
    // The second request replaced the first, so a single finished fade closes this screen and
    // opens the menu.
    FinishFade();
    EXPECT_FALSE(select->isOpen);
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("MainMenu"));
    // Another name does nothing.
    ASSERT_TRUE(OpenSelect());
    // Only a target this screen knows makes it close. For "Start" it stays open.
    select->SwitchTo("Start");
    EXPECT_TRUE(select->isOpen);
}

} // namespace
