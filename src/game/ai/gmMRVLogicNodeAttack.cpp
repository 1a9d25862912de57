/*
 * Walks a unit up to an enemy unit and then starts its attack. StartGoToUnit stores the pair and
 * hangs a MRVLOGICNODE_GOTOUNIT walk under the node. Process waits for that child, then sets the
 * attacker's target, pushes the attack state and finishes. It gives up earlier if a unit is gone,
 * if the node is in the working state, or if the battle check rules the attack out.
 */
#include "game/ai/gmMRVCombatTasks.h"
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"

#include <cstdio>

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_ATTACK> s_attackRegistrar("MRVLOGICNODE_ATTACK", LOGIC_RANK_ATTACK);
} // namespace

bool MRVLOGICNODE_ATTACK::StartGoToUnit(const ZPUID& unit, const ZPUID& targetUnit)
{
    if (!MRVUNIT::FromId(unit) || !MRVUNIT::FromId(targetUnit))
        return false;
    unitId = unit;
    targetUnitId = targetUnit;
    ZPUID walkId;
    // A walk that cannot be added still counts as a start. A walk that is added but cannot be set
    // up removes the whole task.
    if (!owner || !owner->AddNode(id, walkId, "MRVLOGICNODE_GOTOUNIT"))
        return true;
    auto* walk = static_cast<MRVLOGICNODE_GOTOUNIT*>(MRVLOGICNODE::FromId(walkId));
    if (!walk || !walk->Init(unitId, targetUnitId))
    {
        RemoveLogicNodeDeferred(*this);
        return false;
    }
    return true;
}

int32_t MRVLOGICNODE_ATTACK::Process()
{
    if (!IsAlive())
        return state;
    MRVUNIT* attacker = MRVUNIT::FromId(unitId);
    MRVUNIT* target = MRVUNIT::FromId(targetUnitId);
    if (!attacker || !target)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    // A walk that has to wait is given up, not carried into the next turn.
    if (HasState(MRV_LOGIC_WORKING))
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    const bool seen = scene && (scene->IsHexSeenByHumanSide(attacker->hex) || scene->IsHexSeenByHumanSide(target->hex));
    // Both parts must hold to drop the task: after an earlier battle the attack still goes ahead
    // if a human side sees either hex. Without a scene, nothing counts as seen.
    if (target->WasBattleWith(attacker->side.GetText()) && !seen)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (!AreChildrenFinished())
    {
        MRVLOGICNODE::Process();
        return state;
    }
    Reset();
    // An attacker already in the attack state keeps its target and task id, so the state is not
    // pushed twice.
    if (!attacker->FindState(int32_t(kLogicAttackTargetState)))
    {
        attacker->SetTarget(target, false, false);
        attacker->PushState(kLogicAttackTargetState, -1);
        attacker->aiTaskId = id;
    }
    RemoveLogicNodeDeferred(*this);
    Finish();
    return state;
}

void MRVLOGICNODE_ATTACK::DebugRender(LogicDebugPos& pos)
{
    // The attack names no object: the walk child names the target.
    DebugRenderObjectTask(*this, pos, ZPUID());
}

bool MRVLOGICNODE_ATTACK::GetUnit(ZPUID& outId) const
{
    outId = unitId;
    return true;
}
