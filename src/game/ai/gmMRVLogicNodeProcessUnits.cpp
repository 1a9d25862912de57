/*
 * Plays a computer-run side's turn on the world map, a step per Process call. Process keeps the
 * current unit in the side's aiUnitId, advances the child tasks, and plans a task when that unit
 * has none. PlanUnit gathers candidates in numbered slots and starts the one with the lowest value
 * through StartSlotTask, striking out a slot whose start fails. A unit with nothing left to do has
 * its movement spent, so that a later call passes on to the next unit; when none is left, the
 * side's turn is finished.
 */
#include "game/ai/gmMRVCombatTasks.h"
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"
#include "game/ai/gmMRVTargetSearch.h"
#include "game/ai/gmMRVWorldPlanner.h"
#include "game/ai/gmMRVZoneOfControl.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_states.h"
#include "kernel/zp_globals.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_PROCESS_UNITS> s_processUnitsRegistrar("MRVLOGICNODE_PROCESS_UNITS",
                                                                             LOGIC_RANK_PROCESS_UNITS);

// The position in this table is the slot number that StartSlotTask and PlanUnit use as a literal,
// and for slots 1 to 4 also the bit in townTasksThisTurn. Adding or moving an entry means changing
// all of them together.
constexpr int32_t kPlannerSlots = 13;

// The task class each candidate slot starts.
const char* const kSlotClasses[kPlannerSlots] = {
    "MRVLOGICNODE_TAKE",   "MRVLOGICNODE_REVIVE",     "MRVLOGICNODE_HEAL",
    "MRVLOGICNODE_RECRUIT", "MRVLOGICNODE_RESUPLY",   "MRVLOGICNODE_ATTACK",
    "MRVLOGICNODE_TAKE",   "MRVLOGICNODE_ATTACKTOWN", "MRVLOGICNODE_CAPTUREGUARDNODE",
    "MRVLOGICNODE_TAKE",   "MRVLOGICNODE_CAPTUREGUARDNODE", "MRVLOGICNODE_ATTACK",
    "MRVLOGICNODE_CAPTUREGUARDNODE",
};

bool IsPlannerUnitOfSide(const MRVUNIT& unit, const MRV_PLAYSIDE& side)
{
    // A leader with no hp still counts while its party has someone alive, so such a party can
    // still be planned and use revival items.
    return !unit.removed && !unit.insideFlag && !unit.IsInside() && unit.hex >= 0 &&
           LogicNamesEqual(unit.side.GetText(), side.raceName.GetText()) &&
           (unit.hp > 0 || CountAliveUnits(unit.partyMembers) > 0);
}

// Whether the unit may walk on the map at all (land guardians stay).
bool HasMoveRange(const MRVUNIT& unit)
{
    // A unit without a description counts as able to walk.
    return !(unit.desc && unit.desc->landguardian);
}

uint64_t UnitKey(const MRVUNIT& unit)
{
    // The serial fills the upper half and the slot the lower: serial 2 with slot 5 gives
    // 0x200000005. Ids that share a slot but differ in serial therefore get separate entries in
    // townTasksThisTurn.
    return (uint64_t(unit.id.serial) << 32) | unit.id.slot;
}

bool IsWaiting(const MRVUNIT& unit)
{
    // The empty test comes first, so a unit without action states is never waiting, whatever
    // GetState would report.
    return !unit.actionStates.IsEmpty() && unit.GetState() == MRV_STATE_WAITING;
}

// Whether every living unit of the party is a healer.
bool HasOnlyHealers(const MRVUNIT& leader)
{
    // Stays false when nobody is alive, so a wholly dead party is not taken for a party of
    // healers.
    bool any = false;
    for (uint32_t i = 0; const MRVUNIT* unit = leader.GetPartyMember(i); ++i)
    {
        if (unit->hp <= 0)
            continue;
        any = true;
        if (!unit->IsHealer())
            return false;
    }
    return any;
}

int32_t CountCarriedItems(const MRVUNIT& unit)
{
    // Counts valid inventory entries rather than pieces, so a stack of several potions adds one.
    int32_t count = 0;
    for (const ZPUID& itemId : unit.inventory)
        if (IsLogicObjectValid(itemId))
            ++count;
    return count;
}
} // namespace

bool CanLogicUnitMove(MRVUNIT& unit)
{
    // A unit carrying out an order counts as movable even with no points left; otherwise the keep
    // test in Process would drop it in the middle of the order.
    if (!unit.actionStates.IsEmpty() && unit.IsOrderedState())
        return true;
    return GetLogicMovePointsLeft(unit) > 0;
}

MRVLOGICNODE* MRVLOGICNODE_PROCESS_UNITS::AddTask(const char* className)
{
    // The owner creates the node as a child of this one and hands back only its id. The result is
    // null when there is no owner or the node could not be made.
    ZPUID childId;
    if (!owner || !owner->AddNode(id, childId, className))
        return nullptr;
    return MRVLOGICNODE::FromId(childId);
}

int32_t MRVLOGICNODE_PROCESS_UNITS::Process()
{
    UnitGame* game = GetUnitGame();
    MRV_PLAYSIDE* side = GetLogicActingSide();
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    if (!game || !side || !scene)
        return state;
    // 1. A human side is played by its player unless auto-play is on.
    const bool human = g_logicWorldGame ? g_logicWorldGame->IsActingSideHuman() : game->IsSideHuman();
    const bool autoPlay = g_logicWorldGame ? g_logicWorldGame->IsAutoPlay() : game->IsAutoGameMode();
    if (!autoPlay && human)
        return state;
    // 2. A new turn: every unit of the side starts without action states.
    bool newTurn = false;
    if (game->GetTurnNumber() != lastTurn)
    {
        lastTurn = game->GetTurnNumber();
        newTurn = true;
        // Clearing the masks lets each unit use the revive, heal, recruit and resupply tasks again
        // in the new turn.
        townTasksThisTurn.clear();
        for (const ZPUID& unitId : scene->Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(unitId); unit && IsPlannerUnitOfSide(*unit, *side))
                unit->ResetStates(true);
    }
    // 3. The current unit, idle, next to an item to pick up or a guardian
    // node: it interacts at once.
    MRVUNIT* current = MRVUNIT::FromId(side->aiUnitId);
    if (current && current->id == scene->GetActiveUnit() &&
        (current->actionStates.IsEmpty() || current->GetState() == MRV_STATE_WAITING || current->GetState() == 0))
    {
        // Items come first; a guardian node is looked for only when no item is adjacent.
        GMMRVActionClass* object = FindAdjacentMapObject(*scene, *current, LOGIC_SEARCH_PICKUP_ITEM);
        if (!object)
            object = FindAdjacentMapObject(*scene, *current, LOGIC_SEARCH_GUARDIAN_NODE);
        if (object)
        {
            // The enter-town state serves items and guardian nodes too. The target is set before
            // the push, so it is in place when the state begins.
            current->targetObjectId = object->ownId;
            current->PushState(MRV_STATE_ENTER_TOWN, -1);
            return state;
        }
    }
    // 4. A side spell under way goes first.
    ZPUID castId;
    if (FindNode("MRVLOGICNODE_CAST_SIDE_SPELL", &castId, nullptr))
        if (MRVLOGICNODE* cast = MRVLOGICNODE::FromId(castId))
            cast->Process();
    // 5. The turn-start work.
    if (newTurn)
    {
        // Runs once per turn, because newTurn is true only in the call that sees the turn number
        // change.
        PlanBuildTeam(*side);
        ReinforceGarrisons(*side);
        PlanSideSpell(*side);
    }
    // 6. Keep or drop the current unit.
    current = MRVUNIT::FromId(side->aiUnitId);
    if (current)
    {
        // Having points is not enough: the unit must also be allowed to walk, not be waiting and
        // still be the scene's active unit. One dropped only for the last reason can be chosen
        // again in step 9, which then selects it anew.
        const bool keep = CanLogicUnitMove(*current) && HasMoveRange(*current) &&
                          !IsWaiting(*current) &&
                          current->id == scene->GetActiveUnit();
        if (!keep)
        {
            side->aiUnitId = ZPUID();
            if (g_logicWorldGame)
                g_logicWorldGame->SetSceneSelection(ZPUID());
        }
    }
    // 7. Every task of every unit advances.
    MRVLOGICNODE::Process();
    // 8. A failed task anywhere clears every task of the side.
    if (HasState(MRV_LOGIC_FAILED))
        RemoveAllChildren();
    // 9. The next unit to act, or the end of the side's turn.
    current = MRVUNIT::FromId(side->aiUnitId);
    if (!current)
    {
        // Reached when step 6 dropped the unit or when its id no longer leads to a unit after the
        // tasks ran.
        current = FindNextUnitToAct(*side);
        if (!current)
        {
            side->aiUnitId = ZPUID();
            if (g_logicWorldGame)
                g_logicWorldGame->FinishSideTurn();
            return state;
        }
        side->aiUnitId = current->id;
        if (g_logicWorldGame)
            g_logicWorldGame->SetSceneSelection(current->id);
    }
    // 10. A finished task goes; a unit without one is planned.
    MRVLOGICNODE* task = MRVLOGICNODE::FromId(current->aiTaskId);
    if (task && task->owner != owner)
    {
        // The unit fought a battle: its task field names the battle
        // opponent's task. The world-map task that led it there is over.
        DropTasksOfUnit(current->id);
        current->aiTaskId = ZPUID();
        task = nullptr;
    }
    // Removing and planning exclude each other within a call. After a finished task goes, the unit
    // is planned in a later call, once aiTaskId no longer leads to a node.
    if (task && task->IsAlive() && task->IsFinished() && task->AreChildrenFinished())
        RemoveNode(task->id, true);
    else if (!task)
    {
        // Built only when a plan is due, then handed to the object and target searches and to the
        // step-off search, so they all judge the same map.
        const ZOCMAP map = BuildZoneOfControlMap(*scene, nullptr);
        PlanUnit(*current, *side, map);
    }
    return state;
}

void MRVLOGICNODE_PROCESS_UNITS::DropTasksOfUnit(const ZPUID& unitId)
{
    // A child belongs to the unit that its GetUnit reports; children that report none are left
    // alone.
    for (const ZPUID& childId : children)
        if (MRVLOGICNODE* child = MRVLOGICNODE::FromId(childId); child && child->IsAlive())
            if (ZPUID kept; child->GetUnit(kept) && kept == unitId)
                RemoveNode(childId, true);
}

MRVUNIT* MRVLOGICNODE_PROCESS_UNITS::FindNextUnitToAct(MRV_PLAYSIDE& side)
{
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    if (!scene)
        return nullptr;
    // Takes the first match in scene order, without ranking by distance or strength. A null result
    // makes Process end the side's turn.
    for (const ZPUID& unitId : scene->Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        // A unit whose walk waits is not taken: the keep test would drop it
        // again at once and the turn would never end.
        if (unit && IsPlannerUnitOfSide(*unit, side) && CanLogicUnitMove(*unit) && HasMoveRange(*unit) &&
            !IsWaiting(*unit))
            return unit;
    }
    return nullptr;
}

bool MRVLOGICNODE_PROCESS_UNITS::UseRevivalItems(MRVUNIT& unit)
{
    bool used = false;
    for (uint32_t i = 0; MRVUNIT* member = unit.GetPartyMember(i); ++i)
    {
        if (member->hp > 0)
            continue;
        CString item;
        unit.FindResurrectItem(member, item);
        // The first dead member without a fitting item ends the search for the whole party. Items
        // already used still make the result true.
        if (item.IsEmpty())
            break;
        // The dead unit stands at the leader's place for the use.
        const int32_t hex = member->hex;
        member->hex = unit.hex;
        if (unit.UseItemByName(item.GetText(), member, &unit, &unit, false))
        {
            used = true;
            if (g_logicDecisions)
                g_logicDecisions->OnItem(unit, item.GetText());
        }
        // The old place is restored whether or not the item worked.
        member->hex = hex;
    }
    return used;
}

bool MRVLOGICNODE_PROCESS_UNITS::UseHealingItems(MRVUNIT& unit)
{
    bool used = false;
    for (uint32_t i = 0; MRVUNIT* member = unit.GetPartyMember(i); ++i)
    {
        // Skips the dead, who are left to UseRevivalItems, and those at full health. Each
        // remaining member gets at most one item per call; a success makes PlanUnit return, and a
        // later call can give more.
        if (member->hp <= 0 || member->hp >= member->GetMaxHp())
            continue;
        CString item;
        unit.FindBestHealingItem(member, item);
        if (item.IsEmpty())
            break;
        const int32_t hex = member->hex;
        // The member is moved to the leader's hex for the use, as in UseRevivalItems, and put back
        // afterwards.
        member->hex = unit.hex;
        if (unit.UseItemByName(item.GetText(), member, &unit, &unit, false))
        {
            used = true;
            if (g_logicDecisions)
                g_logicDecisions->OnItem(unit, item.GetText());
        }
        member->hex = hex;
    }
    return used;
}

bool MRVLOGICNODE_PROCESS_UNITS::StartTownTask(const char* className, MRVUNIT& unit, MRV_PLAYSIDE& side)
{
    (void)side;
    ZPUID existingId;
    if (FindNode(className, &existingId, &unit.id))
    {
        MRVLOGICNODE* existing = MRVLOGICNODE::FromId(existingId);
        // A task still waiting for its money gives way.
        if (!existing || existing->HasState(MRV_LOGIC_WORKING))
        {
            if (owner)
                owner->RemoveNode(existingId, false);
            // False makes PlanUnit strike out this slot and try the next best one in the same
            // call.
            return false;
        }
        // The unit takes up its earlier task of this class instead of getting a second one.
        unit.aiTaskId = existingId;
        return true;
    }
    // The cast is unchecked, so className must name a class derived from MRVLOGICNODE_PURCHASE.
    auto* task = static_cast<MRVLOGICNODE_PURCHASE*>(AddTask(className));
    if (!task)
        return false;
    // The id is copied before Init because the node may be gone afterwards. From then on the task
    // is reached only through a fresh lookup.
    const ZPUID taskId = task->id;
    const bool initialised = task->Init(unit.id);
    MRVLOGICNODE* still = MRVLOGICNODE::FromId(taskId);
    // A task whose money is not there right away is dropped.
    if (!initialised || !still || !still->IsAlive() || still->HasState(MRV_LOGIC_WORKING))
    {
        if (still && owner)
            owner->RemoveNode(taskId, false);
        return false;
    }
    return true;
}

bool MRVLOGICNODE_PROCESS_UNITS::StartSlotTask(int32_t slot, MRVUNIT& unit, MRV_PLAYSIDE& side, const ZPUID& target)
{
    switch (slot)
    {
    case 1:
    case 2:
    case 3:
    case 4:
        return StartTownTask(kSlotClasses[slot], unit, side);
    case 5:
    case 11:
    case 7:
    {
        // A party of healers refuses the three attack slots but may still take items, use towns
        // and capture guardian nodes.
        if (HasOnlyHealers(unit))
            return false;
        MRVLOGICNODE* task = AddTask(kSlotClasses[slot]);
        if (!task)
            return false;
        const ZPUID taskId = task->id;
        const bool started = slot == 7 ? static_cast<MRVLOGICNODE_ATTACKTOWN*>(task)->Init(unit.id, target)
                                       : static_cast<MRVLOGICNODE_ATTACK*>(task)->StartGoToUnit(unit.id, target);
        // A failed start may already have removed its node, so removal is asked for only if the id
        // still resolves.
        if (!started && MRVLOGICNODE::FromId(taskId) && owner)
            owner->RemoveNode(taskId, false);
        return started;
    }
    default:
    {
        MRVLOGICNODE* task = AddTask(kSlotClasses[slot]);
        if (!task)
            return false;
        const ZPUID taskId = task->id;
        // Slots 0, 6 and 9 are take tasks; those left for this branch, 8, 10 and 12, are guardian
        // node captures. The casts must agree with kSlotClasses.
        const bool started = (slot == 0 || slot == 6 || slot == 9)
                                 ? static_cast<MRVLOGICNODE_TAKE*>(task)->Init(unit.id, target)
                                 : static_cast<MRVLOGICNODE_CAPTUREGUARDNODE*>(task)->Init(unit.id, target);
        if (!started && MRVLOGICNODE::FromId(taskId) && owner)
            owner->RemoveNode(taskId, false);
        return started;
    }
    }
}

void MRVLOGICNODE_PROCESS_UNITS::PlanUnit(MRVUNIT& unit, MRV_PLAYSIDE& side, const ZOCMAP& map)
{
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    if (!scene)
        return;
    // 1. The party's state.
    int32_t dead = 0;
    const int32_t lowest = unit.GetPartyHpPercent(false, &dead, nullptr);
    // The limit is strict: 49 percent counts as low, 50 does not.
    const bool lowHp = lowest < 50;
    const bool needItems = unit.CountHealingItems() == 0 || CountCarriedItems(unit) == 0;
    // Leadership must exceed the party's cost: a cost of 4 against 5 allows recruiting, 5 against
    // 5 does not.
    const bool canLead = unit.GetPartyLeadershipCost() < unit.GetLeadership();
    // 2. Items first.
    if (dead ? UseRevivalItems(unit) : (lowHp && UseHealingItems(unit)))
        return;
    // 3. The candidates.
    LogicCandidate slots[kPlannerSlots];
    const bool wide = g_logicWorldGame && g_logicWorldGame->IsNetworkOrHotseat();
    // A slot that no search fills must hold a negative value, since the choice below treats zero
    // and above as a real candidate.
    FindBestMapObject(*scene, unit, LOGIC_SEARCH_PICKUP_ITEM, map, slots[0]);
    int32_t townLength = 0;
    if (MRVTOWN* town = FindNearestOwnTown(*scene, unit, townLength))
    {
        // Indexed by slot number, so entry 0 is only a placeholder; 1 to 4 are revive, heal,
        // recruit and resupply.
        const bool wanted[5] = {false, dead != 0, lowHp, canLead, needItems};
        // The count test avoids adding an empty entry just by reading.
        const uint32_t done = townTasksThisTurn.count(UnitKey(unit)) ? townTasksThisTurn[UnitKey(unit)] : 0u;
        // Each started town task has its bit set. After a recruit done is 8, so slot 3 is withheld
        // for the rest of the turn while slot 4, bit 16, stays open. The four share one town and
        // length, so a tie between them goes to the lowest slot.
        for (int32_t s = 1; s <= 4; ++s)
            if (wanted[s] && !(done & (1u << s)))
                slots[s] = {town->ownId, townLength};
    }
    FindAttackTarget(*scene, unit, false, true, map, slots[5]);
    if (wide)
        FindBestMapObject(*scene, unit, LOGIC_SEARCH_ANY_ITEM, map, slots[6]);
    FindBestMapObject(*scene, unit, LOGIC_SEARCH_ENEMY_TOWN, map, slots[7]);
    FindBestMapObject(*scene, unit, LOGIC_SEARCH_GUARDIAN_NODE, map, slots[8]);
    if (wide)
    {
        FindBestMapObject(*scene, unit, LOGIC_SEARCH_RESOURCE_HEAP, map, slots[9]);
        FindBestMapObject(*scene, unit, LOGIC_SEARCH_DUNGEON, map, slots[10]);
    }
    FindAttackTarget(*scene, unit, true, false, map, slots[11]);
    FindBestMapObject(*scene, unit, LOGIC_SEARCH_BUFF_OBJECT, map, slots[12]);
    // 4. The choice, repeated while starts fail.
    const bool unseen = !scene->IsHexSeenByHumanSide(unit.hex);
    // Every failed start turns one slot negative, so the loop ends after at most 13 tries.
    for (;;)
    {
        // While no human side sees the unit's hex, role 0 prefers slot 8 and role 1 slot 11,
        // whatever the values. Otherwise the lowest value wins and the strict comparison leaves
        // ties to the earlier slot: with 7 in slot 0 and 4 in both 2 and 5, slot 2 is chosen.
        int32_t chosen = -1;
        if (unseen && unit.aiRole == 0 && slots[8].value >= 0)
            chosen = 8;
        else if (unseen && unit.aiRole == 1 && slots[11].value >= 0)
            chosen = 11;
        else
            for (int32_t s = 0; s < kPlannerSlots; ++s)
                if (slots[s].value >= 0 && (chosen < 0 || slots[s].value < slots[chosen].value))
                    chosen = s;
        if (chosen < 0)
            break;
        if (StartSlotTask(chosen, unit, side, slots[chosen].target))
        {
            // Marked only after a successful start, so a failed town task may be tried again later
            // in the turn.
            if (chosen >= 1 && chosen <= 4)
                townTasksThisTurn[UnitKey(unit)] |= 1u << chosen;
            if (g_logicDecisions)
                g_logicDecisions->OnPlan(unit, chosen, kSlotClasses[chosen], slots[chosen].target,
                                         slots[chosen].value);
            return;
        }
        // This also takes out a slot preferred by role, letting the next round fall back to the
        // general comparison.
        slots[chosen].value = -1;
    }
    // 5. Step off a map object's entrance.
    const int32_t hex = FindStepOffHex(*scene, unit, map);
    if (hex != -1)
    {
        if (auto* walk = static_cast<MRVLOGICNODE_GOTO*>(AddTask("MRVLOGICNODE_GOTO")))
        {
            const ZPUID walkId = walk->id;
            if (walk->Init(unit.id, ZPUID(), false, hex))
            {
                if (g_logicDecisions)
                    g_logicDecisions->OnStepOff(unit, hex);
                return;
            }
            if (MRVLOGICNODE::FromId(walkId) && owner)
                owner->RemoveNode(walkId, false);
        }
    }
    // 6. Nothing to do: the unit's movement is spent for this turn.
    if (unit.actionStates.IsEmpty() || !unit.IsOrderedState())
    {
        const UnitGame* game = GetUnitGame();
        const int32_t mode = game && game->InArena() ? 1 : 0;
        // With its points gone and no order under way, CanLogicUnitMove turns false and the next
        // keep test drops the unit. Without this it would be planned again in every call and the
        // turn would not end.
        unit.SpendMovePoints(mode, GetLogicMovePointsLeft(unit));
    }
}
