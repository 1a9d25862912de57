// The sculpted terrain's editing tools over the whole grid: seams touched by
// a step, deform flags of stamps, macro recording and playback.
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// CollectToolLine receives only the line and no context, so the destination is reached through
// this global. It is null unless a ToolLines is alive.
std::vector<std::string>* g_toolLines = nullptr;

void CollectToolLine(const char* line)
{
    // The mesh keeps its toolTrace pointer after the ToolLines is gone, so lines arriving later
    // must be dropped here.
    if (g_toolLines)
        g_toolLines->push_back(line);
}

// Collects the tool calls of a terrain while alive.
struct ToolLines
{
    // Use one collector at a time: a second one takes over the global, and its destructor clears
    // it for both.
    explicit ToolLines(ZPProgressiveMesh& mesh)
    {
        g_toolLines = &lines;
        mesh.toolTrace = &CollectToolLine;
    }
    ~ToolLines() { g_toolLines = nullptr; }
    std::vector<std::string> lines;
};

} // namespace

TEST(PmsTools, ChangedBlocksTouchTheirSeamNeighbours)
{
    // Sixteen blocks lie row by row, four to a row, so block n has neighbours n - 1, n + 1, n - 4
    // and n + 4 where the grid has them. Block 6 touches 2, 5, 7 and 10; corner block 0 touches
    // only 1 and 4. Diagonal neighbours stay untouched.
    const struct
    {
        uint32_t changed;
        std::vector<uint32_t> touched;
    } cases[] = {{1, {0, 1, 2, 5}}, {0, {0, 1, 4}}, {15, {11, 14, 15}}, {6, {2, 5, 6, 7, 10}}};
    for (const auto& c : cases)
    {
        ZPProgressiveMesh mesh(nullptr);
        std::vector<uint8_t> changed(16, 0), touched(16, 0);
        changed[c.changed] = touched[c.changed] = 1;
        mesh.StitchChangedSeams(changed, touched);
        std::vector<uint32_t> got;
        // Indices are gathered in ascending order, so the touched lists in the table must be
        // ascending too.
        for (uint32_t i = 0; i < 16; ++i)
            if (touched[i])
                got.push_back(i);
        EXPECT_EQ(got, c.touched) << c.changed;
    }
}

TEST(PmsTools, ASculptStepAcrossASeamKeepsItsNormalsCommon)
{
    ZPProgressiveMesh mesh(nullptr);
    // Block 0 ends at column 16 where block 1 starts.
    ASSERT_TRUE(mesh.Sculpt(16.0f, 8.0f, {0.0f, 1.0f, 0.0f}, 3.0f, 2.0f, PMS_SCULPT_PLAIN));
    // Level 0 has 17 x 17 vertices, indexed row * 17 + column. Column 16 of the left block and
    // column 0 of the right block are the same place stored twice, so their normals must agree or
    // the seam shows in the lighting.
    const ZPPmsBlockSubdivision& left = *mesh.Block(0)->Level(0);
    const ZPPmsBlockSubdivision& right = *mesh.Block(1)->Level(0);
    // The brush is centred on row 8 with radius 3, so these rows all lie within its reach along
    // the seam.
    for (uint32_t row = 6; row <= 10; ++row)
    {
        const Vector3& a = left.normals[row * 17 + 16];
        const Vector3& b = right.normals[row * 17];
        EXPECT_FLOAT_EQ(a.x, b.x) << row;
        EXPECT_FLOAT_EQ(a.y, b.y) << row;
        EXPECT_FLOAT_EQ(a.z, b.z) << row;
    }
    // Heights on both sides of the seam are the same brush.
    EXPECT_FLOAT_EQ(left.positions[9 * 17 + 15].y, right.positions[9 * 17 + 1].y);
    // Centre plus extents is the upper corner of the box. Its height equals the strength of the
    // step, 2, which shows that sculpting refreshed the bounds.
    const Vector3 hi = mesh.bounds.worldCentre + mesh.bounds.worldExtents;
    EXPECT_NEAR(hi.y, 2.0f, 1e-5f);
}

TEST(PmsTools, StampDeformModesSelectTheirFlags)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.stamps.push_back(std::make_unique<Stamp>());
    // Modes 0 to 3 give 0x10 shifted left by the mode, for example 2 gives 0x40. Every other mode
    // listed, negative ones included, gives 0x100.
    const struct
    {
        int32_t mode;
        uint32_t flags;
    } cases[] = {{0, 0x10}, {1, 0x20}, {2, 0x40}, {3, 0x80}, {4, 0x100}, {256, 0x100}, {-1, 0x100}};
    for (const auto& c : cases)
    {
        mesh.stamps[0]->deformMode = c.mode;
        EXPECT_EQ(mesh.StampDeformFlags(0), c.flags) << c.mode;
    }
    // Only stamp 0 exists, so an index without a stamp gives the same flag as an unmatched mode.
    EXPECT_EQ(mesh.StampDeformFlags(1), 0x100u);
    // A stamp as loaded from a file.
    EXPECT_EQ(Stamp().deformMode, 256);
}

TEST(PmsTools, RecordingTwiceWithoutStepsGivesTwoMacros)
{
    ZPProgressiveMesh mesh(nullptr);
    // Counting from here keeps the test independent of macros a new mesh may already hold.
    const size_t before = mesh.macros.size();
    for (int k = 0; k < 2; ++k)
    {
        mesh.SetMacroRecording(true);
        mesh.SetMacroRecording(false);
    }
    ASSERT_EQ(mesh.macros.size(), before + 2);
    for (size_t k = 0; k < 2; ++k)
    {
        const Macro& m = *mesh.macros[before + k];
        // The number in the name is the macro's position in the list, so two recordings in a row
        // get different names.
        EXPECT_EQ(std::string(m.name.GetText()), "Macros " + std::to_string(before + k));
        // A recording without any tool call still holds one brush image step, so it is stored
        // rather than discarded.
        ASSERT_EQ(m.steps.size(), 1u);
        EXPECT_EQ(m.steps[0].kind, MACRO_BRUSH_IMAGE);
    }
    EXPECT_TRUE(mesh.macroSteps.empty());
    EXPECT_EQ(mesh.macroRecording, 0);
}

TEST(PmsTools, RecordedStepsReplayAtTheNewPoint)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.SetMacroRecording(true);
    const Vector3 up{0.0f, 1.0f, 0.0f};
    ASSERT_TRUE(mesh.Sculpt(10.0f, 10.0f, up, 2.0f, 1.0f, PMS_SCULPT_PLAIN));
    ASSERT_TRUE(mesh.PaintTexture(0, 12.0f, 10.0f, 1.0f));
    // Cell colours are not recorded.
    ASSERT_TRUE(mesh.PaintCellMask(5.0f, 5.0f, 1.0f, PMS_CELL_OPEN));
    // The anchor is the place of the first recorded step, the sculpt at column 10; painting at
    // column 12 afterwards does not move it.
    EXPECT_EQ(mesh.macroHasAnchor, 1);
    EXPECT_EQ(mesh.macroAnchorX, 10.0f);
    mesh.SetMacroRecording(false);
    Macro& macro = *mesh.macros.back();
    // The three steps are the brush image, the sculpt and the paint, in that order.
    ASSERT_EQ(macro.steps.size(), 3u);
    macro.steps[0].imageFile = "a.tga";
    // Tracing starts after the recording, so only lines of the playback are collected.
    ToolLines trace(mesh);
    mesh.macroArmed = 1;
    // Each step keeps its offset from the anchor (10, 10). The paint at (12, 10) lies 2 columns
    // beyond it and so replays at (52, 20).
    mesh.PlayMacro(int32_t(mesh.macros.size() - 1), 50.0f, 20.0f);
    const std::vector<std::string> expected = {"op image \"a.tga\"", "op sculpt 50 20 2 1 1", "op paint 0 52 20 1"};
    EXPECT_EQ(trace.lines, expected);
    EXPECT_EQ(mesh.macroArmed, 0);
    EXPECT_EQ(mesh.macroPlaying, 0);
    // The replayed sculpt raised the level-0 point (50, 20): block 7
    // (column 3, row 1), its vertex at column 2, row 4.
    EXPECT_NEAR(mesh.Block(7)->Level(0)->positions[4 * 17 + 2].y, 1.0f, 1e-5f);
}

TEST(PmsTools, PlayingNoMacroReplaysNothing)
{
    ZPProgressiveMesh mesh(nullptr);
    ToolLines trace(mesh);
    // These two indices lie just outside the valid range, one below the first macro and one past
    // the last.
    mesh.PlayMacro(-1, 5.0f, 5.0f);
    mesh.PlayMacro(int32_t(mesh.macros.size()), 5.0f, 5.0f);
    EXPECT_TRUE(trace.lines.empty());
    EXPECT_EQ(mesh.macroPlaying, 0);
    // A later step still relaxes texture coordinates and updates the bounds.
    const float uBefore = mesh.Block(0)->Level(0)->uvs[(8 * 17 + 9) * 2];
    ASSERT_TRUE(mesh.Sculpt(8.0f, 8.0f, {0.0f, 1.0f, 0.0f}, 4.0f, 3.0f, PMS_SCULPT_PLAIN));
    // Each vertex has two floats in uvs, so this is the u of column 9, row 8, one column beside
    // the brush centre.
    EXPECT_NE(mesh.Block(0)->Level(0)->uvs[(8 * 17 + 9) * 2], uBefore);
    const Vector3 hi = mesh.bounds.worldCentre + mesh.bounds.worldExtents;
    EXPECT_NEAR(hi.y, 3.0f, 1e-5f);
}

TEST(PmsTools, DeletingAMacroKeepsTheOthersInOrder)
{
    // Removing the current macro leaves none current, -1. Removing an earlier one shifts the index
    // down, 2 to 1, and removing a later one leaves it alone. Indices 5 and -1 match no macro, so
    // all three stay.
    const struct
    {
        int32_t current, removed, after;
        size_t left;
    } cases[] = {{1, 1, -1, 2}, {2, 0, 1, 2}, {0, 2, 0, 2}, {0, 5, 0, 3}, {0, -1, 0, 3}};
    for (const auto& c : cases)
    {
        ZPProgressiveMesh m(nullptr);
        m.macros.clear();
        for (int k = 0; k < 3; ++k)
        {
            m.SetMacroRecording(true);
            m.SetMacroRecording(false);
        }
        m.currentMacro = c.current;
        // The name is copied before the deletion, while c.current still indexes the old list and
        // the macro surely exists.
        const std::string named = c.after >= 0 ? m.macros[size_t(c.current)]->name.GetText() : "";
        m.DeleteMacro(c.removed);
        EXPECT_EQ(m.macros.size(), c.left) << c.removed;
        EXPECT_EQ(m.currentMacro, c.after) << c.removed;
        if (c.after >= 0)
        {
            // Comparing names proves that the same macro stays current even when its index has
            // shifted.
            EXPECT_EQ(std::string(m.macros[size_t(c.after)]->name.GetText()), named);
        }
    }
}

TEST(PmsTools, NothingIsEditedWithoutBlocks)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.blocks.clear();
    EXPECT_FALSE(mesh.Sculpt(1.0f, 1.0f, {0.0f, 1.0f, 0.0f}, 1.0f, 1.0f, PMS_SCULPT_PLAIN));
    EXPECT_FALSE(mesh.PaintTexture(0, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(mesh.PaintCellMask(1.0f, 1.0f, 1.0f, PMS_CELL_OPEN));
}

TEST(PmsTools, StampToolCentresSnapToTheStampGrid)
{
    // The column goes to the nearest multiple of the block size, with halves rounding up: 47.9 /
    // 32 is just under 1.5 and gives 32, while 48 / 32 is exactly 1.5 and gives 64.
    const struct
    {
        uint32_t blockSize;
        float column;
        float expected;
    } cases[] = {{32, 47.9f, 32.0f}, {32, 48.0f, 64.0f}, {16, 7.9f, 0.0f}, {16, 8.0f, 16.0f}, {4, 5.0f, 4.0f}};
    for (const auto& c : cases)
    {
        ZPProgressiveMesh mesh(nullptr);
        mesh.stamps.push_back(std::make_unique<Stamp>());
        mesh.stamps[0]->blockSize = c.blockSize;
        mesh.currentStamp = 0;
        mesh.stampTool = 1;
        mesh.lastPick.column = c.column;
        mesh.lastPick.row = 0.0f;
        float x = 0.0f, z = 0.0f;
        mesh.PickedBrushCentre(x, z);
        EXPECT_EQ(x, c.expected) << c.blockSize << " " << c.column;
        EXPECT_EQ(z, 0.0f);
    }
}

TEST(PmsTools, BrushOutlineKeepsTheRimOfTheBrush)
{
    ZPProgressiveMesh mesh(nullptr);
    // A square of half side 1 around (8, 8): 9 points, of which the centre is
    // no extreme of its row or column.
    ASSERT_TRUE(mesh.BuildBrushOutline(8.0f, 8.0f, 1.0f, true));
    // The outline stores two floats per point, so 9 points make 18 entries and the 8 left after
    // reduction make 16.
    EXPECT_EQ(mesh.brushOutline.size(), 18u);
    mesh.ReduceBrushOutline();
    ASSERT_EQ(mesh.brushOutline.size(), 16u);
    for (size_t i = 0; i < mesh.brushOutline.size(); i += 2)
        EXPECT_FALSE(mesh.brushOutline[i] == 8.0f && mesh.brushOutline[i + 1] == 8.0f);
    // A circle of radius 2 around (20, 20) in block 5: 13 points; the centre
    // and its four neighbours are extremes of neither their row nor their
    // column.
    ASSERT_TRUE(mesh.BuildBrushOutline(20.0f, 20.0f, 2.0f, false));
    // Rows of 1, 3, 5, 3 and 1 points make 13. Dropping the five inner ones leaves the four tips
    // and four diagonal points, 16 floats.
    EXPECT_EQ(mesh.brushOutline.size(), 26u);
    mesh.ReduceBrushOutline();
    EXPECT_EQ(mesh.brushOutline.size(), 16u);
    EXPECT_FALSE(mesh.BuildBrushOutline(20.0f, 20.0f, 0.0f, false));
}

TEST(PmsTools, StampVariantsStampTheirAtlasTile)
{
    // An 8 x 8 height image of a 4 x 4 atlas on a 8 x 8 stamp image: each
    // tile is 2 x 2 texels, tile (column, row) holding the height
    // (column + 4 row) / 15.
    auto stampWithAtlas = [](ZPProgressiveMesh& mesh) {
        auto stamp = std::make_unique<Stamp>();
        auto variant = std::make_unique<StampVariant>();
        variant->heightWidth = variant->heightHeight = 8;
        variant->heightImage.resize(64);
        // Texel (2, 2) falls in tile (1, 1) and gets 5 * 65535 / 15 = 21845. The division is exact
        // for each tile, since 65535 / 15 is 4369.
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                variant->heightImage[y * 8 + x] = uint16_t((x / 2 + 4 * (y / 2)) * 65535 / 15);
        stamp->variants.push_back(std::move(variant));
        // The index is taken before the push, so it equals the position the stamp is about to get.
        stamp->index = int32_t(mesh.stamps.size());
        mesh.stamps.push_back(std::move(stamp));
        mesh.currentStamp = mesh.stamps.back()->index;
        mesh.stampImageWidth = mesh.stampImageHeight = 8;
        return mesh.stamps.back().get();
    };
    // Codes do not number the tiles in order: code 0 selects tile (1, 1), while code 1 selects the
    // first tile.
    const struct
    {
        uint32_t code;
        uint32_t column, row;
    } cases[] = {{0, 1, 1}, {1, 0, 0}, {3, 3, 0}, {5, 3, 3}, {13, 2, 2}, {15, 1, 2}};
    for (const auto& c : cases)
    {
        ZPProgressiveMesh mesh(nullptr);
        Stamp* stamp = stampWithAtlas(mesh);
        ASSERT_TRUE(mesh.ApplyStampVariant(8.0f, 8.0f, {0.0f, 1.0f, 0.0f}, 2.0f, 15.0f, PMS_STAMP_SET, c.code, stamp, 0,
                                           0.0f));
        const ZPPmsBlockSubdivision& l = *mesh.Block(0)->Level(0);
        // Strength 15 cancels the division by 15 in the image, so the height reads back as the
        // tile number: code 13 selects tile (2, 2) and gives 2 + 4 * 2 = 10.
        EXPECT_NEAR(l.positions[8 * 17 + 8].y, float(c.column + 4 * c.row), 1e-3f) << c.code;
        // Column 11 is three columns from the centre, outside the radius of 2, so it stays flat.
        EXPECT_EQ(l.positions[8 * 17 + 11].y, 0.0f) << c.code;
    }
    ZPProgressiveMesh mesh(nullptr);
    Stamp* stamp = stampWithAtlas(mesh);
    // The stamp has a single variant, so variant 1 is refused, as is a null stamp below.
    EXPECT_FALSE(mesh.ApplyStampVariant(8.0f, 8.0f, {0.0f, 1.0f, 0.0f}, 2.0f, 1.0f, PMS_STAMP_SET, 0, stamp, 1, 0.0f));
    EXPECT_FALSE(mesh.ApplyStampVariant(8.0f, 8.0f, {0.0f, 1.0f, 0.0f}, 2.0f, 1.0f, PMS_STAMP_SET, 0, nullptr, 0, 0.0f));
    uint32_t column = 0, row = 0;
    EXPECT_FALSE(ZPProgressiveMesh::StampTileOfCode(255, column, row));
}

TEST(PmsTools, StampMaterialsNameTheNearestTexture)
{
    ZPProgressiveMesh mesh(nullptr);
    ASSERT_TRUE(mesh.AddTexture("rock.tga"));
    auto stamp = std::make_unique<Stamp>();
    stamp->materials.push_back({0xFF808080u, "rock.tga", 0});
    stamp->materials.push_back({0xFF00FF00u, "", 1});
    stamp->materials.push_back({0xFFFF0000u, "lava.tga", 0});
    mesh.stamps.push_back(std::move(stamp));
    // The result is a texture index, or 255 for none. 0xFF7F7F80 is nearest to the grey of
    // rock.tga, and a zero alpha does not change that match. The green material names no texture
    // and lava.tga was not added to the mesh, so both give 255 instead of falling back to a
    // farther material.
    const struct
    {
        uint32_t colour;
        uint8_t expected;
    } cases[] = {{0xFF7F7F80u, 1}, {0x00808080u, 1}, {0xFF10F010u, 255}, {0xFFF00000u, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(mesh.StampMaterialToTexture(c.colour, 0), c.expected) << std::hex << c.colour;
    EXPECT_EQ(mesh.StampMaterialToTexture(0xFF808080u, 1), 255);
}
