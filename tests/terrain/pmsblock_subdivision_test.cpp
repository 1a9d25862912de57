// Detail levels of a sculpt block: the level-0 grid, subdivision, carrying
// coarse edits up, texture coordinates along the surface, paint overrides,
// cell queries and snapshots.
#include "terrain/zp_pmsblock_subdivision.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// EXPECT_TRUE rather than ASSERT_TRUE, since gtest's fatal assertions cannot return from a
// function with a result. A failed Init is reported, but the level is still handed to the caller.
std::unique_ptr<ZPPmsBlockSubdivision> MakeLevel0(uint32_t cells = 16)
{
    auto level = std::make_unique<ZPPmsBlockSubdivision>(nullptr, 0);
    EXPECT_TRUE(level->Init(cells, cells, 1.0f, {-8.0f, 0.0f, -8.0f}));
    return level;
}

} // namespace

TEST(PmsLevel, InitBuildsTheGridFromTheOrigin)
{
    ZPPmsBlockSubdivision level(nullptr, 0);
    ASSERT_TRUE(level.Init(16, 16, 1.0f, {-8.0f, 2.0f, -8.0f}));
    // 16 cells need 17 vertices a side, so 17 * 17 = 289, and index 288 is the far corner at -8 +
    // 16 * 1 = 8.
    EXPECT_EQ(level.VertexCount(), 289u);
    EXPECT_EQ(level.positions[288].x, 8.0f);
    EXPECT_EQ(level.positions[288].y, 2.0f);
    EXPECT_EQ(level.positions[288].z, 8.0f);
    // Two floats a vertex, u at 2 * i and v after it. The far corner reaches 2 after 16 cells,
    // which is 0.125 a cell.
    EXPECT_EQ(level.uvs[288 * 2], 2.0f);
    EXPECT_EQ(level.uvs[288 * 2 + 1], 2.0f);
    EXPECT_EQ(level.cellColours[255], PMS_CELL_MASKED);
    EXPECT_EQ(level.normals[100].y, 1.0f);
}

TEST(PmsLevel, SubdivisionDoublesTheGridAndInterpolates)
{
    ZPPmsBlockSubdivision parent(nullptr, 0);
    ASSERT_TRUE(parent.Init(16, 16, 1.0f, {0.0f, 0.0f, 0.0f}));
    // Vertices 0 and 1 are neighbours in row 0 and 17 begins row 1, so the three paints tell a
    // copy from the left from a copy from above.
    parent.paint[0] = 3;
    parent.paint[1] = 5;
    parent.paint[17] = 6;
    parent.positions[1].y = 2.0f;
    parent.cellColours[1] = PMS_CELL_OPEN;
    ZPPmsBlockSubdivision fine(nullptr, 0);
    // Parent vertex (column, row) lands on fine vertex 2 * row * 33 + 2 * column: parent 1 becomes
    // 2 and parent 17 becomes 66.
    ASSERT_TRUE(fine.SubdivideFrom(&parent));
    EXPECT_EQ(fine.vertsX, 33u);
    EXPECT_EQ(fine.VertexCount(), 33u * 33u);
    // Vertex (1, 0) lies halfway between parent vertices 0 and 1 and takes
    // the left one's paint; (0, 1) the paint of the one above.
    EXPECT_EQ(fine.positions[1].x, 0.5f);
    EXPECT_EQ(fine.positions[1].y, 1.0f);
    EXPECT_EQ(fine.paint[1], 3);
    EXPECT_EQ(fine.paint[2], 5);
    EXPECT_EQ(fine.paint[33], 3);
    EXPECT_EQ(fine.paint[66], 6);
    // Parent cell 1 covers fine cells 2, 3 of rows 0 and 1.
    for (uint32_t c : {2u, 3u, 34u, 35u})
        EXPECT_EQ(fine.cellColours[c], PMS_CELL_OPEN) << c;
    // Cells 0, 1 and 32 come from parent cell 0 and cell 4 from parent cell 2, which both stayed
    // masked.
    for (uint32_t c : {0u, 1u, 4u, 32u})
        EXPECT_EQ(fine.cellColours[c], PMS_CELL_MASKED) << c;
}

TEST(PmsLevel, PropagationCarriesOnlyTheCoarseChange)
{
    auto parentOwned = MakeLevel0();
    ZPPmsBlockSubdivision& parent = *parentOwned;
    ZPPmsBlockSubdivision fine(nullptr, 0);
    ASSERT_TRUE(fine.SubdivideFrom(&parent));
    fine.positions[34].y = 0.75f; // fine detail the parent does not have
    // The parent moves after the subdivision, so only this rise of 1 may arrive: half of it on the
    // edge vertices 1 and 33, a quarter on vertex 34 in the middle of the cell.
    parent.positions[0].y += 1.0f;
    ASSERT_TRUE(fine.PropagateFrom(&parent));
    const struct
    {
        uint32_t vertex;
        // Vertices 2 and 66 are parent vertices 1 and 17, which did not move. Vertex 34 keeps its
        // own 0.75 under the 0.25 that arrives.
        float y;
    } cases[] = {{0, 1.0f}, {1, 0.5f}, {33, 0.5f}, {34, 0.25f + 0.75f}, {2, 0.0f}, {66, 0.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(fine.positions[c.vertex].y, c.y) << c.vertex;
    // A parent of 8 cells would double to 16, not to the 32 cells of the fine level, so the sizes
    // do not match.
    auto wrongSizeOwned = MakeLevel0(8);
    ZPPmsBlockSubdivision& wrongSize = *wrongSizeOwned;
    EXPECT_FALSE(fine.PropagateFrom(&wrongSize));
    EXPECT_FALSE(fine.PropagateFrom(nullptr));
}

TEST(PmsLevel, EffectivePaintTakesTheLastStampLayerThatSetsIt)
{
    const struct
    {
        // 255 means that a layer leaves the vertex alone. With both layers at 255 the level's own
        // paint of 4 shows through.
        uint8_t first, second, expected;
    } cases[] = {{255, 7, 7}, {5, 7, 7}, {5, 255, 5}, {255, 255, 4}};
    for (const auto& c : cases)
    {
        auto levelOwned = MakeLevel0(2);
    ZPPmsBlockSubdivision& level = *levelOwned;
        level.paint[3] = 4;
        // The order of adding decides, not the id: layer 3 is added after 16 and wins with 7 over
        // 5.
        ASSERT_TRUE(level.AddStampLayer(16));
        ASSERT_TRUE(level.AddStampLayer(3));
        level.FindStampLayer(16)->values[3] = c.first;
        level.FindStampLayer(3)->values[3] = c.second;
        EXPECT_EQ(level.GetEffectivePaint(3), c.expected) << int(c.first) << " " << int(c.second);
    }
    auto levelOwned = MakeLevel0(2);
    ZPPmsBlockSubdivision& level = *levelOwned;
    // A level of 2 x 2 cells has vertices 0 to 8, so 9 is one past the end and reads as paint 0.
    EXPECT_EQ(level.GetEffectivePaint(9), 0);
    EXPECT_TRUE(level.AddStampLayer(16));
    EXPECT_TRUE(level.AddStampLayer(16));
    EXPECT_EQ(level.stampLayers.size(), 1u);
}

TEST(PmsLevel, RelaxedCoordinatesFollowTheSurfaceLength)
{
    auto flatOwned = MakeLevel0();
    ZPPmsBlockSubdivision& flat = *flatOwned;
    const std::vector<float> before = flat.uvs;
    ASSERT_TRUE(flat.RelaxUVs());
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_FLOAT_EQ(flat.uvs[i], before[i]) << i;

    // A step in row 0 between columns 0 and 1 makes that span the longest:
    // the second vertex's u moves past its flat value, the last stays 2.
    auto steepOwned = MakeLevel0();
    ZPPmsBlockSubdivision& steep = *steepOwned;
    // Vertices 1 to 16 rise together, so only the first span grows, to sqrt(1 + 9) = 3.16, while
    // the other fifteen keep length 1.
    for (uint32_t i = 1; i < 17; ++i)
        steep.positions[i].y = 3.0f;
    ASSERT_TRUE(steep.RelaxUVs());
    EXPECT_GT(steep.uvs[1 * 2], before[1 * 2]);
    EXPECT_FLOAT_EQ(steep.uvs[16 * 2], 2.0f);
    EXPECT_FLOAT_EQ(steep.uvs[17 * 2], before[17 * 2]);
}

TEST(PmsLevel, CellInfoAndSlopeClassification)
{
    auto levelOwned = MakeLevel0(4);
    ZPPmsBlockSubdivision& level = *levelOwned;
    // The level now covers terrain columns 4 to 7. An x of 3.9 lies before it, and 8.0 is already
    // outside because the far edge is exclusive.
    level.cellOffsetX = 4.0f;
    level.factor = 1;
    level.positions[6].y = 2.0f; // corner of cells 0, 1, 4, 5
    level.paint[0] = 9;
    // Cell 0 touches the raised corner and is masked. Cell 15, where (7.9, 3.9) falls, is flat and
    // loses the mask it had from Init.
    level.ClassifyCellsBySlope(1.5f);
    const struct
    {
        float x, z;
        bool inside;
        uint8_t masked;
    } cases[] = {{4.2f, 0.1f, true, 1}, {7.9f, 3.9f, true, 0}, {3.9f, 0.0f, false, 0}, {8.0f, 0.0f, false, 0}};
    for (const auto& c : cases)
    {
        PmsCellInfo info;
        ASSERT_EQ(level.GetCellInfo(c.x, c.z, info), c.inside) << c.x;
        if (c.inside)
        {
            EXPECT_EQ(info.masked, c.masked) << c.x;
        }
    }
    PmsCellInfo first;
    ASSERT_TRUE(level.GetCellInfo(4.0f, 0.0f, first));
    EXPECT_EQ(first.paint, 9);
    // The centre height is the mean of the four corners: (0 + 0 + 0 + 2) / 4 = 0.5.
    EXPECT_FLOAT_EQ(first.centre.y, 0.5f);
}

TEST(PmsLevel, SnapshotsKeepPaintByNameWithoutRegardToCase)
{
    auto levelOwned = MakeLevel0(2);
    ZPPmsBlockSubdivision& level = *levelOwned;
    level.paint[0] = 1;
    level.SaveSnapshot("Base");
    level.paint[0] = 2;
    // The same name in another case overwrites the first snapshot. The null name gets an entry of
    // its own, which makes two.
    level.SaveSnapshot("base");
    level.SaveSnapshot(nullptr);
    ASSERT_EQ(level.snapshots.size(), 2u);
    ASSERT_NE(level.FindSnapshot("BASE"), nullptr);
    EXPECT_EQ(level.FindSnapshot("BASE")->values[0], 2);
    EXPECT_EQ(level.FindSnapshot(""), level.FindSnapshot(nullptr));
    level.RemoveSnapshot(level.FindSnapshot("base"));
    EXPECT_EQ(level.FindSnapshot("base"), nullptr);
    EXPECT_EQ(level.snapshots.size(), 1u);
    level.Clear();
    level.SaveSnapshot("after clear");
    EXPECT_EQ(level.snapshots.size(), 1u);
}
