// zptool scenery gbrush and crowd, and the brushes sample's picture: the
// sample library, painting with a seed, the rocks of brushes.scene picked
// one by one, the crowd's draws, and the scene drawn in a few draws.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string BrushProgram()
{
    return " --program " + ShellQuote(SourceDir() + "/data");
}

std::string BrushesScene()
{
    return ShellQuote(SourceDir() + "/data/Resources/Scenes/brushes.scene");
}

std::vector<std::string> BrushLines(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
            out.push_back(line);
    return out;
}

TEST(ZptoolSceneryGbrush, TheSampleLibraryListsItsBrushes)
{
    const ToolResult result =
        RunZptool("scenery", "gbrush lib " + ShellQuote(SourceDir() + "/data/Resources/Maps/GBrushes/gbrushes.gbs"));
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out,
              "brushes 3\n"
              "brush 0 \"rocks\" model \"Resources\\Hexagons\\Models\\rock.mesh\" flags random_ay,cast_shadow,inoctree "
              "spacing 1 1 1 scale 1.5 1.5 1.5\n"
              "brush 1 \"bushes\" model \"Resources\\Maps\\GBrushes\\bush.mesh\" flags snap spacing 2 1 2 scale 1.3 1.3 "
              "1.3\n"
              "brush 2 \"fences\" model \"Resources\\Maps\\GBrushes\\fence.mesh\" flags none spacing 1 1 1 scale 1 1 1\n");
    EXPECT_NE(RunZptool("scenery", "gbrush lib").code, 0);
}

TEST(ZptoolSceneryGbrush, RocksOfTheSampleArePickedOneByOne)
{
    const ToolResult result =
        RunZptool("scenery", "gbrush paint " + BrushesScene() +
                                 " --brush 0 --pick -4,-3 --pick -1.5,-4 --pick 1.5,-3.5 --pick 4,-2.5 --pick 0,0"
                                 " --pick -3.1,1.9" + BrushProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(BrushLines(result.out, "pick "),
              (std::vector<std::string>{"pick -4.000 -3.000 brush 0 node 0", "pick -1.500 -4.000 brush 0 node 1",
                                        "pick 1.500 -3.500 brush 0 node 2", "pick 4.000 -2.500 brush 0 node 3",
                                        "pick 0.000 0.000 none", "pick -3.100 1.900 none"}));
    // Four rocks in two chunks, six bushes in two, five fences in two.
    EXPECT_EQ(BrushLines(result.out, "nodes "), (std::vector<std::string>{"nodes 15"}));
    EXPECT_EQ(BrushLines(result.out, "batches "), (std::vector<std::string>{"batches 6 collision 48"}));
}

TEST(ZptoolSceneryGbrush, PaintingSnapsErasesAndSavesWhatReadsBack)
{
    TempDir dir;
    const std::string saved = dir.File("painted.scene");
    const std::string source = ShellQuote(SourceDir() + "/data/Sources/Scenes/brushes.scene");
    const ToolResult first = RunZptool(
        "scenery", "gbrush paint " + source +
                       " --brush 1 --seed 3 --paint 3.9,0.5,-3.9 --paint -31.5,0,-31.5 --paint 40,0,1 --paint 1,0,1"
                       " --erase 0.5,0,0.5 --save " + ShellQuote(saved) + BrushProgram());
    ASSERT_EQ(first.code, 0) << first.err;
    // Snapped to the 2 x 2 grid; the one at (0, 0) erased; the one past the
    // grid in the border chunk.
    EXPECT_EQ(BrushLines(first.out, "node "),
              (std::vector<std::string>{"node 1 0 2.000 0.500 -2.000 chunk 2 1", "node 1 1 -30.000 0.000 -30.000 chunk 0 0",
                                        "node 1 2 40.000 0.000 0.000 chunk 3 2"}));
    const ToolResult again = RunZptool("scenery", "gbrush paint " + ShellQuote(saved) + " --brush 1" + BrushProgram());
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(BrushLines(again.out, "node "), BrushLines(first.out, "node "));
    EXPECT_EQ(BrushLines(again.out, "batches "), (std::vector<std::string>{"batches 3 collision 0"}));
}

TEST(ZptoolSceneryCrowd, SameFrameInstancesTakeOneDrawPerTwenty)
{
    const std::string model = " \"Resources\\\\Models\\\\Flag\\\\flag.mdl\" \"Resources\\\\Models\\\\Flag\\\\flag.vfr\"";
    const struct
    {
        int instances;
        const char* line;
    } cases[] = {{1, "crowd draws 1 instances 1"},
                 {20, "crowd draws 1 instances 20"},
                 {21, "crowd draws 2 instances 21"},
                 {45, "crowd draws 3 instances 45"}};
    for (const auto& c : cases)
    {
        const ToolResult result =
            RunZptool("scenery", "crowd" + model + " --instances " + std::to_string(c.instances) + " --same-frame" + BrushProgram());
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(BrushLines(result.out, "crowd "), (std::vector<std::string>{c.line}));
        EXPECT_EQ(BrushLines(result.out, "instance ").size(), size_t(c.instances));
    }
    // Stepped past the two-second loop, every clock restarts at 0.
    const ToolResult stepped =
        RunZptool("scenery", "crowd" + model + " --instances 2 --same-frame --frames 2 --dt 1" + BrushProgram());
    ASSERT_EQ(stepped.code, 0) << stepped.err;
    EXPECT_EQ(BrushLines(stepped.out, "instance "),
              (std::vector<std::string>{"instance 0 frame 0 time 0.0000", "instance 1 frame 0 time 0.0000"}));
    EXPECT_NE(RunZptool("scenery", "crowd" + model + BrushProgram()).code, 0);
}

TEST(BrushesPicture, RocksBushesAndFencesInAFewDraws)
{
    TempDir dir;
    const std::string out = dir.File("brushes.png");
    const ToolResult result =
        RunZptool("gfx", "shot " + BrushesScene() + " --size 160x120 --backend gl --camera 0,9,-14,0,0,1 --out " +
                             ShellQuote(out) + " --probe 67,76 --probe 66,57 --probe 80,45" + BrushProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    // The ground and two chunk meshes per brush.
    EXPECT_NE(result.out.find("objects 1 draws 7 "), std::string::npos) << result.out;
    EXPECT_EQ(BrushLines(result.out, "probe "),
              (std::vector<std::string>{"probe 67 76 0xFF8C8C8C", "probe 66 57 0xFF8FB83A", "probe 80 45 0xFFA0703C"}))
        << "a rock, a tall bush, a fence rail";
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/scenery/brushes_160x120.png", reference, error)) << error;
    ASSERT_EQ(shot.rgba.size(), reference.rgba.size());
    int worst = 0;
    for (size_t i = 0; i < shot.rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(shot.rgba[i]) - int(reference.rgba[i])));
    EXPECT_LE(worst, 8);
}

} // namespace
