// zptool unit run's attack verbs over the sample data: the sample battle
// played through animation events, and the verbs' refusals.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

ToolResult RunScript(const TempDir& dir, const std::string& text)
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
        EXPECT_NE(line.rfind("event ", 0), 0u) << line;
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
    EXPECT_EQ(CountOf(lines, "core ShowBattleMessage Linotype_32_border FF4040FF msg_PowerNode"), 2u);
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
    EXPECT_EQ(CountOf(lines, "core UseSkill skill_firebolt caster 1 imp 18 1"), 1u);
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
    EXPECT_EQ(CountOf(lines, "states caster"), 1u) << "the skill attack is over";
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
        {head + "map 8 6 2.0\nstart a 18\n", "no arena"},
        {arena + "start a 48\n", "bad hex"},
        {arena + "start a x\n", "bad hex"},
        {arena + "start nobody 18\n", "unknown unit"},
        {arena + "skillattack a b no_such_skill 18\n", "unknown skill"},
        {arena + "event a\n", "wrong number of arguments"},
        {arena + "event a snd_x 1 2 3\n", "wrong number of arguments"},
        {arena + "zone sn_melee 1 99\n", "bad hex"},
        {arena + "zoc a nobody 3\n", "unknown unit"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        const ToolResult result = RunScript(dir, c.script);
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
    const ToolResult result = RunScript(dir, script);
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> lines = OutputLines(result.out);
    EXPECT_EQ(CountPrefix(lines, "core LogDamage"), 0u) << result.out;
    EXPECT_EQ(CountOf(lines, "core AttackHits a attacks one: "), 1u) << "the empty hex resolves to nobody";
    EXPECT_EQ(CountOf(lines, "core UnitSound a snd_hit 0.876033"), 1u);
    EXPECT_EQ(CountOf(lines, "core UnitSound a x 0.876033"), 1u);
    EXPECT_EQ(CountOf(lines, "core UnitEvent a SomethingElse"), 1u);
}

} // namespace
