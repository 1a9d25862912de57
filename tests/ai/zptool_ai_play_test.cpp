// zptool ai play: computer sides playing whole world-map turns headless, the
// planner's choices on small scenarios, repeatable runs and refused input.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string PlayData(const std::string& name)
{
    return ShellQuote(SourceDir() + "/tests/data/ai/" + name);
}

ToolResult Play(const std::string& args)
{
    return RunZptool("ai", "play " + args + " --data " + SampleProgram());
}

bool HasLine(const std::string& out, const std::string& wanted)
{
    for (const std::string& line : OutputLines(out))
        if (line == wanted)
            return true;
    return false;
}

// The lines that contain the text.
std::vector<std::string> LinesWith(const std::string& out, const std::string& text)
{
    std::vector<std::string> kept;
    for (const std::string& line : OutputLines(out))
        if (line.find(text) != std::string::npos)
            kept.push_back(line);
    return kept;
}

TEST(ZptoolAiPlay, EqualSeedsGiveTheSameGame)
{
    for (const std::string& source : {PlayData("play_duel.txt"), std::string("--mission sample")})
    {
        const ToolResult first = Play(source + " --turns 3 --seed 5");
        const ToolResult second = Play(source + " --turns 3 --seed 5");
        ASSERT_EQ(first.code, 0) << first.err;
        ASSERT_EQ(second.code, 0) << second.err;
        EXPECT_EQ(first.out, second.out) << source;
    }
    // The seed reaches the random choices (team sizes, hires).
    const ToolResult other = Play(PlayData("play_duel.txt") + " --turns 3 --seed 6");
    ASSERT_EQ(other.code, 0) << other.err;
    EXPECT_NE(other.out, Play(PlayData("play_duel.txt") + " --turns 3 --seed 5").out);
}

TEST(ZptoolAiPlay, TheSampleMissionPlaysTenTurnsOfTwoSides)
{
    const ToolResult r = Play("--mission sample --turns 10 --seed 1");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex("digest [0-9a-f]{16}"))) << lines.back();
    const std::regex decision("t([0-9]+) (empire|legions) (plan|stepoff|item|team|hire|build|research|cast|battle|end) .*");
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], decision)) << lines[i];
    // Each side ends each of its ten turns once, empire first.
    for (int turn = 1; turn <= 10; ++turn)
        for (const char* side : {"empire", "legions"})
            EXPECT_EQ(LinesWith(r.out, "t" + std::to_string(turn) + " " + side + " end frames ").size(), 1u)
                << "turn " << turn << " " << side;
    EXPECT_FALSE(LinesWith(r.out, " plan ").empty());
    EXPECT_FALSE(LinesWith(r.out, " battle ").empty());
}

// The battles the planner starts are fought in the arena by the battle
// opponent for both parties: each ends with one of its two leaders the
// winner, the sample mission's town leader (the legions' lord in his
// capital) included, and the same seed fights them the same way.
TEST(ZptoolAiPlay, BattlesAreFoughtInTheArenaToAWinner)
{
    struct Case
    {
        std::string source;
        std::vector<std::string> battles;
    };
    const std::vector<Case> cases{
        {"--mission sample",
         {"t1 empire battle aldric vale_raiders aldric", "t2 empire battle aldric bag_wolf aldric",
          "t3 empire battle aldric morgath aldric"}},
        {PlayData("combat.txt"),
         {"t1 empire battle scout raider raider", "t1 empire battle knight raider knight",
          "t2 empire battle scout imp scout"}},
    };
    const std::regex battle("t[0-9]+ [a-z]+ battle ([a-z_0-9]+) ([a-z_0-9]+) ([a-z_0-9]+)");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        const ToolResult r = Play(c.source + " --turns 3 --seed 5");
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> lines = LinesWith(r.out, " battle ");
        EXPECT_EQ(lines, c.battles) << r.out;
        for (const std::string& line : lines)
        {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, battle)) << line;
            EXPECT_TRUE(m[3].str() == m[1].str() || m[3].str() == m[2].str()) << line;
        }
        EXPECT_EQ(Play(c.source + " --turns 3 --seed 5").out, r.out);
    }
}

TEST(ZptoolAiPlay, ThePlannerChoosesAsTheRulesSay)
{
    struct Case
    {
        const char* name;
        std::string args;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"equal lengths: the item (slot 0) goes before the enemy (slot 5)",
         PlayData("play_order.txt") + " --turns 1 --seed 7",
         {"t1 empire plan knight slot 0 MRVLOGICNODE_TAKE bag length 3"},
         {"t1 empire plan knight slot 5 MRVLOGICNODE_ATTACK wolf length 3"}},
        {"a lone leader attacks the human side's unit beside it",
         PlayData("play_leader.txt") + " --turns 1 --seed 7 --sides empire",
         {"t1 empire plan priest slot 5 MRVLOGICNODE_ATTACK imp length 0"},
         {}},
        {"without the pick-up flag the bag is no slot 0 candidate: the enemy goes first",
         PlayData("play_order_nopickup.txt") + " --turns 1 --seed 7",
         {"t1 empire plan knight slot 5 MRVLOGICNODE_ATTACK wolf length 3"},
         {"t1 empire plan knight slot 0 MRVLOGICNODE_TAKE bag length 3"}},
        // The knight's role is the turn start's first draw: 41 after srand(1)
        // gives role 0, 32245 after srand(50000) role 1.
        {"unseen with role 0: the guardian node goes before the nearer wolf",
         PlayData("play_roles.txt") + " --turns 1 --seed 1 --sides empire",
         {"t1 empire plan knight slot 8 MRVLOGICNODE_CAPTUREGUARDNODE node length 4"},
         {"t1 empire plan knight slot 5 MRVLOGICNODE_ATTACK wolf length 0"}},
        {"unseen with role 1 and no human unit to reach: the nearest candidate",
         PlayData("play_roles.txt") + " --turns 1 --seed 50000 --sides empire",
         {"t1 empire plan knight slot 5 MRVLOGICNODE_ATTACK wolf length 0"},
         {"t1 empire plan knight slot 8 MRVLOGICNODE_CAPTUREGUARDNODE node length 4"}},
        {"a side whose only unit cannot move ends its turn in its first frame",
         PlayData("play_idle.txt") + " --turns 2 --seed 1",
         {"t1 demons end frames 1", "t2 demons end frames 1"},
         {}},
    };
    for (const Case& c : cases)
    {
        const ToolResult r = Play(c.args);
        ASSERT_EQ(r.code, 0) << c.name << "\n" << r.err;
        for (const std::string& line : c.present)
            EXPECT_TRUE(HasLine(r.out, line)) << c.name << ": " << line << "\n" << r.out;
        for (const std::string& line : c.absent)
            EXPECT_FALSE(HasLine(r.out, line)) << c.name << ": " << line << "\n" << r.out;
    }
}

TEST(ZptoolAiPlay, HealersNeverAttack)
{
    // The same scene with the leader's own description attacks (the table
    // above); the healer gives up its movement instead.
    const ToolResult healer = Play(PlayData("play_healer.txt") + " --turns 2 --seed 7 --sides empire");
    ASSERT_EQ(healer.code, 0) << healer.err;
    EXPECT_TRUE(LinesWith(healer.out, "MRVLOGICNODE_ATTACK").empty()) << healer.out;
    EXPECT_TRUE(LinesWith(healer.out, " battle ").empty()) << healer.out;
    EXPECT_TRUE(HasLine(healer.out, "t1 empire end frames 2")) << healer.out;
}

TEST(ZptoolAiPlay, GarrisonWorkHiresOneHealerPerGarrison)
{
    const ToolResult r = Play(PlayData("play_duel.txt") + " --turns 1 --seed 5");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> hires = LinesWith(r.out, "t1 empire hire keep ");
    EXPECT_FALSE(hires.empty()) << r.out;
    EXPECT_LE(LinesWith(r.out, "t1 empire hire keep empire_healer").size(), 1u) << r.out;
}

TEST(ZptoolAiPlay, GarrisonHiresGoToTheThenWeakestTown)
{
    // Two towns of one side, both empty at the start: each hire makes its
    // town the stronger, so the hires spread over both, their counts never
    // more than one apart, with at most one healer per garrison.
    for (const int seed : {5, 9})
    {
        const ToolResult r = Play(PlayData("play_garrisons.txt") + " --turns 1 --seed " + std::to_string(seed));
        ASSERT_EQ(r.code, 0) << r.err;
        const size_t keep = LinesWith(r.out, "t1 empire hire keep ").size();
        const size_t fort = LinesWith(r.out, "t1 empire hire fort ").size();
        EXPECT_GE(keep, 2u) << "seed " << seed << "\n" << r.out;
        EXPECT_GE(fort, 2u) << "seed " << seed << "\n" << r.out;
        EXPECT_LE(keep > fort ? keep - fort : fort - keep, 1u) << "seed " << seed << "\n" << r.out;
        for (const char* town : {"keep", "fort"})
            EXPECT_LE(LinesWith(r.out, std::string("t1 empire hire ") + town + " empire_healer").size(), 1u)
                << "seed " << seed << " " << town << "\n" << r.out;
    }
}

// The turns of the side's lines "t<turn> <side> <what> ...".
std::vector<int> SideTurnsOf(const std::string& out, const std::string& side, const std::string& what)
{
    std::vector<int> turns;
    const std::regex line("t([0-9]+) " + side + " " + what + " .*");
    for (const std::string& text : OutputLines(out))
        if (std::smatch m; std::regex_match(text, m, line))
            turns.push_back(std::stoi(m[1].str()));
    return turns;
}

TEST(ZptoolAiPlay, CapitalsBuildOnceATurnAndResearchFourTurnsApartOnlyWithTheTower)
{
    struct Case
    {
        const char* name;
        std::string source;
        std::vector<std::string> sides;
        // Lines that must be there (the tower first, research in the side's
        // spell order) and the count of research lines of each side.
        std::vector<std::string> present;
        size_t researchPerSide;
    };
    const Case cases[] = {
        {"a capital with a tower branch: the tower first, then a spell every four turns",
         PlayData("play_capital.txt"),
         {"empire"},
         {"t1 empire build keep magic tower", "t4 empire research spell_healing", "t8 empire research spell_fireball"},
         2},
        {"no tower branch: neither a building nor research", PlayData("play_capital_notower.txt"), {"empire"}, {}, 0},
        {"the sample mission: both capitals put up their towers and learn two spells each",
         "--mission sample",
         {"empire", "legions"},
         {"t1 empire build map_empire_capital62 magic tower", "t1 legions build map_legions_capital202 magic tower",
          "t4 empire research spell_healing", "t8 empire research spell_fireball",
          "t4 legions research spell_fireball", "t8 legions research spell_weakness"},
         2},
    };
    for (const Case& c : cases)
    {
        const ToolResult r = Play(c.source + " --turns 10 --seed 3");
        ASSERT_EQ(r.code, 0) << c.name << "\n" << r.err;
        for (const std::string& line : c.present)
            EXPECT_TRUE(HasLine(r.out, line)) << c.name << ": " << line << "\n" << r.out;
        for (const std::string& side : c.sides)
        {
            // At most one building a turn.
            const std::vector<int> builds = SideTurnsOf(r.out, side, "build");
            for (size_t i = 1; i < builds.size(); ++i)
                EXPECT_LT(builds[i - 1], builds[i]) << c.name << " " << side << "\n" << r.out;
            if (c.researchPerSide == 0)
            {
                EXPECT_TRUE(builds.empty()) << c.name << " " << side << "\n" << r.out;
            }
            // Research comes after the tower and four turns apart at the
            // earliest.
            const std::vector<int> research = SideTurnsOf(r.out, side, "research");
            EXPECT_EQ(research.size(), c.researchPerSide) << c.name << " " << side << "\n" << r.out;
            if (!research.empty())
            {
                ASSERT_FALSE(builds.empty()) << c.name << " " << side;
                EXPECT_LT(builds.front(), research.front()) << c.name << " " << side;
                const std::vector<std::string> built = LinesWith(r.out, " " + side + " build ");
                ASSERT_FALSE(built.empty());
                EXPECT_EQ(built.front().substr(built.front().size() - 12), " magic tower") << built.front();
            }
            for (size_t i = 1; i < research.size(); ++i)
                EXPECT_GE(research[i] - research[i - 1], 4) << c.name << " " << side << "\n" << r.out;
        }
    }
}

TEST(ZptoolAiPlay, TheSampleMissionResearchesAndCastsASideSpellWithinTenTurns)
{
    // The command docs/status.md shows.
    const std::string args = "--mission sample --turns 10 --seed 8 --difficulty 1";
    const ToolResult r = Play(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // Every cast reached the core's cast (the tool reports a refusal).
    EXPECT_EQ(r.err.find("did not begin the cast"), std::string::npos) << r.err;
    const std::vector<std::string> casts = LinesWith(r.out, " cast ");
    ASSERT_FALSE(casts.empty()) << r.out;
    // Each cast is of a spell its side learned in an earlier line, on a
    // unit that the run names.
    const std::regex cast("t([0-9]+) (empire|legions) cast (spell_[a-z]+) ([a-z0-9_]+)");
    for (const std::string& line : casts)
    {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, cast)) << line;
        const std::string learned = "t[0-9]+ " + m[2].str() + " research " + m[3].str();
        const std::vector<std::string> lines = OutputLines(r.out);
        const auto at = std::find(lines.begin(), lines.end(), line);
        EXPECT_TRUE(std::any_of(lines.begin(), at, [&](const std::string& before) {
            return std::regex_match(before, std::regex(learned));
        })) << line;
    }
    EXPECT_TRUE(HasLine(r.out, "t4 empire cast spell_healing aldric")) << r.out;
    // Equal seeds, equal runs.
    EXPECT_EQ(Play(args).out, r.out);
}

TEST(ZptoolAiPlay, TheDifficultyPlaysTheArenaListsRow)
{
    // Without the option the core's own rows stand: the sample list's row 1
    // has the same income and experience and allows casts, row 0 pays three
    // quarters and forbids casts at enemies, row 2 pays half as much again.
    const ToolResult plain = Play("--mission sample --turns 10 --seed 1");
    const ToolResult normal = Play("--mission sample --turns 10 --seed 1 --difficulty 1");
    const ToolResult easy = Play("--mission sample --turns 10 --seed 1 --difficulty 0");
    const ToolResult hard = Play("--mission sample --turns 10 --seed 1 --difficulty 2");
    for (const ToolResult* r : {&plain, &normal, &easy, &hard})
        ASSERT_EQ(r->code, 0) << r->err;
    // The world map plays alike; the battles' experience may differ (the
    // digest).
    const auto decisions = [](const std::string& out) { return out.substr(0, out.rfind("digest ")); };
    EXPECT_EQ(decisions(plain.out), decisions(normal.out));
    EXPECT_NE(easy.out, normal.out);
    EXPECT_NE(hard.out, normal.out);
    EXPECT_NE(hard.out, easy.out);
    for (const char* bad : {"3", "-1", "hard"})
    {
        const ToolResult r = Play(std::string("--mission sample --turns 1 --seed 1 --difficulty ") + bad);
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_NE(r.err.find("usage"), std::string::npos) << bad << "\n" << r.err;
    }
}

TEST(ZptoolAiPlay, RefusesBadInputAndReportsATurnThatDoesNotEnd)
{
    struct Case
    {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--mission nowhere --turns 1 --seed 1", "unknown mission 'nowhere'"},
        {"--mission ../secret --turns 1 --seed 1", "unknown mission '../secret'"},
        {"--mission sample --turns 1 --seed 1 --sides empire,orcs", "unknown side 'orcs'"},
        {"--mission sample --turns 1 --seed 1 --sides neutral", "unknown side 'neutral'"},
        {"--turns 1 --seed 1", "usage"},
    };
    for (const Case& c : cases)
    {
        const ToolResult r = Play(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << "\n" << r.err;
    }
    const ToolResult stuck = Play(PlayData("play_duel.txt") + " --turns 1 --seed 5 --frame-limit 2");
    EXPECT_EQ(stuck.code, 1);
    EXPECT_NE(stuck.err.find("did not end within 2 frames"), std::string::npos) << stuck.err;
}

// The game core running the sample mission with auto-play (F6) on or off:
// checkpoints of 100 frames print the turn, then the state. The lines that
// follow the play (turns, units, battles, saves) are kept.
std::vector<std::string> AutoPlayLines(const TempDir& dir, bool autoPlay, ToolResult& result)
{
    std::string script = "new resources\\maps\\mission_vale.scene 0 1\nautoplay " + std::string(autoPlay ? "1" : "0") + "\n";
    for (int i = 0; i < 16; ++i)
        script += "frames 100 0.05\nturn\n";
    script += "state\n";
    const std::string file = dir.Write(autoPlay ? "auto_on.txt" : "auto_off.txt", script);
    result = RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram());
    return OutputLinesStartingWith(result.out, {"turn ", "unit aldric ", "unit morgath ", "core AutoPlayFight",
                                                "core BeginPendingBattle", "core PendingBattle", "core SaveGame",
                                                "core AttackTown", "core ArenaDecision"});
}

int AldricHexIn(const std::string& line)
{
    std::smatch m;
    const std::regex hex("unit aldric side empire hex ([0-9]+) .*");
    return std::regex_match(line, m, hex) ? std::stoi(m[1].str()) : -1;
}

TEST(ZptoolAiPlay, AutoPlayLetsTheTreePlayTheLocalSideInTheGameCore)
{
    TempDir dir;
    ToolResult on;
    const std::vector<std::string> lines = AutoPlayLines(dir, true, on);
    ASSERT_EQ(on.code, 0) << on.err << on.out;
    auto has = [&](const std::string& wanted) {
        for (const std::string& line : lines)
            if (line == wanted)
                return true;
        return false;
    };
    // The local leader walks to the raiders and the start-battle screen
    // answers itself: the battle is fought in the arena by the battle
    // opponent, not decided by the automatic resolution.
    EXPECT_TRUE(has("core AutoPlayFight aldric vale_raiders")) << on.out;
    EXPECT_TRUE(has("core BeginPendingBattle aldric vale_raiders \"Resources\\Arenas\\arena_back_land_elves_01_noon.scene\""))
        << on.out;
    EXPECT_FALSE(LinesWith(on.out, "core ArenaDecision aldric").empty()) << on.out;
    // After its battles the tree plans again (a second battle), ends the
    // local side's turn (the autosave), and the computer side plays its
    // turn: the legions' leader attacks the local leader, a battle fought by
    // the battle opponent for both sides.
    EXPECT_TRUE(has("core AutoPlayFight aldric bag_wolf")) << on.out;
    EXPECT_TRUE(has("core SaveGame autosave.dat")) << on.out;
    EXPECT_TRUE(has("turn 1 daytime 1 noon player legions")) << on.out;
    // Morgath strikes from the neutral town it took on its way: the battle
    // is the town's, Aldric its attacker and Morgath the town's defender.
    EXPECT_TRUE(has("core AutoPlayFight aldric morgath")) << on.out;
    EXPECT_TRUE(has("core BeginPendingBattle aldric morgath \"Resources\\Arenas\\arena_back_land_elves_01_noon.scene\""))
        << on.out;
    EXPECT_FALSE(LinesWith(on.out, "core ArenaDecision morgath").empty()) << on.out;
    // The leader left its start hex and won experience.
    const std::vector<std::string> aldric = LinesWith(on.out, "unit aldric side empire");
    ASSERT_FALSE(aldric.empty());
    EXPECT_NE(AldricHexIn(aldric.back()), 64) << aldric.back();
    EXPECT_EQ(aldric.back().find(" exp 0 "), std::string::npos) << aldric.back();

    // The same run gives the same play.
    ToolResult again;
    EXPECT_EQ(AutoPlayLines(dir, true, again), lines);

    // Without auto-play the local side waits for its player.
    ToolResult off;
    const std::vector<std::string> idle = AutoPlayLines(dir, false, off);
    ASSERT_EQ(off.code, 0) << off.err;
    EXPECT_TRUE(LinesWith(off.out, "AutoPlayFight").empty()) << off.out;
    EXPECT_TRUE(LinesWith(off.out, "player legions").empty()) << off.out;
    const std::vector<std::string> still = LinesWith(off.out, "unit aldric side empire");
    ASSERT_FALSE(still.empty());
    EXPECT_EQ(AldricHexIn(still.back()), 64) << still.back();
}

size_t IndexOfLine(const std::vector<std::string>& lines, const std::string& wanted, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == wanted)
            return i;
    return lines.size();
}

// The first turn's last battle under auto-play: the legions' leader attacks
// the local leader. Every unit of it walks (the demon brute, whose
// description gives no move speed, too), the battle ends, the game goes back
// to the world map, and there the fall of the legions' leader wins the
// mission (its script ends it with a victory).
TEST(ZptoolAiPlay, AutoPlayLeavesTheArenaWhenTheLegionsAttackEnds)
{
    TempDir dir;
    std::string script = "new resources\\maps\\mission_vale.scene 0 1\nautoplay 1\n";
    for (int i = 0; i < 30; ++i)
        script += "frames 100 0.05\nturn\n";
    script += "state\n";
    const ToolResult r =
        RunZptool("core", "run " + ShellQuote(dir.Write("legions_attack.txt", script)) + " --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // Morgath attacks from the neutral town it took on its way: the battle
    // is the town's, with Aldric as its attacker and Morgath as the town's
    // defender.
    EXPECT_FALSE(LinesWith(r.out, "core TryAttack morgath aldric").empty()) << r.out;
    const size_t fight = IndexOfLine(lines, "core AutoPlayFight aldric morgath");
    ASSERT_LT(fight, lines.size()) << r.out;
    EXPECT_FALSE(LinesWith(r.out, "core BeginPendingBattle aldric morgath").empty()) << r.out;
    EXPECT_FALSE(LinesWith(r.out, "core ArenaDecision morgath_brute walk").empty()) << r.out;
    const size_t end = IndexOfLine(lines, "core BattleEnd empire", fight);
    ASSERT_LT(end, lines.size()) << r.out;
    const size_t back = IndexOfLine(lines, "log [  ] game mode 3 -> 2", end);
    ASSERT_LT(back, lines.size()) << "the game stays in the arena\n" << r.out;
    const size_t won = IndexOfLine(lines, "core EndMission victory", back);
    EXPECT_LT(won, lines.size()) << r.out;
    // No frame is run in the arena after the battle's end.
    const std::regex arenaFrame("frame [0-9]+ mode 3");
    for (size_t i = end; i < lines.size(); ++i)
        EXPECT_FALSE(std::regex_match(lines[i], arenaFrame)) << lines[i];
    // The mission's end screen.
    EXPECT_FALSE(LinesWith(r.out, "core mode 5 ").empty()) << r.out;
}

} // namespace
