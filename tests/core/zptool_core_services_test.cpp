// "zptool core run" over the sample mission: its quest script moves the
// camera, adds an objective and a unit when the leader crosses the ford;
// one quest-script command at a time with the core as its target and its
// errors; the camera lock, the time of day, interface sounds and voices,
// battle-log lines, status lines and kill statistics.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The script always goes to the same file name in the caller's directory, so a test that runs
// twice with one TempDir reuses that name. `extra` is appended straight after the program path
// with no separator, so it must begin with its own space, as " --set bUnitsSound=0" does.
ToolResult RunServiceScript(const TempDir& dir, const std::string& script, const std::string& extra = "")
{
    const std::string file = dir.Write("services.txt", script);
    return RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram() + extra);
}

// Keeps only standard-output lines with one of the prefixes, in the order they were printed. Tests
// can then compare a whole list and still ignore unrelated output; a prefix that is too short
// pulls in extra lines and breaks the comparison.
std::vector<std::string> ServiceLines(const ToolResult& result, const std::vector<std::string>& prefixes)
{
    return OutputLinesStartingWith(result.out, prefixes);
}

// Has to come first in each script, since the commands after it act on the loaded mission. The
// trailing newline lets commands be appended directly.
const char* const kServiceMission = "new resources\\maps\\mission_vale.scene 0 1\n";

TEST(ZptoolCoreServices, TheFordQuestMovesTheCameraAddsAnObjectiveAndAUnit)
{
    TempDir dir;
    const ToolResult result = RunServiceScript(dir, std::string(kServiceMission) +
                                                        "camera\n"
                                                        "objectives\n"
                                                        "script MoveUnit(\"aldric\", 89);\n"
                                                        "move aldric 109\n"  // into the ford's trigger zone
                                                        "camera\n"
                                                        "objectives\n"
                                                        "unit aldric\n");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // The order matters: the trigger line comes before the result of the move that caused it, and
    // the objective count goes from 0 to 1 only afterwards.
    const std::vector<std::string> expected = {
        "camera 0.00 0.00 0.00 queued 0",
        "objectives 0",
        "script ok",
        "core EnterTrigger vale_ford aldric",
        "move aldric at 109",
        "objective obj_hold_ford \"Objective_Hold_Ford\" main state 0",
        "objectives 1",
        "unit aldric side empire hex 109 hp 40 level 1 exp 0 mp 12 party aldric_archer,aldric_guard,empire_range",
    };
    // "objective" without a trailing space matches both the "objectives N" count and the lines of
    // single objectives. "camera 0.00" admits only the camera at its starting position, so a
    // second camera line still beginning that way would add an entry and fail the test.
    EXPECT_EQ(ServiceLines(result, {"script", "core EnterTrigger", "move ", "objective", "unit aldric", "camera 0.00"}),
              expected);
    // The camera has a queued move towards the ford.
    const std::vector<std::string> cameras = ServiceLines(result, {"camera "});
    // Must be fatal, because `cameras[1]` is read next.
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_NE(cameras[1].find("queued 1"), std::string::npos) << cameras[1];
}

TEST(ZptoolCoreServices, ScriptCommandsRunThroughTheInterpreterAndReportTheirErrors)
{
    TempDir dir;
    // All rows run in one session, in order, and each prints exactly one "script " line, so row N
    // pairs with output line N. A rejected command ends only itself: the rows after it still run
    // and the tool still exits with 0. "INTRO" being accepted shows that the camera name ignores
    // case.
    const struct
    {
        const char* line;
        const char* printed;
    } cases[] = {
        {"script MoveCamera(9999);", "script error \"Error in script 'zptool' at 1 : wrong target hex number '9999'\""},
        {"script Camera(\"intro\", 2.0, 5);", "script ok"},
        {"script SetCamera(5);",
         "script error \"Error in script 'zptool' at 1 : expect Camera('intro') instead SetCamera\""},
        {"script Camera(\"INTRO\", 1.0, 6);", "script ok"},
        {"script Camera(\"intro\", -1.0, 6);",
         "script error \"Error in script 'zptool' at 1 : wrong lock time value '-1.000000'\""},
        // A word that starts with a quote is quoted as a whole for the line.
        {"script \"Camera(\\\"intro\\\", 1.0, \\\"nobody\\\");\"",
         "script error \"Error in script 'zptool' at 1 : unknown unit 'nobody'\""},
        {"script MoveUnit(\"ghost\", 5);", "script ok"},
        {"script SetPartyHP(\"aldric\", 50);", "script ok"},
        {"script \"PlayFX(\\\"\\\", 129);\"", "script ok"},
        {"script \"AddUnit(\\\"aldric\\\", \\\"morgath_brute\\\", 1);\"", "script ok"},
    };
    // The mission is loaded once, ahead of all rows, so the unit queries appended at the end see
    // the combined effect of SetPartyHP and AddUnit.
    std::string script = kServiceMission;
    std::vector<std::string> expected;
    for (const auto& c : cases)
    {
        script += std::string(c.line) + "\n";
        expected.push_back(c.printed);
    }
    script += "unit aldric\nunit morgath\n";
    const ToolResult result = RunServiceScript(dir, script);
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    EXPECT_EQ(ServiceLines(result, {"script "}), expected);
    // Half of 40 hit points; the existing brute joined Aldric's party
    // instead of a new unit being made.
    const std::vector<std::string> units = ServiceLines(result, {"unit aldric", "unit morgath"});
    ASSERT_EQ(units.size(), 2u);
    // The spaces around the number keep values such as 120 or 200 from matching.
    EXPECT_NE(units[0].find(" hp 20 "), std::string::npos) << units[0];
    EXPECT_NE(units[0].find("party aldric_archer,aldric_guard,morgath_brute"), std::string::npos) << units[0];
    EXPECT_EQ(units[1].find("morgath_brute"), std::string::npos) << units[1];
    // An effect without a file plays the level-up effect at the hex.
    const std::vector<std::string> played{
        "core PlayFx resources\\fx\\arena_fx\\levelup\\fx_elves_levelup.scene lighting none"};
    // Comparing the whole list also proves that no other row in the table started an effect.
    EXPECT_EQ(ServiceLines(result, {"core PlayFx "}), played);
}

TEST(ZptoolCoreServices, LockCountsDaytimesLogLinesStatusAndKills)
{
    TempDir dir;
    // Row order is part of the test, as each lock row depends on the count left by the one before.
    // The first unlock finds no lock and must leave the count at 0; if it went to -1, the next
    // lockcam would print 0 instead of 1. Control returns only when the count is back at 0.
    // Daytimes 5 and 7 come out as 1 and 3, their remainders by four. In log rows "-" stands for a
    // missing unit.
    const struct
    {
        const char* line;
        const char* printed;
    } cases[] = {
        {"unlockcam", "camera control 1 locks 0"},
        {"lockcam", "camera control 0 locks 1"},
        {"lockcam", "camera control 0 locks 2"},
        {"unlockcam", "camera control 0 locks 1"},
        {"unlockcam", "camera control 1 locks 0"},
        {"daytime 5", "daytime 1 noon"},
        {"daytime 7 blend", "daytime 3 night"},
        {"geis 26", "sound \"resources\\sounds\\test\\chord.wav\""},
        {"geis 36", "sound \"resources\\sounds\\test\\chord.wav\""},
        {"geis 99", "sound none"},
        {"logdamage aldric morgath 12", "log \"Lord Aldric hits Morgath the Red for 12\""},
        {"logdamage aldric morgath 30 crit", "log \"Lord Aldric hits Morgath the Red for 30 (critical hit)\""},
        {"logdamage - morgath 3", "log \"Morgath the Red takes 3 damage\""},
        {"logdamage aldric - 3", "log \"\""},
        {"logheal aldric_guard aldric 8", "log \"Lord Aldric heals 8\""},
        {"logheal - aldric 5", "log \"Lord Aldric regains 5\""},
        {"status \"All is quiet\"", "status 1"},
        // The empire starts with its capital and the town its land gives it.
        {"kill-stat empire morgath_brute", "stats empire 13:100 14:20 16:5 35:1 40:2"},
    };
    std::string script = kServiceMission;
    std::vector<std::string> expected;
    for (const auto& c : cases)
    {
        script += std::string(c.line) + "\n";
        // The expected text of this row is the answer to a separate "stats empire" query, so that
        // query is added right behind it. `rfind` with position 0 is a starts-with test.
        if (std::string(c.line).rfind("kill-stat", 0) == 0)
            script += "stats empire\n";
        expected.push_back(c.printed);
    }
    const ToolResult result = RunServiceScript(dir, script);
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    EXPECT_EQ(ServiceLines(result, {"camera control", "daytime ", "sound ", "log \"", "status ", "stats "}), expected);
    // These two messages do not begin with any of the prefixes above, so the full output is
    // searched.
    EXPECT_NE(result.out.find("GEIS 99"), std::string::npos) << "an event without alias is reported";
    EXPECT_NE(result.out.find("UnlockCameraControl without LockCameraControl"), std::string::npos);
}

// The played voices among the requests: a sound line that is not "none".
size_t CountPlayedVoices(const std::vector<std::string>& sounds, size_t from, size_t to)
{
    // The range is half open, and `to` must not exceed the size of the list; the caller asserts
    // the size first.
    return size_t(std::count_if(sounds.begin() + long(from), sounds.begin() + long(to),
                                [](const std::string& s) { return s != "sound none"; }));
}

TEST(ZptoolCoreServices, AUnitSpeaksAtMostOncePerIntervalAndNotWithUnitSoundsOff)
{
    TempDir dir;
    std::string requests;
    for (int i = 0; i < 8; ++i)
        requests += "voice morgath_brute 1\n";
    // Thirty frames of 0.1 make the three seconds between the two groups. Each request prints one
    // sound line, so 8 + 8 + 1 gives the 17 lines expected below.
    const std::string script = std::string(kServiceMission) + requests + "frames 30 0.1\n" + requests + "geis 26\n";
    const struct
    {
        const char* name;
        const char* settings;
        // Bounds for each group of eight, not for the run. With both at 1, exactly one request per
        // group is voiced, so the second group also shows that the unit may speak again after the
        // pause.
        size_t most;
        size_t least;
    } cases[] = {
        {"unit sounds on", "", 1, 1},
        {"unit sounds off", " --set bUnitsSound=0", 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ToolResult result = RunServiceScript(dir, script, c.settings);
        ASSERT_EQ(result.code, 0) << result.err << result.out;
        const std::vector<std::string> sounds = ServiceLines(result, {"sound "});
        // The count is the same with unit sounds off, because a silent request still prints "sound
        // none". The fixed indexes below rely on it.
        ASSERT_EQ(sounds.size(), 17u);
        // Eight requests within the interval, then eight after three seconds.
        for (const auto& [from, to] : {std::pair<size_t, size_t>{0, 8}, {8, 16}})
        {
            EXPECT_LE(CountPlayedVoices(sounds, from, to), c.most);
            EXPECT_GE(CountPlayedVoices(sounds, from, to), c.least);
        }
        EXPECT_EQ(sounds[16], "sound \"resources\\sounds\\test\\chord.wav\"") << "interface sounds play either way";
    }
}

} // namespace
