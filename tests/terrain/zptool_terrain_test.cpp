// zptool terrain: the sample scene dumped and built back byte for byte, the
// listing's bad lines, and the run lines answering from the shell.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kSample[] = "/data/Resources/Maps/Terrain/sculpt_small.scene";

// Reads in binary, so line ends come back as stored; the macro file check below looks for "\r\n".
// A file that can't be opened gives an empty string, not an error, so a caller comparing two files
// has to check that one of them is not empty.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// program goes into the command line unquoted, so a caller passing a path of its own must quote it
// first. Each call writes script.run anew, replacing the one before.
ToolResult RunScript(const TempDir& dir, const std::string& script, const std::string& program = SampleProgram())
{
    const std::string path = dir.Write("script.run", script);
    return RunZptool("terrain", "run " + ShellQuote(path) + " --program " + program, dir.Path());
}

} // namespace

// Goes from the scene to its listing and back to a scene, then compares bytes, so anything the
// listing leaves out or rounds shows up as a difference.
TEST(ZptoolTerrain, SampleDumpsAndBuildsBackByteForByte)
{
    TempDir dir;
    const std::string sample = SourceDir() + kSample;
    const ToolResult dump = RunZptool("terrain", "dump " + ShellQuote(sample) + " --program " + SampleProgram());
    ASSERT_EQ(dump.code, 0) << dump.err;
    // rfind from position 0 can only match at the start, so this checks that the dump begins with
    // these three lines.
    EXPECT_EQ(dump.out.rfind("terrain pmesh\nname \"sculpt_small\"\ngrid 2 2 16 16 1 levels 2 current 0\n", 0), 0u);
    const std::string listing = dir.Write("dump.txt", dump.out);
    const ToolResult built = RunZptool("terrain", "build " + ShellQuote(dir.File("again.scene")) + " " +
                                                      ShellQuote(listing) + " --program " + SampleProgram());
    ASSERT_EQ(built.code, 0) << built.err;
    const std::string original = Slurp(sample);
    ASSERT_FALSE(original.empty());
    EXPECT_TRUE(Slurp(dir.File("again.scene")) == original);
    // The committed listing builds the committed scene.
    const ToolResult fromSource =
        RunZptool("terrain", "build " + ShellQuote(dir.File("source.scene")) + " " +
                                 ShellQuote(SourceDir() + "/data/Sources/Terrain/sculpt_small.scene.txt") +
                                 " --program " + SampleProgram());
    ASSERT_EQ(fromSource.code, 0) << fromSource.err;
    EXPECT_TRUE(Slurp(dir.File("source.scene")) == original);
}

// The number in brackets is the listing's line, counted from 1. The bad values lie just past the
// range: a block of 4 by 4 cells has 25 vertices, 0 to 24, so vertex 25 is the first that does not
// exist, and two levels allow current 0 or 1 but not 2.
TEST(ZptoolTerrain, BadListingLinesAreNamed)
{
    TempDir dir;
    const struct
    {
        const char* listing;
        const char* message;
    } cases[] = {
        {"terrain pmesh\ngrid 1 1 4 4 1 levels 1 current 0\nvertex 0 0 25 1 2 3\n", "(3): bad line \"vertex\""},
        {"terrain pmesh\ngrid 1 1 4 4 1 levels 2 current 2\n", "(2): bad line \"grid\""},
        {"terrain pmesh\nnodelayer 0\n", "(2): bad line \"nodelayer\""},
        {"terrain pmesh\nstamp \"none.stamp\" deform 1\n", "(2): bad line \"stamp\""},
        {"terrain tiles\n", "no terrain kind \"tiles\""},
        {"grid 1 1 4 4 1 levels 1 current 0\n", "does not start with \"terrain KIND\""},
    };
    for (const auto& c : cases)
    {
        const std::string listing = dir.Write("bad.txt", c.listing);
        const ToolResult r = RunZptool("terrain", "build " + ShellQuote(dir.File("bad.scene")) + " " +
                                                      ShellQuote(listing) + " --program " + SampleProgram());
        EXPECT_NE(r.code, 0) << c.listing;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.listing << r.err;
    }
}

// The numbers follow from the grid. A block of 16 by 16 cells has 17 * 17 = 289 vertices and 2 *
// 16 * 16 = 512 triangles. Vertex 144 is 8 * 17 + 8, so it lies 8 cells in from -16 both ways, at
// -8.
TEST(ZptoolTerrain, QueriesAnswerFromTheShell)
{
    TempDir dir;
    const ToolResult r = RunScript(dir, "load " + SourceDir() + kSample +
                                            "\ngrid\nblock 0\ntri 0 1\nvertex 0 0 144\neffective 1 0 144\n"
                                            "ray -7.5,20,-7.5 -7.5,-20,-7.5\npickcell\nsetlevel 1 normals\npickcell\n"
                                            "ray 30,20,30 30,-20,30\npickcell\ntextures\nstamps\n");
    ASSERT_EQ(r.code, 0) << r.err;
    // pickcell counts cells across the whole mesh, 32 to a row: the ray at -7.5 falls in column 8
    // and row 8, and 8 * 32 + 8 = 264. The ray at 30 misses the box, which ends at 16, and gives
    // -1. The lines are compared as text, so the tiny rounding residue in the normal counts too.
    const std::vector<std::string> expected = {
        "grid blocks 2 2 cells 16 16 size 1 levels 2 current 0 box -16 -2.5 -16 16 4 16",
        "block 0 level 0 vertices 289 triangles 512",
        "tri 1 1 17 18",
        "vertex 0 0 144 pos -8 4 -8 normal 0 1 -4.86291e-09 uv 1 1 paint 1",
        "effective 2",
        // The hill's top is 4 high at (-8, -8); a level-1 hit still names
        // the level-0 cell under it.
        "pickcell 264 point -7.5 3.8019 -7.5",
        "pickcell 264 point -7.5 3.80358 -7.5",
        "pickcell -1",
        "texture 0 \"Resources\\Textures\\Terrain\\grass.tga\" mask none lock 0 set 0",
        "texture 1 \"Resources\\Textures\\Terrain\\flowers.tga\" mask none lock 1 set 0",
        "texture 2 \"Resources\\Textures\\Terrain\\rock.tga\" mask 0xFF808080 lock 0 set -1",
        "stamp 0 \"Resources\\Maps\\Terrain\\rock.stamp\" block 16 height 12.5 zero 0.25 variants 2 materials 3 "
        "deform 257",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}

// The temporary directory serves as the program directory here, so the side files are written and
// found inside it and the sample data stays untouched.
TEST(ZptoolTerrain, EditsLevelsAndSideFilesFromTheShell)
{
    TempDir dir;
    dir.Write("Stamps/rock.stamp", "name \"Rock\";\nblocksize 8;\n");
    // The second texture and the second stamp repeat the first in another letter case. Neither may
    // be added again: the listing ends with one a.tga, and the stamp count stays 1.
    const ToolResult r = RunScript(dir,
                                   "new pmesh 1 1 2 2 1\naddlevel\nraise 0 0 0 1\nvertex 0 1 1\nsetlevel 1\n"
                                   "vertex 0 1 1\nremovelevel\ngrid\naddtexture a.tga\naddtexture A.TGA\ntextures\n"
                                   "macro new m\nmacro image b.tga\nmacro paint 1 1 2 1\nmacros save hills\n"
                                   "macros load hills.pmm append\ntexsets save sets\ntexsets load sets.pmt\n"
                                   "stamp load Stamps\\rock.stamp\nstamp load STAMPS\\ROCK.stamp\nstamps\n",
                                   ShellQuote(dir.Path()));
    ASSERT_EQ(r.code, 0) << r.err;
    // The vertex lines name block, level and vertex. Raising the level 0 corner by 1 leaves level
    // 1 flat until it is made current; its vertex 1 lies halfway between the raised corner and a
    // flat one and so comes to 0.5. After removelevel the box is still 1 high, because the raise
    // was made on level 0. The stamp file sets just a name and a block size, so the other stamp
    // values are defaults.
    const std::vector<std::string> expected = {
        "vertex 0 1 1 pos -0.5 0 -1 normal 0 1 0 uv 0.0625 0 paint 0",
        // Taking level 1 carries the raise up and recomputes its normals.
        "vertex 0 1 1 pos -0.5 0.5 -1 normal 0.552218 0.702139 0.449507 uv 0.0625 0 paint 0",
        "grid blocks 1 1 cells 2 2 size 1 levels 1 current 0 box -1 0 -1 1 1 1",
        "texture 0 \"checker\" mask none lock 0 set -1",
        "texture 1 \"a.tga\" mask none lock 0 set -1",
        "macros 2",
        "texsets 2",
        "stamps 1 current 0",
        "stamps 1 current 0",
        "stamp 0 \"Stamps\\rock.stamp\" block 8 height 20 zero 0 variants 0 materials 0 deform 256",
    };
    const std::vector<std::string> lines = OutputLines(r.out);
    EXPECT_EQ(lines, expected);
    // The saved macro has 2 steps, the image and the paint given by the script. The line ends are
    // checked as stored bytes.
    EXPECT_NE(Slurp(dir.File("hills.pmm")).find("\tmacros \"m\",2\r\n@ "), std::string::npos);
}

// The two failures are told apart by their text: a known line that needs a terrain, and a line
// whose first word is unknown. In the second script "new pmesh" succeeds, so the number reported
// is 2.
TEST(ZptoolTerrain, RunLinesWithoutATerrainFail)
{
    TempDir dir;
    const ToolResult r = RunScript(dir, "grid\n");
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("line 1: no sculpted terrain"), std::string::npos) << r.err;
    const ToolResult unknown = RunScript(dir, "new pmesh\nfly 3\n");
    EXPECT_NE(unknown.code, 0);
    EXPECT_NE(unknown.err.find("(2): unknown line \"fly\""), std::string::npos) << unknown.err;
}
