// The scene's unit list: adding, removing and placing units, finding them by
// side and hex, the active unit and the orders the units' code gives.

#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_log.h"

#include <cstring>
#include <strings.h>

namespace {

// Keeps the unit list, the occupied flags of the hex graph and the active unit in step. AddUnit
// and RemoveUnit change Units, and PlaceUnitsOnHexes rebuilds the flags from that list.
// SetActiveUnit drives the change of turn: in a battle it closes the old unit's activation with
// EndActivation and opens the new one with BeginActivation, while on the world map it shortens the
// planned path. The order methods only push a state and note the target; the walking itself is not
// done here. An id in Units may no longer resolve, so the loops test each one.
const char kUnitsSource[] = "gmMRVArenaScene";

// A battle unit that becomes active speaks its voice of event 7 over the
// interface sound 13, waits at least this long before its turn can end, and
// records its own turn start (the trigger record of the on_turn skills).
constexpr int32_t kActivationVoice = 7;
constexpr int32_t kActivationSound = 13;
constexpr float kActivationDelay = 2.2f;
constexpr int32_t kTurnStartRecord = 256;

bool IsWallUnit(const MRVUNIT& unit)
{
    return unit.desc && unit.desc->wall;
}

} // namespace

// Takes the id off the list only; the unit object, its hex and the occupied flags are not touched.
bool GMMRV_ARENA_SCENE::RemoveUnit(const ZPUID& unit)
{
    const int32_t at = IndexOfUid(Units, unit);
    if (at < 0)
        return false;
    Units.RemoveAt(uint32_t(at));
    return true;
}

// With searchParties the unit may also be a party or reserve member of a placed leader, and it is
// then taken out of that party. Each removal returns at once, so the loop does not go on with an
// index that no longer fits the list.
bool GMMRV_ARENA_SCENE::RemoveUnit(MRVUNIT& unit, bool searchParties)
{
    for (uint32_t i = 0; i < Units.GetCount(); ++i)
    {
        if (Units[i] == unit.id)
        {
            Units.RemoveAt(i);
            return true;
        }
        if (!searchParties)
            continue;
        if (MRVUNIT* leader = MRVUNIT::FromId(Units[i]))
            if ((leader->IsInParty(unit.id) || leader->IsInReserve(unit.id)) && leader->RemovePartyMember(&unit))
                return true;
    }
    return false;
}

// The scene's own cellFlags come first; the nodes of GetGraph are asked only when that array is
// empty and graph is not set. A hex out of range gives 0, which reads as no flags.
uint32_t GMMRV_ARENA_SCENE::GetCellFlags(int32_t hex) const
{
    if (!cellFlags.IsEmpty() || graph)
        return hex >= 0 && uint32_t(hex) < cellFlags.GetCount() ? cellFlags[uint32_t(hex)] : 0;
    const HexGraph* own = GetGraph();
    return own && hex >= 0 && uint32_t(hex) < own->GetNodes().GetCount() ? own->GetNodes()[uint32_t(hex)].flags : 0;
}

// Gives a walking order and selects the unit; unit.hex keeps its value here. Unlike the overload
// that takes an id, it does not test whether the unit already stands on the hex.
void GMMRV_ARENA_SCENE::MoveUnitToHex(MRVUNIT& unit, int32_t hex)
{
    unit.animationRequest = CString();
    unit.PushState(MRV_STATE_ORDERED | MRV_STATE_BUILD_PATH, -1);
    unit.moveTargetHex = hex;
    unit.moveRequestHex = hex;
    unit.moveRequest = 2;
    if (SceneGame* game = GetSceneGame())
        game->SelectUnit(unit.id, false);
}

// A hex of -1 counts nobody; without that test, units that stand nowhere and share the hex -1
// would be counted together. Hit points are not looked at, so a dead unit counts until it is
// removed or disabled.
uint32_t GMMRV_ARENA_SCENE::CountUnitsAtHex(int32_t hex) const
{
    uint32_t count = 0;
    for (const ZPUID& unitId : Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (!unit->removed && !unit->disabled && hex != -1 && unit->hex == hex)
                ++count;
    return count;
}

// With ownSide true only units of sideName pass, with false only those of the other sides; a null
// name lets both through.
void GMMRV_ARENA_SCENE::GetUnitsOnHexes(const CDynamicArray<uint32_t>& cells, const char* sideName, bool ownSide,
                                        CDynamicArray<ZPUID>& out) const
{
    out.RemoveAll();
    for (const ZPUID& unitId : Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || !unit->IsAliveAndActive())
            continue;
        if (sideName && (strcasecmp(unit->side.GetText(), sideName) == 0) != ownSide)
            continue;
        // Compared as 64-bit numbers, so that a unit on hex -1 does not match the cell 4294967295.
        // The break keeps a unit from being listed twice when cells holds the same hex twice.
        for (uint32_t cell : cells)
            if (int64_t(cell) == unit->hex)
            {
                out.Add(unitId);
                break;
            }
    }
}

// Rebuilds the occupied flags from nothing: all are cleared first, so a hex that a unit has left
// does not stay marked. Only units with hit points mark their hex, and no unit is moved.
void GMMRV_ARENA_SCENE::PlaceUnitsOnHexes()
{
    HexGraph* own = GetGraph();
    if (!own)
        return;
    for (uint32_t cell = 0; cell < own->GetNodes().GetCount(); ++cell)
        own->ClearCellFlags(cell, HEXNODE_OCCUPIED);
    for (const ZPUID& unitId : Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (unit->hp > 0 && unit->hex >= 0 && uint32_t(unit->hex) < own->GetNodes().GetCount())
                own->AddCellFlags(uint32_t(unit->hex), HEXNODE_OCCUPIED);
}

// Rebuilds the flags like the overload without arguments, and also sets the units back on their
// hexes. With aliveOnly false, the dead keep their hex occupied as long as they are listed and not
// removed or disabled.
void GMMRV_ARENA_SCENE::PlaceUnitsOnHexes(bool aliveOnly)
{
    HexGraph* own = GetGraph();
    if (!own)
        return;
    const uint32_t nodes = own->GetNodes().GetCount();
    for (uint32_t cell = 0; cell < nodes; ++cell)
        own->ClearCellFlags(cell, HEXNODE_OCCUPIED);
    SceneGame* game = GetSceneGame();
    // The running game's mode decides; the scene's own IsWorldMap is used only when there is no
    // game.
    const bool worldMap = game ? game->GetGameMode() == MRV_GAME_MODE_WORLD_MAP : IsWorldMap;
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || unit->removed)
            continue;
        if (worldMap)
        {
            // A unit inside a map object or a town stands on no hex.
            if (unit->insideObject.GetObject() || unit->holder.GetObject())
                continue;
            // On the world map a unit stands for its whole party, so the party's total hit points
            // count; in a battle the unit's own do.
            if (aliveOnly && unit->GetPartyHpTotal() <= 0)
                continue;
        }
        else if (unit->disabled || (aliveOnly && unit->hp <= 0))
            continue;
        if (unit->hex >= 0 && uint32_t(unit->hex) < nodes)
            own->AddCellFlags(uint32_t(unit->hex), HEXNODE_OCCUPIED);
        // A unit still walking its path keeps the place it has reached.
        if (!unit->IsWalking())
            PutUnitOnItsHex(*unit);
    }
}

// Takes the position from the unit's own graph, or from the hex map when the graph is missing or
// does not reach the hex. If neither knows the hex, the unit stays where it is.
void GMMRV_ARENA_SCENE::PutUnitOnItsHex(MRVUNIT& unit) const
{
    if (unit.hex < 0)
        return;
    Vector3 at;
    if (unit.graph && uint32_t(unit.hex) < unit.graph->GetNodes().GetCount())
        at = unit.graph->GetCellPosition(uint32_t(unit.hex));
    else
    {
        const ZPHexmap* map = GetHexmap();
        if (!map || uint32_t(unit.hex) >= map->GetCellCount() || !map->GetCellCenter(uint32_t(unit.hex), at))
            return;
    }
    unit.position[0] = at.x;
    unit.position[1] = at.y;
    unit.position[2] = at.z;
    unit.UpdateScenePosition();
}

// Collects cells by steps in the graph and leaves out the starting hex. The limit itself is
// excluded: a limit of 3 gives the cells at distances 1 and 2, and a limit of 1 gives none and
// returns false.
bool GMMRV_ARENA_SCENE::GetHexesInRadius(int32_t hex, int32_t limit, CDynamicArray<uint32_t>& out) const
{
    out.RemoveAll();
    HexGraph* own = GetGraph();
    if (!own || hex < 0 || uint32_t(hex) >= own->grid.cellCount || limit <= 0)
        return false;
    // The fill runs without a limit, so it can cover the whole graph however small the radius is;
    // the loop below does the cutting.
    if (!own->FloodFill(uint32_t(hex), HEX_NO_CELL, HEX_NO_LIMIT, 0))
        return false;
    for (uint32_t cell = 0; cell < own->grid.cellCount; ++cell)
        if (cell != uint32_t(hex) && own->GetDistance(cell) < uint32_t(limit))
            out.Add(cell);
    return out.GetCount() != 0;
}

void GMMRV_ARENA_SCENE::OrderUnitAttack(MRVUNIT& unit)
{
    unit.PushState(MRV_STATE_ORDERED_ATTACK, -1);
    if (SceneGame* game = GetSceneGame())
        game->ReportUnitOrder(unit, true);
}

void GMMRV_ARENA_SCENE::OrderUnitAction(MRVUNIT& unit)
{
    unit.PushState(MRV_STATE_ORDERED_ACTION, -1);
    if (SceneGame* game = GetSceneGame())
        game->ReportUnitOrder(unit, false);
}

// Compares the side with regard to case. A null sideName returns the first id that resolves,
// before the removed and wall tests are reached. An empty id means that there is none.
ZPUID GMMRV_ARENA_SCENE::FindFirstSideUnit(const char* sideName, bool skipWalls) const
{
    for (const ZPUID& unitId : Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit)
        {
            ZP_LOG_CHECK_FAILED(kUnitsSource);
            continue;
        }
        if (!sideName)
            return unitId;
        if (unit->removed || (skipWalls && IsWallUnit(*unit)) || strcmp(unit->side.GetText(), sideName) != 0)
            continue;
        return unitId;
    }
    return ZPUID();
}

// Starts right behind previous: if that is at index 2, the search begins at 3. An id not in the
// list gives index -1, so the search begins at 0. It does not wrap round, and an empty id tells
// the caller that the end was reached. Here hit points and the disabled flag are tested, which
// FindFirstSideUnit does not do.
ZPUID GMMRV_ARENA_SCENE::FindNextSideUnit(const ZPUID& previous, const char* sideName, bool skipWalls) const
{
    const int32_t at = IndexOfUid(Units, previous);
    for (uint32_t i = uint32_t(at + 1); i < Units.GetCount(); ++i)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(Units[i]);
        if (!unit)
        {
            ZP_LOG_CHECK_FAILED(kUnitsSource);
            continue;
        }
        if (unit->hp <= 0 || unit->disabled || (skipWalls && IsWallUnit(*unit)))
            continue;
        if (sideName && strcmp(unit->side.GetText(), sideName) != 0)
            continue;
        return Units[i];
    }
    return ZPUID();
}

// An empty id clears the active unit and counts as success. An id that is not in Units clears it
// too but returns false; in a battle the old activation has already been closed by then.
bool GMMRV_ARENA_SCENE::SetActiveUnit(const ZPUID& id, bool resetStates)
{
    SceneGame* game = GetSceneGame();
    const MRV_GAME_MODE mode = game ? game->GetGameMode() : MRV_GAME_MODE_NONE;
    ZPUID next = id;
    const bool battle = mode == MRV_GAME_MODE_ARENA && !IsWorldMap;
    // Must run before ActiveUnitId is overwritten, since EndActivation reads there whose turn is
    // ending. It may also change next.
    if (battle)
        EndActivation(next);
    ActiveUnitId = next;
    if (next.IsNull())
        return true;
    if (IndexOfUid(Units, next) < 0)
    {
        ActiveUnitId = ZPUID();
        return false;
    }
    MRVUNIT* unit = MRVUNIT::FromId(next);
    if (!unit)
        return false;
    if (resetStates)
        unit->ResetStates(true);
    if (game)
        game->ResetCoverForActivation();
    if (battle)
        BeginActivation(*unit);
    else if (mode == MRV_GAME_MODE_WORLD_MAP)
        TrimPlannedPath(*unit);
    return true;
}

// Closes the activation of the unit in ActiveUnitId. When arenaDone is set, the end-of-turn
// effects are skipped, but the activation is still counted.
void GMMRV_ARENA_SCENE::EndActivation(ZPUID& next)
{
    MRVUNIT* current = MRVUNIT::FromId(ActiveUnitId);
    if (!current)
        return;
    // Noted before the effects run, because they may change ActiveUnitId and the comparison would
    // then fail.
    const bool same = next == ActiveUnitId;
    if (!current->arenaDone)
    {
        current->EndArenaTurnEffects();
        // The end of the turn may have put a morph in the unit's place.
        if (same)
            next = ActiveUnitId;
    }
    // Looked up again, not taken from current, so that the count goes to whichever unit now holds
    // the place.
    if (MRVUNIT* ended = MRVUNIT::FromId(ActiveUnitId))
        ++ended->activationCounter;
}

// Opens a unit's activation in a battle; SetActiveUnit calls it after EndActivation has dealt with
// the previous one. The defending stance lasts only until the unit's next activation.
void GMMRV_ARENA_SCENE::BeginActivation(MRVUNIT& unit)
{
    ++unit.arenaCounters[0];
    unit.defending = false;
    PlaceUnitsOnHexes(false);
    if (SceneGame* game = GetSceneGame())
    {
        game->PlayUnitVoice(&unit, kActivationVoice, 1.0f);
        game->PlayGEISSound(kActivationSound, 1.0f);
    }
    unit.actionDelay = kActivationDelay;
    // A unit that arrives with arenaDone set gets neither the effect tick nor the turn-start
    // record this time. The flag is cleared only after this test, so the next activation is a full
    // one unless it is set again.
    if (!unit.arenaDone)
    {
        unit.TickArenaEffects();
        unit.AddAttackerRecord(&unit, kTurnStartRecord, unit.hex);
    }
    unit.arenaDone = false;
}

void GMMRV_ARENA_SCENE::TrimPlannedPath(MRVUNIT& unit)
{
    // A walk may not end on a hex another unit took meanwhile.
    while (unit.path.GetCount() && CountUnitsAtHex(int32_t(unit.path[unit.path.GetCount() - 1])) > 0)
        unit.path.RemoveAt(unit.path.GetCount() - 1);
    // The path is built anew to the last free hex. With the path 12, 13, 14 and units on 13 and
    // 14, two steps fall away and the new goal is 12. If nothing is left, no path is built.
    if (unit.path.GetCount())
        unit.BuildPathTo(int32_t(unit.path[unit.path.GetCount() - 1]), 0, 0);
    unit.mapRefresh = true;
}

// Puts a unit into the scene: list, map, mode, side and position, then the occupied flags. Nothing
// here tests whether the id is already listed, so a unit that changes its place must be removed
// first, as UnlinkUnit does. A hex outside the graph is stored but leaves the position at zero,
// and a null sideName keeps the unit's side.
bool GMMRV_ARENA_SCENE::AddUnit(const ZPUID& id, int32_t mode, const char* sideName, int32_t hex, bool loadScene)
{
    MRVUNIT* unit = MRVUNIT::FromId(id);
    if (!unit)
        return false;
    unit->AssignUnitId(false);
    Units.Add(id);
    HexGraph* own = GetGraph();
    unit->SetMap(own);
    // Decided from the target hex, so a unit put on water becomes a ship and one put on land stops
    // being one. A hex out of range counts as land.
    const bool water = own && hex >= 0 && uint32_t(hex) < own->GetNodes().GetCount() &&
                       (own->GetNode(uint32_t(hex)).flags & HEXNODE_WATER) != 0;
    unit->SetShip(water);
    (void)loadScene; // the character scene loads with the scene objects of the units
    unit->SetArenaMode(mode);
    unit->ResetStates(true);
    if (mode == 1)
    {
        // A unit joining a battle starts without an initiative change of
        // its own and takes its place in the turn queue.
        unit->iniPenalty = 0;
        unit->iniPenalty += unit->ClampIniChange(0);
        InsertIntoTurnQueue(id);
    }
    if (sideName)
        unit->SetSide(sideName);
    for (float& p : unit->position)
        p = 0.0f;
    unit->hex = hex;
    if (own && hex >= 0 && uint32_t(hex) < own->GetNodes().GetCount())
    {
        const Vector3 at = own->GetCellPosition(uint32_t(hex));
        unit->position[0] = at.x;
        unit->position[1] = at.y;
        unit->position[2] = at.z;
    }
    unit->UpdateScenePosition();
    // Comes last, because it needs the new unit in the list and its hex set.
    PlaceUnitsOnHexes(false);
    return true;
}

// A unit already on the hex counts as success and gets no order. The path is kept when createPath
// is false, although the same build-path state is pushed in both cases.
bool GMMRV_ARENA_SCENE::MoveUnitToHex(bool createPath, const ZPUID& id, int32_t hex)
{
    MRVUNIT* unit = MRVUNIT::FromId(id);
    if (!unit)
        return false;
    if (unit->hex == hex)
        return true;
    unit->dialog = "";
    unit->keepPath = !createPath;
    unit->PushState(MRV_STATE_ORDERED | MRV_STATE_BUILD_PATH, -1);
    unit->targetHex = hex;
    unit->moveRequest = 2;
    unit->moveRequestHex = hex;
    if (SceneGame* game = GetSceneGame())
        game->SelectUnit(unit->id, true);
    return true;
}

// Turns a party or reserve member into a leader of its own on the map. It must leave its old place
// before AddUnit, or it would be in two places at once. RemoveUnit's result is not looked at, so a
// unit that was in no list is simply added.
bool GMMRV_ARENA_SCENE::UnlinkUnit(MRVUNIT& unit, const char* sideName, int32_t hex, int32_t mode)
{
    RemoveUnit(unit, true);
    // A dead unit comes out with one hit point, since the hit-point tests would otherwise treat
    // the new leader as dead.
    if (unit.hp <= 0)
        unit.SetHp(1);
    unit.leader = true;
    return AddUnit(unit.id, mode, sideName, hex, true);
}
