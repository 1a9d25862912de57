#pragma once
// The in-process Steam back end for tests: every answer is set by the test,
// every call is written down, and callbacks are posted by hand.

#include "platform/steam/steam_api.h"

#include <deque>
#include <string>
#include <vector>

class SteamTestHub final : public SteamBackend, ISteamUser, ISteamUserStats, ISteamUtils
{
public:
    // Null interfaces when switched off.
    bool hasUser = true;
    bool hasStats = true;
    bool hasUtils = true;
    bool loggedOn = true;
    uint64_t steamId = 0x0110000100000042ull;
    uint32_t appId = 0x1234567; // only the low 24 bits make the game id
    bool requestAnswer = true;
    bool setAnswer = true;
    bool storeAnswer = true;
    // "RequestCurrentStats", "SetAchievement NAME", "StoreStats", in order.
    std::vector<std::string> calls;
    std::deque<SteamPendingCallback> pending;

    ISteamUser* User() override { return hasUser ? this : nullptr; }
    ISteamUserStats* UserStats() override { return hasStats ? this : nullptr; }
    ISteamUtils* Utils() override { return hasUtils ? this : nullptr; }
    bool NextCallback(SteamPendingCallback& out) override
    {
        if (pending.empty())
            return false;
        out = pending.front();
        pending.pop_front();
        return true;
    }

    bool BLoggedOn() override { return loggedOn; }
    uint64_t GetSteamID() override { return steamId; }
    bool RequestCurrentStats() override
    {
        calls.push_back("RequestCurrentStats");
        return requestAnswer;
    }
    bool SetAchievement(const char* name) override
    {
        calls.push_back(std::string("SetAchievement ") + (name ? name : ""));
        return setAnswer;
    }
    bool StoreStats() override
    {
        calls.push_back("StoreStats");
        return storeAnswer;
    }
    uint32_t GetAppID() override { return appId; }
};
