// The battle screens through zptool over the sample mission: an attack opens
// the start-battle screen with both sides, fight opens the battle HUD with
// both sides' panels, hints, the log and floating texts; retreat goes back
// to the world map; the start-battle camera, the floating texts and the
// panel slots as the tool prints them.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes the script to a file in a directory object local to this call, then runs the tool on it
// over the sample mission. The directory object outlives the run, so the file is in place while
// the tool reads it. The caller gets back only the exit code and the printed text.
ToolResult RunBattleScript(const std::string& script)
{
    TempDir dir;
    const std::string file = dir.Write("battle.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " --mission");
}

// Matches a whole printed line, so a prefix or a line with extra fields does not count. Where the
// line stands and how often it comes are not checked; tests that know only a line's beginning
// compare the prefix themselves.
bool HasBattleLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The common start of the battle scripts. It ends in a newline so that the next command can be
// appended directly; without it that command would run into "frames 3". Being a plain pointer, it
// has to be wrapped in std::string before a literal can be added.
const char* const kBattleAttack = "frames 2\nattack aldric morgath\nframes 3\n";

TEST(ZptoolBattleScreens, AnAttackOpensTheStartBattleScreenWithBothSides)
{
    const ToolResult r = RunBattleScript(std::string(kBattleAttack) +
                                         "text 5002\ntext 6002\ntext 5004\ntext 5005\ntext 5006\ntext 4000\n"
                                         "query 4000\nquery 4001\nquery 5007\n");
    // A failed run stops the test here with the tool's output, before the line checks below could
    // report every line as missing.
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // The order of these lines is not checked, and each missing one is reported by itself. The
    // doubled backslashes stand for one in the output: the movement text reads 2\7.
    for (const char* want : {"attack 1 mode 9", "open StartBattleInterface", "text 5002 \"Lord Aldric\"",
                             "text 6002 \"Morgath the Red\"", "text 5005 \"2\\7\"", "text 5006 \"12\\12\"",
                             "text 4000 \"Fight\"", "query 4000 shown 1 enabled 1", "query 4001 shown 1 enabled 1",
                             "query 5007 shown 1 enabled 1"})
        EXPECT_TRUE(HasBattleLine(lines, want)) << want << "\n" << r.out;
}

TEST(ZptoolBattleScreens, FightOpensTheHudWithPanelsHintsLogAndFloatingTexts)
{
    const ToolResult r = RunBattleScript(std::string(kBattleAttack) +
                                         "click 4000\nframes 60\nhud\n"
                                         "hint \"Choose a target\"\nframes 10\nhint\n"
                                         "log one\nlog two\nbubble morgath 12\nbubble morgath miss\n"
                                         "hover morgath\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // The log's line break is printed as a backslash and an n, so both entries stay on one output
    // line and can be matched whole. The fade falls 0.006 a frame: one frame after the hint line,
    // ten asked for and one after that line give 1 - 12 * 0.006 = 0.928.
    for (const char* want : {"close StartBattleInterface", "open ArenaInterface", "mode 3",
                             // Six units of both sides, each with its panel; the
                             // acting unit's enlarged and raised, the next one
                             // beside it.
                             "hud panels 6 pane living", "hudpanel 0 morgath living rect 170 841 246 994 window 1",
                             "hint \"Choose a target\" fade 1.0000",
                             // Twelve frames of 20 ms lower it by 0.072 (a frame
                             // runs after each line).
                             "hint \"Choose a target\" fade 0.9280", "log \"one\"", "log \"one\\ntwo\"",
                             "preview \"Morgath the Red: 40 / 40\""})
        EXPECT_TRUE(HasBattleLine(lines, want)) << want << "\n" << r.out;
    // The second text over the same unit waits a line gap behind the first.
    size_t bubbles = 0;
    // Adds 1 for each line that begins with "bubbles ". A shorter line simply compares unequal.
    for (const std::string& line : lines)
        bubbles += line.compare(0, 8, "bubbles ") == 0;
    EXPECT_EQ(bubbles, 2u) << r.out;
    // The trailing space ends the number, so a count such as 20 would not pass for 2.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.compare(0, 10, "bubbles 2 ") == 0; }))
        << r.out;
}

TEST(ZptoolBattleScreens, TheLogKeepsItsLastSixLines)
{
    std::string script = std::string(kBattleAttack) + "click 4000\nframes 2\n";
    // Seven entries are one more than the log holds, so l1 must be gone and l2 to l7 remain. The
    // expected line contains l7, so only the log as it stands after the last entry can match.
    for (int i = 1; i <= 7; ++i)
        script += "log l" + std::to_string(i) + "\n";
    const ToolResult r = RunBattleScript(script);
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(HasBattleLine(OutputLines(r.out), "log \"l2\\nl3\\nl4\\nl5\\nl6\\nl7\"")) << r.out;
}

TEST(ZptoolBattleScreens, RetreatLeavesTheBattleForTheWorldMap)
{
    const ToolResult r = RunBattleScript(std::string(kBattleAttack) + "click 4001\nframes 3\nstate\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    EXPECT_TRUE(HasBattleLine(lines, "close StartBattleInterface")) << r.out;
    EXPECT_FALSE(HasBattleLine(lines, "open ArenaInterface")) << r.out;
    // Only the mode is compared; the turn, side and gold that follow it on the line may change
    // without breaking this test.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.compare(0, 13, "state mode 2 ") == 0; }))
        << r.out;
}

TEST(ZptoolBattleScreens, AUnitThatFallsLeavesTheLivingRow)
{
    // The 80 frames after the hit points drop to 0 give the panel time to fade before "hud" prints
    // the row. The hover comes last and shows that a fallen unit can still be previewed.
    const ToolResult r = RunBattleScript(std::string(kBattleAttack) +
                                         "click 4000\nframes 60\nhp morgath 0\nframes 80\nhud\nhover morgath\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // Its panel fades out and, with the living units shown, loses its
    // window; the next unit of the turn order takes the enlarged first slot.
    for (const char* want : {"hud panels 6 pane living", "hudpanel 0 morgath fallen rect 170 841 246 994 window 0",
                             "hudpanel 1 aldric living rect 170 841 246 994 window 1",
                             "hudpanel 2 morgath_brute living rect 246 866 310 994 window 1",
                             "preview \"Morgath the Red: 0 / 40\""})
        EXPECT_TRUE(HasBattleLine(lines, want)) << want << "\n" << r.out;
}

TEST(ZptoolBattleScreens, StartCameraHeightsByDistance)
{
    // The rows fit a height of 10 plus 5 for each cell beyond the first: 3 cells give 10 + 2 * 5 =
    // 20. Distance 0 gets the same height as 1, not 5.
    const struct
    {
        int cells;
        const char* height;
    } cases[] = {{0, "height 10.0000"}, {1, "height 10.0000"}, {2, "height 15.0000"}, {3, "height 20.0000"}};
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("screens", "startcam --distance-cells " + std::to_string(c.cells));
        ASSERT_EQ(r.code, 0) << r.err;
        // Comparing the whole list also fails on any extra printed line.
        EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{c.height});
    }
    EXPECT_NE(RunZptool("screens", "startcam --distance-cells x").code, 0);
}

TEST(ZptoolBattleScreens, PanelSlotsRelativeToTheTemplate)
{
    const ToolResult r = RunZptool("screens", "panels --living 0 --fallen 2 --width 300");
    ASSERT_EQ(r.code, 0) << r.err;
    // Living slots run from the left: the first is 76 wide and raised by 25, the next starts at 76
    // and is 64 wide. Fallen slots run back from the right edge: 300 - 64 = 236, then 236 - 64 =
    // 172. With the template's corner at 170, 866 the first living slot becomes 170 841 246 994,
    // the rectangle the HUD tests expect.
    const std::vector<std::string> want = {"slot living 0 0 -25 76 128", "slot living 1 76 0 140 128",
                                           "slot fallen 0 236 0 300 128", "slot fallen 1 172 0 236 128"};
    EXPECT_EQ(OutputLines(r.out), want);
}

TEST(ZptoolBattleScreens, FloatingTextsStaggerSkipBlanksAndKeepTheMargin)
{
    const ToolResult lines =
        RunZptool("screens", "bubbles --text " + ShellQuote("12\nmiss\n \ncrit") + " --program " + SampleProgram());
    ASSERT_EQ(lines.code, 0) << lines.err;
    const std::vector<std::string> got = OutputLines(lines.out);
    // One header line and three texts: the blank third line gets neither a bubble nor a number, so
    // "crit" is bubble 2.
    ASSERT_EQ(got.size(), 4u) << lines.out;
    EXPECT_EQ(got[0], "shown 1");
    // The prefixes stop at the x, leaving the position unchecked. Each text starts 0.2592 behind
    // the one before, so the third is at -2 * 0.2592 = -0.5184.
    EXPECT_EQ(got[1].substr(0, 23), "bubble 0 start 0.0000 x");
    EXPECT_EQ(got[2].substr(0, 24), "bubble 1 start -0.2592 x");
    EXPECT_EQ(got[3].substr(0, 24), "bubble 2 start -0.5184 x");

    const ToolResult blank =
        RunZptool("screens", "bubbles --text " + ShellQuote(" \n ") + " --program " + SampleProgram());
    ASSERT_EQ(blank.code, 0) << blank.err;
    // With nothing but blanks the header says 0 and no bubble line follows. The header is a flag,
    // not a count: three texts above still printed 1.
    EXPECT_EQ(OutputLines(blank.out), std::vector<std::string>{"shown 0"});

    // At the right edge after a second: pushed in, fully opaque.
    const ToolResult edge = RunZptool("screens", "bubbles --text hello --x 1270 --frames 10 --dt 0.1 --program " +
                                                     SampleProgram());
    ASSERT_EQ(edge.code, 0) << edge.err;
    const std::vector<std::string> out = OutputLines(edge.out);
    ASSERT_EQ(out.size(), 2u) << edge.out;
    int x = 0, y = 0;
    float alpha = 0.0f;
    // All three fields must be read before the values are compared, or the zeros set above would
    // be tested instead. The y is read only to reach the alpha.
    ASSERT_EQ(std::sscanf(out[1].c_str(), "bubble 0 start 0.0000 x %d y %d alpha %f", &x, &y, &alpha), 3) << out[1];
    // The text was asked for at 1270 and has to end up left of 1210.
    EXPECT_LT(x, 1270 - 20 - 40);
    EXPECT_FLOAT_EQ(alpha, 0.9f);
}

} // namespace
