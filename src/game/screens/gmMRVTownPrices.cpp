// The gold the town screens ask: healing, raising the dead and hiring.

#include "game/screens/gmMRVTownScreens.h"

#include "game/core/gmMRVCore.h"
#include "hexmap/zp_go_hexmap.h"

#include <algorithm>

TownHealOffer TownHealPrice(int32_t missing, int64_t gold, int32_t healCost, int32_t discount, bool withLeader)
{
    TownHealOffer offer;
    if (missing <= 0)
        return offer;
    int64_t perThousand = int64_t(healCost) * 1000;
    if (withLeader)
        perThousand = std::max<int64_t>(0, perThousand - int64_t(discount) * perThousand / 100);
    // A discount that leaves no price heals in full for nothing (the
    // affordable amount would divide by zero).
    if (perThousand <= 0)
    {
        offer.amount = uint32_t(missing);
        return offer;
    }
    const uint64_t affordable = gold > 0 ? uint64_t(gold) * 1000u / uint64_t(perThousand) : 0u;
    const uint64_t amount = std::min<uint64_t>(uint64_t(missing), affordable);
    offer.amount = uint32_t(amount);
    offer.cost = uint32_t(uint64_t(perThousand) * amount / 1000u);
    return offer;
}

int64_t TownResurrectPrice(int32_t level, int32_t leadership, int32_t discount, bool withLeader, int32_t baseCost,
                           int32_t factor, int32_t leadershipFactor)
{
    // A factor of 0 or less would divide by zero: one level per step then.
    const uint32_t levelsPerStep = factor > 0 ? uint32_t(factor) : 1u;
    const uint32_t steps = uint32_t(std::max(level, 1) - 1) / levelsPerStep + 1u;
    const int64_t base = int64_t(steps) * baseCost;
    int64_t cost = base + int64_t(leadership - 1) * leadershipFactor * base / 100;
    if (withLeader)
        cost -= int64_t(discount) * cost / 100;
    // A discount above 100 makes the raise free, never a refund.
    return std::max<int64_t>(0, cost);
}

int64_t TownHirePrice(int32_t descCost, int32_t level, bool veteran, int32_t discount, bool withBuyer)
{
    int64_t cost = descCost;
    if (veteran && level != 1)
        cost = int64_t(level) * 450;
    if (withBuyer)
        cost -= cost * discount / 100;
    return std::max<int64_t>(0, cost);
}

int32_t TownBuildLevelLimit()
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    const ZPHexmap* map = core ? core->worldScene.GetHexmap() : nullptr;
    if (!map || map->buildingsLevelCap < 0)
        return 100;
    return map->buildingsLevelCap;
}
