/*
 * Finds the nearest enemy, map object or own town a unit can walk to, and a hex to step off an
 * entrance. The searches filter their candidates, then measure each walk with
 * FindPathAvoidingHexes, using the number of hexes in the path as the distance. That function
 * marks the avoided hexes on the shared graph for the length of one search, so two searches must
 * not overlap on the same graph. Callers of the enemy and object searches pass in the
 * zone-of-control map, while the town searches build their own.
 */
#include "game/ai/gmMRVTargetSearch.h"

#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVZoneOfControl.h"
#include "game/scene/gmMRVAcItem.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_game.h"
#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_hexgrid.h"

namespace {

// Lets the search leave an avoided start and enter an avoided goal.
constexpr uint32_t kAvoidingPathQuery = 0x101f;

// A unit whose side cannot be found counts as not human.
bool IsHumanUnit(const MRVUNIT& unit)
{
    const UnitGame* game = GetUnitGame();
    const MRV_PLAYSIDE* side = game ? game->GetPlaysideByRaceName(unit.side.GetText()) : nullptr;
    return side && side->playerType != 0;
}

bool IsAttackCandidate(GMMRV_ARENA_SCENE& scene, const MRVUNIT& unit, const MRVUNIT& other, bool playersOnly)
{
    if (&other == &unit || other.removed || other.story || other.immortal)
        return false;
    if (playersOnly && !IsHumanUnit(other))
        return false;
    if (!other.HasHitPointsOrAliveMembers() || other.side.EqualNoCase(unit.side.GetText()))
        return false;
    // An enemy on a hex that no human side sees is a candidate only if it has no earlier battle
    // with this unit's side.
    return scene.IsHexSeenByHumanSide(other.hex) || !other.WasBattleWith(unit.side.GetText());
}

} // namespace

bool FindPathAvoidingHexes(GMMRV_ARENA_SCENE& worldScene, int32_t from, int32_t to,
                           const CDynamicArray<uint32_t>& avoided, CDynamicArray<uint32_t>& path)
{
    path.RemoveAll();
    HexGraph* graph = worldScene.GetGraph();
    const uint32_t cells = graph ? graph->GetNodes().GetCount() : 0;
    if (!graph || from < 0 || to < 0 || uint32_t(from) >= cells || uint32_t(to) >= cells)
        return false;
    // Already there: the result is true with an empty path, which callers read as length 0. An
    // empty path therefore does not mean failure; only the return value tells.
    if (from == to)
        return true;
    // Blocked for this search only: the flag goes again from exactly the
    // hexes that did not have it.
    CDynamicArray<uint32_t> marked;
    // A hex listed twice is recorded once, because the second time it already carries the flag.
    // Hexes that were impassable before are not recorded either, so the cleanup leaves them
    // blocked.
    for (uint32_t hex : avoided)
        if (hex < cells && !(graph->GetNode(hex).flags & HEXNODE_IMPASSABLE))
        {
            graph->AddCellFlags(hex, HEXNODE_IMPASSABLE);
            marked.Add(hex);
        }
    // The flags must come off whether or not a path was found, so there must be no return between
    // the marking and the loop below.
    const bool found = graph->FindPath(path, uint32_t(from), uint32_t(to), false, kAvoidingPathQuery);
    for (uint32_t hex : marked)
        graph->ClearCellFlags(hex, HEXNODE_IMPASSABLE);
    if (!found)
        path.RemoveAll();
    return found;
}

// Distance decides alone among the enemies that pass the filters; strength serves only as a yes or
// no test. Without a graph the result stays empty, with value -1.
void FindAttackTarget(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, bool playersOnly, bool needBalance,
                      const ZOCMAP& map, LogicCandidate& out)
{
    out = LogicCandidate();
    if (!worldScene.GetGraph())
        return;
    CDynamicArray<uint32_t> avoided;
    CDynamicArray<uint32_t> path;
    for (const ZPUID& id : worldScene.Units)
    {
        MRVUNIT* other = MRVUNIT::FromId(id);
        if (!other || !IsAttackCandidate(worldScene, unit, *other, playersOnly))
            continue;
        int32_t length = 0;
        // An enemy next to the unit needs no walk: its length stays 0 and no path search is made,
        // so zones of control cannot rule it out.
        if (!unit.IsNextTo(other))
        {
            GetZoneOfControlHexes(map, unit, other, avoided);
            if (!FindPathAvoidingHexes(worldScene, unit.hex, other->hex, avoided, path))
                continue;
            length = int32_t(path.GetCount());
        }
        // An even balance of 0 is not enough; it must be above 0.
        if (needBalance && !(unit.GetBattleBalance(other->id, false) > 0.0f))
            continue;
        // The -1 of an empty result lets the first candidate in. After that only a shorter walk
        // wins: with lengths 4, 2 and 2 the second candidate is kept.
        if (out.value < 0 || length < out.value)
        {
            out.target = other->id;
            out.value = length;
        }
    }
}

// Tests only the object's kind, state and defenders, not whether it can be reached;
// FindBestMapObject checks the walk afterwards.
bool IsMapObjectCandidate(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, GMMRVActionClass& object, int32_t kind)
{
    const int32_t objectKind = object.GetKind();
    switch (kind)
    {
    case LOGIC_SEARCH_ENEMY_TOWN: {
        MRVTOWN* town = objectKind == MRV_ACTION_KIND_TOWN ? MRVTOWN::FromId(object.ownId) : nullptr;
        if (!town || town->locked || town->side.EqualNoCase(unit.side.GetText()))
            return false;
        // A town with a leader is judged by the battle against that leader; the garrison is
        // weighed only when there is none.
        if (MRVUNIT* leader = town->GetLeader())
            return unit.GetBattleBalance(leader->id, false) > 0.0f;
        return unit.GetBattleBalanceVs(town->garrison) > 0.0f;
    }
    case LOGIC_SEARCH_DUNGEON: {
        if (objectKind != MRV_ACTION_KIND_DUNGEON || worldScene.GetUnitAtHex(object.entranceHex) ||
            !object.IsVisitable())
            return false;
        MRVUNIT* guard = MRVUNIT::FromId(object.guard);
        // An unguarded dungeon is accepted without a strength test.
        return !guard || unit.GetBattleBalance(guard->id, false) > 0.0f;
    }
    case LOGIC_SEARCH_PICKUP_ITEM:
        return objectKind == MRV_ACTION_KIND_ITEM && object.IsTaken();
    case LOGIC_SEARCH_BUFF_OBJECT: {
        if (objectKind != MRV_ACTION_KIND_OBJECT || !object.IsVisitable() || !object.IsUsable(unit.side.GetText()))
            return false;
        const UnitGame* game = GetUnitGame();
        // Objects that work only once are left out in a single-player game, and are open to the
        // computer in network and hot-seat games.
        const bool sharedGame = game && (game->IsNetworkGame() || game->IsHotSeatGame());
        if (object.IsOnce() && !sharedGame)
            return false;
        const auto* buffObject = dynamic_cast<const MRVAC_OBJECT*>(&object);
        return buffObject && buffObject->HasBuffEffect() && object.CanUnitUse(&unit);
    }
    case LOGIC_SEARCH_GUARDIAN_NODE:
        return objectKind == MRV_ACTION_KIND_GUARDIANNODE && !worldScene.GetUnitAtHex(object.entranceHex) &&
               object.IsVisitable();
    case LOGIC_SEARCH_ANY_ITEM:
        return objectKind == MRV_ACTION_KIND_ITEM;
    case LOGIC_SEARCH_RESOURCE_HEAP:
        return objectKind == MRV_ACTION_KIND_HEAPRESOURCE;
    default:
        // Kinds above the last named one accept every object; negative kinds accept none.
        return kind > LOGIC_SEARCH_RESOURCE_HEAP;
    }
}

void FindBestMapObject(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, int32_t kind, const ZOCMAP& map,
                       LogicCandidate& out)
{
    out = LogicCandidate();
    if (!worldScene.GetGraph())
        return;
    CDynamicArray<uint32_t> avoided;
    CDynamicArray<uint32_t> path;
    // A candidate's check may change the list (a use that removes an
    // object): walk by index.
    for (uint32_t i = 0; i < worldScene.MapObjects.GetCount(); ++i)
    {
        // The id is copied because a reference into the list could dangle if the list changes
        // during the check.
        const ZPUID objectId = worldScene.MapObjects[i];
        GMMRVActionClass* object = IsLogicObjectValid(objectId) ? GMMRVActionClass::FromId(objectId) : nullptr;
        if (!object || !IsMapObjectCandidate(worldScene, unit, *object, kind))
            continue;
        GetZoneOfControlHexes(map, unit, nullptr, avoided);
        if (!FindPathAvoidingHexes(worldScene, unit.hex, object->entranceHex, avoided, path))
            continue;
        const int32_t length = int32_t(path.GetCount());
        if (out.value < 0 || length < out.value)
        {
            out.target = objectId;
            out.value = length;
        }
    }
}

// Locked towns and towns without a path around the hostile zones are passed over. The first of
// equally near towns wins. Callers should test the returned pointer, as length may be left
// untouched or hold the largest integer when no town is found.
MRVTOWN* FindNearestOwnTown(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, int32_t& length)
{
    CDynamicArray<ZPUID> towns;
    if (!worldScene.GetGraph() || !worldScene.GetSideTowns(towns, unit.side.GetText(), true))
        return nullptr;
    const ZOCMAP map = BuildZoneOfControlMap(worldScene, nullptr);
    CDynamicArray<uint32_t> avoided;
    CDynamicArray<uint32_t> path;
    MRVTOWN* best = nullptr;
    int32_t bestLength = 2147483647;
    for (const ZPUID& townId : towns)
    {
        MRVTOWN* town = MRVTOWN::FromId(townId);
        if (!town || town->locked)
            continue;
        GetZoneOfControlHexes(map, unit, nullptr, avoided);
        if (!FindPathAvoidingHexes(worldScene, unit.hex, town->entranceHex, avoided, path))
            continue;
        if (!best || int32_t(path.GetCount()) < bestLength)
        {
            best = town;
            bestLength = int32_t(path.GetCount());
        }
    }
    length = bestLength;
    return best;
}

// Looking at the nearest object alone is enough: if its walk is longer than one hex, no other
// candidate can be closer.
GMMRVActionClass* FindAdjacentMapObject(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, int32_t kind)
{
    const ZOCMAP map = BuildZoneOfControlMap(worldScene, nullptr);
    LogicCandidate found;
    FindBestMapObject(worldScene, unit, kind, map, found);
    // 0 means the unit stands on the entrance and 1 that it is one step away. The -1 of an empty
    // result is refused here too.
    if (found.value != 0 && found.value != 1)
        return nullptr;
    return IsLogicObjectValid(found.target) ? GMMRVActionClass::FromId(found.target) : nullptr;
}

// Works in two stages: a flood from the unit's hex gathers the cells within its remaining
// movement, then the first free one with a path around the hostile zones is returned. That is the
// first in the flood's order, not the best by any other measure.
int32_t FindStepOffHex(GMMRV_ARENA_SCENE& worldScene, MRVUNIT& unit, const ZOCMAP& map)
{
    const int32_t left = GetLogicMovePointsLeft(unit);
    HexGraph* graph = worldScene.GetGraph();
    const uint32_t cells = graph ? graph->GetNodes().GetCount() : 0;
    if (left <= 0 || !graph || unit.hex < 0 || uint32_t(unit.hex) >= cells)
        return -1;
    bool onEntrance = false;
    for (const ZPUID& objectId : worldScene.MapObjects)
        if (const GMMRVActionClass* object = GMMRVActionClass::FromId(objectId))
            onEntrance = onEntrance || object->entranceHex == unit.hex;
    if (!onEntrance)
        return -1;
    CDynamicArray<uint32_t> zone;
    GetZoneOfControlHexes(map, unit, nullptr, zone);
    HexBitSet blocked;
    blocked.Resize(cells);
    for (uint32_t hex : zone)
        blocked.Set(hex);
    // Fixed obstacles join the hostile zones in one set, so the flood enters neither.
    for (uint32_t cell = 0; cell < cells; ++cell)
        if (graph->GetNode(cell).flags & (HEXNODE_ZONE_BLOCK | HEXNODE_IMPASSABLE))
            blocked.Set(cell);
    CDynamicArray<HexCellStep> reached;
    graph->grid.CollectConnectedCells(reached, &blocked, uint32_t(unit.hex), uint32_t(left));
    CDynamicArray<uint32_t> path;
    for (const HexCellStep& step : reached)
    {
        if (int32_t(step.cell) == unit.hex || step.cell >= cells)
            continue;
        // Occupied hexes are not in the blocked set, so the flood may pass through them, but the
        // unit must not end its step on one.
        if (graph->GetNode(step.cell).flags & (HEXNODE_ZONE_BLOCK | HEXNODE_IMPASSABLE | HEXNODE_OCCUPIED))
            continue;
        if (FindPathAvoidingHexes(worldScene, unit.hex, int32_t(step.cell), zone, path))
            return int32_t(step.cell);
    }
    return -1;
}
