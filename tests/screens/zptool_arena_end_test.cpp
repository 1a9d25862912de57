// The battle's actions and its end through zptool over the sample mission:
// a skill used by its hot key, a pass, a potion from the arena inventory;
// the battle's end after a skill's effect movie has played;
// the victory, the summary and the details after the battle and the way
// back to the world map with the beaten party's items left on its hex;
// the skill bar's places and the experience cell as the tool prints them.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

ToolResult RunArenaScript(const std::string& script, const std::string& extra = "")
{
    TempDir dir;
    const std::string file = dir.Write("arena.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " --mission" + extra);
}

bool HasArenaLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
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

TEST(ZptoolArenaEnd, SkillByHotKeyPassAndPotionFromTheInventory)
{
    // The leader carries potions and has use points; the option shows every
    // battle skill of a unit's grid, the guard's learned fire bolt after them.
    const ToolResult r = RunArenaScript("item aldric potion_heal 2\narena aldric vale_raiders\nawait\n"
                                        "skills\nclick 1042\nawait\nskills\nkey 49\nframes 2\nskills\n"
                                        "click 1009\ntext 1016\npick 1000\nframes 2\nskills\nclick 2001\n"
                                        "frames 5\nskills\n",
                                        " --set bAllBattleSkills=1");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ExpectInOrder(OutputLines(r.out),
                  {"open ArenaInterface", "skills aldric 1 mode 0 item - ap 2",
                   "skill 0 skill_firebolt id 7000 hotkey GUI_HotKey_1",
                   // The pass hands the turn on.
                   "skills aldric_guard 2 mode 0 item - ap 2",
                   "skill 0 skill_healing_aura id 7000 hotkey GUI_HotKey_1",
                   // Key 1: the aura (no target to choose) costs its point.
                   "skills aldric_guard 2 mode 0 item - ap 1", "open ArenaInventoryInterface",
                   "text 1016 \"Use points: 2 of 2\"", "close ArenaInventoryInterface",
                   // The chosen potion waits for its target.
                   "skills aldric_guard 2 mode 1 item potion_heal ap 1",
                   // A click on a unit's panel uses the potion on that unit: the
                   // leader pays, the guard's last point is spent, the archer acts.
                   "skills aldric_archer 1 mode 0 item - ap 2"},
                  r.out);
}

TEST(ZptoolArenaEnd, VictoryTotalsAndDetailsThenBackToTheWorldMap)
{
    const ToolResult r = RunArenaScript("arena aldric vale_raiders\nscene\nendbattle win\n"
                                        "text 1004\ntext 1007\ntext 1013\nquery 1027\n"
                                        "click 1001\ntext 2100\ntext 2101\ntext 2400\ntext 2403\nquery 2618\n"
                                        "click 2001\nclick 1000\nstate\nmapobject 104\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ExpectInOrder(lines,
                  {"open ArenaInterface", "mode 3", "scene rendering 1", "close ArenaInterface",
                   "open ArenaEndInterface", "open ArenaVictoryInterface", "top ArenaEndInterface",
                   "text 1004 \"Lord Aldric\"", "text 1007 \"Vale Raiders\"", "text 1013 \"0\"",
                   "query 1027 shown 0 enabled 1", "open ArenaEndDetailsInterface", "text 2100 \"Lord Aldric\"",
                   "text 2400 \"40/40\"", "text 2403 \"0/20\"", "query 2618 shown 0 enabled 1",
                   "close ArenaEndDetailsInterface", "close ArenaEndInterface", "close ArenaVictoryInterface",
                   "open WorldMapInterface", "mode 2", "state mode 2 turn 1 side empire gold 100",
                   // The raiders' items wait in a container on their hex.
                   "mapobject 104 kind 2"},
                  r.out);
    EXPECT_FALSE(HasArenaLine(lines, "text 2101 \"\"")) << "the party's other units are listed";
    // Leaving the arena and putting the dead's loot down logs no error.
    const auto out = std::find(lines.begin(), lines.end(), "close ArenaEndInterface");
    for (auto line = out; line != lines.end(); ++line)
        EXPECT_EQ(line->find("ERROR"), std::string::npos) << *line;
}

// One battle played through: a skill by hot key, a pass, a potion from the
// leader's inventory used by another unit of the party (the leader pays
// its use point), then the victory, the totals and details, and back.
TEST(ZptoolArenaEnd, OneBattleSkillPassPotionThenVictoryDetailsAndBack)
{
    const ToolResult r = RunArenaScript("item aldric potion_heal 2\narena aldric vale_raiders\nawait\n"
                                        "click 1042\nawait\nkey 49\nframes 2\nskills\nclick 1009\n"
                                        "pick 1000\nframes 2\nskills\naclick 81\naunits\nclick 1009\ntext 1016\n"
                                        "endbattle win\ntext 1004\nclick 1001\ntext 2100\nclick 2001\n"
                                        "click 1000\nstate\n",
                                        " --set bAllBattleSkills=1");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ExpectInOrder(OutputLines(r.out),
                  {"open ArenaInterface", "skills aldric_guard 2 mode 0 item - ap 1",
                   "skills aldric_guard 2 mode 1 item potion_heal ap 1", "aclick item 81 1",
                   // The guard's wound is healed and its turn is over.
                   "aunit aldric_guard side empire hex 81 hp 35 state 13 mp 4",
                   "text 1016 \"Use points: 1 of 2\"", "open ArenaEndInterface", "open ArenaVictoryInterface",
                   "text 1004 \"Lord Aldric\"", "open ArenaEndDetailsInterface", "text 2100 \"Lord Aldric\"",
                   "close ArenaEndDetailsInterface", "close ArenaEndInterface", "open WorldMapInterface", "mode 2"},
                  r.out);
}

TEST(ZptoolArenaEnd, ABattleEndsAfterASkillsEffectMovieHasPlayed)
{
    // A copy of the sample program whose healing aura plays an effect scene
    // with a movie: the guard waits for it, and the battle's end comes after
    // the movie has played its length.
    TempDir dir;
    const std::filesystem::path program = std::filesystem::path(dir.Path()) / "program";
    std::filesystem::copy(SourceDir() + "/data", program, std::filesystem::copy_options::recursive);
    dir.Write("program/Resources/FX/Arena_FX/Heal/fx_heal_aura.scene",
              "group \"fx\"\n{\n\tchild goclass \"ZPGoMovie2\" \"Movie\"\n{\n\tleght 1\n}\n"
              "\tchild group \"glow\"\n{\n}\n}\n");
    const std::filesystem::path skills = program / "Resources/Profiles/Skills/battle.skill";
    std::string text;
    {
        std::ifstream in(skills, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string anchor = "skill skill_healing_aura\n{\n";
    const size_t at = text.find(anchor);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + anchor.size(), "\tfx_scene \"Resources\\FX\\Arena_FX\\Heal\\fx_heal_aura.scene\"\n");
    {
        std::ofstream out(skills, std::ios::binary | std::ios::trunc);
        out << text;
    }
    const std::string script = dir.Write("arena.txt", "arena aldric vale_raiders\nawait\nclick 1042\nawait\n"
                                                      "key 49\nframes 2\nskills\nendbattle win\n");
    const ToolResult r = RunZptool("screens", "run " + ShellQuote(script) + " --program " +
                                                  ShellQuote(program.string()) +
                                                  " --mission --set bAllBattleSkills=1");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ExpectInOrder(OutputLines(r.out),
                  {"open ArenaInterface", "skills aldric_guard 2 mode 0 item - ap 1", "close ArenaInterface",
                   "open ArenaEndInterface", "open ArenaVictoryInterface"},
                  r.out);
}

TEST(ZptoolArenaEnd, DefeatOpensTheDefeatScreen)
{
    const ToolResult r = RunArenaScript("arena aldric vale_raiders\nendbattle lose\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ExpectInOrder(OutputLines(r.out), {"open ArenaInterface", "open ArenaDefeatInterface"}, r.out);
    EXPECT_FALSE(HasArenaLine(OutputLines(r.out), "open ArenaVictoryInterface")) << r.out;
}

// The HUD's hide button: the stand-in screen takes the HUD's place and the
// scene is not drawn while the battle is fought out of sight; the end
// screens come with the scene drawn again.
TEST(ZptoolArenaEnd, TheHideButtonFightsTheBattleOutOfSightToItsEnd)
{
    const ToolResult r = RunArenaScript("arena aldric vale_raiders\nscene\nclick 1010\nframes 2\nscene\n"
                                        "endbattle win\nscene\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ExpectInOrder(OutputLines(r.out),
                  {"open ArenaInterface", "scene rendering 1", "close ArenaInterface", "open ArenaInvisibleInterface",
                   "scene rendering 0", "close ArenaInvisibleInterface", "open ArenaEndInterface",
                   "scene rendering 1"},
                  r.out);
}

// A skill button shows the skill's icon: the bar's first button (the
// leader's fire bolt, with its cost) drawn as its reference picture, which
// an empty button does not match.
TEST(ZptoolArenaEnd, TheSkillButtonShowsTheSkillsIcon)
{
    TempDir dir;
    const std::string script = dir.Write("bar.txt", "arena aldric vale_raiders\nawait\nframes 2\nskills\n");
    const std::string out = dir.File("bar.png");
    const ToolResult r = RunZptool("screens", "shot WorldMapInterface --mission --program " + SampleProgram() +
                                                  " --set bAllBattleSkills=1 --script " + ShellQuote(script) +
                                                  " --out " + ShellQuote(out));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // A further unit acts in this round: the bar starts at (32, 641).
    ExpectInOrder(OutputLines(r.out), {"skill 0 skill_firebolt id 7000 hotkey GUI_HotKey_1"}, r.out);
    PngImage shot, expected;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/screens/arena_skill_button_60x60.png", expected, error))
        << error;
    ASSERT_GE(shot.width, 92u);
    ASSERT_GE(shot.height, 701u);
    PngImage button;
    button.width = expected.width;
    button.height = expected.height;
    for (uint32_t y = 0; y < button.height; ++y)
        for (uint32_t x = 0; x < button.width; ++x)
        {
            const uint32_t argb = PngPixel(shot, 32 + x, 641 + y);
            for (int c : {16, 8, 0, 24})
                button.rgba.push_back(uint8_t(argb >> c));
        }
    const int difference = MaxChannelDifference(button, expected);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}

// The mouse on a skill button reaches the button through the skill's
// picture: the right button shows the skill's tooltip while it is held, a
// click selects the skill (its target is chosen next).
TEST(ZptoolArenaEnd, TheMouseOnASkillButtonShowsItsTooltipAndSelectsIt)
{
    const ToolResult r = RunArenaScript("arena aldric vale_raiders\nawait\nframes 2\nskills\nrclick 7000\n"
                                        "click 7000\nframes 2\nskills\n",
                                        " --set bAllBattleSkills=1 --screen-log");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ExpectInOrder(OutputLines(r.out),
                  {"skills aldric 1 mode 0 item - ap 2", "skill 0 skill_firebolt id 7000 hotkey GUI_HotKey_1",
                   "screen SkillInfo opened", "screen SkillInfo closed", "skills aldric 1 mode 2 item - ap 2"},
                  r.out);
}

// A unit without a name of its own is previewed by its profile's name, and
// the summary shows both leaders with their profiles' pictures (the beaten
// wolves' leader has no large portrait).
TEST(ZptoolArenaEnd, UnnamedUnitsAreCalledByTheirProfileAndLeadersShowTheirPictures)
{
    const ToolResult r = RunArenaScript("arena aldric vale_raiders\nhover vale_raider_pup\nendbattle win\n"
                                        "pic 1005\npic 1008\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    ExpectInOrder(OutputLines(r.out),
                  {"preview \"Wolf: 20 / 20\"", "open ArenaEndInterface",
                   "pic 1005 \"resources\\interface\\portraits\\empire_leader_icon.t\"",
                   "pic 1008 \"resources\\interface\\portraits\\wolf_icon.t\""},
                  r.out);
}

TEST(ZptoolArenaEnd, SkillBarPlacesAndHotKeys)
{
    const ToolResult r = RunZptool("screens", "skillbar --buttons 11 --next-unit");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 11u) << r.out;
    EXPECT_EQ(lines[0], "button 0 x 32 y 641 hotkey GUI_HotKey_1");
    EXPECT_EQ(lines[7], "button 7 x 32 y 193 hotkey GUI_HotKey_8");
    EXPECT_EQ(lines[9], "button 9 x 96 y 577 hotkey GUI_HotKey_0");
    EXPECT_EQ(lines[10], "button 10 x 96 y 513 hotkey -");
    EXPECT_NE(RunZptool("screens", "skillbar").code, 0);
}

TEST(ZptoolArenaEnd, ExperienceCellWithSignAndLevelCap)
{
    const struct
    {
        const char* args;
        const char* out;
    } cases[] = {
        {"--share 40 --bonus -5", "40-5"}, {"--share 40 --bonus 5", "40+5"}, {"--share 40 --bonus 0", "40"},
        {"--share 0 --bonus 0 --capped", "Highest level"}, {"--share 0 --bonus 0", "0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.args);
        const ToolResult r = RunZptool("screens", std::string("exptext ") + c.args + " --program " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        ASSERT_FALSE(OutputLines(r.out).empty());
        EXPECT_EQ(OutputLines(r.out).back(), c.out);
    }
}

} // namespace
