// zptool unit run's party verbs and zptool profiles on party patterns, over
// the sample data: the sample party, every sample pattern, save blocks.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each call overwrites script.txt in dir, so one TempDir can serve several runs in turn. A script
// must set up whatever its later verbs name.
ToolResult RunScript(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.Path() + "/script.txt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool reads it.
    std::ofstream(path) << text;
    return RunZptool("unit", "run " + ShellQuote(path) + " --program " + SampleProgram());
}

// Compares whole lines, so a longer line that merely contains the text does not count as a match.
bool HasExactLine(const ToolResult& result, const std::string& text)
{
    for (const std::string& line : OutputLines(result.out))
        if (line == text)
            return true;
    return false;
}

std::string Slurp(const std::string& path)
{
    // Binary mode keeps line ends as written. A file that cannot be opened gives an empty string,
    // not an error, so callers must check the content before they compare two results.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Takes what follows the first blank of each line as the id, skipping the "count " line and lines
// without a blank. A failed listing shows up only as too few ids, which the caller's count
// catches.
std::vector<std::string> SamplePatterns()
{
    const ToolResult list = RunZptool("profiles", "list patterns --program " + SampleProgram());
    std::vector<std::string> ids;
    for (const std::string& line : OutputLines(list.out))
    {
        const size_t blank = line.find(' ');
        if (blank != std::string::npos && line.compare(0, 6, "count ") != 0)
            ids.push_back(line.substr(blank + 1));
    }
    return ids;
}

TEST(ZptoolParty, SamplePartyKeepsItsLimits)
{
    const ToolResult r =
        RunZptool("unit", "run " + ShellQuote(SourceDir() + "/data/Sources/party.run") + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    // The refusals sit right at the limits. The lord is member 0 and m1 to m7 fill 1 to 7, so m8
    // is refused; the reserves follow as 8 to 11, so r5 is refused and member 12 is none.
    for (const char* line : {"party lord m7 ok", "party lord m8 refused", "reserve lord m1 refused",
                             "reserve lord r4 ok", "reserve lord r5 refused", "member lord 0 lord", "member lord 8 r1",
                             "member lord 12 none", "validate ok -", "hppercent 28 dead 0 weakest m2",
                             "0 Msg_LeaderNoMove", "reserves r1 r2 r3 r4", "holder none"})
        EXPECT_TRUE(HasExactLine(r, line)) << line << "\n" << r.out;
}

TEST(ZptoolParty, EverySamplePatternMakesAValidParty)
{
    const std::vector<std::string> ids = SamplePatterns();
    // The exact count also keeps an empty list from passing the loop below without testing
    // anything; adding a sample pattern means changing it.
    ASSERT_EQ(ids.size(), 4u);
    TempDir dir;
    for (const std::string& id : ids)
    {
        // Made twice: the random choices differ, the rules hold.
        for (int run = 0; run < 2; ++run)
        {
            const ToolResult made = RunScript(dir, "makeparty " + id + "\n");
            ASSERT_EQ(made.code, 0) << made.err;
            std::string leader;
            // The id starts after the five characters of "made " and runs to the next blank: in
            // "made lord 3" the blank is at 9, and 9 - 5 gives the four letters of "lord".
            for (const std::string& line : OutputLines(made.out))
                if (line.compare(0, 5, "made ") == 0)
                    leader = line.substr(5, line.find(' ', 5) - 5);
            ASSERT_FALSE(leader.empty()) << id << "\n" << made.out;
            ASSERT_NE(leader, "none") << id;
            // The party is made again because validate has to find it in the same script. This
            // relies on the leader getting the same id in both runs, whatever the random choices.
            const ToolResult checked = RunScript(dir, "makeparty " + id + "\nvalidate " + leader + "\n");
            EXPECT_TRUE(HasExactLine(checked, "validate ok -")) << id << "\n" << checked.out;
        }
    }
    const ToolResult shown = RunZptool("profiles", "show patterns empire_patrol --program " + SampleProgram());
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_TRUE(HasExactLine(shown, "slot melee - 4 6 empire 1 -1"));
    EXPECT_TRUE(HasExactLine(shown, "slot melee - 1 3 empire 2 2"));
    EXPECT_TRUE(HasExactLine(shown, "slot healer - 1 1 empire 1 -1"));
    EXPECT_NE(RunZptool("profiles", "show patterns nothing --program " + SampleProgram()).code, 0);
}

// The loaded units take new text ids while the originals live.
std::string WithoutIdSuffixes(const std::string& text)
{
    // Turns unit_id "lord_1" into unit_id "lord". The class before the suffix excludes
    // underscores, so an id with an underscore of its own, such as "my_lord_1", would stay
    // unchanged; the script's ids must have none.
    return std::regex_replace(text, std::regex("(unit_id \"[^\"_]*)_[0-9]+\""), "$1\"");
}

TEST(ZptoolParty, SaveLoadSaveGivesTheSameBlock)
{
    TempDir dir;
    const std::string first = dir.File("first.save");
    const std::string second = dir.File("second.save");
    // The load comes while lord still exists, so the copy is named lord_1 and the second save must
    // use that id. Health, stack position and battle parameters are set beforehand so that the
    // blocks carry them.
    const ToolResult r = RunScript(dir, "side empire 1 1\nnew lord empire_leader empire\nnew a empire_melee empire\n"
                                        "new b empire_range empire\nnew c empire_healer empire\nparty lord a\n"
                                        "party lord b\nreserve lord c\nhp a 7\nstackpos b 0 2\nbattleparams lord 1 2 3 4 5 6 7 8\n"
                                        "save lord " + first + "\nload " + first + "\nsave lord_1 " + second + "\n");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_TRUE(HasExactLine(r, "loaded lord_1"));
    EXPECT_TRUE(HasExactLine(r, "battleparams 1"));
    const std::string a = Slurp(first);
    // Checked before the comparison below, since two unreadable files would both read as empty and
    // compare equal.
    ASSERT_NE(a.find("unit_reserve {"), std::string::npos) << a;
    EXPECT_NE(a.find(" hp  7;"), std::string::npos);
    EXPECT_NE(a.find("unit_battle_parameters \"1 2 3 4 5 6 7 8\"; \n"), std::string::npos);
    // Only the second block is stripped; the first holds the original ids.
    EXPECT_EQ(WithoutIdSuffixes(Slurp(second)), a);
}

TEST(ZptoolParty, BattleLineAndBadBlocks)
{
    TempDir dir;
    const std::string arena = dir.File("arena.txt");
    // The block's brace is never closed and its names are made up; loading it must still let the
    // run end with code 0.
    const std::string bad = dir.Write("bad.save", "unit_data {\nprofile \"nobody\",\"empire\",3,0.0,0,0;\n"
                                                   "item \"no_item\",1,0;\neffect no_effect,2;\n hp  5;\n");
    // The arena line is saved from u, which has a summoned unit, and read into the fresh unit v.
    // Three battle parameters answer 0, where the eight in the test above answer 1.
    const ToolResult r = RunScript(dir, "new u empire_melee\nnew s empire_melee\nsummoned u s\narenasave u " + arena +
                                            "\nnew v empire_melee\narenaload v " + arena +
                                            "\nbattleparams v 1 2 3\nload " + bad + "\n");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_TRUE(HasExactLine(r, "arenaload 1")) << r.out;
    EXPECT_TRUE(HasExactLine(r, "battleparams 0"));
    EXPECT_NE(Slurp(arena).find("arena_unit \"u\" "), std::string::npos);
}


TEST(ZptoolParty, InsertAnswersLikeASlotCheck)
{
    // Another leader (one with a party) has no place in the lord's party.
    const std::string head = "side elves 1 0\nnew lord elves_leader elves\nnew other elves_leader elves\n"
                             "new c elves_melee elves\nparty other c\nnew b elves_caster elves\n";
    const struct
    {
        const char* script;
        const char* answer;
    } cases[] = {
        {"insert lord b\n", "check ok -"},
        {"insert lord other\n", "check refused msg_TwoLeadersInParty"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        TempDir dir;
        const ToolResult r = RunScript(dir, head + c.script);
        ASSERT_EQ(r.code, 0) << r.err << r.out;
        // Comparing the whole list also proves that nothing else is printed; the first line comes
        // from the party verb in head.
        EXPECT_EQ(OutputLines(r.out), (std::vector<std::string>{"party other c ok", c.answer})) << r.out;
    }
}

TEST(ZptoolParty, SlotsChecksTownsAndMoves)
{
    TempDir dir;
    // Order matters: slot 1 is checked while a still stands there, before a moves to the keep, and
    // each show prints the state left by the verbs before it.
    const ToolResult r = RunScript(dir, "side elves 1 0\nnew lord elves_leader elves\nnew a elves_melee elves\n"
                                        "new b elves_caster elves\nnew g elves_range elves\nparty lord a\n"
                                        "stackpos a 1 0\nstackpos lord 0 4\nslots lord\ncheck lord b 1\n"
                                        "check lord b 9\ninsert lord b\nhire lord elves_melee\nhire lord nobody\n"
                                        "town keep elves 2\ngarrison keep g\nmove a lord keep 1\nshow a\n"
                                        "canmove keep a\nleave a\nshow a\nparty lord b\ndisband lord\nshow lord\n");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const std::vector<std::string> lines = OutputLines(r.out);
    // Counts exact matches, because several answers are expected a set number of times and a mere
    // presence check would miss repeats.
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (const std::string& line : lines)
            n += line == text;
        return n;
    };
    // The leader's reserve column is no place for it; a unit keeps its own.
    EXPECT_EQ(count("slot 3 lord"), 1u) << r.out;
    EXPECT_EQ(count("slot 1 a"), 1u);
    EXPECT_EQ(count("check refused Msg_SlotIsOccupied"), 1u);
    EXPECT_EQ(count("check refused Msg_SlotIsNotAvailable"), 1u);
    EXPECT_EQ(count("check ok -"), 1u);
    EXPECT_EQ(count("hire 1"), 1u);
    EXPECT_EQ(count("hire 0"), 1u);
    EXPECT_EQ(count("move ok -"), 1u);
    // Printed by the first show a, between the move into the keep and the leave.
    EXPECT_EQ(count("holder keep"), 1u);
    EXPECT_EQ(count("1 -"), 1u);
    EXPECT_EQ(count("party lord b ok"), 1u);
    // After leaving the town and the disbanding nobody holds anybody.
    EXPECT_EQ(count("holder none"), 2u);
    // One bare line for each of the three shows: neither a nor the disbanded lord has members to
    // list.
    EXPECT_EQ(count("members"), 3u);
}

} // namespace
