/*
 * Restores a unit to full hp for gold: Pay records the missing hp and reserves its price, and
 * TakeEffect then adds that recorded amount.
 */
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVPurchaseTasks.h"

#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_HEAL> s_healRegistrar("MRVLOGICNODE_HEAL", LOGIC_RANK_HEAL);
} // namespace

MRVLOGICNODE_HEAL::MRVLOGICNODE_HEAL() : healCost(LogicIntSetting("MRVHealCost", 0)) {}

bool MRVLOGICNODE_HEAL::Pay(MRVUNIT& unit)
{
    amount = unit.GetMaxHp() - unit.hp;
    int64_t price = int64_t(healCost) * amount;
    if (const MRV_PLAYSIDE* side = GetLogicActingSide())
    {
        // A poorer side pays what it has: 5 hp at cost 3 with 10 gold reserves 10.
        const int32_t gold = side->GetResource("gold");
        if (price > gold)
            price = gold;
    }
    return price <= 0 || ReserveGold(int32_t(price));
}

void MRVLOGICNODE_HEAL::TakeEffect(MRVUNIT& unit)
{
    unit.SetHp(unit.hp + amount);
}
