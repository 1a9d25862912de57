// zptool hex grass and the grass lines of hex run: the blade patterns, the
// blades of the sample maps' grass cells, and impulses, waves and trails.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

ToolResult RunScript(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.Path() + "/grass.hexrun";
    std::ofstream(path) << text;
    return RunZptool("hex", "run " + ShellQuote(path) + " --program " + SampleProgram());
}

// The numbers after the words of a line like "grass 5 blades 3 drawable 3 moved 0".
std::vector<long> Numbers(const std::string& line)
{
    std::vector<long> out;
    std::istringstream in(line);
    std::string word;
    while (in >> word)
        if (!word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-'))
            out.push_back(std::stol(word));
    return out;
}

} // namespace

TEST(ZptoolHexGrass, PatternsAreSeededAndCapped)
{
    ToolResult a = RunZptool("hex", "grass pattern 5 --seed 9");
    ToolResult b = RunZptool("hex", "grass pattern 5 --seed 9");
    ToolResult c = RunZptool("hex", "grass pattern 5 --seed 10");
    ASSERT_EQ(a.code, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out, c.out);
    const std::vector<std::string> lines = OutputLines(a.out);
    ASSERT_EQ(lines.size(), 1u + 16u * 5u);
    // F = max(8, ceil(sqrt(500 x 0.2887))) = 13, H = 12, R = ceil(13 x sqrt(5.196 / (5 pi))) = 8.
    EXPECT_EQ(lines[0], "pattern density 5 spacing 0.076923 F 13 H 12 R 8 points 80");
    EXPECT_EQ(lines[1].compare(0, 6, "point "), 0);
    EXPECT_NE(RunZptool("hex", "grass pattern lots").code, 0);
}

TEST(ZptoolHexGrass, SampleMapsGrowGrassOnTheirGrassCells)
{
    TempDir dir;
    // world_small: cells 80 and 102 carry "meadow" on neutral land, 80 with
    // grass all around, 102 beside the house on 77, so some of its blades
    // shift towards the house's cell; 77 itself and the sea cell 0 have no
    // grass. The arena's elves land grows flowers on cell 84.
    const std::string map = SourceDir() + "/data/Resources/Maps/world_small.scene";
    const std::string arena = SourceDir() + "/data/Resources/Arenas/arena_back_land_elves_01_noon.scene";
    ToolResult r = RunScript(dir, "load " + map + "\nseed 1\ngrass 80\ngrass 102\ngrass 77\ngrass 0\nload " + arena +
                                      "\ngrass 84\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_EQ(lines[0], "grass 80 blades 24 drawable 24 moved 0");
    const std::vector<long> beside = Numbers(lines[1]);
    ASSERT_EQ(beside.size(), 4u) << lines[1];
    EXPECT_EQ(beside[1], 24);
    EXPECT_GT(beside[3], 0);
    EXPECT_LT(beside[3], 24);
    EXPECT_EQ(lines[2], "grass 77 blades 0 drawable 0 moved 0");
    EXPECT_EQ(lines[3], "grass 0 blades 0 drawable 0 moved 0");
    EXPECT_EQ(lines[4], "grass 84 blades 12 drawable 12 moved 0");
}

TEST(ZptoolHexGrass, ImpulsesWavesAndTrailsReachTheGrass)
{
    TempDir dir;
    // A 6 x 6 map of neutral land with hex size 1.5, all of it meadow;
    // cell 14 lies at (6.75, 5.2).
    ToolResult r = RunScript(dir,
                             "size 6 6\ngrassset all 0\nrebuild\nseed 3\ngrass 14\n"
                             "impulse 6.75 5.2 6.75 5.2 1 1\n"
                             "impulse 6.75 5.2 5.75 5.2 1 1\n"
                             "wave 6.75 5.2 0 3 1\n"
                             "wave 6.75 5.2 3 3 1\n"
                             "trail 0 0 0 0 0.5 1 4\n"
                             "trail 0 0 8 8 0.5 1 4\n"
                             "grassset all -1\nrebuild\nwave 6.75 5.2 3 3 1\n");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 8u) << r.out;
    EXPECT_EQ(lines[0], "grass 14 blades 24 drawable 24 moved 0");
    EXPECT_EQ(lines[1], "impulse hit 0") << "no horizontal move";
    const std::vector<long> hit = Numbers(lines[2]);
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_GT(hit[0], 0);
    EXPECT_LT(hit[0], 24 * 7);
    EXPECT_EQ(lines[3], "wave nodes 0 live 0") << "a wave without speed";
    // Radius 3 reaches the cell and its ring of neighbours.
    const std::vector<long> wave = Numbers(lines[4]);
    ASSERT_EQ(wave.size(), 2u);
    EXPECT_GE(wave[0], 7);
    EXPECT_EQ(wave[1], 1);
    EXPECT_EQ(lines[5], "trail nodes 0 live 1") << "a trail of no length";
    const std::vector<long> trail = Numbers(lines[6]);
    ASSERT_EQ(trail.size(), 2u);
    EXPECT_GE(trail[0], 4);
    EXPECT_EQ(trail[1], 2);
    // Losing their cells drops the waiting impulses; a wave over no grass
    // is gone at once.
    EXPECT_EQ(lines[7], "wave nodes 0 live 0");
}
