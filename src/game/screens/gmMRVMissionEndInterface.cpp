// The mission results screen ("MissionEndInterface").

#include "game/screens/gmMRVMissionEnd.h"

#include "game/core/profiles/gmMRVAchievements.h"

#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVPlaySide.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_config.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_resource_strings.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// Presents the outcome of a finished mission and leads the player onward. A message stores the
// victory flag, Open passes it to OpenWith, and that loads the layout, records the mission flag,
// and fills in the statistics and the background. While a video plays the open is put off: isOpen
// is set but built is not, Update tries again, and clicks are ignored until built is true. The
// continue button then picks the next mission or a follow-up screen, and SwitchTo turns a screen's
// name into a game mode or an opened screen.
constexpr int32_t kEndContinue = 2001;
constexpr int32_t kEndDefeatTitle = 2002;
constexpr int32_t kEndVictoryTitle = 2003;
constexpr int32_t kEndDetails = 2005;
constexpr int32_t kEndDetailsToggle = 2006;
constexpr int32_t kEndShowName = 2007;
constexpr int32_t kEndBackground = 2170;
constexpr int32_t kEndLoadGame = 2171;
constexpr int32_t kEndNamePanel = 2180;
constexpr int32_t kEndNameButton = 2181;
constexpr int32_t kEndNameText = 2182;
// The same slot is shown by the column starting at window 2051, so the cells added by CountTerrain
// appear there.
constexpr int32_t kTerrainStatistic = 2;

// The statistics table: the first window id of a column and the side's
// statistic slot it shows.
constexpr struct
{
    int32_t firstId;
    // A cell's window is the first id plus the row: row 2 of the column at 2031 is window 2033 and
    // shows slot 14 of race 3.
    int32_t slot;
} kEndColumns[] = {{2011, 39}, {2021, 13}, {2031, 14}, {2041, 40}, {2051, 2}, {2061, 21}, {2071, 3}};

const char* const kEndBackgrounds[] = {
    "resource_mission_end_back_neutral", "resource_mission_end_back_legions", "resource_mission_end_back_empire",
    "resource_mission_end_back_elves",   "resource_mission_end_back_undead",  "resource_mission_end_back_dwarves",
};

// The lambda takes unsigned char because tolower is undefined for negative values other than EOF,
// which a plain char above 127 may become.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

} // namespace

int32_t MissionFlagIndex(const char* missionText)
{
    const std::string text = missionText ? missionText : "";
    // The last character must be a digit from 1 to 9, which also keeps the subtraction below from
    // going negative.
    if (text.empty() || text.back() < '1' || text.back() > '9')
        return -1;
    int32_t base = 0;
    if (text.compare(0, 7, "legions") == 0)
        base = 6;
    else if (text.compare(0, 5, "elves") == 0)
        base = 12;
    // A text starting with "legions" and ending in 3 gives 6 + 2 = 8. For "elves" a final 7 gives
    // 18, the last valid index, while a final 8 gives 19 and is turned into -1.
    const int32_t index = base + (text.back() - '1');
    return index >= 0 && index < GMMRV_MISSION_FLAG_COUNT ? index : -1;
}

const char* ChooseMissionEndBackground(const char* race)
{
    const std::string lower = Lower(race ? race : "");
    if (lower.empty())
        return nullptr;
    // The name may match anywhere in the id, so full race names are expected: a fragment that also
    // occurs in the common prefix would pick the first entry. "Elves" is lower-cased and finds the
    // fourth.
    for (const char* id : kEndBackgrounds)
        if (std::strstr(id, lower.c_str()))
            return id;
    return nullptr;
}

GMMRV_MISSION_END_INTERFACE::GMMRV_MISSION_END_INTERFACE()
{
    windowList = &windows;
    g_missionEndInterface = this;
}

GMMRV_MISSION_END_INTERFACE::~GMMRV_MISSION_END_INTERFACE()
{
    // Cleared only if it still points here, so destroying one instance does not unhook another
    // that registered later.
    if (g_missionEndInterface == this)
        g_missionEndInterface = nullptr;
}

int32_t GMMRV_MISSION_END_INTERFACE::OnMessage(MESSAGE& message)
{
    return SFEndMissionMessage(*this, message);
}

int32_t SFEndMissionMessage(GMMRV_MISSION_END_INTERFACE& screen, MESSAGE& message)
{
    // The second flag is optional: a message with a single 'l' leaves showAchievements as it was.
    // Without a leading 'l' nothing changes.
    if (message.PeekType() == 'l')
    {
        screen.victory = message.GetLong() != 0;
        if (message.PeekType() == 'l')
            screen.showAchievements = message.GetLong() != 0;
    }
    return 0;
}

bool GMMRV_MISSION_END_INTERFACE::Open()
{
    return OpenWith(victory);
}

void GMMRV_MISSION_END_INTERFACE::Update()
{
    if (isOpen && !built)
    {
        // OpenWith returns at once for an open screen, so the flag is dropped before the retry. If
        // the video is still playing, OpenWith sets it again and the next Update has another go.
        isOpen = false;
        OpenWith(victory);
    }
}

bool GMMRV_MISSION_END_INTERFACE::OpenWith(bool won)
{
    if (isOpen)
    {
        LogWarning("GMMRV_MISSION_END_INTERFACE::Open return false, bActive = true");
        return true;
    }
    victory = won;
    isOpen = true;
    built = false;
    ZP_GRAPHICS* graphics = CoreGraphics();
    // Returns false but leaves isOpen true and built false on purpose of the retry: that pair is
    // what Update looks for.
    if (graphics && graphics->IsVideoActive())
    {
        LogWarning("GMMRV_MISSION_END_INTERFACE::Open return false, video is playing(");
        return false;
    }
    GMMRVCORE* core = GMMRVCORE::Get();
    // Unlike the video case this clears isOpen, so Update does not retry.
    if (!g_gui || !core)
    {
        isOpen = false;
        return false;
    }
    // The lock is taken once however often the open is attempted, and Close gives it back once.
    if (!cameraHeld)
    {
        core->Screens().LockCameraControl();
        cameraHeld = true;
    }
    DestroyWindows(windows);
    // A failed load does not stop the rest: the terrain count and the mission flag are still
    // recorded, and Show passes over windows it cannot find.
    if (!g_gui->LoadLayout(&windows, "system\\MRVMissionEnd.rs", ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        LogWarning("the mission end screen's layout cannot be loaded");
    }
    // Must run before FillStatistics, which reads the slot that this adds to.
    CountTerrain(*core);
    Show(kEndVictoryTitle, victory);
    Show(kEndDefeatTitle, !victory);
    const CString mission = core->saveInfo.missionName;
    const int32_t flag = MissionFlagIndex(TranslateText(mission.GetText(), ""));
    if (!mission.IsEmpty() && flag >= 0)
    {
        // A defeat writes 0 and so replaces an earlier 1. MissionFlagIndex has already limited the
        // index to the array, and the achievement list receives the same value.
        missionFlags[flag] = victory ? 1 : 0;
        if (g_achievementList)
            g_achievementList->missionFlags[flag] = missionFlags[flag];
    }
    FillStatistics(*core);
    const bool campaign = core->gameType == 0;
    // Outside a network game, a won campaign mission is the one case in which SfEndMissionContinue
    // goes further than the main menu, and the label follows that.
    g_gui->SetTextById(&windows, kEndContinue, TranslateText(victory && campaign ? "str_continue" : "str_main", ""));
    ShowBackground(*core);
    Show(kEndLoadGame, !(victory || core->networkGame != 0 || core->gameType == 2));
    Show(kEndDetails, false);
    // Kept in step with the details panel hidden just above, so that the first click shows it.
    detailsToggle = true;
    built = true;
    Show(kEndNamePanel, false);
    if (core->View().GetCursorCount() > 0)
        core->SetCursor(0);
    return true;
}

void GMMRV_MISSION_END_INTERFACE::Show(int32_t id, bool shown)
{
    ZPUID window = FindWindowById(id);
    if (!window.IsNull())
        g_gui->ShowWindow(&window, shown ? kShowWindow : kHideWindow);
}

// Each window of the list is compared first and then asked for a child with the id. A null id
// comes back when nothing matches, which callers such as Show test for.
ZPUID GMMRV_MISSION_END_INTERFACE::FindWindowById(int32_t id)
{
    ZPUID found;
    if (!g_gui)
        return found;
    for (const ZPUID& window : windows)
    {
        if (g_gui->GetWindowId(&window) == id)
            return window;
        g_gui->GetChildUidById(&found, &window, id);
        if (!found.IsNull())
            return found;
    }
    return found;
}

void GMMRV_MISSION_END_INTERFACE::CountTerrain(GMMRVCORE& core)
{
    const ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map)
        return;
    for (uint32_t cell = 0; cell < map->GetCellCount(); ++cell)
    {
        const int32_t land = map->GetCell(cell).paintSet;
        // A land value outside 0 to 7 keeps this neutral default instead of indexing the land
        // table.
        int32_t race = MRV_RACE_NEUTRAL;
        if (land >= 0 && land < 8)
            race = GetLandKind(uint32_t(land)).race;
        if (race < 0)
            continue;
        // Races from 6 up have no side looked up by name, so their cells go to the active side. A
        // race whose side is not in the world is not counted.
        MRV_PLAYSIDE* side = race >= 6 ? core.GetActivePlayside() : core.worldScene.FindPlaySide(GetRaceName(race));
        if (side)
            side->AddStatistic(kTerrainStatistic, 1);
    }
}

void GMMRV_MISSION_END_INTERFACE::FillStatistics(GMMRVCORE& core)
{
    // Rows 0 to 4 stand for races 1 to 5. A race without a side is skipped, and its row keeps the
    // text the layout gave it.
    for (int32_t row = 0; row < 5; ++row)
    {
        const MRV_PLAYSIDE* side = core.worldScene.FindPlaySide(GetRaceName(row + 1));
        if (!side)
            continue;
        for (const auto& column : kEndColumns)
        {
            // Room enough for the longest 32-bit value: "-2147483648" takes 11 characters and the
            // terminator.
            char text[16];
            std::snprintf(text, sizeof text, "%d", int(side->GetStatistic(column.slot)));
            g_gui->SetTextById(&windows, column.firstId + row, text);
        }
    }
}

void GMMRV_MISSION_END_INTERFACE::ShowBackground(GMMRVCORE& core)
{
    // Neutral remains for a defeat, and for game type 2 when no human side is found. In game type
    // 2 the victory flag plays no part in the choice.
    std::string race = "neutral";
    if (core.gameType == 2)
    {
        // The first side a human plays.
        for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        {
            const MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i);
            if (side && side->playerType == 1)
            {
                race = side->raceName.GetText();
                break;
            }
        }
    }
    else if (victory)
    {
        const MRV_PLAYSIDE* side = core.GetPlayerPlayside();
        // When the player's side is gone, the race name kept by the core stands in for it.
        race = side ? side->raceName.GetText() : core.playerRaceName.GetText();
    }
    backgroundRace = Lower(race).c_str();
    const char* id = ChooseMissionEndBackground(race.c_str());
    // With no matching id the layout's own background stays, though backgroundRace already holds
    // the name that was tried.
    if (!id)
        return;
    const char* picture = GetResourceString(id);
    if (picture && *picture)
        g_gui->SendMessageById(&windows, kEndBackground, kWindowPicture, reinterpret_cast<intptr_t>(picture), 0);
}

void GMMRV_MISSION_END_INTERFACE::Close()
{
    if (cameraHeld)
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().UnlockCameraControl();
    cameraHeld = false;
    built = false;
    DestroyWindows(windows);
    // Clearing this also cancels an open still waiting for a video, since Update retries only
    // while it is set.
    isOpen = false;
}

int32_t GMMRV_MISSION_END_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !built || !core || !g_gui || code != kWindowClicked)
        return 0;
    switch (control)
    {
    case kEndContinue: SfEndMissionContinue(*this, *core); break;
    case kEndDetailsToggle:
        // The flag holds what the next click will do, so it is applied first and flipped after:
        // one click shows the panel, the next hides it.
        Show(kEndDetails, detailsToggle);
        detailsToggle = !detailsToggle;
        break;
    case kEndShowName: Show(kEndNamePanel, true); break;
    case kEndLoadGame:
        if (!victory)
            core->ShowInterface("LoadGameInterface", false);
        break;
    case kEndNameButton:
    {
        Show(kEndNamePanel, false);
        CString text;
        const ZPUID field = FindWindowById(kEndNameText);
        g_gui->GetText(&field, &text);
        if (text.IsEmpty())
            core->Screens().ShowMessageBoxById("str_error", "str_user_name_empty", 1, -1);
        break;
    }
    default: break;
    }
    return 0;
}

void SfEndMissionContinue(GMMRV_MISSION_END_INTERFACE& screen, GMMRVCORE& core)
{
    // Tested before the result, so a network game ends at the main menu whether won or lost and
    // never reaches the campaign steps below.
    if (core.networkGame != 0)
    {
        // No network game object is kept yet: the lobby's return is the
        // main menu.
        core.networkGame = 0;
        core.SetGameMode(MRV_GAME_MODE_NET_LOBBY);
        core.Screens().SwitchInterfaceFaded("MainMenu", screen.id);
        return;
    }
    if (!screen.victory || core.gameType != 0)
    {
        core.Screens().SwitchInterfaceFaded("MainMenu", screen.id);
        return;
    }
    int32_t missionIndex = -1;
    const MRVCAMPAIGN* campaign = core.Kept().Campaigns().FindMission(core.missionFile.GetText(), missionIndex);
    // In a campaign of three missions, index 1 gives 2 < 3 and another mission follows; index 2
    // gives 3 < 3, so the campaign is over. A mission file found in no campaign counts as having
    // no successor.
    const bool further = campaign && missionIndex >= 0 && uint32_t(missionIndex + 1) < campaign->missions.GetCount();
    // The map won into the profile, the campaign that follows when this one
    // ends; the profile written.
    core.Kept().RecordCompletedMap(further || !campaign ? nullptr : campaign->nextCampaign.GetText());
    if (further)
    {
        const CString next = campaign->missions[uint32_t(missionIndex + 1)];
        const MRV_PLAYSIDE* side = core.GetPlayerPlayside();
        core.CloseAllInterfaces(nullptr);
        core.Missions().PlayMissionVideo(next.GetText(), side ? side->lordType : 0, 0);
        return;
    }
    // Reached only when no mission follows. End action 1 leads to the campaign selection and 2 to
    // the credits; any other value, or no campaign, leads to the main menu.
    const int32_t follows = campaign ? campaign->endAction : 0;
    if (follows == 1)
        core.Screens().SwitchInterfaceFadedImage("fade_screen_texture", "SelectCompany", screen.id);
    else if (follows == 2)
        core.Screens().SwitchInterfaceFaded("Credits", screen.id);
    else
        core.Screens().SwitchInterfaceFadedImage("fade_screen_texture", "MainMenu", screen.id);
}

void GMMRV_MISSION_END_INTERFACE::SwitchTo(const char* name)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !name)
        return;
    if (strcasecmp(name, "MainMenu") == 0)
        core->SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    else if (strcasecmp(name, "SelectCompany") == 0)
    {
        core->SetGameMode(MRV_GAME_MODE_MAIN_MENU);
        // Closing comes before showing, so that the newly opened selection is not among the
        // screens closed.
        core->CloseAllInterfaces(nullptr);
        core->ShowInterface("SelectCompany", false);
    }
    else if (strcasecmp(name, "Credits") == 0)
        core->ShowInterface("Credits", false);
}

namespace {

// Constructing this object also sets g_missionEndInterface, and it must stand before the
// registration that refers to it.
GMMRV_MISSION_END_INTERFACE s_missionEndInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_missionEndInterfaceScreenName(s_missionEndInterfaceScreen, "MissionEndInterface");

} // namespace
