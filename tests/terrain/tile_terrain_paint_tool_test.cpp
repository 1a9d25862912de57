// The tile terrain sample's brushes, painting and stamps through zptool
// terrain run, and its pictures through zptool gfx shot: far (patch
// textures, drawn before the camera settles) and near (detail textures with
// stamps, drawn once the detail slots settle).
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kTileScene = "Resources/Maps/Terrain/tile_small.scene";

// The sample loaded with its set files found under data/, then the commands.
ToolResult PaintShell(const std::vector<std::string>& commands)
{
    std::string args = ShellQuote("program " + SourceDir() + "/data") + " " +
                       ShellQuote("load " + SourceDir() + "/data/" + kTileScene);
    for (const std::string& c : commands)
        args += " " + ShellQuote(c);
    return RunZptool("terrain run", args);
}

// The word after "texel X Y " in a line of the output.
std::string TexelOf(const std::string& out, const std::string& at)
{
    const size_t p = out.find("texel " + at + " ");
    return p == std::string::npos ? std::string() : out.substr(p + 7 + at.size(), 8);
}

} // namespace

TEST(ZptoolTerrainPaint, TheSampleListsItsSets)
{
    const ToolResult r = PaintShell({"brushes", "stampbrushes", "cliffs", "stamps"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "brush 0 \"Resources\\Maps\\Terrain\\tile_grass.tga\" ttype \"grass\"\n"
                     "brush 1 \"Resources\\Maps\\Terrain\\tile_sand.tga\" ttype \"sand\"\n"
                     "brush 2 \"Resources\\Maps\\Terrain\\tile_rock.tga\" ttype \"rock\"\n"
                     "brush 3 \"Resources\\Maps\\Terrain\\tile_snow.tga\" ttype \"snow\"\n"
                     // 128 x 128 and 64 x 128 images authored for 1024 texels, at 512 and 128.
                     "stampbrush 0 \"scorch\" size 64 64 16 16 flip 0\n"
                     "stampbrush 1 \"slabs\" size 32 64 8 16 flip 1\n"
                     "cliff 0 \"rocks\" flags 36864 model \"Resources\\Maps\\Terrain\\cliff_rock.g\" tech "
                     "\"modelalphatest\" height 0.5 sound \"rockslide\"\n"
                     "cliff 1 \"bank\" flags 32896 model \"Resources\\Maps\\Terrain\\cliff_rock.g\" tech "
                     "\"modelalphatest\" height 0.5 sound \"\"\n"
                     "stamp 0 brush 0 pos -6 0 6\n"
                     "stamp 1 brush 0 pos 10 0 -12\n"
                     "stamp 2 brush 1 pos -1 0 -20\n");
}

TEST(ZptoolTerrainPaint, ShellCommandsAnswer)
{
    const struct
    {
        std::vector<std::string> commands;
        std::string out;
    } cases[] = {
        // Cell 0 lies in grass; cell 46 (14, 1) on the sand path; a cell whose
        // corners are all marked snow after "mark".
        {{"types 0"}, "types grass grass grass grass grass\n"},
        {{"types 46"}, "types sand sand sand sand sand\n"},
        {{"types 13"}, "types grass sand grass sand grass\n"},
        {{"mark 0 3", "mark 1 3", "types 0"}, "types snow snow grass grass snow\n"},
        {{"markall 9", "types 0"}, "types none\n"},
        {{"types 1024"}, "types none\n"},
        // World (8, 8) at 32 detail texels a cell of 2: texel 640, less half
        // of the 32 x 64 slabs.
        {{"placestamp 1 8 0 8"}, "stamp 3 patches 3 rect 624 608 656 672\n"},
        {{"placestamp 0 0 0 0"}, "stamp 3 patches 0 1 2 3 rect 480 480 544 544\n"},
        {{"placestamp 2 0 0 0"}, "stamp none\n"},
        {{"removestamp 0", "removestamp 5", "stamps"}, "stamp 0 brush 1 pos -1 0 -20\nstamp 1 brush 0 pos 10 0 -12\n"},
        {{"paint 4 hi"}, "paint 4 hi fail\n"},
        {{"brushset load Resources\\Maps\\Terrain\\tile.brushes"}, "brushset ok 8\n"},
        {{"stampset load Resources\\Maps\\Terrain\\none.stamps", "stampbrushes"},
         "stampset fail\nstampbrush 0 \"scorch\" size 64 64 16 16 flip 0\nstampbrush 1 \"slabs\" size 32 64 8 16 flip 1\n"},
        {{"cliffset load Resources\\Maps\\Terrain\\tile.brushes", "cliffs"}, "cliffset ok 0\n"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = PaintShell(c.commands);
        EXPECT_EQ(r.code, 0) << c.commands.back() << r.err;
        EXPECT_EQ(r.out, c.out) << c.commands.back();
    }
}

TEST(ZptoolTerrainPaint, PaintedPatchesShowTheBrushOncePerPatchAndStampsOnlyInDetail)
{
    // Without the fuzzy edge a uniform grass cell of patch 0 and of patch 2
    // (the patch below) is the same part of the grass image.
    const ToolResult r = PaintShell({"fuzzy off", "paint 0 lo", "texel 10 12", "paint 2 lo", "texel 3 5", "paint 0 lo",
                                     "texel 3 5", "paint 0 hi", "texel 40 50", "placestamp 1 -30 0 -30", "paint 0 hi",
                                     "texel 40 50", "paint 0 lo", "texel 10 12"});
    ASSERT_EQ(r.code, 0) << r.err;
    const size_t second = r.out.find("paint 0 lo", r.out.find("paint 2 lo"));
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_EQ(TexelOf(r.out, "3 5"), TexelOf(r.out.substr(second), "3 5"));
    EXPECT_EQ(TexelOf(r.out, "3 5").size(), 8u) << r.out;
    // The slabs (opaque, 24-bit) at world (-30, -30) cover detail texels 16..48
    // and 0..64 of patch 0: the texel changes once the stamp is painted.
    const size_t before = r.out.find("texel 40 50");
    const size_t after = r.out.find("texel 40 50", before + 1);
    ASSERT_NE(after, std::string::npos) << r.out;
    EXPECT_NE(r.out.substr(before, 20), r.out.substr(after, 20));
    // The patch size shows no stamp: the texel under it (detail 40, 48) is
    // the ground's before and after.
    const size_t last = r.out.rfind("texel 10 12");
    ASSERT_NE(last, r.out.find("texel 10 12")) << r.out;
    EXPECT_EQ(TexelOf(r.out, "10 12"), TexelOf(r.out.substr(last), "10 12"));
}

// The slots of a run: "slot K patch P" lines, P of slots 0..3 joined.
std::string FirstSlots(const std::string& out, size_t from)
{
    std::string patches;
    for (int k = 0; k < 4; ++k)
    {
        const std::string key = "slot " + std::to_string(k) + " patch ";
        const size_t at = out.find(key, from);
        if (at == std::string::npos)
            return "missing";
        patches += out.substr(at + key.size(), out.find('\n', at) - at - key.size()) + " ";
    }
    return patches;
}

TEST(ZptoolTerrainPaint, DetailSlotsWaitForAStillCameraAndKeepTheirPatches)
{
    const ToolResult r = PaintShell({"camera 4,12,-30 4,0,-16", "frame", "slots", "frame 2 0.05", "slots",
                                     "camera 0,40,-45 0,0,2", "frame", "slots", "frame", "slots"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Every frame draws the four patches, one call each, and leaves no
    // technique begun.
    size_t frames = 0;
    for (size_t at = r.out.find("frame "); at != std::string::npos; at = r.out.find("frame ", at + 1))
    {
        ++frames;
        const std::string drawn = "frame patches 4 triangles 1486 calls 4 techniques 0\nslot";
        EXPECT_EQ(r.out.compare(at, drawn.size(), drawn), 0) << r.out.substr(at, 60);
    }
    EXPECT_EQ(frames, 4u);
    std::vector<size_t> listings;
    for (size_t at = r.out.find("slot 0 "); at != std::string::npos; at = r.out.find("slot 0 ", at + 1))
        listings.push_back(at);
    ASSERT_EQ(listings.size(), 4u) << r.out;
    // The first frame moved the camera: no slot was handed out.
    EXPECT_EQ(FirstSlots(r.out, listings[0]), "-1 -1 -1 -1 ");
    // Still frames: the four visible patches, nearest first (ties in patch order).
    const std::string settled = FirstSlots(r.out, listings[1]);
    for (const char* patch : {"0 ", "1 ", "2 ", "3 "})
        EXPECT_NE(settled.find(patch), std::string::npos) << settled;
    EXPECT_EQ(r.out.find("slot 4 patch -1", listings[1]) != std::string::npos, true);
    // A new camera: the frame that moves keeps the slots, the still one
    // keeps each patch in the slot it had.
    EXPECT_EQ(FirstSlots(r.out, listings[2]), settled);
    EXPECT_EQ(FirstSlots(r.out, listings[3]), settled);
}

TEST(ZptoolTerrainPaint, BadCommandsFail)
{
    for (const char* command : {"mark 9999 1", "mark 0 256", "markall", "fuzzy maybe", "paint x lo", "paint 0 mid",
                                "texel 128 0", "types", "placestamp 1 0 0", "removestamp -1", "brushset frob x",
                                "cliffset load", "camera 1,2 3,4,5", "frame 0 0.1", "frame 2 -1", "slots 3"})
    {
        const ToolResult r = PaintShell({command});
        EXPECT_NE(r.code, 0) << command;
    }
}

TEST(ZptoolTerrainPaint, CliffSetsSaveAndLoadBack)
{
    TempDir dir;
    const std::string file = dir.File("saved.cliffs");
    // The file service reads inside its folder only: the saved set is read
    // from the folder it was written to.
    const ToolResult r =
        PaintShell({"cliffset save " + file, "program " + dir.Path(), "cliffset load saved.cliffs", "cliffs"});
    ASSERT_EQ(r.code, 0) << r.err;
    const size_t listed = r.out.find("cliff 1 \"bank\" flags 32896");
    EXPECT_EQ(r.out.rfind("cliffset ok 2\ncliffset ok 2\n", 0), 0u) << r.out;
    EXPECT_NE(listed, std::string::npos) << r.out;
}

TEST(ZptoolTerrainPaint, TheSampleDrawsAsItsReferences)
{
    TempDir dir;
    const struct
    {
        const char* name;
        const char* options;
        const char* reference;
    } cases[] = {
        // One frame: the camera has just moved, every patch shows its patch texture.
        {"far", " --camera 0,40,-45,0,0,2 --frames 1", "tile_terrain_160x120.png"},
        // Three frames: the camera is still from the second, the detail
        // textures with their stamps are handed out.
        {"near", " --camera 4,12,-30,4,0,-16 --frames 3", "tile_terrain_near_160x120.png"},
        // The device lost and restored before the frames: textures and
        // programs are made again and repainted.
        {"near_lose", " --camera 4,12,-30,4,0,-16 --frames 3 --lose-device", "tile_terrain_near_160x120.png"},
    };
    for (const auto& c : cases)
    {
        const std::string out = dir.File(std::string(c.name) + ".png");
        const ToolResult r = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/data/" + kTileScene) +
                                                  " --size 160x120 --backend gl --light 0.3,-1,0.4 --program " +
                                                  ShellQuote(SourceDir() + "/data") + " --out " + ShellQuote(out) +
                                                  c.options);
        ASSERT_EQ(r.code, 0) << c.name << r.err;
        EXPECT_NE(r.out.find("draws 4 triangles"), std::string::npos) << r.out;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/terrain/" + c.reference, reference, error)) << error;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << c.name;
        EXPECT_LE(difference, 8) << c.name;
    }
}
