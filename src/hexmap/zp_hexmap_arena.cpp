// Arena field generation: the arena scene's map gets its cells repainted and
// its random objects and power nodes placed, every draw from one random
// stream, so that every machine of a game builds the same field.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"

#include "Headers/zp_igobject.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_random.h"
#include "scene/zp_scene.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Percent of the free cells that receive random objects.
int32_t ArenaRandomObjectRatioPerHex = 10;
ZP_SETTING(ArenaRandomObjectRatioPerHex);

// Scales one draw to 0..n-1, given draws below 32768: a draw of 16384 with n = 6 gives 3. The
// product is formed in 64 bits so that a large n cannot overflow it. One draw is consumed whatever
// n is.
uint32_t RandomBelow(RANDOM& random, uint32_t n)
{
    return uint32_t(uint64_t(random.Next()) * n / 32768u);
}

// Walks the running sum of the weights b and returns the value a of the first pair that reaches
// the drawn p of 0..99. With weights 30 and 70, p = 30 takes the first pair and p = 31 the second.
// Weights that sum too low can yield -1.
int32_t WeightedPick(RANDOM& random, const CDynamicArray<ZPHexRatio>& pairs)
{
    if (pairs.IsEmpty())
    {
        if (g_kernel)
            g_kernel->Error("Устаревшая версия hexmap!");
        // An empty list returns before drawing, so it leaves the random stream where it was.
        return -1;
    }
    const int64_t p = int64_t(RandomBelow(random, 100));
    int64_t sum = 0;
    for (const ZPHexRatio& pair : pairs)
    {
        if (int64_t(pair.b) + sum >= p)
            return pair.a;
        sum += pair.b;
    }
    return -1;
}

// The remainder of value x percent rounds up with its own probability.
int32_t PercentRoundedByDraw(RANDOM& random, int64_t value, int64_t percent)
{
    // For 37 at 10 percent the product is 370: the result is 3, and 4 with a chance of 70 in 100.
    // The draw is made even when the remainder is 0, which keeps the number of draws independent
    // of the values.
    const int64_t product = value * percent;
    int64_t result = product / 100;
    if (int64_t(RandomBelow(random, 100)) < product % 100)
        ++result;
    return int32_t(result);
}

bool HasBattleParam(const ZPHexObjectType& type, const char* word)
{
    for (const CString& p : type.battleParams)
        if (strcasecmp(p.GetText(), word) == 0)
            return true;
    return false;
}

// Checks that the variable exists before fetching it. Callers read null as "not set" and keep
// their own value.
ZP_SCRIPT_VALUE* FindSetting(const char* name)
{
    const ZP_GLOBAL_VARIABLES* table = GetScriptGlobals();
    return FindGlobalVariable(table, name) >= 0 ? GetGlobalVariable(table, name) : nullptr;
}

struct ArenaZoneLists
{
    // Both lists hold indexes into config.objectTypes. A type can stand in several zones, and in
    // both lists of one zone.
    std::vector<int32_t> randomTypes;
    std::vector<int32_t> powerNodeTypes;
};

// Labels of the key cells: key cells one flood over the free cells reaches
// share a label.
std::vector<int32_t> KeyCellLabels(const HexGrid& grid, const std::vector<uint8_t>& blocked,
                                   const CDynamicArray<uint32_t>& keyCells)
{
    // Labels are numbered in the order of the key cells, so two results for the same keys can be
    // compared directly. Keys A, B, C with only A and B joined give 0, 0, 1; cutting B off gives
    // 0, 1, 2. Keys outside the mask stay -1.
    const uint32_t count = uint32_t(blocked.size());
    std::vector<int32_t> labels(keyCells.GetCount(), -1);
    std::vector<uint8_t> seen;
    std::vector<uint32_t> queue;
    int32_t next = 0;
    for (uint32_t k = 0; k < keyCells.GetCount(); ++k)
    {
        if (labels[k] != -1 || keyCells[k] >= count)
            continue;
        seen.assign(count, 0);
        queue.clear();
        queue.push_back(keyCells[k]);
        // The starting key is not tested against the blocked mask, so a key on a blocked cell
        // still floods out into its free neighbours.
        seen[keyCells[k]] = 1;
        for (size_t q = 0; q < queue.size(); ++q)
        {
            for (uint32_t d = 0; d < 6; ++d)
            {
                const uint32_t n = grid.GetNeighbour(queue[q], d);
                // The bound comes first because a neighbour may be HEX_NO_CELL, which must not
                // index the masks.
                if (n < count && !seen[n] && !blocked[n])
                {
                    seen[n] = 1;
                    queue.push_back(n);
                }
            }
        }
        for (uint32_t j = 0; j < keyCells.GetCount(); ++j)
            if (labels[j] == -1 && keyCells[j] < count && seen[keyCells[j]])
                labels[j] = next;
        ++next;
    }
    return labels;
}

}  // namespace

// The order of draws is part of the result: adding, dropping or moving one shifts every later
// choice, and machines that differ in this build different fields. Steps 1 to 4 prepare masks and
// zone lists without drawing, 5 to 8 settle the amounts, 9 places objects, and 10 and 11 publish
// the layout and rebuild the map.
void ZPHexmap::GenerateArenaField(RANDOM& random, CDynamicArray<HexArenaPlacement>& out,
                                  const CDynamicArray<uint32_t>& keyCells, const CDynamicArray<uint32_t>& keptCells,
                                  int32_t paintSet, HexArenaReport* report)
{
    HexArenaReport local;
    HexArenaReport& r = report ? *report : local;
    r = HexArenaReport();
    out.RemoveAll();
    const uint32_t count = cells.GetCount();
    const HexGrid& grid = graph.grid;

    // 1-2. Cells reset, kept marks, default grass.
    for (uint32_t i = 0; i < count; ++i)
    {
        ZPHexCell& c = cells[i];
        // -1 restores each cell's saved paint set; any other value repaints the whole map with
        // that set.
        c.paintSet = paintSet == -1 ? c.savedPaintSet : paintSet;
        c.meshMarker = -1;
        c.arenaValue = 0;
        // Cells already blocked before anything is placed are marked as kept, and step 3 counts
        // that mark as blocked.
        if (i < graph.GetNodes().GetCount() && (graph.GetNode(i).flags & HEXCELL_BLOCKED) != 0)
            graph.AddCellFlags(i, HEXCELL_KEPT);
    }
    ResetCellGrassSets();

    // 3. Occupied and blocked masks, the reference labels.
    std::vector<uint8_t> occupied(count, 0), blocked(count, 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ZPHexCell& c = cells[i];
        if (c.objectType != -1 || c.ownerCell != -1)
            occupied[i] = 1;
        if (i < graph.GetNodes().GetCount() && (graph.GetNode(i).flags & (HEXCELL_BLOCKED | HEXCELL_KEPT)) != 0)
            blocked[i] = 1;
    }
    for (uint32_t k : keyCells)
        if (k < count)
            occupied[k] = 1;
    for (uint32_t k : keptCells)
        if (k < count)
            occupied[k] = blocked[k] = 1;
    // Taken before the first placement; every later candidate must reproduce exactly these labels.
    const std::vector<int32_t> reference = KeyCellLabels(grid, blocked, keyCells);

    // 4. Zones (ranges clipped to the grid) and their type lists.
    const ZPHexArenaSettings& arena = config.arena;
    std::vector<int32_t> zoneOf(count, -1);
    for (uint32_t z = 0; z < arena.zones.GetCount(); ++z)
    {
        // The four values are first and last column, then first and last row, all inclusive: 2, 4,
        // 0, 1 covers six cells. Signed 64-bit bounds turn a width of 0 into an empty range
        // instead of wrapping around.
        const int32_t* v = arena.zones[z].values;
        const int64_t c0 = std::max<int64_t>(v[0], 0), c1 = std::min<int64_t>(v[1], int64_t(width) - 1);
        const int64_t r0 = std::max<int64_t>(v[2], 0), r1 = std::min<int64_t>(v[3], int64_t(height) - 1);
        for (int64_t row = r0; row <= r1; ++row)
            for (int64_t col = c0; col <= c1; ++col)
            {
                const uint64_t cell = uint64_t(col) + uint64_t(row) * width;
                if (cell < count)
                    zoneOf[cell] = int32_t(z);
            }
    }
    std::vector<ArenaZoneLists> zoneLists(arena.zones.GetCount());
    std::vector<int32_t> allPowerNodeTypes;
    for (uint32_t t = 0; t < config.objectTypes.GetCount(); ++t)
    {
        const ZPHexObjectType& type = config.objectTypes[t];
        if (type.arenaZoneRatio == 0 && type.arenaZoneRatioPowerNode == 0)
            continue;
        // Collected without regard to zone names, because the bonus type of step 8 is searched
        // among all power-node types.
        if (type.arenaZoneRatioPowerNode != 0)
            allPowerNodeTypes.push_back(int32_t(t));
        // Types with this parameter are kept out of the random objects even if they have a random
        // ratio; the power-node pick in turn requires it.
        const bool powerNode = HasBattleParam(type, "sn");
        for (uint32_t z = 0; z < arena.zones.GetCount(); ++z)
        {
            bool named = false;
            // Zone names must match exactly, including case, unlike battle parameters and
            // profiles.
            for (const CString& ref : type.arenaZoneRefs)
                named = named || std::strcmp(ref.GetText(), arena.zones[z].name.GetText()) == 0;
            if (!named)
                continue;
            if (type.arenaZoneRatio != 0 && !powerNode)
                zoneLists[z].randomTypes.push_back(int32_t(t));
            if (type.arenaZoneRatioPowerNode != 0)
                zoneLists[z].powerNodeTypes.push_back(int32_t(t));
        }
    }

    // 5. The ratio of random objects.
    if (ArenaRandomObjectRatioPerHex < 1 || ArenaRandomObjectRatioPerHex > 100)
        ArenaRandomObjectRatioPerHex = 10;
    // A setting outside 1..100 has been replaced by 10 in the variable itself, so the correction
    // outlasts this call.
    r.ratio = ArenaRandomObjectRatioPerHex;

    // 6. The power-node name.
    r.powerNodeName = "none";
    // A race number of 0 leaves the name at "none". Otherwise the first node type of that race
    // gives the name, and a non-empty test setting below overrides both.
    if (const int32_t race = HexRaceNumber(arenaFileName.GetText()))
    {
        for (const ZPHexPowerNodeType& node : arena.powerNodeTypes)
            if (node.race == race)
            {
                r.powerNodeName = node.name.GetText();
                break;
            }
    }
    if (ZP_SCRIPT_VALUE* name = FindSetting("ArenaTestNamePowerNode"))
    {
        const CString text = name->ToString();
        if (text.GetLength() > 0)
            r.powerNodeName = text.GetText();
    }

    // 7. The number of power-node cells.
    int32_t limit = arena.powerNodeBonusLimit;
    // Drawn before the test setting is looked at, so an override changes the count without
    // shifting the random stream.
    int32_t nodes = WeightedPick(random, arena.powerNodeLimitRatios);
    if (ZP_SCRIPT_VALUE* test = FindSetting("ArenaTestMaxPowerNodes"))
    {
        if (test->GetInt() != 0)
        {
            nodes = test->GetInt();
            // A limit of 0 makes the bonus count 0, so an overridden count is filled from the
            // weighted groups alone.
            limit = 0;
        }
    }
    r.powerNodeCount = nodes;

    // 8. The bonus type and count.
    if (r.powerNodeName != "none")
    {
        for (int32_t t : allPowerNodeTypes)
            if (strcasecmp(config.objectTypes[uint32_t(t)].profile.GetText(), r.powerNodeName.c_str()) == 0)
            {
                r.bonusType = t;
                break;
            }
        // With 5 nodes and a limit of 50 percent this gives 2, or 3 half of the time. No draw is
        // made when no type's profile matches the name.
        if (r.bonusType != -1)
            r.bonusCount = PercentRoundedByDraw(random, nodes, limit);
    }

    // 9. The passes.
    std::vector<uint8_t> chance(count, 100);
    // Per zone, the random type still waiting for a place; -1 means a new one has to be drawn.
    std::vector<int32_t> chosen(zoneLists.size(), -1);
    std::vector<uint32_t> distance(count);
    CDynamicArray<HexMarker> found;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Random objects go first, and power nodes take what they leave free.
        const bool powerPass = pass == 1;
        std::fill(chosen.begin(), chosen.end(), -1);
        uint32_t free = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // Chances restart from occupancy alone, so the spacing losses of the first pass do not
            // carry over into the second.
            chance[i] = occupied[i] ? 0 : 100;
            free += chance[i] > 0 ? 1u : 0u;
        }
        // The first pass aims at a share of the free cells: 245 free at 10 percent gives 24, or 25
        // half of the time. The second uses the node count directly, without a draw.
        int32_t left = powerPass ? nodes : PercentRoundedByDraw(random, free, r.ratio);
        r.passCounts[pass] = left;
        // What is left is counted in covered cells, not objects, and may end below zero after a
        // large one. The loop ends because each turn brings the picked cell's chance to 0, so a
        // cell is tried at most once per pass.
        while (left > 0)
        {
            // A random cell among those of the highest chance.
            uint8_t best = 0;
            uint32_t candidates = 0;
            for (uint32_t i = 0; i < count; ++i)
            {
                if (chance[i] > best)
                {
                    // A higher chance discards the candidates counted so far, so one scan yields
                    // both the best value and how many cells share it.
                    best = chance[i];
                    candidates = 0;
                }
                if (chance[i] == best && best > 0)
                    ++candidates;
            }
            if (candidates == 0)
                break;
            uint32_t pick = RandomBelow(random, candidates);
            uint32_t cell = 0;
            // The pick is counted down only on cells of the best chance, which turns the drawn
            // number into that candidate's index.
            for (; cell < count; ++cell)
                if (chance[cell] == best && pick-- == 0)
                    break;
            // Lowered before any of the checks below can reject the cell; otherwise a rejected
            // cell could be drawn again without end.
            chance[cell] = uint8_t(chance[cell] > 100 ? chance[cell] - 100 : 0);
            const int32_t zone = zoneOf[cell];
            if (zone < 0)
                continue;

            int32_t type = -1;
            uint32_t keepOut = 0;
            auto pickAmong = [&](const std::vector<int32_t>& list, int32_t value, bool node) {
                // Narrows the list to types whose ratio equals the group value drawn by
                // WeightedPick, then picks evenly among them. Without a match it returns -1 and
                // makes no draw.
                std::vector<int32_t> match;
                for (int32_t t : list)
                {
                    const ZPHexObjectType& ot = config.objectTypes[uint32_t(t)];
                    if (node ? (HasBattleParam(ot, "sn") && ot.arenaZoneRatioPowerNode == value)
                             : ot.arenaZoneRatio == value)
                        match.push_back(t);
                }
                return match.empty() ? -1 : match[RandomBelow(random, uint32_t(match.size()))];
            };
            if (!powerPass)
            {
                // A type that did not fit is kept for the zone's next cell, so bulky types are not
                // replaced by easier ones after a failed try.
                type = chosen[uint32_t(zone)];
                if (type == -1)
                {
                    const int32_t v = WeightedPick(random, arena.groupRatios);
                    type = pickAmong(zoneLists[uint32_t(zone)].randomTypes, v, false);
                    chosen[uint32_t(zone)] = type;
                }
            }
            else if (nodes - left < r.bonusCount)
            {
                // The first cells of the quota go to the bonus type. With 5 nodes, a bonus count
                // of 2 and single-cell nodes, what is left is 5 and then 4 for bonus nodes; at 3
                // the weighted groups take over.
                type = r.bonusType;
                keepOut = r.powerNodeName == "sn_melee" ? 3 : 2;
            }
            else
            {
                const int32_t v = WeightedPick(random, arena.groupRatiosPowerNode);
                type = pickAmong(zoneLists[uint32_t(zone)].powerNodeTypes, v, true);
                keepOut = 2;
            }
            if (type == -1)
                continue;
            // Drawn before the fit is known, so a rejected placement uses up a draw too.
            const int32_t angle = int32_t(RandomBelow(random, 6));

            // The footprint: covered and blocked cells.
            ZPHexCell& c = cells[cell];
            if (type < 0 || uint32_t(type) >= config.objectTypes.GetCount() || c.paintSet < 0 || c.paintSet >= 8)
                continue;
            const ZPHexObjectType& ot = config.objectTypes[uint32_t(type)];
            if (ot.severalParts)
                continue;
            found.RemoveAll();
            {
                // The cell poses as if the object already stood there, so that
                // CollectObjectMarkers yields the footprint for this type and angle. Its fields
                // are put back before any check can leave the turn.
                const int32_t savedType = c.objectType, savedAngle = c.objectAngle;
                const ZPUID savedModel = c.modelObject;
                c.objectType = type;
                c.objectAngle = angle;
                ZPUID temporary;
                // A scene group is built only when there is no marker source and the type is a
                // scene model. It serves this measurement alone and is deleted right after.
                if (!markers && IsSceneModel(c.paintSet, type))
                {
                    CreateTypeSceneGroup(temporary, c.paintSet, type);
                    c.modelObject = temporary;
                }
                CollectObjectMarkers(cell, found);
                if (g_scene && ZPIGObject::FromUid(temporary))
                    g_scene->DeleteObject(temporary);
                c.objectType = savedType;
                c.objectAngle = savedAngle;
                c.modelObject = savedModel;
            }
            std::vector<uint32_t> covered, newBlocked;
            bool fits = true;
            bool cellPasses = false;
            const bool passType = (ot.flags & HEXOBJ_PASS) != 0;
            for (const HexMarker& m : found)
            {
                const uint32_t under = GetCellAtPoint(m.position);
                // One marker outside the grid rejects the whole placement.
                if (under >= count)
                {
                    fits = false;
                    break;
                }
                // Each cell is listed once, since the size of this list is later subtracted from
                // the quota.
                if (std::find(covered.begin(), covered.end(), under) == covered.end())
                    covered.push_back(under);
                if (under == cell && (m.attributes & HEX_MARKER_PASS))
                    cellPasses = true;
                // A cell becomes blocked as soon as one ordinary marker lies on it, even beside a
                // pass marker. Pass types block nothing.
                if (!passType && !(m.attributes & HEX_MARKER_PASS) &&
                    std::find(newBlocked.begin(), newBlocked.end(), under) == newBlocked.end())
                    newBlocked.push_back(under);
            }
            if (!fits)
                continue;
            // The object's own cell counts as covered even if no marker falls on it, and it is
            // blocked unless the type or a marker there lets units pass.
            if (std::find(covered.begin(), covered.end(), cell) == covered.end())
                covered.push_back(cell);
            if (!passType && !cellPasses && std::find(newBlocked.begin(), newBlocked.end(), cell) == newBlocked.end())
                newBlocked.push_back(cell);
            for (uint32_t k : covered)
                fits = fits && !occupied[k];
            if (!fits)
                continue;

            // The key cells must stay connected as they were.
            std::vector<uint8_t> trial = blocked;
            for (uint32_t k : newBlocked)
                trial[k] = 1;
            // Any change of labels means that key cells once joined would be cut apart, or the
            // grouping altered, and the placement is dropped.
            if (KeyCellLabels(grid, trial, keyCells) != reference)
                continue;

            // Accept.
            chosen[uint32_t(zone)] = -1;
            left -= int32_t(covered.size());
            std::fill(distance.begin(), distance.end(), HEX_UNREACHED);
            // The flood starts from all covered cells at once, so distance is measured from the
            // nearest edge of the footprint. It ignores blocked cells, as spacing does not depend
            // on passability.
            std::vector<uint32_t> queue(covered.begin(), covered.end());
            for (uint32_t k : covered)
                distance[k] = 0;
            for (size_t q = 0; q < queue.size(); ++q)
            {
                const uint32_t d = distance[queue[q]];
                // Beyond keepOut + 5 steps the loss would be 0, so the flood stops there.
                if (d >= keepOut + 5)
                    continue;
                for (uint32_t dir = 0; dir < 6; ++dir)
                {
                    const uint32_t n = grid.GetNeighbour(queue[q], dir);
                    if (n < count && distance[n] == HEX_UNREACHED)
                    {
                        distance[n] = d + 1;
                        queue.push_back(n);
                    }
                }
            }
            for (uint32_t q : queue)
            {
                const uint32_t d = distance[q];
                // With keepOut 2, distances 0 to 2 lose 100, distance 3 loses 50 and distance 7
                // loses 10. Losses of neighbouring objects add up, and the clamp at 0 comes before
                // the narrowing to a byte.
                const int32_t loss = d <= keepOut ? 100 : int32_t(keepOut + 6 - d) * 10;
                chance[q] = uint8_t(std::max<int32_t>(0, int32_t(chance[q]) - loss));
            }
            for (uint32_t k : covered)
                occupied[k] = 1;
            for (uint32_t k : newBlocked)
                blocked[k] = 1;
            c.objectType = type;
            c.objectAngle = angle;
            if (powerPass)
                c.grassSet = -1;
            // The mask is set to this cell's paint set alone before the type's group is rebuilt.
            // The shift relies on the earlier check that the paint set is 0..7.
            config.objectTypes[uint32_t(type)].paintSetMask = 1u << uint32_t(c.paintSet);
            RebuildObjectTypeGroup(type);
            RebuildHexObjects(cell);
            HexArenaPlacement& placed = out.AddNew();
            placed.cell = int32_t(cell);
            placed.type = type;
            placed.angle = angle;
            placed.paintSet = c.paintSet;
        }
    }

    // 10. The layout list.
    for (const HexArenaPlacement& p : out)
    {
        // Entries are only appended here, whereas the caller's placement list was emptied at the
        // start.
        HexArenaLayoutEntry& entry = arenaLayout.AddNew();
        entry.cell = uint32_t(p.cell);
        entry.typeName = config.objectTypes[uint32_t(p.type)].name;
    }

    // 11. The closing rebuild.
    RebuildCellLinks();
    RecomputeObjectTypeMasks();
    RebuildPaintSetMeshBlocks();
    Rebuild();
    UpdateObjectGroupBounds();
}
