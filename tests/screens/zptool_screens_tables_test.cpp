// zptool screens: the land-kind, item class and item target lookups, and the
// game files' settings through `zptool settings --get`.

#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZptoolScreensTables, LookupsPrintTheirAnswer)
{
    struct Case
    {
        const char* args;
        int code;
        const char* out;
    } cases[] = {
        {"land demons", 0, "layer 2 race 3\n"},
        {"land SEA", 0, "layer 7 race 0\n"},
        {"land neutrals", 0, "layer 0 race 0\n"},
        {"land orcs", 1, "none\n"},
        {"land ''", 1, "none\n"},
        {"itemclass RINGS", 0, "class 5\n"},
        {"itemclass gem", 0, "class 11\n"},
        {"itemclass swords", 1, "class -1\n"},
        {"itemtarget ZONE", 0, "target 3\n"},
        {"itemtarget nobody", 0, "target 0\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool("screens", c.args);
        EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(ZptoolScreensTables, MissingOrExtraNamesAreUsageErrors)
{
    for (const char* args : {"land", "itemclass a b", "itemtarget"})
    {
        ToolResult r = RunZptool("screens", args);
        EXPECT_EQ(r.code, 1) << args;
        EXPECT_EQ(r.out, "") << args;
        EXPECT_NE(r.err.find("zptool screens"), std::string::npos) << args << ": " << r.err;
    }
}

TEST(ZptoolScreensTables, SettingsGetKnowsTheGameFilesSettings)
{
    ToolResult r = RunZptool("settings", "--get HealCost --get BubleTime --get ArenaEnemyUnitColor "
                                         "--get SkillSucceededBattleMessageColor --get ArenaBattleMessageFont");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "HealCost = 1\nBubleTime = 2.700000\nArenaEnemyUnitColor = -49152\n"
                     "SkillSucceededBattleMessageColor = -12549889\nArenaBattleMessageFont = Linotype_32_border\n");
}
