// zptool terrain over the sample tile terrain: the listing builds the
// sample scene byte for byte, the scene round-trips and prints its listing
// back, and the shell answers heights, cells, paths, zones, patches and walls.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string kListing = "data/Sources/Terrain/tile_small.scene.txt";
const std::string kScene = "data/Resources/Maps/Terrain/tile_small.scene";

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The listing's lines without comments and blank lines.
std::string ListingLines(const std::string& text)
{
    std::istringstream in(text);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#')
            out += line + "\n";
    return out;
}

std::string RunShell(const std::vector<std::string>& commands, int* code = nullptr)
{
    std::string args = ShellQuote("load " + SourceDir() + "/" + kScene);
    for (const std::string& c : commands)
        args += " " + ShellQuote(c);
    const ToolResult r = RunZptool("terrain run", args);
    if (code)
        *code = r.code;
    return r.out;
}

} // namespace

TEST(ZptoolTerrainTile, TheListingBuildsTheSampleByteForByte)
{
    TempDir dir;
    const std::string out = dir.Path() + "/tile_small.scene";
    const ToolResult r = RunZptool("terrain build", ShellQuote(out) + " " + ShellQuote(SourceDir() + "/" + kListing));
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string built = ReadAll(out);
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(built == ReadAll(SourceDir() + "/" + kScene)) << "the sample scene is out of date";
}

TEST(ZptoolTerrainTile, TheSampleRoundTripsAndPrintsItsListing)
{
    TempDir dir;
    const std::string again = dir.Path() + "/again.scene";
    const ToolResult saved = RunZptool(
        "terrain run", ShellQuote("load " + SourceDir() + "/" + kScene) + " " + ShellQuote("save " + again));
    ASSERT_EQ(saved.code, 0) << saved.err;
    EXPECT_TRUE(ReadAll(again) == ReadAll(SourceDir() + "/" + kScene));
    const ToolResult dump = RunZptool("terrain dump", ShellQuote(SourceDir() + "/" + kScene));
    ASSERT_EQ(dump.code, 0) << dump.err;
    EXPECT_EQ(dump.out, ListingLines(ReadAll(SourceDir() + "/" + kListing)));
}

TEST(ZptoolTerrainTile, TheShellAnswersFromTheSample)
{
    struct Case
    {
        std::vector<std::string> commands;
        std::string out;
    } cases[] = {
        {{"size"}, "size 32 32 cell 2 zones 2 2 patches 2 2\n"},
        {{"radius"}, "radius 64\n"},
        {{"height -12 -10"}, "height 4\n"},
        {{"height 0 0"}, "height 0.5\n"},
        {{"height 40 0"}, "height 0\n"},
        {{"cellat 0 0"}, "cell 528\n"},
        {{"cellat -33 0"}, "cell 512\n"},
        {{"cellat -34.5 0"}, "cell -1\n"},
        {{"path 0 0 5 3"}, "path 1 2 35 68 101\n"},
        {{"block 33", "block 34", "block 35", "path 0 0 5 3"}, "path 32 65 66 67 68 101\n"},
        {{"block 101", "path 0 0 5 3"}, "path none\n"},
        {{"wire 0"}, "wire 0 bytes 18496 segments 544\n"},
        {{"zone 3"}, "zone 3 at 1 1 cells 16 16\n"},
        {{"new terrain 48 48", "patch 4", "patch 0"},
         "patch 4 rects 1 triangles 2 vertices 4 empty 0\npatch 0 rects 32 triangles 64 vertices 128 empty 0\n"},
        {{"walls on"}, "walls vertices 768 triangles 512\n"},
        {{"walls off"}, "walls vertices 0 triangles 0\n"},
        {{"wallvertex 5"}, "wallvertex 5 pos -30 0 -32 uv 0.0625 0\n"},
        {{"collision"}, "collision 4\n"},
        {{"nodeheight 0 3", "apply", "height -32 -32"}, "height 3\n"},
        {{"new terrain 20 20 2", "size"}, "size 16 16 cell 2 zones 1 1 patches 1 1\n"},
        {{"grid 1 48 33", "size"}, "size 48 32 cell 1 zones 3 2 patches 3 2\n"},
        {{"new terrain 16 16", "walls on", "sample"}, "walls vertices 384 triangles 256\n"},
    };
    for (const Case& c : cases)
    {
        int code = -1;
        EXPECT_EQ(RunShell(c.commands, &code), c.out) << c.commands.back();
        EXPECT_EQ(code, 0) << c.commands.back();
    }
}

TEST(ZptoolTerrainTile, SamplingAnEmptyOctreeShowsTheMessage)
{
    // A zero-sized grid holds one node and no ground to hit.
    const ToolResult r = RunZptool("terrain run", ShellQuote("grid 1 0 0") + " sample");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "message \"Done but with Errors\" \"[1] ray(s) missing surface\"\n");
}

TEST(ZptoolTerrainTile, BadCommandsFail)
{
    for (const char* command : {"wire 4", "patch 4", "zone -1", "block 1024", "wallvertex 768", "frobnicate"})
    {
        int code = 0;
        RunShell({command}, &code);
        EXPECT_NE(code, 0) << command;
    }
    TempDir dir;
    std::ofstream(dir.Path() + "/bad.txt") << "terrain \"x\"\nheight 1 1 2\n";
    const ToolResult r = RunZptool("terrain build", ShellQuote(dir.Path() + "/out.scene") + " " +
                                                        ShellQuote(dir.Path() + "/bad.txt"));
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("the size comes first"), std::string::npos) << r.err;
}

// A run script goes to the terrain its first line makes or loads: the tile
// terrain's lines from a file answer as they do from the command line, and a
// sculpted terrain's script is not taken for one.
TEST(ZptoolTerrainTile, ScriptFilesGoToTheTerrainTheyStartWith)
{
    TempDir dir;
    const std::string tile = dir.Path() + "/tile.run";
    std::ofstream(tile) << "# a fresh grid\nnew terrain 32 16 2\nsize\n";
    const ToolResult fromFile = RunZptool("terrain run", ShellQuote(tile));
    ASSERT_EQ(fromFile.code, 0) << fromFile.err;
    const ToolResult fromArgs = RunZptool("terrain run", ShellQuote("new terrain 32 16 2") + " size");
    ASSERT_EQ(fromArgs.code, 0) << fromArgs.err;
    EXPECT_EQ(fromFile.out, fromArgs.out);
    EXPECT_EQ(fromFile.out.rfind("size 32 16 cell 2 ", 0), 0u) << fromFile.out;

    const std::string loaded = dir.Path() + "/load.run";
    std::ofstream(loaded) << "load " << SourceDir() << "/" << kScene << "\nsize\n";
    const ToolResult fromLoad = RunZptool("terrain run", ShellQuote(loaded));
    ASSERT_EQ(fromLoad.code, 0) << fromLoad.err;
    EXPECT_EQ(fromLoad.out, "size 32 32 cell 2 zones 2 2 patches 2 2\n");

    const std::string sculpted = dir.Path() + "/pmesh.run";
    std::ofstream(sculpted) << "new pmesh 1 1 4 4 1\ngrid\n";
    const ToolResult pmesh = RunZptool("terrain run", ShellQuote(sculpted), SourceDir());
    ASSERT_EQ(pmesh.code, 0) << pmesh.err;
    EXPECT_EQ(pmesh.out.rfind("grid blocks 1 1 cells 4 4 ", 0), 0u) << pmesh.out;
}

// The run's options do not choose the terrain: a tile terrain script, or the
// tile terrain's commands, go to the tile terrain with any of them and answer
// as without, and --program is where the loaded scene's set files are found.
TEST(ZptoolTerrainTile, ScriptsGoToTheirTerrainWhateverTheOptions)
{
    TempDir dir;
    const std::string fresh = dir.Path() + "/fresh.run";
    std::ofstream(fresh) << "new terrain 32 16 2\nsize\n";
    const std::string loaded = dir.Path() + "/load.run";
    std::ofstream(loaded) << "load " << SourceDir() << "/" << kScene << "\nsize\nheight 3 3\n";
    // Lines that set up the tile run alone may come first.
    const std::string setUp = dir.Path() + "/setup.run";
    std::ofstream(setUp) << "program \"" << SourceDir() << "/data\"\nbackend null 64x48\nnew terrain 32 16 2\nsize\n";
    const std::string freshOut = "size 32 16 cell 2 zones 2 1 patches 2 1\n";
    const std::string loadedOut = "size 32 32 cell 2 zones 2 2 patches 2 2\nheight 0.25\n";
    const std::string program = " --program " + SampleProgram();
    const struct
    {
        std::string args;
        std::string out;
    } cases[] = {
        {ShellQuote(fresh), freshOut},
        {ShellQuote(fresh) + program, freshOut},
        {ShellQuote(fresh) + " --backend null", freshOut},
        {ShellQuote(fresh) + " --set gScreenSizeX=64", freshOut},
        {ShellQuote(loaded), loadedOut},
        {ShellQuote(loaded) + program, loadedOut},
        {ShellQuote(loaded) + " --backend null --set gScreenSizeY=48" + program, loadedOut},
        {ShellQuote(setUp), freshOut},
        {ShellQuote(setUp) + " --backend null", freshOut},
        {ShellQuote("new terrain 32 16 2") + " size" + program, freshOut},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args);
        const ToolResult r = RunZptool("terrain run", c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << r.err;
        EXPECT_EQ(r.err.find("unknown line"), std::string::npos) << r.err;
        // The sample's set files lie in the program folder, not in the one
        // zptool runs in.
        if (c.args.rfind(ShellQuote(loaded), 0) == 0)
        {
            EXPECT_EQ(r.err.find("terrain set file not read") == std::string::npos,
                      c.args.find("--program") != std::string::npos)
                << r.err;
        }
    }
}
