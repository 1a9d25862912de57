// The hex map's operations for the game: the cells an object covers and its
// entrance, explored marks and their expiry, water paint sets, fog bytes.

#include "hexmap/zp_go_hexmap.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// One marker for the test to hand out, placed relative to whichever cell the map asks about.
struct PlacedMarker
{
    // Added straight to the cell index with no stop at the row's end: on the 6-wide map, 4 from
    // cell 8 gives 12, the first cell of the next row.
    int32_t dx;  // cells along the row from the object's cell
    uint32_t attributes;
};

// Markers at fixed cell offsets of the object's cell, in order.
class OffsetMarkers : public HexMarkerSource
{
public:
    std::vector<PlacedMarker> placed;
    // Adds one marker per entry of placed and keeps their order, which the tests rely on for the
    // covered list and for the choice of gate.
    void CollectMarkers(ZPHexmap& map, uint32_t cell, CDynamicArray<HexMarker>& out) override
    {
        for (const PlacedMarker& p : placed)
        {
            HexMarker& m = out.AddNew();
            Vector3 centre;
            // Signed arithmetic lets an offset of -100 from cell 8 give -92, which the check below
            // rejects before the cast to an unsigned index. Such a marker is still added, but at a
            // point far off the map.
            const int32_t at = int32_t(cell) + p.dx;
            if (at >= 0 && map.GetCellCenter(uint32_t(at), centre))
                m.position = centre;
            else
                m.position = Vector3(-1000.0f, 0.0f, -1000.0f);
            m.attributes = p.attributes;
        }
    }
};

// A 6 x 4 map (24 cells) with three object types: 0 is no water, 1 is water, and 2 is water with
// severalParts set. A cell's objectType is an index into this list.
class HexGameTest : public ::testing::Test
{
protected:
    HexGameTest()
    {
        map.config.objectTypes.SetSize(3);
        map.config.objectTypes[0].name = "hall";
        map.config.objectTypes[1].name = "pond";
        map.config.objectTypes[1].flags = HEXOBJ_WATER;
        map.config.objectTypes[1].tags = "deep sea";
        map.config.objectTypes[2].name = "pool";
        map.config.objectTypes[2].flags = HEXOBJ_WATER;
        map.config.objectTypes[2].severalParts = 1;
        map.SetSize(6, 4);
        map.markers = &markers;
    }
    // Declared before the map, so the registry is in place when the map is built and stays until
    // after it is destroyed.
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZPHexmap map;
    OffsetMarkers markers;
};

TEST_F(HexGameTest, HexInfoAndGateFollowTheMarkers)
{
    struct Case
    {
        const char* name;
        int32_t cell;
        // -1 means no object: the first row has a gate marker on cell 9 and still expects an empty
        // list and no gate.
        int32_t type;
        std::vector<PlacedMarker> placed;
        // The object's own cell comes first even when no marker lies on it, then each new cell in
        // marker order; repeats and points off the map are left out.
        std::vector<int32_t> covered;
        // The first gate marker decides alone. In the last row it lies off the map, so the answer
        // is -1 although a later gate marker stands on cell 9.
        int32_t gate;
    } cases[] = {
        {"no object", 8, -1, {{0, 0}, {1, HEX_MARKER_GATE}}, {}, -1},
        {"outside the map", 40, 0, {{0, 0}}, {}, -1},
        {"own cell twice, then a neighbour", 8, 0, {{0, 0}, {1, 0}, {1, 0}}, {8, 9}, -1},
        {"first gate marker wins", 8, 0, {{1, 0}, {2, HEX_MARKER_GATE}, {-1, HEX_MARKER_GATE}}, {8, 9, 10, 7}, 10},
        {"gate off the map", 8, 0, {{-100, HEX_MARKER_GATE}, {1, HEX_MARKER_GATE}}, {8, 9}, -1},
    };
    for (const Case& c : cases)
    {
        // Cell 40 lies beyond the 24 cells, so indexing without this check would run past the
        // array.
        if (c.cell >= 0 && map.IsInside(uint32_t(c.cell)))
            map.cells[uint32_t(c.cell)].objectType = c.type;
        markers.placed = c.placed;
        CDynamicArray<int32_t> list;
        map.GetHexInfo(c.cell, list);
        std::vector<int32_t> got(list.begin(), list.end());
        EXPECT_EQ(got, c.covered) << c.name;
        EXPECT_EQ(map.GetGateInfo(c.cell), c.gate) << c.name;
        if (c.cell >= 0 && map.IsInside(uint32_t(c.cell)))
            map.cells[uint32_t(c.cell)].objectType = -1;
    }
}

TEST_F(HexGameTest, ExploredMarksLastWhileTheirUnitsLive)
{
    int a = 0, b = 0, c = 0;
    const ZPUID ua = registry.Add(&a, 7);
    const ZPUID ub = registry.Add(&b, 7);
    const ZPUID uc = registry.Add(&c, 7);
    map.MarkCellExplored(ua, 3);
    map.MarkCellExplored(ub, 4);
    map.MarkCellExplored(uc, 3);  // already explored: no second record
    map.MarkCellExplored(uc, 5);
    map.MarkCellExplored(uc, 99);  // outside
    ASSERT_EQ(map.exploredRecords.GetCount(), 3u);
    registry.Remove(ua);
    map.ExpireExploredCells();
    // The cell's only record belongs to the first unit, so the third unit's later mark does not
    // keep it explored.
    EXPECT_EQ(map.cells[3].explored, 0);
    EXPECT_EQ(map.cells[4].explored, 1);
    EXPECT_EQ(map.cells[5].explored, 1);
    // The last record moved into the freed place.
    ASSERT_EQ(map.exploredRecords.GetCount(), 2u);
    EXPECT_EQ(map.exploredRecords[0].cell, 5);
    registry.Remove(ub);
    registry.Remove(uc);
    // The record moved into a freed place waits for the next pass.
    map.ExpireExploredCells();
    // The pass frees the record of cell 5 in place 0, moves the record of cell 4 there and goes on
    // without looking at it again.
    EXPECT_EQ(map.exploredRecords.GetCount(), 1u);
    EXPECT_EQ(map.cells[5].explored, 0);
    EXPECT_EQ(map.cells[4].explored, 1);
    map.ExpireExploredCells();
    EXPECT_EQ(map.exploredRecords.GetCount(), 0u);
    EXPECT_EQ(map.cells[4].explored, 0);
}

TEST_F(HexGameTest, WaterObjectsAndFogBytes)
{
    struct Case
    {
        int32_t type;
        int32_t paint;
        int32_t paintAfter;
        int32_t typeAfter;
    } cases[] = {{1, 0, 7, 1}, {1, 6, 6, 1}, {2, 3, 6, -1}, {2, 7, 7, -1}, {0, 2, 2, 0}, {-1, 4, 4, -1}};
    // The row number is also the cell index, so the table must not outgrow the map.
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        map.cells[i].objectType = cases[i].type;
        map.cells[i].paintSet = cases[i].paint;
    }
    // Water cells already at paint set 6 or 7 keep it, while 0 becomes 7 and 3 becomes 6 here. The
    // type 2 objects are then taken off their cells; the type 1 objects stay.
    map.AssignWaterPaintSets();
    for (uint32_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        EXPECT_EQ(map.cells[i].paintSet, cases[i].paintAfter) << i;
        EXPECT_EQ(map.cells[i].objectType, cases[i].typeAfter) << i;
    }
    // Opening one flag of each kind first makes the call start from cells in mixed states.
    map.cells[2].fog = 0;
    map.cells[3].objectFog = 0;
    map.SetAllCellFogFlags(0);
    for (const ZPHexCell& c : map.cells)
        EXPECT_TRUE(c.fog == 0 && c.objectFog == 0);
    map.SetAllCellFogFlags(1);
    for (const ZPHexCell& c : map.cells)
        EXPECT_TRUE(c.fog == 1 && c.objectFog == 1);
}

} // namespace
