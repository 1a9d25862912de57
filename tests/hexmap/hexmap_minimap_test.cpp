// The hex map's minimap layers and caption pass on the null back end: which
// cells a reveal shows at once and how their pictures turn ring by ring,
// hiding again, the blocks of 4 x 4 cells compared for changed land, the two
// revealed-cell lists emptied for a side's replay, the cells the land layer
// draws, the caption flags and colour, and the rebuild steps of a loaded
// game (view sources, restored cells).

#include "hex_graphics_fixture.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_font_list.h"
#include "kernel/zp_translate.h"

#include <algorithm>
#include <string>

namespace {

using hexmap_test::HexGraphicsTest;

// A 24 x 16 map; cell 77 is column 5, row 3.
class HexmapMinimap : public HexGraphicsTest
{
protected:
    void SetUp() override
    {
        HexGraphicsTest::SetUp();
        map.SetSize(24, 16);
        map.RebuildCellLinks();
    }
    uint32_t Shown() const
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < map.GetCellCount(); ++i)
            n += map.GetCell(i).minimapHidden ? 0u : 1u;
        return n;
    }
    float Level(uint32_t cell) const { return map.GetCell(cell).minimapShown; }
    ZPHexmap map;
};

// The game's texts, knowing the inn.
class MapTexts : public TRANSLATE
{
public:
    const char* GetText(const char* id, const char* defaultText) override
    {
        if (id && std::string(id) == "inn")
            return "Old Inn";
        return defaultText ? defaultText : id;
    }
};

} // namespace

TEST_F(HexmapMinimap, ARevealShowsTheAreaAtOnceAndTurnsItsPicturesRingByRing)
{
    EXPECT_EQ(Shown(), 0u);
    EXPECT_FALSE(map.UpdateMinimap(384, 2, false));
    EXPECT_FALSE(map.UpdateMinimap(-1, 2, false));
    EXPECT_FALSE(map.HasMinimapRedraws());
    ASSERT_TRUE(map.UpdateMinimap(77, 3, false));
    EXPECT_EQ(Shown(), 37u);
    ASSERT_EQ(map.minimapRedraws.size(), 37u);
    // Straight below the inn: rings 1, 2 and 3 (cells 53, 29, 5).
    const struct
    {
        uint32_t cell;
        float wait;
        float after02;
    } rings[] = {{77, 0.0f, 0.5f}, {53, 0.08f, 0.3f}, {29, 0.16f, 0.1f}, {5, 0.24f, 0.0f}};
    for (const auto& r : rings)
    {
        auto it = std::find_if(map.minimapRedraws.begin(), map.minimapRedraws.end(),
                               [&](const HexMinimapRedraw& x) { return x.cell == r.cell; });
        ASSERT_NE(it, map.minimapRedraws.end()) << r.cell;
        EXPECT_NEAR(it->wait, r.wait, 1e-5f) << r.cell;
        EXPECT_EQ(it->target, 1.0f);
    }
    map.AdvanceMinimapRedraws(0.1f);
    map.AdvanceMinimapRedraws(0.1f);
    for (const auto& r : rings)
        EXPECT_NEAR(Level(r.cell), r.after02, 1e-4f) << r.cell;
    // Only cells whose picture changed are due.
    EXPECT_EQ(map.GetCell(5).minimapDue, 0);
    EXPECT_EQ(map.GetCell(77).minimapDue, 1);
    EXPECT_TRUE(map.HasMinimapRedraws());
    // The outer ring starts at 0.24 s and is done 0.4 s later.
    for (int i = 0; i < 5; ++i)
        map.AdvanceMinimapRedraws(0.1f);
    EXPECT_FALSE(map.HasMinimapRedraws());
    for (const auto& r : rings)
        EXPECT_EQ(Level(r.cell), 1.0f) << r.cell;
    EXPECT_EQ(map.minimapDueCells.GetCount(), 37u);
}

TEST_F(HexmapMinimap, HidingTurnsBackAndARevealedCellIsNotQueuedAgain)
{
    ASSERT_TRUE(map.UpdateMinimap(77, 1, false, true));
    EXPECT_EQ(Shown(), 7u);
    EXPECT_FALSE(map.HasMinimapRedraws());
    EXPECT_EQ(Level(77), 1.0f);
    // Revealed again: nothing to turn.
    ASSERT_TRUE(map.UpdateMinimap(77, 1, false));
    EXPECT_FALSE(map.HasMinimapRedraws());
    // Hidden: the flags at once, the pictures over time.
    ASSERT_TRUE(map.UpdateMinimap(77, 0, true));
    EXPECT_EQ(Shown(), 6u);
    EXPECT_EQ(map.minimapRedraws.size(), 1u);
    map.AdvanceMinimapRedraws(0.2f);
    EXPECT_NEAR(Level(77), 0.5f, 1e-5f);
    // A reveal before the hiding ends turns the same record back.
    ASSERT_TRUE(map.UpdateMinimap(77, 0, false));
    EXPECT_EQ(map.minimapRedraws.size(), 1u);
    map.FinishMinimapRedraws();
    EXPECT_EQ(Level(77), 1.0f);
    EXPECT_FALSE(map.HasMinimapRedraws());
}

TEST_F(HexmapMinimap, AnInstantRevealTakesItsCellsOutOfTheQueue)
{
    ASSERT_TRUE(map.UpdateMinimap(77, 3, false));
    ASSERT_EQ(map.minimapRedraws.size(), 37u);
    ASSERT_TRUE(map.UpdateMinimap(77, 1, false, true));
    ASSERT_EQ(map.minimapRedraws.size(), 30u);
    // Every queued cell knows its place; the instant ones are done and out.
    for (size_t i = 0; i < map.minimapRedraws.size(); ++i)
        EXPECT_EQ(map.GetCell(map.minimapRedraws[i].cell).minimapRedraw, int32_t(i));
    for (uint32_t cell : {77u, 53u, 101u})
    {
        EXPECT_EQ(map.GetCell(cell).minimapRedraw, -1) << cell;
        EXPECT_EQ(Level(cell), 1.0f) << cell;
    }
    map.FinishMinimapRedraws();
    EXPECT_FALSE(map.HasMinimapRedraws());
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
        EXPECT_EQ(map.GetCell(i).minimapRedraw, -1);
}

TEST_F(HexmapMinimap, BlocksOfFourByFourCellsFollowTheLand)
{
    // 6 x 4 blocks: all unknown at first.
    EXPECT_EQ(map.UpdateMinimapBlocks(), 24u);
    EXPECT_EQ(map.minimapDueCells.GetCount(), 384u);
    map.minimapDueCells.RemoveAll();
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
        map.cells[i].minimapDue = 0;
    EXPECT_EQ(map.UpdateMinimapBlocks(), 0u);
    // Cell 77 (column 5, row 3) lies in block (1, 0): its 16 cells are due.
    map.SetCellPaintSet(77, 2);
    EXPECT_EQ(map.UpdateMinimapBlocks(), 1u);
    ASSERT_EQ(map.minimapDueCells.GetCount(), 16u);
    for (uint32_t cell : map.minimapDueCells)
    {
        EXPECT_EQ(cell % 24 / 4, 1u) << cell;
        EXPECT_EQ(cell / 24 / 4, 0u) << cell;
    }
    // A map without cells has no blocks.
    ZPHexmap empty;
    EXPECT_EQ(empty.UpdateMinimapBlocks(), 0u);
}

TEST_F(HexmapMinimap, ClearingTheRevealedListsHidesEveryCellForTheReplay)
{
    ASSERT_TRUE(map.UpdateMinimap(77, 2, false));
    map.AdvanceMinimapRedraws(0.1f);
    ASSERT_FALSE(map.minimapDueCells.IsEmpty());
    map.cells[77].objectName = "inn";
    map.RenderMinimapTexture();
    map.ClearMinimapReveals();
    EXPECT_FALSE(map.HasMinimapRedraws());
    EXPECT_TRUE(map.minimapDueCells.IsEmpty());
    EXPECT_EQ(Shown(), 0u);
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
    {
        EXPECT_EQ(Level(i), 0.0f);
        EXPECT_EQ(map.GetCell(i).minimapDue, 0);
    }
    // Every cell is drawn anew, and the named one's caption.
    EXPECT_EQ(map.minimapLandValid, 0);
    EXPECT_EQ(map.captionsAllFlagged, 1);
    EXPECT_EQ(map.GetCell(77).captionFlag, 1);
}

TEST_F(HexmapMinimap, CellColoursMixBlackAndTheTerritoryOfTheLand)
{
    EXPECT_EQ(ZPHexmap::TerritoryColour(0), 0xA0A09878u);
    EXPECT_EQ(ZPHexmap::TerritoryColour(5), 0xA0C88C28u);
    EXPECT_EQ(ZPHexmap::TerritoryColour(8), 0xFF000000u);
    EXPECT_EQ(ZPHexmap::TerritoryColour(-1), 0xFF000000u);
    map.SetCellPaintSet(10, 5);
    EXPECT_EQ(map.MinimapCellColour(10), 0xFF000000u);
    map.cells[10].minimapShown = 0.5f;
    // Halfway: alpha 0xFF to 0xA0, each colour from 0.
    EXPECT_EQ(map.MinimapCellColour(10), 0xD0644614u);
    map.cells[10].minimapShown = 1.0f;
    EXPECT_EQ(map.MinimapCellColour(10), 0xA0C88C28u);
    EXPECT_EQ(map.MinimapCellColour(384), 0xFF000000u);
}

TEST_F(HexmapMinimap, TheLandLayerDrawsEveryCellFirstThenOnlyTheDueOnes)
{
    ASSERT_TRUE(map.RenderMinimapTexture());
    ASSERT_NE(map.GetMinimapTexture(), nullptr);
    EXPECT_EQ(map.GetMinimapTexture()->GetWidth(), 256u);
    EXPECT_EQ(map.lastMinimapCells, 384u);
    EXPECT_EQ(map.minimapLandValid, 1);
    // Nothing due: nothing drawn, the texture composed all the same.
    ASSERT_TRUE(map.RenderMinimapTexture());
    EXPECT_EQ(map.lastMinimapCells, 0u);
    ASSERT_TRUE(map.UpdateMinimap(77, 1, false, true));
    ASSERT_TRUE(map.RenderMinimapTexture());
    EXPECT_EQ(map.lastMinimapCells, 7u);
    EXPECT_TRUE(map.minimapDueCells.IsEmpty());
    EXPECT_EQ(map.GetCell(77).minimapDue, 0);
    // A device loss takes the layers; the next render draws every cell.
    map.Process_DeviceLost();
    EXPECT_EQ(map.GetMinimapTexture(), nullptr);
    ASSERT_TRUE(map.RenderMinimapTexture());
    EXPECT_EQ(map.lastMinimapCells, 384u);
    // One column spans nothing to draw on.
    ZPHexmap narrow;
    narrow.SetSize(1, 5);
    EXPECT_FALSE(narrow.RenderMinimapTexture());
}

TEST_F(HexmapMinimap, CaptionFlagsFollowColourRevealsAndHiding)
{
    // The captions' font, from the sample program folder.
    graphics->GetFontList()->ReadEntries("std_small \"Resources\\Fonts\\DejaVuSans_14.tga\", 2\n", "test");
    map.cells[77].objectName = "inn";
    map.cells[300].objectName = "tower";
    map.SetAllCaptionFlags();
    EXPECT_EQ(map.GetCell(77).captionFlag, 1);
    EXPECT_EQ(map.GetCell(78).captionFlag, 0);
    // Nothing is shown yet: the pass is drawn anew and holds no caption.
    EXPECT_EQ(map.RedrawCaptions(), 0u);
    EXPECT_EQ(map.captionsAllFlagged, 0);
    EXPECT_EQ(map.GetCell(77).captionFlag, 0);
    EXPECT_EQ(map.captionTextureValid, 1);
    // A reveal flags the captions it uncovers, and only those are drawn.
    ASSERT_TRUE(map.UpdateMinimap(77, 1, false, true));
    EXPECT_EQ(map.GetCell(77).captionFlag, 1);
    EXPECT_EQ(map.GetCell(300).captionFlag, 0);
    EXPECT_EQ(map.captionsAllFlagged, 0);
    EXPECT_EQ(map.RedrawCaptions(), 1u);
    ASSERT_EQ(map.lastCaptions.size(), 1u);
    EXPECT_EQ(map.lastCaptions[0].cell, 77u);
    EXPECT_STREQ(map.lastCaptions[0].text.GetText(), "inn");
    // Nothing flagged: nothing drawn.
    EXPECT_EQ(map.RedrawCaptions(), 0u);
    // The same colour changes nothing; another flags every caption.
    map.SetCaptionColour(map.captionColour);
    EXPECT_EQ(map.captionsAllFlagged, 0);
    map.SetCaptionColour(0xFFFFFFFFu);
    EXPECT_EQ(map.captionsAllFlagged, 1);
    EXPECT_EQ(map.GetCell(300).captionFlag, 1);
    EXPECT_EQ(map.RedrawCaptions(), 1u);
    // Hiding a named cell asks for the pass anew, without it.
    ASSERT_TRUE(map.UpdateMinimap(77, 0, true, true));
    EXPECT_EQ(map.captionsAllFlagged, 1);
    EXPECT_EQ(map.RedrawCaptions(), 0u);
    EXPECT_TRUE(map.lastCaptions.empty());
}

TEST_F(HexmapMinimap, CaptionsAreTheTranslatedNamesInTheColourOfTheFog)
{
    map.cells[77].objectName = "inn";
    EXPECT_STREQ(map.CaptionText(77).GetText(), "inn");
    EXPECT_TRUE(map.CaptionText(78).IsEmpty());
    EXPECT_TRUE(map.CaptionText(400).IsEmpty());
    {
        MapTexts texts;
        ScopedGlobal<TRANSLATE> useTexts(g_translate, &texts);
        EXPECT_STREQ(map.CaptionText(77).GetText(), "Old Inn");
    }
    // White stands out over fog, black over a map without fog.
    EXPECT_EQ(map.CaptionColourForFog(), 0xFFFFFFFFu);
    map.TurnFogOff();
    EXPECT_EQ(map.CaptionColourForFog(), 0xFF000000u);
}

TEST_F(HexmapMinimap, ASidesViewSourcesBecomeTheFogsHighlights)
{
    map.fogDirty = 0;
    CDynamicArray<HexSideViewSource> sources;
    HexSideViewSource& a = sources.AddNew();
    a.hex = 77;
    a.radius = 4;
    a.previousRadius = 2;
    a.active = 1;
    a.visibility = 0.25f;
    HexSideViewSource& b = sources.AddNew();
    b.hex = 300;
    b.radius = 10;
    b.visibility = 1.0f;
    map.CopyViewSources(sources);
    ASSERT_EQ(map.highlightSources.GetCount(), 2u);
    EXPECT_EQ(map.highlightSources[0].cell, 77);
    EXPECT_EQ(map.highlightSources[0].radius, 4.0f);
    EXPECT_EQ(map.highlightSources[0].alpha, 0.25f);
    EXPECT_EQ(map.highlightSources[1].cell, 300);
    EXPECT_EQ(map.highlightSources[1].radius, 10.0f);
    EXPECT_EQ(map.fogDirty, 1);
    EXPECT_EQ(map.viewSourcesChanged, 1);
    // The fog composed with them, the change is taken.
    ASSERT_TRUE(map.CreateFogTextures());
    map.ComposeFogTexture();
    EXPECT_EQ(map.viewSourcesChanged, 0);
    // An empty list empties the highlights.
    map.CopyViewSources(CDynamicArray<HexSideViewSource>());
    EXPECT_TRUE(map.highlightSources.IsEmpty());
}

TEST_F(HexmapMinimap, RestoredCellsRebuildTheMapOnlyWhenOneIsOnIt)
{
    uint32_t listed = 0;
    CDynamicArray<int32_t> outside;
    outside.Add(-1);
    outside.Add(384);
    map.RebuildLoadedCells(outside);
    for (const CDynamicArray<uint32_t>& list : map.blockCells)
        listed += list.GetCount();
    EXPECT_EQ(listed, 0u);
    CDynamicArray<int32_t> restored;
    restored.Add(77);
    map.RebuildLoadedCells(restored);
    for (const CDynamicArray<uint32_t>& list : map.blockCells)
        listed += list.GetCount();
    EXPECT_EQ(listed, 384u);
}
