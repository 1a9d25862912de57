// zptool unit run's attack verbs over the sample data: the sample battle
// played through animation events, and the verbs' refusals.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

ToolResult RunAttackScript(const TempDir& dir, const std::string& text)
{
    const std::string path = dir.Path() + "/script.txt";
    std::ofstream(path) << text;
    return RunZptool("unit", "run " + ShellQuote(path) + " --program " + SampleProgram());
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& line)
{
    return size_t(std::count(lines.begin(), lines.end(), line));
}

size_t CountPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

TEST(ZptoolUnitAttack, SampleBattlePlaysThroughEventsTheSameEveryRun)
{
    const std::string script = SourceDir() + "/data/Sources/battle.run";
    // No event is sent by hand: the frames play the units' animations.
    for (const std::string& line : OutputLines(ReadWholeFile(script)))
    {
        EXPECT_NE(line.rfind("event ", 0), 0u) << line;
    }
    const std::string args = "run " + ShellQuote(script) + " --program " + SampleProgram();
    const ToolResult first = RunZptool("unit", args);
    ASSERT_EQ(first.code, 0) << first.err;
    const ToolResult second = RunZptool("unit", args);
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(first.out, second.out);
    const std::vector<std::string> lines = OutputLines(first.out);

    for (const char* answer : {"classname MELEE", "classname RANGE", "targets imp", "targets", "hostile 1",
                               "hostile 0", "zoc 1", "zoc 0"})
        EXPECT_EQ(CountOf(lines, answer), 1u) << answer;
    // The figure's "Attack" carries "Strike" and "Damage": a single-target
    // attacker lands on both; the melee node says so each time.
    EXPECT_EQ(CountOf(lines, "core AttackHits knight attacks one: imp"), 2u);
    EXPECT_EQ(CountPrefix(lines, "core LogDamage knight imp "), 2u);
    EXPECT_EQ(CountOf(lines, "core ShowBattleMessage Linotype_32_border FF4040FF Power of the node"), 2u);
    EXPECT_EQ(CountOf(lines, "core AttackHits archer attacks one: knight"), 2u);
    EXPECT_EQ(CountOf(lines, "core AttackHits healer heals one: knight"), 2u);
    EXPECT_EQ(CountPrefix(lines, "core LogHeal healer knight "), 2u);
    // The swing's volume 50 halves the action volume; the step has none.
    EXPECT_EQ(CountOf(lines, "core UnitSound knight unit_swing 0.438017"), 1u);
    EXPECT_EQ(CountOf(lines, "core UnitSound knight snd_step 0.876033"), 1u);
    // The animation's own "Sound" key reaches the unit too, and goes on to
    // the core.
    EXPECT_EQ(CountOf(lines, "core UnitEvent knight Sound"), 1u);
    // The caster's skill attack uses the skill once for the four events.
    EXPECT_EQ(CountPrefix(lines, "core UseSkill "), 1u);
    EXPECT_EQ(CountOf(lines, "core UseSkill skill_firebolt caster 1 imp 18 0 1"), 1u);
    EXPECT_EQ(CountOf(lines, "core SkillEffect imp Firebolt_Damage"), 1u);
    EXPECT_EQ(CountPrefix(lines, "core AttackHits caster"), 0u);

    // The knight's attack order runs in key order: the state-3 order starts
    // the attack (state 5), the swing (key 2) comes before the strike (key
    // 5), the step (key 8) after the damage (key 7), and the attack ends
    // when the animation has run out: state 5 goes, state 0 comes.
    auto at = [&](const std::string& line) {
        return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
    };
    const size_t pushed = at("push knight 5"), swing = at("core UnitSound knight unit_swing 0.438017"),
                 hit = at("core AttackHits knight attacks one: imp"),
                 step = at("core UnitSound knight snd_step 0.876033"), ended = at("push knight 0");
    ASSERT_LT(ended, lines.size()) << first.out;
    EXPECT_LT(pushed, swing);
    EXPECT_LT(swing, hit);
    EXPECT_LT(hit, step);
    EXPECT_LT(step, ended);
    EXPECT_EQ(CountPrefix(lines, "states knight 0/0/"), 1u) << first.out;

    // The knight's centre bone stands above its cell; the archer has none
    // of that name and is aimed at its place.
    auto point = [&](const std::string& prefix, const char* separator) {
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        float p[3] = {0.0f, -1.0f, 0.0f};
        if (found != lines.end())
            std::sscanf(found->c_str() + prefix.size(), separator, &p[0], &p[1], &p[2]);
        return std::vector<float>(p, p + 3);
    };
    const std::vector<float> knightAt = point("where knight hex 10 pos ", "%f,%f,%f");
    const std::vector<float> knightCentre = point("centre knight ", "%f,%f,%f");
    EXPECT_EQ(knightCentre[0], knightAt[0]);
    EXPECT_EQ(knightCentre[2], knightAt[2]);
    EXPECT_GT(knightCentre[1], knightAt[1] + 0.5f);
    EXPECT_EQ(point("centre archer ", "%f,%f,%f"), point("where archer hex 34 pos ", "%f,%f,%f"));
    EXPECT_EQ(CountOf(lines, "states caster"), 1u) << "the skill attack is over";
}

TEST(ZptoolUnitAttack, ArenaMapWithASizeMakesTheMapAndPlaysTheSampleBattleAlike)
{
    // The sample battle with its map made by "arenamap W H SIZE" before the
    // units are placed: the units join the arena as they are placed.
    const std::string sample = ReadWholeFile(SourceDir() + "/data/Sources/battle.run");
    std::string sized;
    for (const std::string& line : OutputLines(sample))
        if (line == "map 8 6 2.0")
            sized += "arenamap 8 6 2.0\n";
        else if (line != "arenamap")
            sized += line + "\n";
    ASSERT_NE(sized.find("arenamap 8 6 2.0\nplace knight 10\n"), std::string::npos) << sized;
    TempDir dir;
    const ToolResult plain = RunZptool(
        "unit", "run " + ShellQuote(SourceDir() + "/data/Sources/battle.run") + " --program " + SampleProgram());
    ASSERT_EQ(plain.code, 0) << plain.err;
    const ToolResult made = RunAttackScript(dir, sized);
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.out, plain.out);
}

// A copy of the sample program with a random-teleport effect "Blink".
std::string ProgramWithBlink(const TempDir& dir)
{
    namespace fs = std::filesystem;
    const std::string program = dir.Path() + "/program";
    fs::copy(SourceDir() + "/data", program, fs::copy_options::recursive);
    std::ofstream(program + "/Resources/Profiles/effects/Blink.effect") << "effect Blink {\n\tteleport\n}\n";
    return program;
}

TEST(ZptoolUnitAttack, UnitsPlacedOnTheArenaCoverTheirCellsFromATeleport)
{
    // Two units on a two-cell arena: every cell is taken, so a random
    // teleport finds none free and the unit stays. Units made before or
    // after the arena, on a map made by either form; several streams, so
    // that the draws reach the other unit's cell.
    const std::string units = "new a empire_melee empire\nnew b demons_melee demons\n";
    const std::string placed = "place a 0\nplace b 1\n";
    const struct
    {
        const char* what;
        std::string script;
    } cases[] = {
        {"units made on the sized arena", "arenamap 2 1 2.0\n" + units + placed},
        {"units made before the sized arena", units + "arenamap 2 1 2.0\n" + placed},
        {"units made before the map made the arena", units + "map 2 1 2.0\narenamap\n" + placed},
    };
    TempDir dir;
    const std::string program = ProgramWithBlink(dir);
    const std::string path = dir.Path() + "/script.txt";
    for (const auto& c : cases)
        for (int seed = 1; seed <= 6; ++seed)
        {
            SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
            std::ofstream(path) << "side empire 1 1\nside demons 0 0\n" + c.script + "seed a " +
                                       std::to_string(seed) + "\neffect a Blink\nwhere a\nwhere b\n";
            const ToolResult result = RunZptool("unit", "run " + ShellQuote(path) + " --program " + ShellQuote(program));
            ASSERT_EQ(result.code, 0) << result.err;
            const std::vector<std::string> lines = OutputLines(result.out);
            EXPECT_EQ(CountOf(lines, "effect 1 changed 1"), 1u) << result.out;
            EXPECT_EQ(CountPrefix(lines, "where a hex 0 "), 1u) << result.out;
            EXPECT_EQ(CountPrefix(lines, "where b hex 1 "), 1u) << result.out;
        }
}

// The lines of the output, in order, must hold the wanted ones in that order.
bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted, std::string& missing)
{
    size_t at = 0;
    for (const std::string& w : wanted)
    {
        while (at < lines.size() && lines[at] != w)
            ++at;
        if (at == lines.size())
            return missing = w, false;
        ++at;
    }
    return true;
}

TEST(ZptoolUnitAttack, AttackOrdersOnAHexPlayThroughTheFigureAnimation)
{
    // A leader of the empire (a figure that walks) and two demons on an 8 x 6
    // arena; frames play the figure's "Attack" with its timed events.
    const std::string head = "side empire 1 1\nside demons 0 0\nnew a empire_leader empire\n"
                             "new b demons_range demons\nnew c empire_melee empire\nnew d demons_range demons\n"
                             "new e empire_melee empire\nnew f imp demons\n"
                             "map 8 6 2.0\nplace a 10\nplace b 18\nplace c 9\nplace d 34\nplace e 7\nplace f 40\narenamap\n"
                             "scene a\nscene b\nscene d\n";
    const struct
    {
        const char* name;
        std::string script;
        std::vector<std::string> wanted;
        std::vector<std::string> unwanted;
    } cases[] = {
        {"in reach: no cover, the attack swings and ends with the animation",
         "attackat a 18\nframes 16 0.05\nstates a\n",
         {"push a 5", "core UnitSound a unit_swing 0.438017",
          "core AttackHits a attacks one: b", "core UnitSound a snd_step 0.876033", "push a 0"},
         {"push a 9"}},
        {"in reach of an enemy that covers: the enemy is chosen and the attacker turns on it",
         "side neutral 0 0\nnew w wolf neutral\nplace w 11\ncover a\nattackat a 18\nframes 1 0.05\nstates a\n"
         "states w\n",
         {"core RequestCover a -1 1 w", "core ChooseCoverUnit a w", "core ApplyCover a w", "states a 3/0/4/11",
          "states w 23/0/2/-1"},
         {"push a 5", "core AttackHits a attacks one: b"}},
        {"the acting unit draws no cover from enemies without cover points",
         "cover a\nattackat a 18\nframes 1 0.05\nstates a\n",
         {"push a 5"},
         {"core RequestCover a -1 1 b"}},
        {"nobody on the hex: idle", "attackat a 30\nframes 2 0.05\nstates a\n", {}, {"push a 5", "push a 9"}},
        {"no hex: the action is finished", "attackat a -1\nframes 1 0.05\nstates a\n", {"push a 13"}, {"push a 5"}},
        {"out of reach, points left: walks up and attacks",
         "attackat a 34\nframes 300 0.05\nstates a\n",
         {"push a 9", "push a 5", "core AttackHits a attacks one: d", "push a 0"},
         {}},
        {"out of reach without points, a local unit: idle with a message",
         "arenapoints a 100\nattackat a 34\nframes 2 0.05\nstates a\n",
         {"core ShowBattleMessage Linotype_32_border FFFF4040 No movement points left"},
         {"push a 9", "push a 5"}},
        {"out of reach without points, a computer unit: finished",
         "arenapoints f 100\nattackat f 7\nframes 1 0.05\nstates f\n",
         {"push f 13"},
         {"push f 9", "push f 5"}},
        {"out of reach and attacks without walking: idle", "nomove 1\nattackat a 34\nframes 2 0.05\nstates a\n",
         {},
         {"push a 9", "push a 5"}},
        {"a skill attack uses its skill once and ends with the animation",
         "skillattack a b skill_firebolt 18\nframes 16 0.05\nstates a\n",
         {"core UseSkill skill_firebolt a 10 b 18 0 1", "states a"},
         {"core AttackHits a attacks one: b"}},
    };
    const struct
    {
        const char* name;
        const char* states;
    } stacks[] = {
        {"in reach: no cover, the attack swings and ends with the animation", "states a 0/0/"},
        {"in reach of an enemy that covers: the enemy is chosen and the attacker turns on it", "states w 23/0/"},
        {"the acting unit draws no cover from enemies without cover points", "states a 3/0/"},
        {"nobody on the hex: idle", "states a 0/0/"},
        {"no hex: the action is finished", "states a 13/0/"},
        {"out of reach, points left: walks up and attacks", "states a 0/0/"},
        {"out of reach without points, a local unit: idle with a message", "states a 0/0/"},
        {"out of reach without points, a computer unit: finished", "states f 3/0/"},
        {"out of reach and attacks without walking: idle", "states a 0/0/"},
        {"a skill attack uses its skill once and ends with the animation", "states a"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        TempDir dir;
        const ToolResult result = RunAttackScript(dir, head + c.script);
        ASSERT_EQ(result.code, 0) << result.err;
        const std::vector<std::string> lines = OutputLines(result.out);
        std::string missing;
        EXPECT_TRUE(InOrder(lines, c.wanted, missing)) << missing << "\n" << result.out;
        for (const std::string& line : c.unwanted)
        {
            EXPECT_EQ(CountOf(lines, line), 0u) << line;
        }
        // The stack after the frames.
        const std::string last = lines.empty() ? std::string() : lines.back();
        if (std::string(stacks[i].states).find('/') == std::string::npos)
        {
            EXPECT_EQ(last, stacks[i].states);
        }
        else
            EXPECT_EQ(last.rfind(stacks[i].states, 0), 0u) << last;
        EXPECT_EQ(CountPrefix(lines, "core UseSkill "), i + 1 == std::size(cases) ? 1u : 0u);
    }
}

TEST(ZptoolUnitAttack, AnAttackerTurnsToItsTargetWhileItsAnimationPlays)
{
    // The leader at 10 faces along its first axis; the demon stands at 18.
    const std::string script = "side empire 1 1\nside demons 0 0\nnew a empire_leader empire\n"
                               "new b demons_range demons\nmap 8 6 2.0\nplace a 10\nplace b 18\narenamap\n"
                               "scene a\nwhere a\nstart a 18\nframes 3 0.05\nwhere a\nframes 13 0.05\nwhere a\n";
    TempDir dir;
    const ToolResult result = RunAttackScript(dir, script);
    ASSERT_EQ(result.code, 0) << result.err;
    std::vector<float> headings;
    for (const std::string& line : OutputLines(result.out))
        if (line.rfind("where a ", 0) == 0)
            headings.push_back(std::stof(line.substr(line.rfind(' ') + 1)));
    ASSERT_EQ(headings.size(), 3u) << result.out;
    EXPECT_NE(headings[1], headings[0]) << "turning while the attack plays";
    EXPECT_NE(headings[2], headings[0]);
}

TEST(ZptoolUnitAttack, PathStopsAtAHostileZoneOfControlOrAForeignUnit)
{
    // On the world map: a demon at 20 controls the cells around it; an
    // empire unit stands at 2.
    const std::string head = "side empire 1 1\nside demons 0 0\nnew a empire_leader empire\n"
                             "new b demons_melee demons\nnew c empire_melee empire\nmap 8 6 2.0\n"
                             "place a 0\nplace b 20\nplace c 2\n";
    const struct
    {
        const char* script;
        const char* path;
        const char* stop;
    } cases[] = {
        {"pathstop a\n", nullptr, "pathstop -1"},
        // Around the ally through the demon's zone: stop at its first cell.
        {"path a 6\npathstop a\n", "path a 1,10,11,12,5,6", "pathstop 2"},
        {"path a 4\npathstop a\n", "path a 1,10,3,4", "pathstop -1"},
        // An ally on the path is listed and does not stop the walk.
        {"path a 2\npathstop a\n", "path a 1,2", "pathstop -1 c"},
        // The demon's own cell is later than its zone.
        {"path a 20\npathstop a\n", "path a 1,10,11,20", "pathstop 2 b"},
        // A demon elsewhere: its zone misses the path.
        {"hex b 30\npath a 20\npathstop a\n", "path a 1,10,11,20", "pathstop -1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        TempDir dir;
        const ToolResult result = RunAttackScript(dir, head + c.script);
        ASSERT_EQ(result.code, 0) << result.err;
        const std::vector<std::string> lines = OutputLines(result.out);
        if (c.path)
        {
            EXPECT_EQ(CountOf(lines, c.path), 1u) << result.out;
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), c.stop);
    }
}

TEST(ZptoolUnitAttack, VerbsRefuseBadInput)
{
    const std::string head = "side empire 1 1\nside demons 0 0\nnew a empire_melee empire\n"
                             "new b demons_melee demons\n";
    const std::string arena = head + "map 8 6 2.0\nplace a 10\nplace b 18\narenamap\n";
    const struct
    {
        std::string script;
        const char* reason;
    } cases[] = {
        {head + "arenamap\n", "no map"},
        {head + "arenamap 8 6\n", "wrong number of arguments"},
        {head + "arenamap 8 6 2.0 1\n", "wrong number of arguments"},
        {head + "arenamap 0 6 2.0\n", "bad map size"},
        {head + "arenamap 8 6 big\n", "bad map size"},
        {head + "map 8 6 2.0\nstart a 18\n", "no arena"},
        {arena + "start a 48\n", "bad hex"},
        {arena + "start a x\n", "bad hex"},
        {arena + "start nobody 18\n", "unknown unit"},
        {arena + "skillattack a b no_such_skill 18\n", "unknown skill"},
        {arena + "event a\n", "wrong number of arguments"},
        {arena + "event a snd_x 1 2 3\n", "wrong number of arguments"},
        {arena + "zone sn_melee 1 99\n", "bad hex"},
        {arena + "zoc a nobody 3\n", "unknown unit"},
        {arena + "attackat a 48\n", "bad hex"},
        {arena + "attackat a\n", "wrong number of arguments"},
        {arena + "cover nobody\n", "unknown unit"},
        {arena + "cover a b\n", "wrong number of arguments"},
        {arena + "nomove yes\n", "bad flag"},
        {arena + "chooseitem no_such_item\n", "unknown item"},
        {arena + "arenapoints a -1\n", "bad points"},
        {arena + "pathstop nobody\n", "unknown unit"},
        {head + "pathstop a\n", "no map"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        const ToolResult result = RunAttackScript(dir, c.script);
        EXPECT_NE(result.code, 0) << c.script;
        EXPECT_NE(result.err.find(c.reason), std::string::npos) << c.script << result.err;
    }
}

TEST(ZptoolUnitAttack, EventsWithOddArgumentsOrNoTargetChangeNothing)
{
    const std::string script = "side empire 1 1\nside demons 0 0\nnew a empire_melee empire\n"
                               "new b demons_melee demons\nmap 8 6 2.0\nplace a 10\nplace b 18\narenamap\n"
                               "event a Strike\nevent a Damage\nstart a 30\nevent a Strike\n"
                               "event a snd_hit\nevent a snd_hit x\nevent a SomethingElse 1 2\n";
    TempDir dir;
    const ToolResult result = RunAttackScript(dir, script);
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    EXPECT_EQ(CountPrefix(lines, "core LogDamage"), 0u) << result.out;
    EXPECT_EQ(CountOf(lines, "core AttackHits a attacks one: "), 1u) << "the empty hex resolves to nobody";
    EXPECT_EQ(CountOf(lines, "core UnitSound a snd_hit 0.876033"), 1u);
    EXPECT_EQ(CountOf(lines, "core UnitSound a x 0.876033"), 1u);
    EXPECT_EQ(CountOf(lines, "core UnitEvent a SomethingElse"), 1u);
}

} // namespace
