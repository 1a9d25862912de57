#pragma once
// The bridge between the achievements and the Steam user statistics: it
// asks once for the current statistics, sets the achievements a mission
// reached ("NAME_Bronze", "NAME_Silver", "NAME_Gold") and stores them, one
// store per batch, retried each frame until Steam takes it.

#include "platform/steam/steam_api.h"

#include <cstdint>

class SteamStats;

// One callback registration bound to the bridge.
template <typename Record>
class SteamStatsCallback final : public CCallbackBase
{
public:
    using Handler = void (SteamStats::*)(const Record&);
    SteamStatsCallback(SteamStats& owner, Handler handler) : m_owner(owner), m_handler(handler) {}
    void Run(const void* data) override { (m_owner.*m_handler)(*static_cast<const Record*>(data)); }

private:
    SteamStats& m_owner;
    Handler m_handler;
};

class SteamStats
{
public:
    SteamStats();
    ~SteamStats();
    SteamStats(const SteamStats&) = delete;
    SteamStats& operator=(const SteamStats&) = delete;

    // Level 0 the name alone, 1 bronze, 2 bronze and silver, 3 all three
    // (gold first); whether any was set.
    bool SetAchievement(const char* name, int32_t level);
    void Update();

    void OnStatsReceived(const UserStatsReceived_t& callback);
    void OnStatsStored(const UserStatsStored_t& callback);
    void OnAchievementStored(const UserAchievementStored_t& callback);

    bool IsRequested() const { return requested; }
    bool IsReceived() const { return received; }
    bool IsStorePending() const { return storePending; }
    uint64_t GetGameId() const { return gameId; }

private:
    SteamStatsCallback<UserStatsReceived_t> m_received;
    SteamStatsCallback<UserStatsStored_t> m_stored;
    SteamStatsCallback<UserAchievementStored_t> m_achievementStored;
    uint64_t gameId = 0;
    ISteamUser* user = nullptr;
    ISteamUserStats* stats = nullptr;
    bool requested = false;
    bool received = false;
    bool storePending = false;
};
