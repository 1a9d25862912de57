// "zptool core run" in the arena with the local player's orders only: the
// sample battle fought to its end by clicks, with a heal, a zone skill and a
// cover strike on the way; the questions of targets and skills on the field;
// a battle of fire bolt, arrows and sword whose effects all load.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

size_t IndexOf(const std::vector<std::string>& lines, const std::string& line)
{
    return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// The lines in this order (others may come between them).
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted,
                   const std::string& out)
{
    auto at = lines.begin();
    for (const std::string& want : wanted)
    {
        at = std::find(at, lines.end(), want);
        ASSERT_NE(at, lines.end()) << "missing, or out of order: " << want << "\n" << out;
    }
}

// A game path ("resources\\fx\\x.scene") found under the sample's data
// folder, its folder and file names compared without regard to case.
bool SampleFileExists(const std::string& gamePath)
{
    std::string folder = SourceDir() + "/data";
    size_t from = 0;
    while (from <= gamePath.size())
    {
        size_t end = gamePath.find('\\', from);
        if (end == std::string::npos)
            end = gamePath.size();
        const std::string part = gamePath.substr(from, end - from);
        from = end + 1;
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            return false;
        std::string found;
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() == part.size() &&
                std::equal(name.begin(), name.end(), part.begin(),
                           [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); }))
                found = name;
        }
        closedir(dir);
        if (found.empty())
            return false;
        folder += "/" + found;
    }
    return true;
}

} // namespace

// The leader's fire bolt, the archer's arrows and the leader's sword: every
// effect scene the units and the skill name is there, and the cast effect
// of each strike has its scene.
TEST(ZptoolCoreOrders, ABattleOfFireBoltArrowsAndSwordLogsNoErrorAndNoMissingEffect)
{
    TempDir dir;
    const std::string file = dir.Write("battle.txt", "new resources\\maps\\mission_vale.scene 0 1\n"
                                                     "attack aldric vale_raiders\nfight\nawait\n"
                                                     // The leader walks up and casts at the raiders.
                                                     "aclick 56\nawait\nskill skill_firebolt\naclick 56\nawait\n"
                                                     "pass\nawait\naclick 56\nawait\npass\nawait\n"
                                                     // The archer shoots the pup.
                                                     "aclick 56\nawait\npass\nawait\n"
                                                     // The leader's sword in the next round.
                                                     "aclick 56\nawait\nuntilover 20000\nleave\n");
    const ToolResult r = RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram() +
                                               " --set bAllBattleSkills=1");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    const std::vector<std::string> lines = OutputLines(r.out);
    ExpectInOrder(lines,
                  {"core UseSkill skill_firebolt aldric 53 vale_raiders -1 0 1",
                   "core PlayFxOnUnit Resources\\FX\\firebolt.scene lighting aldric",
                   "log [  ] 'aldric_archer' attacks one: vale_raider_pup",
                   "log [  ] 'aldric' attacks one: vale_raider_pup", "over winner empire mode 3", "leave mode 2"},
                  r.out);
    for (const std::string& line : lines)
    {
        EXPECT_NE(line.rfind("log [EE]", 0), 0u) << line;
        EXPECT_EQ(line.find("fxcast scene not set"), std::string::npos) << line;
    }
}

// Every unit profile of the sample names its attack, knock-out and cast
// effects, and every effect scene a profile or a skill names is a file of
// the sample (an empty one is a failed load at every battle's start).
TEST(ZptoolCoreOrders, EveryEffectSceneTheSampleProfilesNameIsThere)
{
    struct Folder
    {
        std::string path;
        std::string suffix;
        std::vector<std::string> required;
    };
    const Folder folders[] = {
        {"/data/Resources/Profiles", ".char", {"fxproc", "fxscene", "fxscene_ko", "fxcast"}},
        {"/data/Resources/Profiles/Skills", ".skill", {}},
    };
    const std::vector<std::string> sceneKeys = {"fxscene", "fxscene_ko", "fxcast", "fx_scene", "target_fx"};
    int profiles = 0;
    for (const Folder& folder : folders)
    {
        DIR* dir = opendir((SourceDir() + folder.path).c_str());
        ASSERT_NE(dir, nullptr) << folder.path;
        while (dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() <= folder.suffix.size() ||
                name.compare(name.size() - folder.suffix.size(), folder.suffix.size(), folder.suffix) != 0)
                continue;
            ++profiles;
            std::ifstream in(SourceDir() + folder.path + "/" + name);
            std::vector<std::string> seen;
            for (std::string line; std::getline(in, line);)
            {
                const size_t start = line.find_first_not_of(" \t");
                if (start == std::string::npos)
                    continue;
                const size_t end = line.find_first_of(" \t\r", start);
                const std::string key = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
                seen.push_back(key);
                if (std::find(sceneKeys.begin(), sceneKeys.end(), key) == sceneKeys.end())
                    continue;
                const size_t open = line.find('"');
                const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
                ASSERT_NE(close, std::string::npos) << name << ": " << line;
                const std::string scene = line.substr(open + 1, close - open - 1);
                EXPECT_TRUE(SampleFileExists(scene)) << name << ": " << key << " " << scene;
            }
            for (const std::string& key : folder.required)
                EXPECT_NE(std::find(seen.begin(), seen.end(), key), seen.end()) << name << " has no " << key;
        }
        closedir(dir);
    }
    EXPECT_GT(profiles, 20);
}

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
