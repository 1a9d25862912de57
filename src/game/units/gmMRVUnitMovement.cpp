// Walking: the per-frame update of a unit, its place on the hex graph, path
// searches, the frame-by-frame walk along a path and its curve, and the ship
// the unit turns into on water.
#include "game/units/gmMRVUnit.h"

#include "Headers/zp_igobject.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/zp_unit_town.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVShipDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitSettings.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_hexmap_wake.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "objects/model/zp_skeleton_interface.h"
#include "scene/zp_scene.h"

#include <cmath>
#include <strings.h>

namespace {

// Bit in the cell flags of a UnitMap. StepAlongPath and UpdateShipState test it to choose between
// the unit's own figure and its ship.
constexpr uint32_t WATER_CELL_FLAG = 0x20;
constexpr uint32_t SCENE_HIDDEN_FLAG = 0x1000000;
// In radians per unit of frame time: a step of 0.1 turns a unit by at most 0.7.
constexpr float TURN_RATE = 7.0f;
constexpr float TWO_PI = 6.28318530717958647692f;
constexpr float HALF_PI = 1.57079632679489661923f;

// Brings an angle into one positive turn. fmod keeps the sign of its input, so a negative rest
// gets a full turn added: -1 becomes about 5.283. Infinite or NaN input gives 0, which keeps such
// values out of the stored rotation.
float WrapAngle(float a)
{
    if (!std::isfinite(a))
        return 0.0f;
    a = std::fmod(a, TWO_PI);
    return a < 0.0f ? a + TWO_PI : a;
}

// The yaw that faces a point, measured in the x-z plane with height ignored. A point straight
// along -z gives 0; one along +x gives -HALF_PI, wrapped to about 4.712.
float HeadingTowards(const float (&from)[3], const Vector3& to)
{
    return WrapAngle(-std::atan2(to.z - from[2], to.x - from[0]) - HALF_PI);
}

// Mode 1 picks the arena map, other modes the world map. Null without a game, so callers test the
// result before they ask for occupancy or cell flags.
UnitMap* SceneOf(const MRVUNIT& unit)
{
    UnitGame* game = GetUnitGame();
    if (!game)
        return nullptr;
    return unit.mode == 1 ? &game->ArenaMap() : &game->WorldMap();
}

void ClearSelection()
{
    if (UnitGame* game = GetUnitGame())
        game->SelectUnit(ZPUID(), false);
}

bool IsComputer(const MRVUNIT& unit)
{
    UnitGame* game = GetUnitGame();
    return game && game->IsComputerUnit(unit.id);
}

// Without a game or outside a network game each unit counts as local, so the checks built on this
// matter in network play only.
bool IsLocal(const MRVUNIT& unit)
{
    UnitGame* game = GetUnitGame();
    return !game || !game->IsNetworkGame() || game->IsLocalUnit(unit.id);
}

void ShowMessage(const MRVUNIT& unit, const char* key)
{
    if (UnitGame* game = GetUnitGame())
        game->ShowBattleMessage(unit.mode == 1 ? BattleMessageSettings::ArenaBattleMessageFont.GetText()
                                               : BattleMessageSettings::WorldmapBattleMessageFont.GetText(),
                                uint32_t(BattleMessageSettings::ErrorBattleMessageColor), unit.position, TranslateText(key, key));
}

// Callers pass __LINE__, so the log tells which branch gave up while the file name stays fixed
// here.
void LogInternal(int32_t line)
{
    LogError("ERROR: %s, %d", "gmMRVUnitMovement.cpp", line);
}

// The unit stores scene objects as ids and resolves them at each use instead of holding pointers.
// Null means there is nothing to work on, and callers skip their step.
ZPIGObject* Resolve(const ZPUID& id)
{
    return id.IsNull() ? nullptr : ZPIGObject::FromUid(id);
}

void PlayIdle(const ZPUID& model)
{
    if (SkeletonInterface* skeleton = FindSkeleton(model))
        skeleton->SetStateByName("idle", false, false);
}

// Whether the model plays the animation or changes to it next.
bool IsPlaying(const ZPUID& model, const char* animation)
{
    // A change that is still pending counts too; otherwise an animation requested a moment ago
    // would look finished and its state would end early. A model without a skeleton gives false,
    // so the states that wait for an animation move on instead of hanging.
    SkeletonInterface* skeleton = FindSkeleton(model);
    return skeleton && (skeleton->IsInState(animation) || skeleton->IsChangingTo(animation));
}

} // namespace

// ---------------------------------------------------------------------------
// The per-frame update

void MRVUNIT::Update(float t)
{
    // Order within a frame: timers and fades, a running animation request, a move order, the top
    // of the state stack, and StepMovement last. The early returns keep a unit that is dead,
    // waiting or held by an animation from walking, and they clear enteredNewCell so that last
    // frame's step isn't reported again.
    clock += t;
    // The frame step shows what the heals changed.
    pendingHeals = 0;
    UnitGame* game = GetUnitGame();
    // In the arena a unit whose death has begun keeps its scene until the dying state is over.
    // sceneReleased makes the release happen once.
    if (mode == 1 && deathStarted && GetState() != MRV_STATE_DYING && !sceneReleased && Resolve(visibleScene))
    {
        ReleaseScene();
        sceneReleased = true;
    }
    // Both run before the early returns, so fades and the ship change go on while the unit waits
    // or plays a requested animation.
    UpdateFade(t);
    UpdateShipMorph(t);
    if (lodSwitching)
        UpdateLevelOfDetail();

    // A turn on the spot that lasts over several frames until TurnTowards reports the heading
    // reached. -1 means no request; another index outside the graph turns the unit towards the
    // origin.
    if (faceHex != -1 && graph)
    {
        const Vector3 point = faceHex >= 0 && uint32_t(faceHex) < graph->GetNodes().GetCount()
                                  ? graph->GetCellPosition(uint32_t(faceHex))
                                  : Vector3();
        if (TurnTowards(point, TURN_RATE, t))
            faceHex = -1;
    }

    // While the requested animation plays, the whole state machine is held. When it ends, or
    // stopped is set, the unit goes to Idle and still leaves this frame; its states go on in the
    // next one.
    if (!animationRequest.IsEmpty())
    {
        if (!stopped && IsPlaying(model, animationRequest.GetText()))
        {
            enteredNewCell = false;
            return;
        }
        animationRequest = CString();
        PlayAnimation("Idle", 1, 1.0f);
        enteredNewCell = false;
        return;
    }

    // A move order waits here until a walk in progress is over, because the walk owns path and
    // curve.
    if (moveRequest == 2 && GetState() != MRV_STATE_WALK)
    {
        moveTargetHex = moveRequestHex;
        // passThrough counts for one order: it is read into the search flags and cleared at once,
        // and both attempts below use the copy.
        const uint32_t extra = passThrough ? HEXQUERY_NOTHING_BLOCKS : 0;
        passThrough = false;
        // The target cell itself is tried first, then a path that ends one cell before it, for a
        // target that can't be entered.
        bool found = BuildPathTo(moveTargetHex, 0, extra);
        if (!found)
            found = BuildPathTo(moveTargetHex, 1, extra);
        if (!found)
        {
            FireUnitStop();
            ClearSelection();
            LogInternal(__LINE__);
        }
        else if (path.GetCount() == 0)
        {
            // The second attempt can succeed with no cells left, when the path was one cell long
            // and that cell was cut off. There is nothing to walk then, so the stop is reported
            // right away.
            FireUnitStop();
            ClearSelection();
        }
        else
        {
            ResetStates(false);
            PushState(MRV_STATE_ORDERED | MRV_STATE_WALK, -1);
        }
        // The order is used up whether or not a path was found, so a failed search isn't repeated
        // each frame.
        moveRequest = -1;
    }

    if (GetState() == MRV_STATE_DEAD)
    {
        if (!sceneReleased && Resolve(visibleScene))
        {
            ReleaseScene();
            sceneReleased = true;
        }
        enteredNewCell = false;
        return;
    }

    // The distance from the first of these states is the number of cells to stop short, so the
    // three constants must stay consecutive. PATH_TO_TARGET_1 gives 1 and ends the path one cell
    // before moveTargetHex.
    const int32_t top = GetState();
    if (top == MRV_STATE_PATH_TO_TARGET || top == MRV_STATE_PATH_TO_TARGET_1 || top == MRV_STATE_PATH_TO_TARGET_2)
    {
        if (BuildPathTo(moveTargetHex, top - MRV_STATE_PATH_TO_TARGET, 0))
            PopState();
        else
        {
            ResetStates(true);
            if (!IsComputer(*this))
                ShowMessage(*this, "sid_cantmoveblocked");
        }
    }

    const bool ordered = IsOrderedState();
    // On the world map a unit without move points drops the states that would need a step. If it
    // already stands beside its target, approaching and interacting stay on the stack, since they
    // can finish without walking.
    if (mode == 0 && !ordered && GetRemainingMovePoints(0) <= 0 && GetState() != MRV_STATE_WAITING && hp > 0)
    {
        RemoveStatesOfType(MRV_STATE_BUILD_PATH);
        int32_t direction = 0;
        const bool beside = graph && hex >= 0 && moveTargetHex >= 0 &&
                            graph->grid.FindDirection(uint32_t(hex), uint32_t(moveTargetHex), direction);
        if (!beside)
        {
            if (FindState(MRV_STATE_APPROACH_UNIT))
            {
                if (game && game->IsLocalUnit(id))
                    ShowMessage(*this, "NoMovepoints");
                RemoveStatesOfType(MRV_STATE_APPROACH_UNIT);
            }
            RemoveStatesOfType(MRV_STATE_INTERACT);
        }
        // Waiting is pushed only on an empty stack, so states that are left still get their turn.
        if (actionStates.GetCount() == 0)
            PushState(MRV_STATE_WAITING, -1);
    }

    // Ordered walks don't depend on move points. For the others, points that came back end the
    // wait, provided the unit is alive.
    if (IsOrderedState() || GetRemainingMovePoints() > 0)
    {
        if (GetState() == MRV_STATE_WAITING && hp > 0)
            PopState();
        if (cameraFollow && !IsOrderedState() && game)
            game->ShowMoveRange(*this, GetRemainingMovePoints());
    }

    // The stack runs from the top, so a case that plans several steps pushes them in reverse: what
    // should happen last is pushed first.
    switch (GetState())
    {
    case MRV_STATE_GO_TO_TARGET_UNIT: {
        MRVUNIT* other = FromId(target);
        if (!other)
        {
            PopState();
            break;
        }
        // The target may have moved since the order was given, so its present cell is read here
        // and the path ends one cell before it.
        moveTargetHex = other->hex;
        const bool found = BuildPathTo(moveTargetHex, 1, 0);
        if (IsOrderedState() && path.GetCount() == 0)
        {
            LogInternal(__LINE__);
            FireUnitStop();
            ClearSelection();
        }
        if (!found)
            ResetStates(true);
        else
        {
            // Read before the pop, because afterwards the flags would be those of the state below.
            // Passing them on keeps an ordered approach an ordered walk.
            const uint32_t flags = GetStateFlags();
            PopState();
            PushState(flags | MRV_STATE_WALK, -1);
        }
        break;
    }
    case MRV_STATE_HIT: {
        if (!IsPlaying(model, "Damage"))
        {
            PopState();
            PlayAnimation("Idle", 1, 1.0f);
        }
        break;
    }
    // The fade follows the death animation through transparency. Once the animation is over the
    // scene goes, the stack is emptied and MRV_STATE_DEAD is what remains.
    case MRV_STATE_DYING: {
        if (IsPlaying(model, "Death"))
            transparency = GetDeathProgress();
        else
        {
            UnloadScene();
            ResetStates(true);
            PushState(MRV_STATE_DEAD, -1);
            transparency = 1.0f;
        }
        break;
    }
    // Returns instead of breaking, so StepMovement is skipped while the unit waits.
    case MRV_STATE_WAITING:
        PlayAnimation("Idle", 1, 1.0f);
        enteredNewCell = false;
        return;
    case MRV_STATE_APPROACH_UNIT: {
        MRVUNIT* other = FromId(target);
        if (!other)
        {
            PopState();
            break;
        }
        moveTargetHex = other->hex;
        // The length ignores blocked cells, since the target's own cell is occupied by the target.
        // At 2 or more the unit has to walk: the path is built first, then walked, and the arrival
        // state pushed beneath both follows.
        const int32_t length = GetPathLength(moveTargetHex);
        PopState();
        PushState(MRV_STATE_ARRIVED_NEXT_TO_UNIT, -1);
        if (length >= 2)
        {
            PushState(MRV_STATE_WALK, -1);
            PushState(MRV_STATE_PATH_TO_TARGET_1, -1);
        }
        break;
    }
    // This state stays on the stack under the walk it pushes. When the walk is popped it runs
    // again, measures anew, and hands over to the arrival state once the length is below 2.
    case MRV_STATE_GO_TO_TARGET_HEX: {
        const uint32_t flags = GetStateFlags();
        if (GetPathLength(moveTargetHex) < 2)
        {
            PopState();
            PushState(MRV_STATE_ARRIVED_AT_TARGET, -1);
        }
        else
        {
            PushState(flags | MRV_STATE_WALK, -1);
            PushState(flags | MRV_STATE_PATH_TO_TARGET_1, -1);
        }
        break;
    }
    // The two states differ in persistence: MRV_STATE_GO_TO_OBJECT stays on the stack and pushes
    // further walks until the unit is close, while MRV_STATE_AT_OBJECT checks once and is popped
    // either way. Both are dropped when the town or object is gone.
    case MRV_STATE_GO_TO_OBJECT:
    case MRV_STATE_AT_OBJECT: {
        UnitTown* town = UnitTown::FromId(interaction);
        if (interaction.IsNull() || (!town && !interaction.GetObject()))
        {
            PopState();
            break;
        }
        const int32_t d = GetPathLength(moveTargetHex);
        const bool hostile = town && !town->IsFriendlyTo(side.GetText());
        const bool close = hostile ? d == 0 : d < 2;
        const uint32_t flags = GetStateFlags();
        if (GetState() == MRV_STATE_AT_OBJECT)
        {
            PopState();
            if (close)
                PushState(MRV_STATE_ENTER_TOWN, -1);
        }
        else if (close)
        {
            PopState();
            PushState(flags | MRV_STATE_ENTER_TOWN, -1);
        }
        else if (IsOrderedState() || GetRemainingMovePoints() > 0)
        {
            PushState(flags | MRV_STATE_WALK, -1);
            // The path to a hostile town leads onto its cell; for other towns and objects it ends
            // one cell before.
            PushState(flags | uint32_t(hostile ? MRV_STATE_PATH_TO_TARGET : MRV_STATE_PATH_TO_TARGET_1), -1);
        }
        else
        {
            PopState();
            if (game && game->IsLocalUnit(id))
                ShowMessage(*this, "NoMovepoints");
        }
        break;
    }
    case MRV_STATE_DEAD:
        transparency = 1.0f;
        break;
    // The attack states.
    case MRV_STATE_ATTACK_AT_HEX: StepAttackAtHex(); break;
    case MRV_STATE_USE_ITEM: StepUseItem(); break;
    case MRV_STATE_ATTACK: StepAttack(t); break;
    case MRV_STATE_SKILL_ATTACK: StepSkillAttack(); break;
    case MRV_STATE_COVER: StepCover(t); break;
    default:
        break;
    }

    // Comes after the switch, so a path or walk state pushed above already takes effect in this
    // frame.
    StepMovement(t);
}

// ---------------------------------------------------------------------------
// Position on the graph

void MRVUNIT::SetMap(HexGraph* newGraph)
{
    graph = newGraph;
    // The graph is passed on through each member's own SetMap. Skipping this unit stops the
    // recursion when the party lists its own leader; the lists of different units must not lead
    // back to each other.
    for (const ZPUID& member : partyMembers)
        if (MRVUNIT* unit = FromId(member))
            if (unit != this)
                unit->SetMap(newGraph);
}

// A hex outside the graph, or a missing graph, puts the unit at the origin while the index is
// stored as given.
void MRVUNIT::SetHex(int32_t newHex)
{
    position[0] = position[1] = position[2] = 0.0f;
    hex = newHex;
    if (graph && newHex >= 0 && uint32_t(newHex) < graph->GetNodes().GetCount())
    {
        const Vector3 at = graph->GetCellPosition(uint32_t(newHex));
        position[0] = at.x;
        position[1] = at.y;
        position[2] = at.z;
    }
    UpdateScenePosition();
}

// The hex is taken as given and not derived from the position. The walk relies on this: it moves
// the unit between two cells while hex still names the one it is leaving.
void MRVUNIT::SetPosition(const float (&newPosition)[3], const float (&newRotation)[3], int32_t newHex)
{
    for (int i = 0; i < 3; ++i)
    {
        position[i] = newPosition[i];
        rotation[i] = newRotation[i];
    }
    hex = newHex;
    UpdateScenePosition();
}

void MRVUNIT::SetDirection(const float (&newRotation)[3])
{
    for (int i = 0; i < 3; ++i)
        rotation[i] = newRotation[i];
    UpdateScenePosition();
}

// Looks the cell up from the position when hex is -1 and keeps the result. Off the map it stays
// -1, so the next call looks again.
int32_t MRVUNIT::GetHexIndex()
{
    if (hex == -1 && graph)
    {
        const uint32_t cell = graph->grid.CellFromPoint(Vector3(position[0], position[1], position[2]));
        hex = cell == HEX_NO_CELL ? -1 : int32_t(cell);
    }
    return hex;
}

// Two units on one cell count as next to each other. In the arena the answer is no, whatever the
// cells.
bool MRVUNIT::IsNextTo(const MRVUNIT* other) const
{
    if (!graph || mode == 1 || !other || hex < 0 || other->hex < 0)
        return false;
    return hex == other->hex || graph->grid.AreCellsNeighbours(uint32_t(hex), uint32_t(other->hex));
}

// There is one saved place, so a second save overwrites the first. Path and curve aren't part of
// it.
void MRVUNIT::SavePrevPosition()
{
    for (int i = 0; i < 3; ++i)
    {
        savedPosition[i] = position[i];
        savedRotation[i] = rotation[i];
    }
    savedHex = hex;
}

void MRVUNIT::RestorePrevPosition()
{
    for (int i = 0; i < 3; ++i)
    {
        position[i] = savedPosition[i];
        rotation[i] = savedRotation[i];
    }
    hex = savedHex;
    UpdateScenePosition();
}

namespace {

// The cell under a footprint offset of a unit standing on a hex in the
// arena: the offset turned a quarter round by the side the unit faces.
uint32_t FootprintCell(const MRVUNIT& unit, const HexGraph& arena, int32_t at, const Vector3& offset)
{
    // remainder brings the heading between minus half and plus half a turn, and its sign alone
    // picks the side. A heading of 4.712 becomes -1.571 and turns the offset (1, 0, 0) to about
    // (0, 0, 1); a heading of 1.571 turns it to about (0, 0, -1).
    const float heading = std::remainder(unit.rotation[1], TWO_PI);
    const float angle = heading < 0.0f ? -HALF_PI : HALF_PI;
    const float c = std::cos(angle), s = std::sin(angle);
    const Vector3 turned(offset.x * c + offset.z * s, offset.y, -offset.x * s + offset.z * c);
    if (at < 0 || uint32_t(at) >= arena.GetNodes().GetCount())
        return HEX_NO_CELL;
    return arena.grid.CellFromPoint(arena.GetCellPosition(uint32_t(at)) + turned);
}

// Null outside the arena, which makes the callers skip the footprint: elsewhere a unit covers a
// single cell. In the arena the unit's own graph stands in when the map has none.
const HexGraph* ArenaGraph(const MRVUNIT& unit)
{
    UnitGame* game = GetUnitGame();
    if (unit.mode != 1)
        return nullptr;
    if (game && game->ArenaMap().GetGraph())
        return game->ArenaMap().GetGraph();
    return unit.graph;
}

} // namespace

// The hex itself comes first, then the footprint cells that lie on the graph. Two offsets that
// fall into one cell add it twice, so the count is not a number of distinct cells.
uint32_t MRVUNIT::GetCellsAt(int32_t at, CDynamicArray<uint32_t>& out) const
{
    out.RemoveAll();
    if (at < 0)
        return 0;
    out.Add(uint32_t(at));
    if (const HexGraph* arena = ArenaGraph(*this))
        for (const Vector3& offset : footprint)
        {
            const uint32_t cell = FootprintCell(*this, *arena, at, offset);
            if (cell != HEX_NO_CELL && cell < arena->grid.cellCount)
                out.Add(cell);
        }
    return out.GetCount();
}

// Tests the unit's present hex and its footprint there. The comparison is made in 64 bits so that
// an unsigned cell marker can't equal a negative hex after conversion.
bool MRVUNIT::CoversHex(int32_t at) const
{
    if (at == -1 || hex == -1)
        return false;
    if (at == hex)
        return true;
    if (const HexGraph* arena = ArenaGraph(*this))
        for (const Vector3& offset : footprint)
            if (int64_t(FootprintCell(*this, *arena, hex, offset)) == at)
                return true;
    return false;
}

// Chooses the cells an attack hits. A zone attack takes the cells around the target, with the
// radius held between 0 and 3, so 5 counts as 3. An attack on all takes those within range of the
// attacker's cell, and there the target only has to be a valid index. Otherwise the target cell
// alone is hit. The zone wins when both are set.
uint32_t MRVUNIT::GetAttackCells(int32_t from, int32_t targetHex, CDynamicArray<uint32_t>& out)
{
    out.RemoveAll();
    if (targetHex < 0)
        return 0;
    const MRVUNITDESC* d = desc;
    UpdateStats();
    if (graph && d && d->atck_zone)
    {
        int32_t radius = stats.GetZoneRadius();
        radius = radius < 0 ? 0 : radius > 3 ? 3 : radius;
        graph->grid.CollectCellsInRadius(uint32_t(radius), uint32_t(targetHex), out);
    }
    else if (graph && d && d->atck_all && from >= 0)
    {
        const int32_t range = stats.GetAtckRange();
        graph->grid.CollectCellsInRadius(uint32_t(range > 0 ? range : 0), uint32_t(from), out);
    }
    else
        out.Add(uint32_t(targetHex));
    return out.GetCount();
}

uint32_t MRVUNIT::GetTargetsAt(int32_t targetHex, CDynamicArray<ZPUID>& out)
{
    out.RemoveAll();
    CDynamicArray<uint32_t> cells;
    GetAttackCells(hex, targetHex, cells);
    if (UnitMap* scene = SceneOf(*this))
    {
        // The units are put on their cells first, because the query that follows finds them by
        // cell.
        scene->PlaceUnitsOnHexes();
        scene->GetUnitsOnHexes(cells, side.GetText(), desc && desc->healer, out);
    }
    return out.GetCount();
}

// Finds the cell to attack a hex from and the path to it. It measures distances from the unit,
// gathers the cells within attack range of the target, takes the nearest and searches a path
// there. Returns that cell, or -1 when there is none or it can't be reached.
int32_t MRVUNIT::FindApproachPath(int32_t targetHex, CDynamicArray<uint32_t>& out)
{
    out.RemoveAll();
    if (!graph || hex < 0 || uint32_t(hex) >= graph->grid.cellCount || targetHex < 0 ||
        uint32_t(targetHex) >= graph->grid.cellCount)
        return -1;
    graph->FloodFill(uint32_t(hex), HEX_NO_CELL, 12, HEXQUERY_UNOCCUPY_START);
    // A copy, so that later queries on the graph can't change the numbers compared below.
    CDynamicArray<uint32_t> distances = graph->distances;
    UpdateStats();
    const int32_t range = stats.GetAtckRange();
    const uint32_t radius = uint32_t(range > 0 ? range : 0);
    CDynamicArray<uint32_t> candidates, around;
    UnitGame* game = GetUnitGame();
    MRVUNIT* covering = game ? game->WorldMap().GetUnitCoveringHex(targetHex) : nullptr;
    CDynamicArray<uint32_t> centres;
    // A large unit can be hit on each cell it covers, so the range is laid around all of those and
    // not just around the clicked one.
    if (covering)
        covering->GetCellsAt(covering->hex, centres);
    else
        centres.Add(uint32_t(targetHex));
    for (uint32_t centre : centres)
    {
        graph->grid.CollectCellsInRadius(radius, centre, around);
        for (uint32_t cell : around)
            candidates.Add(cell);
    }
    int32_t best = -1;
    uint32_t bestDistance = HEX_UNREACHED;
    // With distances 4, 2, 2 the second cell wins, since a tie keeps the earlier one. The first
    // candidate is taken even if it was not reached; in that case the path search below decides.
    for (uint32_t cell : candidates)
    {
        const uint32_t d = cell < distances.GetCount() ? distances[cell] : HEX_UNREACHED;
        if (best == -1 || d < bestDistance)
        {
            best = int32_t(cell);
            bestDistance = d;
        }
    }
    if (best == -1)
        return -1;
    if (!graph->FindPath(out, uint32_t(hex), uint32_t(best), false, HEXQUERY_UNOCCUPY_START | HEXQUERY_UNOCCUPY_TARGET))
    {
        out.RemoveAll();
        // The unit's own cell needs no path.
        return best == hex ? best : -1;
    }
    return best;
}

// Tells whether an attack on the hex would hit at least one unit this turn, and fills in path,
// cells and units for it. The path must fit the move points left: 3 cells with 2 points fails, and
// pathOut then still holds the path that was too long. Aiming at the unit's own hex needs no path.
bool MRVUNIT::FindPath(int32_t targetHex, CDynamicArray<uint32_t>& pathOut, CDynamicArray<uint32_t>& cells,
                       CDynamicArray<ZPUID>& unitsOut)
{
    pathOut.RemoveAll();
    cells.RemoveAll();
    unitsOut.RemoveAll();
    if (hp <= 0)
        return false;
    int32_t from = hex;
    if (targetHex != hex)
    {
        from = FindApproachPath(targetHex, pathOut);
        if (from == -1)
            return false;
        if (int32_t(pathOut.GetCount()) > GetRemainingMovePoints())
            return false;
    }
    GetAttackCells(from, targetHex, cells);
    if (UnitGame* game = GetUnitGame())
    {
        game->ArenaMap().PlaceUnitsOnHexes();
        game->ArenaMap().GetUnitsOnHexes(cells, side.GetText(), desc && desc->healer, unitsOut);
    }
    return unitsOut.GetCount() != 0;
}

// Cuts occupied cells off the end of the path, then searches again for the cell that is now last.
// That cell goes in by value, because BuildPathTo empties path before it searches. The path is
// left empty if no cell was free or the search fails.
void MRVUNIT::TrimPathToFreeEnd()
{
    UnitMap* scene = SceneOf(*this);
    while (path.GetCount() && scene && scene->CountUnitsAtHex(int32_t(path[path.GetCount() - 1])) > 0)
        path.RemoveAt(path.GetCount() - 1);
    if (path.GetCount())
        BuildPathTo(int32_t(path[path.GetCount() - 1]), 0, 0);
    mapRefresh = true;
}

void MRVUNIT::ShowPathArrows(bool force)
{
    UnitGame* game = GetUnitGame();
    if (!game)
        return;
    if (cameraFollow && !IsOrderedState() && path.GetCount() && (mapRefresh || force))
    {
        game->ShowPathArrows(*this, path, GetRemainingMovePoints());
        mapRefresh = false;
    }
    else
        game->ClearPathArrows();
}

void MRVUNIT::MoveToHex(int32_t targetHex)
{
    if (targetHex == -1 || targetHex == hex)
        return;
    if (UnitGame* game = GetUnitGame())
        game->WorldMap().MoveUnitToHex(*this, targetHex);
}

// ---------------------------------------------------------------------------
// Paths

void MRVUNIT::ClearPath()
{
    path.RemoveAll();
    curve.Clear();
    curvePos = MRVPATHPOS();
    // A sample of -1 marks no place on a curve, the same value that StepAlongPath checks after
    // NextWaypoint.
    curvePos.sample = -1;
    pathTarget = -1;
    mapRefresh = true;
}

// Replaces the cells only. StepAlongPath builds a curve when there is none, so an old curve has to
// be cleared with ClearPath before new cells are set.
void MRVUNIT::SetPath(const CDynamicArray<uint32_t>& cells)
{
    path = cells;
    mapRefresh = true;
}

// The search behind each path and length here. An empty result counts as failure, but cutting by
// stopShort comes afterwards and can leave a success with no cells: 4 cells with stopShort 1 give
// 3, and 1 cell gives 0. Callers that walk the path must check its count as well.
bool MRVUNIT::FindGraphPath(CDynamicArray<uint32_t>& out, int32_t targetHex, int32_t stopShort, uint32_t extraFlags)
{
    out.RemoveAll();
    if (!graph || hex < 0 || targetHex < 0)
        return false;
    uint32_t flags = extraFlags | HEXQUERY_UNOCCUPY_START | HEXQUERY_UNOCCUPY_TARGET;
    if (stopShort > 0)
        flags |= HEXQUERY_FREE_START | HEXQUERY_FREE_TARGET;
    UnitGame* game = GetUnitGame();
    if (IsComputer(*this))
        flags |= HEXQUERY_ZONE_BLOCK;
    if (game && game->GetGameMode() == MRV_GAME_MODE_WORLD_MAP)
        flags |= HEXQUERY_IMPASSABLE_ONLY;
    if (!graph->FindPath(out, uint32_t(hex), uint32_t(targetHex), false, flags) || out.GetCount() == 0)
    {
        out.RemoveAll();
        return false;
    }
    for (int32_t i = 0; i < stopShort && out.GetCount(); ++i)
        out.RemoveAt(out.GetCount() - 1);
    return true;
}

// The old path is gone even when the new search fails.
bool MRVUNIT::BuildPathTo(int32_t targetHex, int32_t stopShort, uint32_t extraFlags)
{
    ClearPath();
    // Called for its side effect: it fills in hex from the position, and the search refuses a
    // negative hex.
    GetHexIndex();
    if (!FindGraphPath(path, targetHex, stopShort, extraFlags))
        return false;
    pathTarget = targetHex;
    mapRefresh = true;
    return true;
}

// Number of cells with blocked ones ignored, used to judge nearness to targets that stand on their
// own cell. -1 means no path, and an empty path counts as none.
int32_t MRVUNIT::GetPathLength(int32_t targetHex)
{
    CDynamicArray<uint32_t> cells;
    return FindGraphPath(cells, targetHex, 0, HEXQUERY_NOTHING_BLOCKS) ? int32_t(cells.GetCount()) : -1;
}

// The same count with obstacles respected. Compare GetPathLength, which can be shorter when units
// stand in the way.
int32_t MRVUNIT::GetPathLengthTo(int32_t targetHex)
{
    CDynamicArray<uint32_t> cells;
    return FindGraphPath(cells, targetHex, 0, 0) ? int32_t(cells.GetCount()) : -1;
}

// ---------------------------------------------------------------------------
// Walking

bool MRVUNIT::CanTakeNextStep()
{
    UnitMap* scene = SceneOf(*this);
    UnitGame* game = GetUnitGame();
    // In the arena the very next cell must be free; units can't pass through each other there.
    if (game && game->GetGameMode() == MRV_GAME_MODE_ARENA)
    {
        if (!IsOrderedState() && GetRemainingMovePoints() <= 0)
            return false;
        return path.GetCount() && (!scene || scene->CountUnitsAtHex(int32_t(path[0])) == 0);
    }
    // On the world map a unit may pass occupied cells if it can still afford the free one behind
    // them. With two occupied cells ahead, 3 points leave 1 and the step is allowed, while 2
    // points leave none. An empty path passes while points remain, and StepAlongPath then ends the
    // walk.
    int32_t points = GetRemainingMovePoints();
    for (uint32_t i = 0; i < path.GetCount() && points > 0; ++i)
    {
        if (!scene || scene->CountUnitsAtHex(int32_t(path[i])) == 0)
            break;
        --points;
    }
    return points > 0;
}

bool MRVUNIT::TurnTowards(const Vector3& point, float rate, float time)
{
    const float wanted = HeadingTowards(position, point);
    float heading = WrapAngle(rotation[1]);
    if (heading == wanted)
        return true;
    // Takes the shorter way round. From 0.5 to 6.0 the difference is 5.5, more than half a turn,
    // so it becomes about -0.78. With at most 0.7 in this frame the heading goes to -0.2, wrapped
    // to about 6.08.
    float difference = wanted - heading;
    if (difference > TWO_PI / 2)
        difference -= TWO_PI;
    else if (difference < -TWO_PI / 2)
        difference += TWO_PI;
    const float most = rate * time;
    // The second test is true for NaN, and then the unit faces the point at once. Setting heading
    // to wanted itself is what makes the exact comparison at the end reliable.
    if (std::fabs(difference) <= most || !(most == most))
        heading = wanted;
    else
        heading = WrapAngle(heading + (difference > 0 ? most : -most));
    float turned[3] = {rotation[0], heading, rotation[2]};
    SetDirection(turned);
    return heading == wanted;
}

// The cell a unit asks to enter. StepAlongPath announces it in nextHex and clears stepGranted, and
// the unit stands still until that flag is set. -1 means there is nothing to grant; ordered walks
// don't ask.
int32_t MRVUNIT::GetMoveTarget()
{
    if (GetState() == MRV_STATE_WALK && !IsOrderedState() && CanTakeNextStep() && !stepGranted)
        return nextHex;
    return -1;
}

// A null name is stored as empty, which CastPendingSpell takes as no spell.
void MRVUNIT::SetPendingSpell(const char* spell, const ZPUID& spellTarget)
{
    pendingSpell = spell ? spell : "";
    pendingSpellTarget = spellTarget;
}

void MRVUNIT::ClearPendingSpell()
{
    pendingSpell = CString();
    pendingSpellTarget = ZPUID();
}

void MRVUNIT::CastPendingSpell()
{
    if (pendingSpell.IsEmpty())
        return;
    // Taken off first: the cast may end this walk.
    const CString spell = pendingSpell;
    const ZPUID spellTarget = pendingSpellTarget;
    ClearPendingSpell();
    UnitGame* game = GetUnitGame();
    const MRVSKILL* skill = g_skillDatabase ? g_skillDatabase->FindSkill(spell.GetText()) : nullptr;
    MRVUNIT* other = FromId(spellTarget);
    // The target may have gone during the walk. The spell has been taken off by now, so it is
    // logged and lost, not tried again.
    if (!game || !skill || !other)
    {
        LogWarning("MRVUNIT::CastPendingSpell : '%s' can't cast '%s'", unitId.GetText(), spell.GetText());
        return;
    }
    game->CastSpellOnUnit(other, skill);
}

void MRVUNIT::StepMovement(float t)
{
    enteredNewCell = false;
    if (!graph)
        return;
    UnitGame* game = GetUnitGame();
    const int32_t top = GetState();
    // A local unit that isn't the active one does nothing here, unless it is ordered, already
    // walking or stepping aside.
    if (!IsOrderedState() && IsLocal(*this) && top != MRV_STATE_WALK && top != MRV_STATE_STEP_ASIDE && game && game->GetActiveUnitId() != id)
        return;
    switch (top)
    {
    case MRV_STATE_BUILD_PATH: {
        BuildPathTo(moveTargetHex, 0, 0);
        if (IsOrderedState() && path.GetCount() == 0)
        {
            LogInternal(__LINE__);
            FireUnitStop();
            ClearSelection();
        }
        const uint32_t flags = GetStateFlags();
        PopState();
        PushState(flags | MRV_STATE_WALK, -1);
        break;
    }
    // Reached for states that the switch in Update pushed in this same frame. A failure empties
    // the stack without a message, unlike the check in Update.
    case MRV_STATE_PATH_TO_TARGET:
    case MRV_STATE_PATH_TO_TARGET_1:
    case MRV_STATE_PATH_TO_TARGET_2:
        if (BuildPathTo(moveTargetHex, top - MRV_STATE_PATH_TO_TARGET, 0))
            PopState();
        else
            ResetStates(true);
        break;
    case MRV_STATE_STEP_ASIDE: {
        UnitMap* scene = SceneOf(*this);
        uint32_t freeAt = path.GetCount();
        // Shortens the path to end on its first free cell: with 5 cells and the second one free, 2
        // remain. If none is free the path stays as it is.
        for (uint32_t i = 0; i < path.GetCount(); ++i)
            if (!scene || scene->CountUnitsAtHex(int32_t(path[i])) == 0)
            {
                freeAt = i;
                break;
            }
        if (freeAt + 1 < path.GetCount())
        {
            path.SetSize(freeAt + 1);
            const int32_t points = GetRemainingMovePoints();
            curve.Build(Vector3(position[0], position[1], position[2]), path, *graph,
                        uint32_t(points > 0 ? points : 0));
            curvePos = curve.Locate(0.0f);
            mapRefresh = true;
        }
        // The stack is rebuilt from the two states beneath this one. Both are read before the
        // reset, then the nearer one is pushed last so that it runs first. A pending spell is
        // dropped along with the old plan.
        PopState();
        const int32_t below = GetState();
        PopState();
        const int32_t under = GetState();
        ResetStates(true);
        ClearPendingSpell();
        if (under == 17)
            PushState(MRV_STATE_AT_OBJECT, -1);
        PushState(uint32_t(below), -1);
        break;
    }
    case MRV_STATE_WALK:
        // The step is refused for lack of points or because the way is blocked, and the message
        // tells which. Afterwards the unit waits for new points, except in the arena, where the
        // stack is left empty.
        if (!CanTakeNextStep() && !IsOrderedState())
        {
            if (!IsComputer(*this))
                ShowMessage(*this, GetRemainingMovePoints() <= 0 ? "NoMovepoints" : "sid_cantmoveblocked");
            ResetStates(true);
            if (mode != 1)
                PushState(MRV_STATE_WAITING, -1);
        }
        else if (StepAlongPath(t, 9) && !IsOrderedState() && GetRemainingMovePoints() <= 0)
        {
            // The message appears only if the points ran out before the target and no attack
            // follows; reaching the target with the last point is no failure.
            if (moveTargetHex != hex && GetState() != MRV_STATE_ATTACK_AT_HEX && IsLocal(*this))
                ShowMessage(*this, "NoMovepoints");
            if (mode != 1)
                PushState(MRV_STATE_WAITING, -1);
        }
        break;
    default:
        break;
    }
}

// Moves the unit for one frame and does the work that entering a cell brings. It returns false
// only while the next step hasn't been granted; true means the walk was handled, not that it is
// over.
bool MRVUNIT::StepAlongPath(float t, int32_t expectedType)
{
    UnitGame* game = GetUnitGame();
    const bool ordered = IsOrderedState();
    // Taken before the callbacks below can change the stack, and handed to PopStateIfTop together
    // with the expected type.
    const uint32_t depth = actionStates.GetCount();
    if (!ordered && GetRemainingMovePoints() <= 0)
    {
        path.RemoveAll();
        mapRefresh = true;
        return true;
    }
    if (!graph)
        return true;
    // Ends a walk that has no cell left to enter. The spell comes last, after the walk state is
    // off the stack, because casting may start something new.
    auto arrive = [&](bool freeCurve) {
        if (ordered)
        {
            FireUnitStop();
            ClearSelection();
        }
        PopStateIfTop(expectedType, depth);
        PlayAnimation("Idle", 1, 1.0f);
        if (freeCurve)
        {
            curve.Clear();
            arrived = true;
        }
        CastPendingSpell();
    };
    if (path.GetCount() == 0)
    {
        arrive(false);
        return true;
    }
    uint32_t next = path[0];
    // The path may begin with the cell the unit stands on. It is dropped without costing a point.
    if (int64_t(next) == hex)
    {
        path.RemoveAt(0);
        mapRefresh = true;
        // With a spell to cast the unit stops one cell before the end of the path.
        if (path.GetCount() == 0 || (!pendingSpell.IsEmpty() && path.GetCount() == 1))
        {
            arrive(true);
            return true;
        }
        next = path[0];
    }
    // A new next cell needs a new grant, so the flag from the cell before is withdrawn. The walk
    // resumes in the frame after stepGranted is set.
    if (int64_t(next) != nextHex)
    {
        nextHex = int32_t(next);
        if (!ordered)
            stepGranted = false;
    }
    if (!ordered && !stepGranted)
        return false;

    // The cell entered last this frame (the walk may pass several).
    uint32_t entered = next;
    auto EnterFirstCell = [this](uint32_t& cell) {
        cell = path[0];
        path.RemoveAt(0);
    };
    const uint32_t nodes = graph->GetNodes().GetCount();
    const Vector3 targetPoint = next < nodes ? graph->GetCellPosition(next) : Vector3();
    UnitMap* scene = SceneOf(*this);
    bool instant = false;
    // On the world map the unit jumps from cell to cell when there is nothing to watch, that is
    // without a scene and with both cells hidden, or when the run speed is set to 10 or more.
    if (mode == 0)
    {
        const bool noScene = !Resolve(visibleScene);
        if (noScene && scene && hex >= 0 && scene->IsHexHidden(hex) && scene->IsHexHidden(int32_t(next)))
            instant = true;
        if (game && (game->GetWorldmapRunSpeed() >= 10.0f || game->IsInstantMove()))
            instant = true;
    }
    // A description without a move speed would never arrive: such a unit
    // steps from cell to cell at once.
    if (!desc || !(desc->move_speed > 0.0f))
        instant = true;
    // The run speed scales walking, turning and the animation together, so they stay in step. It
    // applies to the world map and not to ordered walks.
    const float f = mode == 0 && !ordered && game ? game->GetWorldmapRunSpeed() : 1.0f;

    // The curve is built when the walk has none, which covers the start and the time after a curve
    // was used up. The points left over are counted as in CanTakeNextStep.
    if (path.GetCount() && curve.GetLength() == 0.0f)
    {
        int32_t points = GetRemainingMovePoints();
        for (uint32_t i = 0; i < path.GetCount() && points > 0; ++i)
        {
            if (!scene || scene->CountUnitsAtHex(int32_t(path[i])) == 0)
                break;
            --points;
        }
        curve.Build(Vector3(position[0], position[1], position[2]), path, *graph,
                    uint32_t(points > 0 ? points : 0));
        curvePos = curve.Locate(0.0f);
    }
    // If no curve came out, the unit goes in straight lines from cell to cell.
    const bool running = curve.GetLength() > 0.0f;

    // Where the unit stood before this frame's step: the grass is pushed
    // from there to where it stands now, and the wake takes the new point.
    Vector3 previous(position[0], position[1], position[2]);
    // Must be called after SetPosition, since it reads the new place and then makes it the start
    // for the next call.
    auto touchGround = [&]() {
        const Vector3 now(position[0], position[1], position[2]);
        if (scene && scene->GetHexmap())
            scene->GetHexmap()->AddGrassImpulse(previous, now, 0.5f, UnitRules::GrassUnitMoveAmplitude);
        if (waterWake && waterWake->owner)
            waterWake->owner->AddTrace(now, waterWake);
        previous = now;
    };

    if (!instant)
    {
        // Distance for this frame: speed 3, scale 1, run speed 2 and a frame of 0.05 give 0.3.
        const float s = (desc ? desc->move_speed : 0.0f) * moveSpeedScale * f * t;
        if (!running)
        {
            TurnTowards(targetPoint, TURN_RATE, f * t);
            const float dx = targetPoint.x - position[0], dy = targetPoint.y - position[1],
                        dz = targetPoint.z - position[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d < 0.1f)
            {
                EnterFirstCell(entered);
                enteredNewCell = true;
            }
            else
            {
                float step = s;
                // The step may reach past the next cell. For the last cell it is cut to the
                // distance, so the unit stops there. Otherwise the cell counts as entered and the
                // rest carries on along the same line: a step of 0.5 over 0.3 ends 0.2 beyond the
                // point.
                if (step > d)
                {
                    if (path.GetCount() <= 1)
                        step = d;
                    else
                    {
                        EnterFirstCell(entered);
                        enteredNewCell = true;
                    }
                }
                // The distance is at least 0.1 in this branch, so the division doesn't meet zero.
                const float k = step / d;
                const float moved[3] = {position[0] + dx * k, position[1] + dy * k, position[2] + dz * k};
                SetPosition(moved, rotation, hex);
                PlayAnimation("Run", 1, f);
                touchGround();
            }
        }
        else
        {
            const MRVPATHPOS advanced = curve.Advance(curvePos, s);
            // Within 0.1 of the end the unit is set onto the end point and the curve is dropped.
            // If the path still has cells, the next frame builds a new curve from here.
            if (curve.GetLength() - advanced.distance < 0.1f)
            {
                if (path.GetCount())
                    EnterFirstCell(entered);
                const Vector3 end = curve.GetPosition(curve.Locate(curve.GetLength()));
                const float placed[3] = {end.x, end.y, end.z};
                SetPosition(placed, rotation, hex);
                curve.Clear();
                curvePos = MRVPATHPOS();
                enteredNewCell = true;
            }
            else
            {
                const Vector3 at = curve.GetPosition(advanced);
                // Has to come before the move: the heading is measured from the present position,
                // which would coincide with the point afterwards.
                TurnTowards(at, TURN_RATE, f * t);
                PlayAnimation("Run", 1, f);
                // Each waypoint passed takes one cell off the path. Going from waypoint 1 to 3 in
                // a long frame removes two, and the second is the cell the unit is now in.
                for (int32_t w = curvePos.waypoint; w < advanced.waypoint && path.GetCount(); ++w)
                {
                    EnterFirstCell(entered);
                    enteredNewCell = true;
                }
                curvePos = advanced;
                const float placed[3] = {at.x, at.y, at.z};
                SetPosition(placed, rotation, hex);
                touchGround();
            }
        }
    }
    else
    {
        if (!running)
        {
            float turned[3] = {rotation[0], HeadingTowards(position, targetPoint), rotation[2]};
            SetDirection(turned);
            const float placed[3] = {targetPoint.x, targetPoint.y, targetPoint.z};
            SetPosition(placed, rotation, hex);
        }
        else
        {
            const MRVPATHPOS step = curve.NextWaypoint(curvePos);
            // The curve has no waypoint left, so it is dropped and the unit goes to the centre of
            // the next cell.
            if (step.sample == -1)
            {
                curve.Clear();
                const float placed[3] = {targetPoint.x, targetPoint.y, targetPoint.z};
                SetPosition(placed, rotation, hex);
            }
            else
            {
                curvePos = step;
                const Vector3 at = curve.GetPosition(step);
                const Vector3 tangent = curve.GetDirection(step);
                // The formula of HeadingTowards, applied to the curve's direction instead of to a
                // target point.
                const float turned[3] = {rotation[0], WrapAngle(-std::atan2(tangent.z, tangent.x) - HALF_PI),
                                         rotation[2]};
                const float placed[3] = {at.x, at.y, at.z};
                SetPosition(placed, turned, hex);
                touchGround();
            }
        }
        if (path.GetCount())
        {
            EnterFirstCell(entered);
            enteredNewCell = true;
        }
    }

    bool switched = false;
    if (mode == 0 && scene)
    {
        // Land or water is judged by the cell just entered, and only on entering, so a unit
        // doesn't switch while it moves within a cell.
        const bool water = (scene->GetCellFlags(int32_t(entered)) & WATER_CELL_FLAG) != 0;
        if (!shipMode && water && enteredNewCell)
        {
            SwitchShip(true);
            // Read back from shipMode because SwitchShip does nothing for a unit without a ship.
            // Such a unit crosses water without the switch state.
            switched = shipMode;
        }
        else if (shipMode && !water && enteredNewCell)
        {
            SwitchShip(false);
            switched = !shipMode;
        }
    }

    bool walkEnded = false;
    if (path.GetCount() == 0)
    {
        // Remembered so that running out of points on the last cell doesn't ask for the walk state
        // to be popped a second time.
        walkEnded = true;
        if (game)
            game->OnNotify("UpdateUnitsToMap");
        if (ordered)
        {
            FireUnitStop();
            ClearSelection();
        }
        PopStateIfTop(expectedType, depth);
        PlayAnimation("Idle", 1, 1.0f);
        curve.Clear();
        // An ordered walk with keepPath set leaves the path data alone and casts nothing; other
        // walks end here completely.
        if (!(ordered && keepPath))
        {
            CastPendingSpell();
            ClearPath();
        }
    }

    if (enteredNewCell)
    {
        mapRefresh = true;
        // Must run before hex changes. prevHex is updated only if no other unit shares the cell
        // being left, so it names the last cell this unit had to itself.
        if (mode == 0 && scene && scene->CountUnitsAtHex(hex) <= 1)
            prevHex = hex;
        if (game && (IsLocal(*this) || !(scene && scene->IsHexHidden(hex) && scene->IsHexHidden(int32_t(next)))))
            game->OnNotify("UpdateMinimapNextFrame");
        hex = int32_t(entered);
        // Ordered walks cost no move points and need no grants.
        if (!ordered)
        {
            SpendMovePoints(mode == 1 ? 1 : 0, 1);
            if (GetRemainingMovePoints() <= 0)
            {
                if (!walkEnded)
                    PopStateIfTop(expectedType, depth);
                PlayAnimation("Idle", 1, 1.0f);
            }
            else if (path.GetCount())
            {
                if (int64_t(path[0]) == hex)
                {
                    path.RemoveAt(0);
                    mapRefresh = true;
                }
                if (path.GetCount() && (pendingSpell.IsEmpty() || path.GetCount() != 1))
                {
                    // The next cell is announced in this same frame, so the grant can arrive
                    // before the next update. The last cell before a pending spell isn't
                    // announced, since the unit won't enter it.
                    nextHex = int32_t(path[0]);
                    stepGranted = false;
                }
            }
        }
        if (game)
        {
            // Comes after hex was updated, so that triggers see the new cell. In the local
            // player's turn the step is also sent on, one cell at a time.
            game->CheckTriggers(id);
            if (game->Net_IsLocalTurn())
            {
                CDynamicArray<uint32_t> step;
                step.Add(uint32_t(hex));
                game->Net_SendUnitPath(this, step);
            }
        }
        arrived = true;
    }
    // Pushed last so that it lies above the walk. StepMovement does nothing for this state, which
    // holds the unit in place until UpdateShipMorph removes it at the end of the fade.
    if (switched)
        PushState(MRV_STATE_SHIP_SWITCH, -1);
    return true;
}

// ---------------------------------------------------------------------------
// Ship mode

bool MRVUNIT::HasNoShip() const
{
    // Only a description that says "none", in upper or lower case, rules a ship out. A unit
    // without a description isn't excluded.
    return desc && strcasecmp(desc->ship.GetText(), "none") == 0;
}

// How far the change has gone: 0 is the figure, 1 the ship. A timer of 0.5 with a morph time of 2
// gives 0.25.
float MRVUNIT::GetShipMorph() const
{
    const float total = UnitRules::UnitToShipMorphTime;
    // Without a cross-fade time the switch is immediate.
    if (!(total > 0.0f))
        return shipMode ? 1.0f : 0.0f;
    if (shipTimer <= 0.0f)
        return 0.0f;
    if (shipTimer >= total)
        return 1.0f;
    return shipTimer / total;
}

// Jumps to the end of the change by setting the timer to its final value. SwitchShip leaves the
// timer alone, so there the fade runs.
void MRVUNIT::SetShip(bool on)
{
    if (HasNoShip())
        return;
    shipMode = on;
    const float total = UnitRules::UnitToShipMorphTime;
    shipTimer = on ? (total > 0.0f ? total : 0.0f) : 0.0f;
    UpdateWaterWake();
}

bool MRVUNIT::LoadShipScene()
{
    if (Resolve(shipScene) && g_scene)
        g_scene->DeleteObject(shipScene);
    shipScene = ZPUID();
    shipModel = ZPUID();
    UnitGame* game = GetUnitGame();
    const gmMRVShipDatabase* ships = game ? game->GetShips() : nullptr;
    if (!ships)
        return false;
    // -1 means the profile hasn't been looked up yet. The result is kept, and the range check
    // below covers a unit for which no ship was found.
    if (shipProfile == -1)
        shipProfile = ships->GetShipIndexForUnit(this);
    if (shipProfile < 0 || uint32_t(shipProfile) >= ships->GetCount())
        return false;
    shipScene = ships->LoadShipScene(shipProfile);
    ZPIGObject* group = Resolve(shipScene);
    if (group)
    {
        // The ship sits where the visible scene does.
        if (ZPIGObject* figure = Resolve(visibleScene))
            if (Resolve(figure->parentUid) && g_scene)
                g_scene->AttachObject(figure->parentUid, shipScene, false, false);
        // The first child with a skeleton becomes shipModel, the one PlayIdle animates.
        for (int32_t i = 0; i < group->GetChildCount(); ++i)
        {
            ZPUID child;
            if (group->GetChild(i, child) && FindSkeleton(child))
            {
                shipModel = child;
                break;
            }
        }
    }
    // Offset and flag are taken from the record even if the scene failed to load, and they are set
    // before the scene position is refreshed.
    const MRVSHIP& record = ships->GetShip(uint32_t(shipProfile));
    shipHeightOffset = record.offset;
    shipFlag = record.waterbeast;
    UpdateScenePosition();
    return group != nullptr;
}

// Starts the change in either direction. It sets shipMode and leaves shipTimer where it is;
// UpdateShipMorph then moves the timer towards the new end, so a change reversed halfway goes back
// from that point.
void MRVUNIT::SwitchShip(bool on)
{
    if (HasNoShip())
        return;
    shipMode = on;
    UnitGame* game = GetUnitGame();
    // The ship scene is loaded at the first switch onto water and then kept. It takes over the
    // unit's rotation, so the ship points the way the figure did.
    if (on && !removed && !Resolve(shipScene) && Resolve(visibleScene))
        if (LoadShipScene())
            if (ZPIGObject* ship = Resolve(shipScene))
                ship->SetRotation(Vector3(rotation[0], rotation[1], rotation[2]));
    const gmMRVShipDatabase* ships = game ? game->GetShips() : nullptr;
    if (ships && shipProfile == -1)
        shipProfile = ships->GetShipIndexForUnit(this);
    if (!removed && ships && shipProfile >= 0 && uint32_t(shipProfile) < ships->GetCount())
    {
        const MRVSHIP& record = ships->GetShip(uint32_t(shipProfile));
        // The effect plays in both directions, but not on a hidden cell.
        if (!record.morph_fx.IsEmpty() && !(game && game->WorldMap().IsHexHidden(hex)))
            if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
                fx->PlayFxOnUnit(this, nullptr, nullptr, nullptr, record.morph_fx.GetText(), false, false);
    }
    PlayIdle(shipModel);
    PlayIdle(model);
    ApplyShipMorph();
    UpdateWaterWake();
}

// The timer counts up at sea and down on land, held between 0 and the morph time. With a time of 1
// and frames of 0.4 it goes 0.4, 0.8, 1.0, and the fourth call removes the switch state so that
// the walk can go on.
void MRVUNIT::UpdateShipMorph(float t)
{
    const float total = UnitRules::UnitToShipMorphTime;
    const float full = total > 0.0f ? total : 0.0f;
    if (shipMode)
    {
        if (shipTimer >= full)
        {
            RemoveStatesOfType(MRV_STATE_SHIP_SWITCH);
            return;
        }
        shipTimer += t;
        if (shipTimer > full)
            shipTimer = full;
    }
    else
    {
        if (shipTimer <= 0.0f)
        {
            RemoveStatesOfType(MRV_STATE_SHIP_SWITCH);
            return;
        }
        shipTimer -= t;
        if (shipTimer < 0.0f)
            shipTimer = 0.0f;
    }
    ApplyShipMorph();
}

void MRVUNIT::ApplyShipMorph()
{
    if (removed)
        return;
    const float m = GetShipMorph();
    const float o = 1.0f - transparency;
    if (ZPIGObject* figure = Resolve(visibleScene))
    {
        if (m >= 1.0f)
        {
            figure->SetFlags(SCENE_HIDDEN_FLAG, true);
            PlayIdle(model);
        }
        else
            figure->ClearFlags(SCENE_HIDDEN_FLAG, true);
        // The figure fades out over the first half and the ship fades in over the second. With
        // transparency 0 and the morph at 0.25 the figure gets 0.5; at 0.75 the ship gets 0.5; at
        // the middle both are at 0.
        figure->SetOpacity(o * (1.0f - 2.0f * m));
    }
    if (ZPIGObject* ship = Resolve(shipScene))
    {
        if (m <= 0.0f)
        {
            ship->SetFlags(SCENE_HIDDEN_FLAG, true);
            PlayIdle(shipModel);
        }
        else
            ship->ClearFlags(SCENE_HIDDEN_FLAG, true);
        ship->SetOpacity(o * (m - 0.5f) * 2.0f);
    }
}

void MRVUNIT::UpdateWaterWake()
{
    // On land the unit lets its wake go; sailing, it takes a wake source of
    // its scene's hex map when it has none (nothing without a map).
    hasWake = shipMode;
    if (!shipMode)
    {
        if (waterWake)
            waterWake->Release();
        waterWake = nullptr;
        return;
    }
    if (waterWake)
        return;
    UnitMap* scene = SceneOf(*this);
    if (scene && scene->GetHexmap())
        waterWake = scene->GetHexmap()->AddWaterTrace();
}

// Sets figure or ship from the cell the unit stands on, without a fade, then lets go of the scenes
// of the unit, its party and its reserve. Without a map the flags are 0, which means land.
void MRVUNIT::UpdateShipState()
{
    UnitMap* scene = SceneOf(*this);
    const uint32_t flags = scene ? scene->GetCellFlags(hex) : 0;
    if (!HasNoShip())
    {
        shipMode = (flags & WATER_CELL_FLAG) != 0;
        const float total = UnitRules::UnitToShipMorphTime;
        shipTimer = shipMode ? (total > 0.0f ? total : 0.0f) : 0.0f;
        UpdateWaterWake();
    }
    // sceneReleased is set only if there was a scene to release; shownInGui is cleared in both
    // cases.
    auto release = [](MRVUNIT& unit) {
        if (Resolve(unit.visibleScene))
        {
            unit.ReleaseScene();
            unit.sceneReleased = true;
        }
        unit.shownInGui = false;
    };
    release(*this);
    for (const ZPUID& member : partyMembers)
        if (MRVUNIT* unit = FromId(member))
            if (unit != this)
                release(*unit);
    for (const ZPUID& member : reserve)
        if (MRVUNIT* unit = FromId(member))
            release(*unit);
}
