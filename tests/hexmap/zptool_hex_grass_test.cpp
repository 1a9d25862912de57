// zptool hex grass and the grass lines of hex run: the blade patterns, the
// blades of the sample maps' grass cells, and impulses, waves and trails.

#include "base/crt_rand.h"
#include "hexmap/zp_hexmap_grass.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

ToolResult RunGrassScript(const TempDir& dir, const std::string& text)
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

struct BladeLine
{
    float x = 0.0f, z = 0.0f;
    int width = 0, border = 0, obstacle = 0;
};

struct CellBlades
{
    float centreX = 0.0f, centreZ = 0.0f, maxW = 0.0f;
    size_t obstacles = 0;
    std::vector<BladeLine> blades;
};

// The "blades" answers of a run, by cell.
std::map<int, CellBlades> ReadBlades(const std::string& out)
{
    std::map<int, CellBlades> cells;
    CellBlades* current = nullptr;
    for (const std::string& line : OutputLines(out))
    {
        std::istringstream in(line);
        std::string word, skip;
        in >> word;
        if (word == "blades")
        {
            int cell = -1;
            size_t count = 0;
            CellBlades c;
            in >> cell >> skip >> c.centreX >> c.centreZ >> skip >> count >> skip >> c.obstacles >> skip >> c.maxW;
            current = &(cells[cell] = c);
        }
        else if (word == "blade" && current)
        {
            BladeLine b;
            in >> b.x >> b.z >> skip >> b.width >> skip >> b.border >> skip >> b.obstacle;
            current->blades.push_back(b);
        }
    }
    return cells;
}

// A mesh record of an obstacle listing: its raster and where it lies.
struct ListedRaster
{
    int width = 0, height = 0;
    float cell = 0.0f, originX = 0.0f, originZ = 0.0f;
    std::vector<int> values;
    // The raster's value under a point of the object's own space, 255 off it.
    int At(float x, float z) const
    {
        const float gx = (x - originX) / cell + 0.5f, gz = (z - originZ) / cell + 0.5f;
        if (!(gx >= 0.0f && gx < float(width) && gz >= 0.0f && gz < float(height)))
            return 255;
        return values[size_t(int(gz) * width + int(gx))];
    }
};

ListedRaster ReadListedRaster(const std::string& listing, const std::string& name)
{
    ListedRaster r;
    std::istringstream in(listing);
    std::string line;
    bool inside = false;
    while (std::getline(in, line))
    {
        if (line.compare(0, 5, "mesh ") == 0)
        {
            inside = line.find("\"" + name + "\"") != std::string::npos;
            if (inside)
            {
                std::istringstream words(line.substr(line.rfind('"') + 1));
                words >> r.width >> r.height >> r.cell >> r.originX >> r.originZ;
            }
        }
        else if (inside && line.compare(0, 4, "row ") == 0)
        {
            std::istringstream words(line.substr(4));
            int v = 0;
            while (words >> v)
                r.values.push_back(v);
        }
        else if (line.compare(0, 6, "group ") == 0)
            inside = false;
    }
    return r;
}

// The listing without the records whose first line names the object.
std::string ListingWithout(const std::string& listing, const std::string& name)
{
    std::istringstream in(listing);
    std::string line, out;
    bool dropping = false;
    while (std::getline(in, line))
    {
        if (line.compare(0, 5, "mesh ") == 0 || line.compare(0, 6, "group ") == 0)
            dropping = line.find(name) != std::string::npos;
        else if (line.empty() || line[0] == '#')
            dropping = false;
        if (!dropping)
            out += line + "\n";
    }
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

// --seed seeds the program's own rand, the generator the grass draws from:
// the tool prints the patterns the library makes after crt_srand of it.
TEST(ZptoolHexGrass, PatternSeedIsTheProgramsRandSeed)
{
    for (uint32_t seed : {9u, 1234u})
    {
        ToolResult r = RunZptool("hex", "grass pattern 7 --seed " + std::to_string(seed));
        ASSERT_EQ(r.code, 0) << r.err;
        crt_srand(seed);
        std::vector<int16_t> pool;
        GenerateGrassPattern(7, pool);
        std::vector<std::string> expected;
        for (size_t i = 0; i + 1 < pool.size(); i += 2)
            expected.push_back("point " + std::to_string(pool[i]) + " " + std::to_string(pool[i + 1]));
        std::vector<std::string> lines = OutputLines(r.out);
        ASSERT_FALSE(lines.empty());
        lines.erase(lines.begin());
        EXPECT_EQ(lines, expected) << "seed " << seed;
    }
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
    ToolResult r = RunGrassScript(dir, "load " + map + "\nseed 1\ngrass 80\ngrass 102\ngrass 77\ngrass 0\nload " +
                                           arena + "\ngrass 84\n");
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
    ToolResult r = RunGrassScript(dir,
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

// The real obstacle table on the sample map: the house on world_small's
// cell 77 keeps a raster in the sample obstacle file; the blades of the
// cells around it that the raster covers lose their width, the others keep
// the width they have without the house's record, and a program whose
// obstacle file lacks the record clears nothing.
TEST(ZptoolHexGrass, TheHouseOfTheSampleMapClearsTheBladesUnderItsRaster)
{
    namespace fs = std::filesystem;
    TempDir dir;
    const std::string program = dir.Path() + "/program";
    fs::copy(SourceDir() + "/data", program, fs::copy_options::recursive);
    const std::string folder = program + "/Resources/Hexagons/";
    std::ifstream listingFile(folder + "Grass_Obstacles.txt");
    std::stringstream listing;
    listing << listingFile.rdbuf();
    const ListedRaster house = ReadListedRaster(listing.str(), "resources\\hexagons\\models\\house.scene");
    ASSERT_EQ(house.values.size(), size_t(house.width) * size_t(house.height));
    ASSERT_GT(house.width, 0);

    const std::string script = "load " + program + "/Resources/Maps/world_small.scene\nseed 1\n"
                               "blades 77\nblades 53\nblades 54\nblades 76\nblades 78\nblades 101\nblades 102\n"
                               "blades 80\n";
    const std::string path = dir.Write("blades.hexrun", script);
    ToolResult with = RunZptool("hex", "run " + ShellQuote(path) + " --program " + ShellQuote(program));
    ASSERT_EQ(with.code, 0) << with.err;

    const std::string reduced = dir.Write("reduced.txt", ListingWithout(listing.str(), "house.scene"));
    ASSERT_EQ(reduced.find("house"), std::string::npos);
    ToolResult built = RunZptool("hex", "obstacles build " + ShellQuote(folder + "Grass_Obstacles.res") + " " +
                                            ShellQuote(reduced));
    ASSERT_EQ(built.code, 0) << built.err;
    ToolResult without = RunZptool("hex", "run " + ShellQuote(path) + " --program " + ShellQuote(program));
    ASSERT_EQ(without.code, 0) << without.err;

    const std::map<int, CellBlades> a = ReadBlades(with.out), b = ReadBlades(without.out);
    ASSERT_EQ(a.size(), 8u) << with.out;
    ASSERT_EQ(b.size(), 8u) << without.out;
    // The house's own cell grows nothing; its centre is where the raster lies.
    const CellBlades& own = a.at(77);
    EXPECT_TRUE(own.blades.empty());
    const float gate = 2.3f;  // the default reach of an obstacle's distance
    int cleared = 0, kept = 0;
    for (const auto& [cell, around] : a)
    {
        const CellBlades& bare = b.at(cell);
        ASSERT_EQ(around.blades.size(), bare.blades.size()) << "cell " << cell;
        EXPECT_EQ(bare.obstacles, 0u) << "cell " << cell;
        if (cell == 80)
        {
            EXPECT_EQ(around.obstacles, 0u) << "cell 80 is not beside the house";
        }
        for (size_t i = 0; i < around.blades.size(); ++i)
        {
            // Cleared blades move to the end of the drawn range: blades are
            // matched by where they stand.
            const BladeLine& on = around.blades[i];
            const BladeLine* match = nullptr;
            for (const BladeLine& other : bare.blades)
                if (std::fabs(other.x - on.x) < 1e-3f && std::fabs(other.z - on.z) < 1e-3f)
                    match = &other;
            ASSERT_NE(match, nullptr) << "cell " << cell << " blade " << i;
            const BladeLine& off = *match;
            EXPECT_GT(off.obstacle, 0) << "cell " << cell << " blade " << i << ": nothing clears without the record";
            const float halfWidth = float(off.obstacle) * around.maxW / 510.0f;
            const float reach = float(house.At(on.x - own.centreX, on.z - own.centreZ)) / 255.0f * gate;
            if (std::fabs(halfWidth - reach) < 0.01f)
                continue;  // too close to the edge to tell
            if (halfWidth > reach)
            {
                ++cleared;
                EXPECT_EQ(on.obstacle, 0) << "cell " << cell << " blade " << i;
                EXPECT_EQ(on.width, 0) << "cell " << cell << " blade " << i;
            }
            else
            {
                ++kept;
                // The layout and the obstacle pass round the width apart
                // by at most one step.
                EXPECT_NEAR(on.obstacle, off.obstacle, 1) << "cell " << cell << " blade " << i;
                EXPECT_NEAR(on.width, off.width, 1) << "cell " << cell << " blade " << i;
                EXPECT_GT(on.width, 0) << "cell " << cell << " blade " << i;
            }
        }
    }
    EXPECT_GE(cleared, 4);
    EXPECT_GE(kept, 100);
}

// With a back end, hex run's frames run the grass on their own clock and
// draw the blades in view through the map's passes: a wave started before
// them has passed all its cells by the end.
TEST(ZptoolHexGrass, FramesRunAndDrawTheGrassWithABackEnd)
{
    TempDir dir;
    const std::string path =
        dir.Write("frames.hexrun", "device\nload " + SourceDir() + "/data/Resources/Maps/world_small.scene\n"
                                   "view 12,12,2 12,0,10\nwave 12 9 3 3 1\ngrassframe\nframes 10 0.1\ngrassframe\n");
    ToolResult r = RunZptool("hex", "run " + ShellQuote(path) + " --program " + SampleProgram() + " --backend null");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    // time (whole seconds), frame, buffers, drawn, nodes, live
    const std::vector<long> wave = Numbers(lines[0]), start = Numbers(lines[1]), end = Numbers(lines[2]);
    ASSERT_EQ(wave.size(), 2u) << lines[0];
    ASSERT_EQ(start.size(), 6u) << lines[1];
    ASSERT_EQ(end.size(), 6u) << lines[2];
    EXPECT_GT(wave[0], 0) << "the wave reaches grass nodes";
    EXPECT_EQ(lines[1].compare(0, 22, "grassframe time 0.0000"), 0) << lines[1];
    EXPECT_EQ(start[3], 0) << "nothing drawn before the frames";
    EXPECT_EQ(start[4], wave[0]) << lines[1];
    EXPECT_EQ(start[5], 1) << "one wave alive";
    EXPECT_EQ(lines[2].compare(0, 22, "grassframe time 1.0000"), 0) << lines[2];
    EXPECT_EQ(end[1] - start[1], 10) << "a grass frame for each frame";
    EXPECT_EQ(end[2], 1) << "buffers";
    EXPECT_GT(end[3], 0) << "blades drawn";
    EXPECT_GT(end[4], start[4]) << "the cells in view have nodes";
    EXPECT_EQ(end[5], 0) << "the wave has passed its cells";
}

TEST(ZptoolHexGrass, TheBladesLineRefusesACellOutsideTheMap)
{
    TempDir dir;
    for (const char* line : {"blades 16"})
    {
        ToolResult r = RunGrassScript(dir, std::string("size 4 4\nrebuild\n") + line + "\n");
        EXPECT_NE(r.code, 0) << line;
        EXPECT_NE(r.err.find("line 3: bad line"), std::string::npos) << line << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << line << ": " << r.out;
    }
}
