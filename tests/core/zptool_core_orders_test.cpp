// "zptool core run" in the arena with the local player's orders only: the
// sample battle fought to its end by clicks, with a heal, a zone skill and a
// cover strike on the way; the questions of targets and skills on the field.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

} // namespace

TEST(ZptoolCoreOrders, TheSampleBattleIsWonByClicksWithAHealAZoneSkillAndACoverStrike)
{
    const std::string script = SourceDir() + "/tests/data/core/arena_orders.txt";
    const ToolResult r = RunZptool("core", "run " + ShellQuote(script) + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_EQ(r.out.find("\nauto "), std::string::npos);
    const std::vector<std::string> lines = OutputLines(r.out);

    // The attack on the pup draws cover from both wolves; the pup covers,
    // the leader turns on it, and the pup strikes when the leader's turn ends.
    const size_t cover = IndexOf(lines, "core RequestCover aldric -1 1 vale_raider_pup,vale_raiders");
    const size_t applied = IndexOf(lines, "core ApplyCover aldric vale_raider_pup");
    const size_t strike = IndexOf(lines, "core StartCoverStrike vale_raider_pup aldric");
    ASSERT_LT(strike, lines.size()) << r.out;
    EXPECT_LT(cover, applied);
    EXPECT_LT(applied, strike);
    EXPECT_LT(IndexOf(lines, "core ShowBattleMessage Linotype_32_border FFFF4040 Cover strike"), lines.size());

    // The zone skill waits for its target, then curses the pup at the empty
    // hex beside it.
    const size_t chosen = IndexOf(lines, "skill 1 mode 2");
    const size_t used = IndexOf(lines, "core UseSkill skill_weakening_curse aldric_archer 102 none 73 0 2");
    ASSERT_LT(used, lines.size()) << r.out;
    EXPECT_LT(chosen, used);
    EXPECT_EQ(lines[used + 1], "core SkillEffect vale_raider_pup Curse_Weakness");
    EXPECT_LT(IndexOf(lines, "aclick skill 73 0"), lines.size());

    // The potion heals the guard of its wounds from the pup, no more.
    const size_t item = IndexOf(lines, "aclick item 85 1");
    ASSERT_LT(item, lines.size()) << r.out;
    EXPECT_LT(IndexOf(lines, "core ArenaPrintf aldric_guard heals 12"), lines.size());
    // Blows reach the battle log as translated lines naming both units.
    EXPECT_LT(IndexOf(lines, "core ArenaPrintf Lord Aldric hits vale_raider_pup for 9"), lines.size());
    EXPECT_LT(IndexOf(lines, "core Net_SendUseItem aldric_guard aldric potion_heal aldric_guard 1"), lines.size());

    // A click on an ally is refused with the floating text; the battle ends
    // won and leaves for the world map.
    EXPECT_LT(IndexOf(lines, "core ShowBattleMessage Linotype_32_border FFFF4040 Cannot attack an ally"), lines.size());
    EXPECT_LT(IndexOf(lines, "aclick none 85 0"), lines.size());
    const size_t over = IndexOf(lines, "wait over");
    ASSERT_LT(over, lines.size()) << r.out;
    EXPECT_LT(item, over);
    EXPECT_LT(strike, over);
    EXPECT_EQ(OutputLinesStartingWith(r.out, {"over ", "leave "}),
              (std::vector<std::string>{"over winner empire mode 3", "leave mode 2"}));
}

TEST(ZptoolCoreOrders, TargetsCanUseAndRefusalsOnTheSampleField)
{
    TempDir dir;
    const std::string head = "new resources\\maps\\mission_vale.scene 0 1\nattack aldric vale_raiders\nfight\nawait\n";
    const struct
    {
        const char* name;
        std::string lines;
        std::vector<std::string> wanted;
    } cases[] = {
        {"a zone centred on an empty hex reaching nobody", "targets skill_weakening_curse 70\n", {"targets code 2"}},
        {"a single enemy cast at an ally", "targets skill_firebolt aldric_guard\n", {"targets code 3"}},
        {"a single enemy cast out of range", "targets skill_firebolt vale_raiders\n", {"targets code 2"}},
        {"an around cast at friends from the leader",
         "targets skill_healing_aura 65\n",
         {"targets code 0"}},
        {"a cast at all friends reaches the party",
         "targets skill_battle_cry 65\n",
         {"targets code 0", "target aldric Rally", "target aldric_guard Rally", "target aldric_archer Rally"}},
        {"a hex cast is not built by the targets", "targets skill_quake 66\n", {"targets code 1"}},
        {"the enemy cast on an ally is refused", "canuse skill_firebolt aldric_guard\n", {"canuse 0"}},
        {"a single target skill waits for its target and the right button drops it",
         "skill skill_firebolt\narclick\n",
         {"skill 1 mode 2", "arclick mode 0"}},
        {"an unknown skill changes nothing", "skill no_such_skill\n", {"skill 0 mode 0"}},
        {"no cover is asked outside a turn", "cover\n", {"cover candidates - asked -"}},
        {"the potion waits for its target", "useitem potion_heal\narclick\n", {"item 1 mode 1", "arclick mode 0"}},
    };
    for (const auto& c : cases)
    {
        const std::string file = dir.Write("orders.txt", head + c.lines);
        const ToolResult r = RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram());
        ASSERT_EQ(r.code, 0) << c.name << r.err;
        const std::vector<std::string> lines = OutputLines(r.out);
        for (const std::string& want : c.wanted)
            EXPECT_LT(IndexOf(lines, want), lines.size()) << c.name << ": " << want << "\n" << r.out;
    }
}

TEST(ZptoolCoreOrders, OrdersRefuseBadInput)
{
    TempDir dir;
    const std::string head = "new resources\\maps\\mission_vale.scene 0 1\nattack aldric vale_raiders\nfight\nawait\n";
    const struct
    {
        std::string line;
        const char* reason;
    } cases[] = {
        {"aclick 99999", "bad hex"},
        {"aclick x", "bad hex"},
        {"aclick 70 shift", "wrong argument count"},
        {"targets no_such_skill 70", "unknown skill"},
        {"targets skill_firebolt nobody", "bad unit or hex"},
        {"coveranswer 1", "no cover choice asked"},
        {"coveranswer 2", "wrong argument count"},
    };
    for (const auto& c : cases)
    {
        const std::string file = dir.Write("bad.txt", head + c.line + "\n");
        const ToolResult r = RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram());
        EXPECT_NE(r.code, 0) << c.line;
        EXPECT_NE(r.out.find("error line 5: " + std::string(c.reason)), std::string::npos) << c.line << ": " << r.out;
    }
    const std::string before = dir.Write("early.txt", "new resources\\maps\\mission_vale.scene 0 1\naclick 70\n");
    const ToolResult early = RunZptool("core", "run " + ShellQuote(before) + " --program " + SampleProgram());
    EXPECT_NE(early.out.find("error line 2: no battle"), std::string::npos) << early.out;
}
