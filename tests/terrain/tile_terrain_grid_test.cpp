// The tile terrain's grid: sizes, nodes and normals, zones and grid lines,
// cells and heights under a point, paths, walls, map data and patches.
#include "tile_terrain_world.h"

#include "kernel/zp_cpu.h"
#include "script/zp_compiler.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void ExpectVector(const Vector3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

} // namespace

TEST(TileTerrainObject, IdentityFlagsAndFixedTransform)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    EXPECT_EQ(world.id.kind, 14u);
    EXPECT_EQ(t.dwflags, 0x1441u);
    EXPECT_EQ(t.GetInterface("terrain"), &t);
    EXPECT_EQ(t.GetInterface("TeRRaiN"), &t);
    EXPECT_EQ(t.GetInterface("ZPTerrain"), nullptr);
    EXPECT_EQ(t.GetInterface(nullptr), nullptr);
    world.MakeFlat(16, 16, 1.0f);
    const Vector3 before = t.boundsBox.worldCentre;
    t.SetPosition(Vector3(10, 5, 3));
    t.SetRotation(Vector3(1, 2, 3));
    Vector3 p, r;
    ExpectVector(t.GetPosition(p), 0, 0, 0);
    ExpectVector(t.GetRotation(r), 0, 0, 0);
    ExpectVector(t.boundsBox.worldCentre, before.x, before.y, before.z);
    EXPECT_EQ(t.GetCurrentZone(), -1);
    EXPECT_STREQ(t.GetEditorScrollName(8), "system\\tools\\scrollterrainclipping.rs");
    EXPECT_EQ(t.GetEditorScrollName(9), nullptr);
}

TEST(TileTerrainObject, BoundingRadiusFollowsCellsAndCellSize)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    struct Case
    {
        uint32_t w, h;
        float cell;
        float radius;
    } cases[] = {{2, 2, 1.0f, std::sqrt(8.0f)}, {3, 4, 4.0f, 10.0f}, {16, 32, 2.0f, std::sqrt(2.0f * 1280.0f)}};
    for (const Case& c : cases)
    {
        t.CreateGrid(nullptr, c.cell, c.w, c.h);
        EXPECT_FLOAT_EQ(t.GetBoundingRadius(), c.radius) << c.w << "x" << c.h;
    }
}

TEST(TileTerrainGrid, SizesKeepWholePatches)
{
    // The group rounding happens first, the patch grid then cuts the size
    // down to whole patches of 16.
    struct Case
    {
        const char* what;
        bool grid;
        uint32_t w, h;
        uint32_t finalW, finalH;
    } cases[] = {
        {"SetSize 13 x 17", false, 13, 17, 16, 16}, {"SetSize 16 x 24", false, 16, 24, 16, 16},
        {"SetSize 33 x 40", false, 33, 40, 32, 32}, {"SetGrid 13 x 17", true, 13, 17, 0, 16},
        {"SetGrid 48 x 40", true, 48, 40, 48, 32},  {"SetGrid 33 x 16", true, 33, 16, 32, 16},
    };
    for (const Case& c : cases)
    {
        TileTerrainWorld world;
        ZPTerrain& t = *world.terrain;
        if (c.grid)
            t.SetGrid(1.0f, c.w, c.h);
        else
            t.SetSize(c.w, c.h);
        EXPECT_EQ(t.width, c.finalW) << c.what;
        EXPECT_EQ(t.height, c.finalH) << c.what;
        EXPECT_EQ(t.nodePositions.size(), size_t(c.finalW + 1) * (c.finalH + 1)) << c.what;
        EXPECT_EQ(t.nodeHeights.size(), size_t(c.finalW + 1) * (c.finalH + 1)) << c.what;
        EXPECT_EQ(t.cellRecords.size(), size_t(c.finalW) * c.finalH * 5) << c.what;
        EXPECT_EQ(t.patches.size(), size_t(c.finalW / 16) * (c.finalH / 16)) << c.what;
    }
}

TEST(TileTerrainGrid, OnlyInnerNodesGetComputedNormals)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    for (uint32_t size : {2u, 4u})
    {
        // A ramp rising along x: its plane normal is (-1, 1, 0) / sqrt 2.
        t.CreateGrid(nullptr, 1.0f, size, size);
        for (uint32_t z = 0; z <= size; ++z)
            for (uint32_t x = 0; x <= size; ++x)
                t.nodeHeights[t.NodeIndex(x, z)] = float(x);
        t.ApplyNodeHeights();
        ASSERT_EQ(t.nodeNormals.size(), size_t(size + 1) * (size + 1));
        const float s = std::sqrt(0.5f);
        for (uint32_t z = 0; z <= size; ++z)
            for (uint32_t x = 0; x <= size; ++x)
            {
                const bool border = x == 0 || z == 0 || x == size || z == size;
                const Vector3& n = t.nodeNormals[t.NodeIndex(x, z)];
                SCOPED_TRACE(testing::Message() << size << " node " << x << "," << z);
                if (border)
                    ExpectVector(n, 0, 1, 0);
                else
                    ExpectVector(n, -s, s, 0);
            }
    }
}

TEST(TileTerrainGrid, ZonesAndTheirGridLines)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.CreateGrid(nullptr, 1.0f, 20, 20);
    ASSERT_EQ(t.zonesX, 2u);
    ASSERT_EQ(t.zonesZ, 2u);
    struct Case
    {
        int32_t zone;
        uint32_t cellsX, cellsZ, bytes, segments;
    } cases[] = {{0, 16, 16, 18496, 544}, {1, 4, 16, 5440, 148}, {2, 16, 4, 5440, 148}, {3, 4, 4, 1600, 40}};
    for (const Case& c : cases)
    {
        TerrainZone& z = *t.zones[size_t(c.zone)];
        ASSERT_TRUE(t.BuildZoneWireBuffer(c.zone));
        EXPECT_EQ(z.cellsX, c.cellsX) << c.zone;
        EXPECT_EQ(z.cellsZ, c.cellsZ) << c.zone;
        EXPECT_EQ(z.wireBytes, c.bytes) << c.zone;
        EXPECT_EQ(z.wire.size(), size_t(c.segments) * 2) << c.zone;
    }
    // Rows first, each lifted a little above the ground; zone 3 starts at
    // node (16, 16).
    const TerrainZone& z3 = *t.zones[3];
    ExpectVector(z3.wire[0], 6.0f, 0.01f, 6.0f);
    ExpectVector(z3.wire[1], 7.0f, 0.01f, 6.0f);
    ExpectVector(z3.wire[40], 6.0f, 0.01f, 6.0f);
    ExpectVector(z3.wire[41], 6.0f, 0.01f, 7.0f);
    EXPECT_FALSE(t.BuildZoneWireBuffer(4));
    EXPECT_FALSE(t.BuildZoneWireBuffer(-1));
}

TEST(TileTerrainGrid, ZoneLayoutClipsEdgeZonesButNotTheirBoxes)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.zoneCellsX = t.zoneCellsZ = 64;
    t.CreateGrid(nullptr, 1.0f, 100, 100);
    ASSERT_EQ(t.zones.size(), 4u);
    const TerrainZone& z = *t.zones[3];
    EXPECT_EQ(z.zoneX, 1u);
    EXPECT_EQ(z.zoneZ, 1u);
    EXPECT_EQ(z.cellsX, 36u);
    EXPECT_EQ(z.cellsZ, 36u);
    EXPECT_EQ(z.index, 3);
    ExpectVector(z.box.extents, 32.0f, 0.0f, 32.0f);
    ExpectVector(z.centre, -50.0f + 64.0f + 32.0f, 0.0f, -50.0f + 64.0f + 32.0f);
}

TEST(TileTerrainGrid, ZeroZoneSizeKeepsTheZonesAndAsksForAMessage)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.CreateGrid(nullptr, 1.0f, 32, 32);
    const size_t zones = t.zones.size();
    t.zoneCellsX = 0;
    t.BuildZones();
    EXPECT_EQ(t.zones.size(), zones);
    EXPECT_STREQ(t.GetLastMessageTitle().GetText(), "Error");
    EXPECT_STREQ(t.GetLastMessageText().GetText(), "Invalid Zone Size");
}

TEST(TileTerrainGrid, CellAtPositionTruncatesTowardZero)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.CreateGrid(nullptr, 2.0f, 4, 4); // x0 = z0 = -4
    struct Case
    {
        float x, z;
        int32_t cell;
    } cases[] = {
        {-4.0f, -4.0f, 0},   {-5.0f, -4.0f, 0},  {-6.0f, -4.0f, -1}, {3.9f, 3.9f, 15},
        {4.0f, 0.0f, -1},    {0.0f, -5.0f, 2},   {kNaN, 0.0f, -1},   {0.0f, kNaN, -1},
        {1e30f, 0.0f, -1},   {-1e30f, 0.0f, -1}, {kInf, 0.0f, -1},   {0.0f, -kInf, -1},
        {-3.0f, 3.0f, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t.GetCellAtPosition(Vector3(c.x, 0.0f, c.z)), c.cell) << c.x << "," << c.z;
    t.cellSize = 0.0f;
    EXPECT_EQ(t.GetCellAtPosition(Vector3(0, 0, 0)), -1);
}

TEST(TileTerrainGrid, HeightAtBlendsTheCellCorners)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.CreateGrid(nullptr, 2.0f, 4, 4);
    for (uint32_t z = 0; z <= 4; ++z)
        for (uint32_t x = 0; x <= 4; ++x)
            t.nodeHeights[t.NodeIndex(x, z)] = float(x) + 10.0f * float(z);
    t.ApplyNodeHeights();
    struct Case
    {
        float x, z;
        float height;
    } cases[] = {
        {-2.0f, 0.0f, 21.0f},  {-3.0f, -3.0f, 5.5f}, {-4.0f, -4.0f, 0.0f}, {-2.5f, -4.0f, 0.75f},
        {-4.1f, 0.0f, 0.0f},   {0.0f, 4.1f, 0.0f},   {4.0f, 0.0f, 0.0f},   {kNaN, 0.0f, 0.0f},
        {0.0f, kNaN, 0.0f},    {1e30f, 0.0f, 0.0f},  {-kInf, 0.0f, 0.0f},  {3.0f, 3.0f, 38.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(t.GetHeightAt(Vector3(c.x, 0.0f, c.z)), c.height) << c.x << "," << c.z;
}

TEST(TileTerrainGrid, PathSearches)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.CreateGrid(nullptr, 1.0f, 8, 8);
    auto block = [&](uint32_t x, uint32_t z) { t.cellMap[(x + z * 8) * 3 + 2] |= 1; };
    block(1, 0);
    for (int32_t dz = -1; dz <= 1; ++dz)
        for (int32_t dx = -1; dx <= 1; ++dx)
            if (dx || dz)
                block(uint32_t(5 + dx), uint32_t(5 + dz));
    block(7, 7);
    const std::vector<uint32_t> untouched{99};
    struct Case
    {
        const char* what;
        int32_t x0, z0, x1, z1;
        bool found;
        std::vector<uint32_t> path;
    } cases[] = {
        {"start outside", -1, 0, 3, 3, false, untouched},
        {"goal outside", 0, 0, 8, 0, false, untouched},
        {"blocked start", 1, 0, 3, 3, false, untouched},
        {"blocked goal", 0, 0, 7, 7, false, untouched},
        {"start is goal", 2, 2, 2, 2, true, {}},
        {"straight", 0, 2, 3, 2, true, {17, 18, 19}},
        {"diagonal past a blocked cell", 0, 0, 2, 0, true, {9, 2}},
        {"enclosed goal", 0, 0, 5, 5, false, untouched},
        {"diagonal", 0, 7, 3, 4, true, {49, 42, 35}},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> out = untouched;
        EXPECT_EQ(t.FindPath(out, c.x0, c.z0, c.x1, c.z1), c.found) << c.what;
        EXPECT_EQ(out, c.path) << c.what;
    }
    std::vector<uint32_t> between;
    ASSERT_TRUE(t.FindPathBetweenCells(between, 16, 19));
    EXPECT_EQ(between, (std::vector<uint32_t>{17, 18, 19}));
}

TEST(TileTerrainGrid, PathsStopAfter128Rings)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.CreateGrid(nullptr, 1.0f, 200, 1);
    std::vector<uint32_t> out;
    ASSERT_TRUE(t.FindPath(out, 0, 0, 128, 0));
    ASSERT_EQ(out.size(), 128u);
    EXPECT_EQ(out.front(), 1u);
    EXPECT_EQ(out.back(), 128u);
    // The last ring still relaxes its neighbours: a goal one further is
    // reached, with the longest path a search gives.
    ASSERT_TRUE(t.FindPath(out, 0, 0, 129, 0));
    EXPECT_EQ(out.size(), 129u);
    const std::vector<uint32_t> before{7};
    out = before;
    EXPECT_FALSE(t.FindPath(out, 0, 0, 130, 0));
    EXPECT_EQ(out, before);
}

TEST(TileTerrainGrid, CellAttributeListsOnePerCell)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.CreateGrid(nullptr, 1.0f, 4, 4);
    t.SetNodeAttributes(5, true);
    t.GetNodeAttributes(5)->SetString("spawn", "one");
    t.SetNodeAttributes(5, true);
    t.SetNodeAttributes(16, true);
    t.SetNodeAttributes(-1, true);
    t.SetNodeAttributes(9, true);
    ASSERT_EQ(t.GetNodeAttributeCount(), 2);
    EXPECT_STREQ(t.GetNodeAttributes(5)->GetString("spawn"), "one");
    EXPECT_EQ(t.GetNodeAttributes(16), nullptr);
    t.SetNodeAttributes(5, false);
    ASSERT_EQ(t.GetNodeAttributeCount(), 1);
    EXPECT_EQ(t.GetNodeAttributeCell(0), 9);
    EXPECT_EQ(t.GetNodeAttributeCell(1), -1);
}

TEST(TileTerrainGrid, IndexQuestions)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.CreateGrid(nullptr, 1.0f, 16, 16); // 2 x 2 groups, 17 nodes a row
    EXPECT_EQ(t.CellCornerNode(18, 0), 18 + 1);
    EXPECT_EQ(t.CellCornerNode(18, 3), 18 + 1 + 17 + 1);
    EXPECT_EQ(t.CellCornerNode(18, 4), -1);
    EXPECT_EQ(t.CellCornerNode(256, 0), -1);
    EXPECT_EQ(t.CellGroup(8 + 8 * 16), 3);
    EXPECT_EQ(t.CellGroup(7 + 9 * 16), 2);
    EXPECT_EQ(t.GroupCornerIndex(3, 0), 4);
    EXPECT_EQ(t.GroupCornerIndex(3, 3), 8);
    EXPECT_EQ(t.GroupCornerIndex(4, 0), -1);
    EXPECT_EQ(t.GroupCornerToNode(4), 8 + 8 * 17);
    EXPECT_EQ(t.GroupCornerToNode(8), 16 + 16 * 17);
    EXPECT_EQ(t.GroupCornerToNode(9), -1);
    // Exactly between corners 0 and 1: the lower corner wins.
    EXPECT_EQ(t.NearestGroupCorner(0, Vector3(-4.0f, 0.0f, -8.0f)), 0);
    EXPECT_EQ(t.NearestGroupCorner(0, Vector3(-7.0f, 0.0f, 0.0f)), 2);
    EXPECT_FLOAT_EQ(t.GetCellHeightRange(3), 0.0f);
    Vector3 centre;
    ASSERT_TRUE(t.GetGroupCenter(3, centre));
    ExpectVector(centre, 4.0f, 0.0f, 4.0f);
    EXPECT_FALSE(t.GetGroupCenter(4, centre));
    Vector3 triangles[6 * 9];
    EXPECT_EQ(t.GetTrianglesAroundCell(triangles, 0, 1), 8);
    EXPECT_EQ(t.GetTrianglesAroundCell(triangles, 17, 1), 18);
}

TEST(TileTerrainGrid, RectangleIntersections)
{
    struct Case
    {
        TerrainRect a, b;
        bool overlap;
        TerrainRect out;
    } cases[] = {
        {{0, 0, 4, 4}, {2, 3, 9, 9}, true, {2, 3, 4, 4}},
        {{0, 0, 4, 4}, {4, 4, 5, 5}, true, {4, 4, 4, 4}},
        {{0, 0, 4, 4}, {5, 0, 6, 4}, false, {}},
        {{0, 0, 4, 4}, {0, -3, 4, -1}, false, {}},
        {{-2, -2, 8, 8}, {1, 1, 2, 2}, true, {1, 1, 2, 2}},
    };
    for (const Case& c : cases)
    {
        TerrainRect out{-9, -9, -9, -9};
        EXPECT_EQ(IntersectRects(c.a, c.b, &out), c.overlap);
        if (c.overlap)
        {
            EXPECT_EQ(out.x0, c.out.x0);
            EXPECT_EQ(out.z0, c.out.z0);
            EXPECT_EQ(out.x1, c.out.x1);
            EXPECT_EQ(out.z1, c.out.z1);
        }
        else
            EXPECT_EQ(out.x0, -9);
    }
}

TEST(TileTerrainWalls, OpenBorderCellsGetSkirts)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.CreateGrid(nullptr, 1.0f, 4, 4);
    t.SetWalls(true);
    ASSERT_EQ(t.wallVertexCount, 96u);
    ASSERT_EQ(t.wallTriangleCount, 64u);
    EXPECT_EQ(t.wallVertices.size() * kTerrainVertexBytes, 3456u);
    EXPECT_EQ(t.wallIndices.size() * 4, 768u);
    const TerrainVertex& first = t.wallVertices[0];
    ExpectVector(first.position, -2.0f, 0.0f, -2.0f);
    ExpectVector(first.normal, 0.0f, 0.0f, -1.0f);
    EXPECT_FLOAT_EQ(t.wallVertices[1].position.y, -20.0f);
    EXPECT_FLOAT_EQ(t.wallVertices[2].position.y, -30.0f);
    EXPECT_FLOAT_EQ(t.wallVertices[1].v, 0.175f);
    EXPECT_FLOAT_EQ(t.wallVertices[5].u, 0.5f);
    ExpectVector(t.wallVertices[5].position, -1.0f, 0.0f, -2.0f);
    // The u runs on over all four sides.
    EXPECT_FLOAT_EQ(t.wallVertices[95].u, 8.0f);
    EXPECT_FLOAT_EQ(t.wallVertices[95].v, 0.75f);
    const std::vector<uint32_t> side1(t.wallIndices.begin(), t.wallIndices.begin() + 3);
    const std::vector<uint32_t> side2(t.wallIndices.begin() + 48, t.wallIndices.begin() + 51);
    EXPECT_EQ(side1, (std::vector<uint32_t>{0, 5, 1}));
    EXPECT_EQ(side2, (std::vector<uint32_t>{24, 25, 29}));
    t.SetWalls(false);
    EXPECT_TRUE(t.wallVertices.empty());
    EXPECT_EQ(t.wallVertexCount, 0u);
    EXPECT_EQ(t.wallTriangleCount, 0u);
    t.SetWalls(false);
    EXPECT_FALSE(t.HasWalls());
}

TEST(TileTerrainWalls, CliffBrushesCloseBorderCells)
{
    struct Case
    {
        uint32_t flags;
        uint8_t groupCase;
        bool open;
    } cases[] = {{0, 0, false}, {1, 0, true}, {1, 2, false}, {2, 2, true}, {2, 0, false}, {3, 5, true}};
    for (const Case& c : cases)
    {
        TileTerrainWorld world;
        ZPTerrain& t = *world.terrain;
        t.CreateGrid(nullptr, 1.0f, 4, 4);
        auto brush = std::make_unique<CliffBrush>();
        brush->flags = c.flags;
        t.cliffBrushes.push_back(std::move(brush));
        for (size_t cell = 0; cell < 16; ++cell)
        {
            t.cellRecords[cell * 5 + 3] = 0;
            t.cellRecords[cell * 5 + 4] = c.groupCase;
        }
        EXPECT_EQ(t.IsEdgeCellOpen(0, nullptr), c.open) << c.flags << "/" << int(c.groupCase);
        t.SetWalls(true);
        EXPECT_EQ(t.wallVertexCount, c.open ? 96u : 0u) << c.flags << "/" << int(c.groupCase);
        EXPECT_EQ(t.wallTriangleCount, c.open ? 64u : 0u) << c.flags << "/" << int(c.groupCase);
        // A brush index past the list closes the cell too.
        t.cellRecords[3] = 7;
        EXPECT_FALSE(t.IsEdgeCellOpen(0, nullptr));
        EXPECT_FALSE(t.IsEdgeCellOpen(16, nullptr));
    }
}

TEST(TileTerrainMapData, CreateGridWithoutParserLeavesAFlatGrid)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    EXPECT_FALSE(t.CreateGrid(nullptr, 2.0f, 16, 8));
    EXPECT_EQ(t.width, 16u);
    EXPECT_EQ(t.height, 8u);
    ASSERT_EQ(t.nodeBytes.size(), 17u * 9u);
    for (uint8_t b : t.nodeBytes)
        EXPECT_EQ(b, 255);
    for (const Vector3& p : t.nodePositions)
        EXPECT_EQ(p.y, 0.0f);
    ExpectVector(t.nodePositions[0], -16.0f, 0.0f, -8.0f);
    EXPECT_FLOAT_EQ(t.uvScaleX, 1.0f / 32.0f);
    EXPECT_FLOAT_EQ(t.uvScaleZ, 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(t.uvOffsetX, 0.5f);
}

TEST(TileTerrainMapData, WritesFourRunsAndASemicolon)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.CreateGrid(nullptr, 1.0f, 16, 16);
    t.nodeHeights[5] = 2.5f;
    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(t.WriteMapData(buffer, length));
    const std::string text(buffer, length);
    MemFree(buffer);
    const size_t nodes = 17 * 17;
    ASSERT_EQ(text.size(), 4 * 6 + 256 * 5 + nodes + 4 * 9 + nodes * 4 + 1);
    EXPECT_EQ(text.back(), ';');
    EXPECT_EQ(text.substr(0, 2), "@ ");
    float h = 0.0f;
    std::memcpy(&h, text.data() + 6 + 1280 + 6 + nodes + 6 + 36 + 6 + 5 * 4, 4);
    EXPECT_FLOAT_EQ(h, 2.5f);
    t.cellRecords.clear();
    buffer = nullptr;
    length = 0;
    EXPECT_FALSE(t.WriteMapData(buffer, length));
    EXPECT_EQ(length, 0u);
    MemFree(buffer);
}

TEST(TileTerrainPatches, FlatGroundMergesAwayFromTheEdge)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(48, 48, 1.0f);
    ASSERT_EQ(t.patches.size(), 9u);
    const TerrainPatch& middle = *t.patches[4];
    EXPECT_FALSE(middle.empty);
    EXPECT_EQ(middle.flatRects.size(), 1u);
    EXPECT_EQ(middle.triangleCount, 2u);
    EXPECT_EQ(middle.vertexCount, 4u);
    // The corner patch keeps its 31 ring cells as single quads.
    EXPECT_EQ(t.patches[0]->flatRects.size(), 32u);
    // Vertices on the outer edge are black; u and v span the patch once.
    const TerrainPatch& corner = *t.patches[0];
    EXPECT_EQ(corner.vertices[0].colour, 0u);
    EXPECT_FLOAT_EQ(corner.vertices[3].u, 1.0f / 16.0f);
    EXPECT_EQ(middle.vertices[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(t.GetCollisionCount(), 9);
    EXPECT_EQ(t.BuildCollisionData(8), &t.patches[8]->collision);
    EXPECT_EQ(t.BuildCollisionData(9), nullptr);
}

TEST(TileTerrainPatches, MergesOnlyEqualLevelsAndRaises)
{
    struct Case
    {
        const char* what;
        FlatRect second;
        size_t rects;
    } cases[] = {
        {"same level", {3, 5, 4, 6, 0.0f, 1.0f, true}, 1},
        {"other level", {3, 5, 4, 6, 0.0f, 2.0f, true}, 2},
        {"other raise", {3, 5, 4, 6, 4.0f, 1.0f, true}, 2},
        {"not mergeable", {3, 5, 4, 6, 0.0f, 1.0f, false}, 2},
        {"below", {2, 6, 3, 7, 0.0f, 1.0f, true}, 1},
        {"not adjacent", {4, 5, 5, 6, 0.0f, 1.0f, true}, 2},
    };
    for (const Case& c : cases)
    {
        TileTerrainWorld world;
        TerrainPatch patch;
        patch.flatRects = {{2, 5, 3, 6, 0.0f, 1.0f, true}, c.second};
        world.terrain->MergeFlatRects(patch);
        EXPECT_EQ(patch.flatRects.size(), c.rects) << c.what;
    }
}

TEST(TileTerrainPatches, CliffCellsLeaveHolesOrRaiseTheGround)
{
    struct Case
    {
        uint32_t flags;
        bool drawn;
        float cellRaise;
    } cases[] = {{0, false, 0.0f}, {1, true, 0.0f}, {1 | 8, true, 12.0f}, {2, false, 0.0f}};
    for (const Case& c : cases)
    {
        TileTerrainWorld world;
        ZPTerrain& t = *world.terrain;
        t.CreateGrid(nullptr, 1.0f, 48, 48);
        auto brush = std::make_unique<CliffBrush>();
        brush->flags = c.flags;
        brush->height = 3.0f;
        t.cliffBrushes.push_back(std::move(brush));
        t.cellRecords[(20 + 20 * 48) * 5 + 3] = 0;
        t.CompleteRead(false, true, true);
        const TerrainPatch& p = *t.patches[4];
        const size_t local = 4 + 4 * 16;
        EXPECT_EQ(p.cellDrawn[local], c.drawn ? 1 : 0) << c.flags;
        EXPECT_FLOAT_EQ(p.cellRaise[local], c.cellRaise) << c.flags;
        bool found = false, neighbourRaised = false;
        for (const FlatRect& r : p.flatRects)
        {
            if (r.x0 == 20.0f && r.z0 == 20.0f && r.x1 == 21.0f && r.z1 == 21.0f)
            {
                found = true;
                EXPECT_FLOAT_EQ(r.raise, 12.0f) << c.flags;
            }
            if (r.raise != 0.0f && r.x0 != 20.0f)
                neighbourRaised = true;
        }
        EXPECT_EQ(found, c.drawn) << c.flags;
        EXPECT_FALSE(neighbourRaised) << c.flags;
    }
}

TEST(TileTerrainOctree, SamplingTheGroundSnapsNodesOrCountsMisses)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeGrid(16, 16, 1.0f, [](uint32_t x, uint32_t z) { return float(x + z) * 0.5f; });
    for (Vector3& p : t.snappedPositions)
        p.y = -99.0f;
    t.BuildOctree(true);
    EXPECT_TRUE(t.GetLastMessageTitle().IsEmpty());
    for (uint32_t z = 0; z <= 16; ++z)
        for (uint32_t x = 0; x <= 16; ++x)
        {
            // The probe lies a thousandth of a cell inwards, on the slope.
            const float d = 0.001f * (x == 16 ? -1.0f : 1.0f) + 0.001f * (z == 16 ? -1.0f : 1.0f);
            EXPECT_NEAR(t.snappedPositions[t.NodeIndex(x, z)].y, float(x + z) * 0.5f + 0.5f * d, 2e-4f) << x << "," << z;
        }
    // Without its ground in the octree every probe misses.
    QuietLog quiet;
    t.dwflags &= ~0x1000u;
    t.BuildOctree(true);
    EXPECT_STREQ(t.GetLastMessageTitle().GetText(), "Done but with Errors");
    EXPECT_STREQ(t.GetLastMessageText().GetText(), "[289] ray(s) missing surface");
}

TEST(TileTerrainRefresh, DirtyZonesRefreshOnlyTheirNodes)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(48, 48, 1.0f);
    t.nodeHeights[t.NodeIndex(8, 8)] = 3.0f;
    t.nodeHeights[t.NodeIndex(40, 40)] = 5.0f;
    t.MarkZonesAround(1, 8 + 8 * 48);
    EXPECT_EQ(t.dirtyZones, (std::vector<int32_t>{0}));
    t.dirtyZonesOnly = 1;
    t.RefreshTerrain();
    t.dirtyZonesOnly = 0;
    EXPECT_FLOAT_EQ(t.GetHeightAt(t.nodePositions[t.NodeIndex(8, 8)]), 3.0f);
    EXPECT_FLOAT_EQ(t.nodePositions[t.NodeIndex(40, 40)].y, 0.0f);
    EXPECT_GT(t.patches[0]->flatRects.size(), 32u);
    t.RefreshTerrain();
    EXPECT_FLOAT_EQ(t.nodePositions[t.NodeIndex(40, 40)].y, 5.0f);
    EXPECT_FALSE(t.ApplyZoneNodeHeights(9));
}

TEST(TileTerrainObject, TheBrushSizeSettingSetsTheHighResolutionMap)
{
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    {
        TileTerrainWorld world;
        const uint32_t expected[4] = {128, 128, 512, 512};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(world.terrain->hilowParams[i], expected[i]);
    }
    kernel.CreateScriptVariable("dwTerrainBrushSizeHI", "int", 1, 0);
    kernel.SetIntVar("dwTerrainBrushSizeHI", 256);
    TileTerrainWorld world;
    const uint32_t expected[4] = {128, 128, 256, 256};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(world.terrain->hilowParams[i], expected[i]);
    EXPECT_EQ(world.terrain->hiResWidth, 256u);
    EXPECT_EQ(world.terrain->hiResMap.size(), 256u * 256u);
}

TEST(TileTerrainPatches, MarksFollowGroupsAndNodes)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(48, 32, 1.0f); // 6 x 4 groups, 3 x 2 patches
    ASSERT_EQ(t.patchFlags.size(), 6u);
    struct Case
    {
        int32_t group, patch;
    } groups[] = {{0, 0}, {1, 0}, {2, 1}, {5, 2}, {6, 0}, {12, 3}, {23, 5}};
    for (const Case& c : groups)
        EXPECT_EQ(t.PatchOfGroup(c.group), c.patch) << c.group;
    // Node (16, 16) touches the cells of four patches' corners.
    t.MarkPatchesAroundNode(int32_t(t.NodeIndex(16, 16)));
    EXPECT_EQ(t.patchFlags, (std::vector<uint8_t>{1, 1, 0, 1, 1, 0}));
    t.MarkAllPatches(0);
    // Group corner (4, 2) of the 7-wide corner grid joins groups of patches
    // 1, 2, 4 and 5.
    t.MarkPatchesAroundGroupCorner(4 + 2 * 7);
    EXPECT_EQ(t.patchFlags, (std::vector<uint8_t>{0, 1, 1, 0, 1, 1}));
    t.MarkAllPatches(0);
    t.MarkPatchOfCell(47 + 31 * 48, 7);
    EXPECT_EQ(t.patchFlags, (std::vector<uint8_t>{0, 0, 0, 0, 0, 7}));
    TerrainGridDescription grid;
    t.GetGridDescription(grid);
    EXPECT_EQ(grid.width, 48u);
    EXPECT_EQ(grid.height, 32u);
    EXPECT_EQ(grid.nodes, t.snappedPositions.data());
    EXPECT_EQ(grid.normals, t.nodeNormals.data());
}

TEST(TileTerrainObject, BrushSetHeaderIsOneLine)
{
    TempDir dir;
    TileTerrainWorld world;
    const std::string path = dir.File("new.tbs");
    ASSERT_TRUE(world.terrain->WriteTerrainBrushSetHeader(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "// TERRAIN BRUSH SET\r\n");
    EXPECT_FALSE(world.terrain->WriteTerrainBrushSetHeader(dir.File("missing/folder/x.tbs").c_str()));
}

TEST(TileTerrainObject, LeavingHeightEditingRebuildsTheOctree)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    world.MakeFlat(16, 16, 1.0f);
    ASSERT_EQ(t.octree.header.triangleCount, 0u);
    t.SetHeightEditMode(true);
    EXPECT_EQ(t.octree.header.triangleCount, 0u);
    t.SetHeightEditMode(false);
    EXPECT_GT(t.octree.header.triangleCount, 0u);
    EXPECT_FALSE(t.GetHeightEditMode());
}

TEST(TileTerrainObject, FlagsReachChildrenOnlyWhenRecursive)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    ZPUID childId;
    ASSERT_TRUE(world.geometry.CreateObjectByType(childId, 14, "child", nullptr));
    ZPIGObject* child = ZPIGObject::FromUid(childId);
    t.children.Add(childId);
    t.SetFlags(0x8, false);
    EXPECT_EQ(child->dwflags & 0x8, 0u);
    t.SetFlags(0x8, true);
    EXPECT_EQ(child->dwflags & 0x8, 0x8u);
    EXPECT_EQ(t.dwflags & 0x8, 0x8u);
    t.ClearFlags(0x8, true);
    EXPECT_EQ(child->dwflags & 0x8, 0u);
    EXPECT_EQ(t.dwflags & 0x8, 0u);
    world.geometry.DeleteObject(childId);
    // A deleted child is passed over.
    t.SetFlags(0x8, true);
    EXPECT_EQ(t.dwflags & 0x8, 0x8u);
}

TEST(TileTerrainObject, ToggledDiagonalsComeBack)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.CreateGrid(nullptr, 1.0f, 4, 4);
    t.ToggleCellDiagonal(5);
    EXPECT_EQ(t.cellMap[5 * 3 + 1], 1);
    t.ToggleCellDiagonal(5);
    EXPECT_EQ(t.cellMap[5 * 3 + 1], 0);
    t.ToggleCellDiagonal(16);
    t.ToggleCellDiagonal(-1);
}
