// The melee unit task: ranks (enemy, attack hex) pairs, walks to the chosen
// hex with a walking child, orders the attack and waits for it.

#include "game/ai/gmMRVArenaTasks.h"
#include "game/ai/gmMRVIndexLists.h"
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_states.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_log.h"

#include <strings.h>
#include <vector>

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_PROCESS_ARENA_MELEE_UNIT> s_meleeUnitRegistrar(
    "MRVLOGICNODE_PROCESS_ARENA_MELEE_UNIT", LOGIC_RANK_PROCESS_ARENA_MELEE_UNIT);

GMMRV_ARENA_SCENE* MeleeArena()
{
    ArenaOpponentCore* core = GetArenaOpponentCore();
    return core ? core->GetArena() : nullptr;
}

// An empty path passes, since it has no cell that could fail the test.
bool PathAvoids(const CDynamicArray<uint32_t>& path, const CDynamicArray<uint8_t>& hazardBits)
{
    for (uint32_t cell : path)
        if (!IsSafeCell(hazardBits, cell))
            return false;
    return true;
}

// Bundles what EvaluateAttackCell needs for one acting unit. The reference members point at
// objects held by ChooseMeleeTarget or ChooseWallToBreak, so a MeleeSearch must not outlive that
// call. Both callers initialise it by position, so reordering fields here means reordering them
// there.
struct MeleeSearch
{
    MRVUNIT& unit;
    HexGraph& graph;
    const CDynamicArray<uint8_t>& hazardBits;
    const CDynamicArray<uint32_t>& interception;
    const CDynamicArray<uint32_t>& reachable;
    int32_t moveLeft;
    int32_t fullMove;
    // The walks to the reachable cells, kept while no danger cell is
    // blocked (a released one could change them from one attack cell to the
    // next): 0 not searched, 1 found, 2 none.
    bool keepWalks = false;
    std::vector<CDynamicArray<uint32_t>> walks = {};
    std::vector<uint8_t> walkState = {};
};

// The walk from the unit's hex to the k-th reachable cell; false when none.
bool WalkTo(MeleeSearch& s, uint32_t k, CDynamicArray<uint32_t>& out)
{
    const uint32_t d = s.reachable[k];
    // ChooseWallToBreak never sets keepWalks, so its walks are searched afresh each time, as are
    // those of ChooseMeleeTarget while danger cells are blocked.
    if (!s.keepWalks)
        return s.graph.FindPath(out, uint32_t(s.unit.hex), d, false, 0);
    // The cache is sized on first use with one slot per entry of reachable. The index k is a
    // position in that list, not a cell number, so the list must not change while the cache is in
    // use.
    if (s.walkState.size() != s.reachable.GetCount())
    {
        s.walkState.assign(s.reachable.GetCount(), 0);
        s.walks.assign(s.reachable.GetCount(), CDynamicArray<uint32_t>());
    }
    // A failed search is remembered too, so an unreachable cell costs one search and not one per
    // attack cell.
    if (s.walkState[k] == 0)
        s.walkState[k] = s.graph.FindPath(s.walks[k], uint32_t(s.unit.hex), d, false, 0) ? 1 : 2;
    if (s.walkState[k] != 1)
        return false;
    out = s.walks[k];
    return true;
}

// Grades one attack cell c for one enemy, lower being better. If c is within the movement left,
// walking there is the single offer. Otherwise each reachable cell d that does not lengthen the
// walk to c is offered as a stopping place. The grades put an approach from a safe d to a safe c
// (2 or 3) behind an attack from a safe c now (0 or 1), but ahead of an attack from a dangerous c
// now (4 or 5).
void EvaluateAttackCell(MeleeSearch& s, uint32_t c, MRVUNIT& enemy, uint32_t summons,
                        const CDynamicArray<uint32_t>& pathToC, MeleeChoice& best)
{
    const bool cSafe = IsSafeCell(s.hazardBits, c);
    // The path leaves out the start hex, so its length is the number of cells to step on, and 0
    // when the unit already stands at c.
    if (int32_t(pathToC.GetCount()) <= s.moveLeft)
    {
        const bool zone = IsHexInClassZone(s.unit, int32_t(c));
        const uint32_t grade = cSafe ? (zone ? 0 : 1) : (zone ? 4 : 5);
        OfferMeleeChoice(best, grade, InterceptionValue(c, s.interception, s.graph.grid), summons,
                         pathToC.GetCount(), &enemy, pathToC);
        return;
    }
    for (uint32_t k = 0; k < s.reachable.GetCount(); ++k)
    {
        const uint32_t d = s.reachable[k];
        CDynamicArray<uint32_t> p;
        if (!WalkTo(s, k, p) || int32_t(p.GetCount()) > s.moveLeft)
            continue;
        // A unit with its full movement may not pick standing still as its approach. One that has
        // already spent some of it may stop where it is.
        if (d == uint32_t(s.unit.hex) && s.moveLeft == s.fullMove)
            continue;
        // A cell whose straight distance to c exceeds what is left of the
        // direct walk is a detour without searching its path.
        if (p.GetCount() > pathToC.GetCount() ||
            !s.graph.grid.IsCellWithinRadius(d, c, pathToC.GetCount() - p.GetCount()))
            continue;
        CDynamicArray<uint32_t> q;
        // Example: c is 7 steps away and 3 moves are left. A cell d reached in 3 steps counts only
        // if the rest takes at most 4; with 5 the total of 8 exceeds 7 and d is dropped.
        if (!s.graph.FindPath(q, d, c, false, 0) || q.GetCount() + p.GetCount() > pathToC.GetCount())
            continue;
        const bool routeSafe = PathAvoids(q, s.hazardBits);
        uint32_t grade;
        // Stopping on a dangerous cell ranks last, with 8 or 9, however good the rest of the route
        // is. From a safe d, a safe c gives 2 over a clear route and 3 if the route crosses a
        // hazard.
        if (!IsSafeCell(s.hazardBits, d))
            grade = cSafe ? 8 : 9;
        else if (cSafe)
            grade = routeSafe ? 2 : 3;
        else
            grade = routeSafe ? 6 : 7;
        // Interception is taken at d, where the unit will stand after this walk. The walk value is
        // the distance still to go from d, so among equal offers the stop nearest to c wins. Only
        // the part up to d is stored as the path.
        OfferMeleeChoice(best, grade, InterceptionValue(d, s.interception, s.graph.grid), summons, q.GetCount(),
                         &enemy, p);
    }
}
} // namespace

// Compares field by field: lower grade, then higher interception, then more summons, then shorter
// walk. A later field counts only when the earlier ones are equal, so grade 1 with interception 0
// beats grade 2 with interception 9. On a full tie the earlier offer stays, which makes the order
// of enemies and cells matter.
bool OfferMeleeChoice(MeleeChoice& best, uint32_t grade, uint32_t interception, uint32_t summons, uint32_t walk,
                      MRVUNIT* target, const CDynamicArray<uint32_t>& path)
{
    bool better;
    if (grade != best.grade)
        better = grade < best.grade;
    else if (interception != best.interception)
        better = interception > best.interception;
    else if (summons != best.summons)
        better = summons > best.summons;
    else
        better = walk < best.walk;
    if (!better)
        return false;
    best.grade = grade;
    best.interception = interception;
    best.summons = summons;
    best.walk = walk;
    best.target = target;
    best.path = path;
    return true;
}

// Collects the cells next to the enemy's footprint, each once and without the footprint itself.
// Occupied cells are not filtered out here; the caller's path search decides which ones can be
// reached.
void AttackRing(const MRVUNIT& enemy, const HexGrid& grid, CDynamicArray<uint32_t>& outCells)
{
    outCells.RemoveAll();
    CDynamicArray<uint32_t> footprint;
    enemy.GetCellsAt(enemy.hex, footprint);
    // Without this a unit whose footprint comes back empty would get no ring and could not be
    // attacked.
    if (footprint.IsEmpty() && enemy.hex >= 0)
        footprint.Add(uint32_t(enemy.hex));
    for (uint32_t cell : footprint)
        for (uint32_t dir = 0; dir < 6; ++dir)
        {
            const uint32_t n = grid.GetNeighbour(cell, dir);
            if (n < grid.cellCount && outCells.Find(n) < 0 && footprint.Find(n) < 0)
                outCells.Add(n);
        }
}

// Lists, in ascending cell order, the cells whose graph distance fits the movement left. The flood
// replaces the distances of any earlier one on the same graph, so read those before calling this.
void ReachableCells(MRVUNIT& unit, HexGraph& graph, CDynamicArray<uint32_t>& outCells)
{
    outCells.RemoveAll();
    if (unit.hex < 0)
        return;
    const int32_t moveLeft = ArenaMoveLeft(unit);
    graph.FloodFill(uint32_t(unit.hex), HEX_NO_CELL, HEX_NO_LIMIT, 0);
    for (uint32_t cell = 0; cell < graph.grid.cellCount; ++cell)
    {
        const uint32_t distance = graph.GetDistance(cell);
        // The comparison is done in a signed type. As unsigned, a negative moveLeft would become a
        // huge limit and let in every cell the flood reached.
        if (distance != HEX_UNREACHED && int64_t(distance) <= moveLeft)
            outCells.Add(cell);
    }
}

// Counts for each cell how many open lanes cross it, a lane being the route from an enemy melee
// unit to a ranged ally. ChooseMeleeTarget uses this to favour cells that stand in the way of such
// enemies. For a unit without coverPoints the map stays empty, and InterceptionValue then gives 0
// for every cell.
void BuildInterceptionMap(HexGraph& graph, MRVUNIT& unit, CDynamicArray<uint32_t>& outMap)
{
    outMap.RemoveAll();
    GMMRV_ARENA_SCENE* arena = MeleeArena();
    if (!arena || unit.coverPoints == 0)
        return;
    CDynamicArray<uint32_t> proteges, threats, guarded;
    for (const ZPUID& id : arena->GetUnits())
    {
        MRVUNIT* other = MRVUNIT::FromId(id);
        if (!other || other == &unit || !IsFieldUnit(*other) || !other->desc)
            continue;
        const bool ranged = IsRangedUnit(*other);
        if (strcasecmp(other->side.GetText(), unit.side.GetText()) == 0)
        {
            if (ranged)
                proteges.Add(uint32_t(other->hex));
            else if (other->coverPoints > 0)
            {
                // An allied melee unit with cover points already guards its hex and the six around
                // it, so lanes through those cells earn nothing. Neighbours off the grid may enter
                // this list because it is only searched, never used as an index.
                guarded.Add(uint32_t(other->hex));
                for (uint32_t dir = 0; dir < 6; ++dir)
                    guarded.Add(graph.grid.GetNeighbour(uint32_t(other->hex), dir));
            }
        }
        else if (!ranged)
            threats.Add(uint32_t(other->hex));
    }
    for (uint32_t i = 0; i < graph.grid.cellCount; ++i)
        outMap.Add(0);
    for (uint32_t e : threats)
    {
        // One flood from e serves all ranged allies, as GetStepBack leads from each of them back
        // to e. It has to be repeated for each threat because a flood replaces the previous one.
        graph.FloodFill(e, HEX_NO_CELL, HEX_NO_LIMIT, HEXQUERY_IMPASSABLE_ONLY);
        bool anyOpen = false;
        for (uint32_t r : proteges)
        {
            const uint32_t distance = graph.GetDistance(r);
            if (distance == HEX_UNREACHED || distance == 0)
                continue;
            CDynamicArray<uint32_t> lane;
            // The lane begins one step before r and ends before e, so it holds only the cells
            // between them. If r stands next to e the lane is empty but still open, and only the
            // hex of e gains.
            uint32_t cell = graph.GetStepBack(r);
            bool open = true;
            // The guard limits the steps to the number of cells, so a chain that never meets e
            // still ends. The test after the loop then drops that lane.
            for (uint32_t guard = 0; cell != e && guard < graph.grid.cellCount; ++guard)
            {
                if (cell >= graph.grid.cellCount || guarded.Find(cell) >= 0)
                {
                    open = false;
                    break;
                }
                lane.Add(cell);
                cell = graph.GetStepBack(cell);
            }
            if (!open || cell != e)
                continue;
            anyOpen = true;
            // Lanes add up: a cell shared by the lanes to two allies gets 2 from this enemy, while
            // the enemy's own hex gets 1 however many of its lanes are open.
            for (uint32_t c : lane)
                ++outMap[c];
        }
        if (anyOpen)
            ++outMap[e];
    }
}

// Adds the values of the cell and its neighbours, the same area that BuildInterceptionMap treats
// as guarded by a melee unit. A cell with 2 and two neighbours with 1 each gives 4.
uint32_t InterceptionValue(uint32_t cell, const CDynamicArray<uint32_t>& map, const HexGrid& grid)
{
    if (map.IsEmpty() || cell >= map.GetCount())
        return 0;
    uint32_t value = map[cell];
    for (uint32_t dir = 0; dir < 6; ++dir)
    {
        const uint32_t n = grid.GetNeighbour(cell, dir);
        if (n < map.GetCount())
            value += map[n];
    }
    return value;
}

// Offers the ring cells of each candidate to EvaluateAttackCell and returns the enemy of the best
// offer. A target with an empty outPath means attacking from where the unit stands. When null is
// returned, outPath is left untouched.
MRVUNIT* ChooseMeleeTarget(MRVUNIT& unit, const CDynamicArray<ZPUID>& candidates,
                           const CDynamicArray<uint8_t>& hazardBits, const CDynamicArray<uint32_t>& hazards,
                           bool blockDanger, CDynamicArray<uint32_t>& outPath)
{
    GMMRV_ARENA_SCENE* arena = MeleeArena();
    HexGraph* graph = arena ? arena->GetGraph() : nullptr;
    if (!graph || unit.hex < 0)
        return nullptr;
    const bool ownSafe = IsSafeCell(hazardBits, uint32_t(unit.hex));
    // Must exist before the flood and the path searches below, so that they already run with the
    // danger cells blocked.
    BlockedDangerCells blocks(unit, hazards, blockDanger);
    CDynamicArray<uint32_t> footprint, interception, reachable;
    unit.GetCellsAt(unit.hex, footprint);
    if (footprint.IsEmpty())
        footprint.Add(uint32_t(unit.hex));
    BuildInterceptionMap(*graph, unit, interception);
    ReachableCells(unit, *graph, reachable);
    MeleeSearch search{unit, *graph, hazardBits, interception, reachable, ArenaMoveLeft(unit), ArenaFullMove(unit)};
    search.keepWalks = blocks.IsEmpty();
    MeleeChoice best;
    for (const ZPUID& id : candidates)
    {
        MRVUNIT* enemy = MRVUNIT::FromId(id);
        if (!enemy || enemy->hex < 0)
            continue;
        CDynamicArray<uint32_t> released;
        // A unit that already stands in danger beside this enemy may use the blocked cells around
        // it. They are opened for the whole ring and closed again after it, so the next enemy is
        // judged with the same blocks.
        if (!ownSafe && graph->grid.AreCellsNeighbours(uint32_t(unit.hex), uint32_t(enemy->hex)))
            for (uint32_t dir = 0; dir < 6; ++dir)
            {
                const uint32_t n = graph->grid.GetNeighbour(uint32_t(enemy->hex), dir);
                if (blocks.Blocked(n))
                {
                    blocks.Release(n);
                    released.Add(n);
                }
            }
        const uint32_t summons = CountSummonsOf(*arena, *enemy);
        CDynamicArray<uint32_t> ring;
        AttackRing(*enemy, graph->grid, ring);
        for (uint32_t c : ring)
        {
            // A blocked attack cell is opened only for its own test. It must stay open until
            // EvaluateAttackCell returns, since that searches routes to c as well. Cells listed in
            // released are left alone here, or they would be closed too early.
            const bool wasBlocked = blocks.Blocked(c) && released.Find(c) < 0;
            if (wasBlocked)
                blocks.Release(c);
            CDynamicArray<uint32_t> pathToC;
            // A cell the unit already covers needs no search: pathToC stays empty and counts as a
            // walk of 0 steps.
            const bool own = footprint.Find(c) >= 0;
            if (own || graph->FindPath(pathToC, uint32_t(unit.hex), c, false, 0))
                EvaluateAttackCell(search, c, *enemy, summons, pathToC, best);
            if (wasBlocked)
                blocks.Block(c);
        }
        for (uint32_t cell : released)
            blocks.Block(cell);
    }
    if (best.target)
        outPath = best.path;
    return best.target;
}

// Enemy walls are opened for the length of the call at a price in movement, and routes are
// searched to the hexes around each other enemy. The first wall on a route is offered as a target,
// with the cell before it as attack cell. No interception map or summons count is used here.
MRVUNIT* ChooseWallToBreak(MRVUNIT& unit, const CDynamicArray<uint8_t>& hazardBits, CDynamicArray<uint32_t>& outPath)
{
    GMMRV_ARENA_SCENE* arena = MeleeArena();
    HexGraph* graph = arena ? arena->GetGraph() : nullptr;
    if (!graph || unit.hex < 0)
        return nullptr;
    const uint32_t fullMove = uint32_t(ArenaFullMove(unit));
    CDynamicArray<MRVUNIT*> walls, enemies;
    for (const ZPUID& id : arena->GetUnits())
    {
        MRVUNIT* t = MRVUNIT::FromId(id);
        if (!t || !IsFieldUnit(*t) || strcasecmp(t->side.GetText(), unit.side.GetText()) == 0)
            continue;
        const int32_t damage = EstimateArenaDamage(unit, *t);
        // Leaves out walls the unit cannot hurt and keeps the division below from dividing by
        // zero.
        if (damage <= 0)
            continue;
        if (t->desc && t->desc->wall)
        {
            walls.Add(t);
            graph->ClearCellFlags(uint32_t(t->hex), HEXNODE_OCCUPIED);
            // A wall with 30 hp, taking 10 damage from a unit with a full move of 4, costs 30 * 4
            // / 10 = 12: one full move for each of the three hits needed. A cheaper way round is
            // therefore preferred.
            graph->SetCellCost(uint32_t(t->hex), uint32_t(t->hp) * fullMove / uint32_t(damage));
        }
        else
            enemies.Add(t);
    }
    CDynamicArray<uint32_t> reachable, noMap;
    ReachableCells(unit, *graph, reachable);
    MeleeSearch search{unit, *graph, hazardBits, noMap, reachable, ArenaMoveLeft(unit), ArenaFullMove(unit)};
    MeleeChoice best;
    for (MRVUNIT* e : enemies)
        for (uint32_t dir = 0; dir < 6; ++dir)
        {
            const uint32_t n = graph->grid.GetNeighbour(uint32_t(e->hex), dir);
            CDynamicArray<uint32_t> q;
            if (n >= graph->grid.cellCount || !graph->FindPath(q, uint32_t(unit.hex), n, false, 0))
                continue;
            // Only the first wall counts, because the ones behind it cannot be reached until it
            // falls. With the wall at q[2] the walk is q[0], q[1] and the attack cell is q[1]; at
            // q[0] the walk is empty and the unit attacks from its own hex.
            for (uint32_t i = 0; i < q.GetCount(); ++i)
            {
                MRVUNIT* wall = nullptr;
                for (MRVUNIT* w : walls)
                    if (uint32_t(w->hex) == q[i])
                        wall = w;
                if (!wall)
                    continue;
                CDynamicArray<uint32_t> cut;
                cut.AssignRange(q.GetData(), q.GetData() + i);
                const uint32_t c = cut.IsEmpty() ? uint32_t(unit.hex) : cut[cut.GetCount() - 1];
                EvaluateAttackCell(search, c, *wall, 0, cut, best);
                break;
            }
        }
    // Do not return between the opening of the walls and this point, or they would stay walkable
    // and priced for later searches. The reset sets the cost of every cell to 0, not just that of
    // the walls.
    for (uint32_t cell = 0; cell < graph->grid.cellCount; ++cell)
        graph->SetCellCost(cell, 0);
    for (MRVUNIT* w : walls)
        graph->AddCellFlags(uint32_t(w->hex), HEXNODE_OCCUPIED);
    if (best.target)
        outPath = best.path;
    return best.target;
}

// The plain move goes to the area hex from which the nearest enemy (by
// graph distance from the unit, list order on ties) is closest, the first
// such hex in area order; it is only made when some enemy can be reached
// and attacked within the movement left, else the unit stays.
void FallbackMeleeMove(MRVUNIT& unit, const CDynamicArray<uint32_t>& hazards, bool blockDanger,
                       CDynamicArray<uint32_t>& outPath)
{
    outPath.RemoveAll();
    GMMRV_ARENA_SCENE* arena = MeleeArena();
    HexGraph* graph = arena ? arena->GetGraph() : nullptr;
    if (!graph || unit.hex < 0)
        return;
    CDynamicArray<MRVUNIT*> enemies;
    for (const ZPUID& id : arena->GetUnits())
    {
        MRVUNIT* t = MRVUNIT::FromId(id);
        if (t && IsFieldUnit(*t) && strcasecmp(t->side.GetText(), unit.side.GetText()) != 0 &&
            EstimateArenaDamage(unit, *t) > 0)
            enemies.Add(t);
    }
    BlockedDangerCells blocks(unit, hazards, blockDanger);
    CDynamicArray<uint32_t> area;
    arena->GetUnitMoveArea(&unit, area);
    area.Add(uint32_t(unit.hex));
    // The own hex is added before the hazards are taken out, so a unit standing in danger loses it
    // as a choice, and any remaining hex the flood below reaches will win.
    RemoveIndexesIn(area, hazards);
    MRVUNIT* nearest = nullptr;
    // The first enemy in arena order for which FindPath succeeds becomes the goal. If there is
    // none, outPath stays empty.
    for (MRVUNIT* e : enemies)
    {
        CDynamicArray<uint32_t> path, cells;
        CDynamicArray<ZPUID> hit;
        if (unit.FindPath(e->hex, path, cells, hit))
        {
            nearest = e;
            break;
        }
    }
    if (!nearest)
        return;
    uint32_t bestHex = uint32_t(unit.hex);
    uint32_t bestDistance = HEX_UNREACHED;
    graph->FloodFill(uint32_t(nearest->hex), HEX_NO_CELL, HEX_NO_LIMIT, HEXQUERY_IMPASSABLE_ONLY);
    for (uint32_t cell : area)
        if (graph->GetDistance(cell) < bestDistance)
            bestDistance = graph->GetDistance(cell), bestHex = cell;
    if (bestHex != uint32_t(unit.hex))
        graph->FindPath(outPath, uint32_t(unit.hex), bestHex, false, 0);
}

// Looks for a target in stages, each tried only if the one before found nothing: enemies it can
// damage, all enemies but walls, then a wall, and last a plain move without a target. With a path
// it starts a walking child and leaves the attack to Process; without one it attacks at once.
bool MRVLOGICNODE_PROCESS_ARENA_MELEE_UNIT::StartMove(const ZPUID& unitIdIn)
{
    GMMRV_ARENA_SCENE* arena = MeleeArena();
    MRVUNIT* unit = MRVUNIT::FromId(unitIdIn);
    if (!arena || !arena->GetGraph() || !unit)
        return false;
    // Set before anything else is started, because StartWait and Process find the unit through it.
    unitId = unitIdIn;
    const HexGrid& grid = arena->GetGraph()->grid;
    CDynamicArray<uint32_t> hazards;
    CDynamicArray<uint8_t> bits;
    GetUnitHazards(*unit, grid, hazards, bits);
    CDynamicArray<ZPUID> candidates;
    CDynamicArray<ZPUID> living;
    for (const ZPUID& id : arena->GetUnits())
    {
        MRVUNIT* t = MRVUNIT::FromId(id);
        if (!t || !IsFieldUnit(*t) || (t->desc && t->desc->wall) ||
            strcasecmp(t->side.GetText(), unit->side.GetText()) == 0)
            continue;
        living.Add(id);
        if (EstimateArenaDamage(*unit, *t) > 0)
            candidates.Add(id);
    }
    CDynamicArray<uint32_t> path;
    MRVUNIT* target = ChooseMeleeTarget(*unit, candidates, bits, hazards, true, path);
    if (!target)
        target = ChooseMeleeTarget(*unit, living, bits, hazards, true, path);
    if (!target)
        target = ChooseWallToBreak(*unit, bits, path);
    if (!target)
        FallbackMeleeMove(*unit, hazards, true, path);
    if (path.IsEmpty())
    {
        if (target && StartWait(target->id))
            return true;
        RemoveLogicNodeDeferred(*this);
        return false;
    }
    // Kept for Process, which orders the attack when the walk is over. An id is stored instead of
    // a pointer, so the unit is looked up again at that time.
    targetId = target ? target->id : ZPUID();
    ZPUID walkId;
    if (!owner || !owner->AddNode(id, walkId, "MRVLOGICNODE_GOTONODE"))
        return true;
    auto* walk = dynamic_cast<MRVLOGICNODE_GOTONODE*>(MRVLOGICNODE::FromId(walkId));
    if (!walk || !walk->Start(unit, path))
    {
        RemoveLogicNodeDeferred(*this);
        return false;
    }
    std::string text;
    for (uint32_t hex : path)
        text += (text.empty() ? "" : " ") + std::to_string(hex);
    ArenaDecision(*unit, "walk %s", text.c_str());
    return true;
}

// Orders the attack on the enemy's present hex and starts the wait for it. FindPath is asked again
// because the unit may have walked since the target was chosen; on false nothing has been ordered
// and the caller removes the task.
bool MRVLOGICNODE_PROCESS_ARENA_MELEE_UNIT::StartWait(const ZPUID& target)
{
    GMMRV_ARENA_SCENE* arena = MeleeArena();
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    MRVUNIT* enemy = MRVUNIT::FromId(target);
    if (!arena || !arena->GetGraph() || !unit || !enemy)
        return false;
    if (enemy != unit)
    {
        CDynamicArray<uint32_t> path, cells;
        CDynamicArray<ZPUID> hit;
        if (!unit->FindPath(enemy->hex, path, cells, hit))
            return false;
    }
    ArenaDecision(*unit, "attack %s hex %d", enemy->unitId.GetText(), enemy->hex);
    unit->PushState(MRV_STATE_ATTACK_AT_HEX, enemy->hex);
    StartApChangeWait(*this, unitId, enemy->hex);
    return true;
}

// Drives the task by its children: while one is running the base class carries on, a finished walk
// leads to the attack, and a finished wait resets the unit's states and ends the task.
int32_t MRVLOGICNODE_PROCESS_ARENA_MELEE_UNIT::Process()
{
    if (dead)
        return state;
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit || !unit->IsAliveAndActive() || unit->GetState() == MRV_STATE_FINISHED)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    // Tested before the action points, so a walk or attack that uses up the last point is still
    // allowed to finish.
    if (!AreChildrenFinished())
        return MRVLOGICNODE::Process();
    if (unit->GetActionPoints() <= 0)
    {
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (FindNode("MRVLOGICNODE_GOTONODE", nullptr, nullptr))
    {
        if (StartWait(targetId))
            MRVLOGICNODE::Process();
        else
            RemoveLogicNodeDeferred(*this);
        return state;
    }
    if (FindNode("MRVLOGICNODE_WAIT_FOR_AP_CHANGE", nullptr, nullptr))
    {
        unit->ResetStates(true);
        RemoveLogicNodeDeferred(*this);
        return state;
    }
    // Reached when the task has neither child, for example after StartMove could not add the
    // walking node. Removing the task keeps it from idling forever.
    LogError("ERROR: %s, %d", "gmMRVLogicNode_ProcessArenaMeleeUnit", 80);
    RemoveLogicNodeDeferred(*this);
    return state;
}
