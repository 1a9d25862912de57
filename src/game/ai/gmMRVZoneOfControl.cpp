/*
 * Builds the map of unit zones over the hex grid and answers questions about it. Each hex holds
 * the index of its first entry, and the entries of all hexes share one array, chained by index
 * from the nearest unit outwards. BuildZoneOfControlMap must size and mark the heads before
 * AddUnitZone links entries into them; the queries then walk the chains. Entries keep plain unit
 * pointers, so a map must not be used after its units are gone. The last functions stand apart:
 * they append to pointer arrays and look up scene units by index.
 */
#include "game/ai/gmMRVZoneOfControl.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_hexgrid.h"

namespace {

// Applied when the zones of the whole scene are built; a single unit passed to
// BuildZoneOfControlMap is added without this test.
bool CountsForZones(const MRVUNIT& unit)
{
    if (unit.removed || !unit.dialog.IsEmpty())
        return false;
    return !(unit.story && GetRaceIdByName(unit.side.GetText()) == 0);
}

// Whether the entry decides the hex for the mover (hostile, or standing on
// the hex and not yet fought or in a human side's sight).
bool EntryControlsForMover(const ZOCMAP& map, const ZOCENTRY& entry, const MRVUNIT& mover, uint32_t hex)
{
    const char* side = mover.side.GetText();
    if (entry.unit->IsHostileTo(side))
        return true;
    if (entry.distance != 0)
        return false;
    return !entry.unit->WasBattleWith(side) || (map.scene && map.scene->IsHexSeenByHumanSide(int32_t(hex)));
}

} // namespace

ZOCMAP BuildZoneOfControlMap(GMMRV_ARENA_SCENE& worldScene, MRVUNIT* unit)
{
    ZOCMAP map;
    map.scene = &worldScene;
    // The hex map's graph (or the graph the scene was given in its place).
    const HexGraph* graph = worldScene.GetGraph();
    // Without a graph the heads stay empty, so no hex counts as passable and the queries find
    // nothing.
    if (!graph)
        return map;
    worldScene.PlaceUnitsOnHexes(true);
    const uint32_t cells = graph->grid.cellCount;
    map.head.SetSize(cells);
    // The same marks as in the heads, in the form the grid's cell search takes.
    HexBitSet impassable;
    impassable.Resize(cells);
    for (uint32_t cell = 0; cell < cells; ++cell)
    {
        const bool blocked = cell < graph->GetNodes().GetCount() && (graph->GetNode(cell).flags & HEXNODE_IMPASSABLE);
        map.head[cell] = blocked ? ZOCMAP::kImpassable : ZOCMAP::kFree;
        if (blocked)
            impassable.Set(cell);
    }
    if (unit)
    {
        AddUnitZone(map, *unit, impassable);
        return map;
    }
    for (const ZPUID& id : worldScene.Units)
        if (MRVUNIT* other = MRVUNIT::FromId(id); other && CountsForZones(*other))
            AddUnitZone(map, *other, impassable);
    return map;
}

void AddUnitZone(ZOCMAP& map, MRVUNIT& unit, const HexBitSet& impassable)
{
    if (!map.scene || unit.hex < 0 || uint32_t(unit.hex) >= map.head.GetCount())
        return;
    const HexGraph* graph = map.scene->GetGraph();
    if (!graph)
        return;
    CDynamicArray<HexCellStep> reached;
    // A negative radius becomes 0 here instead of a huge unsigned reach.
    const uint32_t radius = unit.aggroRadius > 0 ? uint32_t(unit.aggroRadius) : 0;
    graph->grid.CollectConnectedCells(reached, &impassable, uint32_t(unit.hex), radius);
    for (const HexCellStep& step : reached)
    {
        // A blocked hex must keep its mark: an entry index written over it would make
        // IsPassableHex accept the hex.
        if (step.cell >= map.head.GetCount() || map.head[step.cell] == ZOCMAP::kImpassable)
            continue;
        const int32_t distance = int32_t(step.step);
        // Behind every entry as near or nearer: equal distances keep the
        // order in which the zones were added.
        int32_t previous = -1;
        // Finds the place in the chain. With distances 0, 2, 2, 5 a new 2 goes behind the second
        // 2: previous is that entry and current is the 5. On a free hex current is -1, which then
        // ends the chain as the new entry's next.
        int32_t current = map.head[step.cell];
        while (current >= 0 && map.entries[uint32_t(current)].distance <= distance)
        {
            previous = current;
            current = map.entries[uint32_t(current)].next;
        }
        // Taken before the append, when the count equals the index the new entry will get. Links
        // are indexes, so they stay good when the array moves as it grows.
        const int32_t index = int32_t(map.entries.GetCount());
        map.entries.Add({&unit, distance, current});
        if (previous < 0)
            map.head[step.cell] = index;
        else
            map.entries[uint32_t(previous)].next = index;
    }
}

bool GetZoneUnitsAtUnitHex(const ZOCMAP& map, const MRVUNIT& unit, CDynamicArray<ZPUID>* outIds)
{
    // Emptied before the hex is tested, so no old ids remain when the answer is false.
    if (outIds)
        outIds->RemoveAll();
    if (!map.IsPassableHex(unit.hex))
        return false;
    bool found = false;
    for (int32_t i = map.head[uint32_t(unit.hex)]; i >= 0; i = map.entries[uint32_t(i)].next)
    {
        const MRVUNIT* other = map.entries[uint32_t(i)].unit;
        if (other == &unit)
            continue;
        found = true;
        if (outIds)
            outIds->Add(other->id);
    }
    return found;
}

// One hostile unit anywhere in the chain is enough, however many nearer ones are not hostile;
// units out of sight are passed over.
bool IsHexInHostileZone(const ZOCMAP& map, int32_t hex, const MRVUNIT& unit)
{
    if (!map.IsPassableHex(hex))
        return false;
    for (int32_t i = map.head[uint32_t(hex)]; i >= 0; i = map.entries[uint32_t(i)].next)
    {
        const MRVUNIT* other = map.entries[uint32_t(i)].unit;
        if (other == &unit || (map.scene && map.scene->IsUnitOutOfSight(other->id)))
            continue;
        if (other->IsHostileTo(unit.side.GetText()))
            return true;
    }
    return false;
}

// The first entry that controls a hex for the mover settles it, and the walk stops there. If that
// entry is the excepted unit, the hex is left out even when another hostile unit stands behind it
// in the chain. Hexes come out in rising order, each at most once.
void GetZoneOfControlHexes(const ZOCMAP& map, const MRVUNIT& mover, const MRVUNIT* excepted,
                           CDynamicArray<uint32_t>& outHexes)
{
    outHexes.RemoveAll();
    outHexes.Reserve(map.head.GetCount());
    for (uint32_t hex = 0; hex < map.head.GetCount(); ++hex)
        for (int32_t i = map.head[hex]; i >= 0; i = map.entries[uint32_t(i)].next)
        {
            const ZOCENTRY& entry = map.entries[uint32_t(i)];
            if (entry.unit == &mover || !EntryControlsForMover(map, entry, mover, hex))
                continue;
            if (entry.unit != excepted)
                outHexes.Add(hex);
            break;
        }
}

uint32_t PointerAppendSlots(uint32_t count, uint32_t capacity, bool growable)
{
    // The heap's blocks are sized in 32 bits, with room for its header.
    constexpr uint64_t kMostSlots = (0xFFFFFFFFull - 64u) / sizeof(uintptr_t);
    // Added in 64 bits, so the largest 32-bit count cannot wrap to 0 and pass as room.
    if (uint64_t(count) + 1 > kMostSlots)
        return kNoPointerRoom;
    if (count < capacity)
        return 0;
    // A full array of 4 slots grows to 4 + 4 + 1 = 9 when growable, else to 4 + 2 = 6. With
    // capacity 0 or 1 the second form adds nothing, so the next test raises it to one more than
    // the count.
    uint64_t slots = growable ? uint64_t(capacity) + count + 1 : uint64_t(capacity) + capacity / 2;
    if (slots < uint64_t(count) + 1)
        slots = uint64_t(count) + 1;
    // Where the usual growth does not fit, exactly one more slot still may.
    return uint32_t(slots > kMostSlots ? uint64_t(count) + 1 : slots);
}

bool AppendPointer(CDynamicArray<uintptr_t>& array, uintptr_t value)
{
    const uint32_t slots = PointerAppendSlots(array.GetCount(), array.GetCapacity(), array.IsGrowable());
    if (slots == kNoPointerRoom)
        return false;
    // The room is made before the append, so Add finds a slot waiting.
    if (slots > 0)
        array.Reserve(slots);
    array.Add(value);
    return true;
}

ZPUID GetSceneUnitIdAt(const GMMRV_ARENA_SCENE& scene, int32_t index)
{
    if (index < 0 || uint32_t(index) >= scene.Units.GetCount())
        return ZPUID();
    return scene.Units[uint32_t(index)];
}
