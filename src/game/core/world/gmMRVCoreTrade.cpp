// The trade on the world map between the selected unit and an adjacent ally
// of its side.
#include "game/core/world/gmMRVCoreWorldMap.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"

namespace {

// The partner of a trade: the first unit of the acting unit's side next to
// it; false when there is none or it is of another side.
bool FindTradePartner(const GMMRV_ARENA_SCENE& world, ZPUID& partnerId)
{
    CDynamicArray<ZPUID> candidates;
    if (!world.GetAdjacentSideUnits(candidates) || candidates.IsEmpty())
        return false;
    partnerId = candidates[0];
    const MRVUNIT* selected = MRVUNIT::FromId(world.GetActiveUnit());
    const MRVUNIT* partner = MRVUNIT::FromId(partnerId);
    return !(selected && partner && !selected->side.EqualNoCase(partner->side.GetText()));
}

} // namespace

bool CoreWorldMap::CanTrade() const
{
    ZPUID partner;
    return FindTradePartner(core.worldScene, partner);
}

bool CoreWorldMap::StartTrade()
{
    ZPUID partner;
    return FindTradePartner(core.worldScene, partner) && OpenTradeItems(core.worldScene.GetActiveUnit(), partner);
}

bool CoreWorldMap::OpenTradeItems(const ZPUID& first, const ZPUID& second)
{
    if (!MRVUNIT::FromId(first) || !MRVUNIT::FromId(second))
        return false;
    core.CloseAllInterfaces(nullptr);
    core.ShowInterface("TradeItems", false);
    core.Tell(TradeItemsOpen{first, second});
    return true;
}
