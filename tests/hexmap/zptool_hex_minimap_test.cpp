// zptool hex minimap --reveal and hex captions on llvmpipe: the territory
// texture of the sample world map after areas were revealed (and hidden
// again) on its minimap, its timed redraws caught half way, and the caption
// pass with the map's one named cell, against reference images and by the
// texels of single cells.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

std::string WorldMap()
{
    return ShellQuote(SourceDir() + "/data/Resources/Maps/world_small.scene");
}

ToolResult TerritoryShot(const std::string& options, const std::string& out)
{
    return RunZptool("hex", "minimap " + WorldMap() + " " + options + " --out " + ShellQuote(out) + " --program " +
                                SampleProgram());
}

ToolResult CaptionShot(const std::string& options, const std::string& out)
{
    return RunZptool("hex", "captions " + WorldMap() + " " + options + " --out " + ShellQuote(out) + " --program " +
                                SampleProgram());
}

PngImage ReadPicture(const std::string& path)
{
    PngImage image;
    std::string error;
    EXPECT_TRUE(ReadPngFile(path, image, error)) << error;
    return image;
}

// The texel of a cell's centre in the north-up picture: the world map is 24 x
// 16 cells of size 1.5, its centres span 51 x 38 whole units.
struct CellTexel
{
    uint32_t x, y;
};
CellTexel CentreOf(uint32_t cell)
{
    const uint32_t column = cell % 24, row = cell / 24;
    const double x = 2.25 * column;
    const double z = 2.598076 * row + ((column & 1) ? 1.299038 : 0.0);
    // The first row's centres lie on the picture's lower edge.
    return {uint32_t(256.0 * x / 51.0), std::min(255u, uint32_t(256.0 - 256.0 * z / 38.0))};
}

uint32_t CellPixel(const PngImage& image, uint32_t cell)
{
    const CellTexel t = CentreOf(cell);
    if (t.x >= image.width || t.y >= image.height)
    {
        ADD_FAILURE() << "cell " << cell << " lies outside the picture";
        return 0;
    }
    return PngPixel(image, t.x, t.y);
}

int Red(uint32_t argb) { return int((argb >> 16) & 0xFF); }

} // namespace

TEST(ZptoolHexMinimap, RevealedAreasShowTheirTerritoryAndMatchTheReference)
{
    TempDir dir;
    const std::string out = dir.File("territory.png");
    const ToolResult r = TerritoryShot("--reveal 77,3 --reveal 200,2 --select 16,17", out);
    ASSERT_EQ(r.code, 0) << r.err;
    // Radius 3 around cell 77 and 2 around cell 200 (overlapping it), the
    // inn's name in the first, the selection over two hidden cells.
    EXPECT_NE(r.out.find("territory cells 384 shown 56 pending 0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("caption 77 \"inn\" at 47 188"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("minimap cells 2"), std::string::npos) << r.out;
    const PngImage picture = ReadPicture(out);
    PngImage reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/hexmap/territory_reveal_256.png", reference, error)) << error;
    EXPECT_LE(MaxChannelDifference(picture, reference), 8);
    EXPECT_GE(MaxChannelDifference(picture, reference), 0);
    // Neutral land next to the inn, dwarf land at cell 200, a far cell and
    // the first one, never revealed: each cell in its own colour, alpha included.
    const struct
    {
        uint32_t cell;
        uint32_t argb;
    } cells[] = {{53, 0xA0A09878u}, {200, 0xA0C88C28u}, {356, 0xFF000000u}, {0, 0xFF000000u}};
    for (const auto& c : cells)
    {
        const uint32_t got = CellPixel(picture, c.cell);
        for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.argb >> shift) & 0xFF), 2)
                << "cell " << c.cell << " 0x" << std::hex << got;
    }
}

TEST(ZptoolHexMinimap, TimedRedrawsTurnRingByRingOutwards)
{
    TempDir dir;
    const std::string out = dir.File("half.png");
    const ToolResult r = TerritoryShot("--reveal 77,3 --time 0.2", out);
    ASSERT_EQ(r.code, 0) << r.err;
    // Every cell of the area is revealed at once; the pictures still turn.
    EXPECT_NE(r.out.find("shown 37 pending 37 after 0.200 s"), std::string::npos) << r.out;
    const PngImage picture = ReadPicture(out);
    // Straight below the inn: rings 1, 2 and 3, started 0.08 s apart, each
    // turning over 0.4 s; the third has not begun.
    const int ring1 = Red(CellPixel(picture, 53)), ring2 = Red(CellPixel(picture, 29)),
              ring3 = Red(CellPixel(picture, 5));
    EXPECT_NEAR(ring1, 48, 3);
    EXPECT_NEAR(ring2, 16, 3);
    EXPECT_EQ(ring3, 0);
    // Done, the same cells are all the land's colour.
    const std::string done = dir.File("done.png");
    ASSERT_EQ(TerritoryShot("--reveal 77,3", done).code, 0);
    const PngImage finished = ReadPicture(done);
    for (uint32_t cell : {53u, 29u, 5u})
        EXPECT_NEAR(Red(CellPixel(finished, cell)), 0xA0, 2) << cell;
}

TEST(ZptoolHexMinimap, AHiddenAreaTurnsBlackAndTakesItsCaption)
{
    TempDir dir;
    const std::string out = dir.File("hidden.png");
    const ToolResult r = TerritoryShot("--reveal 200,40 --reveal 77,1,hide", out);
    ASSERT_EQ(r.code, 0) << r.err;
    // All 384 cells revealed, then the inn and its six neighbours hidden.
    EXPECT_NE(r.out.find("shown 377 pending 0"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("caption"), std::string::npos) << r.out;
    const PngImage picture = ReadPicture(out);
    EXPECT_EQ(CellPixel(picture, 77), 0xFF000000u);
    EXPECT_EQ(CellPixel(picture, 53), 0xFF000000u);
    // Two rings out the land shows again.
    EXPECT_NEAR(Red(CellPixel(picture, 29)), 0xA0, 2);
}

TEST(ZptoolHexMinimap, BadRevealsAreRefused)
{
    TempDir dir;
    const struct
    {
        const char* options;
        const char* message;
    } cases[] = {
        {"--reveal 384,2", "hex 384 is not on the map (384 cells)"},
        {"--reveal 77", "--reveal takes HEX,R[,hide]"},
        {"--reveal 77,2,show", "--reveal takes HEX,R[,hide]"},
        {"--reveal -1,2", "--reveal takes HEX,R[,hide]"},
        {"--reveal 77,2 --time -1", "--time takes seconds"},
        {"--select 1 --time 1", "--time goes with --reveal"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = TerritoryShot(c.options, dir.File("bad.png"));
        EXPECT_NE(r.code, 0) << c.options;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.options << "\n" << r.err;
    }
}

TEST(ZptoolHexCaptions, TheCaptionPassShowsTheNamedCellInItsColour)
{
    TempDir dir;
    const std::string out = dir.File("captions.png");
    const ToolResult r = CaptionShot("", out);
    ASSERT_EQ(r.code, 0) << r.err;
    // The world map has fog off ("ptoff"): black over the land.
    EXPECT_NE(r.out.find("captions 1 colour 0xFF000000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("caption 77 \"inn\" at 47 188"), std::string::npos) << r.out;
    const PngImage picture = ReadPicture(out);
    PngImage reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/hexmap/captions_256.png", reference, error)) << error;
    EXPECT_LE(MaxChannelDifference(picture, reference), 8);
    EXPECT_GE(MaxChannelDifference(picture, reference), 0);
    // Letters where the caption went, nothing anywhere else.
    uint32_t inside = 0, outside = 0;
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
        {
            const uint32_t a = PngPixel(picture, x, y) >> 24;
            const bool inCaption = x >= 47 && x < 47 + 40 && y >= 188 && y < 188 + 20;
            (inCaption ? inside : outside) += a > 128 ? 1u : 0u;
        }
    EXPECT_GT(inside, 20u);
    EXPECT_EQ(outside, 0u);

    // In white, the letters are white.
    const std::string white = dir.File("white.png");
    const ToolResult w = CaptionShot("--colour 0xFFFFFFFF", white);
    ASSERT_EQ(w.code, 0) << w.err;
    EXPECT_NE(w.out.find("captions 1 colour 0xFFFFFFFF"), std::string::npos) << w.out;
    const PngImage whiteLetters = ReadPicture(white);
    uint32_t solid = 0;
    for (uint32_t y = 188; y < 208; ++y)
        for (uint32_t x = 47; x < 87; ++x)
        {
            const uint32_t p = PngPixel(whiteLetters, x, y);
            if (p >> 24 <= 128)
                continue;
            ++solid;
            EXPECT_EQ(p & 0xFFFFFFu, 0xFFFFFFu) << x << "," << y;
        }
    EXPECT_GT(solid, 20u);
}

TEST(ZptoolHexCaptions, OnlyShownCellsGetTheirCaption)
{
    TempDir dir;
    const std::string out = dir.File("none.png");
    // Far from the inn: nothing to draw, the pass stays clear.
    const ToolResult r = CaptionShot("--reveal 300,2", out);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("captions 0"), std::string::npos) << r.out;
    const PngImage picture = ReadPicture(out);
    for (uint32_t y = 0; y < picture.height; ++y)
        for (uint32_t x = 0; x < picture.width; ++x)
            ASSERT_EQ(PngPixel(picture, x, y) >> 24, 0u) << x << "," << y;
    const ToolResult near = CaptionShot("--reveal 78,1", dir.File("near.png"));
    ASSERT_EQ(near.code, 0) << near.err;
    EXPECT_NE(near.out.find("captions 1"), std::string::npos) << near.out;
    const ToolResult bad = CaptionShot("--colour red", dir.File("bad.png"));
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("--colour takes 0xAARRGGBB"), std::string::npos) << bad.err;
}

namespace {

ToolResult ArenaShot(const std::string& extra, const std::string& out)
{
    return RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/Arenas/arena_back_land_elves_01_noon.scene") +
                                " --size 160x120 --backend gl --light 0.3,-1,0.4 --camera 10,25,-12,10,0,8" + extra +
                                " --out " + ShellQuote(out) + " --program " + SampleProgram());
}

int Brightness(uint32_t argb) { return int((argb >> 16) & 0xFF) + int((argb >> 8) & 0xFF) + int(argb & 0xFF); }

} // namespace

TEST(ZptoolHexPlanarMap, TheFogTextureLiesOverTheArenaAsThePlanarMap)
{
    TempDir dir;
    const std::string laid = dir.File("planar.png"), plain = dir.File("plain.png");
    // Two areas opened on the arena's fog, the fog texture laid over the
    // picture through the planar mapping at half strength.
    const ToolResult r = ArenaShot(" --stamp 40,4,130,5 --planar-map", laid);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(ArenaShot(" --stamp 40,4,130,5", plain).code, 0);
    const PngImage withMap = ReadPicture(laid), without = ReadPicture(plain);
    PngImage reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/hexmap/planar_map_arena_160x120.png", reference, error))
        << error;
    EXPECT_LE(MaxChannelDifference(withMap, reference), 8);
    EXPECT_GE(MaxChannelDifference(withMap, reference), 0);
    // Half the picture and half the fog texture: the texel laid over a pixel
    // is twice the one minus the other. Explored areas are grey in the fog
    // texture (seen before, not now), the rest black.
    const struct
    {
        uint32_t x, y;
        bool open;
    } probes[] = {{110, 68, true}, {70, 32, true}, {20, 100, false}, {150, 10, false}, {40, 60, false}};
    for (const auto& p : probes)
    {
        const int a = Brightness(PngPixel(withMap, p.x, p.y)), b = Brightness(PngPixel(without, p.x, p.y));
        const int fog = 2 * a - b;
        if (p.open)
        {
            EXPECT_GT(fog, 150) << p.x << "," << p.y;
            EXPECT_NE(a, b) << p.x << "," << p.y;
        }
        else
            EXPECT_LT(fog, 30) << p.x << "," << p.y;
    }
}

TEST(ZptoolHexPlanarMap, AShotWithoutAHexMapHasNoPlanarMap)
{
    TempDir dir;
    const ToolResult r = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/Scenes/groups.scene") +
                                              " --size 64x48 --backend gl --planar-map --out " +
                                              ShellQuote(dir.File("none.png")) + " --program " + SampleProgram());
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("the scene registered no planar map"), std::string::npos) << r.err;
}
