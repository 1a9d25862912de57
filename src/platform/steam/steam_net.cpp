// The process's network back end and the search filter test.

#include "platform/steam/steam_net.h"

#include <cstdlib>

namespace {

std::unique_ptr<SteamNetBackend>& NetBackendSlot()
{
    static std::unique_ptr<SteamNetBackend> backend;
    return backend;
}

bool ParseNumber(const std::string& text, long long& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0';
}

bool Compare(int32_t comparison, int order)
{
    switch (comparison)
    {
    case k_ELobbyComparisonEqualToOrLessThan: return order <= 0;
    case k_ELobbyComparisonLessThan: return order < 0;
    case k_ELobbyComparisonGreaterThan: return order > 0;
    case k_ELobbyComparisonEqualToOrGreaterThan: return order >= 0;
    case k_ELobbyComparisonNotEqual: return order != 0;
    default: return order == 0;
    }
}

} // namespace

void SteamNet_SetBackend(std::unique_ptr<SteamNetBackend> backend)
{
    NetBackendSlot() = std::move(backend);
}

SteamNetBackend* SteamNet_GetBackend()
{
    return NetBackendSlot().get();
}

bool SteamLobbyMatches(const std::vector<std::pair<std::string, std::string>>& data,
                       const std::vector<SteamLobbyFilter>& filters)
{
    for (const SteamLobbyFilter& filter : filters)
    {
        const std::string* value = nullptr;
        for (const auto& pair : data)
            if (pair.first == filter.key)
                value = &pair.second;
        const std::string empty;
        const std::string& have = value ? *value : empty;
        int order = 0;
        if (filter.numeric)
        {
            long long mine = 0;
            long long wanted = 0;
            if (!ParseNumber(have, mine) || !ParseNumber(filter.value, wanted))
                return false;
            // Steam compares the filter against the lobby: "less" keeps lobbies
            // whose value is below the filter's.
            order = mine < wanted ? -1 : (mine > wanted ? 1 : 0);
        }
        else
            order = have < filter.value ? -1 : (have > filter.value ? 1 : 0);
        if (!Compare(filter.comparison, order))
            return false;
    }
    return true;
}
