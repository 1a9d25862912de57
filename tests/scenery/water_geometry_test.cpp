// The water surface built from a cell map: quadrants and their counts, the
// foam of each shore code, the walls along the border, the texture
// coordinates and zone colours, the random number per foam block; the
// sculpted terrain's water mesh from height samples.
#include "base/crt_rand.h"
#include "objects/scenery/zp_water.h"
#include "objects/scenery/zp_water_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<WaterQuadrantGeometry> BuildMap(uint32_t w, uint32_t h, const std::vector<uint8_t>* map,
                                            float cell = 1.0f)
{
    WaterBuildInput input;
    input.width = w;
    input.height = h;
    input.map = map ? map->data() : nullptr;
    input.cellSize = cell;
    std::vector<WaterQuadrantGeometry> out;
    EXPECT_TRUE(BuildWaterGeometry(input, out));
    return out;
}

// Every index of every part points at a vertex of that part.
void ExpectIndicesInRange(const WaterQuadrantGeometry& q)
{
    for (uint32_t i : q.surfaceIndices)
        ASSERT_LT(i, q.surface.size());
    for (uint32_t i : q.foamIndices)
        ASSERT_LT(i, q.foam.size());
    for (uint32_t i : q.wallIndices)
        ASSERT_LT(i, q.walls.size());
}

TEST(WaterGeometry, QuadrantCountsForMapShapes)
{
    const std::vector<uint8_t> dry(16, WATER_CELL_DRY);
    std::vector<uint8_t> oneWet(16, WATER_CELL_DRY);
    oneWet[1 * 4 + 2] = 0; // cell (2, 1): the third quadrant
    struct Quadrant
    {
        uint32_t x0, x1, z0, z1, surfaceVertices, surfaceTriangles, walls;
    };
    struct Case
    {
        const char* name;
        uint32_t w, h;
        const std::vector<uint8_t>* map;
        std::vector<Quadrant> expected;
    } cases[] = {
        // Null map: four full quadrants, walls on every border cell (two per
        // quadrant side on the border, two triangles each).
        {"4x4 null", 4, 4, nullptr,
         {{0, 2, 0, 2, 9, 8, 8}, {0, 2, 2, 4, 9, 8, 8}, {2, 4, 0, 2, 9, 8, 8}, {2, 4, 2, 4, 9, 8, 8}}},
        // One cell wide: W / 2 = 0, the first two quadrants are empty; the
        // others touch both x borders, so each cell has walls on both sides.
        {"1x4 null", 1, 4, nullptr, {{0, 1, 0, 2, 6, 4, 10}, {0, 1, 2, 4, 6, 4, 10}}},
        {"4x4 dry", 4, 4, &dry, {}},
        // A lone wet cell inside: only its quadrant, no border wall.
        {"4x4 one wet", 4, 4, &oneWet, {{2, 4, 0, 2, 9, 2, 0}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<WaterQuadrantGeometry> tiles = BuildMap(c.w, c.h, c.map);
        ASSERT_EQ(tiles.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < tiles.size(); ++i)
        {
            const WaterQuadrantGeometry& q = tiles[i];
            const Quadrant& e = c.expected[i];
            EXPECT_EQ(q.x0, e.x0) << c.name << " " << i;
            EXPECT_EQ(q.x1, e.x1) << c.name << " " << i;
            EXPECT_EQ(q.z0, e.z0) << c.name << " " << i;
            EXPECT_EQ(q.z1, e.z1) << c.name << " " << i;
            EXPECT_EQ(q.surface.size(), e.surfaceVertices) << c.name << " " << i;
            EXPECT_EQ(q.SurfaceTriangles(), e.surfaceTriangles) << c.name << " " << i;
            EXPECT_EQ(q.WallTriangles(), e.walls) << c.name << " " << i;
            EXPECT_EQ(q.walls.size(), size_t(e.walls) * 2) << c.name << " " << i;
            EXPECT_EQ(q.FoamTriangles(), 0u) << c.name << " " << i;
            ExpectIndicesInRange(q);
        }
    }
}

TEST(WaterGeometry, EmptyOrOversizedGridIsRefused)
{
    std::vector<WaterQuadrantGeometry> out(1);
    for (auto [w, h] : {std::pair<uint32_t, uint32_t>{0, 4}, {4, 0}, {0, 0}, {70000, 70000}})
    {
        WaterBuildInput input;
        input.width = w;
        input.height = h;
        EXPECT_FALSE(BuildWaterGeometry(input, out)) << w << "x" << h;
        EXPECT_TRUE(out.empty());
    }
}

TEST(WaterGeometry, EachShoreCodeAddsItsFoam)
{
    // An 8 x 8 water map with the code on the foam block (2, 2).
    for (int code = 0; code < 256; ++code)
    {
        std::vector<uint8_t> map(64, 0);
        map[2 * 8 + 2] = uint8_t(code);
        const std::vector<WaterQuadrantGeometry> tiles = BuildMap(8, 8, &map);
        const bool dry = code == WATER_CELL_DRY;
        uint32_t expectedVertices = 0, expectedTriangles = 0;
        if (code == 2 || code == 4 || code == 6 || code == 8)
            expectedVertices = 64, expectedTriangles = 32;
        else if (code >= 1 && code <= 12)
            expectedVertices = 30, expectedTriangles = 24;
        const WaterFoamCount count = WaterFoamCountOf(uint8_t(code));
        EXPECT_EQ(count.vertices, expectedVertices) << code;
        EXPECT_EQ(count.triangles, expectedTriangles) << code;
        ASSERT_EQ(tiles.size(), 4u) << code;
        EXPECT_EQ(tiles[0].foam.size(), expectedVertices) << code;
        EXPECT_EQ(tiles[0].FoamTriangles(), expectedTriangles) << code;
        EXPECT_EQ(tiles[0].SurfaceTriangles(), dry ? 30u : 32u) << code;
        for (size_t i = 1; i < tiles.size(); ++i)
            EXPECT_EQ(tiles[i].FoamTriangles(), 0u) << code;
        ExpectIndicesInRange(tiles[0]);
    }
}

TEST(WaterGeometry, FoamLiesJustAboveTheSurfaceAndLiftsTheWalls)
{
    std::vector<uint8_t> map(16, 0);
    map[0] = 8;
    WaterBuildInput input;
    input.width = 4;
    input.height = 4;
    input.map = map.data();
    input.level = 2.0f;
    WaterQuadrantGeometry withFoam, without;
    ASSERT_TRUE(BuildWaterQuadrant(input, 0, 0, 2, 2, withFoam));
    ASSERT_TRUE(BuildWaterQuadrant(input, 2, 2, 4, 4, without));
    for (const WaterVertex& v : withFoam.surface)
        EXPECT_FLOAT_EQ(v.y, -2.0f);
    for (const WaterVertex& v : withFoam.foam)
        EXPECT_NEAR(v.y, -2.0f + WATER_FOAM_LIFT, 1e-6f);
    // The walls hang from the level in force: lifted in the foamed quadrant.
    float topWithFoam = -100.0f, topWithout = -100.0f, bottom = 100.0f;
    for (const WaterVertex& v : withFoam.walls)
        topWithFoam = std::max(topWithFoam, v.y), bottom = std::min(bottom, v.y);
    for (const WaterVertex& v : without.walls)
        topWithout = std::max(topWithout, v.y);
    EXPECT_NEAR(topWithFoam, -2.0f + WATER_FOAM_LIFT, 1e-6f);
    EXPECT_FLOAT_EQ(topWithout, -2.0f);
    EXPECT_NEAR(bottom, topWithFoam - WATER_WALL_DEPTH, 1e-5f);
    for (const WaterVertex& v : withFoam.walls)
        EXPECT_EQ(v.colour, WATER_ZONE_OUTSIDE);
    EXPECT_NEAR(withFoam.boxMin[1], -5.0f - (2.0f - WATER_FOAM_LIFT), 1e-5f);
    EXPECT_NEAR(withFoam.boxMax[1], 5.0f - (2.0f - WATER_FOAM_LIFT), 1e-5f);
}

TEST(WaterGeometry, StraightPatchNearTheEdgeReachesBeyondTheMap)
{
    // Code 8 at the last foam block of a 4-wide map: the patch spans four
    // cells to the right of it, two past the map's edge.
    std::vector<uint8_t> map(16, 0);
    map[2 * 4 + 2] = 8;
    const std::vector<WaterQuadrantGeometry> tiles = BuildMap(4, 4, &map);
    ASSERT_EQ(tiles.size(), 4u);
    const WaterQuadrantGeometry& q = tiles[3];
    ASSERT_EQ(q.foam.size(), 64u);
    float maxX = -100.0f;
    for (const WaterVertex& v : q.foam)
        maxX = std::max(maxX, v.x);
    // Corner x = 6 lies at 6 - half width (2).
    EXPECT_FLOAT_EQ(maxX, 4.0f);
}

TEST(WaterGeometry, OneRandomNumberPerFoamBlock)
{
    // A 6 x 6 map: the first quadrant (3 x 3 cells) has foam blocks at x, z
    // in {0, 2}: four draws, whatever the codes, the first carried by the
    // first patch's vertices.
    std::vector<uint8_t> map(36, 0);
    map[0] = 8;
    WaterBuildInput input;
    input.width = 6;
    input.height = 6;
    input.map = map.data();
    crt_srand(7);
    const float first = float(crt_rand()) / 32767.0f;
    for (int i = 0; i < 3; ++i)
        crt_rand();
    const int afterFour = crt_rand();
    crt_srand(7);
    WaterQuadrantGeometry q;
    ASSERT_TRUE(BuildWaterQuadrant(input, 0, 0, 3, 3, q));
    ASSERT_FALSE(q.foam.empty());
    for (const WaterVertex& v : q.foam)
        EXPECT_FLOAT_EQ(v.u2, first);
    EXPECT_EQ(crt_rand(), afterFour);
    // A quadrant without foam draws nothing.
    crt_srand(7);
    ASSERT_TRUE(BuildWaterQuadrant(input, 3, 3, 6, 6, q));
    EXPECT_EQ(float(crt_rand()) / 32767.0f, first);
}

TEST(WaterGeometry, TextureCoordinatesSpreadOverTheMapAndOneCellMapsTakeZero)
{
    struct Case
    {
        uint32_t w, h;
        float uAtLast, vAtLast;
    } cases[] = {
        // x = W at the last corner: W x W x s / (W - 1).
        {4, 4, 4.0f * 4.0f * 0.15f / 3.0f, 4.0f * 4.0f * 0.15f / 3.0f},
        {1, 4, 0.0f, 4.0f * 4.0f * 0.15f / 3.0f},
        {4, 1, 4.0f * 4.0f * 0.15f / 3.0f, 0.0f},
        {1, 1, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        const std::vector<WaterQuadrantGeometry> tiles = BuildMap(c.w, c.h, nullptr);
        ASSERT_FALSE(tiles.empty());
        const WaterVertex& last = tiles.back().surface.back();
        EXPECT_FLOAT_EQ(last.u0, c.uAtLast) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(last.v0, c.vAtLast) << c.w << "x" << c.h;
        for (const WaterQuadrantGeometry& q : tiles)
            for (const WaterVertex& v : q.surface)
            {
                EXPECT_TRUE(std::isfinite(v.u0) && std::isfinite(v.v0) && std::isfinite(v.u1) && std::isfinite(v.v1));
                EXPECT_EQ(v.u2, 0.0f);
                EXPECT_EQ(v.v2, 0.0f);
            }
    }
}

TEST(WaterGeometry, ZoneColourMarksVerticesInsideTheRectangle)
{
    WaterBuildInput input;
    input.width = 4;
    input.height = 4;
    // Left at 0: only the corner at the origin is inside.
    std::vector<WaterQuadrantGeometry> tiles;
    ASSERT_TRUE(BuildWaterGeometry(input, tiles));
    std::set<std::pair<float, float>> white;
    for (const WaterQuadrantGeometry& q : tiles)
        for (const WaterVertex& v : q.surface)
            if (v.colour == WATER_ZONE_INSIDE)
                white.insert({v.x, v.z});
            else
                EXPECT_EQ(v.colour, WATER_ZONE_OUTSIDE);
    EXPECT_EQ(white, (std::set<std::pair<float, float>>{{0.0f, 0.0f}}));
    input.zone[0] = -1.0f, input.zone[1] = -2.0f, input.zone[2] = 1.0f, input.zone[3] = 0.0f;
    ASSERT_TRUE(BuildWaterGeometry(input, tiles));
    white.clear();
    for (const WaterQuadrantGeometry& q : tiles)
        for (const WaterVertex& v : q.surface)
            if (v.colour == WATER_ZONE_INSIDE)
                white.insert({v.x, v.z});
    // x in {-1, 0, 1}, z in {-2, -1, 0}.
    EXPECT_EQ(white.size(), 9u);
}

TEST(WaterGeometry, SurfaceIndicesFollowTheCellPattern)
{
    std::vector<uint8_t> map(4, WATER_CELL_DRY);
    map[3] = 0; // cell (1, 1) of a 2 x 2 map: the last quadrant, a 1 x 1 grid
    const std::vector<WaterQuadrantGeometry> tiles = BuildMap(2, 2, &map);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].surfaceIndices, (std::vector<uint32_t>{0, 2, 3, 3, 1, 0}));
}

TEST(TerrainWaterMesh, WetSamplesJoinIntoCells)
{
    // 2 x 1 cells: 3 runs of 2 samples (column-major).
    struct Case
    {
        const char* name;
        std::vector<float> heights;
        uint32_t vertices, triangles;
    } cases[] = {
        {"all wet", {0, 0, 0, 0, 0, 0}, 6, 4},
        {"all dry", {20, 20, 20, 20, 20, 20}, 0, 0},
        // The last run dry: only the first cell has four wet corners.
        {"half", {0, 0, 0, 10, 20, 20}, 4, 2},
        // At the level counts as wet.
        {"at level", {10, 10, 10, 10, 10, 10}, 6, 4},
        {"nan", {0, 0, NAN, 0, 0, 0}, 5, 0},
    };
    for (const Case& c : cases)
    {
        TerrainWaterMesh mesh;
        ASSERT_TRUE(BuildTerrainWaterMesh(2, 1, c.heights.data(), 10.0f, mesh)) << c.name;
        EXPECT_EQ(mesh.VertexCount(), c.vertices) << c.name;
        EXPECT_EQ(mesh.TriangleCount(), c.triangles) << c.name;
        for (uint32_t i : mesh.indices)
            EXPECT_LT(i, mesh.VertexCount()) << c.name;
    }
    TerrainWaterMesh mesh;
    EXPECT_FALSE(BuildTerrainWaterMesh(2, 1, nullptr, 10.0f, mesh));
}

TEST(TerrainWaterMesh, VerticesSitAtTheirSamples)
{
    const std::vector<float> heights = {1, 2, 3, 4};
    TerrainWaterMesh mesh;
    ASSERT_TRUE(BuildTerrainWaterMesh(1, 1, heights.data(), 10.0f, mesh));
    // Column i, row j at (i, height, j).
    EXPECT_EQ(mesh.positions, (std::vector<float>{0, 1, 0, 0, 2, 1, 1, 3, 0, 1, 4, 1}));
    EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 3, 3, 2, 0}));
}

} // namespace
