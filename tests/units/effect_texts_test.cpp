// Effect categories, flags and description texts.
#include "game/units/gmMRVEffectManager.h"
#include "unit_test_support.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

MRVEFFECT Profile(const std::function<void(MRVEFFECT&)>& set)
{
    MRVEFFECT p;
    p.durationValue = 2;
    set(p);
    gmMRVEffectManager::ComputeFlags(p);
    gmMRVEffectManager::ComputeCategory(p);
    return p;
}

TEST(EffectCategory, FirstMatchingRuleWins)
{
    struct Case
    {
        const char* what;
        std::function<void(MRVEFFECT&)> set;
        int32_t category;
    };
    const std::vector<Case> cases = {
        {"nothing", [](MRVEFFECT&) {}, 0},
        {"resurrect before heal", [](MRVEFFECT& p) { p.resurrect = 50; p.heal = 5; }, 2},
        {"resurrect_mode", [](MRVEFFECT& p) { p.resurrect_mode = "x"; }, 2},
        {"teleport_target", [](MRVEFFECT& p) { p.teleport_target = true; p.summon = "s"; }, 3},
        {"summon", [](MRVEFFECT& p) { p.summon = "s"; p.heal = 1; }, 13},
        {"heal_per", [](MRVEFFECT& p) { p.heal_per = 10; }, 1},
        {"doppel", [](MRVEFFECT& p) { p.doppel = true; }, 18},
        {"movwm buff", [](MRVEFFECT& p) { p.stats.stats[MRV_STAT_MOVWM] = 2; p.buff = true; }, 19},
        {"mov debuff", [](MRVEFFECT& p) { p.stats.stats[MRV_STAT_MOV] = -1; p.debuff = true; }, 7},
        {"mov with neither", [](MRVEFFECT& p) { p.stats.stats[MRV_STAT_MOV] = 1; }, 0},
        {"paralysing buff", [](MRVEFFECT& p) { p.paralize = true; p.buff = true; }, 20},
        {"buff with ap", [](MRVEFFECT& p) { p.stats.stats[MRV_STAT_AP] = 1; p.buff = true; }, 6},
        {"stat buff", [](MRVEFFECT& p) { p.stats.stats[MRV_STAT_STR] = 1; p.buff = true; }, 5},
        {"regen buff", [](MRVEFFECT& p) { p.regen = 5; p.buff = true; }, 5},
        {"stat debuff", [](MRVEFFECT& p) { p.dmg_per = -10; p.debuff = true; }, 7},
        {"stat change without class falls to damage", [](MRVEFFECT& p) { p.stats.stats[MRV_STAT_STR] = 1; p.curse = 3; }, 4},
        {"push", [](MRVEFFECT& p) { p.push = true; }, 4},
        {"dispel buffs", [](MRVEFFECT& p) { p.dispel_buffs = 1; p.dispel_debuffs = 1; }, 8},
        {"dispel debuffs", [](MRVEFFECT& p) { p.dispel_debuffs = 1; }, 9},
        {"cover buff", [](MRVEFFECT& p) { p.c_cover = 1; p.buff = true; }, 10},
        {"cover debuff", [](MRVEFFECT& p) { p.c_cover = -1; p.debuff = true; }, 7},
        {"cover neither", [](MRVEFFECT& p) { p.c_cover = -1; }, 0},
        {"c_mov buff", [](MRVEFFECT& p) { p.c_movwm = 2; p.buff = true; }, 19},
        {"c_up buff", [](MRVEFFECT& p) { p.c_up = 1; p.buff = true; }, 5},
        {"c_ini debuff", [](MRVEFFECT& p) { p.c_ini = -5; p.debuff = true; }, 7},
        {"morph buff", [](MRVEFFECT& p) { p.morphProfiles.Add("wolf"); p.buff = true; }, 14},
        {"morph debuff", [](MRVEFFECT& p) { p.morphProfiles.Add("frog"); p.debuff = true; }, 15},
        {"morph neither goes on to battleout", [](MRVEFFECT& p) { p.morphProfiles.Add("x"); p.battleout = true; }, 16},
        {"ap on an instant effect", [](MRVEFFECT& p) { p.durationValue = 0; p.stats.stats[MRV_STAT_AP] = 2; }, 17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Profile(c.set).category, c.category) << c.what;
}

TEST(EffectFlags, PeriodicAndChangesStats)
{
    EXPECT_TRUE(Profile([](MRVEFFECT& p) { p.curse_pow = 1; }).periodic);
    EXPECT_TRUE(Profile([](MRVEFFECT& p) { p.end_out_battle = true; }).periodic);
    EXPECT_FALSE(Profile([](MRVEFFECT& p) { p.heal = 1; }).periodic);
    EXPECT_TRUE(Profile([](MRVEFFECT& p) { p.stats.flags[MRV_FLAG_IMMUNE_COVER] = 1; }).changesStats);
    EXPECT_TRUE(Profile([](MRVEFFECT& p) { p.stats.mods[MRV_MOD_BONUSEXP] = 1; }).changesStats);
    // The unnamed modifier is no change.
    EXPECT_FALSE(Profile([](MRVEFFECT& p) { p.stats.mods[MRV_MOD_RESIST_FACTOR] = 1; }).changesStats);
    EXPECT_TRUE(Profile([](MRVEFFECT& p) { p.ignore_n_res = true; }).changesStats);
    EXPECT_FALSE(Profile([](MRVEFFECT& p) { p.durationValue = 0; p.hp_per = 5; }).changesStats);
}

TEST(EffectDuration, TextIds)
{
    struct Case
    {
        int32_t value;
        int32_t unit;
        const char* duration;
        const char* left;
    };
    const Case cases[] = {{0, MRV_DURATION_DAYS, "strOnes", "strDaysLast"},
                          {0, MRV_DURATION_TURNS, "strOnes", "strTurnsLast"},
                          {-1, MRV_DURATION_TURNS, "strTurnsForever", "strTurnsForever"},
                          {-1, MRV_DURATION_DAYS, "strDaysForever", "strDaysForever"},
                          {3, MRV_DURATION_TURNS, "strTurns3", "strTurns3"},
                          {12, MRV_DURATION_DAYS, "strDays12", "strDays12"},
                          {-2147483647 - 1, MRV_DURATION_DAYS, "strDaysForever", "strDaysForever"},
                          {2147483647, MRV_DURATION_TURNS, "strTurns2147483647", "strTurns2147483647"}};
    for (const Case& c : cases)
    {
        EXPECT_STREQ(FormatEffectDuration(c.value, c.unit).GetText(), c.duration);
        EXPECT_STREQ(FormatEffectTimeLeft(c.value, c.unit).GetText(), c.left);
    }
}

TEST(EffectDuration, MapDuration)
{
    MRVEFFECT p;
    p.durationValue = 3;
    EXPECT_TRUE(MRVEFFECT::IsMapDuration(p));
    p.durationUnit = MRV_DURATION_TURNS;
    EXPECT_FALSE(MRVEFFECT::IsMapDuration(p));
    p.durationValue = 0;
    EXPECT_TRUE(MRVEFFECT::IsMapDuration(p));
    p.durationValue = -1;
    EXPECT_TRUE(MRVEFFECT::IsMapDuration(p));
}

TEST(EffectDescription, WithoutTextsTheTemplateIsTheId)
{
    ScopedGlobal<TRANSLATE> noTexts(g_translate, nullptr);
    MRVEFFECT p;
    p.damage = 5;
    p.buff = true;
    CString text;
    MRVEFFECT::BuildDescription(text, p, 0);
    EXPECT_STREQ(text.GetText(), "effect_damage");
    MRVEFFECT::BuildDescription(text, p, 1);
    EXPECT_STREQ(text.GetText(), "buble_damage");
    p.stats.stats[MRV_STAT_SPD] = 1;
    p.stats.stats[MRV_STAT_STR] = 2;
    p.stats.mods[MRV_MOD_COVER] = 3;
    p.stats.flags[MRV_FLAG_IMMUNE_PUSH] = 1;
    p.stop = true;
    MRVEFFECT::BuildDescription(text, p, 0);
    EXPECT_STREQ(text.GetText(), "effect_str\neffect_spd\neffect_cover_mod\neffect_immune_push\neffect_damage\n"
                                 "effect_paralize");
}

class EffectTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string file = m_folder.Write("rules.txt", R"T(
effect_str "Strength +$(str) for $(duration)"
effect_spd "Speed +$(spd)"
effect_damage "Deals $(damage) of $(element)"
effect_curse_pow "Curses for $(curse_pow) and $(regen_pow)"
effect_cover_mod "Cover x$(cover_mod)"
buble_damage "-$(damage)"
effect_stackable "$(stackable)"
effect_heal ""
str_Stackable "Stacks"
str_NotStackable "Alone"
effect_fire "fire"
strTurns3 "3 turns"
strDays2 "2 days"
)T");
        ASSERT_TRUE(m_translate.LoadTextFile(file.c_str()));
    }

    TempDir m_folder;
    LogCapture m_log;
    TRANSLATE m_translate;
    ScopedGlobal<TRANSLATE> m_use{g_translate, &m_translate};
};

CString Expand(const MRVEFFECT& p, int32_t mode)
{
    CString textTemplate;
    MRVEFFECT::BuildDescription(textTemplate, p, mode);
    MRVEFFECT_DESC_PARAM values(&p, nullptr);
    CString text;
    ExpandTextTemplate(text, textTemplate, &values);
    return text;
}

TEST_F(EffectTexts, PartsJoinedByLineFeedsAndFilled)
{
    MRVEFFECT p;
    p.stats.stats[MRV_STAT_STR] = 4;
    p.stats.stats[MRV_STAT_SPD] = 1;
    p.durationUnit = MRV_DURATION_TURNS;
    p.durationValue = 3;
    p.damage = 7;
    p.element = MRV_ELEMENT_FIRE;
    p.heal = 3;  // an empty text adds no line
    p.stackable = true;
    EXPECT_STREQ(Expand(p, 0).GetText(), "Strength +4 for 3 turns\nSpeed +1\nDeals 7 of fire\nStacks");
    // Ids without a text stand for themselves; an empty text adds nothing.
    EXPECT_STREQ(Expand(p, 1).GetText(), "buble_str\nbuble_spd\n-7\nbuble_heal\nbuble_stackable");
}

TEST_F(EffectTexts, UnitScaledValuesAreZeroWithoutAUnit)
{
    MRVEFFECT p;
    p.curse_pow = 40;
    p.regen_pow = 10;
    EXPECT_STREQ(Expand(p, 0).GetText(), "effect_regen_pow\nCurses for 0 and 0");
}

TEST_F(EffectTexts, AUnitScalesThePowerValuesAndTheGameNamesUnitsAndItems)
{
    UnitWorld world;
    MRVUNITDESC& caster = world.AddDesc("caster");
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        caster.stats.mods[i] = 0;
    caster.stats.stats[MRV_STAT_DMG] = 30;
    world.AddDesc("wolf").name = "Grey Wolf";
    world.AddDesc("imp").name = "Imp";
    world.AddItem("sword", MRV_ITEM_WEAPON).name = "Sword of Dawn";
    MRVSKILL& strike = world.AddSkill("strike");
    strike.name = "Strike";
    MRVUNIT& unit = world.Make("caster");

    MRVEFFECT p;
    p.curse_pow = 40;
    p.regen_pow = 10;
    p.attack_pow = -20;
    p.morphProfiles.Add(CString("wolf"));
    p.morphProfiles.Add(CString("bear"));
    p.summon = "imp";
    p.skill = &strike;
    p.resourceItems.Add(CString("sword"));
    struct Case
    {
        const MRVUNIT* unit;
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // 40 x 30 / 100, 10 x 30 / 100, -20 x 30 / 100 and its absolute value.
        {&unit, "$(curse_pow) $(regen_pow) $(attack_pow) $*(attack_pow)", "12 3 -6 6"},
        {nullptr, "$(curse_pow) $(regen_pow) $(attack_pow)", "0 0 0"},
        {&unit, "$(morph)|$(summon)|$(add_skill)|$(resource_item)", "Grey Wolf|Imp|Strike|Sword of Dawn"},
    };
    for (const Case& c : cases)
    {
        MRVEFFECT_DESC_PARAM values(&p, c.unit);
        CString text;
        ExpandTextTemplate(text, CString(c.text), &values);
        EXPECT_STREQ(text.GetText(), c.expected) << c.text;
    }
    MRVEFFECT unknown;
    unknown.summon = "nobody";
    unknown.morphProfiles.Add(CString("nobody"));
    unknown.resourceItems.Add(CString("nothing"));
    MRVEFFECT_DESC_PARAM values(&unknown, &unit);
    CString text;
    ExpandTextTemplate(text, CString("[$(morph)|$(summon)|$(add_skill)|$(resource_item)]"), &values);
    EXPECT_STREQ(text.GetText(), "[|||]") << "names that resolve to nothing stay empty";
}

TEST_F(EffectTexts, ModifiersAreHundredthsAndUnknownNamesStay)
{
    MRVEFFECT p;
    p.stats.mods[MRV_MOD_COVER] = 200;
    EXPECT_STREQ(Expand(p, 0).GetText(), "Cover x2");
    MRVEFFECT_DESC_PARAM values(&p, nullptr);
    CString text;
    ExpandTextTemplate(text, CString("$(nothing) $(Stackable)"), &values);
    EXPECT_STREQ(text.GetText(), "$(nothing) Alone");
}

TEST_F(EffectTexts, ManagerDescribesTheFollowUpAndResurrectTargets)
{
    TempDir folder;
    folder.Write("a.effect", "effect Morph { morph wolf State }");
    folder.Write("b.effect", "effect State { duration_days 2 str 3 }");
    folder.Write("c.effect", "effect Raise { resurrect_mode Target }");
    folder.Write("d.effect", "effect Target { damage 9 }");
    folder.Write("e.effect", "effect Chain { resurrect_mode Raise }");
    gmMRVEffectManager manager;
    ScopedGlobal<gmMRVEffectManager> use(g_effectManager, &manager);
    manager.ReadProfiles(folder.Path().c_str());
    manager.BuildDescriptions();
    EXPECT_STREQ(manager.GetDescriptionText("morph").GetText(), "Strength +3 for 2 days");
    EXPECT_STREQ(manager.FindProfile("Raise")->descText.GetText(), "Deals $(damage) of $(element)");
    EXPECT_STREQ(manager.GetDescriptionText("Raise").GetText(), "Deals 9 of effect_none");
    EXPECT_STREQ(manager.GetDescriptionText("Chain").GetText(), "Deals 9 of effect_none");
    EXPECT_STREQ(manager.GetDescriptionText("none").GetText(), "");
    EXPECT_FALSE(m_log.Contains("[WW] ")) << m_log.Text();
}

} // namespace

namespace {

TEST(EffectDescription, ResurrectModeNamingItselfDescribesItself)
{
    ScopedGlobal<TRANSLATE> noTexts(g_translate, nullptr);
    TempDir folder;
    folder.Write("a.effect", "effect Loop { resurrect_mode loop heal 4 }");
    LogCapture log;
    gmMRVEffectManager manager;
    ScopedGlobal<gmMRVEffectManager> use(g_effectManager, &manager);
    manager.ReadProfiles(folder.Path().c_str());
    ASSERT_EQ(manager.GetProfileCount(), 1u);
    CString text;
    MRVEFFECT::BuildDescription(text, *manager.GetProfile(0), 0);
    EXPECT_STREQ(text.GetText(), "effect_heal\neffect_resurrect_mode");
}

TEST(EffectDescription, ProfilesNamingEachOtherEndTheirDescription)
{
    ScopedGlobal<TRANSLATE> noTexts(g_translate, nullptr);
    TempDir folder;
    folder.Write("a.effect", "effect A { resurrect_mode b heal 4 }");
    folder.Write("b.effect", "effect B { resurrect_mode a exp 9 }");
    LogCapture log;
    gmMRVEffectManager manager;
    ScopedGlobal<gmMRVEffectManager> use(g_effectManager, &manager);
    manager.ReadProfiles(folder.Path().c_str());
    manager.BuildDescriptions();
    EXPECT_NE(std::string(manager.GetProfile(0)->descText.GetText()).find("effect_resurrect_mode"),
              std::string::npos);
    EXPECT_NE(std::string(manager.GetProfile(1)->bubbleText.GetText()).find("buble_resurrect_mode"),
              std::string::npos);
}

} // namespace
