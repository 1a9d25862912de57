// "zptool core run" over sides and turns: ten turns of the sample single
// map with income, the time of day and the turn events, and the side lines
// on a world map without a mission.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The script always gets the same file name, so one directory serves one run at a time. A test
// that loops over scripts has to take each result before it writes the next script.
ToolResult RunTurnsScript(const TempDir& dir, const std::string& script)
{
    const std::string file = dir.Write("turns.txt", script);
    return RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram());
}

// The lines of the output that start with one of the prefixes, in order.
std::vector<std::string> Lines(const ToolResult& result, const std::vector<std::string>& prefixes)
{
    return OutputLinesStartingWith(result.out, prefixes);
}

// Plays both sides by script and works out the expected lines with the same integer arithmetic as
// the rules, so a change in rounding, in the floor at 0 or in the order of turns shows up as a
// difference in some turn.
TEST(ZptoolCoreTurns, TenTurnsOfTheSampleSingleMap)
{
    TempDir dir;
    // The empire is the human side, the legions a computer side on the hard
    // difficulty (income_mult 150 in the sample arena list). The map objects
    // count the income again each turn (the capitals pay 100 gold, 20 stone
    // and 5 of their mana), so the script sets gold and stone before every
    // end of a game turn; the mana stays the capitals'.
    std::string script = "new resources\\maps\\mission_vale.scene 0 1\ndifficulty 2\nturn\nevents\n";
    // One round is one game turn: the first endturn passes from the empire to the legions, the
    // second starts the next game turn with the empire. With the turn line printed before the
    // loop, ten rounds give 1 + 2 x 10 = 21 turn lines.
    for (int turn = 1; turn <= 10; ++turn)
        script += "income empire gold 100\nincome legions gold 7\nincome legions stone -7\n"
                  "endturn\nturn\nendturn\nturn\nsides\nevents\n";
    const ToolResult result = RunTurnsScript(dir, script);
    ASSERT_EQ(result.code, 0) << result.err << result.out;

    const char* const daytimes[] = {"morning", "noon", "evening", "night"};
    std::vector<std::string> expected{"turn 1 daytime 1 noon player empire"};
    // Each pass adds the two turn lines of one script round. For turn 2 these are "turn 1 daytime
    // 1 noon player legions" and "turn 2 daytime 2 evening player empire"; the last pass ends on
    // turn 11, at 11 % 4 = 3, night.
    for (int turn = 2; turn <= 11; ++turn)
    {
        // Game turn t runs at time of day t mod 4 (noon on the first).
        const int before = turn - 1;
        expected.push_back("turn " + std::to_string(before) + " daytime " + std::to_string(before % 4) + " " +
                           daytimes[before % 4] + " player legions");
        expected.push_back("turn " + std::to_string(turn) + " daytime " + std::to_string(turn % 4) + " " +
                           daytimes[turn % 4] + " player empire");
    }
    EXPECT_EQ(Lines(result, {"turn "}), expected) << result.out;

    // The mission's start pays each side its capital's income once; every
    // game turn then pays the empire 100 gold, 20 stone and 5 life mana, and
    // the legions 7 x 150 / 100 = 10 gold, -10 stone (never below 0) and
    // 5 x 150 / 100 = 7 infernal mana.
    std::vector<std::string> sides;
    for (int turn = 2; turn <= 11; ++turn)
    {
        // The number of incomes paid since the mission's start, from 1 to 10. The amounts 100, 20
        // and 5 in the sums below are what the start itself paid.
        const int gained = turn - 1;
        // After the last round this gives 1100 gold, 220 stone and 55 life mana.
        sides.push_back("side empire race 1 type 1 res " + std::to_string(100 + 100 * gained) + " " +
                        std::to_string(20 + 20 * gained) + " 0 " + std::to_string(5 + 5 * gained) + " 0 0 0 0");
        // Fractions are dropped every turn and not carried over: ten turns of 7 mana on top of 5
        // make 75, where 7.5 a turn would make 80. The stone goes 20, 10, 0 and then stays at 0,
        // which the max reproduces.
        sides.push_back("side legions race 3 type 0 res " + std::to_string(100 + 10 * gained) + " " +
                        std::to_string(std::max(0, 20 - 10 * gained)) + " 0 0 " + std::to_string(5 + 7 * gained) +
                        " 0 0 0");
    }
    EXPECT_EQ(Lines(result, {"side empire", "side legions"}), sides);

    // The closing quote in the prefixes matters, since it asks for the whole event name.
    const std::vector<std::string> turnEvents = Lines(result, {"event \"Turn\"", "event \"End Turn\""});
    // Eleven "Turn" events enclose ten "End Turn" events, so even indexes hold starts and odd ones
    // hold ends. The script asks for events eleven times, so the count also shows that an event is
    // printed once and not again by later requests.
    ASSERT_EQ(turnEvents.size(), 21u) << result.out;
    EXPECT_EQ(turnEvents[0], "event \"Turn\" \"\" \"\" 1");
    EXPECT_EQ(turnEvents[19], "event \"End Turn\" \"\" \"\" 0");
    EXPECT_EQ(turnEvents[20], "event \"Turn\" \"\" \"\" 11");
    const std::vector<std::string> gold = Lines(result, {"event \"GetResource\" \"empire\" \"gold\""});
    ASSERT_EQ(gold.size(), 11u) << "the mission's start and ten game turns";
    // The event carries the amount held after the payment, not the gain: 100 + 10 x 100 = 1100.
    EXPECT_EQ(gold.back(), "event \"GetResource\" \"empire\" \"gold\" 1100");
    EXPECT_EQ(Lines(result, {"event \"GetResource\" \"legions\" \"stone\""}).back(),
              "event \"GetResource\" \"legions\" \"stone\" 0")
        << "a loss never takes the amount below 0";
    const std::vector<std::string> towns = Lines(result, {"event \"GetTown\""});
    ASSERT_EQ(towns.size(), 6u) << "every race once, when the world map is entered";
    EXPECT_EQ(towns[5], "event \"GetTown\" \"undead\" \"\" 0");
    // Game turns 1 to 11 each begin with the empire. The computer side's ten turns in between add
    // no such event.
    EXPECT_EQ(Lines(result, {"event \"PlayerTurn\""}).size(), 11u) << "the empire's turns only";
}

// Covers the side rules that need no scene: percentages on income, refused and floored changes,
// revealed areas and who controls a side. The neutral side is listed although the script never
// adds it, and orcs are accepted with race -1.
TEST(ZptoolCoreTurns, SidesWithoutAMission)
{
    TempDir dir;
    // The two percentages apply at different times: "startturn mission" pays 100 x 150 / 100 = 150
    // gold, the plain startturn pays 100 x 50 / 100 = 50, which makes 200. Taking 1000 then leaves
    // 0, while the unknown resource wood answers "change 0 -1" and lets the script go on.
    const ToolResult result = RunTurnsScript(dir, "addside Empire 1\n"
                                                  "addside demons 2\n"
                                                  "addside orcs 0\n"
                                                  "income empire gold 100\n"
                                                  "percent empire first 150\n"
                                                  "percent empire res 50\n"
                                                  "kind 1\n"
                                                  "startturn mission\n"
                                                  "turn\n"
                                                  "income empire gold 100\n"
                                                  "startturn\n"
                                                  "turn\n"
                                                  "sides\n"
                                                  "events\n"
                                                  "change empire gold -1000\n"
                                                  "change empire mira 5 silent\n"
                                                  "change empire wood 5\n"
                                                  "stats empire\n"
                                                  "sign Legions\n"
                                                  "sign orcs\n"
                                                  "reveal empire 23 2 0 --grid 10 10\n"
                                                  "reveal empire 83 4 0 --grid 10 10\n"
                                                  "reveal empire 53 5 1 --grid 10 10\n"
                                                  "reveal empire 83 2 0 --grid 10 10\n"
                                                  "neutrals demons\n"
                                                  "mode 9\n"
                                                  "control neutral\n"
                                                  "mode 2\n"
                                                  "control neutral\n"
                                                  "control orcs\n");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // The lines follow the script's order. In the reveal part, the radius 5 area at hex 53
    // replaces the radius 2 area at 23, three rows of ten away (3 + 2 = 5), while the radius 4
    // area at 83 reaches beyond it (3 + 4 = 7) and stays. In the control part, the neutral side is
    // run by the remote demons under mode 9 and by the computer under mode 2.
    EXPECT_EQ(Lines(result, {"side ", "turn ", "event ", "change ", "stats ", "sign ", "reveal ", "area ", "control "}),
              (std::vector<std::string>{
                  "side empire race 1",
                  "side demons race 3",
                  "side orcs race -1",
                  "turn 1 daytime 0 morning player legions",
                  "turn 2 daytime 1 noon player legions",
                  "side neutral race 0 type 0 res 0 0 0 0 0 0 0 0",
                  "side empire race 1 type 1 res 200 0 0 0 0 0 0 0",
                  "side demons race 3 type 2 res 0 0 0 0 0 0 0 0",
                  "side orcs race -1 type 0 res 0 0 0 0 0 0 0 0",
                  "event \"GetResource\" \"empire\" \"gold\" 150",
                  "event \"Turn\" \"\" \"\" 1",
                  // No side of a world map without units or towns stands.
                  "event \"Side Destroyed\" \"neutral\" \"\" 0",
                  "event \"Side Destroyed\" \"empire\" \"\" 0",
                  "event \"Side Destroyed\" \"demons\" \"\" 0",
                  "event \"Side Destroyed\" \"orcs\" \"\" 0",
                  "event \"GetResource\" \"empire\" \"gold\" 200",
                  "event \"Turn\" \"\" \"\" 2",
                  // No side of a world map without units or towns stands.
                  "event \"Side Destroyed\" \"neutral\" \"\" 0",
                  "event \"Side Destroyed\" \"empire\" \"\" 0",
                  "event \"Side Destroyed\" \"demons\" \"\" 0",
                  "event \"Side Destroyed\" \"orcs\" \"\" 0",
                  "change 1 0",
                  "change 1 5",
                  "change 0 -1",
                  "stats empire 13:200",
                  "sign \"resources\\interface\\signs\\sign_common_signlegions.t\"",
                  "sign \"\"",
                  "reveal 1",
                  "area 23 2 0 0 0",
                  "reveal 1",
                  "area 23 2 0 0 0",
                  "area 83 4 0 0 0",
                  "reveal 1",
                  "area 53 5 1 1 0",
                  "area 83 4 0 0 1",
                  "reveal 1",
                  "area 53 5 1 1 0",
                  "area 83 4 0 0 1",
                  "area 83 2 1 0 0",
                  "control neutral by demons local 0 remote 1 computer 0",
                  "control neutral by neutral local 0 remote 0 computer 1",
                  "control orcs by orcs local 0 remote 0 computer 1",
              }))
        << result.out;
}

// Unlike a refused change, which only prints its result, a line that can't be understood ends the
// run with exit code 1 and names the line.
TEST(ZptoolCoreTurns, BadSideLinesStopTheRun)
{
    TempDir dir;
    // Several entries sit just past a limit: player types 0 to 2 are accepted elsewhere in these
    // tests and 3 is not, and a 10 by 10 grid has hexes 0 to 99, so 100 is outside. The neutral
    // side exists without addside, so its entries fail on the resource, the percentage name or the
    // hex and not on the side.
    const struct
    {
        const char* line;
        const char* error;
    } cases[] = {
        {"income nobody gold 5", "no side 'nobody'"},
        {"income neutral wood 5", "bad resource 'wood'"},
        {"addside empire 3", "bad player type"},
        {"percent neutral all 5", "percent SIDE first|res|exp N"},
        {"reveal neutral 100 2 0 --grid 10 10", "hex outside the grid"},
        {"startturn now", "startturn [mission]"},
        {"kind 5", "bad game kind"},
    };
    // Every case gets a run of its own, because the first bad line stops a script and would hide
    // the ones after it. It also keeps the reported line number at 1.
    for (const auto& c : cases)
    {
        const ToolResult result = RunTurnsScript(dir, std::string(c.line) + "\n");
        EXPECT_EQ(result.code, 1) << c.line;
        // The message is looked for in the standard output, not the error output, and only as a
        // part of it, so text around it may change.
        EXPECT_NE(result.out.find(std::string("error line 1: ") + c.error), std::string::npos)
            << c.line << "\n"
            << result.out << result.err;
    }
}

} // namespace
