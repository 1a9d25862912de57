/*
 * Sends a unit to the hex before a usable object and has it use the object from there. Init checks
 * both sides, ties the unit to this task and starts the walk. Process looks both up again, drops
 * the task if the entrance is occupied, and pushes the use-object state when the walk is finished.
 */
#include "game/ai/gmMRVCombatTasks.h"
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_CAPTUREGUARDNODE> s_captureRegistrar("MRVLOGICNODE_CAPTUREGUARDNODE",
                                                                            LOGIC_RANK_CAPTUREGUARDNODE);
} // namespace

bool MRVLOGICNODE_CAPTUREGUARDNODE::Init(const ZPUID& unit, const ZPUID& target)
{
    MRVUNIT* user = MRVUNIT::FromId(unit);
    GMMRVActionClass* object = IsLogicObjectValid(target) ? GMMRVActionClass::FromId(target) : nullptr;
    if (!user || !object)
        return false;
    unitId = unit;
    targetId = target;
    // The object must be visitable and usable, and a unit with worldMapSummon set is refused. The
    // unit itself is not changed before these tests pass.
    if (!object->IsVisitable() || !object->IsUsable(nullptr) || user->worldMapSummon)
        return false;
    user->aiTaskId = id;
    return StartObjectWalk(*this, unitId, targetId, true);
}

int32_t MRVLOGICNODE_CAPTUREGUARDNODE::Process()
{
    MRVUNIT* user = MRVUNIT::FromId(unitId);
    const GMMRVActionClass* object = IsLogicObjectValid(targetId) ? GMMRVActionClass::FromId(targetId) : nullptr;
    if (!user || !object)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    // An occupied entrance drops the task, but a walk that ends in this very
    // step still hands over the interaction.
    const GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    if (scene && scene->GetUnitAtHex(object->entranceHex))
        RemoveLogicNodeDeferred(*this);
    // The base step runs before the children are tested, so a walk that finishes now is acted on
    // without waiting for another step.
    MRVLOGICNODE::Process();
    if (AreChildrenFinished())
    {
        // Replaces the id that the walk left on the unit, before the state that uses the target is
        // pushed.
        user->aiTaskId = id;
        user->targetObjectId = targetId;
        user->PushState(kLogicUseObjectState, -1);
        RemoveLogicNodeDeferred(*this);
        Finish();
    }
    return state;
}

void MRVLOGICNODE_CAPTUREGUARDNODE::DebugRender(LogicDebugPos& pos)
{
    DebugRenderObjectTask(*this, pos, targetId);
}

bool MRVLOGICNODE_CAPTUREGUARDNODE::GetUnit(ZPUID& outId) const
{
    outId = unitId;
    return true;
}
