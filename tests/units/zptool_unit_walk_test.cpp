// zptool unit run's walking verbs over the sample data: the sample walk and
// the verbs' answers and refusals.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Runs zptool's unit command on walking scripts and curve arguments and compares the printed lines
// with fixed expectations. RunWalkScript puts a script into a file in the caller's temp folder and
// hands back exit code, output and errors. IndexOf turns an expected line into its position, so
// the sample walk can start a search where the last one ended and check order as well as presence.
// The table tests build a new script or argument string for each row; accepted input must exit
// with 0, refused input with something else.
ToolResult RunWalkScript(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.Path() + "/script.txt";
    // The stream is a temporary, so the text is flushed and the file closed when this statement
    // ends, before the tool opens it.
    std::ofstream(path) << text;
    return RunZptool("unit", "run " + ShellQuote(path) + " --program " + SampleProgram());
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line, size_t from = 0)
{
    // A start of npos, left by a search that failed, is past the end: the loop is skipped and the
    // answer is npos again.
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line)
            return i;
    return std::string::npos;
}

TEST(ZptoolUnitWalk, SampleWalkWaitsSailsAndStopsTheSameEveryRun)
{
    const std::string args = "run " + ShellQuote(SourceDir() + "/data/Sources/walk.run") + " --program " +
                             SampleProgram();
    const ToolResult first = RunZptool("unit", args);
    ASSERT_EQ(first.code, 0) << first.err;
    const ToolResult second = RunZptool("unit", args);
    ASSERT_EQ(second.code, 0) << second.err;
    // Compared whole, before the log lines are filtered out, so those must repeat too.
    EXPECT_EQ(first.out, second.out);
    // The script events the walk posts show as the world map's log lines;
    // the walk's own lines are what is checked.
    std::vector<std::string> lines;
    for (const std::string& line : OutputLines(first.out))
        if (line.rfind("log [  ] event [", 0) != 0)
            lines.push_back(line);

    // Three points left of twelve: three cells of the five-cell path, then
    // the wait; the third cell is water and the leader is a ship there.
    const size_t path = IndexOf(lines, "path hero 9,18,19,20,13");
    ASSERT_NE(path, std::string::npos);
    std::vector<std::string> entered;
    size_t waiting = std::string::npos;
    for (size_t i = path; i < lines.size() && waiting == std::string::npos; ++i)
    {
        // The prefix with its trailing space is 11 characters, so substr(11) leaves just the cell
        // number.
        if (lines[i].rfind("enter hero ", 0) == 0)
            entered.push_back(lines[i].substr(11));
        if (lines[i].rfind("states hero ", 0) == 0)
            waiting = i;
    }
    EXPECT_EQ(entered, (std::vector<std::string>{"9", "18", "19"}));
    ASSERT_NE(waiting, std::string::npos);
    // The 17 characters end at the second slash; what the tool prints after it is left open.
    EXPECT_EQ(lines[waiting].substr(0, 17), "states hero 10/0/");
    EXPECT_NE(IndexOf(lines, "core ShowBattleMessage Linotype_32_border FFFF4040 No movement points left", path),
              std::string::npos);
    const size_t sailing = IndexOf(lines, "morph hero ship 1 timer 1.0000 m 1.0000", waiting);
    ASSERT_NE(sailing, std::string::npos);
    // Points given back end the wait.
    EXPECT_EQ(lines[sailing + 1], "states hero");

    // The ordered walk lands again (a second switch), ends on its target
    // with "Unit Stop" and an empty stack, and spends nothing.
    const size_t order = IndexOf(lines, "push hero 9", sailing);
    ASSERT_NE(order, std::string::npos);
    EXPECT_NE(IndexOf(lines, "push hero 28", order), std::string::npos);
    const size_t stop = IndexOf(lines, "core SendScriptEvent Unit Stop hero 0", order);
    ASSERT_NE(stop, std::string::npos);
    // The count covers the whole run, so the first walk, which ended in the wait, must not have
    // sent this event.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "core SendScriptEvent Unit Stop hero 0"), 1);
    EXPECT_EQ(lines[stop - 2], "enter hero 15");
    EXPECT_NE(IndexOf(lines, "morph hero ship 0 timer 0.0000 m 0.0000", stop), std::string::npos);
    // Each switch plays the empire boat's FX on the leader.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "core PlayFxOnUnit resources\\fx_small_attack_damage.scene - hero"),
              2);
    EXPECT_EQ(lines[lines.size() - 2], "states hero");
    // The cut inside "pos" pins hex 15 and leaves the coordinates open.
    EXPECT_EQ(lines.back().substr(0, 20), "where hero hex 15 po");
}

TEST(ZptoolUnitWalk, VerbsAnswer)
{
    const struct
    {
        const char* script;
        // Looked for anywhere in an output line unless it ends in '$'. The path limited to 2 needs
        // the '$', since "path u 1" is also the start of the unlimited answer "path u 1,6,3".
        const char* line;
    } cases[] = {
        {"map 4 4 2.0\nplace u 5\nwhere u\n", "where u hex 5 pos 3.0000,0.0000,5.1962 heading 0.0000"},
        {"map 4 4 2.0\nplace u 0\npath u 3\n", "path u 1,6,3"},
        {"map 4 4 2.0\nplace u 0\npath u 3 2\n", "path u 1$"},
        {"map 4 4 2.0\nplace u 0\nblock 3\npath u 3\n", "path u none"},
        {"map 4 4 2.0\nplace u 0\nblock 1\npath u 3\n", "path u 4,5,6,3"},
        {"map 4 4 2.0\nplace u 0\npath u 99\n", "path u none"},
        {"push u 9\npush u 9\nstates u\n", "states u 9/0/"},
        {"push u 0x10009\npush u 0x10009 4\nstates u\n", "/10000/"},
        {"push u 0x10009\nreset u fire\n", "core SendScriptEvent Unit Stop u 0"},
        {"ship u set 1\nmorph u\n", "morph u ship 1 timer 1.0000 m 1.0000"},
        {"ship u switch 1\nmorph u\n", "morph u ship 1 timer 0.0000 m 0.0000"},
        {"map 6 3 2.0\nplace u 0\norder u 4\nframes 300 0.05\nwhere u\n", "where u hex 4 pos"},
        {"map 6 3 2.0\nplace u 0\norder u 4\nframes 300 0.05\n", "enter u 3"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        const ToolResult result = RunWalkScript(dir, std::string("new u empire_leader\n") + c.script);
        ASSERT_EQ(result.code, 0) << c.script << result.err;
        // A trailing '$' asks for the whole line.
        std::string want = c.line;
        // back() needs a character to read, so a row's line must not be empty.
        const bool whole = want.back() == '$';
        if (whole)
            want.pop_back();
        bool found = false;
        for (const std::string& line : OutputLines(result.out))
            found = found || (whole ? line == want : line.find(want) != std::string::npos);
        EXPECT_TRUE(found) << c.script << "\n" << result.out;
    }
}

TEST(ZptoolUnitWalk, CurveCountsAndLocates)
{
    // The number after the cells caps how many are used: five cells with 2 give the start and two
    // cells, 3 points. Repeats in a row count once, so 9,9,9,10 gives 3 points too. In the rows
    // with a path, segments are points plus one and samples are 20 a segment plus one, as in 3 x
    // 20 + 1 = 61.
    const struct
    {
        const char* args;
        std::vector<std::string> lines;
    } cases[] = {
        // Cell 9 of a size-2 map lies 6 from the origin: one straight segment.
        {"0,0,0 9 5 --map 8,6,2", {"points 2 segments 3 samples 61 length 6.000000"}},
        {"0,0,0 9,9,9,10 5 --map 8,6,2", {"points 3 segments 4 samples 81 length 7.644926"}},
        {"0,0,0 9,10,11,12,13 2 --map 8,6,2 --locate -1", {"points 3 segments 4 samples 81", "locate 0.000000 0 0"}},
        {"0,0,0 9 5 --map 8,6,2 --locate 99 --locate 3", {"points 2", "locate 6.000000 60 ", "locate 3.000000 30 "}},
        {"1,2,3 1,2 0 --map 4,4,2 --locate 1", {"points 1 segments 0 samples 0 length 0.000000",
                                               "locate 0.000000 0 0"}},
    };
    for (const auto& c : cases)
    {
        const ToolResult result = RunZptool("unit", std::string("curve ") + c.args);
        ASSERT_EQ(result.code, 0) << c.args << result.err;
        const std::vector<std::string> lines = OutputLines(result.out);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.args << result.out;
        // Lines are matched by their beginnings. A locate outside the curve is clamped: -1 answers
        // 0 and 99 answers the full length 6 at sample 60, while 3 is halfway, at sample 30.
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << c.args << ": " << lines[i];
    }
    // Refused in turn: a start of two numbers, a zero map width, no map, a cell that is no number,
    // a locate of nan and a fractional cell.
    for (const char* bad : {"0,0 9 5 --map 8,6,2", "0,0,0 9 5 --map 0,6,2", "0,0,0 9 5", "0,0,0 x 5 --map 8,6,2",
                            "0,0,0 9 5 --map 8,6,2 --locate nan", "0,0,0 1.5 5 --map 8,6,2"})
        EXPECT_NE(RunZptool("unit", std::string("curve ") + bad).code, 0) << bad;
}

TEST(ZptoolUnitWalk, BadLinesAreRefused)
{
    // A 4 by 4 map has cells 0 to 15, so 16 is the first one refused. The place verb needs a map,
    // while push, ship, reset and frames reach their own checks without one.
    const struct
    {
        const char* script;
        const char* reason;
    } cases[] = {
        {"place u 1\n", "no map"},
        {"map 0 4 2.0\n", "bad map size"},
        {"map 4 4 nan\n", "bad map size"},
        {"map 4 4 2.0\nplace u 16\n", "bad hex"},
        {"map 4 4 2.0\nwater -1\n", "bad hex"},
        {"push u 30\n", "bad state"},
        {"frames 1000000 0.1\n", "bad frames"},
        {"ship u sail 1\n", "bad ship"},
        {"reset u now\n", "bad word"},
        {"where nobody\n", "unknown unit"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        const ToolResult result = RunWalkScript(dir, std::string("new u empire_leader\n") + c.script);
        EXPECT_NE(result.code, 0) << c.script;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.script << result.err;
    }
}

} // namespace
