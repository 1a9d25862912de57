#pragma once
// What the core keeps for the player: the user profiles, the campaigns, the
// achievement list with its mission counting, the Steam statistics bridge,
// and the veterans (the local human's leaders kept from one mission to the
// next). The core owns one (GMMRVCORE::Kept()).
//
// Files: gmMRVCoreProfiles.cpp (profiles, campaigns, achievements, Steam),
// gmMRVVeterans.cpp (the veterans), gmMRVUserProfile, gmMRVCampaigns,
// gmMRVAchievements, gmMRVSteamStats (the records and lists they use).

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <string>

class AchievementList;
class CampaignList;
class GMMRVCORE;
class SteamStats;
class UserProfiles;

// The campaign record of the user in play: the campaign last chosen and the
// furthest one reached, as the profile in use holds them.
struct ProfileCampaignRecord
{
    CString profileCampaign;
    CString profileHighestCampaign;
};

class CoreProfiles
{
public:
    explicit CoreProfiles(GMMRVCORE& core);
    ~CoreProfiles();
    CoreProfiles(const CoreProfiles&) = delete;
    CoreProfiles& operator=(const CoreProfiles&) = delete;

    // --- Profiles, campaigns, achievements, Steam (gmMRVCoreProfiles.cpp) ---
    // Made when the core is built, freed when it is destroyed.
    void CreateKeptState();
    void DestroyKeptState();
    // The profile in use written, then the profiles freed (the core's end).
    void WriteAndReleaseProfiles();
    // The user profiles, the achievements and the Steam bridge.
    UserProfiles& Profiles() { return *userProfiles; }
    AchievementList& Achievements() { return *achievements; }
    const AchievementList& Achievements() const { return *achievements; }
    SteamStats* GetSteamStats() const { return steamStats.get(); }
    // The campaigns, loaded by Init.
    CampaignList& Campaigns();
    // Mission start and end counting of the achievements.
    void StartMissionAchievements();
    void TallyMissionAchievements();
    // The acting side's statistics, null without one.
    int32_t* ActingStatistics() const;
    // The 36 letters into the profile in use.
    void StoreAchievementLevels();
    // Every reached level to the Steam bridge.
    void ReportAchievementsToSteam();
    // The end of a won campaign mission: the map into the profile in use,
    // the next campaign when the campaign has no further mission; the
    // profile written.
    bool RecordCompletedMap(const char* nextCampaign);
    // A campaign recorded in the profile in use (the campaign selection, the
    // end of a campaign), mirrored into the profile's campaign and highest
    // campaign kept here.
    void SetProfileCampaign(const char* campaign);
    void SyncProfileCampaigns();
    ProfileCampaignRecord& CampaignRecord() { return campaignRecord; }
    const ProfileCampaignRecord& CampaignRecord() const { return campaignRecord; }
    // One more of the mission maximum of an achievement type.
    void AddAchievementProgress(int32_t typeId);
    // The frame's Steam step: callbacks delivered, then the bridge.
    void UpdateSteam();

    // --- Veterans (gmMRVVeterans.cpp) ---
    // The list owns its units (hidden, in no scene).
    void ClearVeteranUnits();
    // Race leaders only.
    uint32_t CountVeteranUnits() const;
    void GetVeteranUnits(CDynamicArray<ZPUID>& out) const;
    // Hides the unit and keeps it; false when it does not resolve.
    bool AddVeteranUnit(const ZPUID& unit);
    void AddVeteranUnit(const ZPUID& unit, const char* descriptionId);
    // The first veteran whose unique name or profile is the name (empty:
    // any), with its place in the list.
    bool FindVeteranUnitByName(const char* name, ZPUID& out, int32_t* index) const;
    // The kept veteran of that unique name (empty: any) and profile (empty:
    // any).
    bool FindVeteranUnit(ZPUID& out, const char* name, const char* descriptionId) const;
    // Back into play (on the world map when there is one); false for an id
    // that is not kept.
    bool TakeVeteran(const ZPUID& unit);
    // Map start: a veteran takes the place and party of the map unit of its
    // name (the first only).
    void PlaceVeteransOnMap();
    // Mission end: the local human's leaders become veterans, stripped of
    // party, effects and all but equipment.
    void StoreVeterans();
    // A mission other than the one the veterans were kept for releases them;
    // either way they are kept for no further mission.
    void KeepVeteransFor(const char* sceneFile);
    // The veterans as unit text, written at map start (a restart brings the
    // same veterans back), and the list made again from it.
    void SaveVeteransToText();
    void RestoreVeteransFromText();
    const CDynamicArray<ZPUID>& GetVeteranList() const { return veteranUnits; }
    const std::string& GetVeteranText() const { return veteranText; }
    // A loaded game's veterans of the map start.
    void SetVeteranText(const std::string& text) { veteranText = text; }

private:
    GMMRVCORE& core;
    CDynamicArray<ZPUID> veteranUnits;
    std::string veteranText;
    // The mission whose veteran units are kept for the next start.
    CString keptVeteranMission;
    std::unique_ptr<UserProfiles> userProfiles;
    std::unique_ptr<AchievementList> achievements;
    std::unique_ptr<SteamStats> steamStats;
    bool steamStartedHere = false;
    std::unique_ptr<CampaignList> campaignList;
    ProfileCampaignRecord campaignRecord;
};
