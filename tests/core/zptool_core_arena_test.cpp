// "zptool core run" on the sample mission: the leader's attack, the fight,
// the computer playing both sides until the battle is decided, experience
// to the winner's party and the way back to the world map with the
// survivors; "zptool core expshare".
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes the script as arena.txt into dir and lets the tool run it. The exit code goes back
// unchecked, so each test asserts it before it reads the output. Dir has to live until the call
// returns, and a second call with the same dir uses the same file name again.
ToolResult RunArenaScript(const TempDir& dir, const std::string& script)
{
    const std::string file = dir.Write("arena.txt", script);
    return RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram());
}

} // namespace

TEST(ZptoolCoreArena, TheFoughtBattleGivesTheWinnerExperienceAndReturnsTheSurvivorsToTheWorldMap)
{
    TempDir dir;
    // The order counts. "arena" comes before "auto 1", so its line shows the battle still at round
    // 0 with nobody active. "auto 1" has to precede "untilover", because the script gives no
    // orders of its own. The two "unit" queries follow "leave" to see what reached the world map.
    const ToolResult r = RunArenaScript(dir, "new resources\\maps\\mission_vale.scene 0 1\n"
                                             "attack aldric vale_raiders\n"
                                             "fight\n"
                                             "arena\n"
                                             "auto 1\n"
                                             "untilover\n"
                                             "battleexp\n"
                                             "leave\n"
                                             "unit aldric\n"
                                             "unit vale_raiders\n");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const std::vector<std::string> lines =
        OutputLinesStartingWith(r.out, {"fight ", "arena ", "over ", "leave ", "log [  ] Start battle", "unit "});
    // Stops the test here if the count is off, since the checks below index lines[0] to lines[6]
    // directly.
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[0], "log [  ] Start battle 'aldric' vs 'vale_raiders' at node 104 []");
    EXPECT_EQ(lines[1], "fight 1 mode 3 arena \"Resources\\Arenas\\arena_back_land_elves_01_noon.scene\"");
    // rfind with position 0 is a prefix test: the state is fixed, the queue after it is left open.
    EXPECT_EQ(lines[2].rfind("arena state 0 round 0 active none queue ", 0), 0u) << lines[2];
    EXPECT_EQ(lines[3], "over winner empire mode 3");
    EXPECT_EQ(lines[4], "leave mode 2");
    EXPECT_EQ(lines[5].rfind("unit aldric side empire hex 64 ", 0), 0u) << "back where it attacked from";
    // Rules out only a gain of zero; the amount is not fixed. A dead aldric would print "none" and
    // already fail the prefix check above.
    EXPECT_EQ(lines[5].find(" exp 0 "), std::string::npos) << "the winner gained experience: " << lines[5];
    EXPECT_EQ(lines[6], "unit vale_raiders none");
    EXPECT_NE(r.out.find("screen ArenaVictoryInterface opened"), std::string::npos);
    EXPECT_NE(r.out.find("log [  ] Arena: out."), std::string::npos);
    // The beaten party's worth is the empire's battle experience.
    const std::vector<std::string> exp = OutputLinesStartingWith(r.out, {"exp "});
    ASSERT_EQ(exp.size(), 1u) << r.out;
    EXPECT_EQ(exp[0].rfind("exp \"empire\" ", 0), 0u);
    // Compares the whole line, so any amount other than exactly 0 passes.
    EXPECT_NE(exp[0], "exp \"empire\" 0");
}

TEST(ZptoolCoreArena, ADecidedResultEndsTheBattleForThatSide)
{
    TempDir dir;
    // No "auto 1" here: the "result" command names the winner, so "untilover" finds the battle
    // decided without either side being played.
    const ToolResult r = RunArenaScript(dir, "new resources\\maps\\mission_vale.scene 0 1\n"
                                             "attack aldric vale_raiders\n"
                                             "fight\n"
                                             "result neutral\n"
                                             "battleexp empire 30\n"
                                             "untilover\n"
                                             "leave\n"
                                             "unit aldric\n");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_EQ(OutputLinesStartingWith(r.out, {"over ", "leave "}),
              (std::vector<std::string>{"over winner neutral mode 3", "leave mode 2"}))
        << r.out;
    EXPECT_NE(r.out.find("screen ArenaDefeatInterface opened"), std::string::npos);
    EXPECT_EQ(OutputLinesStartingWith(r.out, {"unit aldric "}), std::vector<std::string>{"unit aldric none"}) << r.out;
}

TEST(ZptoolCoreArena, ExpShareOfTheDistributionExample)
{
    const ToolResult r = RunZptool("core", "expshare 100 100:1000:0 25:1000:0 25:1000:0");
    ASSERT_EQ(r.code, 0) << r.err;
    // The shares and the rest add up to the 100 handed out: 67 + 16 + 16 = 99, left 1.
    EXPECT_EQ(r.out, "share 0 given 67 bonus 0\nshare 1 given 16 bonus 0\nshare 2 given 16 bonus 0\nleft 1\n");
    // A single receiver whose first number is 0 gets nothing, and the full 100 stays over instead
    // of the call failing.
    const ToolResult zero = RunZptool("core", "expshare 100 0:1000:0");
    ASSERT_EQ(zero.code, 0) << zero.err;
    EXPECT_EQ(zero.out, "share 0 given 0 bonus 0\nleft 100\n");
    EXPECT_EQ(RunZptool("core", "expshare 100 100:x").code, 1);
}
