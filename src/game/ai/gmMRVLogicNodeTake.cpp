/*
 * Leads a unit to a map object and has it use the object on arrival. Init checks the pair and
 * starts the walk; Process steps the children until they are finished, then orders the use and
 * ends the task. Only ids are kept between steps, so the unit and the object are looked up again
 * each time.
 */
#include "game/ai/gmMRVCombatTasks.h"
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVUnit.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_TAKE> s_takeRegistrar("MRVLOGICNODE_TAKE", LOGIC_RANK_TAKE);
} // namespace

bool MRVLOGICNODE_TAKE::Init(const ZPUID& unit, const ZPUID& target)
{
    MRVUNIT* taker = MRVUNIT::FromId(unit);
    GMMRVActionClass* object = IsLogicObjectValid(target) ? GMMRVActionClass::FromId(target) : nullptr;
    if (!taker || !object)
        return false;
    unitId = unit;
    targetId = target;
    // A visitable object is approached by its entrance; any other object qualifies only if
    // stepping onto it acts.
    const bool fromEntrance = object->IsVisitable();
    if (!fromEntrance && !object->ActsOnStep())
        return false;
    taker->aiTaskId = id;
    return StartObjectWalk(*this, unitId, targetId, fromEntrance);
}

int32_t MRVLOGICNODE_TAKE::Process()
{
    MRVUNIT* taker = MRVUNIT::FromId(unitId);
    if (!taker || !IsLogicObjectValid(targetId))
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    MRVLOGICNODE::Process();
    // Checked after the base step, so children that finish in that step are noticed in the same
    // call.
    if (AreChildrenFinished())
    {
        taker->aiTaskId = id;
        taker->targetObjectId = targetId;
        // Objects taken by stepping onto them need no interaction.
        GMMRVActionClass* object = IsLogicObjectValid(targetId) ? GMMRVActionClass::FromId(targetId) : nullptr;
        if (object && object->IsVisitable())
            taker->PushState(kLogicUseObjectState, -1);
        RemoveLogicNodeDeferred(*this);
        Finish();
    }
    return state;
}

void MRVLOGICNODE_TAKE::DebugRender(LogicDebugPos& pos)
{
    DebugRenderObjectTask(*this, pos, targetId);
}

bool MRVLOGICNODE_TAKE::GetUnit(ZPUID& outId) const
{
    outId = unitId;
    return true;
}
