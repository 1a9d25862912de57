// The units commands of zptool on the sample data.
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs zptool's profiles, effects, stats, elements and netcmd commands and checks exit codes and
// printed lines, over the sample program or a small test folder with broken data. PrefixedLine
// picks the first output line that starts with a prefix and gives an empty string when there is
// none, so a comparison with expected text then fails and shows the gap. Where one field name
// begins another, the prefix carries a trailing space to tell them apart. The table tests run the
// tool anew for each row, so no state passes between rows.
std::string PrefixedLine(const ToolResult& result, const std::string& prefix)
{
    for (const std::string& line : OutputLines(result.out))
        if (line.rfind(prefix, 0) == 0)
            return line;
    return "";
}

TEST(ZptoolUnits, SampleProfilesPassTheStrictCheck)
{
    ToolResult result = RunZptool("profiles", "check --strict --program " + SampleProgram());
    EXPECT_EQ(result.code, 0) << result.out << result.err;
    EXPECT_EQ(PrefixedLine(result, "warnings"), "warnings 0");
    EXPECT_EQ(PrefixedLine(result, "errors"), "errors 0");
    // No warnings and no errors would also be the result of checking nothing, so the number of
    // effects must not be zero.
    EXPECT_NE(PrefixedLine(result, "effects "), "effects 0");
}

TEST(ZptoolUnits, StrictCheckFailsOnAWarning)
{
    ToolResult result = RunZptool("profiles", "check --strict --program " + ShellQuote(SourceDir() + "/tests/data/units"));
    EXPECT_EQ(result.code, 1) << result.out << result.err;
    // The findings are looked for in the normal output, not in the error stream. The unknown token
    // is reported with its file and a number in brackets, the missing texture with its resource
    // path.
    EXPECT_NE(result.out.find("[WW] "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("broken.effect(3) : unrecognized token 'nonsense'"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[EE] texture not found : Resources\\Interface\\Icons\\missing.t"), std::string::npos)
        << result.out;
    // The folder's errors fail a check that is not strict too.
    EXPECT_EQ(RunZptool("profiles", "check --program " + ShellQuote(SourceDir() + "/tests/data/units")).code, 1);
}

TEST(ZptoolUnits, EverySampleDescriptionExpandsFully)
{
    ToolResult list = RunZptool("profiles", "list effects --program " + SampleProgram());
    ASSERT_EQ(list.code, 0) << list.err;
    std::vector<std::string> lines = OutputLines(list.out);
    // At least 16 effects and the closing count line. Being an ASSERT, it also keeps back() and
    // the subtraction below off an empty list.
    ASSERT_GE(lines.size(), 17u);
    EXPECT_EQ(lines.back(), "count " + std::to_string(lines.size() - 1));
    bool sawEndOutBattle = false;
    // Stops one short of the end because the last line is the count, not an effect.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
    {
        // The name is what follows the first space. Without a space, npos + 1 wraps to 0 and the
        // whole line is taken.
        std::string name = lines[i].substr(lines[i].find(' ') + 1);
        sawEndOutBattle |= name == "Arena_EndOutBattle";
        // The second mode brings its own leading space, so it can be appended straight to the
        // name.
        for (const char* mode : {"", " --bubble"})
        {
            ToolResult result = RunZptool("effects", "describe " + name + mode + " --program " + SampleProgram());
            ASSERT_EQ(result.code, 0) << name << result.err;
            std::string text = PrefixedLine(result, "text ");
            // A "$(" left in the text is a placeholder that was not filled in.
            EXPECT_EQ(text.find("$("), std::string::npos) << name << mode << ": " << text;
        }
    }
    EXPECT_TRUE(sawEndOutBattle);
    ToolResult poison = RunZptool("effects", "describe Poison --program " + SampleProgram());
    EXPECT_EQ(PrefixedLine(poison, "text "), "text Loses 5 hit points of death each turn for 3 turns");
}

TEST(ZptoolUnits, DescriptionsForAUnitScaleThePowerValuesByItsDamage)
{
    struct Case
    {
        const char* effect;
        const char* alone;
        // The shares are cut, not rounded: 50 x 9 / 100 is 4.5 and shows as 4, 20 x 9 / 100 is 1.8
        // and shows as 1. Without a unit the same places show 0. Shield_Wall and Rally read the
        // same both ways, as their numbers do not depend on damage.
        const char* forLeader;
    };
    // The sample empire leader deals 9: 50 x 9 / 100 and 20 x 9 / 100.
    const Case cases[] = {
        {"Mending", "text Regains 0 hit points each turn for 2 turns", "text Regains 4 hit points each turn for 2 turns"},
        {"Hex", "text Loses 0 hit points of mind each turn for 2 turns",
         "text Loses 1 hit points of mind each turn for 2 turns"},
        {"Smite", "text Strikes with 0 damage of fire", "text Strikes with 4 damage of fire"},
        {"Shield_Wall", "text Defence +20, up to 90, for 3 days", "text Defence +20, up to 90, for 3 days"},
        {"Rally", "text Action points +1", "text Action points +1"},
    };
    for (const Case& c : cases)
    {
        ToolResult alone = RunZptool("effects", std::string("describe ") + c.effect + " --program " + SampleProgram());
        ASSERT_EQ(alone.code, 0) << alone.err;
        EXPECT_EQ(PrefixedLine(alone, "text "), c.alone);
        ToolResult leader = RunZptool("effects", std::string("describe ") + c.effect +
                                                     " --unit empire_leader --program " + SampleProgram());
        ASSERT_EQ(leader.code, 0) << leader.err;
        // Pins the damage of 9 that the expected texts are worked out from; if the sample profile
        // changes, this line fails along with them.
        EXPECT_EQ(PrefixedLine(leader, "unit "), "unit empire_leader dmg 9");
        EXPECT_EQ(PrefixedLine(leader, "text "), c.forLeader);
    }
    ToolResult bubble = RunZptool("effects", "describe Rally --bubble --program " + SampleProgram());
    // The bubble has its own wording for the same effect, not a shortened copy of the description.
    EXPECT_EQ(PrefixedLine(bubble, "text "), "text +1 action points");
    ToolResult nobody = RunZptool("effects", "describe Rally --unit nobody --program " + SampleProgram());
    EXPECT_NE(nobody.code, 0);
    EXPECT_NE(nobody.err.find("no unit profile 'nobody'"), std::string::npos) << nobody.err;
}

TEST(ZptoolUnits, ShowListsTheFieldsInOrder)
{
    // Asked for in lower case and answered as Morph_Beast, so the lookup ignores case.
    ToolResult result = RunZptool("profiles", "show effects morph_beast --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    std::vector<std::string> lines = OutputLines(result.out);
    // One line for each field shown, so adding or dropping a field in the tool's listing means
    // changing this number.
    ASSERT_EQ(lines.size(), 86u);
    EXPECT_EQ(lines.front(), "name Morph_Beast");
    EXPECT_EQ(PrefixedLine(result, "morphProfiles "), "morphProfiles wolf,bear");
    EXPECT_EQ(PrefixedLine(result, "followUpEffect "), "followUpEffect Morph_Beast_State");
    EXPECT_EQ(PrefixedLine(result, "category "), "category 14");
    EXPECT_EQ(PrefixedLine(result, "kind "), "kind 13");
    EXPECT_EQ(lines.back(), "changesStats 0");
    ToolResult state = RunZptool("profiles", "show effects Morph_Beast_State --program " + SampleProgram());
    // The follow-up effect carries the stat change, so its flag is 1, while Morph_Beast itself
    // ends with changesStats 0.
    EXPECT_EQ(PrefixedLine(state, "stats "), "stats str=3");
    EXPECT_EQ(PrefixedLine(state, "changesStats "), "changesStats 1");
    // Icons load through the graphics service.
    ToolResult poison = RunZptool("profiles", "show effects Poison --program " + SampleProgram());
    EXPECT_EQ(PrefixedLine(poison, "iconTexture "), "iconTexture 1");
    // The space in the prefix matters: "icon" alone would also match the iconTexture line.
    EXPECT_EQ(PrefixedLine(poison, "icon "), "icon Resources\\Interface\\Icons\\effect_poison.t");
}

TEST(ZptoolUnits, DeriveEdgeCases)
{
    struct Case
    {
        const char* args;
        const char* line;
    };
    // Some rows worked through: def=90 is capped at 75 for slash. IgnoreRes turns a fire
    // resistance of 30 into 0 but leaves -30, while IgnoreNDef lifts a slash value of -30 to 0. A
    // movwm of 9 stays 9 without a limit and drops to the limit when one is given, even to 0. The
    // general res=20 reaches fire but not divine.
    const Case cases[] = {
        {"hp=0", "stat hp 0 1"},
        {"", "stat ini 0 10"},
        {"", "chances ini 20 crit 0 flee 0"},
        {"dex=-150 bonusexp_mod=1", "stat bonusexp 0 -1"},
        {"movwm=9", "movwm 9"},
        {"movwm=9 --movwm-limit 0", "movwm 0"},
        {"movwm=9 --movwm-limit 4", "movwm 4"},
        {"res=20", "resist divine 0"},
        {"res=20", "resist fire 20"},
        {"def=90", "resist slash 75"},
        {"res_fire=30 --flag IgnoreRes", "resist fire 0"},
        {"res_fire=-30 --flag IgnoreRes", "resist fire -30"},
        {"res_slash=-30 --flag IgnoreNDef", "resist slash 0"},
        {"res=40 mod17=0", "resist earth 0"},
        {"str=4 --flag immune_push --flag Paralize --movwm-limit 3",
         "print Stats: str 4; vit 1; ap 1; viewradius 10;Mods: hp_vit_mod 1;Flags: immune_push; Paralize; "
         "MovWMLimit 3;"},
    };
    for (const Case& c : cases)
    {
        ToolResult result = RunZptool("stats", std::string("derive ") + c.args);
        ASSERT_EQ(result.code, 0) << c.args << result.err;
        std::vector<std::string> lines = OutputLines(result.out);
        // 49 lines whatever the arguments. The 10 agrees with the ten elements numbered 0 to 9
        // that the elements command lists.
        EXPECT_EQ(lines.size(), 36u + 1 + 1 + 10 + 1) << c.args;
        bool found = false;
        for (const std::string& line : lines)
            found |= line == c.line;
        EXPECT_TRUE(found) << c.args << " -> " << c.line << "\n" << result.out;
    }
    // Stats go by their short names, so "strength" is refused where "str" is taken; an unknown
    // flag is refused as well.
    EXPECT_NE(RunZptool("stats", "derive strength=4").code, 0);
    EXPECT_NE(RunZptool("stats", "derive --flag brave").code, 0);
}

TEST(ZptoolUnits, RollEdgeCases)
{
    const std::string program = " --program " + SampleProgram();
    EXPECT_EQ(PrefixedLine(RunZptool("stats", "roll --crit 9 --flee 9" + program), "chance"), "chance crit 5 flee 5");
    EXPECT_EQ(PrefixedLine(RunZptool("stats", "roll --crit 39 --flee 9" + program), "chance"), "chance crit 75 flee 5");
    // With the minimum set above the maximum the results trade places: 39 now gives the low chance
    // of 5 and 9 the high one of 75.
    const std::string swapped = program + " --set CritMin=400 --set CritMax=100";
    EXPECT_EQ(PrefixedLine(RunZptool("stats", "roll --crit 39 --flee 9" + swapped), "chance"), "chance crit 5 flee 5");
    EXPECT_EQ(PrefixedLine(RunZptool("stats", "roll --crit 9 --flee 9" + swapped), "chance"), "chance crit 75 flee 5");
    // Both chances at 100: every roll would give both, so neither holds.
    ToolResult both =
        RunZptool("stats", "roll --crit 9 --flee 9 --seed 7 --set CritProbMin=100 --set FleeProbMin=100" + program);
    std::string draws = PrefixedLine(both, "draws ");
    // Searched for inside the draws line, so the rest of that line is left open.
    EXPECT_NE(draws.find(" crit 0 flee 0"), std::string::npos) << both.out << both.err;
    EXPECT_NE(RunZptool("stats", "roll --crit 9 --flee 9 --set NoSuchSetting=1" + program).code, 0);
    // The folder's settings file sets CritProbMax 60; --set comes after it.
    const std::string other = " --program " + ShellQuote(SourceDir() + "/tests/data/units");
    // The sample program gives 75 for the same crit of 39, so the 60 can only come from this
    // folder's settings.
    EXPECT_EQ(PrefixedLine(RunZptool("stats", "roll --crit 39 --flee 9" + other), "chance"), "chance crit 60 flee 5");
    EXPECT_EQ(PrefixedLine(RunZptool("stats", "roll --crit 39 --flee 9 --set CritProbMax=70" + other), "chance"),
              "chance crit 70 flee 5");
}

TEST(ZptoolUnits, ElementsNetcmdAndDurations)
{
    ToolResult elements = RunZptool("elements");
    std::vector<std::string> lines = OutputLines(elements.out);
    // The "none" entry with id -1, then ids 0 to 9.
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines.front(), "-1 none");
    EXPECT_EQ(lines.back(), "9 blunt");
    EXPECT_EQ(OutputLines(RunZptool("elements", "id Melee").out), std::vector<std::string>{"7"});
    ToolResult path = RunZptool("netcmd", "PROCESSPATH");
    EXPECT_EQ(PrefixedLine(path, "size"), "size 64");
    // The dump is compared byte for byte, so a change to the command's layout or to a default
    // value shows here.
    EXPECT_EQ(OutputLines(path.out).back(),
              "f8 2a 00 00 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 00 00 00 00 00 00 00 09 00 00 00 ff ff ff ff 00 00 80 bf 00 00 00 00 ff ff ff ff ff ff ff ff");
    EXPECT_EQ(PrefixedLine(RunZptool("netcmd", "RETREAT"), "size"), "size 56");
    EXPECT_NE(RunZptool("netcmd", "JUMP").code, 0);
    // The answer names text entries, not finished text. Zero days has separate entries for the
    // duration and for what is left, -1 gives the forever entry for both, and 3 picks the entry
    // ending in that number.
    EXPECT_EQ(PrefixedLine(RunZptool("effects", "duration 0 days"), "duration"), "duration strOnes left strDaysLast");
    EXPECT_EQ(PrefixedLine(RunZptool("effects", "duration -1 turns"), "duration"),
              "duration strTurnsForever left strTurnsForever");
    EXPECT_EQ(PrefixedLine(RunZptool("effects", "duration 3 turns"), "duration"), "duration strTurns3 left strTurns3");
}

} // namespace
