// zptool unit: scripts over the sample data, and the show and levelup forms.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

ToolResult RunUnitToolScript(const TempDir& dir, const std::string& text, const std::string& extra = "")
{
    const std::string path = dir.Path() + "/script.txt";
    std::ofstream(path) << text;
    return RunZptool("unit", "run " + ShellQuote(path) + " --program " + SampleProgram() + extra);
}

std::vector<std::string> Starting(const ToolResult& result, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : OutputLines(result.out))
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

std::string First(const ToolResult& result, const std::string& prefix)
{
    const std::vector<std::string> lines = Starting(result, prefix);
    return lines.empty() ? std::string() : lines.front();
}

std::vector<std::string> SampleProfiles()
{
    std::vector<std::string> names;
    const std::string folder = SourceDir() + "/data/Resources/Profiles";
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".char") == 0)
                names.push_back(name.substr(0, name.size() - 5));
        }
        closedir(dir);
    }
    return names;
}

TEST(ZptoolUnit, ShowWorksForEverySampleDescription)
{
    const std::vector<std::string> profiles = SampleProfiles();
    ASSERT_GE(profiles.size(), 10u);
    for (const std::string& profile : profiles)
    {
        SCOPED_TRACE(profile);
        ToolResult result = RunZptool("unit", "show " + profile + " --program " + SampleProgram());
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(First(result, "unit u ").rfind("unit u profile " + profile + " side neutral level ", 0), 0u);
        EXPECT_EQ(Starting(result, "stat ").size(), 36u);
        EXPECT_EQ(Starting(result, "mod ").size(), 17u);
        EXPECT_EQ(Starting(result, "resist ").size(), 10u);
        EXPECT_EQ(First(result, "points ").rfind("points ap ", 0), 0u);
        EXPECT_EQ(First(result, "battle "), "battle 0 0 0 0 0 0 0 0");
        EXPECT_EQ(result.out.find("log [EE]"), std::string::npos) << result.out;
    }
}

TEST(ZptoolUnit, ShowWithOptions)
{
    ToolResult result = RunZptool("unit", "show elves_melee --level 3 --item helm_of_valor:wear --item potion_heal "
                                          "--side elves:1 --daytime night --program " +
                                              SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(First(result, "unit u "), "unit u profile elves_melee side elves level 3 exp 0 hp 30/30 points 2");
    EXPECT_EQ(First(result, "slot 2 "), "slot 2 helm_of_valor");
    EXPECT_EQ(First(result, "item potion_heal"), "item potion_heal 1");
    EXPECT_EQ(First(result, "stat recovery "), "stat recovery 15 15");
    EXPECT_EQ(RunZptool("unit", "show elves_melee --item helm_of_valor:worn --program " + SampleProgram()).code, 1);
}

// The experience example, with the sample base of 50 (half of 100: 350 gives
// level 3 with 35 left) and the curve of base 100.
TEST(ZptoolUnit, ExperienceExamples)
{
    TempDir dir;
    ToolResult result = RunUnitToolScript(dir, "exptable 100 4\n"
                                               "side elves 1 1\n"
                                               "new a elves_melee elves\n"
                                               "exp a 350\n"
                                               "side empire 0 0\n"
                                               "new b empire_knight empire\n"
                                               "exp b 100000\n"
                                               "exp b 100\n"
                                               "side undead 0 0\n"
                                               "new m empire_melee undead\n"

                                               "level m 10\n"
                                               "difficulty 1\n"
                                               "value m\n"
                                               "cost b\n"
                                               "cost b bylevel\n");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(Starting(result, "level "),
              (std::vector<std::string>{"level 1 exp 300", "level 2 exp 330", "level 3 exp 363", "level 4 exp 399"}));
    EXPECT_EQ(First(result, "exp a "), "exp a levels 2 level 3 exp 35 points 2 profile elves_melee");
    const std::vector<std::string> knight = Starting(result, "exp b ");
    ASSERT_EQ(knight.size(), 2u);
    EXPECT_EQ(knight[0], "exp b levels 8 level 12 exp 0 points 8 profile empire_knight") << "the cap of 12";
    EXPECT_EQ(knight[1], "exp b levels 0 level 12 exp 0 points 8 profile empire_knight");
    EXPECT_EQ(First(result, "value m "), "value m 27") << "level 10 counts as level 2 on difficulty 1";
    EXPECT_EQ(First(result, "cost b "), "cost b 150");
    EXPECT_EQ(Starting(result, "cost b ").back(), "cost b 5400");
    EXPECT_NE(result.out.find("core ShowBattleMessage Linotype_32_border FFEFEFE0 Level up\n"
                              "core PlayFxAttached resources\\fx\\arena_fx\\levelup\\fx_elves_levelup.scene lighting a\n"
                              "fx lighting resources\\fx\\arena_fx\\levelup\\fx_elves_levelup.scene\n"
                              "core PlayUnitVoice a 3 1.00\n"),
              std::string::npos)
        << result.out;
}

TEST(ZptoolUnit, SettingsChangeTheRules)
{
    TempDir dir;
    const std::string script = "side undead 0 0\nnew m empire_melee undead\nlevel m 10\ndifficulty 1\nvalue m\n";
    EXPECT_EQ(First(RunUnitToolScript(dir, script), "value "), "value m 27");
    // No levels forgiven by MobStartLevel1 0: r = 10, so level 10 counts as 1.
    EXPECT_EQ(First(RunUnitToolScript(dir, script, " --set MobStartLevel1=0"), "value "), "value m 25");
}

TEST(ZptoolUnit, LevelupForm)
{
    ToolResult result = RunZptool("unit", "levelup elves_melee --exp 350 --level 2 --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    // From level 2: 165 and 180 of the 350 make two levels, 5 are left.
    EXPECT_EQ(First(result, "exp u "), "exp u levels 2 level 4 exp 5 points 3 profile elves_melee");
    EXPECT_EQ(RunZptool("unit", "levelup elves_melee --program " + SampleProgram()).code, 1);
}

// The stats examples: a night skill counts only at night, a lost maximum
// scales the hit points down, a warrior lord's units recover more.
TEST(ZptoolUnit, StatsExamples)
{
    TempDir dir;
    ToolResult result = RunUnitToolScript(dir, "new a elves_melee\n"
                                               "learn a 1\n"
                                               "show a\n"
                                               "daytime night\n"
                                               "show a\n"
                                               "item a helm_of_valor 1\n"
                                               "equip a helm_of_valor\n"
                                               "show a\n"
                                               "hp a 15\n"
                                               "unequip a 2\n"
                                               "show a\n"
                                               "side empire 1 0\n"
                                               "new w empire_melee empire\n"
                                               "show w\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> dmg = Starting(result, "stat dmg ");
    ASSERT_EQ(dmg.size(), 5u);
    EXPECT_EQ(dmg[0], "stat dmg 4 4");
    EXPECT_EQ(dmg[1], "stat dmg 7 7");
    const std::vector<std::string> units = Starting(result, "unit a ");
    ASSERT_EQ(units.size(), 4u);
    EXPECT_NE(units[2].find(" hp 30/30 "), std::string::npos) << "a full unit stays full: " << units[2];
    EXPECT_NE(units[3].find(" hp 12/25 "), std::string::npos) << "15 of 30 rescaled: " << units[3];
    EXPECT_EQ(Starting(result, "stat recovery ").back(), "stat recovery 15 15");
    EXPECT_EQ(Starting(result, "stat recovery ").front(), "stat recovery 5 5");
}

TEST(ZptoolUnit, UnknownNamesAreRefusedWithTheirLogLines)
{
    TempDir dir;
    ToolResult result = RunUnitToolScript(dir, "new a elves_melee\n"
                                               "new x no_such_profile\n"
                                               "item a no_such_item 1\n"
                                               "equip a no_such_item\n"
                                               "learn a 99\n"
                                               "learnrandom a 3\n"
                                               "preview a potion_heal\n"
                                               "uniqueid scout\n"
                                               "uniqueid scout\n"
                                               "show a\n");
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("log [  ] invalid unit id: no_such_profile\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("log [WW] unit 'a' (-1) : unknown item : 'no_such_item'\n"), std::string::npos);
    EXPECT_NE(result.out.find("log [  ] MRVUNIT::EquipItem : item 'no_such_item' not found in inventory of 'a'\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("refused learn 99\n"), std::string::npos);
    EXPECT_NE(result.out.find("learned a none\n"), std::string::npos) << "no free points";
    EXPECT_NE(result.out.find("refused preview potion_heal\n"), std::string::npos);
    const std::vector<std::string> ids = Starting(result, "uniqueid ");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], "uniqueid scout");
    EXPECT_EQ(ids[1].rfind("uniqueid scout_", 0), 0u);
}

TEST(ZptoolUnit, BadLinesStopTheScriptNamed)
{
    const struct
    {
        const char* script;
        const char* message;
    } cases[] = {
        {"new a elves_melee\njump a\n", "line 2: unknown command 'jump'"},
        {"show nobody\n", "line 1: unknown unit 'nobody'"},
        {"new a elves_melee\nnew a elves_melee\n", "line 2: unit id 'a' is taken"},
        {"new a elves_melee\nexp a lots\n", "line 2: bad number"},
        {"daytime dusk\n", "line 1: bad time of day"},
        {"side elves 1\n", "line 1: wrong number of arguments"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        ToolResult result = RunUnitToolScript(dir, c.script);
        EXPECT_EQ(result.code, 1) << c.script;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

} // namespace
