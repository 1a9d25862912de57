// "zptool core run" on the sample mission: the leader's attack on the
// neutral party opens the start battle (game mode 9) with an arena of the
// list, the retreat walks it back to its approach hex, and with
// AutoResolveAllBattles the same attack is decided at once with the winner's
// share of hit points; "zptool core arenas", "select-arena" and "champion".
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs the script from battle.txt in dir. The options are appended to the command line as they
// are, so a caller's string has to begin with a space, as in " --set ShowGrid=1".
ToolResult RunBattleScript(const TempDir& dir, const std::string& script, const std::string& options = "")
{
    const std::string file = dir.Write("battle.txt", script);
    return RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram() + options);
}

// Keeps the output lines that start with one of the prefixes, in the order they were printed and
// not in the order of the prefixes. The expected lists below rely on this to check the sequence of
// events as well as the text.
std::vector<std::string> BattleLines(const ToolResult& result, const std::vector<std::string>& prefixes)
{
    return OutputLinesStartingWith(result.out, prefixes);
}

const char* const kBattleMission = "new resources\\maps\\mission_vale.scene 0 1\n";
const char* const kBattleArena = "Resources\\Arenas\\arena_back_land_elves_01_noon.scene";

TEST(ZptoolCoreBattle, TheAttackOnTheNeutralPartyOpensTheStartBattleAndTheRetreatWalksBack)
{
    TempDir dir;
    // "battle" is asked twice: before the retreat it has to show the pending battle, after it an
    // empty one. That proves the retreat clears the battle and does not merely move the unit.
    const ToolResult result = RunBattleScript(dir, std::string(kBattleMission) + "move aldric 84\n"
                                                                           "battle\n"
                                                                           "retreat\n"
                                                                           "battle\n"
                                                                           "unit aldric\n");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // The move goes to hex 84 and the enemy stands at 104, but the approach hex is 64. The retreat
    // has to end at 64, not at the hex the attack was made from. The mode goes from 2 to 9 when
    // the battle opens and back to 2 on the retreat.
    const std::vector<std::string> expected{
        "core TryAttack aldric vale_raiders 84 0 0",
        std::string("core PendingBattle aldric vale_raiders hex 104 approach 64 arena \"") + kBattleArena + "\"",
        "log [  ] game mode 2 -> 9",
        "log [  ] screen StartBattleInterface opened",
        std::string("battle aldric vale_raiders hex 104 approach 64 arena \"") + kBattleArena + "\" neutrals -",
        "retreat 1",
        "log [  ] game mode 9 -> 2",
        "retreat aldric at 64 mode 2",
        "battle none none hex -1 approach -1 arena \"\" neutrals -",
    };
    // The screen prefix names StartBattleInterface in full, so log lines of other screens do not
    // get into the exact comparison.
    EXPECT_EQ(BattleLines(result, {"core TryAttack", "core PendingBattle", "log [  ] game mode 2", "log [  ] game mode 9",
                                     "log [  ] screen StartBattleInterface opened", "battle ", "retreat "}),
              expected)
        << result.out;
    // The hit points are still 40, so the retreat costs aldric none.
    EXPECT_NE(result.out.find("unit aldric side empire hex 64 hp 40 "), std::string::npos) << result.out;
}

TEST(ZptoolCoreBattle, AutoResolveAllBattlesDecidesTheSameAttackWithTheWinnersShareOfHitPoints)
{
    TempDir dir;
    // The same move as in the retreat test; only the --set option differs. The units are queried
    // after the move, so their lines show the state after the battle was decided.
    const ToolResult result = RunBattleScript(dir, std::string(kBattleMission) + "move aldric 84\n"
                                                                           "battle\n"
                                                                           "unit aldric\n"
                                                                           "unit aldric_archer\n"
                                                                           "unit aldric_guard\n"
                                                                           "unit vale_raiders\n",
                                              " --set AutoResolveAllBattles=1");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // The trailing space of the prefix ends the second name, and the two numbers parsed below
    // follow it.
    const std::vector<std::string> balance = BattleLines(result, {"core BattleBalance aldric vale_raiders "});
    ASSERT_EQ(balance.size(), 1u) << result.out;
    float b = 0.0f, f = 0.0f;
    ASSERT_EQ(std::sscanf(balance[0].c_str(), "core BattleBalance aldric vale_raiders %f %f", &b, &f), 2);
    // Has to hold before f is used: f = 1 - 1/b is positive only for b above 1. With b = 2, f is
    // 0.5 and the winner's units keep half of their hit points.
    ASSERT_GT(b, 1.0f) << "the leader's party is the stronger";
    EXPECT_NEAR(f, 1.0f - 1.0f / b, 1e-5);
    // 40, 28 and 35 hit points before; the neutral party's 20 + 20 lost give
    // 40 x 25 / 100 = 10 experience, 3 for each of the three survivors.
    const auto hp = [f](int before) { return std::to_string(std::max(1, int(double(before) * double(f)))); };
    // Hit points are cut down to a whole number but never below 1: with f = 0.5, 35 gives 17.5 and
    // so 17. The experience is cut in the same way, 10 / 3 = 3. Aldric stays at 84, since no
    // retreat takes place, and the two members of his party print hex -1.
    const std::vector<std::string> expected{
        "core AutoResolveBattle winner aldric loser vale_raiders killed",
        "battle none none hex -1 approach -1 arena \"\" neutrals -",
        "unit aldric side empire hex 84 hp " + hp(40) + " level 1 exp 3 mp 6 party aldric_archer,aldric_guard",
        "unit aldric_archer side empire hex -1 hp " + hp(28) + " level 1 exp 3 mp 0 party -",
        "unit aldric_guard side empire hex -1 hp " + hp(35) + " level 2 exp 3 mp 0 party -",
        "unit vale_raiders none",
    };
    EXPECT_EQ(BattleLines(result, {"core AutoResolveBattle", "battle ", "unit "}), expected) << result.out;
    // The list above does not ask for mode changes, so the start battle has to be ruled out
    // separately.
    EXPECT_TRUE(BattleLines(result, {"log [  ] game mode 2 -> 9"}).empty()) << "no start battle";
}

TEST(ZptoolCoreBattle, ArenaParametersOptionsAndAnAttackByLine)
{
    TempDir dir;
    // The attack on aldric's own guard comes first because it is refused and leaves the mode at 2.
    // The accepted attack on the raiders changes the mode to 9, so in the other order the refusal
    // could not be seen from mode 2.
    const ToolResult result = RunBattleScript(dir, std::string(kBattleMission) + "arenaparams 104\n"
                                                                           "arenaparams -1\n"
                                                                           "options\n"
                                                                           "attack aldric aldric_guard\n"
                                                                           "attack aldric vale_raiders\n",
                                              " --set ShowGrid=1 --set ShowArenaPath=1");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // Hex -1 is accepted and answers with race 0, where hex 104 gives race 1; the other fields are
    // equal. A hex number such as 99999 is an error instead, as the loop below shows.
    EXPECT_EQ(BattleLines(result, {"params ", "options ", "attack "}),
              (std::vector<std::string>{"params race 1 kind \"plane\" type 0 town -1 daytime \"noon\"",
                                        "params race 0 kind \"plane\" type 0 town -1 daytime \"noon\"",
                                        "options healthbar 0 grid 1 bits 0x80 initiative -1", "attack 0 mode 2",
                                        "attack 1 mode 9"}))
        << result.out;
    // Three kinds of bad input: a hex outside the map, a unit that does not exist, and a retreat
    // with no battle pending. Each has to end the run with code 1 and name the script line.
    for (const char* bad : {"arenaparams 99999\n", "attack aldric nobody\n", "retreat\n"})
    {
        SCOPED_TRACE(bad);
        const ToolResult r = RunBattleScript(dir, std::string(kBattleMission) + bad);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("error line 2: "), std::string::npos) << r.out;
    }
}

TEST(ZptoolCoreBattle, TheSampleArenaListAndItsTables)
{
    const ToolResult r = RunZptool("core", "arenas " + ShellQuote("system\\DEDOziziVi.ini") + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const std::vector<std::string> lines = OutputLines(r.out);
    // Guards the call of front() on the next line, which is undefined on an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("arena \"", 0), 0u) << "no log line: the sample reads cleanly";
    // The prefix includes the closing quote, so an arena whose name merely begins with vale_lake
    // would not match.
    EXPECT_EQ(BattleLines(r, {"arena \"vale_lake\""}),
              std::vector<std::string>{std::string("arena \"vale_lake\" scene \"") + kBattleArena +
                                       "\" playside \"*\" type \"water\" music \"Resources\\Sounds\\Music\\arena.ogg\""
                                       " time \"noon\" code 0"});
    EXPECT_EQ(BattleLines(r, {"difficulty "}),
              (std::vector<std::string>{
                  "difficulty 0 exp_mult 75 income_mult 75 drop_chance 0.60 max_dungeon_level 2 resp_p 60 spell_cast 0 4 9",
                  "difficulty 1 exp_mult 100 income_mult 100 drop_chance 0.50 max_dungeon_level 4 resp_p 100 spell_cast 1 4 9",
                  "difficulty 2 exp_mult 125 income_mult 150 drop_chance 0.35 max_dungeon_level 10000 resp_p 120 "
                  "spell_cast 1 3 7"}));
    EXPECT_EQ(BattleLines(r, {"town_defence ", "battlemusic "}),
              (std::vector<std::string>{"town_defence 0 \"TownDefence_Walls\"", "town_defence 1 \"TownDefence_Towers\"",
                                        "battlemusic \"Resources\\Sounds\\Music\\arena.ogg\""}));
    // The exact comparison also proves a gap: the empire has splash rows 0, 2 and 3, but none for
    // 1.
    EXPECT_EQ(BattleLines(r, {"splash empire "}),
              (std::vector<std::string>{"splash empire 0 \"Resources\\Interface\\Splash\\splash_plane.t\"",
                                        "splash empire 2 \"Resources\\Interface\\Splash\\splash_town.t\"",
                                        "splash empire 3 \"Resources\\Interface\\Splash\\splash_water.t\""}));
    EXPECT_EQ(BattleLines(r, {"music \"Resources\\Sounds\\Music\\worldmap_empire.ogg\""}),
              std::vector<std::string>{"music \"Resources\\Sounds\\Music\\worldmap_empire.ogg\" worldmap empire"});

    // A list that cannot be found is not a failure of the command: it exits with 0, and only the
    // log line and "read 0" tell of it.
    const ToolResult missing = RunZptool("core", "arenas absent.ini --program " + SampleProgram());
    ASSERT_EQ(missing.code, 0) << missing.err;
    EXPECT_NE(missing.out.find("script \"absent.ini\" not found"), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find("read 0\n"), std::string::npos);
    EXPECT_NE(missing.out.find("difficulty 1 exp_mult 100 income_mult 100 drop_chance 0.50"), std::string::npos)
        << "the rows at their defaults";
}

// The reading's log lines come first, then the tables, and "read 0|1" last,
// once, whether the file was read or not.
TEST(ZptoolCoreBattle, ArenasPrintsTheLogThenTheTablesAndReadLast)
{
    // One row for a list that is read and one for a list that is absent. The log member holds the
    // complete lines expected before the first table line, so an empty one means that the tables
    // start at once.
    const struct
    {
        const char* file;
        std::vector<std::string> log;
        const char* read;
    } cases[] = {
        {"system\\DEDOziziVi.ini", {}, "read 1"},
        {"absent.ini", {"[EE] absent.ini : file not found", "[EE] script \"absent.ini\" not found"}, "read 0"},
    };
    const std::vector<std::string> tables{"arena ", "difficulty ", "splash ", "town_defence ", "battlemusic ", "music "};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const ToolResult r = RunZptool("core", "arenas " + ShellQuote(c.file) + " --program " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.err << r.out;
        const std::vector<std::string> lines = OutputLines(r.out);
        // At least the log, three difficulty rows and the read line: for absent.ini 2 + 3 + 1 = 6
        // lines. This also keeps the iterator ranges below valid, since both are computed from the
        // log's size.
        ASSERT_GT(lines.size(), c.log.size() + 3) << r.out;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::ptrdiff_t(c.log.size())), c.log)
            << r.out;
        // Between the log and the read line: table lines only, the three
        // difficulty rows among them.
        const std::vector<std::string> middle(lines.begin() + std::ptrdiff_t(c.log.size()), lines.end() - 1);
        // Filters the whole output, not just the middle. Equality therefore proves two things:
        // each line in the middle is a table line, and no table line stands before or after it.
        EXPECT_EQ(OutputLinesStartingWith(r.out, tables), middle) << r.out;
        EXPECT_EQ(OutputLinesStartingWith(r.out, {"difficulty "}).size(), 3u) << r.out;
        EXPECT_EQ(lines.back(), c.read) << r.out;
        // The check of the last line alone would miss a second "read" line earlier in the output;
        // this one allows exactly one.
        EXPECT_EQ(OutputLinesStartingWith(r.out, {"read "}), std::vector<std::string>{c.read}) << r.out;
    }
}

TEST(ZptoolCoreBattle, SelectArenaDrawsWithTheSeededRandAndFallsBackToTheFirst)
{
    const std::string list = ShellQuote("system\\DEDOziziVi.ini") + " ";
    const std::string program = " --program " + SampleProgram();
    // Three draws from one seed. All of them have to give the same arena, and "code -" is printed
    // because no --code was passed.
    ToolResult r = RunZptool("core", "select-arena " + list + "neutral plane --time morning --seed 7 --count 3" + program);
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const std::string chosen = std::string("arena \"") + kBattleArena + "\" code -";
    EXPECT_EQ(BattleLines(r, {"arena "}), (std::vector<std::string>{chosen, chosen, chosen}));
    r = RunZptool("core", "select-arena " + list + "elves dungeon --code 3 --seed 1" + program);
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    // Compares the complete output, so the order is fixed too: here "read 1" comes first, unlike
    // in the arenas command, which prints it last. The fallback arena is printed with code 0
    // although --code 3 was asked for.
    EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{"read 1", "[EE] mo matching arenas found: 'elves', 'dungeon'",
                                                            "[EE] select default arena",
                                                            std::string("arena \"") + kBattleArena + "\" code 0"}));
    EXPECT_EQ(RunZptool("core", "select-arena " + list + "elves plane" + program).code, 1) << "the seed is needed";
}

TEST(ZptoolCoreBattle, TheChampionOfUnitValues)
{
    // In the first row the largest single value, 20, does not decide: the values marked 0 add up
    // to 10 + 15 = 25 against 20 marked 1, and the answer is 0. When all values are zero there is
    // no champion.
    const struct
    {
        const char* args;
        const char* out;
    } cases[] = {
        {"10:0 20:1 15:0", "champion 0\n"},
        {"10:1 20:1", "champion 1\n"},
        {"0:0 0:1", "champion none\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args);
        const ToolResult r = RunZptool("core", std::string("champion ") + c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // Malformed input exits with 1: a value without its mark, a mark other than 0 or 1, and no
    // values at all.
    EXPECT_EQ(RunZptool("core", "champion 10").code, 1);
    EXPECT_EQ(RunZptool("core", "champion 10:2").code, 1);
    EXPECT_EQ(RunZptool("core", "champion").code, 1);
}

} // namespace
