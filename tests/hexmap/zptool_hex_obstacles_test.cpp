// zptool hex obstacles over listings and the sample obstacle file, the cell
// heights the sample house's outline raises, and the wake lines of hex run.
#include "hexmap/zp_hexgrid.h"
#include "kernel/math/zp_matrix.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole file as raw bytes. A file that can't be opened gives an empty string and no
// error, which the tests use both ways: as a failed build to guard against and as proof that a
// refused build wrote nothing.
std::string ReadObstacleFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const std::string kSampleFolder = "/data/Resources/Hexagons/";

// The path comes back already shell-quoted, so it fits only inside a zptool command line. Code
// that opens the file itself must join the folder and name without the quotes, as the calls to
// ReadObstacleFile do.
std::string SampleObstacleFile()
{
    return ShellQuote(SourceDir() + kSampleFolder + "Grass_Obstacles.res");
}

TEST(ZptoolHexObstacles, TheSampleFileIsBuiltFromItsListingAndDumpsBack)
{
    TempDir dir;
    const std::string out = dir.File("built.res");
    ToolResult r = RunZptool("hex", "obstacles build " + ShellQuote(out) + " " +
                                        ShellQuote(SourceDir() + kSampleFolder + "Grass_Obstacles.txt"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{"obstacles meshes 6 groups 1 names 6"});
    const std::string built = ReadObstacleFile(out);
    // Without this check, a missing output and a missing sample file would both read as empty and
    // compare equal below.
    ASSERT_FALSE(built.empty());
    // The comparison is byte for byte, so a change to the listing or to the writer's layout needs
    // the stored .res rebuilt along with it.
    EXPECT_EQ(built, ReadObstacleFile(SourceDir() + kSampleFolder + "Grass_Obstacles.res"))
        << "the sample file is older than its listing";
    // The dump is a listing that builds the same file again.
    r = RunZptool("hex", "obstacles dump " + SampleObstacleFile());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string listing = dir.Write("dump.txt", r.out);
    // Zero W and H make this an empty mesh, which has no body lines. The dump must still list it,
    // or the rebuilt file would have one mesh fewer.
    EXPECT_NE(r.out.find("mesh \"resources\\hexagons\\models\\bridge.mesh\" 0 0 0 0 0\n"), std::string::npos) << r.out;
    ASSERT_EQ(RunZptool("hex", "obstacles build " + ShellQuote(dir.File("again.res")) + " " + ShellQuote(listing)).code,
              0);
    EXPECT_EQ(ReadObstacleFile(dir.File("again.res")), built);
}

TEST(ZptoolHexObstacles, FindDistanceAndOutlineAnswerOnTheSampleFile)
{
    struct Case
    {
        std::string args;
        std::vector<std::string> lines;
    };
    // The shell receives a doubled backslash after Resources and mixed upper and lower case, yet
    // the lookup must still find the mesh. Forward slashes are not folded: the same kind of path
    // written with them gives "find none" below.
    const std::string house = ShellQuote("Resources\\\\Hexagons\\Models\\HOUSE.scene");
    const std::string rock = ShellQuote("resources\\hexagons\\models\\rock.mesh");
    // The distances are not plain lengths. 0.839216 is 214/255, a step of the 0 to 255 range that
    // row bytes have, and (2.1, 0) answers 1 although it is nearer the rock's centre than (1.75,
    // 1.75). An unknown name and a mesh without cells both answer "distance empty". The rock
    // belongs to no group, hence its outline of 0 points.
    const Case cases[] = {
        {"find " + SampleObstacleFile() + " " + house, {"find mesh 4 group 0"}},
        {"find " + SampleObstacleFile() + " " + rock, {"find mesh 0 group -1"}},
        {"find " + SampleObstacleFile() + " " + ShellQuote("resources/hexagons/models/rock.mesh"), {"find none"}},
        // The rock's footprint is a disc of 0.8 around its centre.
        {"distance " + SampleObstacleFile() + " " + rock + " 0 0", {"distance 0.000000"}},
        {"distance " + SampleObstacleFile() + " " + rock + " 1.75 1.75", {"distance 0.839216"}},
        {"distance " + SampleObstacleFile() + " " + rock + " 2.1 0", {"distance 1.000000"}},
        {"distance " + SampleObstacleFile() + " " + ShellQuote("resources\\hexagons\\models\\bridge.mesh") + " 0 0",
         {"distance empty"}},
        {"distance " + SampleObstacleFile() + " nothing.mesh 0 0", {"distance empty"}},
        {"outline " + SampleObstacleFile() + " " + rock, {"outline 0"}},
        {"outline " + SampleObstacleFile() + " " + house,
         {"outline 9", "point -1.200000 -1.000000 2.000000", "point 1.200000 -1.000000 2.000000",
          "point 1.200000 1.000000 2.000000", "point -1.200000 1.000000 2.000000", "point 0.000000 -1.000000 2.800000",
          "point 0.000000 1.000000 2.800000", "point 0.000000 0.000000 2.800000", "point -2.000000 0.000000 1.000000",
          "point 2.000000 0.000000 1.000000"}},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool("hex", "obstacles " + c.args);
        // Answers such as "find none" and "distance empty" count as success too, so a script has
        // to read the output to tell a miss from a hit.
        ASSERT_EQ(r.code, 0) << c.args << ": " << r.err;
        EXPECT_EQ(OutputLines(r.out), c.lines) << c.args;
    }
}

TEST(ZptoolHexObstacles, BadListingsAndFilesAreRefusedWithAReason)
{
    TempDir dir;
    struct Case
    {
        const char* listing;
        const char* error;
    };
    // Each message names the line that broke a rule, except for the incomplete mesh: its matrix
    // and point are well formed, and the absence of its one row of two bytes shows only when the
    // listing ends.
    const Case cases[] = {
        {"row 1 2\n", "line 1: a mesh or group line comes first"},
        {"mesh \"a\" 2 1 1 0 0\nmatrix 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\npoint 0 0 0\n", "the last mesh is incomplete"},
        {"mesh \"a\" 2 1 1 0 0\nrow 1 2 3\n", "line 2: row takes W bytes, H rows in all"},
        {"mesh \"a\" 1 1 1 0 0\nrow 256\n", "line 2: a row byte is 0 to 255"},
        {"mesh \"a\" 1 1 1 0 0\nmatrix 1 2 3\n", "line 2: matrix takes 16 numbers"},
        {"mesh a 1 1 1 0 0\n", "line 1: a quoted name is needed"},
        {"mesh \"a 1 1 1 0 0\n", "line 1: unclosed quote"},
        {"mesh \"a\" 0 0 1 0 0\nrow 1\n", "line 2: an empty mesh has no body"},
        {"group \"g\"\npoint 1 2\n", "line 2: point X Z H"},
        {"mesh \"a\" 1 1 x 0 0\n", "line 1: mesh \"NAME\" W H CELL OX OZ"},
    };
    for (const Case& c : cases)
    {
        const std::string listing = dir.Write("bad.txt", c.listing);
        const std::string out = dir.File("bad.res");
        // All cases share one output name, so a leftover from an earlier case is removed first.
        // The emptiness check below then speaks for this build alone.
        std::remove(out.c_str());
        ToolResult r = RunZptool("hex", "obstacles build " + ShellQuote(out) + " " + ShellQuote(listing));
        EXPECT_NE(r.code, 0) << c.listing;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << c.listing << ": " << r.err;
        EXPECT_TRUE(ReadObstacleFile(out).empty()) << c.listing;
    }
    // A file cut short or of another kind is no obstacle file.
    const std::string whole = ReadObstacleFile(SourceDir() + kSampleFolder + "Grass_Obstacles.res");
    for (const std::string& bytes : {whole.substr(0, whole.size() - 1), whole.substr(0, 12), std::string("GIF89a")})
    {
        const std::string file = dir.Write("cut.res", bytes);
        // The name looked up doesn't matter. On a readable file a miss still exits 0, so a nonzero
        // code here comes from refusing the file.
        ToolResult r = RunZptool("hex", "obstacles find " + ShellQuote(file) + " a");
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("not a readable grass obstacle file"), std::string::npos) << r.err;
    }
}

// The sample house's outline raises its own cell to the roof and the cells
// its eaves reach to their height, turned with the house.
TEST(ZptoolHexObstacles, TheHouseOutlineRaisesTheCellsUnderIt)
{
    // This grid works out the expected cells, so its 6 by 6 size must match the script's "size 6
    // 6" line, and its cell size must match the one the tool runs with.
    HexGrid grid;
    grid.Init({6, 6, 1.5f});
    // Column 2, row 2 gives index 14. It lies far enough inside the map for the eaves to land on
    // other cells whichever way the house is turned.
    const uint32_t cell = 2 + 2 * 6;
    const float cx = 2.0f * grid.columnStep;
    const float cz = 2.0f * grid.rowStep;  // even column: no half-row shift
    for (int angle : {0, 1})
    {
        TempDir dir;
        const std::string script =
            dir.Write("h.hexrun", "size 6 6\npaints " + std::string(36, '0') + "\nobject " + std::to_string(cell) +
                                      " house " + std::to_string(angle) + "\nheights\n");
        ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + " --program " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.err;
        // The eaves at (+-2, 0) of the house's plane, turned by the angle's 60 degree steps.
        const Matrix4& turn = HexDirectionMatrix(uint32_t(angle));
        std::vector<std::string> expected = {"paints 1", "object 1"};
        // 2.8 is the height of the outline's top points, one of which stands at the house's
        // centre; the eave points have height 1.
        std::vector<std::pair<uint32_t, float>> heights = {{cell, 2.8f}};
        for (float ex : {-2.0f, 2.0f})
        {
            // A row vector times the matrix: x takes column 0 and z column 2. The 0.0f factors are
            // the eave's own Z, kept so that the full transform can be read.
            const float x = cx + turn(0, 0) * ex + turn(2, 0) * 0.0f;
            const float z = cz + turn(0, 2) * ex + turn(2, 2) * 0.0f;
            // An eave lies 2 from the centre, past the cell's corner at 1.5, and so on the edge
            // between two neighbours. Asking the grid settles which of the two takes the height.
            const uint32_t under = grid.CellIndexFromPosition(x, z);
            // The own cell is already in the list at 2.8; an eave falling there would add a second
            // entry for the same cell.
            ASSERT_NE(under, cell) << angle;
            heights.emplace_back(under, 1.0f);
        }
        // Pairs sort by cell index first, which is the order the height lines are expected in.
        std::sort(heights.begin(), heights.end());
        for (const auto& [c, h] : heights)
        {
            char line[64];
            std::snprintf(line, sizeof line, "height %u %.6f", c, double(h));
            expected.push_back(line);
        }
        EXPECT_EQ(OutputLines(r.out), expected) << "angle " << angle;
    }
}

TEST(ZptoolHexObstacles, HexRunFeedsAgesAndDropsWakes)
{
    TempDir dir;
    // Only "wake points" prints. A first feed just places the source; the next one leaves a point
    // at the old place, heading the way it moved. The ship's point is 1.5 old at the second
    // listing and reaches 4 after ten frames of 0.25, while the boat's is then 2.5 and goes after
    // the last update of 1.5.
    const std::string script = dir.Write("w.hexrun", "size 6 6\n"
                                                     "wake feed ship 1 1\n"
                                                     "wake points\n"
                                                     "wake feed ship 1 2\n"
                                                     "wake update 1.5\n"
                                                     "wake points\n"
                                                     "wake feed boat 4 4\n"
                                                     "wake feed boat 3 4\n"
                                                     "wake drop ship\n"
                                                     "frames 10 0.25\n"
                                                     "wake points\n"
                                                     "wake update 1.5\n"
                                                     "wake points\n");
    ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    // The map's frames age the wake with it: the ship's point goes at 4 s.
    EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{
                                      "wake 0",
                                      "wake 1",
                                      "point 1.0000 1.0000 0.0000 1.0000 1.5000",
                                      "wake 1",
                                      "point 4.0000 4.0000 -1.0000 0.0000 2.5000",
                                      "wake 0",
                                  }));
    struct Case
    {
        const char* line;
        const char* error;
    };
    // The leading "size 2 2" line makes each bad line the second. Malformed wake lines share one
    // usage text, whichever word follows "wake"; dropping an unknown source has its own message.
    const Case cases[] = {
        {"wake drop nobody", "line 2: no wake source 'nobody'"},
        {"wake feed ship 1", "line 2: wake feed SOURCE X Z"},
        {"wake update -1", "line 2: wake feed SOURCE X Z"},
        {"wake sail", "line 2: wake feed SOURCE X Z"},
    };
    for (const Case& c : cases)
    {
        const std::string bad = dir.Write("bad.hexrun", std::string("size 2 2\n") + c.line + "\n");
        ToolResult b = RunZptool("hex", "run " + ShellQuote(bad) + " --program " + SampleProgram());
        EXPECT_NE(b.code, 0) << c.line;
        EXPECT_NE(b.err.find(c.error), std::string::npos) << c.line << ": " << b.err;
    }
}

// The run's seed seeds the program's own rand, from which the wake draws its
// spacings (rand x 0.3 / 32767 + 0.5) and point alphas: a ship sailing 10
// units along x leaves its points where that generator, seeded so, puts them.
TEST(ZptoolHexObstacles, HexRunSeedGivesTheWakeSpacingsOfThatSeed)
{
    TempDir dir;
    for (uint32_t seed : {5u, 77u})
    {
        // A spacing is at most 0.8, so the move to x = 1 already leaves points. The distance left
        // over must carry into the move to x = 10, since the expected walk below treats both as
        // one leg of 10.
        const std::string script = dir.Write("seeded.hexrun", "seed " + std::to_string(seed) +
                                                                  "\nwake feed s 0 0\nwake feed s 1 0\n"
                                                                  "wake feed s 10 0\nwake points\n");
        ToolResult r = RunZptool("hex", "run " + ShellQuote(script) + " --program " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.err;
        // The classic generator, written out here: state x 214013 + 2531011.
        uint32_t state = seed;
        // Unsigned arithmetic wraps at 32 bits, as the generator needs, and bits 16 to 30 form the
        // result. Seed 5 gives state 3601076 and draw 54, so the first spacing is about 0.5005.
        auto draw = [&state]() {
            state = state * 214013u + 2531011u;
            return double((state >> 16) & 0x7FFFu);
        };
        auto spacing = [&draw]() { return draw() * 0.3 / 32767.0 + 0.5; };
        double next = spacing();
        // The value is thrown away, but the draw must happen: spacings and alphas share one
        // sequence, and skipping it would shift every later spacing.
        draw();  // the first point's alpha
        std::vector<double> expected = {0.0};
        double x = 0.0, left = 10.0;
        // Each point takes its alpha draw before the next spacing is drawn. The last spacing,
        // longer than what is left, adds no point.
        while (left >= next)
        {
            x += next;
            expected.push_back(x);
            draw();
            left -= next;
            next = spacing();
        }
        const std::vector<std::string> lines = OutputLines(r.out);
        // One line more than the points, for the "wake N" header. The assertion also keeps the
        // lines[i + 1] reads below in range.
        ASSERT_EQ(lines.size(), expected.size() + 1) << "seed " << seed << "\n" << r.out;
        EXPECT_EQ(lines[0], "wake " + std::to_string(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
        {
            double px = 0.0, pz = 0.0;
            ASSERT_EQ(std::sscanf(lines[i + 1].c_str(), "point %lf %lf", &px, &pz), 2) << lines[i + 1];
            // The tolerance covers the rounding of the printed coordinates and the small errors
            // that add up along the walk.
            EXPECT_NEAR(px, expected[i], 2e-4) << "seed " << seed << " point " << i;
            EXPECT_EQ(pz, 0.0) << "seed " << seed << " point " << i;
        }
    }
}

} // namespace
