// The campaign selection screen ("SelectCompany").

#include "game/screens/gmMRVSelectCompany.h"

#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVPlaySideSetup.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/zp_screen_notices.h"
#include "geometry/zp_camera_track_base.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <cstdio>
#include <strings.h>

namespace {

// Control ids of the loaded layouts. OnGuiEvent switches on the clickable ones; ShowSign writes to
// the picture, title and text ones in the settings windows.
constexpr int32_t kSelectBack = 5004;
constexpr int32_t kSelectStart = 5005;
constexpr int32_t kSelectLordPicture = 5006;
constexpr int32_t kSelectLordTitle = 5009;
constexpr int32_t kSelectLordPrevious = 5010;
constexpr int32_t kSelectLordNext = 5011;
constexpr int32_t kSelectLordTips = 5012;
constexpr int32_t kSelectDifficultyPicture = 5013;
constexpr int32_t kSelectDifficultyName = 5014;
constexpr int32_t kSelectDifficultyText = 5015;
constexpr int32_t kSelectEasier = 5016;
constexpr int32_t kSelectHarder = 5017;

// One value of a three-way choice. The title and text are translation ids that ShowSign passes to
// TranslateText, while the picture is a resource path used as it is.
struct SelectSign
{
    const char* title;
    const char* text;
    const char* picture;
};

// Indexed by lordType. The order is also the number handed to RequestStartMission, so entries
// cannot be reordered for looks alone.
constexpr SelectSign kLordSigns[3] = {
    {"title_lordmage", "tips_lordmage", "Resources\\Interface\\signs\\mage.t"},
    {"title_lordwarrior", "tips_lordwarrior", "Resources\\Interface\\signs\\warrior.t"},
    {"title_lordguard", "tips_lordguard", "Resources\\Interface\\signs\\gm.t"},
};
// Indexed by difficulty; the same number goes to the core and to iDifficultyLevel when a campaign
// starts.
constexpr SelectSign kDifficultySigns[3] = {
    {"sid_difficulty_easy", "sid_difficulty_desc_easy", "Resources\\Interface\\signs\\sign_difficulty_easy.t"},
    {"sid_difficulty_normal", "sid_difficulty_desc_normal", "Resources\\Interface\\signs\\sign_difficulty_medium.t"},
    {"sid_difficulty_hard", "sid_difficulty_desc_hard", "Resources\\Interface\\signs\\sign_difficulty_hard.t"},
};

// (value + 3) mod 3 on unsigned 32-bit numbers.
int32_t WrapThree(int32_t value)
{
    // Adding 3 first lets a step below zero wrap round: -1 becomes 2, and 3 becomes 6 % 3 = 0. The
    // unsigned sum makes the overflow at -1 well defined.
    return int32_t((uint32_t(value) + 3u) % 3u);
}

// The sound service has no looping channels yet: the menu's loop stop waits
// for them.
void StopLoopChannel() {}

} // namespace

// Loads the four layouts, ties campaign buttons to campaigns, then sets the first campaign, lord
// type and difficulty through the same setters the clicks use. A screen that is already open just
// reports success.
bool GMMRV_SELECT_COMPANY_INTERFACE::Open()
{
    if (isOpen)
        return true;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return false;
    StopLoopChannel();
    // Without this reset, SelectCampaign would take the campaign chosen last time as already
    // selected and start no camera and check no button.
    selected = -1;
    transition = false;
    const WindowCallback callback = ScreenWindowCallback(*this);
    const struct
    {
        CDynamicArray<ZPUID>* list;
        const char* layout;
    } layouts[] = {
        {&settingsWindows, "system\\MRVSelectCampanyInterface2.rs"},
        {&borderWindows, "system\\MRVMainMenuInterface_border.rs"},
        {&startWindows, "system\\MRVSelectCampanyInterface_button.rs"},
        {&campaignWindows, "system\\MRVSelectCampanyInterface.rs"},
    };
    // All four layouts report to the same callback, so OnGuiEvent receives the events of every
    // list.
    for (const auto& layout : layouts)
        if (!g_gui->LoadLayout(layout.list, layout.layout, callback, nullptr, 0))
            return false;
    isOpen = true;
    CampaignList& campaigns = core->Kept().Campaigns();
    campaignButtons.RemoveAll();
    // One empty id per campaign, so that a position in campaignButtons equals the campaign's
    // index. A campaign with no window in the layout keeps its empty id, which later loops skip.
    for (uint32_t i = 0; i < campaigns.GetCount(); ++i)
        campaignButtons.Add(ZPUID());
    // In the layout a campaign button carries the campaign's id as its text. The id is looked up
    // and then replaced by the display name; windows with no text or an unknown one are left
    // alone.
    for (const ZPUID& window : campaignWindows)
    {
        CString text;
        g_gui->GetText(&window, &text);
        MRVCAMPAIGN* campaign = text.IsEmpty() ? nullptr : campaigns.Find(text.GetText());
        // The cast turns a negative index into a huge number, so this one comparison rejects both
        // ends of the range.
        if (!campaign || uint32_t(campaign->index) >= campaignButtons.GetCount())
            continue;
        campaignButtons[uint32_t(campaign->index)] = window;
        g_gui->SetText(&window, campaign->name.GetText());
        if (!campaign->enabled)
            g_gui->SendMessage(&window, kWindowDisable, 1, 0);
    }
    // Must come before SelectCampaign, because StartCameraTrack searches this scene for its
    // tracks.
    menuScene = core->Screens().LoadMenuScene();
    // Starts on the profile's campaign, or on index 0 when the profile names none that the list
    // knows.
    const MRVCAMPAIGN* current = campaigns.Find(core->Kept().CampaignRecord().profileCampaign.GetText());
    SelectCampaign(current ? current->index : 0);
    SetLordType(1);
    SetDifficulty(GetDifficultyLevel(0));
    StopLoopChannel();
    if (settingsWindows.GetCount() > 0)
        g_gui->SetActiveWindow(&settingsWindows[0], 0);
    return true;
}

// Makes a campaign the current one: stops the running camera track, starts the one towards the new
// view, and updates the buttons. An index out of range or already selected changes nothing.
void GMMRV_SELECT_COMPANY_INTERFACE::SelectCampaign(int32_t index)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    CampaignList& campaigns = core->Kept().Campaigns();
    if (campaigns.GetCount() == 0 || index < 0 || uint32_t(index) >= campaigns.GetCount() || index == selected)
        return;
    // The old track is stopped while its id is still known; the id is then cleared, since
    // StartCameraTrack leaves it untouched for an empty key.
    if (ZPCameraTrackBase* track = CameraTrackOf(cameraTrack))
        track->Play(false, false);
    cameraTrack = ZPUID();
    // Read before selected is overwritten, as the flight's name needs both the old and the new
    // camera key.
    const MRVCAMPAIGN* previous = selected >= 0 ? campaigns.Get(uint32_t(selected)) : nullptr;
    const CString previousKey = previous ? previous->camera : CString();
    selected = index;
    const MRVCAMPAIGN* campaign = campaigns.Get(uint32_t(index));
    transition = StartCameraTrack(campaign->camera.GetText(), previousKey.GetText());
    if (!g_gui)
        return;
    // Check marks are exclusive: each button is told its state, 1 for the chosen index and 0 for
    // the others.
    for (uint32_t i = 0; i < campaignButtons.GetCount(); ++i)
        if (!campaignButtons[i].IsNull())
            g_gui->SendMessage(&campaignButtons[i], kButtonChecked, int32_t(i) == index ? 1 : 0, 0);
    // A disabled campaign can still be the current one, for example when the profile names it, but
    // then the start button is off.
    g_gui->EnableWindowById(&startWindows, kSelectStart, campaign->enabled ? 1 : 0);
}

// Going from "a" to "b" tries "camera_a_b" forwards, then "camera_b_a" backwards, so one track can
// serve both directions. If neither exists, or there is no previous key, it plays "camera_b" and
// returns false, which tells the caller there is no flight to wait for.
bool GMMRV_SELECT_COMPANY_INTERFACE::StartCameraTrack(const char* key, const char* previousKey)
{
    if (!key || !*key)
        return false;
    char name[256];
    if (previousKey && *previousKey)
    {
        std::snprintf(name, sizeof name, "camera_%s_%s", previousKey, key);
        cameraTrack = FindSceneObject(name, menuScene);
        if (ZPCameraTrackBase* track = CameraTrackOf(cameraTrack))
        {
            track->Play(true, false);
            return true;
        }
        std::snprintf(name, sizeof name, "camera_%s_%s", key, previousKey);
        cameraTrack = FindSceneObject(name, menuScene);
        if (ZPCameraTrackBase* track = CameraTrackOf(cameraTrack))
        {
            track->PlayReverse(true, false, 0);
            return true;
        }
    }
    std::snprintf(name, sizeof name, "camera_%s", key);
    cameraTrack = FindSceneObject(name, menuScene);
    if (ZPCameraTrackBase* track = CameraTrackOf(cameraTrack))
        track->Play(true, true);
    return false;
}

// Waits for the end of a flight, then starts the standing view of the selected campaign.
void GMMRV_SELECT_COMPANY_INTERFACE::Update()
{
    if (!transition)
        return;
    ZPCameraTrackBase* track = CameraTrackOf(cameraTrack);
    if (!track || track->IsPlaying())
        return;
    // Cleared before the next track starts, so the standing view is started once and not on each
    // update.
    transition = false;
    GMMRVCORE* core = GMMRVCORE::Get();
    const MRVCAMPAIGN* campaign = core && selected >= 0 ? core->Kept().Campaigns().Get(uint32_t(selected)) : nullptr;
    // The empty previous key skips both flight names and leads straight to "camera_<key>".
    if (campaign)
        StartCameraTrack(campaign->camera.GetText(), "");
}

// Shows one choice in the settings windows: translated title and text, and the picture.
void GMMRV_SELECT_COMPANY_INTERFACE::ShowSign(int32_t picture, const char* file, int32_t title, const char* titleId,
                                              int32_t text, const char* textId)
{
    if (!g_gui)
        return;
    g_gui->SetTextById(&settingsWindows, text, TranslateText(textId, nullptr));
    g_gui->SetTextById(&settingsWindows, title, TranslateText(titleId, nullptr));
    // The path travels as a pointer inside the message's integer argument. Both sign tables hold
    // string literals, which live as long as the program.
    g_gui->SendMessageById(&settingsWindows, picture, kWindowPicture, reinterpret_cast<intptr_t>(file), 0);
    g_gui->HideTooltip();
}

// Takes any neighbour value and wraps it, so the arrows can pass lordType - 1 or + 1 unchecked:
// from 0, previous gives 2.
void GMMRV_SELECT_COMPANY_INTERFACE::SetLordType(int32_t value)
{
    const int32_t type = WrapThree(value);
    // Relies on Close setting lordType to -1; otherwise freshly loaded windows would keep their
    // blank sign when the type is unchanged.
    if (type == lordType)
        return;
    lordType = type;
    const SelectSign& sign = kLordSigns[type];
    ShowSign(kSelectLordPicture, sign.picture, kSelectLordTitle, sign.title, kSelectLordTips, sign.text);
}

void GMMRV_SELECT_COMPANY_INTERFACE::SetDifficulty(int32_t value)
{
    // Unlike the lord type there is no test for an unchanged value, so the sign is redrawn on each
    // call.
    difficulty = WrapThree(value);
    const SelectSign& sign = kDifficultySigns[difficulty];
    ShowSign(kSelectDifficultyPicture, sign.picture, kSelectDifficultyName, sign.title, kSelectDifficultyText,
             sign.text);
}

// Handles the message box's answer first, then clicks: known control ids in the switch, campaign
// buttons by their window.
int32_t GMMRV_SELECT_COMPANY_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t)
{
    (void)window;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return 0;
    // The question about a campaign not yet reached comes back here; answer 1 starts it without
    // repeating the test made under kSelectStart.
    if (code == int32_t(GMMRV_MSGBOX_ANSWER))
    {
        // The answer is the message's first value.
        if (control == 1)
            StartCampaign();
        return 0;
    }
    if (code != kWindowClicked)
        return 0;
    switch (control)
    {
    case kSelectBack: core->Screens().SwitchInterfaceFaded("MainMenu", id); return 0;
    case kSelectStart:
    {
        CampaignList& campaigns = core->Kept().Campaigns();
        const MRVCAMPAIGN* campaign = selected >= 0 ? campaigns.Get(uint32_t(selected)) : nullptr;
        if (!campaign)
            return 0;
        // A user who has reached nothing yet has reached the first campaign.
        const char* highest = core->Kept().CampaignRecord().profileHighestCampaign.IsEmpty() ? campaigns.Get(0)->id.GetText()
                                                                     : core->Kept().CampaignRecord().profileHighestCampaign.GetText();
        // A negative result is taken as the highest reached campaign lying before the chosen one.
        // The player is then asked first, but only if the campaign has a message for it; otherwise
        // it starts at once.
        if (campaigns.CompareOrder(highest, campaign->id.GetText()) < 0 &&
            !campaign->notReachedMessage.IsEmpty())
            core->Screens().ShowMessageBoxById("strid_StartGame", campaign->notReachedMessage.GetText(), 2, window);
        else
            StartCampaign();
        return 0;
    }
    case kSelectLordPrevious: SetLordType(lordType - 1); return 0;
    case kSelectLordNext: SetLordType(lordType + 1); return 0;
    case kSelectEasier: SetDifficulty(difficulty - 1); return 0;
    case kSelectHarder: SetDifficulty(difficulty + 1); return 0;
    default: break;
    }
    if (!g_gui)
        return 0;
    // Campaign buttons have no case in the switch; they are recognised by comparing window
    // indices, and the position found is the campaign's index.
    const int32_t clicked = window;
    for (uint32_t i = 0; i < campaignButtons.GetCount(); ++i)
        if (!campaignButtons[i].IsNull() && g_gui->GetWindowIndex(&campaignButtons[i]) == clicked)
        {
            SelectCampaign(int32_t(i));
            break;
        }
    return 0;
}

void GMMRV_SELECT_COMPANY_INTERFACE::OnEscape()
{
    // Escape takes the same path as a click on the back button. The window argument is not used
    // for that control, so 0 will do.
    OnGuiEvent(0, kWindowClicked, kSelectBack, 0);
}

// Completes the way back to the main menu; other names are ignored. The comparison ignores case,
// and a null name is replaced by an empty one because strcasecmp needs a string.
void GMMRV_SELECT_COMPANY_INTERFACE::SwitchTo(const char* name)
{
    if (strcasecmp(name ? name : "", "MainMenu") != 0)
        return;
    Close();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    // Sent before the menu is opened, after this screen has been closed.
    core->Tell(MainMenuShowPage{1u});
    // While the screens are closing the menu is not opened, and the music starts only if opening
    // succeeded.
    if (!core->screensClosing && core->Screens().OpenInterface("MainMenu", core->Screens().IsPopupOnly()))
        core->Sound().PlayModeMusic();
}

// Stores the choices in the profile, core and kernel, then requests the campaign's first mission.
void GMMRV_SELECT_COMPANY_INTERFACE::StartCampaign()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    CampaignList& campaigns = core->Kept().Campaigns();
    if (selected < 0 || uint32_t(selected) >= campaigns.GetCount())
        return;
    ClearPlaySideSetups();
    const MRVCAMPAIGN* campaign = campaigns.Get(uint32_t(selected));
    // A campaign with no missions and one whose first mission name is empty end the same way: an
    // error is logged, and the profile and difficulty stay as they were.
    const CString mission = campaign->missions.GetCount() > 0 ? campaign->missions[0] : CString();
    if (mission.IsEmpty())
    {
        LogError("campaign '%s' : start mission missed", campaign->id.GetText());
        return;
    }
    // Brings an unset type of -1 up to 0, so the request always carries 0 to 2.
    lordType = lordType < 0 ? 0 : (lordType > 2 ? 2 : lordType);
    core->Kept().SetProfileCampaign(campaign->id.GetText());
    core->difficulty = difficulty > 3 ? 3 : difficulty;
    if (g_kernel)
        g_kernel->SetIntVar("iDifficultyLevel", difficulty);
    core->aiNeutralsControl = true;
    // The mission's loading screen covers the load; it closes this screen,
    // which forgets its lord type: the request takes it first.
    const int32_t lord = lordType;
    core->ShowInterface("MRVProgressLoading", true);
    core->Missions().RequestStartMission(mission.GetText(), lord, 0);
}

// Releases the windows and camera track and resets the state that the next Open depends on.
void GMMRV_SELECT_COMPANY_INTERFACE::Close()
{
    if (!isOpen)
        return;
    isOpen = false;
    menuScene = ZPUID();
    if (ZPCameraTrackBase* track = CameraTrackOf(cameraTrack))
    {
        // The track belongs to the scene, so it is stopped and rewound here rather than left in
        // mid-flight.
        track->Play(false, false);
        track->Rewind();
    }
    cameraTrack = ZPUID();
    DestroyWindows(startWindows);
    DestroyWindows(settingsWindows);
    DestroyWindows(campaignWindows);
    DestroyWindows(borderWindows);
    // Makes SetLordType in the next Open see a change and fill the new windows.
    lordType = -1;
    transition = false;
}

namespace {

// Defined before its registration: within one source file static objects are constructed in order,
// so the screen exists when its name is registered.
GMMRV_SELECT_COMPANY_INTERFACE s_selectCompanyScreen;
GMMRV_SCREEN_REGISTRATION s_selectCompanyScreenName(s_selectCompanyScreen, "SelectCompany");

} // namespace
