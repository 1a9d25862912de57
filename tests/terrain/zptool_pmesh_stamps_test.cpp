// zptool terrain run with the sculpted terrain's stamp tool, lightmaps and
// editor panel: a stamp placed from the script shows in the picture with its
// lightmap, the lightmap buffer file round-trips, a stamped terrain saves
// and reloads byte for byte, and the panel answers.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kStampSample[] = "/data/Resources/Maps/Terrain/sculpt_small.scene";

std::string ReadStampRunFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A program folder of its own holding the sample data, so that the files
// a script writes beside it can be read back by engine name.
class StampProgram
{
public:
    StampProgram()
    {
        for (const auto& entry : std::filesystem::directory_iterator(SourceDir() + "/data"))
            std::filesystem::create_directory_symlink(entry.path(), dir.File(entry.path().filename().string()));
    }
    ToolResult Run(const std::string& script, const std::string& extra = "") const
    {
        const std::string path = dir.Write("stamp.run", script);
        return RunZptool("terrain", "run " + ShellQuote(path) + " --program " + ShellQuote(dir.Path()) + extra,
                         dir.Path());
    }
    TempDir dir;
};

// Mean brightness (r + g + b) of a window of a picture.
double MeanBrightness(const PngImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1)
{
    double sum = 0.0;
    uint32_t n = 0;
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x)
        {
            const uint8_t* p = &image.rgba[(size_t(y) * image.width + x) * 4];
            sum += p[0] + p[1] + p[2];
            ++n;
        }
    return n ? sum / n : 0.0;
}

// The scene text without its settings line "globals": that line carries
// filler drawn from the shared random generator, which placing stamps
// advances, so it differs between a run that stamped and one that did not.
std::string WithoutGlobalsLine(const std::string& text)
{
    const size_t at = text.find("\tglobals \"");
    if (at == std::string::npos)
        return text;
    const size_t end = text.find('\n', at);
    return text.substr(0, at) + (end == std::string::npos ? "" : text.substr(end + 1));
}

// The lowest of a texel's three colour bytes in a "texel B X Y AARRGGBB" line.
uint32_t DarkestChannel(const std::string& line)
{
    const uint32_t v = uint32_t(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16));
    return std::min({v & 0xFFu, (v >> 8) & 0xFFu, (v >> 16) & 0xFFu});
}

bool AtlasesWritten()
{
    return std::filesystem::exists(SourceDir() + "/data/Resources/Maps/Terrain/rock_h0.raw");
}

} // namespace

TEST(ZptoolPmeshStamps, AStampPlacedByScriptShowsWithItsLightmap)
{
    ASSERT_TRUE(AtlasesWritten()) << "run data/Sources/Terrain/make_stamp_atlases.py";
    StampProgram program;
    // The sample holds the rock stamp on node (1, 1): it is erased (Alt)
    // and placed again under a white lightmap.
    const ToolResult r = program.Run("load " + SourceDir() + kStampSample +
                                         "\n"
                                         "stamp load \"Resources\\Maps\\Terrain\\rock.stamp\"\n"
                                         "lightmap size 32\nlightmap alloc\nlightmap fill 0xFFFFFFFF\nlightmap upload\n"
                                         "tool stamp on\nkey 18 on\nstamptool 16 16\nkey 18 off\n"
                                         "shot before.png 160x120 0,40,-1 0,0,0\n"
                                         "stamptool 16 16\nstampcells 0\n"
                                         "shot after.png 160x120 0,40,-1 0,0,0\n"
                                         "texel 0 511 511\ntexel 3 0 0\ntexel 0 0 0\nvertex 0 0 288\n",
                                     " --backend gl --set gScreenSizeX=160 --set gScreenSizeY=120");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // Codes 9, 5 over 3, 4 around the node; the blocks' corners at the node
    // took the darker middle of the lightmap tiles, the far corner stays white.
    const std::vector<std::string> cells = {"stampcells 0", "9 5", "3 4"};
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.begin() + 9), cells);
    EXPECT_EQ(lines[9], "shot 160x120");
    EXPECT_LT(DarkestChannel(lines[10]), 0xA0u) << lines[10];
    EXPECT_LT(DarkestChannel(lines[11]), 0xA0u) << lines[11];
    EXPECT_GE(DarkestChannel(lines[12]), 0xF0u) << lines[12];
    PngImage before, after;
    std::string error;
    ASSERT_TRUE(ReadPngFile(program.dir.File("before.png"), before, error)) << error;
    ASSERT_TRUE(ReadPngFile(program.dir.File("after.png"), after, error)) << error;
    // The middle of the terrain is darker under the stamp's lightmap.
    const double lit = MeanBrightness(before, 70, 50, 90, 70), stamped = MeanBrightness(after, 70, 50, 90, 70);
    EXPECT_LT(stamped, lit * 0.85) << lit << " " << stamped;
}

TEST(ZptoolPmeshStamps, TheLightmapBufferFileRoundTrips)
{
    StampProgram program;
    program.dir.Write("short.lmb", std::string(20, '\x01'));
    const ToolResult r = program.Run("new pmesh 2 2 4 4 1\nlightmap size 2\nlightmap alloc\n"
                                     "lightmap fill 0xFF102030\nlightmap write lm.lmb\n"
                                     "lightmap fill 0xFF000000\ntexel 3 7 7\n"
                                     "lightmap read lm.lmb\ntexel 3 7 7\n"
                                     "lightmap fill 0xFF000001\nlightmap read short.lmb\ntexel 3 7 7\n"
                                     "lightmap size 4\nlightmap alloc\nlightmap read lm.lmb\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> expected = {
        "lightmap ok",   "lightmap ok",   "lightmap ok",           "lightmap ok",
        "lightmap ok",   "texel 3 7 7 FF000000", "lightmap ok",    "texel 3 7 7 FF102030",
        "lightmap ok",   "lightmap fail", "texel 3 7 7 FF000001",  "lightmap ok",
        "lightmap ok",   "lightmap fail",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
    EXPECT_EQ(ReadStampRunFile(program.dir.File("lm.lmb")).size(), 16u + 4u * 8u * 8u * 4u);
}

// A grid set up from the script has its lightmap textures at once, of
// lightmapSize (32) texels a cell: saving them needs no "lightmap size".
TEST(ZptoolPmeshStamps, ANewGridHasLightmapTexturesToSave)
{
    const struct
    {
        const char* grid;
        uint32_t blocks;
        const char* size;
    } cases[] = {{"new pmesh 2 2 4 4 1", 4, " 128 x 128 "}, {"new pmesh 3 1 8 2 1", 3, " 256 x 64 "}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.grid);
        StampProgram program;
        std::filesystem::create_directory(program.dir.File("maps"));
        const ToolResult r = program.Run(std::string(c.grid) + "\nlightmap save \"maps\\g.lm\"\n");
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<std::string> expected;
        for (uint32_t i = 0; i < c.blocks; ++i)
            expected.push_back("saved maps\\g_000" + std::to_string(i) + ".t");
        expected.push_back("lightmap ok");
        EXPECT_EQ(OutputLines(r.out), expected);
        for (uint32_t i = 0; i < c.blocks; ++i)
        {
            const std::string file = program.dir.File("maps/g_000" + std::to_string(i) + ".t");
            const ToolResult info = RunZptool("texture", "info " + ShellQuote(file));
            ASSERT_EQ(info.code, 0) << file << info.err;
            EXPECT_NE(info.out.find(" format 6 "), std::string::npos) << info.out;
            EXPECT_NE(info.out.find(c.size), std::string::npos) << info.out;
        }
        EXPECT_FALSE(std::filesystem::exists(program.dir.File("maps/g_000" + std::to_string(c.blocks) + ".t")));
    }
}

TEST(ZptoolPmeshStamps, LightmapTexturesAreSavedAndMultiLightmapsCutIntoTiles)
{
    StampProgram program;
    std::filesystem::create_directory(program.dir.File("maps"));
    // A 256 x 256 32-bit TGA: one tile a block of the 2 x 2 grid (tiles of
    // 128 texels hold the eight mip levels the tile textures ask for).
    std::string tga("\0\0\x02\0\0\0\0\0\0\0\0\0\0\x01\0\x01\x20\x28", 18);
    for (int i = 0; i < 256 * 256; ++i)
        tga += std::string("\x10\x20\x30\xff", 4);
    program.dir.Write("lm.tga", tga);
    const ToolResult r = program.Run("new pmesh 2 2 4 4 1\nlightmap size 4\nlightmap alloc\n"
                                     "lightmap fill 0xFF336699\nlightmap upload\nlightmap save \"maps\\a.lm\"\n"
                                     "lightmap multi \"lm.tga\"\nlightmap multi \"lm.png\"\n",
                                     " --backend gl");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> expected = {
        "lightmap ok", "lightmap ok", "lightmap ok", "lightmap ok", "saved maps\\a_0000.t", "saved maps\\a_0001.t",
        "saved maps\\a_0002.t", "saved maps\\a_0003.t", "lightmap ok", "lightmap ok", "lightmap fail",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
    for (const char* file : {"maps/a_0000.t", "maps/a_0003.t", "lm_0.t", "lm_3.t"})
        EXPECT_TRUE(std::filesystem::exists(program.dir.File(file))) << file;
}

TEST(ZptoolPmeshStamps, AStampPlacedErasedAndSavedReloadsByteForByte)
{
    ASSERT_TRUE(AtlasesWritten()) << "run data/Sources/Terrain/make_stamp_atlases.py";
    StampProgram program;
    const ToolResult edit = program.Run("load " + SourceDir() + kStampSample +
                                        "\n"
                                        "stamp load \"Resources\\Maps\\Terrain\\ridge.stamp\"\n"
                                        "stamptool 32 32\nkey 18 on\nstamptool 16 16\nkey 18 off\n"
                                        "stamptool 0 16\nnodelayer 16\nsave a.scene\n");
    ASSERT_EQ(edit.code, 0) << edit.err;
    const std::vector<std::string> nodes = {"nodelayer 16", "255 255 255", "1 255 255", "255 255 1"};
    const std::vector<std::string> lines = OutputLines(edit.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()), nodes);
    const std::string saved = ReadStampRunFile(program.dir.File("a.scene"));
    ASSERT_FALSE(saved.empty());
    EXPECT_NE(saved, ReadStampRunFile(SourceDir() + kStampSample));
    // The reloaded stamp knows the tiles its cells hold: placing it again on
    // a node it holds changes nothing.
    const ToolResult again = program.Run("load a.scene\nstampcells 1\nstamptool 0 16\nsave b.scene\n");
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(OutputLines(again.out), (std::vector<std::string>{"stampcells 1", "5 255", "4 9"}));
    const std::string reloaded = ReadStampRunFile(program.dir.File("b.scene"));
    ASSERT_EQ(reloaded.size(), saved.size());
    EXPECT_TRUE(WithoutGlobalsLine(reloaded) == WithoutGlobalsLine(saved));
}

TEST(ZptoolPmeshStamps, ThePanelAnswersFromTheScript)
{
    StampProgram program;
    const ToolResult r = program.Run("load " + SourceDir() + kStampSample +
                                     "\n"
                                     "panel fill\n"
                                     "panel event 61 7012 0\n"
                                     "panel event 2 70001 0\n"
                                     "panel event 15 7029 0 \"\"\n"
                                     "panel event 15 7033 0 \"4\"\n"
                                     "panel fill\n"
                                     "panel event 2 7068 1\n"
                                     "ray -10.5,10,-12.5 -10.5,0,-12.5\n"
                                     "panel readout\n"
                                     "new pmesh 1 1 4 4 1\n"
                                     "panel event 2 7050 0\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string out = r.out;
    for (const char* line : {"control 7001 text \"2\"\n", "control 7009 check 1\n", "control 7063 list 5 selected",
                             "window shelf \"Brushes\" 312 100 132 36\n",
                             "item 70002 \"Resources\\Textures\\Terrain\\rock.tga\"\n",
                             "control 7012 text \"Resources\\Textures\\Terrain\\flowers.tga\"\n",
                             "file request 7054\n", "control 7033 text \"4\"\n", "control 7029 text \"16\"\n",
                             // Cell (5, 3) of the sample's 32 x 32 cells.
                             "readout \"101\"\ncontrol 7069 text \"101\"\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST(ZptoolPmeshStamps, RawHeightmapsImportRegridAndQueries)
{
    StampProgram program;
    // 3 x 2 values: 65535 and 0 in turn.
    program.dir.Write("h.raw", std::string("\xff\xff\x00\x00\xff\xff\x00\x00\xff\xff\x00\x00", 12));
    program.dir.Write("short.raw", std::string("\xff\xff\x00", 3));
    const ToolResult r = program.Run("new pmesh 2 1 4 4 1\nraw16 h.raw 3 2\nraw16 short.raw 1 2\nraw16 none.raw 1 1\n"
                                     "stampsize 3 2\nimportraw h.raw 4\nvertex 0 0 0\nvertex 1 0 24\n"
                                     "importraw none.raw 4\ngridsize\ncellinfo 5\nwater\n"
                                     "regrid 2 1 8 4 1\ngrid\nregrid 1 1 8 4 2\ngrid\nvertex 0 0 44\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> expected = {
        "raw16 3 2 65535 0 65535 0 65535 0",
        "raw16 fail",
        "raw16 fail",
        "importraw ok",
        // Grid point (0, 0) reads value (0, 0) = 65535: up by half the scale;
        // the last point of block 1 reads (2, 1) = 0: down by half.
        "vertex 0 0 0 pos -4 2 -2 normal 0 1 0 uv 0 0 paint 0",
        "vertex 1 0 24 pos 4 -2 2 normal 0 1 0 uv 0.5 0.5 paint 0",
        "importraw fail",
        "gridsize 8 4",
        "cellinfo masked 1 centre 1.5 0 -1.5 paint 0",
        // The scenery's water class makes the water and builds it.
        "water ok",
        // Another total cell count changes nothing; one block of 8 x 4 keeps
        // every point.
        "grid blocks 2 1 cells 4 4 size 1 levels 1 current 0 box -4 -2 -2 4 2 2",
        "grid blocks 1 1 cells 8 4 size 2 levels 1 current 0 box -4 -2 -2 4 2 2",
        "vertex 0 0 44 pos 4 -2 2 normal 0 1 0 uv 1 0.5 paint 0",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}

TEST(ZptoolPmeshStamps, AColourMapPaintsTheTextureOfTheNearestMaskColour)
{
    StampProgram program;
    // 2 x 2 texels, grey (the sample's rock.tga, texture 2, has mask
    // 0xFF808080) in the left column and green in the right.
    std::string tga("\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x20\x28", 18);
    for (int i = 0; i < 2; ++i)
        tga += std::string("\x80\x80\x80\xff\x10\x90\x10\xff", 8);
    program.dir.Write("cm.tga", tga);
    const ToolResult r = program.Run("load " + SourceDir() + kStampSample +
                                     "\ncolourmap cm.tga\nvertex 0 0 0\nvertex 1 0 16\ncolourmap none.tga\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> expected = {
        "colourmap ok",
        "vertex 0 0 0 pos -16 0 -16 normal 0 1 0 uv 0 0 paint 2",
        "vertex 1 0 16 pos 16 0 -16 normal 0 1 0 uv 2 0 paint 2",
        "colourmap fail",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}
