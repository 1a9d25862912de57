// The sculpted terrain object: a new grid, levels, picking, the texture
// list and texture sets.
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include "base/crt_rand.h"

#include <gtest/gtest.h>

// The grid is 4 * 16 = 64 cells of size 1 on each side, which puts its edges at -32 and 32.
TEST(PmsTerrain, ANewTerrainIsFourByFourBlocksCentredOnItsOrigin)
{
    ZPProgressiveMesh mesh(nullptr);
    EXPECT_EQ(mesh.blocks.size(), 16u);
    EXPECT_EQ(mesh.levelCount, 1u);
    EXPECT_EQ(mesh.dwflags, 0x800001u);
    EXPECT_EQ(mesh.createProjector, 1);
    ASSERT_EQ(mesh.textures.size(), 1u);
    EXPECT_STREQ(mesh.textures[0]->file.GetText(), "checker");
    EXPECT_EQ(mesh.GetCurrentTexture(), 0);
    const Vector3 lo = mesh.bounds.worldCentre - mesh.bounds.worldExtents;
    const Vector3 hi = mesh.bounds.worldCentre + mesh.bounds.worldExtents;
    EXPECT_FLOAT_EQ(lo.x, -32.0f);
    EXPECT_FLOAT_EQ(lo.z, -32.0f);
    EXPECT_FLOAT_EQ(hi.x, 32.0f);
    EXPECT_FLOAT_EQ(hi.z, 32.0f);
    // Block 5 is column 1, row 1, so its first vertex is 16 cells from the edge: -32 + 16 = -16.
    EXPECT_FLOAT_EQ(mesh.Block(5)->Level(0)->positions[0].x, -16.0f);
    EXPECT_EQ(mesh.Block(5)->cellOffsetX, 16.0f);
    // Vertices on block borders count once here: 4 * 16 + 1 = 65 a side, not 4 * 17 = 68.
    EXPECT_EQ(mesh.vertexMarks.size(), 65u * 65u);
    EXPECT_NE(mesh.GetInterface("zpprogressivemesh"), nullptr);
    EXPECT_EQ(mesh.GetInterface("ZPTerrain"), nullptr);
}

TEST(PmsTerrain, LevelsAreAddedRemovedAndChosen)
{
    ZPProgressiveMesh mesh(nullptr);
    // The last remaining level cannot be removed, so the call changes nothing.
    mesh.RemoveLevel();
    EXPECT_EQ(mesh.levelCount, 1u);
    EXPECT_EQ(mesh.Block(0)->LevelCount(), 1u);
    ASSERT_TRUE(mesh.AddLevel());
    ASSERT_TRUE(mesh.AddLevel());
    EXPECT_EQ(mesh.Block(15)->LevelCount(), 3u);
    // The factor doubles with each level: 1, 2, 4.
    EXPECT_EQ(mesh.Block(15)->Level(2)->factor, 4u);
    EXPECT_FALSE(mesh.SetLevel(3, false, false));
    ASSERT_TRUE(mesh.SetLevel(2, false, true));
    // A level 0 block has 16 cells a side, and level 2 has 16 * 4 = 64, with two triangles a cell.
    EXPECT_EQ(mesh.Block(3)->collision.GetTriangleCount(), 64u * 64u * 2u);
    // Removing the level shown moves to the new last level first.
    mesh.RemoveLevel();
    EXPECT_EQ(mesh.levelCount, 2u);
    EXPECT_EQ(mesh.currentLevel, 1u);
    EXPECT_EQ(mesh.Block(3)->LevelCount(), 2u);
    EXPECT_EQ(mesh.Block(3)->collision.GetTriangleCount(), 32u * 32u * 2u);
    // The scale halves with each level, so level 3 gives 1 / 8.
    EXPECT_FLOAT_EQ(ZPProgressiveMesh::LevelScale(3), 0.125f);
}

TEST(PmsTerrain, PickedCellIsALevelZeroCellAtEveryLevel)
{
    // Block 5 (column 1, row 1), its cell 17 (column 1, row 1): row 17,
    // column 17 of the 64-wide terrain.
    const struct
    {
        uint32_t level;
        float x, z;
        // Row * 64 + column: 17 * 64 + 17 = 1105. At level 2, x = -14.2 lies in fine column 71,
        // and 71 / 4 = 17 leads back to the same cell. An x of 40 is past the edge at 32 and gives
        // -1.
        int32_t cell;
    } cases[] = {{0, -14.5f, -14.5f, 1105}, {1, -14.5f, -14.5f, 1105}, {1, -14.9f, -14.1f, 1105},
                 {2, -14.2f, -14.8f, 1105}, {0, 31.5f, 31.5f, 4095},   {0, 40.0f, 0.0f, -1}};
    for (const auto& c : cases)
    {
        ZPProgressiveMesh mesh(nullptr);
        for (uint32_t l = 0; l < c.level; ++l)
            mesh.AddLevel();
        ASSERT_TRUE(mesh.SetLevel(c.level, false, false));
        // A vertical ray through the flat ground at y = 0, so the hit must have the ray's own x.
        mesh.SetCursorRay({c.x, 10.0f, c.z}, {c.x, -10.0f, c.z});
        Vector3 hit;
        EXPECT_EQ(mesh.PickCellIndex(&hit), c.cell) << c.level << " " << c.x;
        if (c.cell >= 0)
        {
            EXPECT_NEAR(hit.x, c.x, 1e-4);
            EXPECT_NEAR(hit.y, 0.0f, 1e-4);
        }
    }
}

TEST(PmsTerrain, PickVertexTakesTheNearestCorner)
{
    ZPProgressiveMesh mesh(nullptr);
    // Relative to block 5 at -16 the point is (1.8, 1.2), which rounds to column 2, row 1.
    mesh.SetCursorRay({-14.2f, 10.0f, -14.8f}, {-14.2f, -10.0f, -14.8f});
    VertexRecord record;
    Vector3 blockCell;
    ASSERT_TRUE(mesh.PickVertex(record, blockCell));
    EXPECT_EQ(record.block, 5);
    EXPECT_EQ(record.vertex, 1u * 17u + 2u); // column 2, row 1 of the block
    EXPECT_EQ(blockCell.x, 16.0f);
    mesh.SetCursorRay({100.0f, 10.0f, 0.0f}, {100.0f, -10.0f, 0.0f});
    EXPECT_FALSE(mesh.PickVertex(record, blockCell));
    // A miss resets the block to -1, so the 5 of the earlier hit does not linger in the record.
    EXPECT_EQ(record.block, -1);
}

TEST(PmsTerrain, HiddenOrUnpickableTerrainIsNotPicked)
{
    const struct
    {
        uint32_t flags;
        // Either flag alone turns the pick off, and PickByRay then answers with a negative
        // distance.
        bool hit;
    } cases[] = {{0x800001u, true}, {0x800001u | GOFLAG_NO_PICK, false}, {0x800001u | 0x1000000u, false}};
    for (const auto& c : cases)
    {
        ZPProgressiveMesh mesh(nullptr);
        mesh.dwflags = c.flags;
        ZPUID out;
        const float d = mesh.PickByRay(out, {0.5f, 10.0f, 0.5f}, {0.5f, -10.0f, 0.5f}, nullptr);
        EXPECT_EQ(d >= 0.0f, c.hit) << c.flags;
        if (c.hit)
        {
            // The ray starts 10 above the flat ground and runs straight down.
            EXPECT_FLOAT_EQ(d, 10.0f);
        }
    }
}

TEST(PmsTerrain, CellPointsNameTheirBlockAndVertex)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.Block(5)->Level(0)->positions[18].y = 3.0f;
    VertexRecord r;
    // Within block 5 the point is (1.7, 1.2). The fractions are cut off, not rounded, giving
    // column 1, row 1 and vertex 17 + 1 = 18.
    ASSERT_TRUE(mesh.CellToBlockPoint(r, 17.7f, 17.2f));
    EXPECT_EQ(r.block, 5);
    EXPECT_EQ(r.vertex, 18u);
    EXPECT_EQ(r.position.y, 3.0f);
    Vector3 flat;
    ASSERT_TRUE(mesh.CellToSurfacePoint(flat, 17.0f, 17.0f));
    EXPECT_FLOAT_EQ(flat.x, -15.0f);
    // Still 0 although vertex 18 at this place was raised to 3: no level has been set since that
    // edit.
    EXPECT_FLOAT_EQ(flat.y, 0.0f);
    // Points past the last block are clamped to it, and outside it fail.
    ASSERT_TRUE(mesh.CellToBlockPoint(r, 64.0f, 64.0f));
    EXPECT_EQ(r.block, 15);
    EXPECT_FALSE(mesh.CellToBlockPoint(r, 70.0f, 1.0f));
    EXPECT_FALSE(mesh.CellToBlockPoint(r, -1.0f, 1.0f));
}

TEST(PmsTerrain, VertexMarksStayInsideTheirMap)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.SetVertexMark(4224, 7);
    // The map has 65 * 65 = 4225 entries, so 4224 is the last index. A mark past it is dropped and
    // reads back as 0.
    mesh.SetVertexMark(4225, 9);
    EXPECT_EQ(mesh.GetVertexMark(4224), 7);
    EXPECT_EQ(mesh.GetVertexMark(4225), 0);
}

TEST(PmsTextures, AddingAKnownFileSelectsIt)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.AddTexture("Grass.tga"));
    ASSERT_TRUE(mesh.AddTexture("rock.tga"));
    // The name is found without regard to case, so nothing is added and index 1 becomes current
    // instead of rock's 2.
    ASSERT_TRUE(mesh.AddTexture("GRASS.TGA"));
    EXPECT_EQ(mesh.textures.size(), 3u);
    EXPECT_EQ(mesh.GetCurrentTexture(), 1);
    EXPECT_FALSE(mesh.SetCurrentTexture(3, -1));
    EXPECT_EQ(mesh.GetTextureSetOf(3), -1);
    EXPECT_FALSE(mesh.GetTexturePaintLock(-1));
    // Applies to the current texture, which is still 1 because the failed selection of index 3
    // changed nothing.
    mesh.SetCurrentTexturePaintLock(true);
    EXPECT_TRUE(mesh.GetTexturePaintLock(1));
}

TEST(PmsTextures, BareNamesFindFilesBehindFolders)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.AddTexture("Resources\\Textures\\grass.tga");
    mesh.AddTexture("Resources/Textures/sand.tga");
    const struct
    {
        // Without fullPath only the part behind the last slash or backslash is compared. With it
        // the whole stored path must match, so a bare "grass.tga" is not found. Case is ignored
        // both ways.
        const char* name;
        bool fullPath;
        int32_t index;
    } cases[] = {{"GRASS.tga", false, 1}, {"grass.tga", true, -1}, {"sand.tga", false, 2},
                 {"resources\\textures\\grass.tga", true, 1}, {"checker", false, 0}, {"none", false, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(mesh.FindTexture(c.name, c.fullPath), c.index) << c.name;
}

TEST(PmsTextures, SetsCollectTheirMembersOnce)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.AddTexture("a.tga");
    mesh.AddTexture("b.tga");
    // The result is the index of the set, not of the member, which is why adding to the same set
    // in another spelling gives 0 again.
    EXPECT_EQ(mesh.AddToTextureSet("meadow", "a.tga"), 0);
    EXPECT_EQ(mesh.AddToTextureSet("Meadow", "b.tga"), 0);
    EXPECT_EQ(mesh.AddToTextureSet("MEADOW", "A.TGA"), 0);
    EXPECT_EQ(mesh.AddToTextureSet("rocks", "c.tga"), 1);
    ASSERT_EQ(mesh.textureSets[0]->members.size(), 2u);
    EXPECT_EQ(mesh.textureSets[0]->members[1].textureIndex, 2);
    // A file that is not in the texture list can still be a member, with -1 as its texture index.
    EXPECT_EQ(mesh.textureSets[1]->members[0].textureIndex, -1);
    EXPECT_EQ(mesh.FindTextureSet("ROCKS"), 1);
}

TEST(PmsTextures, PickingFromASetFollowsTheGenerator)
{
    ZPProgressiveMesh mesh(nullptr);
    for (const char* f : {"a", "b", "c"})
    {
        mesh.AddTexture(f);
        mesh.AddToTextureSet("three", f);
    }
    mesh.AddToTextureSet("one", "b");
    // Pushed directly, because a set made through AddToTextureSet would already have a member.
    mesh.textureSets.push_back(std::make_unique<TextureSet>());
    EXPECT_EQ(mesh.PickTextureFromSet(2), 0);  // no members
    EXPECT_EQ(mesh.PickTextureFromSet(3), -1); // no such set
    EXPECT_EQ(mesh.PickTextureFromSet(1), 2);
    // The generator's values of seed 1: 41, 18467, 6334, 26500, 19169.
    crt_srand(1);
    // The value is scaled over the generator's range, not taken modulo 3: 18467 * 3 / 32768 = 1.69
    // picks member 1, which is texture 2, and 26500 gives 2.43, member 2, texture 3.
    const int32_t expected[] = {1, 2, 1, 3, 2};
    for (int32_t e : expected)
        EXPECT_EQ(mesh.PickTextureFromSet(0), e);
}

TEST(PmsTextures, AppliedIndexPaintsEveryLevel)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.AddLevel();
    mesh.AddTexture("a");
    mesh.ApplyTextureIndexToBlocks(1);
    EXPECT_EQ(mesh.Block(7)->Level(1)->paint[100], 1);
    // Only textures 0 and 1 exist, so index 5 is ignored and the paint stays as it was.
    mesh.ApplyTextureIndexToBlocks(5);
    EXPECT_EQ(mesh.Block(7)->Level(1)->paint[100], 1);
}
