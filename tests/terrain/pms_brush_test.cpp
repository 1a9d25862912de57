// Sculpted terrain brushes on the detail levels of a block: the circular
// brush's falloff, square stamps, smoothing at the terrain's edge, paint
// locks, edits of finer levels and the draw batches the paint values make.
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The level-0 vertex of block 0 at column c, row r (17 vertices a row).
float Height0(ZPProgressiveMesh& mesh, uint32_t block, uint32_t level, uint32_t c, uint32_t r)
{
    const ZPPmsBlockSubdivision* l = mesh.Block(block)->Level(level);
    return l->positions[r * l->vertsX + c].y;
}

PmsBrush Circle(float cx, float cz, float radius, float strength, uint32_t flags = PMS_SCULPT_PLAIN)
{
    PmsBrush b;
    b.centreX = cx;
    b.centreZ = cz;
    b.radius = radius;
    b.strength = strength;
    b.flags = flags;
    return b;
}

} // namespace

TEST(PmsBrush, CircularBrushFallsOffWithTheSquaredDistance)
{
    const struct
    {
        uint32_t col, row;
        float expected;
    } cases[] = {{8, 8, 2.0f}, {12, 8, 0.0f}, {10, 10, 1.0f}, {8, 6, 1.7071068f}, {13, 8, 0.0f}, {9, 8, 1.9807853f}};
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.Block(0)->ApplySculptBrush(Circle(8.0f, 8.0f, 4.0f, 2.0f), false));
    for (const auto& c : cases)
        EXPECT_NEAR(Height0(mesh, 0, 0, c.col, c.row), c.expected, 1e-5f) << c.col << "," << c.row;
    // The collision follows the new surface.
    const Vector3 hi = mesh.Block(0)->bounds.worldCentre + mesh.Block(0)->bounds.worldExtents;
    EXPECT_NEAR(hi.y, 2.0f, 1e-5f);
}

TEST(PmsBrush, SquareStampSetsHeightsFromItsImage)
{
    const struct
    {
        uint16_t sample;
        uint32_t flags;
        float start, expected;
    } cases[] = {{65535, PMS_STAMP_SET, 5.0f, 1.5f},  {0, PMS_STAMP_SET, 5.0f, -1.5f},
                 {65535, PMS_STAMP_ADD, 1.0f, 2.5f},  {65535, PMS_STAMP_SUB, 1.0f, -0.5f},
                 {65535, PMS_STAMP_MAX, 2.0f, 2.0f},  {65535, PMS_STAMP_MAX, 1.0f, 1.5f},
                 {0, PMS_STAMP_MIN, -2.0f, -2.0f},    {0, PMS_STAMP_MIN, 0.0f, -1.5f}};
    for (const auto& c : cases)
    {
        ZPProgressiveMesh mesh(nullptr);
        ZPPmsBlockSubdivision* level = mesh.Block(0)->Level(0);
        for (Vector3& p : level->positions)
            p.y = c.start;
        const std::vector<uint16_t> image(16, c.sample);
        PmsBrush b = Circle(8.0f, 8.0f, 2.0f, 3.0f, c.flags);
        b.heights = image.data();
        b.width = b.height = 4;
        ASSERT_TRUE(mesh.Block(0)->ApplySculptBrush(b, false));
        // Every vertex of the square, corners included, and none outside.
        EXPECT_NEAR(Height0(mesh, 0, 0, 6, 6), c.expected, 1e-5f) << c.flags;
        EXPECT_NEAR(Height0(mesh, 0, 0, 10, 8), c.expected, 1e-5f) << c.flags;
        EXPECT_EQ(Height0(mesh, 0, 0, 11, 8), c.start) << c.flags;
        EXPECT_EQ(Height0(mesh, 0, 0, 8, 5), c.start) << c.flags;
    }
}

TEST(PmsBrush, SquareStampWithoutAnImageActsAsTheCircularBrushOnEveryLevel)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.AddLevel());
    ASSERT_TRUE(mesh.SetLevel(1, false, false));
    ASSERT_TRUE(mesh.Block(0)->ApplySculptBrush(Circle(8.0f, 8.0f, 4.0f, 2.0f, PMS_STAMP_SET), false));
    // Level 0: centre raised fully, the square's corner (outside the circle)
    // and the circle's rim untouched.
    EXPECT_NEAR(Height0(mesh, 0, 0, 8, 8), 2.0f, 1e-5f);
    EXPECT_EQ(Height0(mesh, 0, 0, 5, 5), 0.0f);
    EXPECT_NEAR(Height0(mesh, 0, 0, 10, 10), 1.0f, 1e-5f);
    // Level 1 is edited at the same place: its grid point (16, 16) is the
    // level-0 point (8, 8), (20, 20) is (10, 10).
    EXPECT_NEAR(Height0(mesh, 0, 1, 16, 16), 2.0f, 1e-5f);
    EXPECT_NEAR(Height0(mesh, 0, 1, 17, 16), 2.0f * (std::cos(3.14159265f * 1.0f / 64.0f) + 1.0f) / 2.0f, 1e-5f);
    EXPECT_NEAR(Height0(mesh, 0, 1, 20, 20), 1.0f, 1e-5f);
    EXPECT_EQ(Height0(mesh, 0, 1, 10, 10), 0.0f);
}

TEST(PmsBrush, HeightStampsLandAtTheSamePlaceOnEveryLevel)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.AddLevel());
    ASSERT_TRUE(mesh.SetLevel(1, false, false));
    const std::vector<uint16_t> image(64, 65535);
    PmsStampBrush s;
    s.centreX = 4.0f;
    s.centreZ = 4.0f;
    s.radius = 2.0f;
    s.strength = 2.0f;
    s.base = 0.0f;
    s.flags = PMS_STAMP_SET;
    s.heights = image.data();
    s.width = s.height = 8;
    s.right = s.bottom = 8;
    ASSERT_TRUE(mesh.Block(0)->ApplyStamp(s, false));
    const struct
    {
        uint32_t level, col, row;
        float expected;
    } cases[] = {{0, 4, 4, 2.0f}, {0, 6, 2, 2.0f}, {0, 7, 4, 0.0f}, {1, 8, 8, 2.0f},
                 {1, 12, 4, 2.0f}, {1, 13, 8, 0.0f}, {1, 4, 4, 2.0f}, {1, 3, 8, 0.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(Height0(mesh, 0, c.level, c.col, c.row), c.expected) << c.level << " " << c.col << "," << c.row;
    // No image, no radius: nothing stamped.
    s.heights = nullptr;
    EXPECT_FALSE(mesh.Block(0)->ApplyStamp(s, false));
}

TEST(PmsBrush, SmoothingMovesTowardsTheNeighboursAndSparesTheTerrainEdge)
{
    ZPProgressiveMesh mesh(nullptr);
    ZPPmsBlockSubdivision* level = mesh.Block(0)->Level(0);
    level->positions[8 * 17 + 8].y = 4.0f; // a spike in block 0
    level->positions[0].y = 4.0f;          // a spike on the terrain's corner
    ASSERT_TRUE(mesh.Sculpt(8.0f, 8.0f, {0.0f, 1.0f, 0.0f}, 1.0f, 1.0f, PMS_SCULPT_SMOOTH));
    // Mean of the neighbours 0, the centre 4: moves by -4 x 0.5 x 1 x w(0).
    EXPECT_NEAR(Height0(mesh, 0, 0, 8, 8), 2.0f, 1e-5f);
    // A neighbour of the spike at distance 1 has w = 0.
    EXPECT_NEAR(Height0(mesh, 0, 0, 9, 8), 0.0f, 1e-5f);
    EXPECT_TRUE(level->smoothDelta.empty());
    ASSERT_TRUE(mesh.Sculpt(0.0f, 0.0f, {0.0f, 1.0f, 0.0f}, 1.0f, 1.0f, PMS_SCULPT_SMOOTH));
    EXPECT_EQ(Height0(mesh, 0, 0, 0, 0), 4.0f);
}

TEST(PmsBrush, ResetPutsVerticesBackOnTheirGrid)
{
    ZPProgressiveMesh mesh(nullptr);
    ZPPmsBlockSubdivision* level = mesh.Block(5)->Level(0);
    const Vector3 before = level->positions[3 * 17 + 3];
    level->positions[3 * 17 + 3] += Vector3{0.3f, 2.0f, -0.2f};
    ASSERT_TRUE(mesh.Sculpt(19.0f, 19.0f, {0.0f, 1.0f, 0.0f}, 1.0f, 1.0f, PMS_SCULPT_RESET));
    const Vector3& after = level->positions[3 * 17 + 3];
    EXPECT_FLOAT_EQ(after.x, before.x);
    EXPECT_FLOAT_EQ(after.y, before.y);
    EXPECT_FLOAT_EQ(after.z, before.z);
}

TEST(PmsBrush, PaintLockedValuesAreKept)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.AddTexture("grass.dds"));
    ASSERT_TRUE(mesh.AddTexture("rock.dds"));
    ASSERT_TRUE(mesh.AddLevel());
    // Everything is texture 0; lock it: painting 1 changes nothing.
    ASSERT_TRUE(mesh.SetCurrentTexture(0, -1));
    mesh.SetCurrentTexturePaintLock(true);
    EXPECT_FALSE(mesh.Block(0)->PaintVertices(8.0f, 8.0f, 3.0f, 1, false));
    EXPECT_EQ(mesh.Block(0)->Level(0)->paint[8 * 17 + 8], 0);
    mesh.SetCurrentTexturePaintLock(false);
    ASSERT_TRUE(mesh.Block(0)->PaintVertices(8.0f, 8.0f, 3.0f, 1, false));
    const struct
    {
        uint32_t level, col, row;
        uint8_t expected;
    } cases[] = {{0, 8, 8, 1}, {0, 11, 8, 1}, {0, 12, 8, 0}, {1, 16, 16, 1}, {1, 17, 16, 1}, {1, 22, 16, 1},
                 {1, 23, 16, 0}, {1, 24, 16, 0}};
    for (const auto& c : cases)
    {
        const ZPPmsBlockSubdivision* l = mesh.Block(0)->Level(c.level);
        EXPECT_EQ(l->paint[c.row * l->vertsX + c.col], c.expected) << c.level << " " << c.col;
    }
}

TEST(PmsBrush, ActiveLevelZeroLeavesFinerLevelsUntilShown)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.AddLevel());
    ASSERT_TRUE(mesh.SetLevel(0, false, false));
    ASSERT_TRUE(mesh.Block(0)->ApplySculptBrush(Circle(8.0f, 8.0f, 4.0f, 2.0f), false));
    EXPECT_EQ(Height0(mesh, 0, 1, 16, 16), 0.0f);
    ASSERT_TRUE(mesh.SetLevel(1, false, false));
    EXPECT_NEAR(Height0(mesh, 0, 1, 16, 16), 2.0f, 1e-5f);
}

TEST(PmsBrush, BrushPointsOfALevelAreInItsOwnGrid)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.AddLevel());
    const struct
    {
        uint32_t level;
        bool square;
        size_t points;
    } cases[] = {{0, false, 5}, {0, true, 9}, {1, false, 13}, {1, true, 25}};
    for (const auto& c : cases)
    {
        std::vector<float> points;
        mesh.Block(0)->Level(c.level)->CollectBrushPoints(4.0f, 4.0f, 1.0f, c.square, points);
        EXPECT_EQ(points.size(), c.points * 2) << c.level << c.square;
    }
    std::vector<float> none;
    mesh.Block(0)->Level(0)->CollectBrushPoints(4.0f, 4.0f, 0.0f, false, none);
    EXPECT_TRUE(none.empty());
}

TEST(PmsBrush, CellColoursArePaintedWithinTheRadius)
{
    ZPProgressiveMesh mesh(nullptr);
    // Block 1 starts at level-0 column 16.
    ASSERT_TRUE(mesh.Block(1)->PaintCells(18.0f, 2.0f, 1.0f, PMS_CELL_OPEN));
    const ZPPmsBlockSubdivision* l = mesh.Block(1)->Level(0);
    EXPECT_EQ(l->cellColours[2 * 16 + 2], PMS_CELL_OPEN);
    EXPECT_EQ(l->cellColours[2 * 16 + 3], PMS_CELL_OPEN);
    EXPECT_EQ(l->cellColours[3 * 16 + 3], PMS_CELL_MASKED);
    EXPECT_FALSE(mesh.Block(1)->PaintCells(18.0f, 2.0f, 0.0f, PMS_CELL_OPEN));
}

TEST(PmsBatches, LayerSetsAreDistinctAscendingValues)
{
    const struct
    {
        uint8_t in[4];
        uint8_t out[4];
        uint32_t count;
    } cases[] = {{{3, 1, 3, 1}, {1, 3, 255, 255}, 2}, {{0, 0, 0, 0}, {0, 255, 255, 255}, 1},
                 {{7, 2, 9, 4}, {2, 4, 7, 9}, 4},     {{255, 255, 255, 255}, {255, 255, 255, 255}, 0},
                 {{5, 255, 2, 5}, {2, 5, 255, 255}, 2}};
    for (const auto& c : cases)
    {
        uint8_t out[4];
        EXPECT_EQ(ZPPmsBlock::SortLayerSet(c.in, out), c.count);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(out[k], c.out[k]) << int(c.in[0]) << " slot " << k;
    }
}

TEST(PmsBatches, CellsAreGroupedByTheirCornerValues)
{
    ZPProgressiveMesh mesh(nullptr);
    ZPPmsBlock& block = *mesh.Block(0);
    block.lightmapEnabled = 0;
    block.RebuildBatches();
    block.BuildAllBatchGeometry();
    ASSERT_EQ(block.batches.size(), 1u);
    EXPECT_STREQ(block.batches[0]->pixelShader.GetText(), "system\\shaders\\PMSculptPS1.fx");
    EXPECT_EQ(block.batches[0]->vertexCount, 1024u);
    for (const PmsBlockVertex& v : block.batches[0]->vertices)
        ASSERT_EQ(v.colour, 0xFF000000u);
    // Cell (0, 0) with corners 3, 1, 3, 1 in quad order: (r,c)=3, (r+1,c)=1,
    // (r+1,c+1)=3, (r,c+1)=1.
    ZPPmsBlockSubdivision& l = *block.Level(0);
    l.paint[0] = 3;
    l.paint[17] = 1;
    l.paint[18] = 3;
    l.paint[1] = 1;
    block.RebuildBatches();
    block.BuildAllBatchGeometry();
    const int32_t b = block.BatchForCell(0, false);
    ASSERT_GE(b, 0);
    const PmsBatch& batch = *block.batches[size_t(b)];
    ASSERT_EQ(batch.layers, (std::vector<uint8_t>{1, 3}));
    EXPECT_STREQ(batch.pixelShader.GetText(), "system\\shaders\\PMSculptPS2.fx");
    ASSERT_EQ(batch.cells[0], 0u);
    const uint32_t expected[4] = {0x00FF0000u, 0xFF000000u, 0x00FF0000u, 0xFF000000u};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(batch.vertices[size_t(k)].colour, expected[k]) << k;
    EXPECT_EQ(batch.indexes, (std::vector<uint32_t>{0, 1, 3, 3, 1, 2}));
    const uint8_t key[4] = {1, 3, 255, 255}, missing[4] = {1, 2, 255, 255}, empty[4] = {255, 255, 255, 255};
    EXPECT_EQ(block.FindOrCreateBatch(key, false), b);
    EXPECT_EQ(block.FindOrCreateBatch(missing, false), -1);
    EXPECT_EQ(block.FindOrCreateBatch(empty, true), -1);
    // Cell (1, 0) has corners 1, 3, 0, 0: layers 0, 1, 3.
    const int32_t three = block.BatchForCell(1, false);
    ASSERT_GE(three, 0);
    EXPECT_EQ(block.batches[size_t(three)]->layers, (std::vector<uint8_t>{0, 1, 3}));
    // Turning the lightmap on keeps the shaders until they are reloaded.
    block.lightmapEnabled = 1;
    block.shadowsEnabled = 1;
    EXPECT_STREQ(batch.pixelShader.GetText(), "system\\shaders\\PMSculptPS2.fx");
    block.ReloadBatchShaders();
    EXPECT_STREQ(batch.pixelShader.GetText(), "system\\shaders\\PMSculptPS2LMSM.fx");
}

TEST(PmsBatches, MaskOverlayLiftsEveryCellAlongItsNormal)
{
    ZPProgressiveMesh mesh(nullptr);
    ZPPmsBlock& block = *mesh.Block(0);
    block.Level(0)->cellColours[5] = PMS_CELL_OPEN;
    ASSERT_TRUE(block.BuildMaskGeometry());
    EXPECT_EQ(block.maskVertices.size(), 1024u);
    EXPECT_EQ(block.maskIndexes.size() / 3, 512u);
    EXPECT_EQ(block.maskVertices[5 * 4].colour, PMS_CELL_OPEN);
    EXPECT_EQ(block.maskVertices[4 * 4].colour, PMS_CELL_MASKED);
    EXPECT_FLOAT_EQ(block.maskVertices[0].y, 0.1f);
    // Painting level 0's cells refreshes the overlay.
    ASSERT_TRUE(block.PaintCells(0.0f, 0.0f, 0.5f, PMS_CELL_OPEN));
    EXPECT_EQ(block.maskVertices[0].colour, PMS_CELL_OPEN);
}
