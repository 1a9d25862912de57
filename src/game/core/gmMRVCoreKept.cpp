// What the core keeps for the player: the user profiles, the achievement
// list with its mission counting, and the Steam statistics bridge.

#include "game/core/gmMRVCore.h"

#include "game/core/gmMRVAchievements.h"
#include "game/core/gmMRVCampaigns.h"
#include "game/core/gmMRVSteamStats.h"
#include "game/core/gmMRVUserProfile.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVLogicMap.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/steam/steam_api.h"
#include "platform/win32/path_resolver.h"

#include <strings.h>

namespace {

void SteamWarning(const char* text)
{
    LogWarning("%s", text ? text : "");
}

} // namespace

void GMMRVCORE::CreateKeptState()
{
    // The profiles: the defaults, then the profile without a user name of
    // the user folder when there is one.
    userProfiles = std::make_unique<UserProfiles>();
    std::vector<UserProfile> list;
    if (userProfiles->Load("$(UserFolder)", list))
        userProfiles->Select(list, nullptr);

    achievements = std::make_unique<AchievementList>();
    if (!g_achievementList)
        g_achievementList = achievements.get();
    achievements->Load();

    // The local achievement store stands in for the Steam client unless a
    // back end is in use already.
    SteamAPI_SetWarningHook(SteamWarning);
    const bool running = SteamAPI_IsRunning();
    std::string store;
    if (!running && g_kernel)
    {
        CString path;
        g_kernel->ExpandVariables(path, "$(UserFolder)\\achievements.ini");
        store = ResolvePath(path.GetText());
    }
    if (SteamAPI_Init(store))
    {
        steamStartedHere = !running;
        steamStats = std::make_unique<SteamStats>();
    }
}

void GMMRVCORE::DestroyKeptState()
{
    steamStats.reset();
    if (steamStartedHere)
        SteamAPI_Shutdown();
    steamStartedHere = false;
    if (g_achievementList == achievements.get())
        g_achievementList = nullptr;
    achievements.reset();
}

void GMMRVCORE::UpdateSteam()
{
    SteamAPI_RunCallbacks();
    if (steamStats)
        steamStats->Update();
}

int32_t* GMMRVCORE::ActingStatistics() const
{
    MRV_PLAYSIDE* side = GetActivePlayside();
    return side ? side->statistics : nullptr;
}

void GMMRVCORE::StartMissionAchievements()
{
    if (!achievements)
        return;
    const MRV_PLAYSIDE* player = GetPlayerPlayside();
    const char* playerName = player ? player->raceName.GetText() : playerRaceName.GetText();
    AchievementMissionStart counts;
    for (const ZPUID& id : worldScene.Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
        {
            if (strcasecmp(unit->side.GetText(), playerName) != 0)
                ++counts.enemyUnits;
            else if (unit->story)
                ++counts.storyUnits;
            else
                ++counts.otherUnits;
        }
    for (const ZPUID& id : worldScene.MapObjects)
        if (const GMMRVActionClass* object = GMMRVActionClass::FromId(id))
            if (strcasecmp(object->typeName.GetText(), "item") == 0)
                ++counts.itemObjects;
    achievements->StartMission(counts);
}

void GMMRVCORE::TallyMissionAchievements()
{
    if (!achievements || achievements->tallied)
        return;
    const MRV_PLAYSIDE* player = GetPlayerPlayside();
    const char* playerName = player ? player->raceName.GetText() : playerRaceName.GetText();
    AchievementMissionEnd counts;
    for (const ZPUID& id : worldScene.Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
            if (strcasecmp(unit->side.GetText(), playerName) != 0 && unit->hp == 0)
                ++counts.beatenEnemyUnits;
    if (const ZPHexmap* map = worldScene.GetHexmap())
    {
        const int32_t ownLand = GMMRV_LOGIC_MAP::RaceToLandLayer(RaceIdFromName(playerName));
        counts.cells = map->GetCellCount();
        for (uint32_t cell = 0; cell < map->GetCellCount(); ++cell)
        {
            const ZPHexCell& hex = map->GetCell(cell);
            counts.clearCells += hex.fog == 0 ? 1 : 0;
            counts.ownLandCells += hex.paintSet == ownLand ? 1 : 0;
        }
    }
    achievements->TallyMission(counts, ActingStatistics());
}

void GMMRVCORE::StoreAchievementLevels()
{
    if (achievements && userProfiles)
        userProfiles->InUse().achievements = achievements->LevelLetters(ActingStatistics());
}

void GMMRVCORE::ReportAchievementsToSteam()
{
    if (!achievements || !steamStats)
        return;
    const int32_t* statistics = ActingStatistics();
    for (uint32_t i = 0; i < achievements->GetCount(); ++i)
    {
        const Achievement* achievement = achievements->Get(i);
        const int32_t level = AchievementList::Evaluate(*achievement, statistics);
        if (level >= ACHIEVEMENT_BRONZE && level <= ACHIEVEMENT_GOLD)
            steamStats->SetAchievement(achievement->name.GetText(), level + 1);
    }
}

bool GMMRVCORE::RecordCompletedMap(const char* nextCampaign)
{
    if (!userProfiles)
        return false;
    UserProfile::AddCompletedMap(userProfiles->InUse(), missionFile.GetText());
    if (nextCampaign)
        SetProfileCampaign(nextCampaign);
    return userProfiles->WriteFile();
}

void GMMRVCORE::SetProfileCampaign(const char* campaign)
{
    if (!userProfiles)
        return;
    userProfiles->SetCampaign(Campaigns(), campaign);
    SyncProfileCampaigns();
}

void GMMRVCORE::SyncProfileCampaigns()
{
    if (!userProfiles)
        return;
    const UserProfile& profile = userProfiles->InUse();
    profileCampaign = profile.currentCampaign;
    profileHighestCampaign = profile.highestCampaign;
}

void GMMRVCORE::AddAchievementProgress(int32_t typeId)
{
    if (achievements)
        achievements->AddProgress(typeId);
}
