// The world grid of the hex map: the outline instances of the selected cells
// in view (cell and side masks, the pool, panning), selections of the wrong
// size, the lighting switches, the groups and entries of a build, the model
// sources and the minimap's area object.

#include "hex_graphics_fixture.h"
#include "hex_scene_world.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_worldgrid.h"
#include "platform/d3d9/null/d3d9_null.h"

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The grid's settings for one test, put back afterwards.
struct GridSettings
{
    GridSettings(const char* cell, const char* side, int32_t pool)
    {
        WorldGridCell = cell;
        WorldGridSide = side;
        CreateGridCells = pool;
    }
    ~GridSettings()
    {
        WorldGridCell = savedCell;
        WorldGridSide = savedSide;
        CreateGridCells = savedPool;
    }
    CString savedCell = WorldGridCell;
    CString savedSide = WorldGridSide;
    int32_t savedPool = CreateGridCells;
};

HexBitSet CellBits(uint32_t size, std::initializer_list<uint32_t> cells)
{
    HexBitSet set;
    set.Resize(size);
    for (uint32_t c : cells)
        set.Set(c);
    return set;
}

// Straight above the rectangle [x0, x1] x [z0, z1] of the ground.
Frustum Above(float x0, float z0, float x1, float z1)
{
    Frustum frustum;
    const float hx = 0.5f * (x1 - x0), hz = 0.5f * (z1 - z0);
    frustum.SetOrthographic(Vector3(-hx, -hz, 0.0f), Vector3(hx, hz, 200.0f));
    const Vector3 middle(0.5f * (x0 + x1), 0.0f, 0.5f * (z0 + z1));
    MatrixLookAt(frustum.view, middle + Vector3(0.0f, 100.0f, 0.0f), middle, Vector3(0.0f, 0.0f, 1.0f));
    return frustum;
}

class WorldGridTest : public ::testing::Test, protected HexSceneFolder, protected HexSceneWorld
{
protected:
    WorldGridTest() : HexSceneWorld(Setup(dir))
    {
        scene.Start();
        if (scene.CreateObject("ZPHexmap", mapId, nullptr))
            map = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(mapId));
    }
    ~WorldGridTest() override
    {
        scene.DeleteObject(mapId);
        scene.Shutdown();
    }
    static std::string Setup(TempDir& dir)
    {
        dir.Write("Grid/cell.scene", "group \"mark\" { child group \"dot\" { coords 0,0.1,0,0,0,0 } }");
        dir.Write("Grid/side.scene", "group \"bar\" { child group \"strip\" { coords 1,0.1,0,0,0,0 } }");
        return dir.Path();
    }
    // A map of w x h cells with the whole of it in view.
    void Size(uint32_t w, uint32_t h)
    {
        map->SetSize(w, h);
        HexRect extent;
        map->GetMapExtent(extent);
        all = Above(extent.minX - 3.0f, extent.minZ - 3.0f, extent.maxX + 3.0f, extent.maxZ + 3.0f);
    }
    // Selects and updates once; the grid.
    WorldGrid& Select(const HexBitSet& bits)
    {
        map->SetMinimapSelection(bits);
        map->worldGrid->Update(all);
        return *map->worldGrid;
    }
    // The shown mask of each cell an instance shows.
    std::map<int32_t, uint32_t> Shown() const
    {
        std::map<int32_t, uint32_t> out;
        for (const WorldGridInstance& n : map->worldGrid->instances)
            if (n.shownMask != 0)
                out[n.cell] = n.shownMask;
        return out;
    }
    static bool Hidden(const ZPUID& id)
    {
        const ZPIGObject* object = ZPIGObject::FromUid(id);
        return !object || (object->dwflags & HEXGROUP_HIDDEN) != 0;
    }
    // Every instance's seven objects are shown exactly as its mask says.
    void ExpectObjectsFollowMasks() const
    {
        for (const WorldGridInstance& n : map->worldGrid->instances)
        {
            EXPECT_EQ(Hidden(n.cellObject), (n.shownMask & 1u) == 0) << n.cell;
            for (uint32_t i = 0; i < 6; ++i)
                EXPECT_EQ(Hidden(n.sideObjects[i]), (n.shownMask & (2u << i)) == 0) << n.cell << " side " << i;
        }
    }
    // Entries and instances point at each other, every cell once.
    void ExpectEntriesConsistent() const
    {
        const WorldGrid& g = *map->worldGrid;
        std::set<uint32_t> seen;
        for (uint32_t e = 0; e < g.entries.GetCount(); ++e)
        {
            const uint32_t entry = g.entries[e];
            uint32_t cell = entry >> 2;
            if (!(entry & WORLDGRID_ENTRY_CELL))
            {
                ASSERT_LT(entry >> 2, g.instances.size());
                EXPECT_EQ(g.instances[entry >> 2].entry, int32_t(e));
                cell = uint32_t(g.instances[entry >> 2].cell);
            }
            EXPECT_TRUE(seen.insert(cell).second) << cell;
        }
        EXPECT_EQ(seen.size(), size_t(g.cellCount));
    }

    GridSettings settings{"Grid\\cell.scene", "Grid\\side.scene", 4};
    ZPUID mapId;
    ZPHexmap* map = nullptr;
    Frustum all;
    LogCapture log;
};

} // namespace

// Masks by hand: bit 0 the cell model, bit i + 1 the side towards neighbour
// i, set where that neighbour is off the map or not selected.
TEST_F(WorldGridTest, SidesShowWhereTheNeighbourIsUnselectedOrOffTheMap)
{
    ASSERT_NE(map, nullptr);
    Size(6, 5);
    const struct
    {
        const char* what;
        std::initializer_list<uint32_t> selected;
        std::map<int32_t, uint32_t> expected;
    } rows[] = {
        {"one cell inside", {14}, {{14, 0x7f}}},
        {"two neighbours face each other", {14, 15}, {{14, 0x7d}, {15, 0x6f}}},
        {"corner cell with two neighbours", {0, 1, 6}, {{0, 0x79}, {1, 0x67}, {6, 0x1f}}},
        {"enclosed cell keeps only its cell model", {14, 15, 20, 13, 7, 8, 9}, {}},
        {"top edge, odd column", {5, 11, 10, 4}, {{5, 0x63}}},
        {"bottom-right corner alone", {29}, {{29, 0x7f}}},
    };
    for (const auto& row : rows)
    {
        Select(CellBits(30, row.selected));
        std::map<int32_t, uint32_t> shown = Shown();
        if (std::string(row.what).find("enclosed") != std::string::npos)
        {
            EXPECT_EQ(shown[14], 0x01u) << row.what;
            continue;
        }
        for (const auto& [cell, mask] : row.expected)
            EXPECT_EQ(shown[cell], mask) << row.what << " cell " << cell;
        EXPECT_EQ(shown.size(), row.selected.size()) << row.what;
        ExpectObjectsFollowMasks();
        ExpectEntriesConsistent();
    }
}

// The models stand on the cell, and side i, turned by -60 degrees per
// index, lies on the edge towards neighbour i.
TEST_F(WorldGridTest, SideModelsLieOnTheEdgeTowardsTheirNeighbour)
{
    ASSERT_NE(map, nullptr);
    Size(6, 5);
    WorldGrid& grid = Select(CellBits(30, {14}));
    const WorldGridInstance* shown = nullptr;
    for (const WorldGridInstance& n : grid.instances)
        shown = n.cell == 14 ? &n : shown;
    ASSERT_NE(shown, nullptr);
    Vector3 centre;
    ASSERT_TRUE(map->GetCellCenter(14, centre));
    const ZPIGObject* cell = ZPIGObject::FromUid(shown->cellObject);
    ASSERT_NE(cell, nullptr);
    const Vector3 at = Vec3TransformPoint(Vector3(), cell->worldMatrix);
    EXPECT_NEAR(at.x, centre.x, 1e-4f);
    EXPECT_NEAR(at.z, centre.z, 1e-4f);
    // The middle of the side model's edge, in its own frame: towards 30
    // degrees at the inner radius.
    const float inner = 0.8660254f * map->hexSize;
    const Vector3 edge(inner * 0.8660254f, 0.0f, inner * 0.5f);
    for (uint32_t i = 0; i < 6; ++i)
    {
        const ZPIGObject* side = ZPIGObject::FromUid(shown->sideObjects[i]);
        ASSERT_NE(side, nullptr);
        Vector3 other;
        ASSERT_TRUE(map->GetCellCenter(map->graph.grid.GetNeighbour(14, i), other));
        const Vector3 placed = Vec3TransformPoint(edge, side->worldMatrix);
        EXPECT_NEAR(placed.x, 0.5f * (centre.x + other.x), 1e-3f) << "side " << i;
        EXPECT_NEAR(placed.z, 0.5f * (centre.z + other.z), 1e-3f) << "side " << i;
    }
}

// 400 selected cells in view grow the default pool to 400 instances;
// panning back to a few cells hides the rest without deleting them.
TEST_F(WorldGridTest, PanningGrowsThePoolAndHidesTheExtraInstances)
{
    ASSERT_NE(map, nullptr);
    GridSettings defaults{"Grid\\cell.scene", "Grid\\side.scene", 350};
    Size(24, 20);
    HexBitSet bits;
    bits.Resize(480);
    for (uint32_t c = 0; c < 400; ++c)
        bits.Set(c);
    map->SetMinimapSelection(bits);
    WorldGrid& grid = *map->worldGrid;
    ASSERT_EQ(grid.instances.size(), 350u);
    grid.Update(all);
    ASSERT_GE(grid.instances.size(), 400u);
    EXPECT_EQ(Shown().size(), 400u);
    ExpectEntriesConsistent();

    // Columns 0 to 2 of rows 0 to 2 only.
    const size_t pool = grid.instances.size();
    grid.Update(Above(-0.5f, -0.5f, 4.6f, 5.3f));
    const std::map<int32_t, uint32_t> near = Shown();
    std::set<int32_t> cells;
    for (const auto& [cell, mask] : near)
        cells.insert(cell);
    EXPECT_EQ(cells, (std::set<int32_t>{0, 1, 2, 24, 25, 26, 48, 49, 50}));
    EXPECT_EQ(grid.instances.size(), pool);
    for (const WorldGridInstance& n : grid.instances)
        EXPECT_NE(ZPIGObject::FromUid(n.cellObject), nullptr);
    ExpectObjectsFollowMasks();
    ExpectEntriesConsistent();

    // Panning out again takes the same instances back.
    grid.Update(all);
    EXPECT_EQ(grid.instances.size(), pool);
    EXPECT_EQ(Shown().size(), 400u);
}

TEST_F(WorldGridTest, ASelectionOfTheWrongSizeHidesEveryInstance)
{
    ASSERT_NE(map, nullptr);
    Size(6, 5);
    for (uint32_t size : {0u, 29u, 31u, 64u})
    {
        WorldGrid& grid = Select(CellBits(30, {7, 8, 20}));
        ASSERT_EQ(Shown().size(), 3u);
        HexBitSet wrong = CellBits(size, {});
        if (size > 8)
            wrong.Set(8);
        grid.SetSelection(wrong);
        EXPECT_TRUE(Shown().empty()) << size;
        EXPECT_EQ(grid.selection.GetSize(), 0u) << size;
        grid.Update(all);
        EXPECT_TRUE(Shown().empty()) << size;
        ExpectObjectsFollowMasks();
    }
}

TEST_F(WorldGridTest, LightingOffStopsTheOutlineUntilItIsOnAgain)
{
    ASSERT_NE(map, nullptr);
    Size(6, 5);
    WorldGrid& grid = Select(CellBits(30, {3, 4}));
    ASSERT_EQ(Shown().size(), 2u);
    map->SetLightingMode(0);
    EXPECT_EQ(grid.enabled, 0);
    EXPECT_TRUE(Shown().empty());
    ExpectObjectsFollowMasks();
    // A new selection while off: nothing is updated.
    map->SetMinimapSelection(CellBits(30, {10}));
    grid.Update(all);
    EXPECT_TRUE(Shown().empty());
    map->UpdateLighting(0);
    EXPECT_EQ(grid.enabled, 1);
    grid.Update(all);
    EXPECT_EQ(Shown(), (std::map<int32_t, uint32_t>{{10, 0x7f}}));
    ExpectObjectsFollowMasks();
}

// Blocks of a 20 x 12 map (3 x 2 cells each): each group's entries list its
// cells in ascending order with the last one marked, and its box holds the
// boxes of its cells.
TEST_F(WorldGridTest, BuildListsEachBlockOnceWithBoxesAroundItsCells)
{
    ASSERT_NE(map, nullptr);
    Size(20, 12);
    map->SetMinimapSelection(CellBits(240, {}));
    const WorldGrid& grid = *map->worldGrid;
    EXPECT_EQ(grid.cellCount, 240u);
    EXPECT_FLOAT_EQ(grid.rowStep, 2.0f * grid.halfRowStep);
    uint32_t groupsWithCells = 0;
    for (uint32_t g = 0; g < WORLDGRID_GROUPS; ++g)
    {
        const WorldGridGroup& group = grid.groups[g];
        std::vector<uint32_t> listed;
        for (int32_t e = group.firstEntry; e >= 0; ++e)
        {
            listed.push_back(grid.entries[uint32_t(e)] >> 2);
            if (grid.entries[uint32_t(e)] & WORLDGRID_ENTRY_LAST)
                break;
        }
        std::vector<uint32_t> expected;
        for (uint32_t c = 0; c < 240; ++c)
            if (map->cells[c].block == g)
                expected.push_back(c);
        EXPECT_EQ(listed, expected) << "group " << g;
        if (expected.empty())
            continue;
        ++groupsWithCells;
        for (uint32_t c : expected)
        {
            Vector3 centre, half;
            grid.GetCellBox(c, centre, half);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_LE(group.centre[k] - group.halfExtents[k], centre[k] - half[k] + 1e-4f) << c;
                EXPECT_GE(group.centre[k] + group.halfExtents[k], centre[k] + half[k] - 1e-4f) << c;
            }
        }
    }
    EXPECT_EQ(groupsWithCells, 42u);
    Vector3 centre, half;
    grid.GetCellBox(21, centre, half);
    EXPECT_FLOAT_EQ(centre.x, 1.5f * map->hexSize);
    EXPECT_FLOAT_EQ(centre.z, 3.0f * 0.8660254f * map->hexSize);
    EXPECT_FLOAT_EQ(centre.y, 0.5f * WorldGridCellHeight);
    EXPECT_FLOAT_EQ(half.x, map->hexSize);
}

// A rebuild lays the entries out again: the instances of the old layout let
// go of their entries and the next update assigns them afresh.
TEST_F(WorldGridTest, ARebuildKeepsTheSelectionAndItsOutline)
{
    ASSERT_NE(map, nullptr);
    Size(6, 5);
    WorldGrid& grid = Select(CellBits(30, {0, 1, 2, 3, 14}));
    const std::map<int32_t, uint32_t> before = Shown();
    map->Rebuild();
    EXPECT_EQ(grid.selection.GetSize(), 30u);
    for (const WorldGridInstance& n : grid.instances)
        EXPECT_EQ(n.entry, -1);
    grid.Update(all);
    EXPECT_EQ(Shown(), before);
    ExpectEntriesConsistent();
    // The map grows: the old selection no longer fits and shows nothing.
    map->SetSize(7, 5);
    map->Rebuild();
    EXPECT_EQ(grid.cellCount, 35u);
    EXPECT_TRUE(Shown().empty());
    ExpectEntriesConsistent();
}

TEST_F(WorldGridTest, SourcesHoldTheirSceneFilesAndAreNeverSaved)
{
    ASSERT_NE(map, nullptr);
    Size(4, 4);
    EXPECT_EQ(map->GetMinimapSelectionValue(), nullptr);
    const struct
    {
        const char* cell;
        const char* side;
        bool cellContent;
        bool sideContent;
    } rows[] = {
        {"Grid\\cell.scene", "Grid\\side.scene", true, true},
        {"", "Grid\\side.scene", false, true},
        {"Grid\\missing.scene", "", false, false},
    };
    // Children of the group below a source that have children of their own.
    auto hasContent = [](const ZPUID& source) {
        const ZPIGObject* object = ZPIGObject::FromUid(source);
        if (!object)
            return false;
        for (const ZPUID& id : object->children)
            if (const ZPIGObject* group = ZPIGObject::FromUid(id); group && !group->children.IsEmpty())
                return true;
        return false;
    };
    for (const auto& row : rows)
    {
        GridSettings models{row.cell, row.side, 1};
        WorldGrid grid(&geometry);
        for (const ZPUID& id : {grid.cellSource, grid.sideSource})
        {
            ZPIGObject* source = ZPIGObject::FromUid(id);
            ASSERT_NE(source, nullptr) << row.cell;
            EXPECT_NE(source->dwflags & HEXGROUP_NOT_SAVED, 0u);
            EXPECT_EQ(source->renderBits & RENDER_IN_REFLECTION, 0);
        }
        EXPECT_EQ(ZPIGObject::FromUid(grid.cellSource)->name, CString("World Grid Cell Source"));
        EXPECT_EQ(ZPIGObject::FromUid(grid.sideSource)->name, CString("World Grid Side Source"));
        EXPECT_EQ(hasContent(grid.cellSource), row.cellContent) << row.cell;
        EXPECT_EQ(hasContent(grid.sideSource), row.sideContent) << row.side;
        ASSERT_EQ(grid.instances.size(), 1u);
        EXPECT_TRUE(Hidden(grid.instances[0].cellObject));
    }

    // The map's grid: its area object is a kind 54 object of the service.
    map->SetMinimapSelection(CellBits(16, {5}));
    WorldGridAreaObject* area = map->GetMinimapSelectionValue();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->uid.kind, 54u);
    EXPECT_EQ(ZPIGObject::FromUid(map->worldGrid->GetAreaId()), area);
}

// The grid goes with the map: its sources, copies and area object leave the
// scene and the service.
TEST_F(WorldGridTest, DeletingTheMapTakesTheGridsObjectsAlong)
{
    ASSERT_NE(map, nullptr);
    Size(4, 4);
    Select(CellBits(16, {5, 6}));
    std::vector<ZPUID> ids = {map->worldGrid->cellSource, map->worldGrid->sideSource, map->worldGrid->GetAreaId()};
    for (const WorldGridInstance& n : map->worldGrid->instances)
    {
        ids.push_back(n.cellObject);
        for (const ZPUID& side : n.sideObjects)
            ids.push_back(side);
    }
    for (const ZPUID& id : ids)
        ASSERT_NE(ZPIGObject::FromUid(id), nullptr);
    scene.DeleteObject(mapId);
    map = nullptr;
    for (const ZPUID& id : ids)
        EXPECT_EQ(ZPIGObject::FromUid(id), nullptr);
}

namespace {

using hexmap_test::HexGraphicsTest;

class MinimapArea : public HexGraphicsTest
{
protected:
    // The device calls of one render of the area object.
    std::vector<std::string> Traced(WorldGridAreaObject& area)
    {
        NullD3DControls* controls = GetNullD3DControls(graphics->GetDevice());
        if (!controls)
            return {};
        controls->ClearTrace();
        controls->SetTraceEnabled(true);
        graphics->GetDevice()->BeginScene();
        area.Render();
        graphics->GetDevice()->EndScene();
        controls->SetTraceEnabled(false);
        std::vector<std::string> draws;
        for (const std::string& line : controls->TraceLines())
            if (line.find("DrawIndexedPrimitiveUP") != std::string::npos)
                draws.push_back(line);
        return draws;
    }
};

} // namespace

// One indexed list from memory: six corners and four triangles a selected
// cell, 32-bit indexes, 8-byte vertices; nothing for no cell or a selection
// of the wrong size.
TEST_F(MinimapArea, RenderDrawsTheSelectedCellsInOneCall)
{
    GridSettings models{"", "", 0};
    ZPHexmap map;
    map.SetSize(6, 5);
    WorldGrid grid(nullptr);
    grid.Build(6, 5, map.hexSize, map.cells);
    ASSERT_NE(grid.vertexShader, nullptr);
    ASSERT_NE(grid.pixelShader, nullptr);
    ASSERT_GE(grid.technique, 0);
    WorldGridAreaObject* area = grid.GetAreaObject();
    ASSERT_NE(area, nullptr);
    const struct
    {
        uint32_t size;
        std::initializer_list<uint32_t> cells;
        std::vector<std::string> draws;
    } rows[] = {
        {30, {}, {}},
        {30, {7}, {"DrawIndexedPrimitiveUP(4, 0, 6, 4, 102, 8)"}},
        {30, {0, 14, 29}, {"DrawIndexedPrimitiveUP(4, 0, 18, 12, 102, 8)"}},
        {31, {0, 14, 29}, {}},
    };
    for (const auto& row : rows)
    {
        grid.SetSelection(CellBits(row.size, row.cells));
        std::vector<std::string> draws = Traced(*area);
        ASSERT_EQ(draws.size(), row.draws.size()) << row.cells.size();
        for (size_t i = 0; i < draws.size(); ++i)
            EXPECT_EQ(draws[i].find(row.draws[i]), 0u) << draws[i];
        EXPECT_EQ(area->lastDrawnCells, row.draws.empty() ? 0u : uint32_t(row.cells.size()));
    }
}
