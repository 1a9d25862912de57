// The unit card and the training screen through zptool: the stat lines of
// sample units, the training price; then, over the sample mission, the card
// opened by a right click on the world map's leader portrait, paged and
// stepped through the party by keys, and a leader trained one level for its
// price.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Runs zptool's screens command and compares the lines it prints with expected ones. The stat line
// and price tests call it with plain arguments. The card and training tests pass a script of
// clicks, keys, messages and queries through RunCardScript, which plays it over the sample
// mission. Such a script sets up its state first, prints "go", then acts. CardLinesAfterGo drops
// what came before that marker, so the expected lists hold just the replies and window events of
// the acting part, in order.
ToolResult RunCardScript(const std::string& script)
{
    TempDir dir;
    const std::string file = dir.Write("card.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " --mission");
}

// The lines after "go" that are not script events or warnings.
std::vector<std::string> CardLinesAfterGo(const std::string& out)
{
    std::vector<std::string> kept;
    // Stays false until a line that is exactly "go" arrives, which the scripts print with "echo
    // go". Without that marker the result is empty, so a script that stopped early can't match an
    // expected list.
    bool going = false;
    for (const std::string& line : OutputLines(out))
    {
        if (line == "go")
        {
            going = true;
            continue;
        }
        // A line shorter than the prefix compares unequal and is kept. The space at the end of
        // each prefix keeps longer words with the same start from being dropped.
        if (going && line.compare(0, 7, "script ") != 0 && line.compare(0, 5, "warn ") != 0 &&
            line.compare(0, 7, "gsound ") != 0)
            kept.push_back(line);
    }
    return kept;
}

// Keeps the "line " rows in printed order, so other output can't upset the comparison.
std::vector<std::string> StatLines(const std::string& out)
{
    std::vector<std::string> kept;
    for (const std::string& line : OutputLines(out))
        if (line.compare(0, 5, "line ") == 0)
            kept.push_back(line);
    return kept;
}

TEST(ZptoolUnitCard, StatLinesOfSampleUnits)
{
    const struct
    {
        const char* args;
        // One row for each id in args, in the same order. Text and visibility are checked apart:
        // 7050 and 7051 are both empty, yet only 7051 is shown. Experience is capped at the
        // level's need, so 9999 at level 3 reads 180/180, while 7 at level 2 stays 7/165.
        std::vector<std::string> lines;
    } cases[] = {
        {"--unit empire_healer 7000 7002 7018 7050 7051 7053 7054",
         {"line 7000 \"Healer\" shown 1", "line 7002 \"Divine\" shown 1", "line 7018 \"0\" shown 0",
          "line 7050 \"\" shown 0", "line 7051 \"\" shown 1", "line 7053 \"\" shown 0", "line 7054 \"\" shown 1"}},
        {"--unit empire_range 7000 7001 7031",
         {"line 7000 \"Archer\" shown 1", "line 7001 \"6 hexes\" shown 1", "line 7031 \"0%\" shown 1"}},
        {"--unit empire_range --level 3 --exp 9999 7046 7048",
         {"line 7046 \"3\" shown 1", "line 7048 \"180/180\" shown 1"}},
        {"--unit empire_range --level 2 --exp 7 7048", {"line 7048 \"7/165\" shown 1"}},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("screens", std::string("statline ") + c.args + " --program " + SampleProgram());
        // A failed run ends the whole test, since its output would not be worth comparing. A wrong
        // row below is recorded and the loop goes on.
        ASSERT_EQ(r.code, 0) << c.args << "\n" << r.out << r.err;
        EXPECT_EQ(StatLines(r.out), c.lines) << c.args;
    }
    // An id with no line for this unit still prints a row ending in "none", but the exit code is
    // 1. An unknown unit is only required to fail.
    const ToolResult none =
        RunZptool("screens", "statline --unit empire_range 7003 --program " + SampleProgram());
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(OutputLines(none.out).back(), "line 7003 none");
    EXPECT_NE(RunZptool("screens", "statline --unit no_such_unit 7000 --program " + SampleProgram()).code, 0);
}

TEST(ZptoolUnitCard, TrainingPricesTruncateAndRefuseBeyondRange)
{
    // The price is need times factor with the fraction dropped: 7 * 1.5 = 10.5 costs 10. A factor
    // of 0 prices like 10, so 35 costs 350 in both rows. 2000000000 * 10 does not fit a 32-bit
    // int, so no price is given and the exit code is 1.
    const struct
    {
        const char* args;
        const char* line;
        int code;
    } cases[] = {
        {"--need 35 --factor 10", "cost 350", 0},       {"--need 35 --factor 0", "cost 350", 0},
        {"--need 7 --factor 1.5", "cost 10", 0},        {"--need 0 --factor 10", "cost 0", 0},
        {"--need 2000000000 --factor 10", "cost none", 1},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("screens", std::string("training ") + c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        // Compares the whole output, so an extra line fails the case too.
        EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{c.line}) << c.args;
    }
    EXPECT_NE(RunZptool("screens", "training --need -1 --factor 1").code, 0);
}

TEST(ZptoolUnitCard, ARightClickOnThePortraitOpensTheCardThatPagesAndStepsByKeys)
{
    // Shift held at the click keeps the card open after the button is let go.
    const ToolResult r = RunCardScript("select aldric\nframes 2\necho go\nhold 16\nrclick 1510\nframes 2\n"
                                       "release 16\nframes 2\npage\ntext 5002\nkey 37\npage\nkey 68\nkey 68\n"
                                       "page\nkey 40\ntext 5002\nkey 87\ntext 5002\nkey 87\ntext 5002\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The card opens on page 0. Key 37 goes back and wraps to page 2; key 68 twice goes forward
    // through 0 to page 1. Key 40 steps from the leader to the archer; key 87 steps the other way,
    // back to the leader and then on to the warrior.
    const std::vector<std::string> want = {
        "open UnitInfoInterface", "top UnitInfoInterface", "page 0", "text 5002 \"Lord Aldric\"", "page 2",
        "page 1", "text 5002 \"Empire Archer\"", "text 5002 \"Lord Aldric\"", "text 5002 \"Empire Warrior\"",
    };
    EXPECT_EQ(CardLinesAfterGo(r.out), want);
}

TEST(ZptoolUnitCard, WithoutShiftTheCardLivesWhileAButtonIsHeld)
{
    const ToolResult r = RunCardScript("select aldric\nframes 2\necho go\nhold 1\nrclick 1510\nframes 2\n"
                                       "query 5002\nrelease 1\nframes 2\nquery 5002\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The card is queried once while the button is down and once after its release. The frames
    // after the release let the card close, so the second query finds no control 5002 and the
    // world map is on top again.
    const std::vector<std::string> want = {"open UnitInfoInterface", "top UnitInfoInterface",
                                           "query 5002 shown 1 enabled 1", "close UnitInfoInterface",
                                           "top WorldMapInterface", "query 5002 none"};
    EXPECT_EQ(CardLinesAfterGo(r.out), want);
}

TEST(ZptoolUnitCard, AMessageNamesTheUnitByItsId)
{
    const ToolResult r = RunCardScript("frames 2\necho go\nmsg UnitInfoInterface lun 1 100 @aldric\n"
                                       "open UnitInfoInterface\nframes 1\npage\ntext 5002\n"
                                       "msg UnitInfoInterface bp 1 @aldric_guard\ntext 5002\n"
                                       "msg UnitInfoInterface bs 1 x\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Each "= n" is the reply to a msg command. The first message is sent before the card is open
    // and still decides its unit and page: it opens on page 1, not on page 0 as after a right
    // click. The message with @aldric_guard changes the unit in place, as no second "open" line
    // follows. The last message is answered with 1.
    const std::vector<std::string> want = {"= 0", "open UnitInfoInterface", "top UnitInfoInterface", "page 1",
                                           "text 5002 \"Lord Aldric\"", "= 0", "text 5002 \"Empire Warrior\"",
                                           "= 1"};
    EXPECT_EQ(CardLinesAfterGo(r.out), want);
}

TEST(ZptoolUnitCard, TrainingRaisesTheLeaderOneLevelForItsPrice)
{
    const ToolResult r = RunCardScript(
        "select aldric\ngold 500\nframes 2\necho go\nmsg UnitUpgrade f 0.5\nopen UnitUpgrade\nframes 2\n"
        "text 4435354\ntext 4435370\nclick 4435366\nanswer 1\nframes 2\ntext 4435354\ntext 4435370\nstate\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The price follows from the factor 0.5 sent before the screen opens: 240 experience * 0.5 =
    // 120 gold, and 500 - 120 = 380. The level and gold texts are read before the click and after
    // the answer, and the closing state line shows that the side's own gold fell as well as the
    // number on the screen.
    const std::vector<std::string> want = {
        "= 0",
        "close WorldMapInterface",
        "open UnitUpgrade",
        "top UnitUpgrade",
        "text 4435354 \"1\"",
        "text 4435370 \"500\"",
        "open MessageBoxInterface",
        "top MessageBoxInterface",
        "box 2 \"Training\" \"The unit gains 240 experience for its next level. Train it?\"",
        "close MessageBoxInterface",
        "top UnitUpgrade",
        "boxanswer 1",
        "text 4435354 \"2\"",
        "text 4435370 \"380\"",
        "state mode 2 turn 1 side empire gold 380",
    };
    EXPECT_EQ(CardLinesAfterGo(r.out), want);
}

TEST(ZptoolUnitCard, TrainingWithoutTheGoldIsRefusedAndPaysNothing)
{
    // 119 is one short of the 120 that this level costs at factor 0.5, so this is the largest sum
    // that must be refused.
    const ToolResult r = RunCardScript("select aldric\ngold 119\nframes 2\necho go\nmsg UnitUpgrade f 0.5\n"
                                       "open UnitUpgrade\nframes 2\nclick 4435366\nanswer 1\nframes 2\n"
                                       "text 4435354\nstate\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = CardLinesAfterGo(r.out);
    // The warning may stand anywhere in the output; only the two closing lines are tied to a
    // position.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "box 1 \"Warning\" \"There is not enough gold.\""), lines.end());
    // Guards the index below: with fewer than two lines, the unsigned size() - 2 would wrap round.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "text 4435354 \"1\"");
    EXPECT_EQ(lines.back(), "state mode 2 turn 1 side empire gold 119");
}

} // namespace
