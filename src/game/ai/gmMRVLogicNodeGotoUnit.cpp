/*
 * Walks a unit to a hex beside another unit. Init sets the target, finds a path around zones of
 * control and cuts off the target's own hex before handing the walk over. Process removes the node
 * on arrival, reports working while the unit waits or has no points, and otherwise plans again
 * from the current positions of both units.
 */
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVTargetSearch.h"
#include "game/ai/gmMRVZoneOfControl.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"

#include <cstdio>

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_GOTOUNIT> s_gotoUnitRegistrar("MRVLOGICNODE_GOTOUNIT", LOGIC_RANK_GOTOUNIT);
} // namespace

bool MRVLOGICNODE_GOTOUNIT::Init(const ZPUID& unit, const ZPUID& targetUnit)
{
    MRVUNIT* walker = MRVUNIT::FromId(unit);
    MRVUNIT* target = MRVUNIT::FromId(targetUnit);
    if (!walker || !target)
        return false;
    unitId = unit;
    targetUnitId = targetUnit;
    walker->aiTaskId = id;
    walker->SetTarget(target, false, false);
    // A first value: HandLogicWalk replaces it with the last hex of the shortened path. With a
    // path 6, 7, 8 and the target on 8, finalHex ends up as 7.
    finalHex = target->hex;
    walker->ClearPath();
    walker->pathTarget = finalHex;
    state = MRV_LOGIC_NEW;
    // A unit already beside its target needs no walk: the node is removed and the start still
    // counts as a success.
    if (walker->IsNextTo(target))
    {
        RemoveLogicNodeDeferred(*this);
        return true;
    }
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    if (!scene)
        return false;
    const ZOCMAP map = BuildZoneOfControlMap(*scene, nullptr);
    CDynamicArray<uint32_t> avoided;
    // The target is passed along here, whereas a walk to an object passes null.
    GetZoneOfControlHexes(map, *walker, target, avoided);
    CDynamicArray<uint32_t> path;
    if (!FindPathAvoidingHexes(*scene, walker->hex, target->hex, avoided, path))
        return false;
    // The target's own hex.
    if (!path.IsEmpty())
        path.RemoveAt(path.GetCount() - 1);
    // A path that held just the target's hex is now empty, which again counts as having arrived.
    if (path.IsEmpty())
    {
        RemoveLogicNodeDeferred(*this);
        return true;
    }
    return HandLogicWalk(*walker, id, path, finalHex);
}

int32_t MRVLOGICNODE_GOTOUNIT::Process()
{
    MRVUNIT* walker = MRVUNIT::FromId(unitId);
    if (!walker || !MRVUNIT::FromId(targetUnitId))
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    // Arrival removes the node, whereas the walk to an object finishes it and leaves removal to
    // others.
    if (walker->hex == finalHex)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (!walker->actionStates.IsEmpty())
    {
        // A waiting unit turns the node to working, which the attack task takes as a reason to
        // give up. Other states are left to run under the base step.
        if (walker->GetState() == MRV_STATE_WAITING)
            state = MRV_LOGIC_WORKING;
        else
            MRVLOGICNODE::Process();
        return state;
    }
    // Planning again needs points to move with, so without them the node reports working and
    // leaves the unit alone.
    if (GetLogicMovePointsLeft(*walker) <= 0)
    {
        state = MRV_LOGIC_WORKING;
        return state;
    }
    const ZPUID unit = unitId;
    const ZPUID target = targetUnitId;
    // Init reads the target's hex afresh, so a target that has moved since the last plan is
    // followed to its new place.
    if (!Init(unit, target))
        state = MRV_LOGIC_FAILED;
    else
        MRVLOGICNODE::Process();
    return state;
}

void MRVLOGICNODE_GOTOUNIT::DebugRender(LogicDebugPos& pos)
{
    pos.x += 16;
    pos.y += 20;
    char line[512];
    // The target is looked up again for the label, since it may be gone by the time the tree is
    // drawn.
    if (const MRVUNIT* target = MRVUNIT::FromId(targetUnitId))
        std::snprintf(line, sizeof line, "%s - %s", typeText.GetText(), target->unitId.GetText());
    else
        std::snprintf(line, sizeof line, "%s - Internal Class", typeText.GetText());
    LogicDebugPrint(pos.x, pos.y, 0xFFFFFFFFu, line);
    for (const ZPUID& childId : children)
        if (MRVLOGICNODE* child = MRVLOGICNODE::FromId(childId))
            child->DebugRender(pos);
    pos.x -= 16;
}

bool MRVLOGICNODE_GOTOUNIT::GetUnit(ZPUID& outId) const
{
    outId = unitId;
    return true;
}
