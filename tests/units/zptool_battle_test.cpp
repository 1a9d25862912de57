// zptool unit run's battle verbs and zptool effects apply over the sample
// data: the sample duel, every sample effect, and bad input.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs a script text as a unit run over the sample program and hands back code, out and err
// unchecked, so each test decides itself whether a failure is expected. The script lands at the
// same path in dir on every call, where it replaces the one before. One TempDir can therefore
// serve a loop of scripts as long as they run one after another.
ToolResult RunBattleScript(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.Path() + "/script.txt";
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file. A named stream would still be open, perhaps with the text in its buffer, when the
    // tool reads the script.
    std::ofstream(path) << text;
    return RunZptool("unit", "run " + ShellQuote(path) + " --program " + SampleProgram());
}

// Looks for text anywhere inside a single line of out; err is not searched. A fragment such as
// "node 1" is enough, but it would match "node 10" as well, so a fragment has to be long enough to
// tell its line from the others.
bool HasLine(const ToolResult& result, const std::string& text)
{
    for (const std::string& line : OutputLines(result.out))
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Lists the sample effects by file name without the extension, in whatever order readdir gives. A
// folder that can't be opened yields an empty list, which the caller notices through its count
// check.
std::vector<std::string> SampleEffects()
{
    std::vector<std::string> names;
    const std::string folder = SourceDir() + "/data/Resources/Profiles/effects";
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            // The extension ".effect" has 7 characters: "Gift.effect" has 11, so the first 4 are
            // kept and give "Gift". The size test comes first because size() - 7 would wrap round
            // for short names such as "." and "..".
            if (name.size() > 7 && name.compare(name.size() - 7, 7, ".effect") == 0)
                names.push_back(name.substr(0, name.size() - 7));
        }
        closedir(dir);
    }
    return names;
}

TEST(ZptoolBattle, SampleDuelLogsTheSameFightEveryRun)
{
    const std::string args = "run " + ShellQuote(SourceDir() + "/data/Sources/duel.run") + " --program " +
                              SampleProgram();
    const ToolResult first = RunZptool("unit", args);
    ASSERT_EQ(first.code, 0) << first.err;
    const ToolResult second = RunZptool("unit", args);
    ASSERT_EQ(second.code, 0) << second.err;
    // Compares the whole output, so the lines checked below on the first run hold for the second
    // one too.
    EXPECT_EQ(first.out, second.out);
    EXPECT_TRUE(HasLine(first, "'knight' damage 'ranger': 3 [def]"));
    EXPECT_TRUE(HasLine(first, "'ranger' damage 'knight': missed"));
    EXPECT_TRUE(HasLine(first, "core ArenaPrintf ranger misses knight"));
    EXPECT_TRUE(HasLine(first, "'knight' kill 'ranger': 1 [def]"));
    EXPECT_TRUE(HasLine(first, "unit ranger profile elves_melee side elves level 1 exp 0 hp 0/25"));
    EXPECT_TRUE(HasLine(first, "core CountKillStatistics empire ranger"));
}

// What each sample effect shows on an elven caster's target (arena unless
// the table says world map, one tick, the target at 10 hit points).
TEST(ZptoolBattle, EffectsApplyShowsEverySampleEffect)
{
    // The flag picks both the target unit and the options of the run; the line is a fragment that
    // HasLine must find in the output.
    struct Expect
    {
        bool arena;
        const char* line;
    };
    // The keys are the file names without ".effect", matched exactly, case included. A new sample
    // effect needs a row here.
    const std::map<std::string, Expect> expected = {
        {"Arena_EndOutBattle", {true, "core ShowBattleMessage Linotype_32_border FFFF4040 Retreated"}},
        {"Banishment", {true, "effect 1 changed 0"}},
        {"Blessing_Strength", {false, "effect 0 Blessing_Strength 2"}},
        {"Blessing_Swiftness", {false, "effect 0 Blessing_Swiftness 1"}},
        {"Challenge", {false, "core OrderUnitAction c 25 t 1 0"}},
        {"Cleanse", {true, "effect 1 changed 0"}},
        {"Curse_Weakness", {false, "effect 0 Curse_Weakness 1"}},
        {"Dispell", {true, "effect 1 changed 0"}},
        {"Dispell_None", {true, "effect 1 changed 0"}},
        {"Doom", {false, "FFEFEFE0 Doomed"}},
        {"Drain_Life", {true, "core ArenaPrintf t loses 3"}},
        {"Exile", {true, "Leaves the battle"}},
        {"Experience", {true, "+100 experience"}},
        {"Far_Sight", {false, "core OpenFog 2 3"}},
        {"Firebolt_Damage", {true, "core PlayAnimation t Death once 1.00"}},
        {"Gift", {false, "core ShowGetItemForUnit t potion_heal"}},
        {"Gold", {false, "core AddResource neutral 0 200"}},
        {"Haste", {true, "core UpdateTurnQueueForUnit t 5"}},
        {"Heal", {true, "core ArenaPrintf t heals 25"}},
        {"Heal_Percent", {true, "core ArenaPrintf t heals 8"}},
        {"Hex", {true, "'c' curse damage 't': 1"}},
        {"Insight", {false, "A skill point"}},
        {"Last_Breath", {true, "Doomed"}},
        {"Learn_Firebolt", {true, "effect 1 changed 0"}},
        {"Mending", {true, "'null' heal 't': 2"}},
        {"Mirror", {true, "core ReplaceByMorph c empire_melee _morph_c"}},
        {"Morph_Beast", {true, "core ReplaceByMorph t wolf _morph_t"}},
        {"Morph_Beast_State", {true, "effect 0 Morph_Beast_State 2"}},
        {"Poison", {true, "core ArenaPrintf t loses 5"}},
        {"Purge", {true, "effect 1 changed 0"}},
        {"Quarry", {false, "core AddResource neutral 1 50"}},
        {"Rally", {true, "core ShowBattleMessage Linotype_32_border FF4040FF +1 action points"}},
        {"Regeneration", {true, "core ArenaPrintf t heals 10"}},
        {"Resurrect", {true, "core ShowActionHint The target is alive"}},
        {"Slow", {true, "effect 0 Slow 1"}},
        {"Shield_Wall", {false, "stat def 20 20"}},
        {"Smite", {true, "'c' curse damage 't': 2"}},
        {"Stop", {true, "paralysed"}},
        {"Summon_Wolf", {true, "core ChooseSummonArea wolf "}},
        {"Theft", {false, "core OrderUnitAction c 25 t 0 0"}},
        {"Valor", {true, "effect 0 Valor 2"}},
    };
    const std::vector<std::string> effects = SampleEffects();
    // Together with the lookup in the loop this proves a one to one match: file names in a folder
    // are distinct, so with equal counts and each file found in the table, no row can be left
    // without its file.
    ASSERT_EQ(effects.size(), expected.size()) << "every sample effect has its expected line";
    for (const std::string& effect : effects)
    {
        SCOPED_TRACE(effect);
        const auto found = expected.find(effect);
        // Has to stop the test, because found is dereferenced right below and end() must not be.
        ASSERT_NE(found, expected.end());
        const std::string target = found->second.arena ? "empire_melee" : "empire_leader";
        // The text before the choice ends in "--ticks ", so each branch starts with the tick
        // count. An arena row becomes "--ticks 1 --arena --hp 10"; a world map row becomes
        // "--ticks 2" and leaves the hit points of empire_leader alone.
        const ToolResult result =
            RunZptool("effects", "apply " + effect + " --to " + target + " --caster elves_caster --ticks " +
                                     (found->second.arena ? "1 --arena --hp 10" : "2") + " --program " +
                                     SampleProgram());
        ASSERT_EQ(result.code, 0) << result.err;
        // Does not end the loop, so one run reports all effects whose line is off, each named by
        // its trace.
        EXPECT_TRUE(HasLine(result, found->second.line)) << result.out;
    }
}

// Tells two kinds of bad input apart. An unknown name in a well-formed line is refused in the log,
// and the script goes on to exit code 0; a line that can't be parsed ends the run with code 1 and
// a message on err.
TEST(ZptoolBattle, BadNamesAreRefusedAndBadLinesStop)
{
    TempDir dir;
    // The closing "show a" is there to prove that the script got past all the refusals: its line
    // appears only if the run reached the end.
    const ToolResult refused = RunBattleScript(dir, "gamemode 3\nnew a empire_melee\neffect a Nope\nuse a nothing a\n"
                                                    "useful a Nope\nresist a Nope skill_firebolt 1\nshow a\n");
    ASSERT_EQ(refused.code, 0) << refused.err;
    EXPECT_TRUE(HasLine(refused, "Effect profile 'Nope' not found"));
    EXPECT_TRUE(HasLine(refused, "refused effect Nope"));
    EXPECT_TRUE(HasLine(refused, "refused use nothing"));
    EXPECT_TRUE(HasLine(refused, "refused useful Nope"));
    EXPECT_TRUE(HasLine(refused, "refused resist Nope skill_firebolt"));
    EXPECT_TRUE(HasLine(refused, "unit a profile empire_melee"));
    const struct
    {
        const char* line;
        const char* reason;
    } bad[] = {
        {"attack a a water_ice", "bad element"},
        {"curse a a many", "bad number"},
        {"strength a to a", "expected 'vs'"},
        {"deleffect a Poison everyone", "bad word"},
        {"resist a Poison skill_firebolt seed", "bad seed"},
    };
    for (const auto& b : bad)
    {
        SCOPED_TRACE(b.line);
        const ToolResult result = RunBattleScript(dir, std::string("new a empire_melee\n") + b.line + "\n");
        EXPECT_EQ(result.code, 1);
        EXPECT_NE(result.err.find(std::string("zptool: line 2: ") + b.reason), std::string::npos) << result.err;
    }
}

// Puts all queries in one script and then searches the combined output. HasLine ignores order, so
// each fragment has to be one that the other commands' lines don't give.
TEST(ZptoolBattle, CalcStrengthAndItemsOnTheSampleUnits)
{
    TempDir dir;
    // The order matters: the first calc runs before "defend b" and so shows "defended 0", and the
    // potion is given and a's hit points are set to 10 before it is used.
    const ToolResult result =
        RunBattleScript(dir, "gamemode 3\nside empire 1 1\nside elves 1 0\n"
                             "new a empire_melee empire\nnew b elves_melee elves\n"
                             "calc a b\ncalc a b fire node\ndefend b\ncalc a b\ncalc a b nodefence\n"
                             "strength a vs b\nstrength a,b vs b\nactive a\nitem a potion_heal 1\n"
                             "hp a 10\ncanuse a potion_heal b\ncanuse a potion_heal a\n"
                             "besthealing a a\nuse a potion_heal a a\nshow a\n");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_TRUE(HasLine(result, "calc damage 3 top 10 crit_chance 5 flee_chance 5 immune 0 defended 0 node 0"));
    // The plain calc above prints "node 0" and "defended 0", so these two fragments can't come
    // from it. They need the calc with the node word and the one after "defend b".
    EXPECT_TRUE(HasLine(result, "node 1"));
    EXPECT_TRUE(HasLine(result, "defended 1"));
    EXPECT_TRUE(HasLine(result, "strength 1.344828"));
    // This is exactly 1 more than the line above: adding b to the left side of "a vs b" adds b's
    // strength against itself.
    EXPECT_TRUE(HasLine(result, "strength 2.344828"));
    EXPECT_TRUE(HasLine(result, "item potion_heal"));
    EXPECT_TRUE(HasLine(result, "canuse 1 -"));
    EXPECT_TRUE(HasLine(result, "use 1"));
}

} // namespace
