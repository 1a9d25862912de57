// zptool ai battle and ai retreat: the sample battle fought to its end by
// the battle opponent, equal seeds giving equal output, a named arena file,
// new fighters, the scenario reader's refusals, the activation limit, and
// the retreat test.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Runs zptool on short scenario texts and checks its exit code and printed lines, for both the
// battle and the retreat command. RunBattle writes the text to s.battle in a temporary directory
// that lasts until the tool has returned, which is why refusals are expected to start with
// s.battle and a line number. Most battle tests extend one shared sample, run it with a fixed seed
// and compare the decisions that PlayLines filters out of the output. With the seed held equal, a
// difference between two runs comes from the added scenario lines.
ToolResult RunBattle(const std::string& scenario, const std::string& options)
{
    TempDir dir;
    return RunZptool("ai", "battle " + ShellQuote(dir.Write("s.battle", scenario)) + " " + options + " --program " +
                               SampleProgram());
}

const char* const kSampleBattle = "arena sample\nside empire computer\nside raiders computer\n";

// Keeps the decisions and the closing lines, dropping blank lines and those that start with '['.
// The empty test has to come first, since it guards the look at line[0].
std::vector<std::string> PlayLines(const std::string& out)
{
    std::vector<std::string> lines;
    for (const std::string& line : OutputLines(out))
        if (!line.empty() && line[0] != '[')
            lines.push_back(line);
    return lines;
}

TEST(ZptoolAiBattle, TheSampleBattleEndsWithEveryDecisionPrintedAndRepeatsForASeed)
{
    const ToolResult first = RunBattle(kSampleBattle, "--seed 5");
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    const std::vector<std::string> lines = PlayLines(first.out);
    // The smallest acceptable output is one decision followed by the three closing lines.
    ASSERT_GE(lines.size(), 4u) << first.out;
    // Used with regex_match, so a line must fit from start to end. A negative hex is accepted for
    // a skill but not for an attack or a walk.
    const std::regex decision("a[0-9]+ [a-z_]+ (retreat|item .+ from .+|skill .+ hex -?[0-9]+ targets .*|"
                              "task (melee|ranged)|walk( [0-9]+)+|attack [a-z_-]+ hex [0-9]+|pass)");
    size_t at = 0;
    bool attacked = false;
    size_t skills = 0;
    // Stops on "end" or, if that never comes, at the end of the vector, and leaves at where it
    // stopped for the checks on the closing lines.
    for (; at < lines.size() && lines[at] != "end"; ++at)
    {
        EXPECT_TRUE(std::regex_match(lines[at], decision)) << lines[at];
        attacked = attacked || lines[at].find(" attack ") != std::string::npos;
        skills += lines[at].find(" skill ") != std::string::npos ? 1 : 0;
    }
    EXPECT_TRUE(attacked) << first.out;
    // The guard has learned the fire bolt (once a battle): after its walk it
    // casts it on the raider in range.
    EXPECT_EQ(skills, 1u) << first.out;
    const std::regex bolt("a[0-9]+ aldric_guard skill [A-Za-z_]+ hex -1 targets vale_raider[a-z_]*");
    bool bolted = false;
    for (const std::string& line : lines)
        bolted = bolted || std::regex_match(line, bolt);
    EXPECT_TRUE(bolted) << first.out;
    // Exactly three lines must remain: end, result and digest. A missing "end" leaves at equal to
    // the size and fails here too, before at + 1 and at + 2 are read.
    ASSERT_EQ(at + 3, lines.size()) << first.out;
    EXPECT_TRUE(std::regex_match(lines[at + 1], std::regex("result winner [a-z]+ activations [0-9]+"))) << lines[at + 1];
    EXPECT_TRUE(std::regex_match(lines[at + 2], std::regex("digest [0-9a-f]{16}"))) << lines[at + 2];

    // Repeats the run in a new temporary directory; the digest line is among those compared.
    const ToolResult again = RunBattle(kSampleBattle, "--seed 5");
    EXPECT_EQ(PlayLines(again.out), lines);
}

TEST(ZptoolAiBattle, AFighterPlacedAndWoundedChangesTheBattle)
{
    const ToolResult plain = RunBattle(kSampleBattle, "--seed 2");
    const ToolResult moved =
        RunBattle(std::string(kSampleBattle) + "fighter aldric_archer empire hex 20 wound 3\n", "--seed 2");
    ASSERT_EQ(plain.code, 0) << plain.out << plain.err;
    ASSERT_EQ(moved.code, 0) << moved.out << moved.err;
    // The seed is the same in both runs, so the added fighter line is what has to make them
    // differ.
    EXPECT_NE(PlayLines(plain.out), PlayLines(moved.out));
}

TEST(ZptoolAiBattle, ABadlyWoundedUnitDrinksItsLeadersPotionFirst)
{
    // The archer at 1 hit point: its side's battle unit, the lord, carries
    // healing potions; the first decision of its activation is one of them.
    const std::string wounded = std::string(kSampleBattle) + "fighter aldric_archer empire wound 1000\n";
    const ToolResult lord = RunBattle(wounded, "--seed 5");
    ASSERT_EQ(lord.code, 0) << lord.out << lord.err;
    const std::vector<std::string> lines = PlayLines(lord.out);
    // The captured number is the activation the potion was drunk in, which the check on the
    // preceding line needs.
    const std::regex potion("a([0-9]+) aldric_archer item potion_heal from aldric");
    std::smatch match;
    size_t at = 0;
    // Leaves the loop with match filled from the line that fitted; if none does, at reaches the
    // size and the next check stops the test.
    while (at < lines.size() && !std::regex_match(lines[at], match, potion))
        ++at;
    ASSERT_LT(at, lines.size()) << lord.out;
    const std::string activation = "a" + match[1].str() + " aldric_archer ";
    // Guards the read of lines[at - 1]: at 0 the index would wrap around.
    ASSERT_GT(at, 0u);
    // rfind with position 0 tests the beginning of the line alone, so 0 means it starts with this
    // activation and fighter. With the potion in a7, a preceding "a7 aldric_archer task ranged"
    // would fail, while a line of a6 passes.
    EXPECT_NE(lines[at - 1].rfind(activation, 0), 0u) << "nothing of the archer before its potion";
    // A guard without items or use points made the side's battle unit
    // gives nothing.
    const ToolResult guard = RunBattle(wounded + "fighter aldric_guard empire leader\n", "--seed 5");
    ASSERT_EQ(guard.code, 0) << guard.out << guard.err;
    for (const std::string& line : PlayLines(guard.out))
        EXPECT_EQ(line.find(" item "), std::string::npos) << line;
}

// Overriding the description of an existing fighter must change the task it is given. The plain
// run shows that the guard is not ranged by itself, so the second result is owed to the desc
// words.
TEST(ZptoolAiBattle, AFighterGivenTheSidesRangedDescriptionFightsAsARangedUnit)
{
    const ToolResult plain = RunBattle(kSampleBattle, "--seed 3");
    const ToolResult ranged = RunBattle(std::string(kSampleBattle) + "fighter aldric_guard empire desc ranged\n", "--seed 3");
    ASSERT_EQ(plain.code, 0) << plain.out << plain.err;
    ASSERT_EQ(ranged.code, 0) << ranged.out << ranged.err;
    EXPECT_EQ(plain.out.find(" aldric_guard task ranged"), std::string::npos) << plain.out;
    EXPECT_NE(ranged.out.find(" aldric_guard task ranged"), std::string::npos) << ranged.out;
}

TEST(ZptoolAiBattle, ABannersPoisonFieldTurnsTheWalksAside)
{
    // The legions' banner lays poison on the middle of the field: walks
    // that crossed it go round, and the battle still ends.
    const ToolResult plain = RunBattle(kSampleBattle, "--seed 5");
    // The neutral side has to be declared before its banner line, because a banner for a side not
    // yet named is refused.
    const ToolResult poisoned =
        RunBattle(std::string(kSampleBattle) + "side neutral computer\nbanner neutral banner_of_legions\n", "--seed 5");
    ASSERT_EQ(plain.code, 0) << plain.out << plain.err;
    ASSERT_EQ(poisoned.code, 0) << poisoned.out << poisoned.err;
    std::vector<std::string> plainWalks, poisonedWalks;
    for (const std::string& line : PlayLines(plain.out))
        if (line.find(" walk ") != std::string::npos)
            plainWalks.push_back(line);
    for (const std::string& line : PlayLines(poisoned.out))
        if (line.find(" walk ") != std::string::npos)
            poisonedWalks.push_back(line);
    // Without walks in the plain battle the comparison below would say nothing about going round.
    ASSERT_FALSE(plainWalks.empty());
    EXPECT_NE(plainWalks, poisonedWalks);
    // Compares the entire output, including the lines PlayLines leaves out, so the banner's effect
    // must repeat exactly for a seed.
    EXPECT_EQ(RunBattle(std::string(kSampleBattle) + "side neutral computer\nbanner neutral banner_of_legions\n",
                        "--seed 5")
                  .out,
              poisoned.out);
}

TEST(ZptoolAiBattle, TheArenaLineNamesTheArenaFile)
{
    // The sample battle chooses this arena: named, the same battle is fought.
    const ToolResult sample = RunBattle(kSampleBattle, "--seed 5");
    // The doubled backslashes reach the scenario file as single ones. The refusal table further
    // down writes its arena path with forward slashes.
    const ToolResult named = RunBattle("arena Resources\\Arenas\\arena_back_land_elves_01_noon.scene\n"
                                       "side empire computer\nside raiders computer\n",
                                       "--seed 5");
    ASSERT_EQ(sample.code, 0) << sample.out << sample.err;
    ASSERT_EQ(named.code, 0) << named.out << named.err;
    EXPECT_EQ(PlayLines(named.out), PlayLines(sample.out));
}

TEST(ZptoolAiBattle, NewFightersJoinTheirSidesLeadersAndFight)
{
    // Units of no name yet: made of their descriptions (the side's own for
    // melee, ranged and healer), in the parties of the empire's lord and of
    // the raiders' leader; the healer stands where its line puts it.
    const ToolResult joined = RunBattle("arena sample\nside empire computer\nside neutral computer\n"
                                        "fighter f1 empire desc melee\nfighter f2 empire desc ranged\n"
                                        "fighter f3 empire desc healer hex 20\nfighter f4 neutral desc wolf\n",
                                        "--seed 5");
    ASSERT_EQ(joined.code, 0) << joined.out << joined.err;
    // A full transcript, so a change to movement, target choice or the drawing of random numbers
    // shows up here. The lines hang together: f2 shoots at hex 72, where the walk of
    // vale_raider_pup ended, and aldric_archer at 88, where f4 stopped. The last activation, a9,
    // matches the 9 in the result line.
    const std::vector<std::string> expected{
        "a1 f1 task melee",
        "a1 f1 walk 98 83 84 69",
        "a1 f1 pass",
        "a2 aldric task melee",
        "a2 aldric walk 66 51 68 53",
        "a2 aldric pass",
        "a3 vale_raider_pup task melee",
        "a3 vale_raider_pup walk 93 108 91 90 73 72",
        "a3 vale_raider_pup pass",
        "a4 f2 task ranged",
        "a4 f2 attack vale_raider_pup hex 72",
        "a4 f2 task ranged",
        "a4 f2 attack vale_raider_pup hex 72",
        "a5 vale_raiders task melee",
        "a5 vale_raiders walk 77 92 91 90 73 72",
        "a5 vale_raiders pass",
        "a6 f3 task ranged",
        "a6 f3 pass",
        "a7 f4 task melee",
        "a7 f4 walk 109 124 107 106 89 88",
        "a7 f4 pass",
        "a8 aldric_guard task melee",
        "a8 aldric_guard walk 98 83 100 85",
        "a8 aldric_guard skill Firebolt hex -1 targets vale_raiders",
        "a8 aldric_guard task melee",
        "a9 aldric_archer task ranged",
        "a9 aldric_archer attack f4 hex 88",
        "a9 aldric_archer task ranged",
        "a9 aldric_archer attack f4 hex 88",
        "end",
        "result winner empire activations 9",
        "digest a03559cbe1677147",
    };
    EXPECT_EQ(PlayLines(joined.out), expected);
}

// A battle cut off by the limit still prints a result line, with "none" as winner, but no "end"
// line, and the exit code is 1 instead of the 0 of a finished battle.
TEST(ZptoolAiBattle, TheActivationLimitEndsAnUnfinishedBattleWithExitOne)
{
    const ToolResult limited = RunBattle(kSampleBattle, "--seed 1 --max-activations 1");
    EXPECT_EQ(limited.code, 1) << limited.out;
    EXPECT_NE(limited.out.find("result none activations "), std::string::npos) << limited.out;
    EXPECT_EQ(limited.out.find("\nend\n"), std::string::npos) << limited.out;
}

TEST(ZptoolAiBattle, BadScenariosAreRefusedWithFileAndLine)
{
    struct Case
    {
        const char* text;
        // A piece of the expected message, not the whole of it: some rows stop early, such as "hex
        // 99999 outside".
        const char* message;
    };
    const std::vector<Case> cases{
        {"arena sample\nbogus 1\n", "s.battle:2: unknown keyword 'bogus'"},
        {"arena elsewhere\n", "s.battle:1: no arena file 'elsewhere'"},
        {"arena sample other\n", "s.battle:1: arena NAME|sample"},
        // An arena file without start places: the battle cannot begin there.
        {"arena Resources/Arenas/arena_back_land_elves_02_noon.scene\n",
         "s.battle:1: the battle does not start on the arena 'Resources/Arenas/arena_back_land_elves_02_noon.scene'"},
        {"side empire computer\n", "s.battle:1: no arena line"},
        {"arena sample\nside empire robot\n", "s.battle:2: side NAME computer|human"},
        {"arena sample\nfighter aldric empire\n", "s.battle:2: unknown side 'empire'"},
        {"arena sample\nside empire computer\nfighter aldric empire hex x\n", "s.battle:3: bad hex 'x'"},
        {"arena sample\nside empire computer\nfighter aldric empire speed 3\n",
         "s.battle:3: unknown fighter keyword 'speed'"},
        {"arena sample\nside empire computer\nfighter aldric empire hex 99999\n", "s.battle:3: hex 99999 outside"},
        {"arena sample\nside empire computer\nfighter nobody empire\n",
         "s.battle:3: no fighter 'nobody' yet: a new one needs desc D|melee|ranged|healer"},
        {"arena sample\nside empire computer\nfighter recruit empire desc no_such_unit\n",
         "s.battle:3: unknown description 'no_such_unit'"},
        {"arena sample\nside elves computer\nfighter elfy elves desc melee\n",
         "s.battle:3: side 'elves' does not fight in the battle"},
        // The lord's party holds two: five more fill it.
        {"arena sample\nside empire computer\nfighter f1 empire desc melee\nfighter f2 empire desc melee\n"
         "fighter f3 empire desc melee\nfighter f4 empire desc melee\nfighter f5 empire desc melee\n"
         "fighter f6 empire desc melee\n",
         "s.battle:8: the party of 'aldric' takes no 'f6'"},
        {"arena sample\nside raiders computer\nfighter aldric raiders\n", "s.battle:3: 'aldric' fights for"},
        {"arena sample\nside empire computer\nfighter aldric empire desc no_such_unit\n",
         "s.battle:3: unknown description 'no_such_unit'"},
        // The side's own description of a class: the raiders have none.
        {"arena sample\nside neutral computer\nfighter vale_raiders neutral desc healer\n",
         "s.battle:3: unknown description 'neutral_healer'"},
        {"arena sample\nside empire computer\nfighter aldric empire item potion_heal\n",
         "s.battle:3: 'item' needs NAME COUNT"},
        {"arena sample\nside empire computer\nfighter aldric empire item potion_heal 0\n",
         "s.battle:3: bad item count '0'"},
        {"arena sample\nside empire computer\nfighter aldric empire item no_such_item 1\n",
         "s.battle:3: unknown item 'no_such_item'"},
        {"arena sample\nside empire computer\nfighter aldric empire desc melee desc healer\n",
         "s.battle:3: desc given twice"},
        {"arena sample\nzone sn_other 3\n", "s.battle:2: zone sn_melee|sn_magic|sn_range HEX..."},
        {"arena sample\nzone sn_range\n", "s.battle:2: zone sn_melee|sn_magic|sn_range HEX..."},
        {"arena sample\nzone sn_range 3 x\n", "s.battle:2: bad hex 'x'"},
        {"arena sample\n\nzone sn_melee 3 99999\n", "s.battle:3: hex 99999 outside the arena"},
        {"arena sample\nbanner empire banner_of_legions\n", "s.battle:2: unknown side 'empire'"},
        {"arena sample\nside empire computer\nbanner empire\n", "s.battle:3: banner SIDE PROFILE"},
        {"arena sample\nside empire computer\nbanner empire potion_heal\n",
         "s.battle:3: 'potion_heal' is no banner item"},
        {"arena sample\nside elves computer\nbanner elves banner_of_elves\n",
         "s.battle:3: side 'elves' has no banner place"},
        {"arena sample\nside empire computer\nbanner empire banner_of_legions\nbanner empire banner_of_elves\n",
         "s.battle:4: a second banner of side 'empire'"},
    };
    for (const Case& c : cases)
    {
        const ToolResult result = RunBattle(c.text, "--seed 1");
        EXPECT_NE(result.code, 0) << c.text;
        // Searches both streams joined together, so the test does not care which of them carries
        // the message.
        EXPECT_NE((result.out + result.err).find(c.message), std::string::npos) << c.text << result.out << result.err;
    }
}

// At a maximum of 100 a draw still happens at 50 hit points and no longer at 51, and fewer hit
// points raise the threshold. With --others 2 there is no draw even at 10.
TEST(ZptoolAiRetreat, ThresholdDrawAndDecision)
{
    struct Case
    {
        const char* args;
        const char* threshold;
        // Tells whether a random number is expected at all; false means "draw none" and no
        // retreat.
        bool drawn;
    };
    const std::vector<Case> cases{
        {"--max 100 --hp 50", "threshold 3276", true},
        {"--max 100 --hp 0 --seed 3", "threshold 16383", true},
        {"--max 100 --hp 51", "threshold none", false},
        {"--max 100 --hp 10 --others 2", "threshold none", false},
    };
    for (const Case& c : cases)
    {
        const ToolResult result = RunZptool("ai", std::string("retreat ") + c.args);
        ASSERT_EQ(result.code, 0) << c.args << result.err;
        const std::vector<std::string> lines = OutputLines(result.out);
        // The output is always read as threshold, draw and decision, so the count is settled
        // before any of the three is indexed.
        ASSERT_EQ(lines.size(), 3u) << result.out;
        EXPECT_EQ(lines[0], c.threshold) << c.args;
        // Has to leave before the parsing below, since std::stoi throws on "none".
        if (!c.drawn)
        {
            EXPECT_EQ(lines[1], "draw none");
            EXPECT_EQ(lines[2], "retreat 0");
            continue;
        }
        // Skips the ten characters of "threshold "; the draw below skips the five of "draw ".
        const int threshold = std::stoi(lines[0].substr(10));
        ASSERT_EQ(lines[1].compare(0, 5, "draw "), 0) << result.out;
        const int draw = std::stoi(lines[1].substr(5));
        // The draw itself is not fixed here; the decision is worked out again from the printed
        // numbers. The limit is inclusive: against 3276 a draw of 3276 retreats and 3277 stays.
        EXPECT_EQ(lines[2], draw <= threshold ? "retreat 1" : "retreat 0") << result.out;
    }
    // The same seed draws the same number.
    EXPECT_EQ(RunZptool("ai", "retreat --max 9 --hp 1 --seed 11").out,
              RunZptool("ai", "retreat --max 9 --hp 1 --seed 11").out);
    // A healer at 90 of 100 retreats outright: the decision is 1 although neither a threshold nor
    // a draw was made.
    EXPECT_EQ(RunZptool("ai", "retreat --max 100 --hp 90 --healer").out, "threshold none\ndraw none\nretreat 1\n");
    // More hit points than the maximum are refused with a failing exit code.
    EXPECT_NE(RunZptool("ai", "retreat --max 10 --hp 20").code, 0);
}

} // namespace
