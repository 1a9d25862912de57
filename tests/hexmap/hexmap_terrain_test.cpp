// Terrain geometry of the hex map: spatial blocks, the flat and raised hex,
// tile mapping, the map box, plain ground, terrain vertices and the border
// blend lists.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "kernel/zp_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr float kHalfSqrt3 = 0.8660254f;
constexpr uint32_t kDwarvesSet = 5;

class ScopedLift
{
public:
    ScopedLift(float lift, float slope)
        : m_lift(g_hexmapSettings.DwarvesGroundLiftUp), m_slope(g_hexmapSettings.DwarvesGroundSlopeFactor)
    {
        g_hexmapSettings.DwarvesGroundLiftUp = lift;
        g_hexmapSettings.DwarvesGroundSlopeFactor = slope;
    }
    ~ScopedLift()
    {
        g_hexmapSettings.DwarvesGroundLiftUp = m_lift;
        g_hexmapSettings.DwarvesGroundSlopeFactor = m_slope;
    }

private:
    float m_lift;
    float m_slope;
};

// A map of the given size, every cell of land kind `kind`, dwarf land raised.
std::unique_ptr<ZPHexmap> MakeMap(uint32_t w, uint32_t h, int32_t kind = 0)
{
    auto map = std::make_unique<ZPHexmap>();
    map->config.paintSets[kDwarvesSet].raisedGround = 1;
    map->SetSize(w, h);
    for (ZPHexCell& c : map->cells)
        c.paintSet = kind;
    return map;
}

Vector3 Centre(const ZPHexmap& map, uint32_t cell)
{
    const ZPHexCell& c = map.GetCell(cell);
    return Vector3(c.center[0], c.center[1], c.center[2]);
}

float Distance2D(const Vector3& a, const Vector3& b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Signed area in the x/z plane.
float Area(const Vector3& a, const Vector3& b, const Vector3& c)
{
    return 0.5f * ((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z));
}

} // namespace

TEST(HexTerrain, BlockIndexesFollowTheEightByEightGrid)
{
    struct Row
    {
        uint32_t w, h;
        uint32_t blocks;      // distinct block indexes
        uint32_t maxBlock;    // largest block index
        uint32_t cellsInMax;  // cells of the largest block
    };
    const Row rows[] = {
        {1, 1, 1, 0, 1},
        {9, 9, 25, 36, 1},  // 2 x 2 cells per block, the last row and column single
        {64, 64, 64, 63, 64},
        {16, 3, 24, 23, 2},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
        auto map = MakeMap(r.w, r.h);
        std::set<uint32_t> seen;
        uint32_t maxBlock = 0;
        for (const ZPHexCell& c : map->cells)
        {
            seen.insert(c.block);
            maxBlock = std::max(maxBlock, c.block);
        }
        uint32_t inMax = 0;
        for (const ZPHexCell& c : map->cells)
            inMax += c.block == maxBlock ? 1 : 0;
        EXPECT_EQ(seen.size(), r.blocks);
        EXPECT_EQ(maxBlock, r.maxBlock);
        EXPECT_EQ(inMax, r.cellsInMax);
    }
    // 9 x 9: cell (col 3, row 5) lies in block column 1, block row 2.
    auto map = MakeMap(9, 9);
    EXPECT_EQ(map->GetCell(3 + 5 * 9).block, 1u + 2u * 8u);
}

TEST(HexTerrain, AFlatHexHasItsCentreAndSixCornersAndTaggedTriangles)
{
    auto map = MakeMap(3, 3);
    const uint32_t cell = 4;  // column 1 (odd), row 1
    HexGeometry g;
    map->BuildHexGeometry(cell, 0.0f, g);
    ASSERT_EQ(g.positions.size(), 7u);
    ASSERT_EQ(g.triangles.size(), 6u);
    const Vector3 c = Centre(*map, cell);
    EXPECT_EQ(g.positions[0], c);
    for (uint32_t k = 0; k < 6; ++k)
    {
        const Vector3& p = g.positions[1 + k];
        const float angle = float(k) * 3.14159265f / 3.0f;
        EXPECT_NEAR(p.x - c.x, 1.5f * std::cos(angle), 1e-4f) << k;
        EXPECT_NEAR(p.z - c.z, 1.5f * std::sin(angle), 1e-4f) << k;
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(g.normals[k], Vector3(0.0f, 1.0f, 0.0f));
    }
    for (uint32_t k = 0; k < 6; ++k)
    {
        const HexGeometryTriangle& t = g.triangles[k];
        const int32_t prev = int32_t((k + 5) % 6);
        EXPECT_EQ(t.index[0], 0);
        EXPECT_EQ(t.index[1], int32_t(1 + k));
        EXPECT_EQ(t.index[2], 1 + prev);
        EXPECT_EQ(t.edge, prev);
    }
}

TEST(HexTerrain, RaisedDwarfHexesSlopeOnlyTowardCoveredOrMissingNeighbours)
{
    ScopedLift lift(0.2f, 0.2f);
    // Inside a 3 x 3 dwarf map every neighbour is open: no slope side.
    auto map = MakeMap(3, 3, kDwarvesSet);
    HexGeometry g;
    map->BuildHexGeometry(4, 0.0f, g);
    ASSERT_EQ(g.positions.size(), 7u);
    EXPECT_EQ(g.triangles.size(), 6u);
    for (const Vector3& p : g.positions)
        EXPECT_FLOAT_EQ(p.y, 0.2f);

    // An uncovered neighbour of another land kind makes no slope either.
    map->cells[1].paintSet = 0;
    g.Clear();
    map->BuildHexGeometry(4, 0.0f, g);
    EXPECT_EQ(g.positions.size(), 7u);

    // Cell 0 of a 2 x 1 map: directions 1 to 5 lie outside.
    auto edge = MakeMap(2, 1, kDwarvesSet);
    g.Clear();
    edge->BuildHexGeometry(0, 0.0f, g);
    const Vector3 c = Centre(*edge, 0);
    EXPECT_FLOAT_EQ(g.positions[0].y, 0.2f);
    // Corners 1..5 touch a slope side and stay down; corner 0 too (side 5).
    uint32_t down = 0;
    for (uint32_t k = 1; k <= 6; ++k)
        down += g.positions[k].y == 0.0f ? 1 : 0;
    EXPECT_EQ(down, 6u);
    // Inner vertices: one per corner touching a slope, 0.8 s out, raised.
    for (uint32_t k = 0; k < 6; ++k)
    {
        const Vector3& p = g.positions[7 + k];
        EXPECT_NEAR(Distance2D(p, c), 1.5f * 0.8f, 1e-4f);
        EXPECT_FLOAT_EQ(p.y, 0.2f);
    }
    // Edge vertices at corners with exactly one slope side (0 and 1), 0.2 s
    // along the open side 0.
    ASSERT_EQ(g.positions.size(), 15u);
    const Vector3 corner0 = g.positions[1], corner1 = g.positions[2];
    EXPECT_NEAR(Distance2D(g.positions[13], corner0), 0.3f, 1e-4f);
    EXPECT_NEAR(Distance2D(g.positions[14], corner1), 0.3f, 1e-4f);
    EXPECT_FLOAT_EQ(g.positions[13].y, 0.2f);
    EXPECT_FLOAT_EQ(g.positions[14].y, 0.2f);
}

TEST(HexTerrain, EverySlopePatternTilesTheHexWithTrianglesOfTheirSide)
{
    ScopedLift lift(0.2f, 0.2f);
    auto map = MakeMap(3, 3, kDwarvesSet);
    const uint32_t cell = 4;
    const Vector3 c = Centre(*map, cell);
    const float hexArea = 1.5f * std::sqrt(3.0f) * 1.5f * 1.5f;
    for (uint32_t mask = 0; mask < 64; ++mask)
    {
        SCOPED_TRACE(mask);
        for (uint32_t k = 0; k < 6; ++k)
            map->cells[map->graph.grid.GetNeighbour(cell, k)].covered = uint8_t(mask >> k & 1u);
        HexGeometry g;
        map->BuildHexGeometry(cell, 0.0f, g);
        float area = 0.0f;
        for (const HexGeometryTriangle& t : g.triangles)
        {
            const Vector3& a = g.positions[uint32_t(t.index[0])];
            const Vector3& b = g.positions[uint32_t(t.index[1])];
            const Vector3& d = g.positions[uint32_t(t.index[2])];
            const float ta = Area(a, b, d);
            EXPECT_LT(ta, 0.0f);  // the flat fan's winding, nothing folded over
            area -= ta;
            // The triangle's centroid lies in the sector of its side.
            const Vector3 m = (a + b + d) * (1.0f / 3.0f);
            float angle = std::atan2(m.z - c.z, m.x - c.x) * 180.0f / 3.14159265f;
            if (angle < 0.0f)
                angle += 360.0f;
            EXPECT_EQ(int32_t(angle / 60.0f), t.edge) << angle;
        }
        EXPECT_NEAR(area, hexArea, 1e-3f);
        // A side sloping down has its two corners at ground level.
        for (uint32_t k = 0; k < 6; ++k)
        {
            const bool low = (mask >> k & 1u) || (mask >> ((k + 5) % 6) & 1u);
            EXPECT_FLOAT_EQ(g.positions[1 + k].y, low ? 0.0f : 0.2f) << k;
        }
    }
}

TEST(HexTerrain, WithoutLiftADwarfHexIsFlat)
{
    ScopedLift lift(0.0f, 0.2f);
    auto map = MakeMap(2, 1, kDwarvesSet);
    HexGeometry g;
    map->BuildHexGeometry(0, 0.0f, g);
    EXPECT_EQ(g.positions.size(), 7u);
    EXPECT_EQ(g.positions[0].y, 0.0f);
}

TEST(HexTerrain, TileMappingPlacesTheCellInTheAtlas)
{
    struct Row
    {
        uint32_t column, row, rotation;
        float origin[2];
        float u[2];  // x, z of the U axis
    };
    const float k = 71.0f / 1024.0f;
    const Row rows[] = {
        {0, 0, 0, {k - 5.0f / 1024.0f, k + 5.0f / 1024.0f}, {0.0f, k}},
        {3, 1, 0, {k - 5.0f / 1024.0f + 3.0f / 8.0f + 1.0f / 16.0f, k + 5.0f / 1024.0f + 55.0f / 512.0f}, {0.0f, k}},
        {7, 2, 1, {k - 5.0f / 1024.0f + 7.0f / 8.0f, k + 5.0f / 1024.0f + 110.0f / 512.0f}, {-kHalfSqrt3 * k, 0.5f * k}},
        {0, 0, 3, {k - 5.0f / 1024.0f, k + 5.0f / 1024.0f}, {0.0f, -k}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.column << " " << r.row << " " << r.rotation);
        const HexTileMapping m = GetTileMapping(r.column, r.row, r.rotation, 71.0f);
        EXPECT_NEAR(m.origin.x, r.origin[0], 1e-6f);
        EXPECT_NEAR(m.origin.z, r.origin[1], 1e-6f);
        EXPECT_NEAR(m.u.x, r.u[0], 1e-6f);
        EXPECT_NEAR(m.u.z, r.u[1], 1e-6f);
        // V is U turned a quarter.
        EXPECT_NEAR(m.v.x, -m.u.z, 1e-6f);
        EXPECT_NEAR(m.v.z, m.u.x, 1e-6f);
    }
    // Rotation 0: a step along +z of the hex moves along +u only.
    const HexTileMapping m = GetTileMapping(0, 0, 0, 71.0f);
    float at[2], up[2];
    ApplyTileMapping(m, Vector3(1.0f, 0.0f, 2.0f), Vector3(1.0f, 0.0f, 2.0f), 1.5f, at);
    ApplyTileMapping(m, Vector3(1.0f, 0.0f, 3.5f), Vector3(1.0f, 0.0f, 2.0f), 1.5f, up);
    EXPECT_NEAR(up[0] - at[0], k, 1e-6f);
    EXPECT_NEAR(up[1] - at[1], 0.0f, 1e-6f);
}

TEST(HexTerrain, TerrainVerticesCarryMapBoxColourCornerWeightAndTileUv)
{
    ScopedLift lift(0.2f, 0.2f);
    auto map = MakeMap(3, 3);
    const HexBox box = map->GetMapBox();
    EXPECT_FLOAT_EQ(box.min.x, 0.1f);
    EXPECT_FLOAT_EQ(box.max.x, 1.5f * 1.5f * 2.0f);
    EXPECT_NEAR(box.max.z, std::sqrt(3.0f) * 1.5f * 2.5f, 1e-5f);
    EXPECT_EQ(box.max.y, 0.0f);

    const uint32_t list[] = {0, 8, 4};
    map->cells[4].paintSet = int32_t(kDwarvesSet);
    map->cells[8].tileColumn = 2;
    map->cells[8].tileRow = 3;
    map->cells[8].tileRotation = 1;
    HexGeometry g;
    std::vector<HexCellRange> ranges;
    for (uint32_t cell : list)
    {
        map->BuildHexGeometry(cell, 0.0f, g);
        ranges.push_back({int32_t(cell), uint32_t(g.positions.size())});
    }
    std::vector<HexTerrainVertex> v;
    map->MakeTerrainVertices(g, ranges, v);
    ASSERT_EQ(v.size(), 21u);
    // Cell 0 sits on x = 0 and z = 0: its centre is outside the box.
    EXPECT_EQ(v[0].colour, 0u);
    // Cell 8: centre weighs 0, corners 1; its corner 3 lies inside the box.
    EXPECT_EQ(v[7].corner, 0.0f);
    for (uint32_t k = 8; k < 14; ++k)
        EXPECT_EQ(v[k].corner, 1.0f) << k;
    EXPECT_EQ(v[11].colour, 0xFFFFFFFFu);
    // The raised dwarf hex stands at 0.2: outside the box, no corner weight.
    for (uint32_t k = 14; k < 21; ++k)
    {
        EXPECT_FLOAT_EQ(v[k].position[1], 0.2f) << k;
        EXPECT_EQ(v[k].colour, 0u) << k;
        EXPECT_EQ(v[k].corner, 0.0f) << k;
    }
    // Tile UV by the owner's mapping.
    const HexTileMapping m = GetTileMapping(2, 3, 1, 71.0f);
    float uv[2];
    ApplyTileMapping(m, g.positions[9], Centre(*map, 8), 1.5f, uv);
    EXPECT_FLOAT_EQ(v[9].uv[0], uv[0]);
    EXPECT_FLOAT_EQ(v[9].uv[1], uv[1]);
    // Vertices past the last range have no owner: no corner weight.
    std::vector<HexCellRange> shortRanges = {ranges[0]};
    map->MakeTerrainVertices(g, shortRanges, v);
    EXPECT_EQ(v[8].corner, 0.0f);
}

TEST(HexTerrain, PlainGroundDependsOnTheByteTheMeshFlagAndTheObjectTypes)
{
    auto map = MakeMap(4, 1);
    ZPHexObjectType keeps, covers;
    keeps.name = "bridge";
    keeps.flags = HEXOBJ_KEEP_LAND_NODES;
    covers.name = "rock";
    map->config.objectTypes.Add(keeps);
    map->config.objectTypes.Add(covers);
    map->config.paintSets[6].hasMeshes = 1;
    struct Row
    {
        uint8_t plainByte;
        int32_t paintSet, objectType, coveringType;
        bool plain;
    };
    const Row rows[] = {
        {0, 0, -1, -1, true}, {0, 0, 0, -1, true}, {0, 0, 1, -1, false}, {0, 0, 0, 1, false},
        {1, 0, 1, 1, true},   {0, 6, -1, -1, false}, {1, 6, -1, -1, true},
    };
    for (const Row& r : rows)
    {
        ZPHexCell& c = map->cells[1];
        c.plainGround = r.plainByte;
        c.paintSet = r.paintSet;
        c.objectType = r.objectType;
        c.coveringType = r.coveringType;
        EXPECT_EQ(map->IsPlainGround(1), r.plain) << int(r.plainByte) << " " << r.paintSet << " " << r.objectType
                                                  << " " << r.coveringType;
    }
    // Covered: not plain, and no ground of its own or of its owner.
    map->cells[1] = ZPHexCell();
    map->cells[1].objectType = 1;
    map->cells[2].ownerCell = 1;
    map->cells[2].objectType = 1;
    std::vector<uint8_t> ground(4, 0);
    map->ComputeCoveredBytes(ground);
    EXPECT_EQ(map->GetCell(0).covered, 0);
    EXPECT_EQ(map->GetCell(1).covered, 1);
    EXPECT_EQ(map->GetCell(2).covered, 1);
    ground[1] = 1;
    map->ComputeCoveredBytes(ground);
    EXPECT_EQ(map->GetCell(1).covered, 0);
    EXPECT_EQ(map->GetCell(2).covered, 0);  // through its owner
}

TEST(HexTerrain, ACoveredCellGetsNoTerrainButStaysInTheCollisionMesh)
{
    auto map = MakeMap(3, 1);
    ZPHexObjectType rock;
    rock.name = "rock";
    map->config.objectTypes.Add(rock);
    map->cells[1].objectType = 0;
    std::vector<uint8_t> hasGround(3, 0);
    map->ComputeCoveredBytes(hasGround);
    const std::vector<HexGroundRecord> ground(3);
    const uint32_t list[] = {0, 1, 2};
    HexTerrainBlock block;
    ASSERT_TRUE(map->BuildTerrainBlock(list, 3, block, 0.0f, &ground));
    EXPECT_EQ(block.builtCells, 2u);
    EXPECT_EQ(block.builtTriangles, 12u);
    ASSERT_EQ(block.cellList.size(), 3u);
    EXPECT_EQ(block.cellList[0], 0);
    EXPECT_EQ(block.cellList[1], -1);
    EXPECT_EQ(block.cellList[2], 2);
    ASSERT_TRUE(map->BuildBlockCollision(list, 3, block));
    EXPECT_EQ(block.collision.GetTriangleCount(), 18u);
    // A ray down on the covered cell's centre hits the collision mesh.
    const Vector3 c = Centre(*map, 1);
    EXPECT_NEAR(block.collision.IntersectSegment(c + Vector3(0.1f, 5.0f, 0.1f), c + Vector3(0.1f, -5.0f, 0.1f),
                                                 nullptr, false, false),
                5.0f, 1e-4f);
    // Without ground records every listed cell is built.
    HexTerrainBlock all;
    map->BuildTerrainBlock(list, 3, all, 0.0f, nullptr);
    EXPECT_EQ(all.builtCells, 3u);
    // An empty list: empty block, zero bounds, empty collision.
    HexTerrainBlock empty;
    map->BuildTerrainBlock(list, 0, empty, 0.0f, &ground);
    map->BuildBlockCollision(list, 0, empty);
    EXPECT_EQ(empty.builtVertices, 0u);
    EXPECT_EQ(empty.bounds.extents, Vector3());
    EXPECT_EQ(empty.collision.GetTriangleCount(), 0u);
}

// ---------------------------------------------------------------------------
// Border blend lists

namespace {

struct Borders
{
    std::vector<uint32_t> cells[kHexBlockSlots];
    uint32_t Total() const
    {
        uint32_t n = 0;
        for (const auto& l : cells)
            n += uint32_t(l.size());
        return n;
    }
};

// Side sector (0..5) of the main-list triangle starting at index i.
int32_t SectorOf(const HexBorderList& list, size_t i, const Vector3& c)
{
    Vector3 m;
    for (size_t e = 0; e < 3; ++e)
    {
        const HexBorderVertex& v = list.vertices[list.indexes[i + e]];
        m += Vector3(v.position[0], 0.0f, v.position[2]);
    }
    float angle = std::atan2(m.z / 3.0f - c.z, m.x / 3.0f - c.x) * 180.0f / 3.14159265f;
    if (angle < 0.0f)
        angle += 360.0f;
    return int32_t(angle / 60.0f);
}

} // namespace

TEST(HexBorders, OneLandKindHasNoBorderCells)
{
    auto map = MakeMap(9, 9, 3);
    Borders b;
    map->CollectBorderCells(b.cells);
    EXPECT_EQ(b.Total(), 0u);
    map->BuildBorderMeshes();
    for (const HexBorderBlock& block : map->terrain->borders)
        EXPECT_TRUE(block.buffers.IsEmpty());
}

TEST(HexBorders, ANeutralHexBlendsTowardOneEmpireHex)
{
    // 3 x 3 neutral map, the centre cell empire.
    auto map = MakeMap(3, 3, 0);
    const uint32_t empire = 4;
    map->cells[empire].paintSet = 1;
    const uint32_t neutral = map->graph.grid.GetNeighbour(empire, 4);  // its side 1 faces the empire hex
    ASSERT_EQ(map->graph.grid.GetNeighbour(neutral, 1), empire);
    HexBorderLists lists;
    map->BuildBorderLists({neutral}, lists);
    // Side 1 blends by its own rule, sides 0 and 2 through the empire corner.
    EXPECT_EQ(lists.main.indexes.size() / 3, 3u);
    EXPECT_EQ(lists.lands[1].indexes.size() / 3, 3u);
    EXPECT_EQ(lists.triangles, 6u);
    for (uint32_t k = 0; k < 8; ++k)
    {
        EXPECT_EQ(lists.lands[k].indexes.empty(), k != 1) << k;
    }
    // The side-1 triangle: case colour 0xFF, texcoord (s + t, 0): 0 at the
    // centre, 1 at the two corners of the side.
    const Vector3 c = Centre(*map, neutral);
    uint32_t found = 0;
    for (size_t i = 0; i + 2 < lists.main.indexes.size(); i += 3)
    {
        if (SectorOf(lists.main, i, c) != 1)
            continue;
        for (size_t e = 0; e < 3; ++e)
        {
            const HexBorderVertex& v = lists.main.vertices[lists.main.indexes[i + e]];
            const bool centre = std::fabs(v.position[0] - c.x) < 1e-4f && std::fabs(v.position[2] - c.z) < 1e-4f;
            EXPECT_EQ(v.colour1, 0xFFu);
            EXPECT_NEAR(v.uv1[0], centre ? 0.0f : 1.0f, 1e-5f);
            EXPECT_EQ(v.uv1[1], 0.0f);
        }
        ++found;
    }
    EXPECT_EQ(found, 1u);
    // The empire hex blends back: all six sides into the neutral list.
    HexBorderLists back;
    map->BuildBorderLists({empire}, back);
    EXPECT_EQ(back.main.indexes.size() / 3, 6u);
    EXPECT_EQ(back.lands[0].indexes.size() / 3, 6u);
}

TEST(HexBorders, BlendCasesFollowTheFlagsTable)
{
    // Cell 4 of a 3 x 3 map with chosen neighbour kinds; the triangle of the
    // side facing direction 0 is checked.
    struct Row
    {
        int32_t own, f, p, q;  // own kind, neighbour k, k - 1, k + 1
        uint32_t colour;
        int mode;  // 0: (s + t, 0), 1: (s, t), 2: (t, s)
        uint32_t landTriangles[3];  // into F, P, Q lists
    };
    const Row rows[] = {
        {0, 1, 0, 0, 0x000000FFu, 0, {1, 0, 0}},  // flags 1
        {0, 0, 2, 0, 0x000000FFu, 1, {0, 1, 0}},  // flags 2: P bleeds over F
        {0, 1, 2, 0, 0x00FF0000u, 1, {1, 1, 0}},  // flags 3
        {0, 0, 0, 2, 0x000000FFu, 2, {0, 0, 1}},  // flags 4
        {0, 1, 0, 2, 0x00FF0000u, 2, {1, 0, 1}},  // flags 5
        {0, 0, 2, 3, 0x0000FF00u, 1, {0, 1, 1}},  // flags 6
        {0, 1, 2, 3, 0xFF000000u, 1, {1, 1, 1}},  // flags 7
    };
    const uint32_t cell = 4, k = 0;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << r.own << r.f << r.p << r.q);
        auto map = MakeMap(3, 3, r.own);
        const HexGrid& grid = map->graph.grid;
        map->cells[grid.GetNeighbour(cell, k)].paintSet = r.f;
        map->cells[grid.GetNeighbour(cell, 5)].paintSet = r.p;
        map->cells[grid.GetNeighbour(cell, 1)].paintSet = r.q;
        HexBorderLists lists;
        map->BuildBorderLists({cell}, lists);
        // Find the main triangle whose centroid lies in sector 0.
        const Vector3 c = Centre(*map, cell);
        bool seen = false;
        for (size_t i = 0; i + 2 < lists.main.indexes.size(); i += 3)
        {
            Vector3 m;
            for (size_t e = 0; e < 3; ++e)
            {
                const HexBorderVertex& v = lists.main.vertices[lists.main.indexes[i + e]];
                m += Vector3(v.position[0], 0.0f, v.position[2]);
            }
            m *= 1.0f / 3.0f;
            const float angle = std::atan2(m.z - c.z, m.x - c.x);
            if (!(angle > 0.0f && angle < 3.14159265f / 3.0f))
            {
                continue;
            }
            seen = true;
            for (size_t e = 0; e < 3; ++e)
            {
                const HexBorderVertex& v = lists.main.vertices[lists.main.indexes[i + e]];
                EXPECT_EQ(v.colour1, r.colour);
                // Corner 0 has (s, t) = (1, 0), corner 1 (0, 1).
                const float dx = (v.position[0] - c.x) / 1.5f, dz = (v.position[2] - c.z) / 1.5f;
                const float s = dx - dz / std::sqrt(3.0f), t = 2.0f * dz / std::sqrt(3.0f);
                if (r.mode == 0)
                {
                    EXPECT_NEAR(v.uv1[0], s + t, 1e-4f);
                    EXPECT_EQ(v.uv1[1], 0.0f);
                }
                else
                {
                    EXPECT_NEAR(v.uv1[0], r.mode == 1 ? s : t, 1e-4f);
                    EXPECT_NEAR(v.uv1[1], r.mode == 1 ? t : s, 1e-4f);
                }
            }
        }
        EXPECT_TRUE(seen);
        // The lists of F, P and Q whose bits are set hold the side-0
        // triangle: the own blend with the case colour, the corner blends
        // with the secondary colour.
        const int32_t targets[3] = {r.f, r.p, r.q};
        const uint32_t secondary = r.landTriangles[0] ? 0x0000FF00u : 0x000000FFu;
        for (uint32_t j = 0; j < 3; ++j)
        {
            if (!r.landTriangles[j])
                continue;
            const uint32_t want = j == 0 ? r.colour : secondary;
            bool has = false;
            for (const HexBorderVertex& v : lists.lands[targets[j]].vertices)
                has = has || v.colour1 == want;
            EXPECT_TRUE(has) << j;
        }
    }
}

TEST(HexBorders, RiverAndSeaNeverBlendButTheRiverHexStaysABorderCell)
{
    auto map = MakeMap(3, 1, 6);
    map->cells[1].paintSet = 7;
    Borders b;
    map->CollectBorderCells(b.cells);
    EXPECT_EQ(b.Total(), 3u);
    HexBorderLists lists;
    map->BuildBorderLists(b.cells[0], lists);
    EXPECT_EQ(lists.triangles, 0u);
    EXPECT_TRUE(lists.main.vertices.empty());
}

TEST(HexBorders, MissingNeighboursCountAsTheCellsOwnKindAndObjectsSetAlpha)
{
    // Cell 0 of a 2 x 1 map: only direction 0 exists.
    auto map = MakeMap(2, 1, 0);
    map->cells[1].paintSet = 1;
    HexBorderLists lists;
    map->BuildBorderLists({0}, lists);
    // The side facing cell 1 blends, and its two neighbouring sides through
    // the shared corners; the missing neighbours blend nothing.
    EXPECT_EQ(lists.main.indexes.size() / 3, 3u);
    EXPECT_EQ(lists.lands[1].indexes.size() / 3, 3u);
    std::set<int32_t> sectors;
    for (size_t i = 0; i + 2 < lists.main.indexes.size(); i += 3)
        sectors.insert(SectorOf(lists.main, i, Centre(*map, 0)));
    EXPECT_EQ(sectors, (std::set<int32_t>{0, 1, 5}));
    for (const HexBorderVertex& v : lists.main.vertices)
        EXPECT_EQ(v.colour0 >> 24, 0u);
    ZPHexObjectType rock;
    rock.name = "rock";
    map->config.objectTypes.Add(rock);
    map->cells[0].objectType = 0;
    HexBorderLists covered;
    map->BuildBorderLists({0}, covered);
    ASSERT_FALSE(covered.main.vertices.empty());
    for (const HexBorderVertex& v : covered.main.vertices)
        EXPECT_EQ(v.colour0 >> 24, 0xFFu);
}

TEST(HexBorders, ARaisedDwarfHexBlendsItsSlopeAndTopTrianglesOfTheSide)
{
    ScopedLift lift(0.2f, 0.2f);
    auto map = MakeMap(3, 3, 0);
    const uint32_t cell = 4;
    map->cells[cell].paintSet = int32_t(kDwarvesSet);
    // The neighbour toward side 0 is covered, so side 0 slopes.
    const uint32_t f = map->graph.grid.GetNeighbour(cell, 0);
    map->cells[f].covered = 1;
    HexGeometry g;
    map->BuildHexGeometry(cell, 0.0f, g);
    uint32_t onSide[6] = {};
    for (const HexGeometryTriangle& t : g.triangles)
        ++onSide[t.edge];
    EXPECT_GT(onSide[0], 1u);
    HexBorderLists lists;
    map->BuildBorderLists({cell}, lists);
    // Every side faces neutral land: each side's triangles appear once in
    // the main list and once in the neutral list.
    EXPECT_EQ(lists.main.indexes.size() / 3, g.triangles.size());
    EXPECT_EQ(lists.lands[0].indexes.size() / 3, g.triangles.size());
}

TEST(HexBorders, EqualBlendVerticesOfACellAreShared)
{
    HexBorderList list;
    list.ResetChains(3);
    HexBorderVertex a{};
    a.colour1 = 0xFF;
    a.uv1[0] = 0.5f;
    HexBorderVertex b = a;
    b.position[0] = 9.0f;  // positions are not compared
    EXPECT_EQ(AddBorderVertex(list, 1, a), 0u);
    EXPECT_EQ(AddBorderVertex(list, 1, b), 0u);
    HexBorderVertex other = a;
    other.uv1[1] = 0.25f;
    EXPECT_EQ(AddBorderVertex(list, 1, other), 1u);
    EXPECT_EQ(AddBorderVertex(list, 2, a), 2u);  // another geometry vertex
    list.ResetChains(3);
    EXPECT_EQ(AddBorderVertex(list, 1, a), 3u);  // never shared between cells
    EXPECT_EQ(list.vertices.size(), 4u);
}
