// What the core keeps for the player: the user profiles, the campaigns, the
// achievement list with its mission counting, and the Steam statistics
// bridge.

#include "game/core/profiles/gmMRVCoreProfiles.h"

#include "game/core/gmMRVCore.h"

#include "game/core/profiles/gmMRVAchievements.h"
#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/core/profiles/gmMRVSteamStats.h"
#include "game/core/profiles/gmMRVUserProfile.h"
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

// Owns the player's profiles, achievements, campaigns and Steam statistics, and links them with
// the running mission. CreateKeptState builds the first three parts it needs and DestroyKeptState
// takes down Steam and the achievements; the user profiles go separately through
// WriteAndReleaseProfiles. During a mission, StartMissionAchievements counts what is possible and
// TallyMissionAchievements what was reached, both from the world scene. Storing or reporting
// levels rates the acting side's statistics as they stand, so the tally has to come first. Most
// methods do nothing while their part is absent.
void SteamWarning(const char* text)
{
    LogWarning("%s", text ? text : "");
}

} // namespace

CoreProfiles::CoreProfiles(GMMRVCORE& owner) : core(owner) {}

// Defined here because the classes held by the owning pointers are complete in this file.
CoreProfiles::~CoreProfiles() = default;

void CoreProfiles::CreateKeptState()
{
    // The profiles: the defaults, then the profile without a user name of
    // the user folder when there is one.
    userProfiles = std::make_unique<UserProfiles>();
    std::vector<UserProfile> list;
    if (userProfiles->Load("$(UserFolder)", list))
        userProfiles->Select(list, nullptr);

    achievements = std::make_unique<AchievementList>();
    // The first list becomes the global one; a list already registered is left in place.
    // DestroyKeptState therefore compares before it clears the global.
    if (!g_achievementList)
        g_achievementList = achievements.get();
    achievements->Load();

    // The local achievement store stands in for the Steam client unless a
    // back end is in use already.
    SteamAPI_SetWarningHook(SteamWarning);
    // Asked before SteamAPI_Init, because afterwards it could no longer tell whether this object
    // started Steam or found it running.
    const bool running = SteamAPI_IsRunning();
    std::string store;
    // The path stays empty when Steam already runs or when there is no kernel to expand the folder
    // variable.
    if (!running && g_kernel)
    {
        CString path;
        g_kernel->ExpandVariables(path, "$(UserFolder)\\achievements.ini");
        store = ResolvePath(path.GetText());
    }
    if (SteamAPI_Init(store))
    {
        // Records who has to shut down: only a start made here is undone in DestroyKeptState. If
        // the start fails, steamStats stays null and reporting is skipped.
        steamStartedHere = !running;
        steamStats = std::make_unique<SteamStats>();
    }
}

void CoreProfiles::DestroyKeptState()
{
    // The statistics object goes first, while the interface it was created on is still up.
    steamStats.reset();
    if (steamStartedHere)
        SteamAPI_Shutdown();
    steamStartedHere = false;
    // The global must be cleared before the list is deleted, or it would point to freed memory.
    if (g_achievementList == achievements.get())
        g_achievementList = nullptr;
    achievements.reset();
}

void CoreProfiles::UpdateSteam()
{
    // Callbacks run even without a statistics object; its own update follows once they have been
    // delivered.
    SteamAPI_RunCallbacks();
    if (steamStats)
        steamStats->Update();
}

// Null when no side is active. Evaluate then counts each statistic as 1, and TallyMission adds
// nothing.
int32_t* CoreProfiles::ActingStatistics() const
{
    MRV_PLAYSIDE* side = core.GetActivePlayside();
    return side ? side->statistics : nullptr;
}

void CoreProfiles::StartMissionAchievements()
{
    if (!achievements)
        return;
    const MRV_PLAYSIDE* player = core.GetPlayerPlayside();
    // Without a player side the race name kept by the core is used, so units can still be sorted.
    const char* playerName = player ? player->raceName.GetText() : core.playerRaceName.GetText();
    AchievementMissionStart counts;
    for (const ZPUID& id : core.worldScene.Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
        {
            // The side is tested before the story flag, so a story unit of another race counts as
            // an enemy. Whatever is not of the player's race falls into this group.
            if (strcasecmp(unit->side.GetText(), playerName) != 0)
                ++counts.enemyUnits;
            else if (unit->story)
                ++counts.storyUnits;
            else
                ++counts.otherUnits;
        }
    for (const ZPUID& id : core.worldScene.MapObjects)
        if (const GMMRVActionClass* object = GMMRVActionClass::FromId(id))
            if (strcasecmp(object->typeName.GetText(), "item") == 0)
                ++counts.itemObjects;
    achievements->StartMission(counts);
}

void CoreProfiles::TallyMissionAchievements()
{
    // TallyMission refuses a second run as well; leaving here also spares the walk over units and
    // cells.
    if (!achievements || achievements->tallied)
        return;
    const MRV_PLAYSIDE* player = core.GetPlayerPlayside();
    const char* playerName = player ? player->raceName.GetText() : core.playerRaceName.GetText();
    AchievementMissionEnd counts;
    for (const ZPUID& id : core.worldScene.Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
            if (strcasecmp(unit->side.GetText(), playerName) != 0 && unit->hp == 0)
                ++counts.beatenEnemyUnits;
    // Without a map the cell count stays 0, and the percentage rule then gives no level for fog
    // and territory.
    if (const ZPHexmap* map = core.worldScene.GetHexmap())
    {
        const int32_t ownLand = GMMRV_LOGIC_MAP::RaceToLandLayer(RaceIdFromName(playerName));
        counts.cells = map->GetCellCount();
        for (uint32_t cell = 0; cell < map->GetCellCount(); ++cell)
        {
            const ZPHexCell& hex = map->GetCell(cell);
            // The same cell can count for both: one without fog on the player's land raises both
            // sums.
            counts.clearCells += hex.fog == 0 ? 1 : 0;
            counts.ownLandCells += hex.paintSet == ownLand ? 1 : 0;
        }
    }
    achievements->TallyMission(counts, ActingStatistics());
}

// Changes the profile in memory only; WriteFile, called by RecordCompletedMap or
// WriteAndReleaseProfiles, puts it on disk.
void CoreProfiles::StoreAchievementLevels()
{
    if (achievements && userProfiles)
        userProfiles->InUse().achievements = achievements->LevelLetters(ActingStatistics());
}

void CoreProfiles::ReportAchievementsToSteam()
{
    if (!achievements || !steamStats)
        return;
    const int32_t* statistics = ActingStatistics();
    for (uint32_t i = 0; i < achievements->GetCount(); ++i)
    {
        const Achievement* achievement = achievements->Get(i);
        const int32_t level = AchievementList::Evaluate(*achievement, statistics);
        // Steam levels start at 1: bronze 0 becomes 1 and gold 2 becomes 3. The upper bound keeps
        // out ACHIEVEMENT_NONE, which is 3 and would be sent as 4.
        if (level >= ACHIEVEMENT_BRONZE && level <= ACHIEVEMENT_GOLD)
            steamStats->SetAchievement(achievement->name.GetText(), level + 1);
    }
}

bool CoreProfiles::RecordCompletedMap(const char* nextCampaign)
{
    if (!userProfiles)
        return false;
    UserProfile::AddCompletedMap(userProfiles->InUse(), core.missionFile.GetText());
    // Done before the write so that the new campaign is saved along with the completed map. A null
    // name leaves the campaign as it is.
    if (nextCampaign)
        SetProfileCampaign(nextCampaign);
    return userProfiles->WriteFile();
}

void CoreProfiles::SetProfileCampaign(const char* campaign)
{
    if (!userProfiles)
        return;
    // The campaign list is passed along with the name, and the copy in campaignRecord is refreshed
    // right after, so the two do not drift apart.
    userProfiles->SetCampaign(Campaigns(), campaign);
    SyncProfileCampaigns();
}

// campaignRecord holds copies, so this must be called again whenever the profile in use changes.
void CoreProfiles::SyncProfileCampaigns()
{
    if (!userProfiles)
        return;
    const UserProfile& profile = userProfiles->InUse();
    campaignRecord.profileCampaign = profile.currentCampaign;
    campaignRecord.profileHighestCampaign = profile.highestCampaign;
}

void CoreProfiles::AddAchievementProgress(int32_t typeId)
{
    if (achievements)
        achievements->AddProgress(typeId);
}

// The result of the write is not passed on, and the profiles are released either way. Later calls
// that need them return early.
void CoreProfiles::WriteAndReleaseProfiles()
{
    if (userProfiles)
        userProfiles->WriteFile();
    userProfiles.reset();
}

// Created empty on first use; loading it is up to the caller. The reference stays valid as long as
// this object keeps the list.
CampaignList& CoreProfiles::Campaigns()
{
    if (!campaignList)
        campaignList = std::make_unique<CampaignList>();
    return *campaignList;
}
