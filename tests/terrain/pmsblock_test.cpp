// Sculpt blocks: the collision mesh of the active level, level changes with
// the stale marker, the block section of the scene text and its reading.
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include "kernel/zp_heap.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "terrain_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {


// The search resumes one character after each match, so overlapping occurrences are counted as
// well.
size_t CountOf(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// Puts a parser on a piece of block text with the terrain's keywords registered. The text is a
// member declared before the parser, so it is built first and outlives it, and the pointer given
// to SetText stays valid throughout.
class TerrainParser
{
public:
    TerrainParser(ZPProgressiveMesh& mesh, const std::string& text) : m_text(text)
    {
        mesh.RegisterKeywords(m_parser);
        m_parser.SetText(m_text.c_str(), int32_t(m_text.size()));
        m_parser.SetLineMode(true);
    }
    ZP_PARSER& Get() { return m_parser; }

private:
    std::string m_text;
    ZP_PARSER m_parser{true};
};

} // namespace

TEST(PmsBlock, ActiveLevelHasTheCollisionMeshOfItsCells)
{
    ZPProgressiveMesh mesh(nullptr);
    ZPPmsBlock& block = *mesh.Block(0);
    EXPECT_EQ(block.collision.GetVertexCount(), 289u);
    // Two triangles for each of the 16 * 16 cells of a new block.
    EXPECT_EQ(block.collision.GetTriangleCount(), 512u);
    const struct
    {
        // Cell n gives triangles 2n and 2n + 1. The last cell, 255, starts at vertex 15 * 17 + 15
        // = 270, so triangle 510 is 270, 287, 271 and 511 closes the square with 271, 287, 288.
        uint32_t triangle, a, b, c;
    } cases[] = {{0, 0, 17, 1}, {1, 1, 17, 18}, {510, 270, 287, 271}, {511, 271, 287, 288}};
    for (const auto& c : cases)
    {
        CollisionTriangle t;
        ASSERT_TRUE(block.collision.GetTriangle(c.triangle, t));
        EXPECT_EQ(t.i0, c.a) << c.triangle;
        EXPECT_EQ(t.i1, c.b) << c.triangle;
        EXPECT_EQ(t.i2, c.c) << c.triangle;
        EXPECT_GT(t.normal.y, 0.0f) << c.triangle; // upward on an unbent grid
    }
}

TEST(PmsBlock, TheSameLevelAgainRebuildsNothing)
{
    ZPProgressiveMesh mesh(nullptr);
    ZPPmsBlock& block = *mesh.Block(0);
    block.Level(0)->positions[0].y = 5.0f;
    // Level 0 is already active, so the call succeeds without touching the collision mesh, even
    // with both flags set. The height of 5 written just before therefore does not show in it.
    EXPECT_TRUE(block.SetActiveLevel(0, true, true));
    Vector3 v;
    ASSERT_TRUE(block.collision.GetVertex(0, v));
    EXPECT_EQ(v.y, 0.0f);
    // Only level 0 exists here. A missing level is refused and the active one stays.
    EXPECT_FALSE(block.SetActiveLevel(3, false, false));
    EXPECT_EQ(block.activeLevel, 0u);
}

TEST(PmsBlock, RaisingAStaleLevelPropagatesCoarseEdits)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.AddLevel());
    ASSERT_TRUE(mesh.AddLevel());
    ZPPmsBlock& block = *mesh.Block(0);
    block.Level(0)->positions[0].y += 1.0f;
    // Records the active level, 0, as the one whose edits have not yet reached the finer levels. A
    // staleFrom of -1 means that nothing is waiting.
    block.MarkEdited();
    EXPECT_EQ(block.staleFrom, 0);
    ASSERT_TRUE(block.SetActiveLevel(1, false, false));
    EXPECT_FLOAT_EQ(block.Level(1)->positions[1].y, 0.5f);
    EXPECT_EQ(block.staleFrom, 1);
    // Level 2 has not been brought up yet.
    EXPECT_FLOAT_EQ(block.Level(2)->positions[0].y, 0.0f);
    ASSERT_TRUE(block.SetActiveLevel(2, false, false));
    EXPECT_FLOAT_EQ(block.Level(2)->positions[0].y, 1.0f);
    // Vertex 1 of level 2 lies between level 1's vertices 0 and 1, now at 1.0 and 0.5, so it takes
    // their mean. This works only because level 1 was brought up first.
    EXPECT_FLOAT_EQ(block.Level(2)->positions[1].y, 0.75f);
    EXPECT_EQ(block.staleFrom, -1);
}

TEST(PmsBlock, TwoLevelsWriteThreeRunsEachAndNoLightmapLine)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.InitGrid(1, 1, 2, 2, 1.0f);
    mesh.AddLevel();
    ZPPmsBlock& block = *mesh.Block(0);
    // The base layer every level carries is written with the levels.
    char* buffer = nullptr;
    uint32_t length = 0;
    // The buffer comes back through the reference and belongs to the caller, who frees it with
    // MemFree. The length is needed to copy it, as the raw runs may hold zero bytes.
    block.WriteText(buffer, length);
    const std::string text(buffer, length);
    MemFree(buffer);
    EXPECT_EQ(CountOf(text, "\tcolor_map "), 2u);
    EXPECT_EQ(CountOf(text, "\tstamp_index_layer 16 "), 2u);
    // Each level writes four runs: positions, paint, cell colours and the stamp layer, so two
    // levels give 8.
    EXPECT_EQ(CountOf(text, "@ "), 8u);
    EXPECT_EQ(text.find("lmtex"), std::string::npos);
    // Level 0: 9 vertices x 12 bytes of positions first.
    ASSERT_GE(text.size(), 6u);
    // Index 2 is the first byte after the "@ " mark. The run's byte count starts there with its
    // low byte, 9 * 12 = 108.
    EXPECT_EQ(uint8_t(text[2]), 108);

    block.lightmapName = "lm_0.t";
    // The old buffer has been freed, so pointer and length are cleared before WriteText gets them
    // again.
    buffer = nullptr;
    length = 0;
    block.WriteText(buffer, length);
    const std::string withName(buffer, length);
    MemFree(buffer);
    EXPECT_NE(withName.find("lmtex \"lm_0.t\";\r\n"), std::string::npos);
}

TEST(PmsBlock, ReadingRefusesRunsOfTheWrongSizeWhole)
{
    // A block of 2 x 2 cells has 9 vertices of 12 position bytes, 9 paint bytes and 4 colours of 4
    // bytes.
    const std::string positions9(9 * 12, '\0');
    const std::string paint9(9, '\x02'), paint8(8, '\x03');
    const std::string colours4 = std::string(4 * 4, '\x11');
    // A paint run of 8 bytes leaves the paint at 0, and the good colours behind it are not taken
    // either. A colour run of 15 bytes is dropped while the paint read before it stays.
    const struct
    {
        const char* name;
        std::string text;
        uint8_t paint0;       // of vertex 0 after reading
        uint32_t colour0;     // of cell 0 after reading
        bool layer7;          // stamp layer 7 exists
    } cases[] = {
        {"whole", TerrainRawRun(positions9) + TerrainRawRun(paint9) + "\tcolor_map " + TerrainRawRun(colours4), 2, 0x11111111u, false},
        {"short paint run", TerrainRawRun(positions9) + TerrainRawRun(paint8) + "\tcolor_map " + TerrainRawRun(colours4), 0, PMS_CELL_MASKED, false},
        {"no colour map keeps colours, reads layers", TerrainRawRun(positions9) + TerrainRawRun(paint9) + " stamp_index_layer 7 " +
                                                          TerrainRawRun(std::string(9, '\x05')),
         2, PMS_CELL_MASKED, true},
        {"short colour run", TerrainRawRun(positions9) + TerrainRawRun(paint9) + "\tcolor_map " + TerrainRawRun(std::string(15, '\x11')), 2,
         PMS_CELL_MASKED, false},
    };
    for (const auto& c : cases)
    {
        ZPProgressiveMesh mesh(nullptr);
        mesh.InitGrid(1, 1, 2, 2, 1.0f);
        ZPPmsBlock& block = *mesh.Block(0);
        TerrainParser parser(mesh, c.text);
        block.ReadText(parser.Get());
        const ZPPmsBlockSubdivision& level = *block.Level(0);
        EXPECT_EQ(level.paint[0], c.paint0) << c.name;
        EXPECT_EQ(level.cellColours[0], c.colour0) << c.name;
        ZPPmsBlockSubdivision& l = *block.Level(0);
        ASSERT_EQ(l.FindStampLayer(7) != nullptr, c.layer7) << c.name;
        if (c.layer7)
        {
            // Layer 7 holds 5 for vertex 0 and wins over the paint of 2 read from the same text.
            EXPECT_EQ(l.GetEffectivePaint(0), 5) << c.name;
        }
    }
}

TEST(PmsBlock, TextureNamesMatchWithoutRegardToCase)
{
    ZPProgressiveMesh mesh(nullptr);
    ZPPmsBlock& block = *mesh.Block(0);
    // A null name leaves the texture list empty, so the first name added below gets index 0.
    block.SetBaseTexture(nullptr);
    EXPECT_EQ(block.FindOrAddTexture("Grass.tga"), 0);
    EXPECT_EQ(block.FindOrAddTexture("rock.tga"), 1);
    EXPECT_EQ(block.FindOrAddTexture("GRASS.TGA"), 0);
    // A null name answers 0 and adds no entry.
    EXPECT_EQ(block.FindOrAddTexture(nullptr), 0);
    EXPECT_EQ(block.textures.size(), 2u);
    block.Level(0)->paint[5] = 1;
    // Setting a base texture also puts the painted vertices back to index 0.
    block.SetBaseTexture("base.tga");
    EXPECT_EQ(block.Level(0)->paint[5], 0);
    EXPECT_FALSE(block.SetLightmapTexture(nullptr));
}
