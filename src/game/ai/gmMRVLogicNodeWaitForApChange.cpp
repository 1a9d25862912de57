// The wait for an ordered attack: ends when the unit spent action points or
// its attack is over, and goes away when the target hex holds nothing to
// attack any more.

#include "game/ai/gmMRVArenaTasks.h"
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"

#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_WAIT_FOR_AP_CHANGE> s_waitForApChangeRegistrar(
    "MRVLOGICNODE_WAIT_FOR_AP_CHANGE", LOGIC_RANK_WAIT_FOR_AP_CHANGE);
} // namespace

bool MRVLOGICNODE_WAIT_FOR_AP_CHANGE::Setup(const ZPUID& unit, int32_t hex)
{
    MRVUNIT* attacker = IsLogicObjectValid(unit) ? MRVUNIT::FromId(unit) : nullptr;
    if (!attacker)
        return false;
    unitId = unit;
    spentPoints = attacker->GetMaxActionPoints() - attacker->GetActionPoints();
    targetHex = hex;
    attackSeen = 0;
    return true;
}

int32_t MRVLOGICNODE_WAIT_FOR_AP_CHANGE::Process()
{
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (unit->GetMaxActionPoints() - unit->GetActionPoints() != spentPoints)
    {
        Finish();
        return state;
    }
    const int32_t top = unit->GetState();
    if (top == MRV_STATE_ATTACK || top == MRV_STATE_SKILL_ATTACK)
        attackSeen = 1;
    if (top == MRV_STATE_ATTACK)
        return MRVLOGICNODE::Process();
    CDynamicArray<ZPUID> hit;
    if (targetHex < 0 || unit->GetTargetsAt(targetHex, hit) == 0)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (top == MRV_STATE_ATTACK_AT_HEX || top == MRV_STATE_WALK)
        return MRVLOGICNODE::Process();
    // The attack is ordered again once; a unit that still does not attack
    // ends the wait rather than keep its turn for good.
    if (!attackSeen)
    {
        attackSeen = 2;
        unit->ResetStates(true);
        unit->PushState(MRV_STATE_ATTACK_AT_HEX, targetHex);
        return MRVLOGICNODE::Process();
    }
    Finish();
    return state;
}
