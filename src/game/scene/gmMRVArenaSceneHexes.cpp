// The scene's hex queries: units on hexes and in reach, the facts of one
// hex, the push cell, the fog of war over units, whether the scene is calm
// and the helpers around the two arena banners.

#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Answers questions about the arena mostly by walking the Units list, resolving ids through
// MRVUNIT::FromId and dropping units by side, health, removal, wall or being inside an object. The
// mix of filters differs from query to query, so two similar methods can disagree about the same
// unit. Reach questions run a flood fill on the scene's shared graph through CollectFill, while
// plain geometry uses a temporary HexGrid built from the map's size. Fog flows from a side's view
// sources through SideSeesHex and IsHexHidden to UpdateUnitsInFog, which turns the answer into
// fades. Banner flags on ArenaCells are set one cell at a time and cleared all together.
bool IsInsideObject(const MRVUNIT& unit)
{
    // Either sign is enough: the stored flag or the unit's own answer.
    return unit.insideFlag || unit.IsInside();
}

// A unit without a description counts as no wall, so the wall filters keep it.
bool IsWall(const MRVUNIT& unit)
{
    return unit.desc && unit.desc->wall;
}

// Sides are told apart by name alone, ignoring case.
bool IsSide(const MRVUNIT& unit, const char* sideName)
{
    return TextEqualNoCase(unit.side.GetText(), sideName);
}

// The attacker's estimate against the candidate: hurt and not immune.
bool AttackerCanHurt(MRVUNIT& candidate, MRVUNIT* attacker)
{
    // No attacker means no damage filter, so the callers' other tests decide alone.
    if (!attacker)
        return true;
    MRVDAMAGERESULT result;
    // The candidate works out the damage it would take from the attacker; an estimate of 0 rules
    // it out just as immunity does.
    candidate.CalcDamage(-1, result, attacker, false, nullptr, false);
    return !result.immune && result.damage > 0;
}

// Keeps the order of first appearance, at the price of a linear search for each added cell.
void AddUnique(CDynamicArray<uint32_t>& list, uint32_t cell)
{
    if (list.Find(cell) < 0)
        list.Add(cell);
}

// The cells a fill from the hex, limited to the limit, reached below it,
// start included, in cell order.
void CollectFill(HexGraph& graph, int32_t hex, uint32_t limit, uint32_t query, CDynamicArray<uint32_t>& out)
{
    // A limit of 0 can hold nothing, since even the start cell at distance 0 is not below it. The
    // hex is tested for a negative value before the cast, which would turn -1 into a huge index.
    if (hex < 0 || uint32_t(hex) >= graph.grid.cellCount || limit == 0)
        return;
    // The fill leaves its result in the graph itself, so the cells are copied out here before the
    // graph is used for another fill.
    if (!graph.FloodFill(uint32_t(hex), HEX_NO_CELL, limit, query))
        return;
    // The output is appended to, not cleared. Remembering the old count lets the sort touch only
    // the new cells and leaves earlier content in place.
    const uint32_t first = out.GetCount();
    for (uint32_t cell : graph.reached)
        if (graph.GetDistance(cell) < limit)
            out.Add(cell);
    std::sort(out.begin() + first, out.end());
}

} // namespace

// Health is not tested here, so a unit with no hp that has not been removed is still found. When
// several units cover the hex, the first in Units order wins.
MRVUNIT* GMMRV_ARENA_SCENE::GetUnitAtHex(int32_t hex) const
{
    for (const ZPUID& unitId : Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (!IsInsideObject(*unit) && !unit->removed && unit->CoversHex(hex))
                return unit;
    return nullptr;
}

// Like GetUnitAtHex but limited to units with hp above 0; use this one when a dead unit must not
// count as standing there.
MRVUNIT* GMMRV_ARENA_SCENE::GetUnitCoveringHex(int32_t hex) const
{
    for (const ZPUID& unitId : Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (unit->hp > 0 && !IsInsideObject(*unit) && !unit->removed && unit->CoversHex(hex))
                return unit;
    return nullptr;
}

// Hands out bare pointers where most of the other queries hand out ids, so the list must not be
// kept beyond the life of the units.
void GMMRV_ARENA_SCENE::GetLivingFieldUnits(CDynamicArray<MRVUNIT*>& out) const
{
    out.RemoveAll();
    for (const ZPUID& unitId : Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (!unit->removed && !IsInsideObject(*unit) && unit->hp > 0 && !IsWall(*unit))
                out.Add(unit);
}

// Finds units of the active unit's side on the cells next to it. False means either that there are
// none or that the active unit or the map is missing.
bool GMMRV_ARENA_SCENE::GetAdjacentSideUnits(CDynamicArray<ZPUID>& out) const
{
    out.RemoveAll();
    const MRVUNIT* active = MRVUNIT::FromId(ActiveUnitId);
    const ZPHexmap* map = GetHexmap();
    if (!active || !map)
        return false;
    HexGrid grid;
    grid.Init({map->width, map->height, map->hexSize});
    for (const ZPUID& unitId : Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(unitId);
        // A unit whose own hp is gone still counts while its party has living members.
        if (!unit || unit == active || IsInsideObject(*unit) || !(unit->hp > 0 || CountAliveUnits(unit->partyMembers)))
            continue;
        // Both hexes are checked for negative values before the unsigned casts, so a unit without
        // a hex is not looked up as a cell.
        if (IsSide(*unit, active->side.GetText()) && unit->hex >= 0 && active->hex >= 0 &&
            grid.AreCellsNeighbours(uint32_t(active->hex), uint32_t(unit->hex)))
            out.Add(unitId);
    }
    return !out.IsEmpty();
}

// Enemy means a unit whose side name differs from the given one. The result is true even when
// nothing was found, so callers have to look at the list itself.
bool GMMRV_ARENA_SCENE::GetEnemyUnits(const char* sideName, CDynamicArray<ZPUID>& out, bool aliveOnly,
                                      bool skipWalls, MRVUNIT* attacker) const
{
    out.RemoveAll();
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || IsSide(*unit, sideName))
            continue;
        // Removal excludes a unit only in mode 1; in other modes a removed unit can still be
        // listed.
        if ((unit->mode == 1 && unit->removed) || (aliveOnly && unit->hp <= 0) || (skipWalls && IsWall(*unit)))
            continue;
        // The damage estimate comes last, so it is worked out only for units that passed the
        // cheaper tests.
        if (AttackerCanHurt(*unit, attacker))
            out.Add(unitId);
    }
    return true;
}

// Runs one fill around the centre and then checks each unit's hex against it, so the cost of the
// fill does not grow with the number of units. Health is not tested, so units without hp can be
// returned.
bool GMMRV_ARENA_SCENE::GetUnitsInRange(int32_t centre, const char* sideName, int32_t distance,
                                        CDynamicArray<ZPUID>& out, bool includeCentre, bool otherSides, bool ownSide,
                                        bool skipWalls, MRVUNIT* attacker) const
{
    out.RemoveAll();
    HexGraph* own = GetGraph();
    if (!sideName || !GetHexmap() || !own)
        return false;
    CDynamicArray<uint32_t> reached;
    // CollectFill keeps distances strictly below its limit, hence the extra 1: a distance of 2
    // gives limit 3 and keeps cells at 0, 1 and 2. A negative distance leaves the set empty and
    // the query returns false.
    if (distance >= 0)
        CollectFill(*own, centre, uint32_t(distance) + 1, HEXQUERY_IMPASSABLE_ONLY, reached);
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || !AttackerCanHurt(*unit, attacker) || (skipWalls && IsWall(*unit)))
            continue;
        // This leaves out any unit whose own hex is the centre, not just one particular unit.
        if (unit->hex == centre && !includeCentre)
            continue;
        const bool same = IsSide(*unit, sideName);
        // The two side switches are independent: with both set all sides pass, with neither set
        // nothing does.
        if ((!same && !otherSides) || (same && !ownSide) || unit->removed)
            continue;
        if (unit->hex >= 0 && reached.Find(uint32_t(unit->hex)) >= 0)
            out.Add(unitId);
    }
    return !out.IsEmpty();
}

void GMMRV_ARENA_SCENE::GetReachableHexes(int32_t hex, int32_t limit, CDynamicArray<uint32_t>& out) const
{
    GetHexesInRadius(hex, limit, out);
}

// Measures from the points the unit has left, unlike GetUnitReachHexes, which uses its full
// movement value. With 4 points left the limit passed on is 5.
void GMMRV_ARENA_SCENE::GetUnitMoveArea(MRVUNIT* unit, CDynamicArray<uint32_t>& out) const
{
    out.RemoveAll();
    if (!unit)
        return;
    // An ordered walk has no practical limit (10000 points).
    GetReachableHexes(unit->hex, unit->GetRemainingMovePoints() + 1, out);
}

// Gives the area for a full move, whatever the unit has already spent. The list stays empty for a
// missing unit, map or graph and for modes other than 0 and 1.
void GMMRV_ARENA_SCENE::GetUnitReachHexes(MRVUNIT* unit, CDynamicArray<uint32_t>& out) const
{
    out.RemoveAll();
    HexGraph* own = GetGraph();
    if (!unit || !GetHexmap() || !own || (unit->mode != 0 && unit->mode != 1))
        return;
    // The stats are refreshed first because the movement value read next comes from them.
    unit->UpdateStats();
    // Mode 0 and mode 1 read different movement values. A value of 3 becomes limit 4, which keeps
    // distances 0 to 3; a negative value adds nothing.
    const int32_t limit = unit->mode == 0 ? unit->stats.GetMovWM() : unit->stats.GetMov();
    if (limit >= 0)
        CollectFill(*own, unit->hex, uint32_t(limit) + 1, HEXQUERY_IMPASSABLE_ONLY, out);
}

// Joins the areas around living enemies that are not walls. With an attacker given, only enemies
// it can hurt take part.
bool GMMRV_ARENA_SCENE::GetEnemyReachHexes(const char* sideName, int32_t limit, MRVUNIT* attacker,
                                           CDynamicArray<uint32_t>& out) const
{
    out.RemoveAll();
    HexGraph* own = GetGraph();
    if (!GetHexmap() || !own)
        return false;
    CDynamicArray<ZPUID> enemies;
    GetEnemyUnits(sideName, enemies, true, true, attacker);
    CDynamicArray<uint32_t> fill;
    HexBitSet seen;
    // One bit for each graph cell makes the duplicate test cheap however many areas overlap.
    seen.Resize(own->grid.cellCount);
    for (const ZPUID& enemyId : enemies)
    {
        fill.RemoveAll();
        // The limit is handed over without the extra 1 used elsewhere, so here it is exclusive: a
        // limit of 3 keeps cells at distances 0 to 2.
        if (limit > 0)
            CollectFill(*own, MRVUNIT::FromId(enemyId)->hex, uint32_t(limit), 0, fill);
        // Each fill comes in cell order, but the joined list follows the order of the enemies and
        // is not sorted as a whole.
        for (uint32_t cell : fill)
            if (!seen.Test(cell))
            {
                seen.Set(cell);
                out.Add(cell);
            }
    }
    return !out.IsEmpty();
}

// Gathers the full move areas of units of other sides whose class is melee or rogue. Areas are
// simply appended, so a cell two of them can reach appears twice, unlike in GetEnemyReachHexes.
void GMMRV_ARENA_SCENE::GetEnemyMeleeReachHexes(MRVUNIT* unit, CDynamicArray<uint32_t>& out) const
{
    out.RemoveAll();
    if (!unit)
        return;
    CDynamicArray<uint32_t> reach;
    for (const ZPUID& otherId : Units)
    {
        MRVUNIT* other = MRVUNIT::FromId(otherId);
        if (!other || IsSide(*other, unit->side.GetText()) || !other->desc)
            continue;
        if (other->desc->unit_class != MRV_UNIT_CLASS_MELEE && other->desc->unit_class != MRV_UNIT_CLASS_ROGUE)
            continue;
        // GetUnitReachHexes clears its output first, so the same list can be reused for the next
        // unit.
        GetUnitReachHexes(other, reach);
        for (uint32_t cell : reach)
            out.Add(cell);
    }
}

// Lists the cells around the side's units that have cover points, leaving out the excluded unit. A
// unit with 0 cover points contributes nothing.
void GMMRV_ARENA_SCENE::GetAllyCells(const MRVUNIT* excluded, const char* sideName, CDynamicArray<uint32_t>& out) const
{
    out.RemoveAll();
    const ZPHexmap* map = GetHexmap();
    if (!map)
        return;
    HexGrid grid;
    grid.Init({map->width, map->height, map->hexSize});
    CDynamicArray<uint32_t> near;
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || unit == excluded || unit->GetCoverPoints() == 0 || !IsSide(*unit, sideName) || unit->hex < 0)
            continue;
        near.RemoveAll();
        grid.GetNeighbours(uint32_t(unit->hex), near);
        for (uint32_t cell : near)
            out.Add(cell);
    }
    // Neighbouring allies share cells, so the list is rebuilt with each cell once, in order of
    // first appearance.
    CDynamicArray<uint32_t> unique;
    for (uint32_t cell : out)
        AddUnique(unique, cell);
    out = unique;
}

// Fills the facts in a fixed order: centre, fog, blocked flag, unit, cell object, banners. The
// first unit or object found ends the search, so a banner is reported only on a hex where neither
// was.
bool GMMRV_ARENA_SCENE::GetHexInfo(int32_t hex, bool shownOnly, MRVHEXINFO& out) const
{
    out = MRVHEXINFO();
    out.hex = hex;
    const ZPHexmap* map = GetHexmap();
    if (hex == -1 || !map)
        return false;
    // A hex beyond the cells reads as the default cell, at the origin.
    const bool inside = hex >= 0 && uint32_t(hex) < map->GetCellCount();
    if (inside)
        for (int k = 0; k < 3; ++k)
            out.centre[k] = map->GetCell(uint32_t(hex)).center[k];
    // A fogged cell stops here with false, yet the hex and its centre are already filled in.
    if (inside && map->GetCell(uint32_t(hex)).fog != 0)
        return false;
    const HexGraph* own = GetGraph();
    // The node count is checked before the node is read; without a graph the hex reads as not
    // blocked.
    out.blocked = own && hex >= 0 && uint32_t(hex) < own->GetNodes().GetCount() &&
                  (own->GetNode(uint32_t(hex)).flags & (HEXNODE_IMPASSABLE | HEXNODE_OCCUPIED)) != 0;
    for (const ZPUID& unitId : Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(unitId);
        // Removed units are passed over only off the world map; on it they still occupy their hex.
        if (!unit || IsInsideObject(*unit) || (!IsWorldMap && unit->removed) || !unit->CoversHex(hex))
            continue;
        out.occupied = true;
        // With shownOnly set, a unit whose scene is released still marks the hex occupied but is
        // not named. The search then goes on to the object and the banners.
        if (!shownOnly || !unit->sceneReleased)
        {
            out.unitId = unitId;
            return true;
        }
        // Only the first unit covering the hex is considered, even when it may not be named.
        break;
    }
    if (hex >= 0 && uint32_t(hex) < map->GetCellCount() && map->GetCellObject(uint32_t(hex)))
    {
        // The object of the cell, or of the owner cell a covered cell
        // belongs to, as the map finds it.
        const ZPHexCell& own = map->GetCell(uint32_t(hex));
        const bool covered = own.objectType == -1 && own.ownerCell >= 0 && map->IsInside(uint32_t(own.ownerCell));
        out.objectId = map->GetCell(covered ? uint32_t(own.ownerCell) : uint32_t(hex)).mapObject;
        return true;
    }
    // The banner's id goes into the same field as a unit's id. The player's banner wins if both
    // stand on the hex.
    if (PlayerBanner && PlayerBanner->hex == hex)
        out.unitId = PlayerBanner->id;
    else if (EnemyBanner && EnemyBanner->hex == hex)
        out.unitId = EnemyBanner->id;
    return true;
}

bool GMMRV_ARENA_SCENE::GetHexInfoAtCursor(bool shownOnly, MRVHEXINFO& out) const
{
    return GetHexInfo(GetHexUnderCursor(), shownOnly, out);
}

// A missing map or a hex outside it yields the origin, which callers cannot tell from a real cell
// centre lying there.
Vector3 GMMRV_ARENA_SCENE::GetHexCenter(int32_t hex) const
{
    const ZPHexmap* map = GetHexmap();
    // The product is taken in 64 bits so that a large width times height cannot wrap.
    if (!map || hex < 0 || uint64_t(hex) >= uint64_t(map->width) * map->height)
        return Vector3(0.0f, 0.0f, 0.0f);
    HexGrid grid;
    grid.Init({map->width, map->height, map->hexSize});
    return HexCellCenter(grid, uint32_t(hex));
}

bool GMMRV_ARENA_SCENE::IsHexFree(int32_t hex) const
{
    const HexGraph* own = GetGraph();
    // Without a map or a graph no hex is free, the opposite of the default for a hex beyond the
    // graph.
    if (hex == -1 || !GetHexmap() || !own)
        return false;
    // A hex beyond the graph reads as the default node: free.
    const HexGraphNode& node =
        hex >= 0 && uint32_t(hex) < own->GetNodes().GetCount() ? own->GetNode(uint32_t(hex)) : DefaultHexGraphNode();
    return (node.flags & (HEXNODE_IMPASSABLE | HEXNODE_OCCUPIED)) == 0;
}

// The bound is inclusive: a path of length 3 is near, one of length 4 is not.
bool GMMRV_ARENA_SCENE::IsHexNearActiveUnit(int32_t hex) const
{
    MRVUNIT* active = MRVUNIT::FromId(ActiveUnitId);
    if (!active)
        return false;
    // No path (-1) reads as the largest length: too far.
    return uint32_t(active->GetPathLength(hex)) <= 3u;
}

bool GMMRV_ARENA_SCENE::IsHexInAttackZone(int32_t hex, int32_t kind) const
{
    SceneGame* game = GetSceneGame();
    if (!game)
        return false;
    // Kind 3 accepts a hex that lies in either the melee or the range zone; an unknown kind is in
    // no zone.
    switch (kind)
    {
    case 0: return game->IsHexInZone("sn_melee", hex);
    case 1: return game->IsHexInZone("sn_magic", hex);
    case 2: return game->IsHexInZone("sn_range", hex);
    case 3: return game->IsHexInZone("sn_melee", hex) || game->IsHexInZone("sn_range", hex);
    default: return false;
    }
}

// Looks at the cells around the target and picks the one whose direction from the source is
// closest to the direction of the target itself. Returns -1 when the input is unusable or no cell
// qualifies.
int32_t GMMRV_ARENA_SCENE::FindPushHex(const MRVUNIT* source, const MRVUNIT* target) const
{
    const ZPHexmap* map = GetHexmap();
    if (!map || !source || !target || target->hex < 0 || uint32_t(target->hex) >= map->GetCellCount())
        return -1;
    const int32_t width = int32_t(map->width), height = int32_t(map->height);
    // Cells are numbered row by row: with a width of 10, hex 23 is column 3, row 2.
    const int32_t column = target->hex % width, row = target->hex / width;
    // The source's world position is used, not the centre of its hex, so the result can depend on
    // where exactly it stands.
    const Vector3 from(source->position[0], source->position[1], source->position[2]);
    const Vector3 targetCentre = GetHexCenter(target->hex);
    const Vector3 toTarget(from.x - targetCentre.x, from.y - targetCentre.y, from.z - targetCentre.z);
    const float targetLength = std::sqrt(toTarget.x * toTarget.x + toTarget.y * toTarget.y + toTarget.z * toTarget.z);
    // Starting at 0 means a cell at a right angle or more to the target's direction cannot be
    // chosen.
    float best = 0.0f;
    int32_t found = -1;
    // Walks the block of 3 by 3 columns and rows around the target, without the target and without
    // cells off the map.
    for (int32_t dc = -1; dc <= 1; ++dc)
        for (int32_t dr = -1; dr <= 1; ++dr)
        {
            const int32_t c = column + dc, r = row + dr;
            if ((dc == 0 && dr == 0) || c < 0 || r < 0 || c >= width || r >= height)
                continue;
            const int32_t cell = r * width + c;
            const Vector3 centre = GetHexCenter(cell);
            const Vector3 toCell(from.x - centre.x, from.y - centre.y, from.z - centre.z);
            const float cellLength = std::sqrt(toCell.x * toCell.x + toCell.y * toCell.y + toCell.z * toCell.z);
            // A source standing on the cell (or on the target) gives no
            // direction: the cell is passed over, never chosen through NaN.
            if (cellLength == 0.0f || targetLength == 0.0f)
                continue;
            // Both vectors point back to the source, so their cosine equals that of the forward
            // directions: 1 for the same line, 0 for a right angle.
            const float cosine =
                (toCell.x * toTarget.x + toCell.y * toTarget.y + toCell.z * toTarget.z) / (cellLength * targetLength);
            // The strict comparison keeps the earlier cell on a tie, and lower columns are tried
            // first.
            if (cosine > best)
            {
                best = cosine;
                found = cell;
            }
        }
    return found;
}

// Has two sources of truth. The hiddenCells list decides when the scene has a hexmap or the list
// is filled, unless sideFogByHand is set; otherwise the view sources of the player's side decide.
bool GMMRV_ARENA_SCENE::IsHexHidden(int32_t hex) const
{
    if ((hexmap || !hiddenCells.IsEmpty()) && !sideFogByHand)
    {
        // Comparing in 64 bits keeps a hex of -1 from matching cell 4294967295.
        for (uint32_t cell : hiddenCells)
            if (int64_t(cell) == hex)
                return true;
        return false;
    }
    const ZPHexmap* map = GetHexmap();
    SceneGame* game = GetSceneGame();
    // Without a map or a game nothing is hidden.
    if (!map || !game || map->fogOff)
        return false;
    const MRV_PLAYSIDE* player = game->GetPlayerPlayside();
    // With fog in force but no player side, every hex counts as hidden.
    return !player || !SideSeesHex(*player, hex);
}

// Sides with playerType 0 do not count. With the fog off this returns false, as IsHexHidden does,
// so neither result is simply the reverse of the other.
bool GMMRV_ARENA_SCENE::IsHexSeenByHumanSide(int32_t hex) const
{
    const ZPHexmap* map = GetHexmap();
    if (!map || map->fogOff)
        return false;
    for (uint32_t i = 0; i < Sides.GetCount(); ++i)
        if (const MRV_PLAYSIDE* side = Sides.Get(i); side->playerType != 0 && SideSeesHex(*side, hex))
            return true;
    return false;
}

bool GMMRV_ARENA_SCENE::SideSeesHex(const MRV_PLAYSIDE& side, int32_t hex) const
{
    const ZPHexmap* map = GetHexmap();
    if (!map || hex < 0)
        return false;
    HexGrid grid;
    grid.Init({map->width, map->height, map->hexSize});
    // A source with a negative hex or radius is skipped, because the unsigned casts would turn it
    // into an enormous value.
    for (const MRVVIEWSOURCE& source : side.viewSources)
        if (source.hex >= 0 && source.radius >= 0 &&
            grid.IsCellWithinRadius(uint32_t(source.hex), uint32_t(hex), uint32_t(source.radius)))
            return true;
    return false;
}

// Units the game calls local are not out of sight, whatever the fog says, and neither is an id
// that resolves to nothing.
bool GMMRV_ARENA_SCENE::IsUnitOutOfSight(const ZPUID& unitId) const
{
    const MRVUNIT* unit = MRVUNIT::FromId(unitId);
    SceneGame* game = GetSceneGame();
    if (!unit || (game && game->IsLocalUnit(unitId)))
        return false;
    return IsHexHidden(unit->hex);
}

// Reads the fog value stored in the map cell rather than any side's view sources, so it can differ
// from IsUnitOutOfSight. A unit off the map counts as explored.
bool GMMRV_ARENA_SCENE::IsUnitInUnexploredHex(const ZPUID& unitId) const
{
    const MRVUNIT* unit = MRVUNIT::FromId(unitId);
    const ZPHexmap* map = GetHexmap();
    return unit && unit->hex >= 0 && map && uint32_t(unit->hex) < map->GetCellCount() &&
           map->GetCell(uint32_t(unit->hex)).fog != 0;
}

// Brings the fade of each unit in line with the fog: hidden units fade out, the others are loaded,
// placed and faded in.
void GMMRV_ARENA_SCENE::UpdateUnitsInFog()
{
    SceneGame* game = GetSceneGame();
    // Without a game the scene is treated as the world map, so the update still runs.
    const int32_t gameMode = game ? int32_t(game->GetGameMode()) : int32_t(MRV_GAME_MODE_WORLD_MAP);
    const ZPHexmap* map = GetHexmap();
    if ((gameMode != MRV_GAME_MODE_WORLD_MAP && gameMode != MRV_GAME_MODE_START_BATTLE) || !map)
        return;
    bool changed = false;
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        // A unit in the middle of a fade is left alone, so the fade is not restarted; a later call
        // picks it up.
        if (!unit || IsInsideObject(*unit) || unit->fadeMode != 0)
            continue;
        bool hidden = UseSideFog ? IsHexHidden(unit->hex) : IsUnitInUnexploredHex(unitId);
        // A unit whose top action is ordered stays visible while it moves through fog.
        if (unit->TopActionFlags() & MRV_STATE_ORDERED)
            hidden = false;
        if (!ShowUnitsInFog && hidden)
        {
            // A unit flagged as shown in fog is left as it is: not faded out, and not sent through
            // the showing branch either.
            if ((unit->flagWord & MRV_UNIT_FLAG_SHOWN_IN_FOG) == 0)
            {
                unit->FadeTo(true, 0, ArenaSceneSettings::UnitFadeInFogTime, true);
                changed = true;
            }
        }
        else if (!unit->IsInTown())
        {
            // A released scene has to be loaded before the position update and the fade, which
            // need something to act on.
            if (unit->sceneReleased)
                unit->LoadScene(SceneGroupId, false, false);
            unit->UpdateScenePosition();
            unit->FadeTo(false, 0, ArenaSceneSettings::UnitFadeInFogTime, false);
            changed = true;
        }
    }
    // The minimap is told once after the whole pass, not for each unit.
    if (changed && game)
        game->OnNotify("UpdateMinimapNextFrame");
}

// Busy means a running effect or open attacker records; action states are not looked at, which is
// what IsSceneCalm adds.
bool GMMRV_ARENA_SCENE::IsAnyUnitBusy() const
{
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || IsInsideObject(*unit) || (!IsWorldMap && unit->removed))
            continue;
        if (unit->HasRunningFx(true) || !unit->attackerRecords.empty())
            return true;
    }
    return false;
}

// The strict form also waits for attacker records and, on the world map, for pending heals. The
// loose form drops both and accepts two more states.
bool GMMRV_ARENA_SCENE::IsSceneCalm(bool loose) const
{
    for (const ZPUID& unitId : Units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || IsInsideObject(*unit))
            continue;
        // This stands before the test for removed units, so off the world map a removed unit with
        // attacker records still keeps the strict form from being calm.
        if (!loose && !unit->attackerRecords.empty())
            return false;
        if (IsWorldMap && !loose && unit->pendingHeals != 0)
            return false;
        if (!IsWorldMap && unit->removed)
            continue;
        if (unit->HasRunningFx(true))
            return false;
        // A unit without action states is at rest, so its state is not asked for.
        if (unit->actionStates.IsEmpty())
            continue;
        const int32_t type = unit->GetState();
        // These states count as rest in both forms. State 23, by contrast, gives false in the
        // strict form and is passed over in the loose one.
        if (type == 0 || type == 10 || type == 11 || type == 13)
            continue;
        if (loose && (type == 23 || type == 26))
            continue;
        return false;
    }
    return true;
}

// Either banner alone can forbid the skills; a missing banner or one without a description forbids
// nothing.
bool GMMRV_ARENA_SCENE::AreActiveSkillsAllowed() const
{
    for (const ArenaBanner* banner : {PlayerBanner.get(), EnemyBanner.get()})
        if (banner && banner->desc && banner->desc->block_active_skills)
            return false;
    return true;
}

// Follows the same rule as AreActiveSkillsAllowed, with the banners' inventory switch.
bool GMMRV_ARENA_SCENE::IsInventoryAllowed() const
{
    for (const ArenaBanner* banner : {PlayerBanner.get(), EnemyBanner.get()})
        if (banner && banner->desc && banner->desc->block_inventory)
            return false;
    return true;
}

// Follows the same rule again for voices, so both banners have to permit them.
bool GMMRV_ARENA_SCENE::AreUnitVoicesAllowed() const
{
    for (const ArenaBanner* banner : {PlayerBanner.get(), EnemyBanner.get()})
        if (banner && banner->desc && banner->desc->block_units_voices)
            return false;
    return true;
}

// Slot 0 belongs to the player's banner and slot 1 to the enemy's; any other banner is ignored.
// Flags are only set here, so a moved banner leaves its old cell marked until ClearBannerCellFlags
// runs.
void GMMRV_ARENA_SCENE::SetBannerCellFlag(int32_t hex, const ArenaBanner* banner)
{
    if (!banner || hex < 0 || uint32_t(hex) >= ArenaCells.GetCount())
        return;
    if (banner == PlayerBanner.get())
        ArenaCells[uint32_t(hex)].banner[0] = 1;
    else if (banner == EnemyBanner.get())
        ArenaCells[uint32_t(hex)].banner[1] = 1;
}

void GMMRV_ARENA_SCENE::ClearBannerCellFlags()
{
    // Both slots are cleared on all cells, so the flags of both banners must be set again
    // afterwards.
    for (MRVARENACELL& cell : ArenaCells)
        cell.banner[0] = cell.banner[1] = 0;
}
