/*
 * Sends a unit to a town or other object and makes it use the object on arrival. Init chooses
 * whether the walk enters the object's hex or stops before it, and StartObjectWalk adds the walk
 * as a child. Process drops the task if the unit or object is gone or the object already belongs
 * to the unit's side; once the walk is finished, it pushes the use-object state.
 */
#include "game/ai/gmMRVCombatTasks.h"
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnit.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_ATTACKTOWN> s_attackTownRegistrar("MRVLOGICNODE_ATTACKTOWN",
                                                                         LOGIC_RANK_ATTACKTOWN);
} // namespace

bool StartObjectWalk(MRVLOGICNODE& task, const ZPUID& unit, const ZPUID& object, bool stopShort)
{
    ZPUID walkId;
    if (!task.owner || !task.owner->AddNode(task.id, walkId, "MRVLOGICNODE_GOTO"))
        return true;
    auto* walk = static_cast<MRVLOGICNODE_GOTO*>(MRVLOGICNODE::FromId(walkId));
    // The goal hex of -1 makes the walk look up the object's entrance itself. A failed setup
    // removes the calling task, not just the walk.
    if (!walk || !walk->Init(unit, object, stopShort, -1))
    {
        RemoveLogicNodeDeferred(task);
        return false;
    }
    return true;
}

bool MRVLOGICNODE_ATTACKTOWN::Init(const ZPUID& unit, const ZPUID& town)
{
    MRVUNIT* attacker = MRVUNIT::FromId(unit);
    if (!attacker || !IsLogicObjectValid(town))
        return false;
    unitId = unit;
    townId = town;
    // An enemy town is walked onto; anything else is approached to the hex
    // before its entrance.
    const MRVTOWN* enemyTown = MRVTOWN::FromId(town);
    // A friendly town gives true and a hostile one false; an object that is not a town gives true.
    const bool stopShort = !enemyTown || enemyTown->IsFriendlyTo(attacker->side.GetText());
    return StartObjectWalk(*this, unitId, townId, stopShort);
}

int32_t MRVLOGICNODE_ATTACKTOWN::Process()
{
    if (!IsAlive())
        return state;
    MRVLOGICNODE::Process();
    MRVUNIT* attacker = MRVUNIT::FromId(unitId);
    const GMMRVActionClass* town = IsLogicObjectValid(townId) ? GMMRVActionClass::FromId(townId) : nullptr;
    if (!attacker || !town)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    const MRVTOWN* asTown = MRVTOWN::FromId(townId);
    // A town's holder is read from side, another object's from owner. The test is repeated in each
    // live step because the object may change hands during the walk.
    const char* ownerSide = asTown ? asTown->side.GetText() : town->owner.GetText();
    if (attacker->side.EqualNoCase(ownerSide))
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (AreChildrenFinished())
    {
        // The walk wrote its own id into aiTaskId, so the unit is tied to this task again before
        // the state is pushed.
        attacker->aiTaskId = id;
        attacker->targetObjectId = townId;
        attacker->PushState(kLogicUseObjectState, -1);
        RemoveLogicNodeDeferred(*this);
        Finish();
    }
    return state;
}

void MRVLOGICNODE_ATTACKTOWN::DebugRender(LogicDebugPos& pos)
{
    DebugRenderObjectTask(*this, pos, townId);
}

bool MRVLOGICNODE_ATTACKTOWN::GetUnit(ZPUID& outId) const
{
    outId = unitId;
    return true;
}
