/*
 * Walks a unit to an object's entrance or to a given hex, over several turns if needed. Init finds
 * a path around zones of control and gives it to the unit through HandLogicWalk; Process watches
 * the unit, waits when its movement points run out, and calls Init again when it stands idle with
 * points left. The free functions are shared by the other tasks: they read movement points, find
 * the world scene, remove nodes and start walks.
 */
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVTargetSearch.h"
#include "game/ai/gmMRVZoneOfControl.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_states.h"

#include <cstdio>

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_GOTO> s_gotoRegistrar("MRVLOGICNODE_GOTO", LOGIC_RANK_GOTO);
} // namespace

int32_t GetLogicMovePointsLeft(MRVUNIT& unit)
{
    // The 10000 just has to be above 0: callers test whether the unit can move, and an ordered
    // state counts as able to.
    if (!unit.actionStates.IsEmpty() && unit.IsOrderedState())
        return 10000;
    const UnitGame* game = GetUnitGame();
    if (!game)
        return 0;
    if (game->OnWorldMap())
        return unit.GetRemainingMovePoints(0);
    if (game->InArena())
        return unit.GetRemainingMovePoints(1);
    return 0;
}

GMMRV_ARENA_SCENE* GetLogicWorldScene()
{
    UnitGame* game = GetUnitGame();
    // Null without a game, and also when the world map is not an arena scene.
    return game ? dynamic_cast<GMMRV_ARENA_SCENE*>(&game->WorldMap()) : nullptr;
}

void RemoveLogicNodeDeferred(MRVLOGICNODE& node)
{
    // Callers go on reading the node's members after this call, so it must not be destroyed on the
    // spot. If there is no owner or it refuses, the node is marked dead directly.
    if (!node.owner || !node.owner->RemoveNode(node.id, true))
        node.dead = 1;
}

void DebugRenderObjectTask(MRVLOGICNODE& node, LogicDebugPos& pos, const ZPUID& objectId)
{
    pos.x += 16;
    pos.y += 20;
    char line[512];
    const GMMRVActionClass* object = IsLogicObjectValid(objectId) ? GMMRVActionClass::FromId(objectId) : nullptr;
    if (object)
        std::snprintf(line, sizeof line, "%s - %s", node.typeText.GetText(),
                      object->uniqueName.IsEmpty() ? "unknown" : object->uniqueName.GetText());
    else
        std::snprintf(line, sizeof line, "%s - Internal Class", node.typeText.GetText());
    LogicDebugPrint(pos.x, pos.y, 0xFFFFFFFFu, line);
    for (const ZPUID& childId : node.children)
        if (MRVLOGICNODE* child = MRVLOGICNODE::FromId(childId))
            child->DebugRender(pos);
    pos.x -= 16;
}

// An empty path is refused before the unit or finalHex is touched. The old path is cleared before
// the new target and path are set, and the walk state is pushed last, when they are in place.
bool HandLogicWalk(MRVUNIT& unit, const ZPUID& taskId, const CDynamicArray<uint32_t>& path, int32_t& finalHex)
{
    if (path.IsEmpty())
        return false;
    finalHex = int32_t(path[path.GetCount() - 1]);
    unit.aiTaskId = taskId;
    unit.ClearPath();
    unit.pathTarget = finalHex;
    unit.SetPath(path);
    unit.computerWalk = 1;
    unit.PushState(MRV_STATE_WALK, -1);
    return true;
}

bool MRVLOGICNODE_GOTO::Init(const ZPUID& unit, const ZPUID& target, bool shortOfGoal, int32_t goalHex)
{
    targetHex = goalHex;
    MRVUNIT* walker = MRVUNIT::FromId(unit);
    // A goal of -1 means the object's entrance, so a valid object is then required; with another
    // goal the object may be missing.
    if (!walker || (targetHex == -1 && !IsLogicObjectValid(target)))
        return false;
    unitId = unit;
    targetId = target;
    stopShort = shortOfGoal ? 1 : 0;
    int32_t goal = targetHex;
    if (goal == -1)
    {
        GMMRVActionClass* object = GMMRVActionClass::FromId(target);
        if (!object || !(object->IsVisitable() || object->ActsOnStep()))
            return false;
        goal = object->entranceHex;
    }
    // These changes come before the path search, so a false return after this point leaves the
    // unit tied to this node and without a path.
    walker->aiTaskId = id;
    walker->targetObjectId = target;
    walker->ClearPath();
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    if (!scene || goal < 0)
        return false;
    const ZOCMAP map = BuildZoneOfControlMap(*scene, nullptr);
    CDynamicArray<uint32_t> avoided;
    GetZoneOfControlHexes(map, *walker, nullptr, avoided);
    CDynamicArray<uint32_t> path;
    if (!FindPathAvoidingHexes(*scene, walker->hex, goal, avoided, path))
        return false;
    // If the path ends in hexes 4, 7, 9 and 9 is the entrance, the walk ends on 7, and finalHex
    // becomes 7 as well.
    if (stopShort && !path.IsEmpty())
        path.RemoveAt(path.GetCount() - 1);
    state = MRV_LOGIC_NEW;
    // Nothing left to walk counts as success, so the node is removed but the caller gets true.
    if (path.IsEmpty())
    {
        RemoveLogicNodeDeferred(*this);
        return true;
    }
    return HandLogicWalk(*walker, id, path, finalHex);
}

int32_t MRVLOGICNODE_GOTO::Process()
{
    MRVUNIT* walker = MRVUNIT::FromId(unitId);
    if (!walker || (targetHex == -1 && !IsLogicObjectValid(targetId)))
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    // Arrival is tested before the unit's states, so a walker on its final hex finishes the node
    // even if a state is still active.
    if (walker->hex == finalHex)
    {
        Finish();
        return MRV_LOGIC_FINISHED;
    }
    if (!walker->actionStates.IsEmpty())
    {
        if (walker->GetState() == MRV_STATE_WAITING)
        {
            state = MRV_LOGIC_WORKING;
            return state;
        }
        MRVLOGICNODE::Process();
        return state;
    }
    // Out of points, the node reports working and keeps its target, so the walk can go on when
    // points are available again.
    if (GetLogicMovePointsLeft(*walker) <= 0)
    {
        state = MRV_LOGIC_WORKING;
        return state;
    }
    // Copies: Init stores them again.
    const ZPUID unit = unitId;
    const ZPUID target = targetId;
    // The walk ended short of its goal with points to spare, so a new path is planned from the hex
    // where the unit now stands.
    if (!Init(unit, target, stopShort != 0, targetHex))
        state = MRV_LOGIC_FAILED;
    else
        MRVLOGICNODE::Process();
    return state;
}

void MRVLOGICNODE_GOTO::DebugRender(LogicDebugPos& pos)
{
    DebugRenderObjectTask(*this, pos, targetId);
}

bool MRVLOGICNODE_GOTO::GetUnit(ZPUID& outId) const
{
    outId = unitId;
    return true;
}
