// zptool scenery sound and sound-edit on the sample scene of sound emitters,
// and the emitter blocks through zptool scene load --save.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The sample scene is both the input of the runs below and the reference text that the save test
// compares its output with.
std::string SoundsScene()
{
    return SourceDir() + "/data/Resources/Scenes/sounds.scene";
}

// The leading space lets the option be appended straight after other arguments; the path is quoted
// for the shell.
std::string Program()
{
    return " --program " + ShellQuote(SourceDir() + "/data");
}

// One parsed line of sound output. A record is kept when all six fields were read, so the defaults
// of -1 do not reach a test.
struct Heard
{
    int type = -1;
    double volume = -1, x = 0, y = 0, z = 0;
};

// The lines of each emitter in order.
std::map<std::string, std::vector<Heard>> ParseHeard(const std::string& out)
{
    // Keyed by emitter name, with each vector in listener order, so index i is step i of the walk.
    // Asking for a name that was not printed gives an empty vector, which the size checks then
    // catch.
    std::map<std::string, std::vector<Heard>> heard;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
    {
        char name[64] = {};
        Heard h;
        // %63 leaves room for the terminator in the 64 characters of name. A line of another shape
        // converts fewer than six fields and is skipped.
        if (std::sscanf(line.c_str(), "sound \"%63[^\"]\" type %d volume %lf position %lf %lf %lf", name, &h.type,
                        &h.volume, &h.x, &h.y, &h.z) == 6)
            heard[name].push_back(h);
    }
    return heard;
}

// Gives each point its own --listener in walking order; the tests rely on that order when they
// index the results.
std::string Listeners(const std::vector<std::string>& points)
{
    std::string args;
    for (const std::string& p : points)
        args += " --listener " + p;
    return args;
}

// Binary mode keeps line endings as they are on disk. A file that cannot be opened gives an empty
// string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// rfind with position 0 is a prefix test, so a line goes when it starts with exactly one tab and
// "uid "; deeper ones stay. Each kept line gets a newline, which evens out a missing one at the
// end of the file, so both compared texts have to pass through here.
std::string WithoutUidLines(const std::string& text)
{
    std::string kept;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("\tuid ", 0) != 0)
            kept += line + "\n";
    return kept;
}

} // namespace

TEST(ZpToolScenerySound, TheFireRisesAndFallsAsTheListenerWalksPast)
{
    // Along z = 1 past the fire at (10, 0, 0): near 2, far 10.
    std::vector<std::string> walk;
    // Seventeen steps, x from -6 to 26. The end steps are 16 away along x, beyond the far distance
    // of 10.
    for (int x = -6; x <= 26; x += 2)
        walk.push_back(std::to_string(x) + ",0,1");
    ToolResult r = RunZptool("scenery", "sound " + ShellQuote(SoundsScene()) + " --name fire" + Listeners(walk) + Program());
    ASSERT_EQ(r.code, 0) << r.err;
    // A copy, as the map returned by ParseHeard is gone after this statement.
    const std::vector<Heard> fire = ParseHeard(r.out)["fire"];
    ASSERT_EQ(fire.size(), walk.size()) << r.out;
    // The strict comparison keeps the first of equal volumes. That is still step 8: at x = 8 the
    // listener is sqrt(4 + 1) = 2.24 away, outside the near distance, and at x = 10 just 1 away.
    size_t loudest = 0;
    for (size_t i = 0; i < fire.size(); ++i)
        if (fire[i].volume > fire[loudest].volume)
            loudest = i;
    // x = 10 is step 8; silent at both ends.
    EXPECT_EQ(loudest, 8u) << r.out;
    EXPECT_DOUBLE_EQ(fire.front().volume, 0.0);
    EXPECT_DOUBLE_EQ(fire.back().volume, 0.0);
    EXPECT_DOUBLE_EQ(fire[loudest].volume, 1.0);
    for (size_t i = 1; i < fire.size(); ++i)
    {
        // The loudest step belongs to the rising half; the falling half starts one step after it.
        if (i <= loudest)
            EXPECT_GE(fire[i].volume, fire[i - 1].volume) << i;
        else
            EXPECT_LE(fire[i].volume, fire[i - 1].volume) << i;
    }
}

TEST(ZpToolScenerySound, TheRiverSlidesAlongItsBankAndGrowsLouderNearIt)
{
    // Along the river's bank (z = 12), then toward the water at x = 0.
    std::vector<std::string> walk;
    // Thirteen steps, indices 0 to 12; the walk toward the water follows as indices 13 (z = -10)
    // to 27 (z = 18). The loops below depend on this split.
    for (int x = -30; x <= 30; x += 5)
        walk.push_back(std::to_string(x) + ",0,12");
    for (int z = -10; z <= 18; z += 2)
        walk.push_back("0,0," + std::to_string(z));
    ToolResult r = RunZptool("scenery", "sound " + ShellQuote(SoundsScene()) + Listeners(walk) + Program());
    ASSERT_EQ(r.code, 0) << r.err;
    auto heard = ParseHeard(r.out);
    const std::vector<Heard>& river = heard["river"];
    ASSERT_EQ(river.size(), walk.size()) << r.out;
    for (size_t i = 0; i < 13; ++i)
    {
        // The place of step i, for example i = 3 gives x = -15. The track's points slope by 2 in
        // 15, so the nearest spot on a straight stretch 10 away lies about 1.3 to the side, within
        // the 1.5 allowed.
        const double x = -30 + 5.0 * double(i);
        // The sound sits on the track beside the listener.
        EXPECT_NEAR(river[i].x, x, 1.5) << i;
        EXPECT_GE(river[i].z, 18.0 - 1e-3) << i;
        EXPECT_LE(river[i].z, 22.0 + 1e-3) << i;
        EXPECT_EQ(river[i].type, 2);
    }
    // Strictly greater, so a sound that jumps from point to point and rests there fails.
    for (size_t i = 1; i < 13; ++i)
        EXPECT_GT(river[i].x, river[i - 1].x) << i;
    // Walking toward the water: never quieter, silent far off, full at the bank.
    for (size_t i = 14; i < river.size(); ++i)
        EXPECT_GE(river[i].volume, river[i - 1].volume) << i;
    // Step 13 stands 30 from the track point at (0, 0, 20), the last step 2 from it.
    EXPECT_DOUBLE_EQ(river[13].volume, 0.0);
    EXPECT_DOUBLE_EQ(river.back().volume, 1.0);
    // The hall's box is far from every step.
    for (const Heard& h : heard["hall"])
        EXPECT_DOUBLE_EQ(h.volume, 0.0);
}

TEST(ZpToolScenerySound, EditingTable)
{
    // Each case starts again from the five points of the scene. An added click goes to the end of
    // the track and a miss adds nothing. In click mode a click on a point selects it and a click
    // elsewhere moves the selected one: (2, 0, 25) moves point 2, while (15.1, 0, 18) is close
    // enough to point 3 to select it instead. Deleting drops the selection and does nothing
    // without one.
    const struct
    {
        const char* args;
        const char* expected;
    } cases[] = {
        {"--mode add --click 40,0,20 --miss 50,0,0",
         "track 6\npoint -30.0000 0.0000 20.0000\npoint -15.0000 0.0000 22.0000\npoint 0.0000 0.0000 20.0000\n"
         "point 15.0000 0.0000 18.0000\npoint 30.0000 0.0000 20.0000\npoint 40.0000 0.0000 20.0000\nselected none\n"},
        {"--mode click --click 0,0,20 --click 2,0,25",
         "track 5\npoint -30.0000 0.0000 20.0000\npoint -15.0000 0.0000 22.0000\npoint 2.0000 0.0000 25.0000\n"
         "point 15.0000 0.0000 18.0000\npoint 30.0000 0.0000 20.0000\nselected 2\n"},
        {"--mode click --click 0,0,20 --click 15.1,0,18",
         "track 5\npoint -30.0000 0.0000 20.0000\npoint -15.0000 0.0000 22.0000\npoint 0.0000 0.0000 20.0000\n"
         "point 15.0000 0.0000 18.0000\npoint 30.0000 0.0000 20.0000\nselected 3\n"},
        {"--mode locator --click -15,0,22 --locator -15,0,26",
         "track 5\npoint -30.0000 0.0000 20.0000\npoint -15.0000 0.0000 26.0000\npoint 0.0000 0.0000 20.0000\n"
         "point 15.0000 0.0000 18.0000\npoint 30.0000 0.0000 20.0000\nselected 1\n"},
        {"--mode click --click 0,0,20 --delete",
         "track 4\npoint -30.0000 0.0000 20.0000\npoint -15.0000 0.0000 22.0000\npoint 15.0000 0.0000 18.0000\n"
         "point 30.0000 0.0000 20.0000\nselected none\n"},
        {"--mode click --delete",
         "track 5\npoint -30.0000 0.0000 20.0000\npoint -15.0000 0.0000 22.0000\npoint 0.0000 0.0000 20.0000\n"
         "point 15.0000 0.0000 18.0000\npoint 30.0000 0.0000 20.0000\nselected none\n"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("scenery", "sound-edit " + ShellQuote(SoundsScene()) + " --name river " + c.args +
                                                Program());
        EXPECT_EQ(r.code, 0) << c.args << r.err;
        EXPECT_EQ(r.out, c.expected) << c.args;
    }
    // An emitter name the scene does not hold has to fail.
    ToolResult bad = RunZptool("scenery", "sound-edit " + ShellQuote(SoundsScene()) + " --name nobody --mode add" +
                                              Program());
    EXPECT_NE(bad.code, 0);
}

TEST(ZpToolScenerySound, SceneLoadWritesTheEmitterBlocksAsRead)
{
    TempDir dir;
    const std::string out = dir.Path() + "/saved.scene";
    ToolResult r = RunZptool("scene", "load " + ShellQuote(SoundsScene()) + " --save " + ShellQuote(out) + Program());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string input = ReadText(SoundsScene());
    // Uid lines are left out on both sides, so differing ids do not fail the comparison.
    const std::string saved = WithoutUidLines(ReadText(out));
    const std::string marker = "\tchild \tgoclass \"ZPGoSound\" \"fire\"";
    // The comparison runs from the fire emitter to the end of the file; what the save writes
    // before it is not checked.
    const size_t from = saved.find(marker);
    ASSERT_NE(from, std::string::npos) << saved;
    EXPECT_EQ(saved.substr(from), WithoutUidLines(input).substr(WithoutUidLines(input).find(marker)));
}

TEST(ZpToolScenerySound, TheMixGrowsLouderAsTheListenerWalksToTheRiver)
{
    // From far south of the river up to its bank at x = 25, half a second
    // at each place; the fire and the hall are out of hearing on the way.
    const std::vector<int> steps = {-30, -20, -10, 0, 8, 14, 18};
    // One listener per step, so step i fills the mix from 0.5 * i to 0.5 * i + 0.5 seconds.
    std::vector<std::string> walk;
    for (int z : steps)
        walk.push_back("25,0," + std::to_string(z));
    TempDir dir;
    const std::string mix = dir.Path() + "/walk.wav";
    ToolResult r = RunZptool("scenery", "sound " + ShellQuote(SoundsScene()) + " --name river --mix " +
                                            ShellQuote(mix) + Listeners(walk) + Program());
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<double> peaks;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        // Each stretch past its first frames.
        const std::string from = std::to_string(0.5 * double(i) + 0.1);
        // Step 4, for example, is measured from 2.1 to 2.5 seconds.
        const std::string to = std::to_string(0.5 * double(i) + 0.5);
        ToolResult stat = RunZptool("sound", "stat " + ShellQuote(mix) + " --from " + from + " --to " + to);
        ASSERT_EQ(stat.code, 0) << stat.err;
        // Without a peak line the values stay -1, which fails the checks on the first and last
        // peaks.
        double left = -1, right = -1;
        std::istringstream in(stat.out);
        for (std::string line; std::getline(in, line);)
            std::sscanf(line.c_str(), "peak %lf %lf", &left, &right);
        // The louder channel counts, so the side the river is heard on does not matter.
        peaks.push_back(std::max(left, right));
    }
    EXPECT_EQ(peaks.front(), 0.0) << r.out;
    EXPECT_GT(peaks.back(), 0.1);
    for (size_t i = 1; i < peaks.size(); ++i)
        EXPECT_GE(peaks[i] + 1e-3, peaks[i - 1]) << "step " << i;
    // The loop above also accepts a flat mix; this asks for a real rise between z = 8 and z = 18.
    EXPECT_GT(peaks.back(), peaks[4]);
}
