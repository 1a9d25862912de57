// zptool daytime on the sample arena list and on a faulty one.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Starts with a space so that it can be appended straight to the other arguments.
std::string Program() { return " --program " + SampleProgram(); }

// Compares whole lines, so "glow 0 0" can't be met by part of a longer line. Order and extra lines
// don't matter.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

TEST(ZptoolDaytime, SampleBlocksBlend)
{
    struct Case
    {
        const char* args;
        std::vector<std::string> lines;
    };
    // The second argument is how far the light has moved from the previous daytime to the numbered
    // one. So "1 0" still shows daytime 0, with azimuth 110, and "2 1" shows daytime 2 alone. Half
    // way from night's 340 to morning's 110, taken as 110 + 360 = 470, is (340 + 470) / 2 = 405,
    // printed without wrapping to 45.
    const Case cases[] = {
        // Night into morning, half way: the colours meet in the middle,
        // azimuth 340 turns on through 360 to 405 (= 45).
        {"0 0.5",
         {"diffuse 0x00A298A5", "ambient 0x003C394B", "fog_range 45.000000 750.000000", "light_azimuth 405.000000",
          "light_height 37.500000", "glow_power 1.000000", "unit_light 0x00C5BECF", "time_of_day 0",
          "time_of_day_blend 0.500000", "environment_maps resources\\textures\\sample_cube.t,,,",
          "ambient_color 0x003C394B", "fog_color 0x006E6B7D"}},
        // Evening fully: its own colours; its map fills slot 2.
        {"2 1", {"diffuse 0x00FA965A", "light_azimuth 250.000000", "environment_maps ,,resources\\textures\\sample_cube.t,"}},
        {"1 0", {"diffuse 0x00FFD6AA", "light_azimuth 110.000000", "glow 1 1"}},
    };
    for (const Case& c : cases)
    {
        // The file name has a backslash, which a shell would take as an escape if it were not
        // quoted.
        ToolResult result =
            RunZptool("daytime", std::string("apply ") + c.args + " --file " + ShellQuote("system\\DEDOziziVi.ini") + Program());
        ASSERT_EQ(result.code, 0) << result.err;
        std::vector<std::string> lines = OutputLines(result.out);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Has(lines, line)) << c.args << ": " << line << "\n" << result.out;
    }
    // Without post-processing the glow stays off.
    ToolResult off = RunZptool("daytime", "apply 1 0 --file " + ShellQuote("system\\DEDOziziVi.ini") + " --set bPostProcess=0" + Program());
    // The same "1 0" gives "glow 1 1" in the table above, so the setting alone makes the
    // difference.
    EXPECT_TRUE(Has(OutputLines(off.out), "glow 0 0")) << off.out << off.err;
}

// A block with an unknown name and one without its brace are logged and skipped; the run still
// exits with 0, and the good block after them is loaded.
TEST(ZptoolDaytime, FaultyBlocksAreLogged)
{
    TempDir folder;
    // A program folder of its own holding only the arena list.
    folder.Write("System/arena.ini", "daytime dusk { diffuse 1, 2, 3 }\n"
                                                 "daytime noon diffuse 1, 2, 3\n"
                                                 "daytime NIGHT { diffuse 255, 0, 0 light_height 0 }\n");
    // The file is written as System/arena.ini but asked for in the game's spelling, so the lookup
    // also has to cope with the other case and separator.
    const std::string args = " --file " + ShellQuote("system\\arena.ini") + " --program " + ShellQuote(folder.Path());
    ToolResult result = RunZptool("daytime", "apply 0 1" + args);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("arena.ini(1) : wrong daytime name 'dusk'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("arena.ini(2) : wrong daytime format"), std::string::npos) << result.out;
    // Daytime 3 is night, and blend 1 takes its values alone: 255, 0, 0 becomes 0x00FF0000. The
    // height of 0 is printed as given; the minimum of 5 belongs to the matrix.
    ToolResult night = RunZptool("daytime", "apply 3 1" + args);
    EXPECT_TRUE(Has(OutputLines(night.out), "diffuse 0x00FF0000")) << night.out;
    EXPECT_TRUE(Has(OutputLines(night.out), "light_height 0.000000"));
}

// The arguments are height and azimuth in degrees. The last row is a point 10000 away from the
// origin: at height 45 its two large parts are 10000 * 0.707107 = 7071.07, and at height 90 it
// lies straight up the second axis.
TEST(ZptoolDaytime, Matrix)
{
    struct Case
    {
        const char* args;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"45 180", {"0.000000 -0.707107 -0.707107", "1.000000 0.000000 -0.000000", "0.000000 -0.707107 0.707107",
                    "-0.000618 7071.067871 -7071.067871"}},
        {"90 0", {"0.000000 -0.000000 -1.000000", "1.000000 0.000000 0.000000", "0.000000 -1.000000 0.000000",
                  "-0.000000 10000.000000 -0.000437"}},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("daytime", std::string("matrix ") + c.args);
        ASSERT_EQ(result.code, 0) << result.err;
        // Compares text, so the signs of zeros and small rounding rests such as -0.000437 count.
        // Reordering the float arithmetic can fail this test without a visible change in the
        // light.
        EXPECT_EQ(OutputLines(result.out), c.lines) << result.out;
    }
    // Heights below 5 are used as 5.
    EXPECT_EQ(RunZptool("daytime", "matrix 0 30").out, RunZptool("daytime", "matrix 5 30").out);
}

} // namespace
