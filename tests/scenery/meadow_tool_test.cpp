// zptool scenery grass, road and fork, and the meadow sample's pictures: the
// grid line, the atlas cells, painting a listing twice with one seed, road
// samples over a ground scene and the junction's links.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks zptool's grass, road, fork and shot commands against the meadow sample by parsing the
// lines they print and comparing pictures. The small helpers build quoted arguments, and
// MeadowLines picks the lines of one kind out of the output before sscanf reads their numbers.
// This option is appended to each command as it stands, so it brings its own leading space. Runs
// that should be refused are judged by their exit code, in one case also by the error text.
std::string MeadowProgram()
{
    return " --program " + ShellQuote(SourceDir() + "/data");
}

std::string MeadowScene()
{
    return ShellQuote(SourceDir() + "/data/Resources/Scenes/meadow.scene");
}

// The grass paint runs read this copy under Sources, while the road, fork and shot runs read the
// one under Resources.
std::string MeadowSource()
{
    return ShellQuote(SourceDir() + "/data/Sources/Scenes/meadow.scene");
}

// Keeps the order of the output and drops the line ends. The prefix has to match at the start of
// the line, so "item " does not pick up the "grass items" heading, and a line shorter than the
// prefix is no match.
std::vector<std::string> MeadowLines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

// Corners given the wrong way round are put in order, and both ends count as grid points: (5 - 1)
// / 0.5 + 1 = 9 by (5 - 2) / 0.5 + 1 = 7. An atlas cell is given by column, row and cells per
// side, so 3 1 4 starts at 3/4 and 1/4 and is 1/4 wide. A step of 0, 5000 units at step 1 and an
// atlas of 0 cells are refused.
TEST(ZptoolSceneryGrass, GridAndAtlasLines)
{
    const struct
    {
        std::string args, out;
        int code;
    } cases[] = {
        {"grid --min 5,0,5 --max 1,0,2 --step 0.5", "grid min 1.000 0.000 2.000 max 5.000 0.000 5.000 size 9 7\n", 0},
        {"grid --min 0,0,0 --max 2,0,1 --step 0.5", "grid min 0.000 0.000 0.000 max 2.000 0.000 1.000 size 5 3\n", 0},
        {"grid --step 0", "", 1},
        {"grid --min 0,0,0 --max 5000,0,1 --step 1", "", 1},
        {"uv 1 0 2", "uv 0.5000 0.0000 1.0000 0.5000\n", 0},
        {"uv 3 1 4", "uv 0.7500 0.2500 1.0000 0.5000\n", 0},
        {"uv 1 0 0", "", 1},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("scenery", "grass " + c.args + MeadowProgram());
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        if (c.code == 0)
        {
            EXPECT_EQ(r.out, c.out) << c.args;
        }
    }
    EXPECT_NE(RunZptool("scenery", "grass grid --step 0" + MeadowProgram()).err.find("no grid for step"),
              std::string::npos);
}

// Two runs with seed 5 have to print the same text, and seed 6 a different one, which shows that
// the seed reaches the placing of the items. The second painted spot lies 1.41 from the erase
// centre, inside the 1.5 circle, so the erase has a painted place to work on.
TEST(ZptoolSceneryGrass, TheSameListingAndSeedPaintTheSameItems)
{
    const std::string listing = " --name meadow_sprites --target ground --paint -6,-7,3 --paint 1,-1,3 "
                                "--erase 0,0,1.5 --frames 3 --camera 0,5,-10,0,0,0";
    const ToolResult a = RunZptool("scenery", "grass paint " + MeadowSource() + listing + " --seed 5" + MeadowProgram());
    const ToolResult b = RunZptool("scenery", "grass paint " + MeadowSource() + listing + " --seed 5" + MeadowProgram());
    const ToolResult c = RunZptool("scenery", "grass paint " + MeadowSource() + listing + " --seed 6" + MeadowProgram());
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(c.code, 0) << c.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out, c.out);
    const std::vector<std::string> head = MeadowLines(a.out, "grass items ");
    ASSERT_EQ(head.size(), 1u) << a.out;
    const std::vector<std::string> items = MeadowLines(a.out, "item ");
    unsigned n = 0, cells = 0;
    ASSERT_EQ(std::sscanf(head[0].c_str(), "grass items %u cells %u", &n, &cells), 2);
    EXPECT_EQ(n, items.size());
    EXPECT_EQ(n, cells);
    // Keeps the loop below from passing on a nearly empty listing.
    EXPECT_GT(n, 20u);
    // After the sort steps the items nearest the camera come first, and
    // none is left within the erased circle.
    float previous = -1.0f;
    // Counts the items that lie nearer the camera than the one before them. The first item never
    // counts, because previous starts below any squared distance.
    int outOfOrder = 0;
    for (const std::string& line : items)
    {
        float x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "item %f %f %f", &x, &y, &z), 3) << line;
        // Compares squares, with 0.3 of slack: 2.25 - 0.3 = 1.95, a radius of about 1.4.
        EXPECT_GT(x * x + z * z, 1.5f * 1.5f - 0.3f) << line;
        const float d = x * x + (y - 5) * (y - 5) + (z + 10) * (z + 10);
        outOfOrder += d < previous ? 1 : 0;
        previous = d;
    }
    // Three frames need not finish the sort, so some items may still be out of place. A random
    // order would have about half of them nearer than their predecessor, and the count has to stay
    // below that.
    EXPECT_LT(outOfOrder, int(items.size()) / 2);
    EXPECT_NE(RunZptool("scenery", "grass paint " + MeadowSource() + " --name nothing" + MeadowProgram()).code, 0);
    // A paint spot needs three numbers, so two are refused.
    EXPECT_NE(RunZptool("scenery", "grass paint " + MeadowSource() + " --name meadow_sprites --paint 1,2" +
                                       MeadowProgram())
                  .code,
              0);
}

// A segment of 10 gives seven steps, one of 1 or less gives none, and one closing sample is added:
// 7 + 7 + 1 = 15. Each gap between samples makes two triangles, 2 * 14 = 28. Fewer than three
// points leave a single sample and no triangles.
TEST(ZptoolSceneryRoad, SamplesAndEdgesOverTheGround)
{
    const struct
    {
        std::string args;
        unsigned samples;
        int triangles;
    } cases[] = {
        {"--point 0,0,0,2 --point 10,0,0,2 --point 20,0,0,2", 15, 28},
        {"--point 0,0,0,2 --point 10,0,0,2", 1, 0},
        {"--point 0,0,0,2 --point 1,0,0,2 --point 1.5,0,0,2", 1, 0},
        {"--point -8,0,-2,1 --point -2,0,-2,1 --point 4,0,-2,1 --point 8,0,-2,1", 11, 20},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("scenery", "road " + c.args + MeadowProgram());
        ASSERT_EQ(r.code, 0) << c.args << "\n" << r.err;
        char head[64];
        std::snprintf(head, sizeof head, "road samples %u triangles %d\n", c.samples, c.triangles);
        EXPECT_EQ(r.out.compare(0, std::strlen(head), head), 0) << r.out;
        // Edge lines come one per sample, but a road without triangles prints none.
        EXPECT_EQ(MeadowLines(r.out, "edge ").size(), c.triangles ? c.samples : 0u) << r.out;
    }
    // Over the meadow every edge point lies 0.2 above the ground; without it
    // they keep the curve's height 5.
    const std::string points = "--point -6,5,3,2 --point 0,5,3,2 --point 6,5,3,2";
    const ToolResult free = RunZptool("scenery", "road " + points + MeadowProgram());
    const ToolResult laid = RunZptool("scenery", "road " + points + " --ground " + MeadowScene() + MeadowProgram());
    ASSERT_EQ(laid.code, 0) << laid.err;
    const std::vector<std::string> up = MeadowLines(free.out, "edge "), down = MeadowLines(laid.out, "edge ");
    ASSERT_EQ(up.size(), down.size());
    // Two empty listings would have equal sizes too, and the loop would then check nothing.
    ASSERT_FALSE(down.empty());
    for (size_t i = 0; i < up.size(); ++i)
    {
        float a[8], b[8];
        unsigned k = 0;
        ASSERT_EQ(std::sscanf(up[i].c_str(), "edge %u %f %f %f %f %f %f %f %f", &k, &a[0], &a[1], &a[2], &a[3], &a[4],
                              &a[5], &a[6], &a[7]),
                  9);
        ASSERT_EQ(std::sscanf(down[i].c_str(), "edge %u %f %f %f %f %f %f %f %f", &k, &b[0], &b[1], &b[2], &b[3], &b[4],
                              &b[5], &b[6], &b[7]),
                  9);
        EXPECT_FLOAT_EQ(a[1], 5.0f);
        // The meadow is not flat, so the laid height is held to a range instead of one value. The
        // unchanged x shows that laying the road moves its points up or down, not along the road.
        EXPECT_LT(b[1], 1.0f) << down[i];
        EXPECT_GT(b[1], -0.6f) << down[i];
        EXPECT_FLOAT_EQ(b[0], a[0]);
        EXPECT_FLOAT_EQ(b[6], 0.0f);
        EXPECT_FLOAT_EQ(b[7], 1.0f);
    }
}

// The tangent signs show which end of a road is linked: outwards from the centre on arm 1, as for
// a first point, and back towards it on arm 3, as for a last point. Free arms print their unit
// direction and "none".
TEST(ZptoolSceneryFork, TheMeadowJunctionHoldsBothRoadsOnItsArms)
{
    const ToolResult r = RunZptool("scenery", "fork " + MeadowScene() + " --name crossing" + MeadowProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    // Turned by 0.3 about y: arm 1 along (sin 0.3, 0, cos 0.3), arm 3
    // against (cos 0.3, 0, -sin 0.3); each end 1.5 from the centre.
    EXPECT_EQ(r.out,
              "arm 1 point 0.443 0.000 1.433 tangent 0.443 0.000 1.433\n"
              "arm 2 direction 0.955 0.000 -0.296 none\n"
              "arm 3 point -1.433 0.000 0.443 tangent 1.433 0.000 -0.443\n"
              "arm 4 direction -0.296 0.000 -0.955 none\n");
    // With the rotation set to zero, arm 2 runs along x, so the road's first point lands at 1.5 on
    // that axis with its tangent pointing outwards.
    const ToolResult relinked = RunZptool("scenery", "fork " + MeadowScene() +
                                                         " --link 2,west_road,first --rotate 0,0,0" + MeadowProgram());
    ASSERT_EQ(relinked.code, 0) << relinked.err;
    EXPECT_NE(relinked.out.find("arm 2 point 1.500 0.000 0.000 tangent 1.500 0.000 0.000\n"), std::string::npos)
        << relinked.out;
    // Arms are numbered 1 to 4, so arm 5 is refused, and so is a road name the scene does not
    // hold.
    EXPECT_NE(RunZptool("scenery", "fork " + MeadowScene() + " --link 5,west_road,first" + MeadowProgram()).code, 0);
    EXPECT_NE(RunZptool("scenery", "fork " + MeadowScene() + " --link 1,nowhere,first" + MeadowProgram()).code, 0);
}

TEST(MeadowPicture, GrassFieldsAndJoinedRoadsMatchTheReferences)
{
    const struct
    {
        const char* camera;
        const char* reference;
    } cases[] = {
        {"0,9,-16,0,0,0", "meadow_160x120.png"},
        {"0,10,-7,0,0,0", "meadow_junction_160x120.png"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        const std::string out = dir.File("meadow.png");
        const ToolResult result =
            RunZptool("gfx", "shot " + MeadowScene() + " --size 160x120 --backend gl --camera " + c.camera +
                                 " --out " + ShellQuote(out) + " --probe 80,58 --probe 130,100" + MeadowProgram());
        ASSERT_EQ(result.code, 0) << result.err;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/scenery/" + c.reference, reference, error)) << error;
        // The loop indexes both pictures with one counter, so unequal sizes have to stop the test
        // first.
        ASSERT_EQ(shot.rgba.size(), reference.rgba.size());
        // Holds the largest difference over all four channels of all pixels, so a single pixel off
        // by more than 8 fails the picture.
        int worst = 0;
        for (size_t i = 0; i < shot.rgba.size(); ++i)
            worst = std::max(worst, std::abs(int(shot.rgba[i]) - int(reference.rgba[i])));
        EXPECT_LE(worst, 8) << c.reference;
    }
    // From above the junction: its square is road coloured (more red than
    // green), the meadow beside it grass coloured.
    TempDir dir;
    const ToolResult top = RunZptool("gfx", "shot " + MeadowScene() +
                                                " --size 160x120 --backend gl --camera 0,10,-7,0,0,0 --out " +
                                                ShellQuote(dir.File("top.png")) +
                                                " --probe 80,58 --probe 40,60 --probe 130,100" + MeadowProgram());
    ASSERT_EQ(top.code, 0) << top.err;
    for (const std::string& line : MeadowLines(top.out, "probe "))
    {
        unsigned x = 0, y = 0, argb = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "probe %u %u 0x%X", &x, &y, &argb), 3) << line;
        const unsigned red = (argb >> 16) & 0xFF, green = (argb >> 8) & 0xFF;
        // One expectation serves both colours: red has to exceed green at the probes with x 80 and
        // 40, and must not at x 130.
        EXPECT_EQ(red > green, x != 130) << line;
    }
}

} // namespace
