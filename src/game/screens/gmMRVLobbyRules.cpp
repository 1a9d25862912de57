// The rules of the lobby screens that need no window: option tables and the
// nearest option, the row order and scroll range, the kick rule, and the
// current lobby the screens talk to.

#include "game/screens/gmMRVLobbyScreens.h"

#include "net/zp_net_message.h"

#include <cmath>

namespace {

LobbyInterface* s_screensLobby = nullptr;
LobbyScreensLink s_defaultLobbyLink;
LobbyScreensLink* s_lobbyLink = nullptr;

} // namespace

LobbyInterface* GetScreensLobby() { return s_screensLobby; }

void SetScreensLobby(LobbyInterface* lobby) { s_screensLobby = lobby; }

MissionLobby* GetScreensMissionLobby()
{
    return s_screensLobby && s_screensLobby->GetType() == 1 ? static_cast<MissionLobby*>(s_screensLobby) : nullptr;
}

LobbyScreensLink& GetLobbyScreensLink() { return s_lobbyLink ? *s_lobbyLink : s_defaultLobbyLink; }

void SetLobbyScreensLink(LobbyScreensLink* link) { s_lobbyLink = link; }

std::vector<LobbyOption> LobbyOptionTable(int32_t control)
{
    switch (control)
    {
    case 1007:
        return {{"str_1_min", 60.f}, {"str_3_min", 180.f}, {"str_5_min", 300.f}, {"str_7_min", 420.f},
                {"str_10_min", 600.f}};
    case 1008:
        return {{"str_10_sec", 10.f}, {"str_20_sec", 20.f}, {"str_30_sec", 30.f},
                {"str_40_sec", 40.f}, {"str_50_sec", 50.f}, {"str_60_sec", 60.f}};
    case 1009: return {{"str_1_min", 60.f}, {"str_5_min", 300.f}, {"str_10_min", 600.f}, {"str_30_min", 1800.f}};
    case 1017:
        return {{"str_10_rounds", 10.f}, {"str_20_rounds", 20.f}, {"str_30_rounds", 30.f},
                {"str_40_rounds", 40.f}, {"str_50_rounds", 50.f}, {"str_unlimited_rounds", -1.f}};
    case 1011: return {{"net_access_public", 0.f}, {"net_access_private", 1.f}};
    default: return {};
    }
}

int32_t FindNearestOption(const std::vector<LobbyOption>& table, float value, bool unlimited)
{
    if (value < 0.f && unlimited)
        return int32_t(table.size());
    int32_t best = 0;
    for (size_t i = 1; i < table.size(); ++i)
    {
        if (std::fabs(table[i].value - value) < std::fabs(table[size_t(best)].value - value))
            best = int32_t(i);
    }
    return best;
}

int32_t FindBattleDurationRow(uint32_t rounds)
{
    const std::vector<LobbyOption> table = LobbyOptionTable(1017);
    for (size_t i = 0; i + 1 < table.size(); ++i)
    {
        if (uint32_t(table[i].value) == rounds)
            return int32_t(i);
    }
    return int32_t(table.size()) - 1;
}

int32_t LobbyScrollRange(int32_t sides) { return sides > 5 ? sides - 5 : 0; }

std::vector<int32_t> OrderLobbyRows(const std::vector<LobbySide>& sides, uint64_t ownerId)
{
    std::vector<int32_t> order;
    std::vector<bool> taken(sides.size(), false);
    auto take = [&](auto&& wanted) {
        for (size_t i = 0; i < sides.size(); ++i)
        {
            if (!taken[i] && wanted(sides[i]))
            {
                taken[i] = true;
                order.push_back(int32_t(i));
            }
        }
    };
    if (ownerId != 0)
        take([&](const LobbySide& s) { return s.playerId == ownerId; });
    take([](const LobbySide& s) { return s.invited != 0; });
    take([](const LobbySide&) { return true; });
    return order;
}

bool MayKickRow(bool localIsOwner, uint64_t rowMember, uint64_t localId)
{
    return localIsOwner && IsValidNetId(rowMember) && rowMember != localId;
}
