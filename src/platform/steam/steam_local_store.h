#pragma once
// The local achievement store: a Steam back end that is always logged on and
// keeps the achievements set in one small text file ("achievements.ini" in
// the user folder), written whole to a temporary file and renamed. Its
// callbacks are answered on the next SteamAPI_RunCallbacks.
//
// File: the line "[achievements]", then one line "NAME=1" per achievement,
// CR LF line ends. A file that does not read so gives an empty store and a
// warning; a missing one an empty store.

#include "platform/steam/steam_api.h"

#include <deque>
#include <set>
#include <string>
#include <vector>

class SteamLocalStore final : public SteamBackend, ISteamUser, ISteamUserStats, ISteamUtils
{
public:
    static constexpr uint32_t kAppId = 1;
    static constexpr uint64_t kSteamId = 0x0110000100000001ull;

    explicit SteamLocalStore(std::string realPath);

    ISteamUser* User() override { return this; }
    ISteamUserStats* UserStats() override { return this; }
    ISteamUtils* Utils() override { return this; }
    bool NextCallback(SteamPendingCallback& out) override;

    bool BLoggedOn() override { return true; }
    uint64_t GetSteamID() override { return kSteamId; }
    // Reads the file; the answer (1101) comes with the next delivery.
    bool RequestCurrentStats() override;
    // False before the statistics were requested or for a name that cannot
    // be kept (empty, too long, "=" or a line end in it).
    bool SetAchievement(const char* name) override;
    // Writes the file; 1102 with the result, then 1103 for each achievement
    // set since the last store that was written.
    bool StoreStats() override;
    uint32_t GetAppID() override { return kAppId; }

    // The achievements set (stored or not), in name order.
    const std::set<std::string>& GetAchievements() const { return m_achievements; }
    // The number of stores written.
    uint32_t GetStoreCount() const { return m_stores; }
    // The file's achievements; false (and none) for a damaged text.
    static bool Parse(const std::string& text, std::set<std::string>& out, std::string& why);
    static std::string Format(const std::set<std::string>& achievements);

private:
    uint64_t GameId() const { return kAppId & 0xFFFFFFu; }

    std::string m_path;
    bool m_requested = false;
    std::set<std::string> m_achievements;
    std::vector<std::string> m_unstored;
    std::deque<SteamPendingCallback> m_pending;
    uint32_t m_stores = 0;
};
