#include "hexmap/zp_go_hexmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// Markers given per type name as offsets from the cell centre (not turned).
class TableMarkers : public HexMarkerSource
{
public:
    std::map<std::string, std::vector<HexMarker>> byType;

    void CollectMarkers(ZPHexmap& map, uint32_t cell, CDynamicArray<HexMarker>& out) override
    {
        const ZPHexCell& c = map.GetCell(cell);
        auto it = byType.find(map.config.objectTypes[uint32_t(c.objectType)].name.GetText());
        if (it == byType.end())
            return;
        for (HexMarker m : it->second)
        {
            m.position = Vector3(m.position.x + c.center[0], m.position.y, m.position.z + c.center[2]);
            out.Add(m);
        }
    }
};

constexpr const char* kTypes = "hexmap_object \"house\" { paintset all, \"house.scene\" }\n"
                               "hexmap_object \"gate\" { pass }\n"
                               "hexmap_object \"dock\" { bridge }\n"
                               "hexmap_object \"cliff\" { clifftiles }\n"
                               "hexmap_object \"tower\" { lockpaintset dwarves lock_ps_by_object_node }\n"
                               "hexmap_object \"ford\" { lock_ps_by_object_node allow_land_transfer }\n";

class HexCellsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text = kTypes;
        ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
        map.hexSize = 1.0f;
        map.SetSize(8, 6);
        map.markers = &markers;
        map.RebuildCellLinks();
    }
    uint32_t Flags(uint32_t cell) const { return map.graph.GetNode(cell).flags; }
    // The neighbour of cell in direction d by the grid.
    uint32_t Next(uint32_t cell, uint32_t d) const { return map.graph.grid.GetNeighbour(cell, d); }
    Vector3 Offset(uint32_t from, uint32_t to, float height) const
    {
        const ZPHexCell& a = map.GetCell(from);
        const ZPHexCell& b = map.GetCell(to);
        return Vector3(b.center[0] - a.center[0], height, b.center[2] - a.center[2]);
    }

    ZPHexmap map;
    TableMarkers markers;
};

TEST(HexmapQueries, CellAtPointAndCentres)
{
    ZPHexmap map;
    map.hexSize = 1.0f;
    map.SetSize(16, 11);
    Vector3 c;
    ASSERT_TRUE(map.GetCellCenter(17, c));
    EXPECT_FLOAT_EQ(c.x, 1.5f);
    EXPECT_NEAR(c.z, 2.598076f, 1e-5f);
    EXPECT_FALSE(map.GetCellCenter(16 * 11, c));
    struct Case
    {
        float x, z;
        uint32_t cell;
    } cases[] = {
        {1.5f, 2.598f, 17},   {0.0f, -0.8f, 0},   {0.0f, -0.9f, HEX_NO_CELL}, {-0.76f, 0.0f, HEX_NO_CELL},
        {-0.74f, 0.0f, 0},    {1.5f, -0.1f, HEX_NO_CELL}, {0.75f, 0.0f, 1}, {22.9f, 0.0f, 15}, {23.3f, 0.0f, HEX_NO_CELL},
        {0.0f, 18.6f, HEX_NO_CELL},
    };
    for (const Case& k : cases)
        EXPECT_EQ(map.GetCellAtPoint(Vector3(k.x, 0.0f, k.z)), k.cell) << k.x << " " << k.z;
    EXPECT_EQ(map.GetCell(0).block, 0u);
    EXPECT_EQ(map.GetCell(15 + 10 * 16).block, 7u + 5u * 8u);  // 2 columns and 2 rows per block
    HexRect extent;
    map.GetMapExtent(extent);
    EXPECT_FLOAT_EQ(extent.maxX, 22.5f);
    EXPECT_NEAR(extent.maxZ, 17.320508f, 1e-4f);
}

TEST(HexmapQueries, CameraBoundsOfNarrowAndWideMaps)
{
    struct Case
    {
        uint32_t w, h;
        float minX, maxX, minZ, maxZ;
    } cases[] = {
        {4, 3, 3.0f, 3.0f, 2.598076f, 2.598076f},
        {16, 11, 4.5f, 18.0f, 4.330127f, 13.856406f},
    };
    for (const Case& k : cases)
    {
        ZPHexmap map;
        map.hexSize = 1.0f;
        map.SetSize(k.w, k.h);
        HexRect r;
        map.GetCameraBounds(r);
        EXPECT_NEAR(r.minX, k.minX, 1e-4f) << k.w;
        EXPECT_NEAR(r.maxX, k.maxX, 1e-4f) << k.w;
        EXPECT_NEAR(r.minZ, k.minZ, 1e-4f) << k.h;
        EXPECT_NEAR(r.maxZ, k.maxZ, 1e-4f) << k.h;
    }
}

TEST(HexmapQueries, MeshVariantTable)
{
    struct Case
    {
        uint32_t mask, variant, rotation;
    } cases[] = {
        {1, 4, 3},  {2, 4, 2},  {4, 4, 1},  {8, 4, 0},  {16, 4, 5}, {32, 4, 4}, {3, 3, 2},  {6, 3, 1},  {12, 3, 0},
        {24, 3, 5}, {48, 3, 4}, {33, 3, 3}, {7, 2, 1},  {14, 2, 0}, {28, 2, 5}, {56, 2, 4}, {49, 2, 3}, {35, 2, 2},
        {15, 1, 0}, {30, 1, 5}, {60, 1, 4}, {57, 1, 3}, {51, 1, 2}, {39, 1, 1}, {0, 0, 0},  {63, 0, 0}, {31, 0, 0},
        {5, 0, 0},  {21, 0, 0}, {64 | 1, 4, 3},
    };
    for (const Case& k : cases)
    {
        uint32_t v = 99, r = 99;
        MeshVariantFromMask(k.mask, v, r);
        EXPECT_EQ(v, k.variant) << k.mask;
        EXPECT_EQ(r, k.rotation) << k.mask;
    }
}

TEST(HexmapQueries, EmptyMapAnswersDefaults)
{
    ZPHexmap map;
    map.SetSize(0, 0);
    map.RebuildCellLinks();
    Vector3 c;
    EXPECT_FALSE(map.GetCellCenter(0, c));
    EXPECT_EQ(map.GetCellAtPoint(Vector3(0.0f, 0.0f, 0.0f)), HEX_NO_CELL);
    EXPECT_EQ(map.GetOwnerCell(0), -1);
    EXPECT_FALSE(map.IsWaterCell(0));
    EXPECT_EQ(map.ComputeEdgeMask(0, 1), 0u);
    map.Rebuild();
    map.RebuildAllCellObjects();
    map.RefreshCellObjects();
    EXPECT_EQ(map.GetCellCount(), 0u);
    EXPECT_FALSE(map.RebuildHexObjects(0));
    EXPECT_FALSE(map.ShowCellObject(0));
    EXPECT_EQ(map.GetCellObject(0), nullptr);
    EXPECT_EQ(map.HasCellObject(0), nullptr);
    EXPECT_EQ(map.CellAt(0.0f, 0.0f), -1);
    EXPECT_TRUE(map.IsSegmentFreeOfHugeObjects(Vector3(-1.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)));
}

TEST_F(HexCellsTest, HouseCoversItsMarkerCellsUntilRemoved)
{
    const uint32_t home = 2 + 2 * 8;
    const uint32_t covered = Next(home, 1);
    markers.byType["house"] = {{Offset(home, home, 0.5f), 0}, {Offset(home, covered, 0.25f), HEX_MARKER_PASS}};
    ASSERT_TRUE(map.SetCellObject(home, "HOUSE", 2));
    EXPECT_EQ(map.GetCell(home).objectType, 0);
    EXPECT_EQ(map.GetCell(home).objectAngle, 2);
    EXPECT_EQ(map.GetCell(covered).ownerCell, int32_t(home));
    EXPECT_EQ(map.GetCell(covered).coveringType, 0);
    EXPECT_EQ(map.GetOwnerCell(covered), int32_t(home));
    EXPECT_EQ(map.GetOwnerCell(home), int32_t(home));
    EXPECT_EQ(map.GetCell(covered).pass, 1);
    EXPECT_EQ(Flags(covered) & HEXCELL_BLOCKED, 0u);
    EXPECT_FLOAT_EQ(map.GetCell(covered).markerHeight, 0.25f);
    EXPECT_FLOAT_EQ(map.graph.GetNode(covered).position[1], 0.25f);
    EXPECT_EQ(Flags(home) & HEXCELL_BLOCKED, HEXCELL_BLOCKED);  // a marker without "pass" on an impassable object
    EXPECT_EQ(map.GetCell(home).ownerCell, -1);                  // its own marker makes no link
    EXPECT_EQ(map.config.objectTypes[0].paintSetMask, 1u);
    // The same type again keeps the angle.
    EXPECT_TRUE(map.SetCellObject(home, "house", 5));
    EXPECT_EQ(map.GetCell(home).objectAngle, 2);

    map.RemoveCellObject(home);
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
        EXPECT_EQ(map.GetCell(i).ownerCell, -1) << i;
    EXPECT_EQ(map.GetCell(home).objectType, -1);
    EXPECT_EQ(map.GetCell(covered).pass, 0);
    EXPECT_EQ(Flags(covered) & HEXCELL_BLOCKED, 0u);
    EXPECT_EQ(Flags(home) & HEXCELL_BLOCKED, 0u);
}

TEST_F(HexCellsTest, MarkerAttributesAndTypeFlags)
{
    struct Case
    {
        const char* type;
        uint32_t attributes;
        int32_t paintSet;  // of the home cell before placing
        uint32_t homeSet, homeClear, coveredSet, coveredClear;
        int32_t coveredPaintSet;
    } cases[] = {
        // Moorage on the marker leaves the covered cell open with 0x40 though the type does not pass.
        {"house", HEX_MARKER_MOORAGE, 0, HEXCELL_BLOCKED, 0, HEXCELL_MOORAGE, HEXCELL_BLOCKED, 0},
        // A bridge clears water on its cells but not on its moorage cells.
        {"dock", 0, 7, HEXCELL_BLOCKED, HEXCELL_WATER, HEXCELL_BLOCKED, HEXCELL_WATER, 0},
        {"dock", HEX_MARKER_MOORAGE, 7, 0, HEXCELL_WATER, 0, HEXCELL_BLOCKED, 0},
        {"gate", 0, 0, 0, HEXCELL_BLOCKED, 0, HEXCELL_BLOCKED, 0},
        {"tower", 0, 3, 0, 0, HEXCELL_BLOCKED, 0, 5},
        {"ford", 0, 3, HEXCELL_LAND_TRANSFER, 0, HEXCELL_LAND_TRANSFER | HEXCELL_BLOCKED, 0, 3},
    };
    const uint32_t home = 3 + 2 * 8;
    const uint32_t covered = Next(home, 4);
    for (const Case& k : cases)
    {
        SCOPED_TRACE(std::string(k.type) + " " + std::to_string(k.attributes));
        map.RemoveCellObject(home);
        CDynamicArray<uint8_t> sets;
        sets.SetSize(map.GetCellCount());
        for (uint8_t& s : sets)
            s = 0;
        sets[home] = uint8_t(k.paintSet);
        if (std::string(k.type) == "dock")
            sets[covered] = 7;
        ASSERT_TRUE(map.SetPaintSets(sets));
        markers.byType[k.type] = {{Offset(home, covered, 0.0f), k.attributes}};
        ASSERT_TRUE(map.SetCellObject(home, k.type, -1));
        EXPECT_EQ(Flags(home) & k.homeSet, k.homeSet);
        EXPECT_EQ(Flags(home) & k.homeClear, 0u);
        EXPECT_EQ(Flags(covered) & k.coveredSet, k.coveredSet);
        EXPECT_EQ(Flags(covered) & k.coveredClear, 0u);
        if (std::string(k.type) != "dock")
        {
            EXPECT_EQ(map.GetCell(covered).paintSet, k.coveredPaintSet);
        }
    }
}

TEST_F(HexCellsTest, CliffEdgeMasks)
{
    const uint32_t a = 3 + 2 * 8;
    ASSERT_TRUE(map.SetCellObject(a, "cliff", 0));
    EXPECT_EQ(map.ComputeEdgeMask(a, 1), 63u);
    EXPECT_EQ(map.GetCell(a).objectVariant, 0);
    const uint32_t up = Next(a, 1);  // direction 1 gives bit 0x01
    ASSERT_TRUE(map.SetCellObject(up, "cliff", 0));
    // The full rebuild that ends every edit marks the cells by their paint
    // sets again; the tile classes mark the cliffs.
    map.UpdateObjectTileClasses();
    EXPECT_EQ(map.ComputeEdgeMask(a, 1), 63u & ~0x01u);
    EXPECT_EQ(map.GetCell(a).meshMarker, 1);
    EXPECT_EQ(map.GetCell(Next(a, 0)).meshMarker, -1);
    // Corner cell 0 has two neighbours only: directions 0 and 1.
    ASSERT_TRUE(map.SetCellObject(0, "cliff", 0));
    map.UpdateObjectTileClasses();
    EXPECT_EQ(map.ComputeEdgeMask(0, 1), 0x20u | 0x01u);
}

TEST_F(HexCellsTest, LandKindsAndBorderGiveFlags)
{
    CDynamicArray<uint8_t> sets;
    sets.SetSize(map.GetCellCount());
    for (uint8_t& s : sets)
        s = 6;
    EXPECT_FALSE([&] {
        CDynamicArray<uint8_t> shorter = sets;
        shorter.SetSize(sets.GetCount() - 1);
        return map.SetPaintSets(shorter);
    }());
    EXPECT_EQ(map.GetCell(9).paintSet, 0);
    ASSERT_TRUE(map.SetPaintSets(sets));
    const uint32_t inner = 9;
    // A mesh variant never computed tests bit 31 of the shore mask and blocks.
    EXPECT_EQ(Flags(inner), HEXCELL_BLOCKED | HEXCELL_WATER | HEXCELL_NOT_LAND);
    EXPECT_TRUE(map.IsWaterCell(inner));
    for (uint8_t& s : sets)
        s = 1;
    ASSERT_TRUE(map.SetPaintSets(sets));
    EXPECT_EQ(Flags(inner), 0u);
    EXPECT_EQ(Flags(0), HEXCELL_BLOCKED);
    ZPHexmap::s_markBorder = false;
    map.RebuildCellLinks();
    ZPHexmap::s_markBorder = true;
    EXPECT_EQ(Flags(0), 0u);
}

// A repaint that changes the meshed land of the cell's higher-numbered
// neighbours (13 and 17 around the centre cell 12 of a 5 x 5 map) gives the
// cell its variant from their new markers, in the same rebuild.
TEST(HexmapRebuild, MeshVariantsReadTheNeighboursNewMarkers)
{
    struct Case
    {
        const char* name;
        const char* before;  // one paint digit a cell, 25 cells
        const char* after;
        uint32_t mask;  // edge mask of cell 12 after the repaint
        uint16_t variant, rotation;
    } cases[] = {
        // Every neighbour turns river with the cell.
        {"all river", "0000000000000000000000000", "6666666666666666666666666", 0x00, 0, 0},
        // The neighbour below leaves the river the cell stays in.
        {"one leaves", "6666666666666666666666666", "6666666666666666606666666", 0x01, 4, 3},
        // Two land neighbours above; the other four join the cell.
        {"two stay land", "0000000000000000000000000", "0000006000066600060000000", 0x18, 3, 5},
    };
    for (const Case& c : cases)
    {
        ZPHexmap map;
        map.hexSize = 1.0f;
        map.config.paintSets[6].hasMeshes = 1;  // river drawn from meshes
        map.SetSize(5, 5);
        CDynamicArray<uint8_t> sets;
        for (const char* digits : {c.before, c.after})
        {
            sets.RemoveAll();
            for (const char* d = digits; *d; ++d)
                sets.Add(uint8_t(*d - '0'));
            ASSERT_EQ(sets.GetCount(), 25u) << c.name;
            ASSERT_TRUE(map.SetPaintSets(sets)) << c.name;
        }
        EXPECT_EQ(map.ComputeEdgeMask(12, 1), c.mask) << c.name;
        EXPECT_EQ(map.GetCell(12).meshVariant, c.variant) << c.name;
        EXPECT_EQ(map.GetCell(12).meshRotation, c.rotation) << c.name;
        // Every meshed cell agrees with the markers around it once painted.
        for (uint32_t i = 0; i < map.GetCellCount(); ++i)
        {
            if (map.GetCell(i).meshMarker != 1)
                continue;
            uint32_t variant = 0, rotation = 0;
            MeshVariantFromMask(map.ComputeEdgeMask(i, 1), variant, rotation);
            EXPECT_EQ(map.GetCell(i).meshVariant, variant) << c.name << " cell " << i;
            EXPECT_EQ(map.GetCell(i).meshRotation, rotation) << c.name << " cell " << i;
        }
    }
}

// The links of the next repaint read the variants of the last: open river
// among river, so the second repaint of an all-river map unblocks its inner
// cells.
TEST(HexmapRebuild, SecondRiverRepaintOpensTheInnerCells)
{
    ZPHexmap map;
    map.hexSize = 1.0f;
    map.config.paintSets[6].hasMeshes = 1;
    map.SetSize(7, 7);
    CDynamicArray<uint8_t> sets;
    for (uint32_t i = 0; i < 49; ++i)
        sets.Add(6);
    ASSERT_TRUE(map.SetPaintSets(sets));
    EXPECT_EQ(map.graph.GetNode(24).flags, HEXCELL_BLOCKED | HEXCELL_WATER | HEXCELL_NOT_LAND);
    ASSERT_TRUE(map.SetPaintSets(sets));
    EXPECT_EQ(map.graph.GetNode(24).flags, HEXCELL_WATER | HEXCELL_NOT_LAND);
}

TEST_F(HexCellsTest, EditsOutsideTheMapChangeNothing)
{
    const uint32_t outside = map.GetCellCount() + 3;
    const uint32_t home = 2 + 2 * 8;
    markers.byType["house"] = {{Offset(home, Next(home, 1), 0.0f), 0}};
    ASSERT_TRUE(map.SetCellObject(home, "house", 1));
    std::vector<int32_t> before;
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
        before.push_back(map.GetCell(i).ownerCell * 100 + map.GetCell(i).objectType);

    EXPECT_FALSE(map.SetCellObject(outside, "house", 1));
    EXPECT_TRUE(map.ClearCellObject(outside));
    EXPECT_FALSE(map.ClearCellObject(HEX_NO_CELL));
    map.RemoveCellObject(outside);
    map.ClearOwnerLinks(outside);
    map.SetCellObjectUid(outside, ZPUID());
    map.SetCellPaintSet(outside, 5);

    // Reads beyond the cells give the default record, whatever was edited there.
    const ZPHexCell& read = map.GetCell(outside);
    EXPECT_EQ(read.paintSet, 0);
    EXPECT_EQ(read.objectType, -1);
    EXPECT_EQ(read.ownerCell, -1);
    EXPECT_EQ(read.objectAngle, 0);
    EXPECT_EQ(map.GetOwnerCell(outside), -1);
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
        EXPECT_EQ(map.GetCell(i).ownerCell * 100 + map.GetCell(i).objectType, before[i]) << i;
}

} // namespace

// The line over the map is sampled every 0.01 units from a, a not included
// beyond 0.99 of a unit line; cells with or covered by a "huge" type stop it.
TEST(HexmapSegments, HugeObjectsBlockTheLine)
{
    ZPHexmap map;
    const std::string text = "hexmap_object \"keep\" { battle_param \"no_arena\" battle_param \"Huge\" }\n"
                             "hexmap_object \"hut\" { battle_param \"small\" }\n";
    ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
    map.hexSize = 1.0f;
    map.SetSize(8, 6);
    Vector3 c9, c10, c12;
    ASSERT_TRUE(map.GetCellCenter(9, c9));
    ASSERT_TRUE(map.GetCellCenter(10, c10));
    ASSERT_TRUE(map.GetCellCenter(12, c12));
    map.cells[10].objectType = 0;  // huge, placed directly (no links)
    map.cells[12].coveringType = 0;
    map.cells[11].objectType = 1;
    map.cells[13].objectType = 7;  // beyond the table: a type without parameters
    const Vector3 up(c9.x, 5.0f, c9.z);
    struct Case
    {
        Vector3 a, b;
        bool free;
    } cases[] = {
        {c9, c9, true},                                         // a = b
        {c9, up, true},                                         // straight up
        {c9, Vector3(c9.x + 0.005f, 0.0f, c9.z), true},          // shorter than one step
        {c9, c10, false},                                       // reaches the keep's cell
        {c10, c9, false},                                       // starts on it
        {Vector3(c9.x, 0, c9.z - 0.5f), Vector3(c9.x, 0, c9.z + 0.5f), true},
        {c12, Vector3(c12.x, 0, c12.z + 0.3f), false},          // covered by it
        {Vector3(c10.x - 1.0f, 0.0f, c10.z), Vector3(c10.x - 0.76f, 0.0f, c10.z), true},  // stops short
        {Vector3(-50.0f, 0.0f, -50.0f), Vector3(-40.0f, 0.0f, -50.0f), true},            // outside the map
        {Vector3(1.0e30f, 0.0f, 0.0f), Vector3(-1.0e30f, 0.0f, 0.0f), true},             // far beyond it
        {Vector3(-1.0e7f, 0.0f, c10.z), Vector3(1.0e7f, 0.0f, c10.z), false},           // far, across the keep
        {Vector3(c10.x, 0.0f, 4.0e6f), Vector3(c10.x, 0.0f, -4.0e6f), false},
        {Vector3(-1.0e7f, 0.0f, c10.z + 6.0f), Vector3(1.0e7f, 0.0f, c10.z + 6.0f), true},  // far, past it
        {Vector3(NAN, 0.0f, 0.0f), c10, true},                                          // not finite
        {c9, Vector3(INFINITY, 0.0f, c10.z), true},
        {Vector3(-INFINITY, 0.0f, 0.0f), Vector3(INFINITY, 0.0f, 0.0f), true},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(map.IsSegmentFreeOfHugeObjects(cases[i].a, cases[i].b), cases[i].free);
    }
}

TEST(HexmapPicking, AMapWithoutGroundIsNeverHit)
{
    ZPHexmap map;
    map.hexSize = 1.0f;
    map.SetSize(8, 6);
    ZPUID out;
    Vector3 hit(7.0f, 7.0f, 7.0f);
    for (uint32_t flags : {0u, uint32_t(HEXGROUP_HIDDEN), uint32_t(HEXGROUP_NO_PICK)})
    {
        map.dwflags = flags;
        EXPECT_EQ(map.PickByRay(out, Vector3(3.0f, 10.0f, 3.0f), Vector3(3.0f, -10.0f, 3.0f), &hit), -1.0f);
        EXPECT_TRUE(out.IsNull());
        EXPECT_EQ(hit.x, 7.0f);
    }
    int32_t cell = 5;
    EXPECT_FALSE(map.GetCellUnderCursor(cell));
    EXPECT_EQ(cell, 5);
}
