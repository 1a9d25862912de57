// The tile terrain's set files, patch painting, terrain types and stamps, on
// brush images written into a folder of their own.
#include "terrain/tile_terrain_world.h"

#include "files/zp_io_service.h"
#include "kernel/zp_heap.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRed = 0x00FF0000, kBlue = 0x000000FF, kGreen = 0x0000FF00, kWhite = 0x00FFFFFF;

// An uncompressed TGA of w x h texels (0xAARRGGBB), rows from the top.
std::string TgaBytes(uint32_t w, uint32_t h, uint32_t bpp, const std::vector<uint32_t>& texels)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(w & 0xFF);
    out[13] = char(w >> 8);
    out[14] = char(h & 0xFF);
    out[15] = char(h >> 8);
    out[16] = char(bpp);
    out[17] = char(0x20 | (bpp == 32 ? 8 : 0));
    for (uint32_t t : texels)
    {
        out += char(t & 0xFF);
        out += char((t >> 8) & 0xFF);
        out += char((t >> 16) & 0xFF);
        if (bpp == 32)
            out += char(t >> 24);
    }
    return out;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A terrain with brush images and set files in a folder the file service reads.
struct PaintWorld
{
    TempDir dir;
    std::unique_ptr<ZP_IO_SERVICE> files = std::make_unique<ZP_IO_SERVICE>(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, files.get()};
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;

    void Solid(const std::string& name, uint32_t side, uint32_t colour, uint32_t bpp = 24)
    {
        dir.Write(name, TgaBytes(side, side, bpp, std::vector<uint32_t>(size_t(side) * side, colour)));
    }
    void Image(const std::string& name, uint32_t w, uint32_t h, uint32_t bpp, const std::vector<uint32_t>& texels)
    {
        dir.Write(name, TgaBytes(w, h, bpp, texels));
    }
    // Small sizes keep the buffers small: 32-texel patch textures (2 texels a
    // cell) and 128-texel detail textures (8 a cell).
    void Grid(uint32_t cells, uint32_t lo = 32, uint32_t hi = 128)
    {
        t.hilowParams[0] = t.hilowParams[1] = lo;
        t.hilowParams[2] = t.hilowParams[3] = hi;
        world.MakeFlat(cells, cells, 1.0f);
    }
    uint32_t Lo(uint32_t x, uint32_t y) const { return t.loResMap[x + size_t(y) * t.loResWidth]; }
    uint32_t Hi(uint32_t x, uint32_t y) const { return t.hiResMap[x + size_t(y) * t.hiResWidth]; }
};

} // namespace

TEST(TileTerrainPaint, CellsCopyOrBlendTheirCornerBrushes)
{
    PaintWorld w;
    w.Solid("red.tga", 128, kRed);
    w.Solid("blue.tga", 128, kBlue);
    w.Grid(16);
    ASSERT_TRUE(w.t.AddTerrainBrush("red.tga", true));
    ASSERT_TRUE(w.t.AddTerrainBrush("blue.tga", true));
    w.t.fuzzyEdge = 0;
    std::fill(w.t.nodeMarks.begin(), w.t.nodeMarks.end(), uint8_t(1));
    // Cell (0, 0): corner A red, B, C and D blue. Cell (5, 5): all blue.
    w.t.nodeMarks[w.t.NodeIndex(0, 0)] = 0;
    ASSERT_TRUE(w.t.PaintPatch(true, 0));
    const uint32_t u = w.t.detailTexelsPerCell - 1;
    ASSERT_EQ(u, 7u);
    const struct
    {
        uint32_t x, y, expected;
    } cases[] = {
        {0, 0, kRed},           // corner A itself
        {u, u, kBlue},          // corner D
        {u, 0, kBlue},          // first row, last column: corner B
        {0, u, kBlue},          // last row, first column: corner C
        {40, 40, kBlue},        // a uniform cell copies its brush
        {8, 0, kBlue},          // the next cell has no red corner
        {3, 0, (145u << 16) | 109u},  // 3/7 of the way from red to blue on the first row
    };
    for (const auto& c : cases)
        EXPECT_EQ(w.Hi(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(TileTerrainPaint, UniformCellsShowTheBrushImageOncePerPatch)
{
    PaintWorld w;
    std::vector<uint32_t> ramp(128 * 128);
    for (uint32_t y = 0; y < 128; ++y)
        for (uint32_t x = 0; x < 128; ++x)
            ramp[x + y * 128] = (x * 2) << 16 | (y * 2);
    w.Image("ramp.tga", 128, 128, 24, ramp);
    w.Grid(32);
    ASSERT_TRUE(w.t.AddTerrainBrush("ramp.tga", false));
    std::fill(w.t.nodeMarks.begin(), w.t.nodeMarks.end(), uint8_t(0));
    for (uint32_t p : {0u, 1u, 3u})
    {
        std::fill(w.t.hiResMap.begin(), w.t.hiResMap.end(), 0u);
        ASSERT_TRUE(w.t.PaintPatch(true, p));
        for (uint32_t at : {0u, 77u, 127u})
            EXPECT_EQ(w.Hi(at, 127 - at), (at * 2) << 16 | ((127 - at) * 2)) << "patch " << p << " texel " << at;
    }
}

TEST(TileTerrainPaint, UnusableBrushImagesAreRefusedAndLeaveCellsUnpainted)
{
    const struct
    {
        const char* name;
        uint32_t imageSide;
        uint32_t lo, hi;
        const char* logged;
    } cases[] = {
        {"image smaller than the detail size", 64, 32, 128, "smaller than the detail size"},
        {"one texel a cell at the patch size", 256, 16, 128, "fewer than 2 texels"},
        {"no texel a cell at the detail size", 256, 32, 8, "fewer than 2 texels"},
    };
    for (const auto& c : cases)
    {
        PaintWorld w;
        w.Solid("small.tga", c.imageSide, kGreen);
        w.Grid(16, c.lo, c.hi);
        LogCapture log;
        EXPECT_FALSE(w.t.AddTerrainBrush("small.tga", true)) << c.name;
        EXPECT_EQ(w.t.GetTerrainBrushCount(), 0) << c.name;
        ASSERT_TRUE(w.t.AddTerrainBrush("small.tga", false)) << c.name;
        std::fill(w.t.nodeMarks.begin(), w.t.nodeMarks.end(), uint8_t(0));
        std::fill(w.t.loResMap.begin(), w.t.loResMap.end(), 0xABCDEFu);
        w.t.PaintPatch(false, 0);
        EXPECT_FALSE(w.t.terrainBrushes[0]->loaded) << c.name;
        EXPECT_EQ(w.t.loResMap[0], 0xABCDEFu) << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name << ": " << log.Text();
    }
}

TEST(TileTerrainPaint, CellTerrainTypesNameTheCornersAndTheCommonestBrush)
{
    const struct
    {
        uint8_t a, b, c, d;
        const char* expected;
    } cases[] = {
        {0, 1, 1, 0, "grass sand sand grass grass"},
        {0, 1, 2, 3, "grass sand rock snow grass"},
        {0, 1, 1, 1, "grass sand sand sand sand"},
        {2, 2, 2, 2, "rock rock rock rock rock"},
        {0, 9, 0, 0, nullptr},
    };
    PaintWorld w;
    w.Grid(16);
    for (const char* type : {"grass", "sand", "rock", "snow"})
    {
        ASSERT_TRUE(w.t.AddTerrainBrush(type, false));
        w.t.terrainBrushes.back()->terrainType = type;
    }
    for (const auto& c : cases)
    {
        w.t.nodeMarks[w.t.NodeIndex(3, 4)] = c.a;
        w.t.nodeMarks[w.t.NodeIndex(4, 4)] = c.b;
        w.t.nodeMarks[w.t.NodeIndex(3, 5)] = c.c;
        w.t.nodeMarks[w.t.NodeIndex(4, 5)] = c.d;
        CString out[5];
        const bool found = w.t.GetCellTerrainTypes(3 + 4 * 16, out);
        ASSERT_EQ(found, c.expected != nullptr);
        if (c.expected)
        {
            EXPECT_EQ(std::string(out[0].GetText()) + " " + out[1].GetText() + " " + out[2].GetText() + " " +
                          out[3].GetText() + " " + out[4].GetText(),
                      c.expected);
        }
    }
    CString out[5];
    EXPECT_FALSE(w.t.GetCellTerrainTypes(16 * 16, out));
}

TEST(TileTerrainSets, BrushSetsAppendAndKeepTheLastTypeOfEachBrush)
{
    PaintWorld w;
    w.dir.Write("header.brushes", "// ZP TERRAIN BRUSH SET\r\n");
    w.dir.Write("one.brushes", "ttype \"lost\"; brush \"a.tga\"; ttype \"x\"; ttype \"y\"; brush \"b.tga\";");
    w.dir.Write("two.brushes", "brush \"c.tga\"; ttype \"z\"; } brush \"after.tga\";");
    EXPECT_TRUE(w.t.LoadTerrainBrushSet("header.brushes"));
    EXPECT_EQ(w.t.GetTerrainBrushCount(), 0);
    EXPECT_TRUE(w.t.LoadTerrainBrushSet("one.brushes"));
    EXPECT_TRUE(w.t.LoadTerrainBrushSet("two.brushes"));
    EXPECT_FALSE(w.t.LoadTerrainBrushSet("missing.brushes"));
    ASSERT_EQ(w.t.GetTerrainBrushCount(), 3);
    const char* expected[][2] = {{"a.tga", "y"}, {"b.tga", ""}, {"c.tga", "z"}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(w.t.terrainBrushes[size_t(i)]->fileName.GetText(), expected[i][0]);
        EXPECT_STREQ(w.t.terrainBrushes[size_t(i)]->terrainType.GetText(), expected[i][1]);
    }
    EXPECT_STREQ(w.t.brushSetName.GetText(), "two.brushes");
    // The written set reads back into the same list.
    ASSERT_TRUE(w.t.SaveTerrainBrushSet(w.dir.File("saved.brushes").c_str()));
    PaintWorld again;
    again.dir.Write("saved.brushes", ReadText(w.dir.File("saved.brushes")));
    ASSERT_TRUE(again.t.LoadTerrainBrushSet("saved.brushes"));
    ASSERT_EQ(again.t.GetTerrainBrushCount(), 3);
    EXPECT_STREQ(again.t.terrainBrushes[2]->terrainType.GetText(), "z");
}

TEST(TileTerrainSets, StampSetsScaleTheirImagesAndDropEntriesThatFail)
{
    const struct
    {
        uint32_t hiSide;
        uint32_t hiW, hiH, loW, loH;
    } sizes[] = {
        {512, 512, 256, 128, 64},
        {1024, 1024, 512, 128, 64},
    };
    for (const auto& c : sizes)
    {
        PaintWorld w;
        w.Image("wide.tga", 1024, 512, 32, std::vector<uint32_t>(1024 * 512, 0x80FF0000u));
        w.dir.Write("set.stamps", "stamp \"missing.tga\"; name \"lost\"; time_fadein 3; random_flip;\r\n"
                                  "stamp \"wide.tga\"; name \"Wide\"; time_const 2.5; time_fadeout 4;\r\n");
        w.t.hilowParams[0] = w.t.hilowParams[1] = 128;
        w.t.hilowParams[2] = w.t.hilowParams[3] = c.hiSide;
        LogCapture log;
        ASSERT_TRUE(w.t.LoadStampBrushSet("set.stamps"));
        EXPECT_TRUE(log.Contains("can't load stamp brush: missing.tga"));
        ASSERT_EQ(w.t.GetStampBrushCount(), 1);
        const TerrainBrush& b = *w.t.stampBrushes[0];
        EXPECT_STREQ(b.name.GetText(), "Wide");
        EXPECT_FALSE(b.randomFlip);
        EXPECT_EQ(b.timeFadeIn, 0.0f);
        EXPECT_EQ(b.timeConst, 2.5f);
        EXPECT_EQ(b.timeFadeOut, 4.0f);
        EXPECT_EQ(b.bitsPerPixel, 32u);
        EXPECT_EQ(b.hiWidth, c.hiW);
        EXPECT_EQ(b.hiHeight, c.hiH);
        EXPECT_EQ(b.loPixels.size(), size_t(c.loW) * c.loH);
        EXPECT_EQ(w.t.FindStampBrush("wIDE"), 0);
        EXPECT_EQ(w.t.FindStampBrush("lost"), -1);
        // A set that cannot be read keeps the list.
        EXPECT_FALSE(w.t.LoadStampBrushSet("missing.stamps"));
        EXPECT_EQ(w.t.GetStampBrushCount(), 1);
    }
}

TEST(TileTerrainSets, CliffSetsWriteTheirExactLinesAndReadThemBack)
{
    PaintWorld w;
    w.Grid(16);
    CliffBrush* rocks = w.t.AddCliffBrush("rocks");
    rocks->flags = 4101;
    rocks->SetModel("cliff.g");
    rocks->height = 0.5f;
    rocks->soundName = "slide";
    CliffBrush* plain = w.t.AddCliffBrush(nullptr);
    EXPECT_STREQ(plain->name.GetText(), "Noname");
    EXPECT_EQ(plain->flags, 4100u);
    EXPECT_STREQ(plain->techniqueName.GetText(), "modelalphatest");
    ASSERT_TRUE(w.t.SaveCliffBrushSet(w.dir.File("set.cliffs").c_str()));
    const std::string text = ReadText(w.dir.File("set.cliffs"));
    EXPECT_EQ(text, "// ZP TERRAIN CLIFF BRUSH SET\r\n"
                    "cliff \"rocks\",4101,\"cliff.g\",\"\",0.500000; cliff_tech modelalphatest; cliff_sound \"slide\";\r\n"
                    "cliff \"Noname\",4100,\"\",\"\",0.000000; cliff_tech modelalphatest;\r\n");
    EXPECT_STREQ(w.t.cliffSetName.GetText(), w.dir.File("set.cliffs").c_str());
    // Unreadable: every list as it was.
    EXPECT_FALSE(w.t.LoadCliffBrushSet("missing.cliffs"));
    EXPECT_EQ(w.t.GetCliffBrushCount(), 2);
    ASSERT_TRUE(w.t.LoadCliffBrushSet("set.cliffs"));
    ASSERT_EQ(w.t.GetCliffBrushCount(), 2);
    EXPECT_EQ(w.t.cliffBrushes[0]->flags, 4101u);
    EXPECT_STREQ(w.t.cliffBrushes[0]->modelFile.GetText(), "cliff.g");
    EXPECT_EQ(w.t.cliffBrushes[0]->height, 0.5f);
    EXPECT_STREQ(w.t.cliffBrushes[0]->soundName.GetText(), "slide");
    EXPECT_STREQ(w.t.cliffBrushes[1]->soundName.GetText(), "");
    w.t.SetCurrentCliffBrush(1);
    w.t.SetCurrentCliffBrush(2);
    EXPECT_EQ(w.t.GetCurrentCliffBrush(), 1);
    w.t.RemoveCliffBrush(0);
    ASSERT_EQ(w.t.GetCliffBrushCount(), 1);
    EXPECT_STREQ(w.t.GetCliffBrushName(0), "Noname");
    EXPECT_EQ(w.t.GetCliffBrushName(1), nullptr);
}

namespace {

// A 32 x 32 grid (2 x 2 patches of 128 detail texels) with a green ground
// and stamp brushes authored for 1024 texels (scale 1/8 at this size).
struct StampWorld : PaintWorld
{
    StampWorld()
    {
        Solid("ground.tga", 128, kGreen);
        // 128 x 128 authored: 16 x 16 at the detail size. Column 0 red, the
        // rest white, alpha from the row: rows 0..63 alpha 0, rows 64.. 255.
        std::vector<uint32_t> mark(128 * 128);
        for (uint32_t y = 0; y < 128; ++y)
            for (uint32_t x = 0; x < 128; ++x)
                mark[x + y * 128] = (y < 64 ? 0u : 0xFF000000u) | (x < 8 ? kRed : kWhite);
        Image("mark.tga", 128, 128, 32, mark);
        Image("opaque.tga", 128, 128, 24, std::vector<uint32_t>(128 * 128, kBlue));
        dir.Write("set.stamps", "stamp \"mark.tga\"; name \"mark\"; stamp \"opaque.tga\"; name \"opaque\";");
        Grid(32);
        EXPECT_TRUE(t.AddTerrainBrush("ground.tga", false));
        std::fill(t.nodeMarks.begin(), t.nodeMarks.end(), uint8_t(0));
        EXPECT_TRUE(t.LoadStampBrushSet("set.stamps"));
    }
};

} // namespace

TEST(TileTerrainStamps, PlacementListsEveryPatchTheRectangleTouches)
{
    StampWorld w;
    // World x 0 is texel 16 x 8 = 128: the border between the two columns.
    const struct
    {
        float x, z;
        std::vector<uint32_t> patches;
        int32_t rect[4];
    } cases[] = {
        {0.0f, 0.0f, {0, 1, 2, 3}, {120, 120, 136, 136}},
        {-10.0f, -10.0f, {0}, {40, 40, 56, 56}},
        // Ends exactly on the border: the next patch is listed with an empty part.
        {-1.0f, -10.0f, {0, 1}, {112, 40, 128, 56}},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(w.t.PlaceStamp(0, Vector3(c.x, 0.0f, c.z)));
        const StampInstance& s = *w.t.stamps.back();
        EXPECT_EQ(s.patchIndexes, c.patches) << c.x << "," << c.z;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.texelRect[i], c.rect[i]) << c.x << "," << c.z;
    }
    EXPECT_FALSE(w.t.PlaceStamp(2, Vector3()));
    EXPECT_FALSE(w.t.PlaceStampByName("none", Vector3()));
    EXPECT_EQ(w.t.GetStampCount(), 3);
    // Patch 1 holds references of the first and third stamps.
    EXPECT_EQ(w.t.patches[1]->stampRefs.size(), 2u);
}

TEST(TileTerrainStamps, PaintingBlendsByAlphaFlipsAndClipsToPatches)
{
    StampWorld w;
    // A stamp across the corner of the four patches: each detail texture
    // shows its quarter, and together one continuous image.
    ASSERT_TRUE(w.t.PlaceStampByName("MARK", Vector3(0.0f, 0.0f, 0.0f)));
    const struct
    {
        uint32_t patch, x, y, expected;
    } cases[] = {
        {0, 121, 121, kGreen},   // alpha 0: the ground stays
        {2, 121, 1, kWhite},     // alpha 255: the stamp
        {2, 120, 1, kRed},       // its first column
        {3, 0, 0, kWhite},
        {3, 8, 8, kGreen},       // past the stamp
        {1, 0, 127, kGreen},     // the stamp's first rows are transparent
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(w.t.PaintPatch(true, c.patch));
        EXPECT_EQ(w.Hi(c.x, c.y) & 0xFFFFFF, c.expected) << c.patch << " " << c.x << "," << c.y;
    }
    // The low size never shows stamps.
    ASSERT_TRUE(w.t.PaintPatch(false, 2));
    EXPECT_EQ(w.Lo(31, 0), kGreen);

    // Mirrored: the first column lands on the last texel column.
    w.t.stamps[0]->flipX = true;
    ASSERT_TRUE(w.t.PaintPatch(true, 2));
    EXPECT_EQ(w.Hi(120, 1) & 0xFFFFFF, kWhite);
    ASSERT_TRUE(w.t.PaintPatch(true, 3));
    EXPECT_EQ(w.Hi(7, 0) & 0xFFFFFF, kRed);
}

TEST(TileTerrainStamps, ReferencesReadOnlyInsideTheBrushImage)
{
    StampWorld w;
    ASSERT_TRUE(w.t.PlaceStamp(1, Vector3(-10.0f, 0.0f, -10.0f)));
    // A reference rectangle that claims the whole patch.
    StampRef& ref = w.t.patches[0]->stampRefs[0];
    ref.rect[0] = ref.rect[1] = -50;
    ref.rect[2] = ref.rect[3] = 400;
    ASSERT_TRUE(w.t.PaintPatch(true, 0));
    EXPECT_EQ(w.Hi(40, 40), kBlue);
    EXPECT_EQ(w.Hi(55, 55), kBlue);
    EXPECT_EQ(w.Hi(56, 40), kGreen);
    EXPECT_EQ(w.Hi(39, 39), kGreen);
    EXPECT_EQ(w.Hi(0, 127), kGreen);
}

TEST(TileTerrainStamps, RemovalMovesTheLastStampAndSkipsItsReferences)
{
    StampWorld w;
    for (float x : {-12.0f, -8.0f, -4.0f})
        ASSERT_TRUE(w.t.PlaceStamp(1, Vector3(x, 0.0f, -10.0f)));
    w.t.RemoveStamp(0);
    w.t.RemoveStamp(7);
    ASSERT_EQ(w.t.GetStampCount(), 2);
    EXPECT_EQ(w.t.stamps[0]->position.x, -4.0f);
    EXPECT_EQ(w.t.stamps[1]->position.x, -8.0f);
    // The removed stamp's texels are no longer painted.
    ASSERT_TRUE(w.t.PaintPatch(true, 0));
    EXPECT_EQ(w.Hi(32, 40), kGreen);
    EXPECT_EQ(w.Hi(64, 40), kBlue);
    w.t.ClearStamps();
    EXPECT_EQ(w.t.GetStampCount(), 0);
    ASSERT_TRUE(w.t.PaintPatch(true, 0));
    EXPECT_EQ(w.Hi(64, 40), kGreen);
}

TEST(TileTerrainStamps, SceneStampsWithoutTheirBrushAreKeptForSaving)
{
    TileTerrainWorld world;
    ZPTerrain& t = *world.terrain;
    t.pendingStamps.push_back({1, Vector3(2.0f, 0.0f, 3.0f)});
    world.MakeFlat(16, 16, 1.0f);
    EXPECT_EQ(t.GetStampCount(), 0);
    ASSERT_EQ(t.unplacedStamps.size(), 1u);
    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(t.WriteToScript(buffer, length, nullptr));
    const std::string text(buffer, length);
    MemFree(buffer);
    EXPECT_NE(text.find("\tstamp_data 1,2.000000,0.000000,3.000000;"), std::string::npos);
}

TEST(TileTerrainSets, WritersThatCannotWriteChangeNothing)
{
    PaintWorld w;
    w.Grid(16);
    w.t.AddCliffBrush("rocks");
    w.dir.Write("kept.cliffs", "// old\r\n");
    w.t.cliffSetName = "before.cliffs";
    w.t.brushSetName = "before.brushes";
    // A folder that does not exist: nothing is created, the names stay.
    EXPECT_FALSE(w.t.SaveCliffBrushSet(w.dir.File("none/set.cliffs").c_str()));
    EXPECT_FALSE(w.t.SaveTerrainBrushSet(w.dir.File("none/set.brushes").c_str()));
    EXPECT_STREQ(w.t.cliffSetName.GetText(), "before.cliffs");
    EXPECT_STREQ(w.t.brushSetName.GetText(), "before.brushes");
    // A written set replaces the old file whole and leaves no temporary file.
    ASSERT_TRUE(w.t.SaveCliffBrushSet(w.dir.File("kept.cliffs").c_str()));
    EXPECT_EQ(ReadText(w.dir.File("kept.cliffs")).rfind("// ZP TERRAIN CLIFF BRUSH SET\r\ncliff \"rocks\"", 0), 0u);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(w.dir.Path()))
        files += entry.path().filename().string().find("kept.cliffs") != std::string::npos ? 1 : 0;
    EXPECT_EQ(files, 1u);
}
