// The battle opponent's turn driver: plays the arena's active unit once per
// frame. It re-plans the unit whenever the unit changes, becomes active
// again or spends points, considers the special actions first, then hands
// the unit to its melee or ranged task, and passes it when nothing is left.

#include "game/ai/gmMRVArenaTasks.h"
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_hexgraph.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_PROCESS_UNITS_ARENA> s_processUnitsArenaRegistrar(
    "MRVLOGICNODE_PROCESS_UNITS_ARENA", LOGIC_RANK_PROCESS_UNITS_ARENA);

int32_t SpentOf(MRVUNIT& unit)
{
    return unit.GetMaxActionPoints() - unit.GetActionPoints();
}

void EndActivation(MRVUNIT& unit)
{
    unit.ResetStates(true);
    unit.PushState(MRV_STATE_FINISHED, -1);
}

void PathText(const CDynamicArray<uint32_t>& path, CString& out)
{
    std::string text;
    for (uint32_t hex : path)
        text += (text.empty() ? "" : " ") + std::to_string(hex);
    out = text.c_str();
}
} // namespace

MRVLOGICNODE_PROCESS_UNITS_ARENA::~MRVLOGICNODE_PROCESS_UNITS_ARENA()
{
    skillTargets.RemoveAll();
    itemName = "";
}

bool MRVLOGICNODE_PROCESS_UNITS_ARENA::RunPendingAction(MRVUNIT& unit)
{
    const bool acted = ExecutePendingAction(*this, unit);
    pendingAction = 0;
    return acted;
}

int32_t MRVLOGICNODE_PROCESS_UNITS_ARENA::Process()
{
    ArenaOpponentCore* core = GetArenaOpponentCore();
    GMMRV_ARENA_SCENE* arena = core ? core->GetArena() : nullptr;
    if (!arena)
        return state;
    // 1-2: the active unit, and nothing while anything moves.
    const ZPUID active = arena->GetActiveUnit();
    if (!(active == activeUnitId))
    {
        activeUnitId = active;
        arena->PlaceUnitsOnHexes(true);
    }
    MRVUNIT* unit = MRVUNIT::FromId(active);
    if (!unit || core->IsCoverPending() || arena->IsAnyUnitBusy())
        return state;
    // 3: the reset test.
    const int32_t spent = SpentOf(*unit);
    const uint32_t activation = core->GetActivationCount();
    const bool newUnit = !(active == unitId);
    bool justReset = false;
    if (newUnit || activation != activationCount || (spent != spentPoints && unit->GetActionPoints() > 0))
    {
        RemoveAllChildren();
        if (newUnit)
            onceSkillUsed = 0;
        unitId = active;
        unit->aiTaskId = ZPUID();
        spentPoints = spent;
        activationCount = activation;
        skillsChecked = 0;
        unitTaskStarted = 0;
        pendingAction = 0;
        justReset = true;
    }
    // 4-6.
    MRVLOGICNODE::Process();
    if (unit->GetActionPoints() <= 0 || !unit->IsAliveAndActive())
    {
        RemoveAllChildren();
        return state;
    }
    if ((unit->GetState() == MRV_STATE_WALK && !unit->path.IsEmpty()) || unit->IsAttacking())
        return state;
    // 7: the pending action after its walk.
    if (pendingAction != 0)
    {
        if (FindNode("MRVLOGICNODE_GOTONODE", nullptr, nullptr) && !AreChildrenFinished())
            return state;
        RemoveAllChildren();
        if (RunPendingAction(*unit))
            return state;
    }
    // 8: a unit task still runs.
    if (IsLogicObjectValid(unit->aiTaskId) && MRVLOGICNODE::FromId(unit->aiTaskId))
        return state;
    const bool ranged = IsRangedUnit(*unit);
    // 9: where the unit would end up (also once its task has ended, so
    // that skills kept for later are used before the unit passes).
    CDynamicArray<uint32_t> path;
    if (ranged)
        ChooseFiringPosition(*unit, true, path);
    else if (const HexGraph* graph = arena->GetGraph())
    {
        CDynamicArray<uint32_t> hazards;
        CDynamicArray<uint8_t> bits;
        GetUnitHazards(*unit, graph->grid, hazards, bits);
        FallbackMeleeMove(*unit, hazards, true, path);
    }
    const int32_t plannedHex = path.IsEmpty() ? unit->hex : int32_t(path[path.GetCount() - 1]);
    // 10: the special actions.
    if (ShouldRetreat(*unit, justReset))
        pendingAction = 1;
    else if (ChooseHealingPotion(*this, *unit))
        pendingAction = 2;
    else if (ChooseSkill(*this, *unit, plannedHex))
    {
        pendingAction = 3;
        // A once-in-a-row skill is used from where the unit stands.
        if (chosenSkill && chosenSkill->game_effect && chosenSkill->game_effect->aiKind == 6)
            path.RemoveAll();
    }
    // 11: walk first, then act.
    if (pendingAction != 0)
    {
        if (pendingAction != 1 && !path.IsEmpty())
        {
            ZPUID walkId;
            if (owner && owner->AddNode(id, walkId, "MRVLOGICNODE_GOTONODE"))
            {
                auto* walk = dynamic_cast<MRVLOGICNODE_GOTONODE*>(MRVLOGICNODE::FromId(walkId));
                if (walk && walk->Start(unit, path))
                {
                    CString text;
                    PathText(path, text);
                    ArenaDecision(*unit, "walk %s", text.GetText());
                    return state;
                }
                owner->RemoveNode(walkId, false);
            }
        }
        // An action that could not be carried out falls through to the unit
        // task or the pass: choosing it again every frame would never end.
        if (RunPendingAction(*unit))
            return state;
    }
    // 12: the unit task.
    if (!unitTaskStarted)
    {
        unitTaskStarted = 1;
        const char* className = ranged ? "MRVLOGICNODE_PROCESS_ARENA_RANGE_UNIT" : "MRVLOGICNODE_PROCESS_ARENA_MELEE_UNIT";
        ZPUID taskId;
        if (FindNode(className, &taskId, nullptr))
        {
            ZPUID kept;
            MRVLOGICNODE* task = MRVLOGICNODE::FromId(taskId);
            if (task && task->GetUnit(kept) && !(kept == unit->id))
                RemoveAllChildren();
            else
                unit->aiTaskId = taskId;
            return state;
        }
        if (!owner || !owner->AddNode(id, taskId, className))
        {
            unit->aiTaskId = ZPUID();
            return state;
        }
        ArenaDecision(*unit, "task %s", ranged ? "ranged" : "melee");
        MRVLOGICNODE* task = MRVLOGICNODE::FromId(taskId);
        bool started = false;
        if (auto* melee = dynamic_cast<MRVLOGICNODE_PROCESS_ARENA_MELEE_UNIT*>(task))
            started = melee->StartMove(active);
        else if (auto* range = dynamic_cast<MRVLOGICNODE_PROCESS_ARENA_RANGE_UNIT*>(task))
            started = range->StartMove(active);
        if (!started)
            RemoveAllChildren();
        else
            unit->aiTaskId = taskId;
        return state;
    }
    // 13: pass.
    if (unit->hp > 0 && !unit->disabled && unit->GetActionPoints() > 0)
    {
        ArenaDecision(*unit, "pass");
        unit->SpendActionPoints(unit->GetActionPoints());
        core->UnitPass(*unit);
    }
    else
        EndActivation(*unit);
    return state;
}

void MRVLOGICNODE_PROCESS_UNITS_ARENA::DebugRender(LogicDebugPos& pos)
{
    pos.x += 16;
    pos.y += 20;
    char line[160];
    snprintf(line, sizeof(line), "%s - Internal Class", typeText.GetText());
    LogicDebugPrint(pos.x, pos.y, 0xFFFFFFFFu, line);
    for (const ZPUID& childId : children)
        if (MRVLOGICNODE* child = MRVLOGICNODE::FromId(childId))
            child->DebugRender(pos);
    pos.x -= 16;
}

void MRVLOGICNODE_PROCESS_UNITS_ARENA::ReplaceUnitId(const ZPUID& oldId, const ZPUID& newId)
{
    MRVLOGICNODE::ReplaceUnitId(oldId, newId);
    if (unitId == oldId)
        unitId = newId;
}
