// Skill profiles and skill grids as the skill database reads them.
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/core/gmMRVCore.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fixture with one database and one log capture for a whole test. Read adds to what the database
// already holds, so a test that loops over cases must call Clear on m_db, and on m_log if it
// checks messages. m_log is declared before m_db, so it is built first and destroyed last and
// captures for the database's whole life.
class SkillReader : public ::testing::Test
{
protected:
    // Reads one file's text into the database.
    void Read(const std::string& text)
    {
        // The text is kept in a member so that its characters outlive the local parser that reads
        // them.
        m_text = text;
        ZP_PARSER parser;
        gmMRVSkillDatabase::SFSkillParserInit(parser);
        parser.SetLineMode(true);
        parser.SetText(m_text.c_str(), int32_t(m_text.size()), CString("test.skill"));
        ReadSkillStatements(m_db, parser);
    }
    const MRVSKILLGRIDCELL& Cell(const char* grid, uint32_t i)
    {
        // A missing grid or an index past the end gives a default cell, so a failed read shows up
        // as a wrong value and not as a bad access.
        const MRVSKILLGRID* g = m_db.FindGrid(grid);
        static const MRVSKILLGRIDCELL none;
        return g && i < g->cells.GetCount() ? g->cells[i] : none;
    }

    std::string m_text;
    LogCapture m_log;
    gmMRVSkillDatabase m_db;
};

// The numbers after the skill name are the cost, the learned flag, x and y. A cost outside 0 to 10
// becomes 10, on the low side too: 12 and -3 both give 10, while 0, 9 and 10 stay. A learned cell
// costs 0 whatever is written, so 4 with the flag set gives 0. Without a "uses" word the cell
// holds -1.
TEST_F(SkillReader, CellCostsAndLearnedCells)
{
    struct Case
    {
        const char* statement;
        int32_t cost;
    };
    const Case cases[] = {
        {"unit_skill a 12 0 1 1", 10}, {"unit_skill a -3 0 1 1", 10}, {"unit_skill a 4 1 1 1", 0},
        {"unit_skill a 9 0 1 1", 9},   {"unit_skill a 0 0 1 1", 0},   {"unit_skill a 10 0 1 1", 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.statement);
        // Without this the grid "g" of the case before would still be there, and the count of 1
        // would not hold.
        m_db.Clear();
        Read(std::string("skill a grid g ") + c.statement);
        ASSERT_EQ(m_db.FindGrid("g")->cells.GetCount(), 1u);
        EXPECT_EQ(Cell("g", 0).cost, c.cost);
        EXPECT_EQ(Cell("g", 0).uses, -1);
    }
}

TEST_F(SkillReader, BoardEdgesAndTheOutsideWarning)
{
    Read("skill a grid g\nunit_skill a 1 0 31 31\nunit_skill a 1 0 32 5\nunit_skill a 1 0 0 -1");
    const MRVSKILLGRID* g = m_db.FindGrid("g");
    ASSERT_TRUE(g);
    ASSERT_EQ(g->cells.GetCount(), 1u);
    EXPECT_EQ(g->cell_map[1023], 0);
    EXPECT_TRUE(m_log.Contains("test.skill(3) : skill outside of grid : 'a' (32,5)"));
    EXPECT_TRUE(m_log.Contains("skill outside of grid : 'a' (0,-1)"));
}

// The cell list keeps both entries, but a square of the map holds a single index and the later
// cell overwrites the earlier one. Entry 3 * 32 + 4 = 100 therefore holds 1, the cell of skill
// "b".
TEST_F(SkillReader, TwoCellsOnOneSquareKeepBothAndMapTheSecond)
{
    Read("skill a skill b grid g unit_skill a 1 0 3 4 unit_skill b 2 0 3 4");
    const MRVSKILLGRID* g = m_db.FindGrid("g");
    ASSERT_EQ(g->cells.GetCount(), 2u);
    EXPECT_EQ(g->cell_map[3 * 32 + 4], 1);
    EXPECT_EQ(g->cells[1].skill, m_db.FindSkill("B"));
}

// A unit_skill with an unknown name adds no cell. "uses" writes to the last cell that was stored,
// so the 3 lands on the cell of "a" at index 0.
TEST_F(SkillReader, UsesAfterAnUnknownSkillGoesToThePreviousCell)
{
    Read("skill a grid g unit_skill a 1 0 1 1 unit_skill nobody 1 0 2 2 uses 3");
    EXPECT_TRUE(m_log.Contains("unknown skill : 'nobody'"));
    ASSERT_EQ(m_db.FindGrid("g")->cells.GetCount(), 1u);
    EXPECT_EQ(Cell("g", 0).uses, 3);
}

// "all" and "any" are two words for target 4. The two settings may come in either order, and one
// that is not given stays 0. A word that is not valid for its setting is reported and also leaves
// 0; "selfalways" is refused for both.
TEST_F(SkillReader, CastWords)
{
    struct Case
    {
        const char* text;
        int32_t type;
        int32_t target;
        const char* message;
    };
    const Case cases[] = {
        {"skill s cast_target all", 0, 4, nullptr},
        {"skill s cast_target any", 0, 4, nullptr},
        {"skill s cast_target friendly cast_type zone", 3, 2, nullptr},
        {"skill s cast_type around cast_target self", 5, 1, nullptr},
        {"skill s cast_type selfalways", 0, 0, "test.skill: invalid skill cast type 'selfalways'"},
        {"skill s cast_target selfalways", 0, 0, "invalid skill target type 'selfalways'"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        m_db.Clear();
        // The capture lasts for the whole test, so messages of an earlier case would otherwise
        // count for this one.
        m_log.Clear();
        Read(c.text);
        const MRVSKILL* s = m_db.FindSkill("s");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->cast_type, c.type);
        EXPECT_EQ(s->cast_target, c.target);
        if (c.message)
            EXPECT_TRUE(m_log.Contains(c.message)) << m_log.Text();
        else
            EXPECT_FALSE(m_log.HasErrorOrWarning()) << m_log.Text();
    }
}

// on_health is clamped to 0 to 100, so 150 becomes 100 and -4 becomes 0. A skill without the word
// holds 101, a value that the clamp cannot produce. The trigger words set bits that add up, and
// on_health sets one of its own beside the threshold.
TEST_F(SkillReader, HealthThresholdAndTriggers)
{
    Read("skill a on_health 150 on_kill skill b on_crit on_attack skill c on_health -4");
    EXPECT_EQ(m_db.FindSkill("a")->on_health, 100);
    EXPECT_EQ(m_db.FindSkill("a")->triggers, MRV_SKILL_ON_HEALTH | MRV_SKILL_ON_KILL);
    EXPECT_EQ(m_db.FindSkill("b")->on_health, 101);
    EXPECT_EQ(m_db.FindSkill("b")->triggers, MRV_SKILL_ON_CRIT | MRV_SKILL_ON_ATTACK);
    EXPECT_EQ(m_db.FindSkill("c")->on_health, 0);
}

TEST_F(SkillReader, StatementsBeforeTheFirstSkillAreIgnored)
{
    // "icon" takes its word; "skill_range" leaves 5 to be skipped; "str"
    // leaves 3; "battle" changes nothing.
    Read("icon pic.t skill_range 5 str 3 battle skill s str 2 hp_vit_mod 50 immune_push");
    // The words in front of "skill s" neither create a skill nor carry over to it: skill_range is
    // still -1 and str is 2, not 3.
    ASSERT_EQ(m_db.GetSkillCount(), 1u);
    const MRVSKILL* s = m_db.FindSkill("s");
    EXPECT_FALSE(s->battle);
    EXPECT_EQ(s->skill_range, -1);
    EXPECT_EQ(s->stats.stats[MRV_STAT_STR], 2);
    EXPECT_EQ(s->stats.mods[MRV_MOD_HP_VIT], 50);
    // The last modifier is not set by the text and keeps its default of 100.
    EXPECT_EQ(s->stats.mods[MRV_STAT_MOD_COUNT - 1], 100);
    EXPECT_EQ(s->stats.flags[MRV_FLAG_IMMUNE_PUSH], 1);
    EXPECT_FALSE(m_log.HasErrorOrWarning()) << m_log.Text();
}

// "zone" has a meaning as the value after cast_type. Where a statement is expected it is just an
// unknown word and gets a warning.
TEST_F(SkillReader, ValueWordsAtStatementLevelAreUnrecognised)
{
    Read("skill s zone hex");
    EXPECT_TRUE(m_log.Contains("unrecognized token 'zone'"));
    EXPECT_TRUE(m_log.Contains("unrecognized token 'hex'"));
}

// The words for the time of day are resolved only while a game core exists. Without one the skill
// keeps -1.
TEST_F(SkillReader, TimeOfDayNeedsAGameCore)
{
    Read("skill a activity_cycle night");
    EXPECT_EQ(m_db.FindSkill("a")->activity_cycle, -1);
    // Has to come after the first Read, which checks the result without a core. The second Read
    // adds b, c and d to the same database.
    GMMRVCORE core;
    Read("skill b activity_cycle NIGHT skill c activity_cycle dusk skill d activity_cycle morning");
    EXPECT_EQ(m_db.FindSkill("b")->activity_cycle, 3);
    EXPECT_EQ(m_db.FindSkill("c")->activity_cycle, 5);
    EXPECT_EQ(m_db.FindSkill("d")->activity_cycle, 0);
}

// unit_start belongs to the grid read last, so "g" stays at (0,0) and "h" gets (4,7). In the empty
// grid every map entry is -1, the mark of a square without a cell, since 0 is a valid cell index.
TEST_F(SkillReader, AGridWithoutAStartStartsAtTheCorner)
{
    Read("grid g grid h unit_start 4 7");
    EXPECT_EQ(m_db.FindGrid("g")->start_x, 0);
    EXPECT_EQ(m_db.FindGrid("g")->start_y, 0);
    EXPECT_EQ(m_db.FindGrid("H")->start_x, 4);
    EXPECT_EQ(m_db.FindGrid("h")->start_y, 7);
    const MRVSKILLGRID& empty = MRVSKILLGRID::GetEmptyGrid();
    EXPECT_EQ(empty.cells.GetCount(), 0u);
    for (int32_t entry : empty.cell_map)
        ASSERT_EQ(entry, -1);
}

// The start is at (1,1), so the first row begins beside it and takes 13 skills, at x = 2 to 14
// with y = 1. The next row begins at x = 1 with y = 2: skill 13 is at (1,2) and skill 19 at (7,2).
// Unlike cells read from a file, these have uses 0 and not -1.
TEST(SkillDatabase, TestGridPlacesEverySkillRowByRow)
{
    gmMRVSkillDatabase db;
    for (int i = 0; i < 20; ++i)
        db.AddSkill(("s" + std::to_string(i)).c_str());
    db.BuildTestGrid();
    const MRVSKILLGRID* grid = db.FindGrid("test_grid");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->start_x, 1);
    EXPECT_EQ(grid->start_y, 1);
    ASSERT_EQ(grid->cells.GetCount(), 20u);
    for (uint32_t i = 0; i < 20; ++i)
    {
        int32_t x = i < 13 ? int32_t(i) + 2 : int32_t(i) - 12;
        int32_t y = i < 13 ? 1 : 2;
        EXPECT_EQ(grid->cells[i].x, x) << i;
        EXPECT_EQ(grid->cells[i].y, y) << i;
        EXPECT_EQ(grid->cells[i].cost, 0);
        EXPECT_EQ(grid->cells[i].uses, 0);
        EXPECT_EQ(grid->cell_map[x * 32 + y], int32_t(i));
    }
    EXPECT_EQ(grid->cells[19].x, 7);
}

// "a.grid" comes before "b.skill" by name and needs the skill "strike". Its grid still gets its
// cell, which shows that Load reads the skill files first.
TEST(SkillDatabase, LoadReadsSkillsBeforeGridsAndResolvesEffectSkills)
{
    TempDir folder;
    folder.Write("effects/learn.effect", "effect Learn { add_skill strike }");
    folder.Write("effects/lost.effect", "effect Lost { add_skill nothing }");
    folder.Write("skills/a.grid", "grid g unit_skill strike 1 0 1 1");
    folder.Write("skills/b.skill", "skill strike battle");
    LogCapture log;
    gmMRVEffectManager effects;
    // The effects are read while no skill exists. Load later turns the names they hold into skill
    // pointers, or reports a name it cannot find and leaves null.
    effects.ReadProfiles((folder.Path() + "/effects").c_str());
    gmMRVSkillDatabase db;
    ScopedGlobal<gmMRVSkillDatabase> use(g_skillDatabase, &db);
    db.Load(&effects, (folder.Path() + "/skills").c_str());
    EXPECT_TRUE(db.IsLoaded());
    // One grid comes from the file; the second is the test grid, which Load adds after it.
    ASSERT_EQ(db.GetGridCount(), 2u);
    EXPECT_EQ(db.GetGrid(0)->cells.GetCount(), 1u);
    EXPECT_EQ(db.GetGrid(1)->name, "test_grid");
    EXPECT_EQ(effects.FindProfile("Learn")->skill, db.FindSkill("strike"));
    EXPECT_EQ(effects.FindProfile("Lost")->skill, nullptr);
    EXPECT_TRUE(log.Contains("effect 'Lost' : unknown skill : 'nothing'"));
    // Destroy empties the database and also sets g_skillDatabase to null, which is why the global
    // was pointed at db above.
    db.Destroy();
    EXPECT_EQ(g_skillDatabase, nullptr);
    EXPECT_EQ(db.GetSkillCount(), 0u);
}

// Range 0 has no text, 1 to 10 have numbered ones, and 11 is the text for all. The flag turns the
// attack trigger into the heal trigger but leaves on_kill alone. A value that is not one known
// trigger bit, such as 0x3, gives "(unknown)".
TEST(SkillTexts, RangeTriggerAndCastIds)
{
    EXPECT_EQ(GetSkillRangeText(0), "");
    EXPECT_EQ(GetSkillRangeText(1), "strRange1");
    EXPECT_EQ(GetSkillRangeText(10), "strRange10");
    EXPECT_EQ(GetSkillRangeText(11), "strRangeAll");
    EXPECT_STREQ(GetSkillTriggerTextId(0x80, false), "skill_on_attack");
    EXPECT_STREQ(GetSkillTriggerTextId(0x80, true), "skill_on_heal");
    EXPECT_STREQ(GetSkillTriggerTextId(0x1000, true), "skill_on_kill");
    EXPECT_STREQ(GetSkillTriggerTextId(0x3, false), "(unknown)");
    struct Case
    {
        int32_t target;
        int32_t type;
        const char* id;
    };
    // The target comes first here and the type second. A 0 in either place means that there is
    // nothing to describe and gives an empty id, while a pair outside the table gives "(unknown)".
    const Case cases[] = {
        {3, 3, "skill_cast_zone_enemy"}, {2, 4, "skill_cast_single_ally"}, {1, 1, "skill_cast_all_self"},
        {4, 5, "skill_cast_around_any"}, {2, 2, "(unknown)"},             {5, 3, "(unknown)"},
        {0, 3, ""},                      {3, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetSkillCastTextId(c.target, c.type), c.id) << c.target << " " << c.type;
}

// The player has to pick a target for cast types 3 and 4, unless the skill targets its own caster
// (target 1). The prompt follows the target, and a zone cast uses the "Single" prompt too.
TEST(SkillTexts, TargetedCastsAndTheirPrompts)
{
    struct Case
    {
        int32_t type;
        int32_t target;
        const char* prompt;
    };
    const Case cases[] = {
        {3, 2, "msg_SelectFriendlySingle"}, {4, 3, "msg_SelectEnemySingle"}, {4, 4, "msg_SelectAnySingle"},
        {4, 1, ""},                         {5, 3, ""},                      {2, 3, ""},
    };
    for (const Case& c : cases)
    {
        MRVSKILL skill;
        skill.cast_type = c.type;
        skill.cast_target = c.target;
        // An empty prompt in the table also says that the cast is not a targeted one.
        EXPECT_EQ(skill.IsTargetedCast(), *c.prompt != 0);
        // Without texts a text is its id.
        EXPECT_EQ(skill.GetSelectTargetMessage(), c.prompt);
    }
}

// The three zone names are derived from one radius, here 1: the range is the number itself, the
// radius counts the middle square and gives 2, and the diameter is 2 * 1 + 1 = 3. An unknown name
// is replaced by nothing, while a known one that is not set, such as dueling, prints 0.
TEST(SkillTexts, DescriptionResolverValues)
{
    MRVSKILL skill;
    skill.skill_range = 4;
    skill.skill_zone_radius = 1;
    skill.on_health = 30;
    skill.cast_type = MRV_SKILL_CAST_ZONE;
    skill.cast_target = MRV_SKILL_TARGET_ENEMY;
    skill.triggers = MRV_SKILL_ON_CRIT | MRV_SKILL_ON_KILL;
    skill.stats.stats[MRV_STAT_DMG] = 3;
    skill.activity_cycle = 3;
    skill.element = 3;
    skill.desc = "+$(dmg)|$(skill_range)|$(skill_zone_radius)|$(skill_zone_range)|$(skill_zone_diameter)|"
                 "$(on_health)|$(target)|$(activity_cycle)|$(element)|$(activation)|$(nonsense)|$(dueling)";
    CString text;
    skill.BuildDescription(text, nullptr);
    EXPECT_EQ(std::string(text.GetText()), "+3|strRange4|strRange2|strRange1|strRange3|30|skill_cast_zone_enemy|skill_night|skill_fire|"
                    "skill_on_critskill_activation_and||0");
}

// With no desc the text is built from the non-zero bonuses, one per line and without a line break
// at the end. The order is that of the tables, stats before flags, so str comes before hp although
// hp is set first here.
TEST(SkillTexts, AutomaticDescriptionListsTheBonuses)
{
    MRVSKILL skill;
    skill.stats.stats[MRV_STAT_HP] = 10;
    skill.stats.stats[MRV_STAT_STR] = 2;
    skill.stats.flags[MRV_FLAG_IMMUNE_PUSH] = 1;
    CString text;
    skill.BuildDescription(text, nullptr);
    EXPECT_EQ(text, "skill_str\nskill_hp\nskill_immune_push");
}

} // namespace
