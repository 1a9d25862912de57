// The world map's view through "zptool core run" on the sample mission: what
// the sides explore and see, a walk that explores more, the fade of sight,
// areas opened and closed by script, resources by index, zones, side icons,
// and "zptool core minimap" against its reference pictures.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kViewMission = "new resources\\maps\\mission_vale.scene 0 1\n";

ToolResult RunViewScriptFile(const TempDir& dir, const std::string& script)
{
    const std::string file = dir.Write("view.txt", script);
    return RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram());
}

std::vector<std::string> ViewLines(const ToolResult& result, const std::vector<std::string>& prefixes)
{
    return OutputLinesStartingWith(result.out, prefixes);
}

// The number after the word in a "visible N explored N sources N" line.
int ViewValueAfter(const std::string& line, const std::string& word)
{
    const size_t at = line.find(word + " ");
    return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + word.size() + 1);
}

} // namespace

TEST(ZptoolCoreView, HumanSidesSeeTheirUnitsAndTownsComputerSidesOnlyExplore)
{
    TempDir dir;
    const ToolResult result = RunViewScriptFile(dir, std::string(kViewMission) + "visibility empire\nvisibility legions\n");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    const std::vector<std::string> lines = ViewLines(result, {"visible "});
    ASSERT_EQ(lines.size(), 2u) << result.out;
    // The empire's leader, its capital and the neutral town that its land
    // gave it at start.
    EXPECT_EQ(ViewValueAfter(lines[0], "sources"), 4) << lines[0];
    EXPECT_GT(ViewValueAfter(lines[0], "visible"), 0) << lines[0];
    EXPECT_GT(ViewValueAfter(lines[1], "explored"), 0) << lines[1];
    EXPECT_EQ(lines[1].rfind("visible 0 ", 0), 0u) << "a computer side keeps no sight: " << lines[1];
    EXPECT_EQ(ViewValueAfter(lines[1], "sources"), 0) << lines[1];
}

TEST(ZptoolCoreView, AWalkingUnitExploresCellsTheVisibilityCounts)
{
    TempDir dir;
    const ToolResult result =
        RunViewScriptFile(dir, std::string(kViewMission) + "visibility empire\nmove aldric 88\nvisibility empire\n");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    const std::vector<std::string> lines = ViewLines(result, {"visible ", "move "});
    ASSERT_EQ(lines.size(), 3u) << result.out;
    // The walk stops short of the river, at the end of its move points.
    EXPECT_EQ(lines[1], "move aldric at 86");
    EXPECT_GT(ViewValueAfter(lines[2], "explored"), ViewValueAfter(lines[0], "explored")) << lines[0] << " / " << lines[2];
}

TEST(ZptoolCoreView, SightFadesInOverOneSecond)
{
    TempDir dir;
    const ToolResult result = RunViewScriptFile(dir, std::string(kViewMission) + "fogstep 0.25\nfogstep 0.5\nfogstep 0.5\n");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // Each source of the hex map's fog: 0.25 after the first step, then
    // 0.75, then held at 1.
    std::vector<std::string> leader = ViewLines(result, {"source 64 "});
    ASSERT_EQ(leader.size(), 3u) << result.out;
    EXPECT_NE(leader[0].find("visibility 0.250"), std::string::npos) << leader[0];
    EXPECT_NE(leader[1].find("visibility 0.750"), std::string::npos) << leader[1];
    EXPECT_NE(leader[2].find("visibility 1.000"), std::string::npos) << leader[2];
}

TEST(ZptoolCoreView, ScriptedFogOpensForThirtySecondsAndClosesByHex)
{
    struct Case
    {
        const char* lines;
        const char* expected;
    };
    const Case cases[] = {
        // Opened on ground the side already sees: the timer starts anyway.
        {"openfog 64 2\n", "fog timer 30.000 hex 64 radius 2 hidden 0"},
        // Far ground, opened and then run down by the frames.
        {"openfog 259 1\nfogstep 10\n", "fogtimer 20.000"},
        // Closed with the hex of the opening, whatever the radius.
        {"openfog 259 1\ncloseFog 259 4\n", "-"},
        {"openfog 259 1\nclosefog 259 4\n", "fog timer 0.000 hex 259 radius 1 hidden 1"},
        // Another hex leaves the opening running.
        {"openfog 259 1\nclosefog 258 0\n", "fog timer 30.000 hex 259 radius 1 hidden 1"},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        const ToolResult result = RunViewScriptFile(dir, std::string(kViewMission) + c.lines);
        if (std::string(c.expected) == "-")
        {
            EXPECT_NE(result.code, 0) << c.lines;
            continue;
        }
        ASSERT_EQ(result.code, 0) << c.lines << result.err << result.out;
        const std::vector<std::string> lines = ViewLines(result, {"fog timer ", "fogtimer "});
        ASSERT_FALSE(lines.empty()) << c.lines;
        EXPECT_EQ(lines.back(), c.expected) << c.lines;
    }
}

TEST(ZptoolCoreView, BadHexesRadiiIndexesAndNamesAreRefused)
{
    struct Case
    {
        const char* line;
        const char* expected; // the printed line, or "-" for a refused line
    };
    const Case cases[] = {
        {"addres empire 0 10", "addres 1"},     {"addres empire 7 10", "addres 1"},
        {"addres empire 8 10", "addres 0"},     {"addres empire -1 10", "addres 0"},
        {"addres nobody 0 10", "addres 0"},     {"zones 62", "zones no_arena"},
        {"zones 280", "zones -"},               {"zones -1", "zones -"},
        {"zones 0", "zones -"},                 {"openfog 280 1", "-"},
        {"openfog 5 -1", "-"},                  {"visibility nobody", "-"},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        const ToolResult result = RunViewScriptFile(dir, std::string(kViewMission) + c.line + "\n");
        if (std::string(c.expected) == "-")
        {
            EXPECT_NE(result.code, 0) << c.line << result.out;
            continue;
        }
        ASSERT_EQ(result.code, 0) << c.line << result.err << result.out;
        EXPECT_EQ(ViewLines(result, {"addres ", "zones "}), std::vector<std::string>{c.expected}) << c.line;
    }
}

TEST(ZptoolCoreView, AnIconGivenTwiceLeavesTwoPairsBothWithTheNewIcon)
{
    TempDir dir;
    const ToolResult result = RunViewScriptFile(dir, "icon elves first\nicon ELVES second\n");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    const std::vector<std::string> lines = ViewLines(result, {"icon "});
    ASSERT_EQ(lines.size(), 2u) << result.out;
    const int before = ViewValueAfter(lines[0], "pairs");
    EXPECT_EQ(lines[0], "icon elves first pairs " + std::to_string(before));
    EXPECT_EQ(lines[1], "icon ELVES second pairs " + std::to_string(before + 1));
}

TEST(ZptoolCoreView, TheMinimapMatchesItsReferencePictures)
{
    for (const char* mode : {"1", "3"})
    {
        TempDir dir;
        const std::string name = std::string("minimap_mode") + mode;
        const std::string script = SourceDir() + "/tests/data/core/" + name + ".txt";
        const std::string out = dir.File(name + ".png");
        const ToolResult result = RunZptool("core", "minimap " + ShellQuote(script) + " --out " + ShellQuote(out) +
                                                        " --program " + SampleProgram());
        ASSERT_EQ(result.code, 0) << result.err << result.out;
        EXPECT_NE(result.out.find("minimap 256x256 renders 1 turn 1"), std::string::npos) << result.out;
        PngImage picture, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, picture, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/core/" + name + ".png", reference, error)) << error;
        const int difference = MaxChannelDifference(picture, reference);
        EXPECT_GE(difference, 0) << mode;
        EXPECT_LE(difference, 8) << mode;
    }
}
