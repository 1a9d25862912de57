// Experience, levels, upgrades, the worth of a unit, and the skill list.

#include "support/log_capture.h"
#include "unit_test_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(UnitExperience, TheCurveGrowsByATenthPerLevel)
{
    // The base grows by a whole tenth for each level and the result is three times that. For level
    // 4 it goes 100, 110, 121, 133, and 133 * 3 is 399. With base 5 the tenth is cut to 0, so the
    // result stays 15 at any level. Level 0 gives the same as level 2.
    const struct
    {
        int32_t level, base, expect;
    } cases[] = {{1, 100, 300}, {2, 100, 330}, {3, 100, 363}, {4, 100, 399}, {0, 100, 330}, {1, 50, 150}, {3, 0, 0},
        // Steps below 10 never grow; large levels saturate instead of overflowing.
        {500000, 5, 15}, {1000, 100, INT32_MAX}, {1000, -100, -INT32_MAX}, {1, INT32_MAX, INT32_MAX}};
    for (const auto& c : cases)
        EXPECT_EQ(CalcLevelExp(c.level, c.base), c.expect) << c.level << " " << c.base;
}

TEST(UnitExperience, ExperienceBecomesLevels)
{
    UnitWorld world;
    MRVUNITDESC& d = world.AddDesc("u");
    d.exp_base = 100;
    d.level_cap = 5;
    world.AddSide("elves", 0, 0);
    MRVUNIT& unit = world.Make("u");
    unit.SetSide("elves");
    unit.hp = 1;
    // The first two levels cost 300 and 330, together 630, so 700 points reach level 3 with 70
    // left over.
    EXPECT_EQ(unit.AddExperience(700, false, false, false), 2);
    EXPECT_EQ(unit.level, 3);
    EXPECT_EQ(unit.experience, 70);
    EXPECT_EQ(unit.hp, unit.GetMaxHp()) << "a level heals";
    MRVUPGRADEINFO info;
    // Reports how much of the offered experience would be used up to the cap: 363 - 70 for level 4
    // and 399 for level 5, so 692 of the 100000.
    EXPECT_EQ(unit.GetUpgradeInfo(100000, info), 363 - 70 + 399);
    EXPECT_EQ(info.level, 5);
    unit.AddExperience(100000, false, false, false);
    EXPECT_EQ(unit.GetUpgradeInfo(50, info), 0) << "at the cap nothing is used";
    // The neutral side has no description cap, so the same unit that was full a moment ago can use
    // experience again.
    unit.SetSide("neutral");
    EXPECT_EQ(unit.GetLevelCap(), 100000);
    EXPECT_GT(unit.GetUpgradeInfo(50, info), 0);
}

TEST(UnitExperience, LeadersGetTwoPointsPerLevelUpToWhatTheGridCosts)
{
    UnitWorld world;
    MRVSKILL& a = world.AddSkill("a");
    MRVSKILL& b = world.AddSkill("b");
    // A grid row is the skill, its cost, its uses per battle with -1 for no limit, and its cell.
    // The costs here add up to 5, which bounds the points below.
    MRVSKILLGRID& grid = world.AddGrid("g", {{&a, 2, -1, 1, 0}, {&b, 3, -1, 2, 0}});
    MRVUNITDESC& d = world.AddDesc("lord");
    d.race_leader = 1;
    d.skill_grid = &grid;
    MRVUNIT& unit = world.Make("lord");
    EXPECT_EQ(unit.skillPoints, 2) << "a leader starts with its points";
    unit.AddExperience(CalcLevelExp(1, d.exp_base), false, false, false);
    EXPECT_EQ(unit.skillPoints, 4);
    unit.AddExperience(100000, false, false, false);
    // Many levels at two points each would go far past 5, so the result shows the clamp to 2 + 3.
    EXPECT_EQ(unit.skillPoints, 5) << "never above the unlearned cells' cost";
}

TEST(UnitExperience, UpgradesWaitForTheBattleAndSkipLockedProfiles)
{
    const struct
    {
        const char* name;
        int32_t gameMode;
        int32_t finished;
        bool locked;
        const char* expect;
    } cases[] = {
        {"world map", 2, 0, false, "knight"},
        {"mid-battle", 3, 0, false, "squire"},
        {"battle over", 3, 1, false, "knight"},
        {"locked", 2, 0, true, "squire"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        UnitWorld world;
        MRVUNITDESC& squire = world.AddDesc("squire");
        squire.upgrade_level = 2;
        squire.level_cap = 50;
        MRVUNITDESC& knight = world.AddDesc("knight");
        knight.level = 4;
        knight.level_cap = 50;
        knight.upgrade_level = 40;
        world.core.SetUnitUpgrade("squire", "knight");
        world.core.gameMode = c.gameMode;
        world.core.battleFinishState = c.finished;
        MRVUNIT& unit = world.Make("squire");
        unit.lockedProfile = c.locked;
        // Exactly the cost of the first level, which brings the squire to level 2 and so to its
        // upgrade level.
        unit.AddExperience(CalcLevelExp(1, squire.exp_base), false, false, false);
        EXPECT_STREQ(unit.profileName.GetText(), c.expect);
        // The upgrade lifts the unit to the new description's level 4; without it the unit keeps
        // the level 2 it earned.
        EXPECT_EQ(unit.level, std::string(c.expect) == "knight" ? 4 : 2);
    }
}

TEST(UnitExperience, BattleValueOfComputerUnitsByDifficulty)
{
    const struct
    {
        int32_t level;
        bool story;
        int32_t difficulty;
        int32_t countsAs;
    } cases[] = {{10, false, 1, 2}, {3, false, 1, 1}, {10, true, 1, 10}, {10, false, 0, 10}, {10, false, 2, 3}};
    for (const auto& c : cases)
    {
        UnitWorld world;
        world.AddDesc("mob").exp_base = 100;
        world.AddSide("undead", 0, 0);
        world.core.difficulty = c.difficulty;
        MRVUNIT& unit = world.Make("mob");
        unit.SetSide("undead");
        unit.level = c.level;
        unit.story = c.story;
        // Counting as level 2 gives 330 * 100 / 600 = 55, and level 3 gives 363 * 100 / 600, cut
        // to 60.
        EXPECT_EQ(unit.GetBattleExpValue(), uint32_t(CalcLevelExp(c.countsAs, 100) * 100 / 600))
            << c.level << " " << c.difficulty;
    }
}

TEST(UnitExperience, GoldCostWithDiscountAndByLevel)
{
    UnitWorld world;
    world.AddDesc("hire").cost = 1000;
    MRVUNITDESC& buyerDesc = world.AddDesc("buyer");
    MRVUNIT& unit = world.Make("hire");
    MRVUNIT& buyer = world.Make("buyer");
    const struct
    {
        int32_t discount, expect;
    } cases[] = {{0, 1000}, {20, 800}, {100, 250}, {-50, 1500}};
    for (const auto& c : cases)
    {
        buyerDesc.stats.stats[MRV_STAT_DISCOUNT] = c.discount;
        // The buyer already exists and its stats are cached, so a change in the description has to
        // be followed by marking them dirty.
        buyer.statsDirty = true;
        EXPECT_EQ(unit.GetGoldCost(&buyer, false), c.expect) << c.discount;
    }
    EXPECT_EQ(unit.GetGoldCost(nullptr, true), 1000) << "level 1 keeps the description's cost";
    unit.level = 3;
    EXPECT_EQ(unit.GetGoldCost(nullptr, true), 1350);
}

TEST(UnitSkills, RandomLearningPicksANeighbourOfWhatIsLearned)
{
    UnitWorld world;
    MRVSKILL& near = world.AddSkill("near");
    MRVSKILL& far = world.AddSkill("far");
    MRVSKILL& dear = world.AddSkill("dear");
    // "near" and "dear" lie next to the origin, where learning starts, and "far" touches neither.
    // A single point pays for "near" but not for "dear".
    MRVSKILLGRID& grid = world.AddGrid("g", {{&near, 1, -1, 1, 0}, {&far, 1, -1, 5, 5}, {&dear, 2, -1, 0, 1}});
    MRVUNITDESC& d = world.AddDesc("u");
    d.skill_grid = &grid;
    for (uint32_t seed = 1; seed < 20; ++seed)
    {
        MRVUNIT& unit = world.Make("u");
        unit.skillPoints = 1;
        RANDOM stream("test");
        stream.Sync(seed);
        const bool learned = unit.LearnRandomSkill(stream);
        EXPECT_EQ(unit.skills.entries[1].cost, 1) << "far is no neighbour";
        // The seed decides which neighbour is drawn, so both outcomes are accepted. A learned
        // skill is marked by its cost dropping to 0; drawing one that is too dear fails without
        // taking the point or trying another.
        if (learned)
        {
            EXPECT_EQ(unit.skills.entries[0].cost, 0);
            EXPECT_EQ(unit.skillPoints, 0);
        }
        else
        {
            EXPECT_EQ(unit.skills.entries[2].cost, 2) << "one point cannot pay for dear";
            EXPECT_EQ(unit.skillPoints, 1);
        }
    }
    MRVUNIT& none = world.Make("u");
    RANDOM stream("test");
    EXPECT_FALSE(none.LearnRandomSkill(stream)) << "no free points";
}

TEST(UnitSkills, SpendingBattleUses)
{
    UnitWorld world;
    MRVSKILL& bolt = world.AddSkill("bolt");
    MRVSKILL& aura = world.AddSkill("aura");
    MRVSKILLGRID& grid = world.AddGrid("g", {{&bolt, 0, 1, 1, 0}, {&aura, 0, -1, 0, 1}});
    world.AddDesc("u").skill_grid = &grid;
    MRVUNIT& unit = world.Make("u", "caster");
    LogCapture log;
    unit.SpentBattleSkill(0);
    EXPECT_EQ(unit.skills.entries[0].usesLeft, 0);
    EXPECT_TRUE(log.Contains("MRVUNIT::SpentBattleSkill : 'caster' have 0 of 'bolt' left"));
    // The revision is noted here because a refused use must not count as a change of the list.
    const uint32_t revision = unit.skills.revision;
    unit.SpentBattleSkill(0);
    EXPECT_EQ(unit.skills.entries[0].usesLeft, 0);
    EXPECT_EQ(unit.skills.revision, revision);
    EXPECT_TRUE(log.Contains("MRVUNIT::SpentBattleSkill : 'caster' tried to use expended skill 'bolt'"));
    // The aura has no limit, marked by -1, and spending it must not count that value down.
    unit.SpentBattleSkill(1);
    EXPECT_EQ(unit.skills.entries[1].usesLeft, -1);
    // Index 7 lies past the two entries, and the call has to return without touching the list.
    unit.SpentBattleSkill(7);
}

TEST(UnitSkills, ActionPointsForASkill)
{
    UnitWorld world;
    MRVSKILL& free = world.AddSkill("free");
    MRVSKILL& costly = world.AddSkill("costly");
    costly.request_ap = 2;
    world.AddDesc("u").stats.stats[MRV_STAT_AP] = 2;
    MRVUNIT& unit = world.Make("u");
    EXPECT_TRUE(unit.HasApFor(&costly));
    // One of two action points is left, which is less than the 2 that "costly" requests.
    unit.spentAp = 1;
    EXPECT_FALSE(unit.HasApFor(&costly));
    EXPECT_TRUE(unit.HasApFor(&free));
}

TEST(UnitSkills, ListFiltersAndFinding)
{
    UnitWorld world;
    MRVSKILL& map = world.AddSkill("map");
    map.globalskill = true;
    MRVSKILL& fight = world.AddSkill("fight");
    fight.battle = true;
    MRVSKILL& owl = world.AddSkill("owl");
    owl.activity_cycle = 3;
    MRVSKILL& blank = world.AddSkill("");
    MRVSKILLGRID& grid = world.AddGrid("g", {{&map, 0, -1, 1, 0}, {&fight, 2, -1, 2, 0}, {&owl, 0, 1, 3, 0}});
    MRVUNITSKILLS list;
    list.InitFromGrid(&grid);
    CDynamicArray<MRVGRANTEDSKILL> granted;
    MRVGRANTEDSKILL record;
    record.skill = &blank;
    granted.Add(record);
    // Granted skills are appended after the three from the grid, so the skill without a name gets
    // index 3.
    MRVUNITSKILLS::MergeGranted(granted, list);
    // Walks the list with a new iterator for each set of flags, in list order. A skill without a
    // name shows up as an extra comma at the end.
    auto names = [&](uint32_t flags) {
        std::string out;
        MRVUNITSKILLITERATOR it;
        while (MRVUNITSKILLS::Next(it, list, flags))
            out += std::string(it.skill->name.GetText()) + ",";
        return out;
    };
    EXPECT_EQ(names(0), "map,fight,owl,,");
    // 0x20 leaves out the skill without a name.
    EXPECT_EQ(names(0x20), "map,fight,owl,");
    // Flags combine, and a skill must pass all of them: "fight" passes 0x02 but not 0x01, as it
    // still has a cost of 2 to be learned.
    EXPECT_EQ(names(0x01 | 0x02), "");
    EXPECT_EQ(names(0x02), "fight,");
    EXPECT_EQ(names(0x04), "map,");
    EXPECT_EQ(names(0x08), "fight,");
    EXPECT_EQ(names(0x10), "map,,") << "the night skill is not ready in the morning";
    world.core.timeOfDay = 3;
    EXPECT_EQ(names(0x10), "map,owl,,");
    EXPECT_EQ(MRVUNIT::FindSkill(list, ""), 3);
    EXPECT_EQ(MRVUNIT::FindSkill(list, "OWL"), 2);
    MRVUNITSKILLITERATOR it;
    // Without a name, Find gives the first skill that passes the flags.
    EXPECT_TRUE(MRVUNITSKILLS::Find(nullptr, list, 0x02, it));
    EXPECT_EQ(it.index, 1);
    // The name exists but fails the filter. The reused iterator has its entry cleared, so the
    // earlier match cannot be mistaken for a result.
    EXPECT_FALSE(MRVUNITSKILLS::Find("owl", list, 0x02, it));
    EXPECT_EQ(it.entry, nullptr);
}

} // namespace
