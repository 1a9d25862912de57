// The Steam statistics bridge.

#include "game/core/profiles/gmMRVSteamStats.h"

#include "kernel/zp_log.h"

#include <cinttypes>
#include <cstring>
#include <string>

// Connects the game to Steam's user statistics in steps driven by Update. The constructor
// registers three callbacks, Update asks for the statistics until a request is accepted, and
// OnStatsReceived sets the flag that lets SetAchievement work. SetAchievement only marks a store
// as pending; a later Update sends it.
SteamStats::SteamStats()
    : m_received(*this, &SteamStats::OnStatsReceived), m_stored(*this, &SteamStats::OnStatsStored),
      m_achievementStored(*this, &SteamStats::OnAchievementStored)
{
    SteamAPI_RegisterCallback(&m_received, k_iUserStatsReceived);
    SteamAPI_RegisterCallback(&m_stored, k_iUserStatsStored);
    SteamAPI_RegisterCallback(&m_achievementStored, k_iUserAchievementStored);
    // The handlers compare this number with the game id in each callback and drop those that
    // differ, so only the low 24 bits, the app id part, are kept.
    if (ISteamUtils* utils = SteamUtils())
        gameId = utils->GetAppID() & 0xFFFFFFu;
    user = SteamUser();
    stats = SteamUserStats();
    LogTrace("Steam: user logged %d user id %" PRId64 " ", user && user->BLoggedOn() ? 1 : 0,
             int64_t(user ? user->GetSteamID() : 0));
}

SteamStats::~SteamStats()
{
    // Registration handed out the addresses of these members, so they must be withdrawn before the
    // members are destroyed.
    SteamAPI_UnregisterCallback(&m_received);
    SteamAPI_UnregisterCallback(&m_stored);
    SteamAPI_UnregisterCallback(&m_achievementStored);
}

void SteamStats::Update()
{
    if (!requested)
    {
        // Nothing is asked here, but marking the request as done stops later frames from trying
        // again.
        if (!user || !stats)
        {
            requested = true;
            return;
        }
        // A refused request, or none while nobody is logged on, is tried
        // again next frame.
        if (user->BLoggedOn())
            requested = stats->RequestCurrentStats();
        return;
    }
    // received is set only when there is a stats interface, so the pointer needs no second test.
    if (received && storePending)
        storePending = !stats->StoreStats();
}

bool SteamStats::SetAchievement(const char* name, int32_t level)
{
    if (!received || !stats || !name)
        return false;
    const std::string base = name;
    bool any = false;
    // The call stands before "|| any" so that each suffix is sent. The other way round, level 3
    // would stop after a successful "_Gold".
    const auto set = [&](const char* suffix) { any = stats->SetAchievement((base + suffix).c_str()) || any; };
    switch (level)
    {
    case 3: set("_Gold"); set("_Silver"); set("_Bronze"); break;
    case 2: set("_Silver"); set("_Bronze"); break;
    case 1: set("_Bronze"); break;
    case 0: set(""); break;
    default: break;
    }
    if (any)
        storePending = true;
    return any;
}

void SteamStats::OnStatsReceived(const UserStatsReceived_t& callback)
{
    if (!stats || callback.m_nGameID != gameId)
        return;
    if (callback.m_eResult == k_EResultOK)
    {
        LogTrace("Steam : achievements received from Steam");
        received = true;
    }
    else
        LogError("Steam : achievements receiving failed : code %d", callback.m_eResult);
}

void SteamStats::OnStatsStored(const UserStatsStored_t& callback)
{
    if (callback.m_nGameID != gameId)
        return;
    if (callback.m_eResult == k_EResultOK)
        LogTrace("Steam : stats stored");
    else if (callback.m_eResult == k_EResultInvalidParam)
        LogError("Steam : some stats failed to validate");
    else
        LogError("Steam : stats storing failed : code %d", callback.m_eResult);
}

void SteamStats::OnAchievementStored(const UserAchievementStored_t& callback)
{
    if (callback.m_nGameID != gameId)
        return;
    // The extra zero byte ends the text even when the name fills the whole array of the record.
    char name[sizeof callback.m_rgchAchievementName + 1] = {};
    std::memcpy(name, callback.m_rgchAchievementName, sizeof callback.m_rgchAchievementName);
    if (callback.m_nMaxProgress == 0)
        LogTrace("Steam : achievement '%s' unlocked", name);
    else
        LogTrace("Steam : achievement '%s' progress %d/%d", name, int32_t(callback.m_nCurProgress),
                 int32_t(callback.m_nMaxProgress));
}
