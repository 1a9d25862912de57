// Building a unit's stats and the rules on hit points and spent points.

#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectObject.h"
#include "unit_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A description whose derived hp is its hp stat alone.
MRVUNITDESC& HpDesc(UnitWorld& world, const char* id, int32_t hp)
{
    MRVUNITDESC& d = world.AddDesc(id);
    d.stats.mods[MRV_MOD_HP_VIT] = 0;
    d.stats.stats[MRV_STAT_HP] = hp;
    // Tests go on editing the description through this reference after the unit is made, which
    // works because AddDesc allocates each description on its own with new.
    return d;
}

TEST(UnitStats, HitPointsFollowAChangedMaximum)
{
    // The second case guards a living unit: 1 of 100 scaled to 50 would truncate to 0, yet the
    // expected result is 1. Only a unit already at 0 stays at 0.
    const struct
    {
        int32_t oldMax, newMax, hp, expect;
    } cases[] = {{100, 50, 51, 25}, {100, 50, 1, 1}, {100, 50, 0, 0}, {50, 100, 25, 49}, {40, 40, 17, 17}};
    // Both steps truncate, so half of 50 becomes 49 of 100.
    for (const auto& c : cases)
    {
        UnitWorld world;
        MRVUNITDESC& d = HpDesc(world, "u", c.oldMax);
        MRVUNIT& unit = world.Make("u");
        // Settles the old maximum before hp is set by hand, since the rescale below has to start
        // from it.
        ASSERT_EQ(unit.GetMaxHp(), c.oldMax);
        unit.hp = c.hp;
        d.stats.stats[MRV_STAT_HP] = c.newMax;
        // Writing to the description does not tell the unit anything, so the rebuild has to be
        // requested by hand.
        unit.statsDirty = true;
        // This call must come before hp is read: the rebuild it triggers is what rescales hp.
        EXPECT_EQ(unit.GetMaxHp(), c.newMax);
        EXPECT_EQ(unit.hp, c.expect) << c.oldMax << " -> " << c.newMax << " with " << c.hp;
    }
}

TEST(UnitStats, ANewTimeOfDayRebuildsAndNightSkillsCountAtNight)
{
    UnitWorld world;
    MRVSKILL& owl = world.AddSkill("owl");
    owl.activity_cycle = 3;
    owl.stats.stats[MRV_STAT_AGI] = 5;
    // The cell has cost 0 and uses -1 and lies at (1, 0), next to the grid's start at (0, 0).
    MRVSKILLGRID& grid = world.AddGrid("g", {{&owl, 0, -1, 1, 0}});
    MRVUNITDESC& d = world.AddDesc("u");
    d.skill_grid = &grid;
    MRVUNIT& unit = world.Make("u");
    unit.UpdateStats();
    EXPECT_EQ(unit.stats.stats[MRV_STAT_AGI], 0);
    // Builds are compared with this count rather than a fixed number, so the test does not depend
    // on how many happened while the unit was made.
    const int32_t builds = unit.statsUpdates;
    unit.UpdateStats();
    EXPECT_EQ(unit.statsUpdates, builds) << "nothing changed";
    // statsDirty is left alone here, so the changed time of day must cause the rebuild by itself.
    world.core.timeOfDay = 3;
    unit.UpdateStats();
    EXPECT_EQ(unit.statsUpdates, builds + 1);
    EXPECT_EQ(unit.stats.stats[MRV_STAT_AGI], 5);
    world.core.timeOfDay = 1;
    // No UpdateStats call comes first: GetMaxHp has to notice the new time itself, and the agility
    // dropping back to 0 on the next line shows that it rebuilt.
    EXPECT_EQ(unit.GetMaxHp(), unit.stats.GetHp());
    EXPECT_EQ(unit.stats.stats[MRV_STAT_AGI], 0);
}

TEST(UnitStats, EffectPercentagesShareOneBase)
{
    UnitWorld world;
    MRVUNITDESC& d = world.AddDesc("u");
    d.stats.stats[MRV_STAT_VIT] = 40;
    d.stats.mods[MRV_MOD_HP_VIT] = 100; // formula hp part 40
    MRVUNIT& unit = world.Make("u");
    MRVEFFECT a, b;
    a.hp_per = 50;
    b.hp_per = 50;
    MRVSTATSEFFECT onA, onB;
    // The unit's effect list receives only ids, so these instances and the profiles they point to
    // must stay alive while the stats are built.
    onA.profile = &a;
    onB.profile = &b;
    unit.effects.Add(onA.id);
    unit.effects.Add(onB.id);
    unit.statsDirty = true;
    unit.UpdateStats();
    // Each effect adds 50% of the formula's 40, which is 20, so the hp stat gains 40 and the total
    // is 80. If the second effect counted on top of the first, the total would be 40 * 1.5 * 1.5 =
    // 90.
    EXPECT_EQ(unit.stats.stats[MRV_STAT_HP], 40);
    EXPECT_EQ(unit.stats.GetHp(), 80);
}

TEST(UnitStats, NegativeBaseStatsAndModifiers)
{
    UnitWorld world;
    MRVUNITDESC& d = world.AddDesc("u");
    d.stats.stats[MRV_STAT_STR] = -5;
    d.stats.stats[MRV_STAT_DEF] = -5;
    MRVITEM& ring = world.AddItem("ring", MRV_ITEM_RING);
    ring.stats.mods[MRV_MOD_DMG_STR] = -30;
    MRVUNIT& unit = world.Make("u");
    unit.UpdateStats();
    // Without effects the two stats differ: a negative str is raised to 0, while a negative def is
    // kept.
    EXPECT_EQ(unit.stats.stats[MRV_STAT_STR], 0);
    EXPECT_EQ(unit.stats.stats[MRV_STAT_DEF], -5);
    ASSERT_TRUE(unit.AddItem("ring", 1, nullptr));
    ASSERT_TRUE(unit.EquipItem("ring", false, nullptr));
    // No field of the effect is set, so its mere presence on the unit is what brings def from -5
    // to 0 below.
    MRVEFFECT effect;
    MRVSTATSEFFECT instance;
    instance.profile = &effect;
    unit.effects.Add(instance.id);
    unit.statsDirty = true;
    unit.UpdateStats();
    EXPECT_EQ(unit.stats.stats[MRV_STAT_DEF], 0) << "an effect lifts a negative def";
    // The worn ring's -30 does not leave the modifier negative; it ends at 0.
    EXPECT_EQ(unit.stats.mods[MRV_MOD_DMG_STR], 0);
}

TEST(UnitStats, TownDefenceLiftsDefUpToNinety)
{
    struct Case
    {
        const char* name;
        int32_t def;
        std::vector<int32_t> towndefs;
        int32_t expected;
    };
    // The bonus is added before the lift to 0: -20 + 30 gives 10, where lifting first would give
    // 30, and -20 + 5 = -15 becomes 0. With two bonuses, 50 + 30 = 80 leaves room for only 10 of
    // the second. The cap limits what is added and never lowers a def of 95.
    const Case cases[] = {
        {"added below the cap", 20, {30}, 50},
        {"capped at 90", 80, {30}, 90},
        {"two bonuses share the cap", 50, {30, 30}, 90},
        {"a def already past 90 keeps its value", 95, {10}, 95},
        {"a negative def is lifted from below", -20, {5}, 0},
        {"a negative def with a larger bonus", -20, {30}, 10},
    };
    for (const Case& c : cases)
    {
        UnitWorld world;
        MRVUNITDESC& d = world.AddDesc("u");
        d.stats.stats[MRV_STAT_DEF] = c.def;
        MRVUNIT& unit = world.Make("u");
        // Holding each object behind its own pointer keeps its address fixed while the vectors
        // grow, which matters because an instance stores a raw pointer to its profile. Profiles
        // are declared first so that they are destroyed last.
        std::vector<std::unique_ptr<MRVEFFECT>> profiles;
        std::vector<std::unique_ptr<MRVSTATSEFFECT>> instances;
        for (int32_t bonus : c.towndefs)
        {
            profiles.push_back(std::make_unique<MRVEFFECT>());
            profiles.back()->towndef = bonus;
            instances.push_back(std::make_unique<MRVSTATSEFFECT>());
            instances.back()->profile = profiles.back().get();
            unit.effects.Add(instances.back()->id);
        }
        unit.statsDirty = true;
        unit.UpdateStats();
        EXPECT_EQ(unit.stats.stats[MRV_STAT_DEF], c.expected) << c.name;
    }
}

TEST(UnitStats, RecoveryByLordTypeTownAndMapFlag)
{
    // The base recovery is 5. Lord type 1 adds 10 and being inside a town adds 10 more for that
    // lord, while map flag 0x100 brings even that sum of 25 to 0. Lord type 2 keeps the base and
    // gets a discount of 20 instead.
    const struct
    {
        const char* name;
        int32_t lordType;
        bool inside;
        int32_t hexmapFlag;
        int32_t expectRecovery;
    } cases[] = {
        {"mage", 0, false, 0, 5},
        {"warrior", 1, false, 0, 15},
        {"warrior in a town", 1, true, 0, 25},
        {"blocked by the map", 1, true, 0x100, 0},
        {"guard", 2, false, 0, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        UnitWorld world;
        HpDesc(world, "u", 100);
        world.AddSide("elves", 1, c.lordType);
        int townObject = 0;
        MRVUNIT& unit = world.Make("u");
        unit.SetSide("elves");
        // An id in insideObject is enough to count as being inside, so the address of a plain int
        // is registered to obtain one.
        if (c.inside)
            unit.insideObject = world.ids.Add(&townObject, 0);
        unit.hexmapFlag = c.hexmapFlag;
        unit.statsDirty = true;
        unit.UpdateStats();
        EXPECT_EQ(unit.stats.GetRecovery(), c.expectRecovery);
        EXPECT_EQ(unit.stats.stats[MRV_STAT_DISCOUNT], c.lordType == 2 ? 20 : 0);
        // Starting at 10 of 100 leaves room for the largest recovery, 25, so the maximum does not
        // cut the returned amount.
        unit.hp = 10;
        EXPECT_EQ(unit.ApplyRecovery(), c.expectRecovery);
        unit.hp = 0;
        EXPECT_EQ(unit.ApplyRecovery(), 0) << "no recovery from 0";
    }
}

TEST(UnitStats, HitPointSetters)
{
    UnitWorld world;
    HpDesc(world, "u", 50);
    MRVUNIT& unit = world.Make("u");
    // The value is scaled from its own maximum to the unit's 50, then kept within 0 to 50. 51 of
    // 100 is 25.5 and truncates to 25, while 1 of 100 stays at 1 instead of truncating to 0. With
    // a maximum of 0 or -1 nothing is scaled: 30 stays 30 and 70 is only clamped to 50.
    const struct
    {
        const char* name;
        int32_t value, of, expect;
    } cases[] = {
        {"within", 20, 50, 20},      {"above", 70, 50, 50},          {"below", -4, 50, 0},
        {"from 100", 51, 100, 25},   {"one stays one", 1, 100, 1},   {"no maximum", 30, 0, 30},
        {"negative maximum", 70, -1, 50}, {"zero value", 0, 100, 0},
    };
    for (const auto& c : cases)
    {
        // No case expects 33, so a setter that did nothing would fail each of them, and the
        // returned change is never 0.
        unit.hp = 33;
        const int32_t change = unit.SetHpScaled(c.value, c.of);
        EXPECT_EQ(unit.hp, c.expect) << c.name;
        EXPECT_EQ(change, c.expect - 33) << c.name;
    }
    unit.hp = 25;
    EXPECT_EQ(unit.GetHpPercent(), 50);
}

TEST(UnitStats, SpentPointClamps)
{
    // A request is cut so that the spent points stay between 0 and the derived value: with 1 of 3
    // spent, 5 becomes 2, and with 2 spent, a refund of 5 becomes 2. If the spent count is already
    // outside that range, as with 4 or -1, the result is 0 and not a correction of the opposite
    // sign.
    const struct
    {
        int32_t spent, derived, request, expect;
    } cases[] = {{0, 3, 5, 3}, {1, 3, 5, 2}, {2, 3, -5, -2}, {0, 3, -1, 0}, {4, 3, 1, 0}, {-1, 3, -4, 0}};
    for (const auto& c : cases)
    {
        UnitWorld world;
        MRVUNITDESC& d = world.AddDesc("u");
        // All three pools get the same size, so one table of cases serves the three clamps.
        d.stats.stats[MRV_STAT_AP] = c.derived;
        d.stats.stats[MRV_STAT_UP] = c.derived;
        d.stats.stats[MRV_STAT_COVER] = c.derived;
        MRVUNIT& unit = world.Make("u");
        unit.spentAp = unit.spentUp = unit.spentCover = c.spent;
        EXPECT_EQ(unit.ClampApChange(c.request), c.expect);
        EXPECT_EQ(unit.ClampUsePoints(c.request), c.expect);
        EXPECT_EQ(unit.ClampCoverPoints(c.request), c.expect);
    }
}

TEST(UnitStats, InitiativeStaysInItsRange)
{
    UnitWorld world;
    MRVUNITDESC& d = world.AddDesc("u");
    d.stats.stats[MRV_STAT_INI] = 60;
    MRVUNIT& unit = world.Make("u");
    ASSERT_EQ(unit.GetMaxInitiative(), 68) << "the stat and the formula's base of 8";
    // A positive request lowers initiative and a negative one raises it, within 10 to 100. From
    // 68, 70 is cut to 58 (68 - 58 = 10) and -200 to -32 (68 + 32 = 100). The clamp only computes,
    // so each case starts from 68 again.
    const struct
    {
        int32_t request, expect;
    } cases[] = {{50, 50}, {70, 58}, {-10, -10}, {-200, -32}};
    for (const auto& c : cases)
        EXPECT_EQ(unit.ClampIniChange(c.request), c.expect) << c.request;
    unit.SetInitiative(20);
    EXPECT_EQ(unit.GetInitiative(), 20);
    // Setting 20 left a penalty of 48. The derived value is now only the base of 8, and 8 - 48 =
    // -40 is raised to the minimum of 10.
    d.stats.stats[MRV_STAT_INI] = 0;
    unit.statsDirty = true;
    EXPECT_EQ(unit.GetInitiative(), 10) << "the derived initiative dropped under the penalty";
    unit.iniPenalty = -500;
    EXPECT_EQ(unit.GetInitiative(), 100);
}

TEST(UnitStats, SpendingActionPointsPushesIdleOrFinished)
{
    UnitWorld world;
    MRVUNITDESC& d = world.AddDesc("u");
    d.stats.stats[MRV_STAT_AP] = 2;
    MRVUNIT& unit = world.Make("u");
    // Spending nothing leaves the single idle state, 0, in place.
    EXPECT_EQ(unit.SpendActionPoints(0), 0);
    EXPECT_EQ(unit.actionStates.GetCount(), 1u);
    EXPECT_EQ(unit.GetState(), 0);
    EXPECT_EQ(unit.SpendActionPoints(5), 2);
    EXPECT_EQ(unit.GetState(), 13);
    // State 13 took the place of the idle state instead of being stacked on it, so the count is
    // still 1.
    EXPECT_EQ(unit.actionStates.GetCount(), 1u);
    EXPECT_EQ(unit.GetActionPoints(), 0);
    // The points are given back first, so that the 0 read below comes from the paralysis and not
    // from the earlier spending. The maximum is not affected and stays 2.
    unit.spentAp = 0;
    MRVEFFECT paralysis;
    paralysis.paralize = true;
    MRVSTATSEFFECT paralysed;
    paralysed.profile = &paralysis;
    unit.effects.Add(paralysed.id);
    unit.statsDirty = true;
    EXPECT_EQ(unit.GetActionPoints(), 0);
    EXPECT_EQ(unit.GetMaxActionPoints(), 2);
    EXPECT_EQ(unit.GetCoverPoints(), 0);
}

TEST(UnitStats, GrantedSkillsKeepTheirUsesWhileTheSourceStays)
{
    UnitWorld world;
    MRVSKILL& fire = world.AddSkill("fire");
    MRVITEM& staff = world.AddItem("staff", MRV_ITEM_WEAPON);
    staff.add_skill = &fire;
    staff.add_skill_uses = 3;
    world.AddDesc("u");
    MRVUNIT& unit = world.Make("u");
    ASSERT_TRUE(unit.AddItem("staff", 1, nullptr));
    ASSERT_TRUE(unit.EquipItem("staff", false, nullptr));
    unit.UpdateStats();
    // The skill was added as "fire", so finding it here shows that the lookup ignores case.
    const int32_t at = MRVUNIT::FindSkill(unit.skills, "FIRE");
    ASSERT_GE(at, 0);
    unit.SpentBattleSkill(uint32_t(at));
    // Taken after the use is spent, so the comparisons below cover only the rebuild and the
    // removal.
    const uint32_t revision = unit.skills.revision;
    unit.statsDirty = true;
    unit.UpdateStats();
    // The rebuild grants the skill again from the staff, yet keeps the 2 uses left instead of
    // going back to 3. As the set of skills is the same, the revision does not move.
    EXPECT_EQ(unit.skills.entries[uint32_t(at)].usesLeft, 2);
    EXPECT_EQ(unit.skills.revision, revision);
    ASSERT_TRUE(unit.UnequipSlot(MRV_SLOT_WEAPON, false));
    // statsDirty is not set by hand this time; taking the weapon off is enough for the skill to
    // go.
    unit.UpdateStats();
    EXPECT_EQ(MRVUNIT::FindSkill(unit.skills, "fire"), -1);
    EXPECT_EQ(unit.skills.revision, revision + 1);
}

TEST(UnitStats, PortraitsShowTheProfileIconAndFollowANewProfile)
{
    UnitWorld world;
    world.AddDesc("archer").icon = "resources\\interface\\portraits\\archer_icon.t";
    world.AddDesc("mage");
    MRVUNIT& unit = world.Make("archer");
    // The cases run in order on one unit. The null entry checks the portrait as Make left it,
    // "mage" has no icon and falls back to the default, and the return to "archer" shows that the
    // default is replaced again.
    const struct
    {
        const char* profile;
        const char* expect;
    } cases[] = {{nullptr, "resources\\interface\\portraits\\archer_icon.t"},
                 {"mage", "resources\\character_default_icon.t"},
                 {"archer", "resources\\interface\\portraits\\archer_icon.t"}};
    for (const auto& c : cases)
    {
        if (c.profile)
        {
            ASSERT_TRUE(unit.SetProfile(c.profile, false));
        }
        EXPECT_EQ(unit.description.portrait, c.expect) << (c.profile ? c.profile : "made");
        EXPECT_EQ(unit.description.portraitSmall, c.expect);
        EXPECT_EQ(unit.description.portraitNode, c.expect);
    }
}

} // namespace
