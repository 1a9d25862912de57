/*
 * Supplies the payment and the effect of the revival purchase; the walk and the order of the steps
 * come from the base task.
 */
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVPurchaseTasks.h"

#include "game/units/gmMRVUnit.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_REVIVE> s_reviveRegistrar("MRVLOGICNODE_REVIVE", LOGIC_RANK_REVIVE);
} // namespace

bool MRVLOGICNODE_REVIVE::Pay(MRVUNIT&)
{
    bool defined = false;
    const int32_t price = LogicIntSetting("MRVReviveCost", 200, &defined);
    // A configured price of 0 or less makes the revival free, without a reservation child.
    if (defined && price <= 0)
        return true;
    return ReserveGold(price);
}

void MRVLOGICNODE_REVIVE::TakeEffect(MRVUNIT& unit)
{
    unit.ReviveAll(true);
}
