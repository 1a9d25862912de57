/*
 * Runs the command-line tool as a child process with "hex" arguments and compares its exit code,
 * standard output and error text with expected values. Graph commands read fixture files, and for
 * some of them the same graph is also built in memory, so the printed answer can be held against
 * the library's own. Bad graph files, arguments and scripts must end with code 1. The config and
 * run commands work on a sample program directory, except where a test builds a sparse one to see
 * which textures are reported missing. Output is compared line by line, so a change in wording,
 * order or number format shows up here.
 */
#include "hexmap/zp_hexgraph.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include <string>
#include <vector>

namespace {
// Returns the fixture's full path already quoted for the shell, so callers can paste it straight
// into an argument string.
std::string QuotedFixture(const char* name)
{
    return ShellQuote(SourceDir() + "/tests/data/hex/" + name);
}

// small.graph as the library builds it.
void BuildSmall(HexGraph& g)
{
    // The grid comes first because the cell data is sized from it, and the writes below address
    // cells by index. With 6 columns and 5 rows the cells run from 0 to 29. These values must stay
    // in step with the fixture file: the fill, radius and reach tests compare answers from both.
    g.grid.Init({6, 5, 2.0f});
    g.SizeToGrid();
    g.AddCellFlags(14, 0x1);
    g.AddCellFlags(15, 0x2);
    g.SetCellCost(8, 5);
    g.AddCellFlags(20, 0x1000);
    g.AddCellFlags(21, 0x1000);
}

// Puts one space before each number and none at the end, matching the tool's lines exactly. An
// empty list gives the label alone.
std::string Join(const char* label, const CDynamicArray<uint32_t>& cells)
{
    std::string out = label;
    for (uint32_t c : cells)
        out += " " + std::to_string(c);
    return out;
}
} // namespace

// Each case is one run of the tool. For paths, a bare "path" is a route with no steps (6 to 6),
// while "path none" means no route; both exit with 0. A forward path leaves out its start, but the
// reversed one lists the target first and ends with the start: 13 20 15 from cell 7 becomes 15 20
// 13 7. The "ends" line gives the flags of start and target after the search.
TEST(ZptoolHex, AnswersOnGraphFiles)
{
    struct Case
    {
        // Everything after the "hex" word, with file names already quoted.
        std::string args;
        // The whole expected output, not a part of it: an extra line fails the case too.
        std::vector<std::string> lines;
    };
    // Cells are numbered row by row, so in the small graph cell 7 is row 1, column 1. Columns lie
    // 3 units apart and rows about 3.464, with odd columns pushed half a row further: cell 7 has
    // its centre at 3 and 3.464 + 1.732 = 5.196. A direction is a position in the neighbour list,
    // so 8, last of the six around 7, is direction 5.
    const std::string small = QuotedFixture("small.graph"), water = QuotedFixture("water.graph");
    // Several cases sit on a limit. The line from 7 asks for five steps but ends at 25, in the
    // last row. Going round blocked cells 1 and 7 from 0 to 2 takes six steps, so 6 finds the
    // route and 5 gives none. With legs of 2, the way from 0 to 4 stops at 8, two cells from each.
    // Reach from 14 leaves out 15, which is flagged 0x2, and 8, which has the extra cost. Points
    // that are not a number or far outside give -1.
    const Case cases[] = {
        {"cell " + small + " 0 0", {"cell 0 0"}},
        {"cell " + small + " 3 5.196", {"cell 7 7"}},
        {"cell " + small + " nan 1", {"cell -1 -1"}},
        {"cell " + small + " 1e30 0", {"cell -1 -1"}},
        {"center " + small + " 7", {"center 3.000000 0.000000 5.196152"}},
        {"neighbours " + small + " 7", {"neighbours 14 13 12 6 1 8"}},
        {"neighbours " + small + " 0", {"neighbours 1 6 -1 -1 -1 -1"}},
        {"direction " + small + " 7 8", {"direction 5 adjacent 1"}},
        {"direction " + small + " 7 9", {"direction -1 adjacent 0"}},
        {"bounds " + small, {"bounds -2.000000 0.000000 -1.732051 17.000000 0.000000 17.320507"}},
        {"radius " + small + " 0 1", {"radius 3 0 1 6"}},
        {"within " + small + " 7 19 2", {"within 1 connected 1"}},
        {"within " + small + " 7 19 1", {"within 0 connected 0"}},
        {"line " + small + " 7 1 5", {"line 13 19 25"}},
        {"region " + small + " 14 1 --blocked 14,13", {"region 15:1 20:1 7:1 8:1 9:1"}},
        {"region " + small + " 14 1 --blocked none", {"region"}},
        {"mark " + small + " 0 --set 1,6,7,12,18,19,24,25", {"marked 0 1 6 7 12 18 19 24 25"}},
        {"area-path " + small + " 0 2 6 --blocked 1,7", {"area-path 6 12 13 14 8 2"}},
        {"area-path " + small + " 0 2 5 --blocked 1,7", {"area-path none"}},
        {"area-path " + small + " 0 4 10 --legs 2 --stop none", {"area-path none"}},
        {"area-path " + small + " 0 4 10 --legs 2", {"area-path 8 4"}},
        {"reach " + small + " 14 2", {"reach 14 20 13 7 9"}},
        {"blocked " + small, {"blocked 14 15"}},
        {"blocked " + small + " --flags 0x1010", {"blocked 14 20 21"}},
        // The occupied target needs query flag 0x8; its flags are back after.
        {"path " + small + " 7 15", {"path none", "ends 0x0 0x2"}},
        {"path " + small + " 7 15 --flags 0x8", {"path 13 20 15", "ends 0x0 0x2"}},
        {"path " + small + " 7 15 --flags 0x8 --reverse", {"path 15 20 13 7", "ends 0x0 0x2"}},
        // The water rows are entered and left at the moorages only.
        {"path " + water + " 6 21", {"path 7 12 17 22 21", "ends 0x0 0x0"}},
        {"path " + water + " 6 6", {"path", "ends 0x0 0x0"}},
        // The start is never entered; a blocked target only with 0x2.
        {"path " + water + " 1 6", {"path 6", "ends 0x1 0x0"}},
        {"path " + water + " 6 1", {"path none", "ends 0x0 0x1"}},
        {"path " + water + " 6 1 --flags 0x2", {"path 1", "ends 0x0 0x1"}},
    };
    for (const Case& c : cases)
    {
        // The arguments are streamed into both checks below, since the loop would otherwise not
        // tell which case failed.
        ToolResult r = RunZptool("hex", c.args);
        EXPECT_EQ(r.code, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(OutputLines(r.out), c.lines) << c.args;
    }
}

// The fill prints the library's own fill: found, largest, then the reached
// list in its order with each cell's distance.
TEST(ZptoolHex, FillPrintsTheReachedListInOrder)
{
    // The four arrays are read with one index: entry i of each describes the same run, as text for
    // the tool and as numbers for the library. A new run needs an entry in all four and a higher
    // loop bound.
    const char* options[] = {"", " --limit 3", " --target 9", " --target 9 --limit 2", " --flags 0x10"};
    const uint32_t targets[] = {HEX_NO_CELL, HEX_NO_CELL, 9, 9, HEX_NO_CELL};
    const uint32_t limits[] = {HEX_NO_LIMIT, 3, HEX_NO_LIMIT, 2, HEX_NO_LIMIT};
    const uint32_t queries[] = {0, 0, 0, 0, 0x10};
    for (int i = 0; i < 5; ++i)
    {
        // A new graph for each run, because the fill leaves its reached list, distances and found
        // mark in the graph object.
        HexGraph g;
        BuildSmall(g);
        ASSERT_TRUE(g.FloodFill(7, targets[i], limits[i], queries[i]));
        std::string reached = "reached";
        for (uint32_t c : g.reached)
            reached += " " + std::to_string(c) + ":" + std::to_string(g.GetDistance(c));
        // The tool prints the found mark as 1 or 0, so the bool is turned into a digit before
        // joining.
        const std::string head =
            "fill found " + std::to_string(g.found ? 1 : 0) + " largest " + std::to_string(g.largestDistance);
        ToolResult r = RunZptool("hex", "fill " + QuotedFixture("small.graph") + " 7" + options[i]);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{head, reached})) << options[i];
    }
    // The cost of cell 8 shows in its distance.
    ToolResult r = RunZptool("hex", "fill " + QuotedFixture("small.graph") + " 7");
    // One step from 7 to 8 plus the cost of 5 makes 6. The space in front keeps cell 18 or 28 from
    // matching, and the one behind keeps out distances such as 60; it also needs another cell to
    // follow 8 in the list.
    EXPECT_NE(r.out.find(" 8:6 "), std::string::npos) << r.out;
}

TEST(ZptoolHex, RadiusAndReachAgreeWithTheLibrary)
{
    HexGraph g;
    BuildSmall(g);
    CDynamicArray<uint32_t> radius;
    // The library takes the radius first and the cell second, while the command takes the cell
    // first: both mean radius 2 around cell 15.
    uint32_t count = g.grid.CollectCellsInRadius(2, 15, radius);
    ToolResult r = RunZptool("hex", "radius " + QuotedFixture("small.graph") + " 15 2");
    EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{Join(("radius " + std::to_string(count)).c_str(), radius)});
    CDynamicArray<uint32_t> reach;
    // Here the order is query flags, limit, start, against start and limit on the command line.
    // The flags are given there as decimal 16, so the test also covers a value without the 0x
    // prefix.
    g.GetReachableCells(0x10, 3, 9, reach);
    r = RunZptool("hex", "reach " + QuotedFixture("small.graph") + " 9 3 --flags 16");
    EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{Join("reach", reach)});
}

TEST(ZptoolHex, BadGraphFilesExitOneNamingTheLine)
{
    struct Case
    {
        const char* text;
        // Looked up as a part of the error text, because the temporary path printed before it
        // differs between runs.
        const char* message;
    };
    const Case cases[] = {
        {"grid 3 3 1\nflags 1 9\n", ":2: cell beyond the grid: 'flags 1 9'"},
        {"grid 3 3 1\ncost 0x1 0 4294967296\n", ":2: bad cell"},
        {"grid 3 3 1\n\nwall 1 2\n", ":3: unknown line: 'wall 1 2'"},
        {"# comment\ngrid 65536 65536 1\n", ":2: the cell count does not fit 32 bits"},
        {"grid 3 3 1\ngrid 3 3 1\n", ":2: a second grid line"},
        {"flags 1 0\n", ":1: the file must begin with 'grid W H SIZE'"},
        {"grid 0 3 1\n", ":1: bad grid"},
        {"grid 3 3 nan\n", ":1: bad grid"},
        {"grid 3 3 1\nflags 0x100000000 1\n", ":2: expected 'flags|cost VALUE CELL...'"},
        {"grid 3 3 1\nborder 1\n", ":2: expected 'border N VALUE'"},
        {"", "no 'grid W H SIZE' line"},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        std::string path = dir.Write("bad.graph", c.text);
        ToolResult r = RunZptool("hex", "bounds " + ShellQuote(path));
        EXPECT_EQ(r.code, 1) << c.text;
        // A rejected file must leave standard output empty, so a caller never takes half an answer
        // for a result.
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Checks the exit code alone, not the message. The small graph ends at cell 29, so 30 is the first
// number out of range, whether it is given as a cell, in a blocked list or as a target. Other
// cases leave a gap in a list, give an option to a command that does not take it, or put a letter
// where a cell belongs.
TEST(ZptoolHex, BadArgumentsExitOne)
{
    const std::string small = QuotedFixture("small.graph");
    const std::string cases[] = {
        "",
        "bounds",
        "spin " + small,
        "center " + small + " 30",
        "region " + small + " 0 2 --blocked 1,30",
        "region " + small + " 0 2 --blocked 1,,2",
        "path " + small + " 0 2 --limit 3",
        "area-path " + small + " 0 2 4 --stop 1",
        "fill " + small + " 30",
        "fill " + small + " 0 --target 30",
        "path " + small + " 0 x",
    };
    for (const std::string& args : cases)
        EXPECT_EQ(RunZptool("hex", args).code, 1) << args;
}

TEST(ZptoolHex, ConfigShowsTheSampleFile)
{
    ToolResult r = RunZptool("hex", "config --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // Searching backwards from position 0 can match at the start of a line and nowhere else. Many
    // of the texts below end with a space so that a number must end there: "flags 0x6 " does not
    // match a line with 0x60.
    auto has = [&](const std::string& start) {
        for (const std::string& l : lines)
            if (l.rfind(start, 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(has("paintset 5 kind 5 raised 1 "));
    EXPECT_TRUE(has("paintset 7 kind 7 raised 0 shader 0 texture \"resources\\hexagons\\textures\\sea.t\""));
    EXPECT_TRUE(has("hexgroup 0 \"roads\" flags 0x1 tiles 2 0,1 2,3"));
    EXPECT_TRUE(has("object 0 \"house\" flags 0x14 "));
    EXPECT_TRUE(has("object 4 \"cliff\" flags 0x6 reference 0 parts-kind 1 "));
    EXPECT_TRUE(has("object 5 \"bridge\" flags 0x400d "));
    EXPECT_TRUE(has("arena powernode 1 \"power_elves\""));
    EXPECT_TRUE(has("layer 7 \"sea\" div 2 2 "));
    EXPECT_TRUE(has("sprite 0 1 0.000000 0.000000 weight 2 aspect 0.000000"));
    // Every flag bit of the object types is used by some sample type.
    uint32_t all = 0;
    for (const std::string& l : lines)
    {
        size_t at = l.find(" flags 0x");
        // Nine is the length of " flags 0x", so the number starts right behind it, and the
        // conversion stops at the first character that is not a hex digit.
        if (l.rfind("object ", 0) == 0 && at != std::string::npos)
            all |= uint32_t(std::stoul(l.substr(at + 9), nullptr, 16));
    }
    EXPECT_EQ(all, 0x7F7Fu);
}

TEST(ZptoolHex, RunPlacesAndRemovesTheHouse)
{
    ToolResult r = RunZptool("hex", "run " + QuotedFixture("house.hexrun") + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    // Six lines are expected: neighbouring string pieces without a comma between them form one
    // line. The house stands on cell 18 and also covers 26, which names 18 as its owner. The last
    // two lines show both cells after the removal, with object, covering and owner back at -1 and
    // the marker at 0.
    const std::vector<std::string> expected = {
        "object 1",
        "cell 18 paint 0 object 0 covering -1 owner -1 angle 0 block 18 flags 0x1 pass 0 marker 0.500000 tiles -1 0 0 8 "
        "variant -1 0",
        "cell 26 paint 0 object -1 covering 0 owner 18 angle 0 block 26 flags 0x0 pass 1 marker 0.250000 tiles -1 0 0 "
        "8 variant -1 0",
        "group \"HO:18\" pos 4.500000 0.000000 5.196152 yaw 0.000000",
        "cell 18 paint 0 object -1 covering -1 owner -1 angle 0 block 18 flags 0x0 pass 0 marker 0.000000 tiles -1 0 0 "
        "8 variant -1 0",
        "cell 26 paint 0 object -1 covering -1 owner -1 angle 0 block 26 flags 0x0 pass 0 marker 0.000000 tiles -1 0 0 "
        "8 variant -1 0",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}

// The sample's mesh models mark their cells through their "hexinfo"
// locators: the bridge's far end takes the river cell passable and dry, a
// moorage turned by half a turn reaches back over the river, a gate's own
// marker opens its cell, a rock blocks it; none of them gets a scene group.
TEST(ZptoolHex, RunPlacesTheSampleMeshModels)
{
    ToolResult r = RunZptool("hex", "run " + QuotedFixture("objects.hexrun") + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string tiles = " tiles -1 0 0 8 variant -1 0";
    // Angle 3 is half of six turns: the moorage on 34 covers 26, eight cells back, while the
    // unturned one on 37 covers 45, eight cells on. Cell 27 is listed twice. Under the bridge it
    // has flags 0x90 and pass 1; in the last line it is uncovered, with 0xa0 and pass 0.
    const std::vector<std::string> expected = {
        "paints 1",
        "object 1",
        "cell 19 paint 0 object 5 covering -1 owner -1 angle 0 block 19 flags 0x10 pass 0 marker 0.350000" + tiles,
        "cell 27 paint 6 object -1 covering 5 owner 19 angle 0 block 27 flags 0x90 pass 1 marker 0.350000" + tiles,
        "object 1",
        "cell 34 paint 0 object 6 covering -1 owner -1 angle 3 block 34 flags 0x40 pass 0 marker 0.250000" + tiles,
        "cell 26 paint 6 object -1 covering 6 owner 34 angle 0 block 26 flags 0xe0 pass 1 marker 0.250000" + tiles,
        "object 1",
        "cell 37 paint 0 object 6 covering -1 owner -1 angle 0 block 37 flags 0x40 pass 0 marker 0.250000" + tiles,
        "cell 45 paint 0 object -1 covering 6 owner 37 angle 0 block 45 flags 0x40 pass 1 marker 0.250000" + tiles,
        "object 1",
        "cell 42 paint 0 object 1 covering -1 owner -1 angle 0 block 42 flags 0x0 pass 1 marker 0.000000" + tiles,
        "object 1",
        "cell 44 paint 0 object 2 covering -1 owner -1 angle 0 block 44 flags 0x1 pass 0 marker 0.000000" + tiles,
        "cell 27 paint 6 object -1 covering -1 owner -1 angle 0 block 27 flags 0xa0 pass 0 marker 0.000000" + tiles,
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}

namespace {

// The order of the names matters, since the next test looks for each one behind the one before it.
const char* const kMapTextures[] = {"resources\\hexagons\\maps\\border.t", "System\\Resources\\hex_border_multiply.t",
                                    "System\\Resources\\hex_border_blending.t", "resources\\foam3.t",
                                    "resources\\foam.t"};

} // namespace

// A map made by the service asks for its border, hex border and foam
// textures, in that order: a program holding only the map's configuration
// names each as missing.
TEST(ZptoolHex, RunMapAsksForItsTextures)
{
    TempDir program;
    // The call returns true when it has created a directory, so this also shows that the temporary
    // directory did not hold the path already.
    ASSERT_TRUE(std::filesystem::create_directories(program.Path() + "/Resources/Hexagons"));
    std::filesystem::copy_file(SourceDir() + "/data/Resources/Hexagons/hexmap.ini",
                               program.Path() + "/Resources/Hexagons/hexmap.ini");
    ToolResult r =
        RunZptool("hex", "run " + QuotedFixture("house.hexrun") + " --program " + ShellQuote(program.Path()));
    // Missing textures are reported but do not make the run fail.
    ASSERT_EQ(r.code, 0) << r.err;
    size_t at = 0;
    for (const char* name : kMapTextures)
    {
        SCOPED_TRACE(name);
        const size_t found = r.err.find(std::string("texture not found : ") + name, at);
        ASSERT_NE(found, std::string::npos) << r.err;
        // The next search starts behind this hit, so messages in another order fail even when all
        // of them are present.
        at = found + 1;
    }
}

// The sample program holds every texture the map asks for.
TEST(ZptoolHex, TheSampleProgramHasTheMapsTextures)
{
    ToolResult r = RunZptool("hex", "run " + QuotedFixture("house.hexrun") + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* name : kMapTextures)
        EXPECT_EQ(r.err.find(std::string("texture not found : ") + name), std::string::npos) << name << "\n" << r.err;
}

TEST(ZptoolHex, RunNamesABadLine)
{
    TempDir dir;
    const std::string script = dir.Path() + "/bad.hexrun";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("size 4 4\npaints 0123\nfly 3\n", f);
    // The file has to be closed before the tool starts, or the text may still sit in this
    // process's buffer.
    std::fclose(f);
    ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + " --program " + SampleProgram());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("line 3: bad line 'fly'"), std::string::npos) << r.err;
    // Lines ahead of the bad one have already run, and their output stays.
    EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{"paints 0"});
}

TEST(ZptoolHex, RunStepsFramesWithAndWithoutDarkening)
{
    TempDir dir;
    const std::string script = dir.Path() + "/frames.hexrun";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("size 4 4\nframes 3 0.1 darken\nfog-level\nframes 1 0.05\nfog-level\nframes 10 0.1\nfog-level\n"
               "transform 1 2 3\nframes 2 0.1 brighten\n",
               f);
    std::fclose(f);
    ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + " --program " + SampleProgram());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("line 9: bad line 'frames'"), std::string::npos) << r.err;
    const std::vector<std::string> expected = {
        "darken 0.250000",
        "darken 0.200000",
        "darken 0.000000",
        "transform pos 0.000000 0.000000 0.000000 rot 0.000000 0.000000 0.000000",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}
