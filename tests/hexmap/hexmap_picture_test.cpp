// Pictures of the two sample maps drawn by zptool gfx shot on llvmpipe:
// the terrain blocks with their paint-set textures, the border blends and
// the water, a close view of the raised dwarf land,
// compared with their reference images, also after a device loss and
// restore before the frame.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <string>
#include <utility>

namespace {

const char* const kWorldCamera = " --camera 21,38,-6,21,0,13";
// The arena keeps its fog of war: the game's setting opens it for the
// pictures of its land (the world map turns its fog off in its map block).
const char* const kArenaCamera = " --camera 10,25,-12,10,0,8 --set bNoMapFog=1";
// Close over the raised dwarf land of the world map, the river behind it.
const char* const kDwarvesCamera = " --camera 15,8,19,18,0,26";

std::string Shot(const TempDir& dir, const std::string& name, const std::string& scene, const std::string& extra,
                 ToolResult& result)
{
    const std::string out = dir.File(name + ".png");
    result = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/" + scene) +
                                  " --size 160x120 --backend gl --light 0.3,-1,0.4 --out " + ShellQuote(out) +
                                  " --program " + ShellQuote(SourceDir() + "/data") + extra);
    return out;
}

uint32_t ProbedColour(const std::string& out, int x, int y)
{
    const std::string key = "probe " + std::to_string(x) + " " + std::to_string(y) + " 0x";
    const size_t at = out.find(key);
    return at == std::string::npos ? 0u : uint32_t(std::strtoul(out.c_str() + at + key.size(), nullptr, 16));
}

} // namespace

TEST(HexmapPicture, SampleMapsMatchTheirReferenceImages)
{
    TempDir dir;
    const struct
    {
        const char* name;
        const char* scene;
        std::string options;
        const char* reference;
    } cases[] = {
        {"world", "Maps/world_small.scene", kWorldCamera, "world_small"},
        {"world_lose", "Maps/world_small.scene", std::string(kWorldCamera) + " --lose-device", "world_small"},
        {"arena", "Arenas/arena_back_land_elves_01_noon.scene", kArenaCamera, "arena_elves"},
        {"arena_lose", "Arenas/arena_back_land_elves_01_noon.scene", std::string(kArenaCamera) + " --lose-device",
         "arena_elves"},
        {"dwarves", "Maps/world_small.scene", kDwarvesCamera, "world_dwarves"},
    };
    for (const auto& c : cases)
    {
        ToolResult result;
        const std::string out = Shot(dir, c.name, c.scene, c.options, result);
        ASSERT_EQ(result.code, 0) << c.name << result.err;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/hexmap/" + c.reference + "_160x120.png", reference, error))
            << error;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << c.name;
        EXPECT_LE(difference, 8) << c.name;
    }
}

// The map is really drawn: the dark rim past its edge, the lit green of the
// neutral land over its cells, and nothing of either when the camera looks
// away from the map, where the sky is the same everywhere.
TEST(HexmapPicture, TheGroundShowsItsLandWhereTheCameraLooks)
{
    TempDir dir;
    ToolResult seen;
    Shot(dir, "seen", "Maps/world_small.scene", std::string(kWorldCamera) + " --probe 5,5 --probe 50,80", seen);
    ASSERT_EQ(seen.code, 0) << seen.err;
    const uint32_t rim = ProbedColour(seen.out, 5, 5);
    const uint32_t land = ProbedColour(seen.out, 50, 80);
    ASSERT_NE(rim, 0u) << seen.out;
    ASSERT_NE(land, 0u) << seen.out;
    EXPECT_NE(land, rim);
    const int red = int(land >> 16 & 0xFF), green = int(land >> 8 & 0xFF), blue = int(land & 0xFF);
    EXPECT_GT(green, red) << std::hex << land;
    EXPECT_GT(green, blue) << std::hex << land;
    // The rim is dark.
    EXPECT_LE(std::max({int(rim >> 16 & 0xFF), int(rim >> 8 & 0xFF), int(rim & 0xFF)}), 32) << std::hex << rim;

    ToolResult away;
    Shot(dir, "away", "Maps/world_small.scene", " --camera 21,5,-6,21,40,-60 --probe 5,5 --probe 50,80", away);
    ASSERT_EQ(away.code, 0) << away.err;
    const uint32_t sky = ProbedColour(away.out, 5, 5);
    EXPECT_EQ(ProbedColour(away.out, 50, 80), sky) << away.out;
    EXPECT_NE(sky, land);
    EXPECT_NE(sky, rim);
}

// Over the sea cells (lower left) and the river (the strip in the middle)
// the water surface covers the sky that shows through where no land is: a
// dark, blue-dominant colour far from the sky's.
TEST(HexmapPicture, TheWaterShowsOverTheSeaAndTheRiver)
{
    TempDir dir;
    ToolResult seen;
    Shot(dir, "water", "Maps/world_small.scene", std::string(kWorldCamera) + " --probe 20,82 --probe 93,40", seen);
    ASSERT_EQ(seen.code, 0) << seen.err;
    // The sky, where the camera looks away from the map.
    ToolResult away;
    Shot(dir, "sky", "Maps/world_small.scene", " --camera 21,5,-6,21,40,-60 --probe 5,5", away);
    ASSERT_EQ(away.code, 0) << away.err;
    const uint32_t sky = ProbedColour(away.out, 5, 5);
    ASSERT_NE(sky, 0u) << away.out;
    for (const auto& probe : {std::pair<int, int>{20, 82}, std::pair<int, int>{93, 40}})
    {
        const uint32_t water = ProbedColour(seen.out, probe.first, probe.second);
        ASSERT_NE(water, 0u) << seen.out;
        const int red = int(water >> 16 & 0xFF), green = int(water >> 8 & 0xFF), blue = int(water & 0xFF);
        EXPECT_GT(blue, red) << std::hex << water;
        EXPECT_GT(blue, green) << std::hex << water;
        // Darker than the bright sky in every channel that the sky fills.
        EXPECT_LT(green, int(sky >> 8 & 0xFF) - 40) << std::hex << water;
        EXPECT_LT(blue, int(sky & 0xFF) - 40) << std::hex << water;
    }
}

// A fresh arena lies under the fog of war until stamps open it: its land is
// black where the same view with the fog opened by the setting shows it lit.
TEST(HexmapPicture, TheFogOfWarHidesTheLandOfAFreshArena)
{
    TempDir dir;
    // Bare land between the flowers, whatever the grass's draws.
    const std::string probes = " --camera 10,25,-12,10,0,8 --probe 68,50 --probe 84,48 --probe 77,65";
    ToolResult fogged, open;
    Shot(dir, "fogged", "Arenas/arena_back_land_elves_01_noon.scene", probes, fogged);
    Shot(dir, "open", "Arenas/arena_back_land_elves_01_noon.scene", probes + " --set bNoMapFog=1", open);
    ASSERT_EQ(fogged.code, 0) << fogged.err;
    ASSERT_EQ(open.code, 0) << open.err;
    for (const auto& [x, y] : {std::pair{68, 50}, std::pair{84, 48}, std::pair{77, 65}})
    {
        const std::string key = "probe " + std::to_string(x) + " " + std::to_string(y) + " 0x";
        ASSERT_NE(fogged.out.find(key), std::string::npos) << fogged.out;
        ASSERT_NE(open.out.find(key), std::string::npos) << open.out;
        const uint32_t dark = ProbedColour(fogged.out, x, y), lit = ProbedColour(open.out, x, y);
        const int darkSum = int((dark >> 16 & 0xFF) + (dark >> 8 & 0xFF) + (dark & 0xFF));
        const int litSum = int((lit >> 16 & 0xFF) + (lit >> 8 & 0xFF) + (lit & 0xFF));
        EXPECT_LE(darkSum, 24) << x << "," << y << std::hex << " 0x" << dark;
        EXPECT_GE(litSum, 120) << x << "," << y << std::hex << " 0x" << lit;
    }
}

// The trees and rocks of a fresh arena stand in its fog of war: the whole
// view is as black as the land under them, where the same view with the fog
// opened by the setting shows them.
TEST(HexmapPicture, ObjectsInTheFogAreAsDarkAsTheLand)
{
    TempDir dir;
    const std::string view = " --camera 10,16,-4,10,0,8";
    ToolResult fogged, open;
    const char* const arena = "Arenas/arena_back_land_elves_01_noon.scene";
    const std::string foggedOut = Shot(dir, "objects_fogged", arena, view, fogged);
    const std::string openOut = Shot(dir, "objects_open", arena, view + " --set bNoMapFog=1", open);
    ASSERT_EQ(fogged.code, 0) << fogged.err;
    ASSERT_EQ(open.code, 0) << open.err;
    PngImage dark, lit;
    std::string error;
    ASSERT_TRUE(ReadPngFile(foggedOut, dark, error)) << error;
    ASSERT_TRUE(ReadPngFile(openOut, lit, error)) << error;
    ASSERT_EQ(dark.width, lit.width);
    ASSERT_EQ(dark.height, lit.height);
    int brightest = 0, litPixels = 0;
    for (uint32_t y = 0; y < dark.height; ++y)
        for (uint32_t x = 0; x < dark.width; ++x)
        {
            const uint32_t c = PngPixel(dark, x, y), o = PngPixel(lit, x, y);
            brightest = std::max(brightest, int((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)));
            litPixels += int((o >> 16 & 0xFF) + (o >> 8 & 0xFF) + (o & 0xFF)) > 60 ? 1 : 0;
        }
    // The open view shows the land, so the black one is not an empty frame.
    EXPECT_GT(litPixels, int(dark.width * dark.height / 2));
    EXPECT_LE(brightest, 24);
}

// Two stamps open the arena's fog and a highlight lights the middle of the
// first as seen now: the picture matches its reference image; the
// highlighted land is lit about twice as brightly as the same land without
// the highlight, under the darkening layer; land outside the stamps stays
// black.
TEST(HexmapPicture, StampsAndAHighlightOpenTheArenaFog)
{
    TempDir dir;
    // 77,58: bare land of the highlighted cells, between the flowers.
    const std::string view = " --camera 10,16,-4,10,0,8 --stamp 52,8,15,3 --probe 77,58 --probe 20,110";
    ToolResult seen, opened;
    const std::string out =
        Shot(dir, "fog", "Arenas/arena_back_land_elves_01_noon.scene", view + " --highlight 52,3,1", seen);
    Shot(dir, "opened", "Arenas/arena_back_land_elves_01_noon.scene", view, opened);
    ASSERT_EQ(seen.code, 0) << seen.err;
    ASSERT_EQ(opened.code, 0) << opened.err;
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/hexmap/arena_fog_160x120.png", reference, error)) << error;
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
    const int lit = int(ProbedColour(seen.out, 77, 58) >> 8 & 0xFF);
    const int dim = int(ProbedColour(opened.out, 77, 58) >> 8 & 0xFF);
    EXPECT_GE(dim, 16) << std::hex << ProbedColour(opened.out, 77, 58);
    EXPECT_GE(lit * 10, dim * 16) << lit << " " << dim;
    EXPECT_LE(lit * 10, dim * 24) << lit << " " << dim;
    ASSERT_NE(seen.out.find("probe 20 110 0x"), std::string::npos) << seen.out;
    EXPECT_EQ(ProbedColour(seen.out, 20, 110) & 0xFFFFFF, 0u);
    EXPECT_EQ(ProbedColour(opened.out, 20, 110) & 0xFFFFFF, 0u);
}

// The fog lies on the map the right way round: a stamp and a highlight on
// cell 34 (column 2, row 2, the front left seen from the south) light the
// land there, while the places of the cells that a mirrored fog would light
// instead stay black: 45 (column 13, row 2), 130 (column 2, row 8) and 141
// (column 13, row 8).
TEST(HexmapPicture, TheFogLiesOnTheMapTheRightWayRound)
{
    TempDir dir;
    ToolResult result;
    Shot(dir, "corner", "Arenas/arena_back_land_elves_01_noon.scene",
         " --camera 10,30,-14,10,0,8 --stamp 34,3 --highlight 34,3,1 --probe 66,70 --probe 134,58 --probe 66,34 "
         "--probe 130,30",
         result);
    ASSERT_EQ(result.code, 0) << result.err;
    const struct
    {
        int cell, x, y;
        bool lit;
    } probes[] = {{34, 66, 70, true}, {45, 134, 58, false}, {130, 66, 34, false}, {141, 130, 30, false}};
    for (const auto& p : probes)
    {
        ASSERT_NE(result.out.find("probe " + std::to_string(p.x) + " " + std::to_string(p.y) + " 0x"),
                  std::string::npos)
            << result.out;
        const uint32_t c = ProbedColour(result.out, p.x, p.y);
        const int sum = int((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF));
        if (p.lit)
            EXPECT_GE(sum, 90) << p.cell << std::hex << " 0x" << c;
        else
            EXPECT_LE(sum, 12) << p.cell << std::hex << " 0x" << c;
    }
}

// Bad fog options of gfx shot fail with a message.
TEST(HexmapPicture, BadFogOptionsFailWithAMessage)
{
    TempDir dir;
    const struct
    {
        const char* options;
        const char* message;
    } cases[] = {
        {" --stamp 52", "--stamp takes CELL,R pairs"},
        {" --stamp 52,x", "--stamp takes CELL,R pairs"},
        {" --stamp 9999,2", "--stamp: no cell"},
        {" --stamp -1,2", "--stamp: no cell"},
        {" --highlight 52,2", "--highlight takes CELL,R,ALPHA triples"},
        {" --highlight 176,2,1", "--highlight: no cell"},
    };
    for (const auto& c : cases)
    {
        ToolResult result;
        Shot(dir, "bad", "Arenas/arena_back_land_elves_01_noon.scene", std::string(" --camera 10,16,-4,10,0,8") + c.options,
             result);
        EXPECT_EQ(result.code, 1) << c.options;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.options << result.err;
    }
}

// Grass beside the house of the sample world map, seen from close by: the
// blades of the grass cells around the house's cell, none on the cell
// itself; the same picture after a device loss, when every cell is uploaded
// again.
TEST(HexmapPicture, GrassBesideAHouseMatchesItsReferenceImage)
{
    TempDir dir;
    for (const char* extra : {"", " --lose-device"})
    {
        ToolResult result;
        const std::string out =
            Shot(dir, "grass", "Maps/world_small.scene", std::string(" --camera 11,5,3,11.25,0,9") + extra, result);
        ASSERT_EQ(result.code, 0) << result.err;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/hexmap/grass_house_160x120.png", reference, error))
            << error;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << extra;
        EXPECT_LE(difference, 8) << extra;
    }
}
