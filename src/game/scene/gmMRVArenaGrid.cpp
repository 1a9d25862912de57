// The arena grid: one record per hex-map cell with its six neighbours and
// its marker objects, the move and target markers computed each frame from
// the active unit, the highlighted unit and the cursor, and the marker
// objects shown or hidden where their bit changed.
#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/gmMRVPathArrows.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_log.h"
#include "scene/zp_scene.h"

#include <algorithm>

// Turns the state of the battle into visible hex markers in two stages. BuildArenaGrid makes the
// cells and stores pointers to their marker objects by slot. UpdateMoveMarkers and
// UpdateTargetMarkers then set bits in each cell's markerMask, each clearing its own bits first
// and each returning early while its entries in MarkerCache still match. ApplyHexMarkers comes
// last: it adds the banner bit, joins the mask with secondMask and switches the objects whose bit
// differs from shownMask. The names below must stay in slot order, since a bit number is also a
// slot number.
const char* const kArenaCellMarkerNames[ARENA_CELL_SLOT_COUNT - 1] = {
    "Base",   "Side1",  "Side2",  "Side3",  "Side4",  "Side5",  "Side6",    "ASide1",   "ASide2",
    "ASide3", "ASide4", "ASide5", "ASide6", "ESide1", "ESide2", "ESide3",   "ESide4",   "ESide5",
    "ESide6", "Move",   "AMove",  "EMove",  "AHilight", "EHilight", "Banner", "ATarget", "ETarget"};

namespace {

constexpr uint32_t kGridNotSaved = 0x400000;
constexpr uint32_t kGridHidden = 0x1000000;
constexpr int32_t kGridGroupType = 5;
// Bits 1-22: the move markers; 23, 24, 26, 27: the target markers.
constexpr uint32_t kMoveMarkerBits = 0x7FFFFEu;
// This mask and the one above share no bit, so either update can clear and redraw without wiping
// the other's markers. The banner bit is in neither; ApplyHexMarkers looks after it.
constexpr uint32_t kTargetMarkerBits = (1u << ARENA_MARK_AHILIGHT) | (1u << ARENA_MARK_EHILIGHT) |
                                       (1u << ARENA_MARK_ATARGET) | (1u << ARENA_MARK_ETARGET);
// A cell outside the field gets no marker objects and takes no part in the reach outline. An
// excluded cell is passed over by the full grid, the attack range and the area targets.
constexpr uint32_t kCellOutsideField = 0x100;
constexpr uint32_t kCellExcluded = 0x1;

// The order of the directions must match the order of the side markers, because direction d
// selects the marker bit at edgeBase + d. Odd columns sit half a row further on, so their diagonal
// neighbours have a row offset one higher.
const int32_t kEvenOffsets[6][2] = {{1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
const int32_t kOddOffsets[6][2] = {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, -1}, {1, 0}};

// Depth-first search that returns the first match, testing a child's own name before going below
// it. The depth limit ends the descent on very deep or circular child lists. Null means not found,
// and callers store it as an empty slot.
ZPIGObject* FindChildNamed(ZPIGObject* object, const char* name, int depth = 0)
{
    if (!object || depth > 16)
        return nullptr;
    for (const ZPUID& childId : object->children)
    {
        ZPIGObject* child = ZPIGObject::FromUid(childId);
        if (!child)
            continue;
        if (child->name.EqualNoCase(name))
            return child;
        if (ZPIGObject* found = FindChildNamed(child, name, depth + 1))
            return found;
    }
    return nullptr;
}

// The living unit of the id, null otherwise.
MRVUNIT* LivingUnit(const ZPUID& id)
{
    MRVUNIT* unit = id.IsNull() ? nullptr : MRVUNIT::FromId(id);
    return unit && unit->hp > 0 ? unit : nullptr;
}

bool IsControlled(const MRVARENAMARKERINPUTS& inputs, const MRVUNIT& unit)
{
    // Without a callback each unit counts as controlled, which gives the highlighted unit the
    // allied set of markers.
    return inputs.isControlledSide ? inputs.isControlledSide(unit) : true;
}

// Whether the unit's attack range reaches the hex from where it stands.
bool ReachesHex(const HexGraph* graph, MRVUNIT& unit, int32_t hex)
{
    if (!graph || unit.hex < 0 || hex < 0)
        return false;
    // Stats are brought up to date before the range is read. The range is then held at zero or
    // above, since -1 cast to unsigned would reach across the whole map.
    unit.UpdateStats();
    const int32_t range = std::max(0, unit.stats.GetAtckRange());
    return graph->grid.IsCellWithinRadius(uint32_t(unit.hex), uint32_t(hex), uint32_t(range));
}

// The description's ally-target flag (a healer aims at its own side) and
// its area flags.
bool TargetsAllies(const MRVUNIT& unit) { return unit.desc && unit.desc->healer != 0; }
bool HasAreaAttack(const MRVUNIT& unit) { return unit.desc && (unit.desc->atck_all != 0 || unit.desc->atck_zone != 0); }

// With no scene game there is no one else to own the unit, so it counts as local.
bool IsLocal(const MRVUNIT& unit)
{
    SceneGame* game = GetSceneGame();
    return !game || game->IsLocalUnit(unit.id);
}

// The movement budget of the markers: an ordered walk has no practical
// limit; a paralysed unit has none in the arena.
int32_t MarkerMoveBudget(MRVUNIT& unit)
{
    if (unit.GetStateFlags() & MRV_STATE_ORDERED)
        return 10000;
    unit.UpdateStats();
    if (unit.mode == 1 && unit.stats.Paralize)
        return 0;
    // Never below zero, because callers cast the result, or the result plus one, to unsigned.
    return std::max(0, unit.GetRemainingMovePoints());
}

} // namespace

// Stands in for cells off the grid, so callers can write without a check. It is one shared object
// that is reset at each call: nothing written to it lasts, and a reference to it should not be
// kept.
MRVARENACELL& MRVARENACELL::GetEmpty()
{
    static MRVARENACELL empty;
    empty.Reset();
    return empty;
}

// Fills out with cell indices by direction, -1 where there is no neighbour. For cell 23 in a map
// 10 wide, column 3 and row 2, the odd offsets give 34, 33, 32, 22, 13 and 24.
void MRVARENACELL::ComputeNeighbours(int32_t cell, int32_t width, int32_t height, int32_t (&out)[6])
{
    for (int32_t& n : out)
        n = -1;
    if (width <= 0 || height <= 0 || cell < 0 || cell >= width * height)
        return;
    const int32_t column = cell % width;
    const int32_t row = cell / width;
    const int32_t(*offsets)[2] = (column & 1) ? kOddOffsets : kEvenOffsets;
    for (int32_t d = 0; d < 6; ++d)
    {
        const int32_t c = column + offsets[d][0];
        const int32_t r = row + offsets[d][1];
        // The column has to be tested by itself: past the right edge, c + r * width would still be
        // a valid index, but of the next row's first cell.
        if (c >= 0 && c < width && r >= 0 && r < height)
            out[d] = c + r * width;
    }
}

MRVARENACELL& GMMRV_ARENA_SCENE::GetArenaCell(int32_t hex)
{
    if (hex < 0 || uint32_t(hex) >= ArenaCells.GetCount())
        return MRVARENACELL::GetEmpty();
    return ArenaCells[uint32_t(hex)];
}

// Builds the grid from scratch and may be called again, as the old group is deleted first. Cells
// get their neighbours even when their objects cannot be made, so the masks can still be computed
// without anything to show.
void GMMRV_ARENA_SCENE::BuildArenaGrid()
{
    ZPHexmap* map = GetHexmap();
    if (!map)
        return;
    const int32_t width = int32_t(map->width);
    const int32_t height = int32_t(map->height);
    if (g_scene && !GridGroupId.IsNull() && GridGroupId.GetObject())
        g_scene->DeleteObject(GridGroupId);
    GridGroupId = ZPUID();
    if (g_scene && g_scene->CreateObjectByType(GridGroupId, kGridGroupType, "grid"))
    {
        if (ZPIGObject* grid = ZPIGObject::FromUid(GridGroupId))
        {
            grid->SetFlags(kGridNotSaved, true);
            if (!SceneGroupId.IsNull())
                g_scene->AttachObject(SceneGroupId, GridGroupId, false, false);
        }
    }
    else
        GridGroupId = ZPUID();
    const uint32_t count = map->GetCellCount();
    ArenaCells.SetSize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        MRVARENACELL& cell = ArenaCells[i];
        cell.Reset();
        MRVARENACELL::ComputeNeighbours(int32_t(i), width, height, cell.neighbours);
        // Such a cell keeps its index and neighbours but has empty slots, which ApplyHexMarkers
        // passes over.
        if (GetCellFlags(int32_t(i)) & kCellOutsideField)
            continue;
        ZPUID cellId;
        if (!g_scene || GridGroupId.IsNull() || !g_scene->CreateObjectByType(cellId, kGridGroupType, "cell"))
            continue;
        g_scene->AttachObject(GridGroupId, cellId, false, false);
        g_scene->LoadIntoGroup(ArenaSceneSettings::ArenaGridCell.GetText(), cellId, true);
        ZPIGObject* group = ZPIGObject::FromUid(cellId);
        if (!group)
            continue;
        Vector3 centre;
        if (map->GetCellCenter(i, centre))
            group->SetPosition(centre);
        // The cell starts hidden to agree with its freshly reset masks; ApplyHexMarkers later
        // touches just the differences.
        group->SetFlags(kGridHidden | kGridNotSaved, true);
        cell.slots[0] = group;
        // Slot 0 is the cell's whole group, so the named markers start at 1 and the name index is
        // one less: slot 25 takes name 24, "Banner". A name absent from the loaded cell leaves a
        // null slot.
        for (uint32_t slot = 1; slot < ARENA_CELL_SLOT_COUNT; ++slot)
            cell.slots[slot] = FindChildNamed(group, kArenaCellMarkerNames[slot - 1]);
    }
    // The remembered inputs describe masks that have just been reset, so they are dropped together
    // with them.
    MarkerCache = MRVMARKERCACHE();
    MarkerCache.gridMode = 2;
    MarkerCache.cursorHex = -1;
}

// Marks attack range and reach of the active unit and, while that one is idle in state 0, of the
// highlighted unit. All inputs are gathered first and compared with the cache; a difference leads
// to a full redraw of the move bits.
void GMMRV_ARENA_SCENE::UpdateMoveMarkers()
{
    const MRVARENAMARKERINPUTS& in = MarkerInputs;
    SceneGame* game = GetSceneGame();
    MRVUNIT* active = LivingUnit(ActiveUnitId);
    if (active && !active->disabled)
    {
        // A unit without any state counts as state 0. In a state outside this list it is treated
        // as no active unit at all, which also hides the markers.
        const int32_t top = active->actionStates.IsEmpty() ? 0 : active->GetState();
        if (!(top == 0 || top == 1 || top == 2 || top == 3 || top == 9))
            active = nullptr;
    }
    const bool show = in.gridDisplayMode != 2 && !(game && game->GetBattleFinishState() != 0) && !(in.coreFlags & 1) &&
                      active && IsLocal(*active) && !in.debugToggle;
    MRVUNIT* highlighted = nullptr;
    if (active && active->GetState() == 0 && !IsSelectTargetKeyDown())
        highlighted = LivingUnit(HighlightUnitId);
    // The active unit under the cursor would otherwise be drawn in both passes, with two sets of
    // markers on the same hexes.
    if (highlighted == active)
        highlighted = nullptr;
    MRVMARKERCACHE& cache = MarkerCache;
    const int32_t activeHex = active ? active->hex : -1;
    // Kept in the cache because spending moves changes the reach even if the unit is on the same
    // hex. Arena and other modes count their spent moves separately.
    const int32_t activeSpent = active ? active->movesSpent[active->mode == 1 ? 1 : 0] : -1;
    const int32_t highlightedHex = highlighted ? highlighted->hex : -1;
    if (cache.moveShown == show && cache.gridMode == in.gridDisplayMode && cache.moveActive == active &&
        cache.moveHighlighted == highlighted && cache.moveActiveHex == activeHex &&
        cache.moveActiveSpent == activeSpent && cache.moveHighlightedHex == highlightedHex)
        return;
    // Stored before the exit for hidden markers, so that the hidden state is remembered too and
    // not worked out again at each call.
    cache.moveShown = show;
    cache.gridMode = in.gridDisplayMode;
    cache.moveActive = active;
    cache.moveHighlighted = highlighted;
    cache.moveActiveHex = activeHex;
    cache.moveActiveSpent = activeSpent;
    cache.moveHighlightedHex = highlightedHex;
    // Clearing comes before the test of show: hiding the markers is just this clearing with
    // nothing drawn afterwards.
    for (MRVARENACELL& cell : ArenaCells)
        cell.markerMask &= ~kMoveMarkerBits;
    ZPHexmap* map = GetHexmap();
    if (!map || !show)
        return;
    const uint32_t count = ArenaCells.GetCount();
    // Mode 0 puts the base marker on the whole field. In the other shown modes it appears just
    // where the passes below find range or reach.
    if (in.gridDisplayMode == 0)
        for (uint32_t i = 0; i < count; ++i)
            if (!(GetCellFlags(int32_t(i)) & kCellExcluded))
                ArenaCells[i].markerMask |= 1u << ARENA_MARK_BASE;
    MRVUNIT* const passes[2] = {active, highlighted};
    // The first pass draws the active unit with the plain marker set, the second the highlighted
    // one with the allied or enemy set. Bits are added, so overlapping areas keep both.
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        MRVUNIT* unit = passes[pass];
        if (!unit)
            continue;
        const bool controlled = IsControlled(in, *unit);
        const uint32_t rangeBit = pass == 0 ? ARENA_MARK_MOVE : controlled ? ARENA_MARK_AMOVE : ARENA_MARK_EMOVE;
        const uint32_t edgeBase = pass == 0 ? ARENA_MARK_SIDE : controlled ? ARENA_MARK_ASIDE : ARENA_MARK_ESIDE;
        unit->UpdateStats();
        if (unit->hex < 0)
            continue;
        // The radius search counts the unit's own hex; the reach search
        // starts there and stops at blocked and taken hexes.
        CDynamicArray<uint32_t> range;
        map->CollectCellsInRadius(range, uint32_t(unit->hex), uint32_t(std::max(0, unit->stats.GetAtckRange())));
        for (uint32_t hex : range)
        {
            if (hex >= count || (GetCellFlags(int32_t(hex)) & kCellExcluded))
                continue;
            ArenaCells[hex].markerMask |= 1u << ARENA_MARK_BASE;
            // The unit's own hex gets the base marker but no range marker.
            if (int32_t(hex) != unit->hex)
                ArenaCells[hex].markerMask |= 1u << rangeBit;
        }
        CDynamicArray<uint32_t> area;
        // The limit passed is one above the budget: with 3 move points left it is 4, and with none
        // it is still 1.
        if (HexGraph* graph = GetGraph())
            graph->GetReachableCells(0, uint32_t(MarkerMoveBudget(*unit) + 1), uint32_t(unit->hex), area);
        // One byte per hex makes the neighbour test below a single lookup, where searching the
        // list would cost a scan for each of six sides.
        std::vector<uint8_t> inArea(count, 0);
        for (uint32_t hex : area)
            if (hex < count && !(GetCellFlags(int32_t(hex)) & kCellOutsideField))
                inArea[hex] = 1;
        for (uint32_t hex = 0; hex < count; ++hex)
        {
            if (!inArea[hex])
                continue;
            MRVARENACELL& cell = ArenaCells[hex];
            for (int32_t d = 0; d < 6; ++d)
            {
                const int32_t n = cell.neighbours[d];
                // A side is drawn where the area ends, so just the outline shows. A lone reachable
                // hex gets all six sides; two adjoining ones leave out their common side and get
                // five each. The map's edge, with neighbour -1, counts as an end too.
                if (n < 0 || !inArea[uint32_t(n)])
                    cell.markerMask |= 1u << (edgeBase + uint32_t(d));
            }
            cell.markerMask |= 1u << ARENA_MARK_BASE;
        }
    }
}

// Works out what the cursor points at, then shows the path arrows and marks targets and area
// hexes. Like the move markers it redraws when an input in the cache has changed, but here the
// active unit's state decides about targeting, not about the unit itself.
void GMMRV_ARENA_SCENE::UpdateTargetMarkers()
{
    const MRVARENAMARKERINPUTS& in = MarkerInputs;
    SceneGame* game = GetSceneGame();
    MRVUNIT* active = LivingUnit(ActiveUnitId);
    if (active && active->disabled)
        active = nullptr;
    MRVUNIT* highlighted = LivingUnit(HighlightUnitId);
    if (highlighted && highlighted->disabled)
        highlighted = nullptr;
    // Done at each call, ahead of the cache test, and before hexes are read or the cursor is
    // resolved.
    PlaceUnitsOnHexes();
    // A highlighted unit's hex comes first, then a hex set by hand, and the hex picked under the
    // cursor last. A rotating camera overrides all three with -1, which also rules out targeting.
    int32_t cursor = highlighted ? highlighted->hex : in.cursorByHand ? in.cursorHex : GetHexUnderCursor();
    if (in.cameraRotating)
        cursor = -1;
    // The interface under the mouse blocks targeting on bare hexes, but not when a unit is
    // highlighted.
    const bool canTarget = active && active->GetState() == 0 && active->GetActionPoints() > 0 && !in.choosingCover &&
                           cursor != -1 && !(game && game->GetBattleFinishState() != 0) && !(in.coreFlags & 1) &&
                           IsLocal(*active) && !in.debugToggle && (highlighted || !in.mouseOverInterface);
    bool showPath = (in.coreFlags & 0x80) && in.pathArrows && canTarget && in.targetingMode == 0;
    if (showPath && active && highlighted)
    {
        const bool sameSide = highlighted->side.EqualNoCase(active->side.GetText());
        // The path shows towards units that the active one can aim at: a healer needs an equal
        // side, other units a different one. A healer over an enemy gives false == true, so no
        // path.
        showPath = sameSide == TargetsAllies(*active);
    }
    const bool selectKey = IsSelectTargetKeyDown() && canTarget;
    MRVMARKERCACHE& cache = MarkerCache;
    const int32_t activeHex = active ? active->hex : -1;
    if (cache.targetActive == active && cache.targetHighlighted == highlighted && cache.cursorHex == cursor &&
        cache.pathShown == showPath && cache.selectKeyHeld == selectKey && cache.targetActiveHex == activeHex)
        return;
    cache.targetActiveHex = activeHex;
    for (MRVARENACELL& cell : ArenaCells)
        cell.markerMask &= ~kTargetMarkerBits;
    cache.targetActive = active;
    cache.targetHighlighted = highlighted;
    cache.cursorHex = cursor;
    cache.pathShown = showPath;
    cache.selectKeyHeld = selectKey;

    CDynamicArray<uint32_t> path, areaCells;
    CDynamicArray<ZPUID> targets;
    bool friendly = false;
    bool areaShown = false;
    if (canTarget)
    {
        if (in.targetingMode == 2)
        {
            // While the select key is held the callback supplies all targets around the cursor. If
            // it gives none, the highlighted unit alone is tried, provided that the skill can be
            // used on it.
            if (selectKey && in.collectSkillTargets)
                in.collectSkillTargets(cursor, targets);
            if (targets.IsEmpty() && highlighted && in.canUseSkillOn && in.canUseSkillOn(*highlighted))
                targets.Add(highlighted->id);
            friendly = in.skillTargetKind == 2 || in.skillTargetKind == 4;
        }
        else
        {
            // Over a bare hex a plain walk is enough and targets stay empty. With a unit
            // highlighted or the select key held, the unit's own search is used, since it also
            // fills the area cells and the targets.
            if (!selectKey && !highlighted)
            {
                if (HexGraph* graph = active->graph ? active->graph : GetGraph())
                {
                    uint32_t flags = (game && game->IsComputerUnit(active->id)) ? 0x100Cu : 0xCu;
                    if (IsWorldMap)
                        flags |= 0x10u;
                    if (active->hex >= 0)
                        graph->FindPath(path, uint32_t(active->hex), uint32_t(cursor), false, flags);
                }
            }
            else
                active->FindPath(cursor, path, areaCells, targets);
            friendly = TargetsAllies(*active);
            areaShown = HasAreaAttack(*active);
        }
    }
    if (in.pathArrows)
    {
        if (!showPath)
            in.pathArrows->SetVisible(false);
        else
        {
            CDynamicArray<ZPUID> stopping;
            int32_t stop = -1;
            // Looks for the first step at which an enemy with cover points would stop the walk. An
            // empty path has no last step, so the whole search, including the final index of count
            // - 1, depends on this test.
            if (!path.IsEmpty() && !active->stats.flags[MRV_FLAG_IMMUNE_COVER])
            {
                int32_t previous = active->hex;
                for (uint32_t step = 0; step < path.GetCount() && stop < 0; ++step)
                {
                    // Emptied at each step, so that after the loop the list holds the units of the
                    // stopping step alone.
                    stopping.RemoveAll();
                    for (const ZPUID& id : Units)
                    {
                        MRVUNIT* other = LivingUnit(id);
                        if (!other || other == active || other->side.EqualNoCase(active->side.GetText()) ||
                            other->disabled || !other->desc || other->GetCoverPoints() <= 0)
                            continue;
                        // What counts is entering the reach, not being in it. If steps 0 and 1 are
                        // out of reach and step 2 is within it, stop becomes 2; a unit that
                        // already reached the starting hex does not stop the first step.
                        if (ReachesHex(GetGraph(), *other, int32_t(path[step])) &&
                            !ReachesHex(GetGraph(), *other, previous))
                            stopping.Add(id);
                    }
                    if (!stopping.IsEmpty())
                        stop = int32_t(step);
                    previous = int32_t(path[step]);
                }
                // No stop on the way: the units that cover the last hex of the path are asked for
                // through the callback, and they put the stop on that last step.
                if (stop < 0 && highlighted && highlighted != active && in.collectCoveringUnits)
                {
                    in.collectCoveringUnits(*active, int32_t(path[path.GetCount() - 1]), stopping);
                    if (!stopping.IsEmpty())
                        stop = int32_t(path.GetCount()) - 1;
                }
            }
            // A stop of -1 has to become the named constant, as a bare cast would pass a huge step
            // number.
            in.pathArrows->ShowPath(active->id, path, stopping, uint32_t(MarkerMoveBudget(*active)),
                                    stop < 0 ? PATH_ARROWS_NO_STOP : uint32_t(stop));
            in.pathArrows->SetVisible(true);
        }
    }
    // Friendly targets are marked without the key, unless a unit of another side is highlighted.
    // Hostile targets are marked while the select key is held.
    if ((friendly && (!highlighted || (active && highlighted->side.EqualNoCase(active->side.GetText())))) ||
        selectKey)
    {
        const uint32_t bit = friendly ? ARENA_MARK_AHILIGHT : ARENA_MARK_EHILIGHT;
        // A target without a hex resolves to the shared empty cell, so its bit is set where
        // nothing shows it.
        for (const ZPUID& id : targets)
            if (MRVUNIT* target = MRVUNIT::FromId(id))
                GetArenaCell(target->hex).markerMask |= 1u << bit;
    }
    if (selectKey && areaShown && GetHexmap())
    {
        const uint32_t bit = friendly ? ARENA_MARK_ATARGET : ARENA_MARK_ETARGET;
        for (uint32_t hex : areaCells)
            if (hex < ArenaCells.GetCount() && !(GetCellFlags(int32_t(hex)) & kCellExcluded))
                ArenaCells[hex].markerMask |= 1u << bit;
    }
}

// Brings the marker objects in line with the masks and returns how many objects were switched.
// Both updates should have run before it, or their changes show one call later.
uint32_t GMMRV_ARENA_SCENE::ApplyHexMarkers()
{
    if (!GetHexmap() || ArenaCells.IsEmpty())
        return 0;
    const uint32_t count = ArenaCells.GetCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        MRVARENACELL& cell = ArenaCells[i];
        if (GetCellFlags(int32_t(i)) & kCellExcluded)
            cell.secondMask &= ~(1u << ARENA_MARK_BASE);
        // The two bytes are set and cleared by the banners of the two sides; either one is enough.
        // The bit is derived anew at each call, so a cleared banner loses its markers here.
        if (cell.banner[0] || cell.banner[1])
            cell.markerMask |= 1u << ARENA_MARK_BANNER;
        else
            cell.markerMask &= ~(1u << ARENA_MARK_BANNER);
    }
    uint32_t changed = 0;
    for (MRVARENACELL& cell : ArenaCells)
    {
        const uint32_t wanted = cell.markerMask | cell.secondMask;
        // The exclusive or leaves the bits that changed. With 0110 shown and 0011 wanted it is
        // 0101: slot 0 is switched on, slot 2 off, and slot 1 keeps running untouched.
        const uint32_t diff = wanted ^ cell.shownMask;
        if (diff)
            for (uint32_t slot = 0; slot < ARENA_CELL_SLOT_COUNT; ++slot)
            {
                ZPIGObject* object = cell.slots[slot];
                if (!object || !(diff & (1u << slot)))
                    continue;
                if (wanted & (1u << slot))
                {
                    object->ClearFlags(kGridHidden, true);
                    // A marker that appears starts its animation from the beginning; one that
                    // stays visible is not reset.
                    object->localTime = 0.0f;
                }
                else
                    object->SetFlags(kGridHidden, true);
                ++changed;
            }
        // Stored for slots without an object as well, so a missing marker does not make the cell
        // differ again at each call.
        cell.shownMask = wanted;
    }
    return changed;
}
