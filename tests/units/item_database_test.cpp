// Item profiles: the reader, banner blocks, prices, proxies and random picks.
#include "base/crt_rand.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVBodyParts.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnitSettings.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Feeds profile text through the real item parser and hands back the resulting profile. Effects
// and skills are loaded first, because the reader resolves their names while it parses and logs
// the ones it can't find.
class ItemReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The four effects cover what items treat differently: no duration, a duration in turns,
        // one in days, and a resurrection.
        m_folder.Write("effects/heal.effect", "effect HealNow { heal 10 }");
        m_folder.Write("effects/poison.effect", "effect PoisonTurns { duration_turns 2 curse 3 }");
        m_folder.Write("effects/bless.effect", "effect BlessDays { duration_days 2 str 1 }");
        m_folder.Write("effects/res.effect", "effect Rise { resurrect 50 }");
        m_effects.ReadProfiles((m_folder.Path() + "/effects").c_str());
        m_skills.AddSkill("strike");
        // Has to come before the first Read, which looks up add_skill and game_effect through
        // these services.
        m_db.SetServices(&m_effects, &m_skills);
        // Drops whatever the setup logged, so that tests can ask for a log free of errors and
        // warnings.
        m_log.Clear();
    }
    // Reads one profile file's text; returns the new profile.
    const MRVITEM& Read(const std::string& text, const char* name = "test.item")
    {
        // The parser works on a pointer and a length into the stored copy, so m_texts must not
        // grow again until ReadItemStatements is done.
        m_texts.push_back(text);
        ZP_PARSER parser;
        RegisterItemKeywords(parser);
        parser.SetLineMode(true);
        parser.SetText(m_texts.back().c_str(), int32_t(m_texts.back().size()), CString(name));
        ReadItemStatements(m_db, parser);
        // Each Read adds one profile at the end, even one without an id or with a double id, so
        // the last entry is the one just read.
        return *m_db.ItemAt(m_db.GetCount() - 1);
    }

    TempDir m_folder;
    LogCapture m_log;
    gmMRVEffectManager m_effects;
    gmMRVSkillDatabase m_skills;
    gmMRVItemDatabase m_db;
    std::vector<std::string> m_texts;
};

// Class words ignore case, and some have a plural form too. Type and equip slot are separate
// numbers: an accessory is type 3 in slot 4, footgear type 4 in slot 3. Potions, runes and gems
// have slot -1, as they aren't worn.
TEST_F(ItemReader, ClassWordsAndTypeNames)
{
    struct Case
    {
        const char* word;
        int32_t type;
        const char* typeName;
        int32_t slot;
    };
    const Case cases[] = {
        {"rings", 5, "ItTypRing", 5},          {"RING", 5, "ItTypRing", 5},       {"ringz", -1, "ItTypGem", -1},
        {"accessory", 3, "ItTypAccessory", 4}, {"footgears", 4, "ItTypFootgears", 3}, {"runes", 10, "ItTypRune", -1},
        {"gems", 11, "ItTypGem", -1},          {"banner", 8, "ItTypBanner", 8},   {"potion", 9, "ItTypPot", -1},
    };
    for (const Case& c : cases)
    {
        const MRVITEM& item = Read(std::string("id x class ") + c.word);
        EXPECT_EQ(item.type, c.type) << c.word;
        EXPECT_STREQ(item.GetTypeName(), c.typeName) << c.word;
        EXPECT_EQ(item.GetEquipSlot(), c.slot) << c.word;
    }
    // An unknown class word gives type -1, whose type name falls back to the gem's, and nothing is
    // logged about it.
    EXPECT_FALSE(m_log.Contains("ringz"));
}

// A missing id is accepted without a word, whereas an id that is written but empty is logged, as
// the next test shows.
TEST_F(ItemReader, FileWithoutIdAddsAProfileSilently)
{
    const MRVITEM& item = Read("class weapon level 2");
    EXPECT_EQ(m_db.GetCount(), 1u);
    EXPECT_TRUE(item.id.IsEmpty());
    EXPECT_FALSE(m_log.HasErrorOrWarning()) << m_log.Text();
}

TEST_F(ItemReader, EmptyAndDoubleIdsNameTheirFileAndLine)
{
    Read("id sword");
    Read("\n\nid SWORD", "second.item");
    Read("id \"\"", "third.item");
    EXPECT_EQ(m_db.GetCount(), 3u);
    EXPECT_EQ(m_db.FindItem("sword"), m_db.ItemAt(0));
    EXPECT_TRUE(m_log.Contains("second.item(3) : Double item id found: SWORD")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("third.item(1) : Invalid item id found: null")) << m_log.Text();
}

// A negative price becomes 0. A word in place of the number doesn't derail the reader: it goes on
// and still picks up level 3.
TEST_F(ItemReader, GoldCostTakesOnlyANumber)
{
    EXPECT_EQ(Read("gold_cost -5").gold_cost, 0);
    EXPECT_EQ(Read("gold_cost 70").gold_cost, 70);
    EXPECT_EQ(Read("gold_cost lots level 3").level, 3);
}

TEST_F(ItemReader, Replacements)
{
    const MRVITEM& a = Read("replace head set 7 replace head set 0 replace feet \"boots.scene\" replace weapon scene "
                            "blade.scene replace tail set 1");
    // Five statements give four entries, since the unknown part 'tail' is logged and dropped. Sets
    // are limited, so 7 is stored as 2 while 0 stays 0, and an entry that names a scene has set
    // -1.
    ASSERT_EQ(a.replacements.GetCount(), 4u);
    EXPECT_EQ(a.replacements[0].body_part, FindBodyPart("head"));
    EXPECT_EQ(a.replacements[0].set, 2);
    EXPECT_EQ(a.replacements[1].set, 0);
    EXPECT_EQ(a.replacements[2].scene, "boots.scene");
    EXPECT_EQ(a.replacements[2].set, -1);
    EXPECT_EQ(a.replacements[3].scene, "blade.scene");
    EXPECT_TRUE(m_log.Contains("wrong unit body part : 'tail'"));
    m_log.Clear();
    // Inside a replacement, icon isn't taken as the item's own icon keyword. It is reported as
    // unrecognized, the item's icon stays empty, and the entry for the head remains with set -1.
    const MRVITEM& b = Read("replace head icon pic.t");
    EXPECT_TRUE(m_log.Contains("unrecognized token 'icon'"));
    EXPECT_TRUE(b.icon.IsEmpty());
    ASSERT_EQ(b.replacements.GetCount(), 1u);
    EXPECT_EQ(b.replacements[0].set, -1);
}

// Skill names are matched without case, so STRIKE and strike give the same skill. Names that can't
// be found are logged one by one, and reading goes on to the next keyword.
TEST_F(ItemReader, NamesOfSkillsEffectsAndTargets)
{
    const MRVITEM& item = Read("add_skill STRIKE require_skill strike game_effect HealNow target ally");
    EXPECT_EQ(item.add_skill, m_skills.FindSkill("strike"));
    EXPECT_EQ(item.require_skill, m_skills.FindSkill("strike"));
    EXPECT_EQ(item.game_effect, m_effects.FindProfile("HealNow"));
    EXPECT_STREQ(item.GetTargetName(), "ItTarAlly");
    EXPECT_FALSE(m_log.HasErrorOrWarning());
    const MRVITEM& bad = Read("add_skill a require_skill b game_effect c target friend");
    EXPECT_TRUE(m_log.Contains("unknown skill : 'a'"));
    EXPECT_TRUE(m_log.Contains("unknown require skill : 'b'"));
    EXPECT_TRUE(m_log.Contains("unknown effect : 'c'"));
    EXPECT_TRUE(m_log.Contains("wrong item target : 'friend'"));
    // A wrong target leaves 0, the same value an empty target word gives, and its name is the
    // empty string.
    EXPECT_EQ(bad.target, 0);
    EXPECT_STREQ(bad.GetTargetName(), "");
}

// The check depends on the item class as well as the effect. A potion may carry an effect that
// lasts days or has no duration, but not one counted in turns; a rune may carry the same turn
// effect. The error names the file and line of the item.
TEST_F(ItemReader, PotionEffectsMustNotCountTurns)
{
    Read("class potion game_effect PoisonTurns");
    EXPECT_TRUE(m_log.Contains("test.item(1) : effect 'PoisonTurns' can't use in item, duration is wrong"));
    m_log.Clear();
    Read("class potion game_effect BlessDays");
    Read("class rune game_effect PoisonTurns");
    EXPECT_FALSE(m_log.HasErrorOrWarning()) << m_log.Text();
    // Whether an item can resurrect follows from the effect it names: Rise has a resurrect value,
    // HealNow hasn't.
    EXPECT_TRUE(Read("class potion game_effect Rise").CanResurrect());
    EXPECT_FALSE(Read("class potion game_effect HealNow").CanResurrect());
}

// Unit stats can be written straight into an item profile and land in three separate arrays: plain
// stats, modifiers and flags.
TEST_F(ItemReader, StatsFollowTheBannerKeywords)
{
    const MRVITEM& item = Read("str 2 res_blunt 4 discount_mod 30 shops_disabled");
    EXPECT_EQ(item.stats.stats[MRV_STAT_STR], 2);
    EXPECT_EQ(item.stats.stats[MRV_STAT_RES_BLUNT], 4);
    EXPECT_EQ(item.stats.mods[MRV_MOD_DISCOUNT], 30);
    EXPECT_EQ(item.stats.flags[MRV_FLAG_SHOPS_DISABLED], 1);
    // Keyword ids depend on the order of registration. The banner words end at 84 with
    // block_units_voices, so the stat words start at 85 with str. A keyword inserted in between
    // would shift every stat after it.
    ZP_PARSER parser;
    RegisterItemKeywords(parser);
    EXPECT_EQ(parser.GetKeyword(uint32_t(parser.FindKeyword("banner_scene"))).id, 77);
    EXPECT_EQ(parser.GetKeyword(uint32_t(parser.FindKeyword("block_units_voices"))).id, 84);
    EXPECT_EQ(parser.GetKeyword(uint32_t(parser.FindKeyword("str"))).id, 85);
}

TEST_F(ItemReader, BannerBlocks)
{
    const MRVITEM& item = Read("class banner banner_profile { banner_scene b.scene fxcast cast.scene "
                               "start_action \"owner\" \"HealNow\" turn_action \"teleport\" \"tp.scene\" "
                               "turn_action \"field_center\" \"BlessDays\" \"fx.scene\" "
                               "turn_action \"summon_wall\" \"wall_unit\" \"w.scene\" "
                               "turn_action \"sideways\" \"Nowhere\" start_action owner \"HealNow\" "
                               "block_inventory block_units_voices } level 4");
    // Asserted because the banner is dereferenced on the next line.
    ASSERT_TRUE(item.banner);
    const BannerDesc& b = *item.banner;
    EXPECT_EQ(b.banner_scene, "b.scene");
    EXPECT_EQ(b.fxcast, "cast.scene");
    // Six actions are written and five kept. The last one has its target without quotes, which
    // fails as "Error parse action" and is dropped, but the block goes on with its flags.
    ASSERT_EQ(b.actions.GetCount(), 5u);
    EXPECT_EQ(b.actions[0].start, 1);
    EXPECT_EQ(b.actions[0].target, BANNER_TARGET_OWNER);
    EXPECT_EQ(b.actions[1].target, BANNER_TARGET_TELEPORT);
    // What the strings mean depends on the target. A teleport has no effect, so its first string
    // is the parameter; field_center takes an effect and then a scene; summon_wall stores the name
    // of a unit in the effect field.
    EXPECT_EQ(b.actions[1].parameter, "tp.scene");
    EXPECT_TRUE(b.actions[1].effect.IsEmpty());
    EXPECT_EQ(b.actions[2].parameter, "fx.scene");
    EXPECT_EQ(b.actions[3].effect, "wall_unit");
    // An unknown target is logged but its action is kept, marked as unknown. Its effect name is
    // still checked, so Nowhere is reported too.
    EXPECT_EQ(b.actions[4].target, BANNER_TARGET_UNKNOWN);
    EXPECT_TRUE(b.block_inventory && b.block_units_voices);
    EXPECT_FALSE(b.block_enemy_banner || b.block_active_skills);
    // Shows that the closing brace really ends the block: level after it is read as an item
    // keyword again.
    EXPECT_EQ(item.level, 4);
    EXPECT_TRUE(m_log.Contains("Unknown target sideways"));
    EXPECT_TRUE(m_log.Contains("unknown effect : 'Nowhere'"));
    // The wall's name belongs to a unit profile, so it must not be looked up among the effects.
    EXPECT_FALSE(m_log.Contains("unknown effect : 'wall_unit'"));
    EXPECT_EQ(m_log.Count("Error parse action"), 1u);
    EXPECT_FALSE(m_log.Contains("error parse banner profile"));
}

// The three texts lack the opening brace, lack the closing one, or follow a good block with a
// broken one. In the last case the banner already read is given up as well, so an item has a whole
// banner or none.
TEST_F(ItemReader, BrokenBannerBlocksLeaveNoBanner)
{
    for (const char* text : {"banner_profile banner_scene b.scene", "banner_profile { banner_scene b.scene",
                             "banner_profile { } banner_profile"})
    {
        m_log.Clear();
        const MRVITEM& item = Read(text);
        EXPECT_FALSE(item.banner) << text;
        EXPECT_TRUE(m_log.Contains("error parse banner profile")) << text;
    }
}

TEST_F(ItemReader, LinkingABannerLooksUpOnlyTheEffectsItsActionsName)
{
    Read("id tp class banner banner_profile { turn_action \"teleport\" \"tp.scene\" "
         "turn_action \"summon_wall\" \"wall_unit\" \"w.scene\" start_action \"owner\" \"HealNow\" }");
    // Reading has its own messages; clearing them leaves only what LinkItems logs.
    m_log.Clear();
    m_db.LinkItems();
    // The teleport names no effect and the wall a unit profile: neither is
    // looked up, the owner's effect is described.
    EXPECT_FALSE(m_log.Contains("Effect profile '' not found"));
    EXPECT_FALSE(m_log.Contains("wall_unit"));
    // Finding the text at position 0 means the description starts with the owner's heal effect,
    // although that action comes last in the profile.
    EXPECT_EQ(std::string(m_db.FindItem("tp")->effect_desc.GetText()).find("effect_heal"), 0u);
}

// The two lookups report failure differently. Class 0 is a real class, the weapon, so an unknown
// class has to be -1, while target 0 means no target. Plurals aren't accepted for every class:
// weapons fails although rings works.
TEST(ItemDatabase, ClassAndTargetWords)
{
    EXPECT_EQ(GetItemClassId("Weapon"), 0);
    EXPECT_EQ(GetItemClassId("weapons"), -1);
    EXPECT_EQ(GetItemClassId(""), -1);
    EXPECT_EQ(GetItemTargetId("ZONE"), 3);
    EXPECT_EQ(GetItemTargetId("all"), 4);
    EXPECT_EQ(GetItemTargetId(""), 0);
    EXPECT_EQ(FindBodyPart("Legs"), 4);
    EXPECT_EQ(FindBodyPart(""), -1);
    EXPECT_STREQ(GetBodyPartName(6), "weapon");
    // One past the last body part gives an empty string rather than reading beyond the table.
    EXPECT_STREQ(GetBodyPartName(7), "");
}

// The buy price is the cost less the discount, but never below the sell price. At 100 gold and 90
// percent off the result would be 10, so it is raised to 25. A negative discount makes the item
// dearer: -50 gives 150. Fractions are cut, so an item worth 3 sells for 0.
TEST(ItemDatabase, Prices)
{
    struct Case
    {
        int32_t cost;
        int32_t discount;
        int32_t buy;
        int32_t sell;
    };
    // The last row guards against overflow: 1000000000 times 90 doesn't fit in 32 bits, so the
    // product has to be formed in a wider type before the division.
    const Case cases[] = {
        {100, 0, 100, 25}, {100, 30, 70, 25}, {100, 90, 25, 25}, {100, -50, 150, 25},
        {3, 0, 3, 0},      {3, 100, 0, 0},    {1000000000, 10, 900000000, 250000000},
    };
    for (const Case& c : cases)
    {
        MRVITEM item;
        item.gold_cost = c.cost;
        EXPECT_EQ(item.GetBuyPrice(c.discount), c.buy) << c.cost << " " << c.discount;
        EXPECT_EQ(item.GetSellPrice(), c.sell) << c.cost;
    }
    MRVSTATS buyer = MRVSTATS::Zero();
    buyer.stats[MRV_STAT_DISCOUNT] = 90;
    // The discount stat itself is capped, so 90 comes out as 75.
    EXPECT_EQ(MRVSTATS::GetDiscount(buyer), 75);
}

TEST(ItemDatabase, PriceCoefficientsComeFromTheSettings)
{
    // The coefficients are shared by the whole program, so they are saved here and put back at the
    // end. The checks in between are expectations, which don't leave the function on failure; an
    // assertion could skip the restore.
    int32_t buy = UnitRules::BuyPriceCoef;
    int32_t sell = UnitRules::SellPriceCoef;
    UnitRules::BuyPriceCoef = 150;
    UnitRules::SellPriceCoef = 50;
    MRVITEM item;
    item.gold_cost = 100;
    EXPECT_EQ(item.GetBuyPrice(0), 150);
    // At a buy coefficient of 150, 100 gold with 80 percent off makes 30. The sell price is now 50
    // and lifts it to 50, so the lower limit follows the setting too.
    EXPECT_EQ(item.GetBuyPrice(80), 50);
    UnitRules::BuyPriceCoef = buy;
    UnitRules::SellPriceCoef = sell;
}

// A database of profiles {id, type, level, story, proxy}.
class ItemPicks : public ::testing::Test
{
protected:
    void Add(const char* id, int32_t type, int32_t level, bool story = false, bool proxy = false)
    {
        // The profile is handed over to the database through AddItem and isn't deleted here.
        auto* item = new MRVITEM;
        item->id = id;
        item->type = type;
        item->level = level;
        item->story = story;
        item->proxy = proxy;
        m_db.AddItem(item);
    }
    // How often each id comes out of many seeded draws.
    template <class Draw>
    std::map<std::string, int> Histogram(Draw draw, int runs = 400)
    {
        std::map<std::string, int> counts;
        // Every histogram starts from the same seed. Two calls that make the same choices from the
        // same lists therefore give equal maps, and tests compare whole histograms on that basis.
        crt_srand(12345);
        for (int i = 0; i < runs; ++i)
            ++counts[draw()];
        return counts;
    }
    CDynamicArray<int32_t> Types(std::initializer_list<int32_t> types)
    {
        CDynamicArray<int32_t> out;
        for (int32_t t : types)
            out.Add(t);
        return out;
    }
    std::string Pick(std::initializer_list<int32_t> types, int32_t level, const CDynamicArray<CString>* excluded)
    {
        const MRVITEM* item = m_db.PickRandomItems(Types(types), level, excluded);
        // A pick that finds nothing comes back as null and is counted under "none", so empty
        // results can stand in the expected maps like any id.
        return item ? item->id.GetText() : "none";
    }

    gmMRVItemDatabase m_db;
};

// A proxy stands for a random real item of its type. Level 0 sets no level limit: any_weapon gives
// sword (level 1) and axe (level 2), while l2_weapon can give only axe. The story item relic and
// the other proxies are left out.
TEST_F(ItemPicks, ProxiesResolveAmongRealItemsOfTheirType)
{
    Add("any_weapon", 0, 0, false, true);
    Add("l2_weapon", 0, 2, false, true);
    Add("lonely_ring", 5, 0, false, true);
    Add("sword", 0, 1);
    Add("axe", 0, 2);
    Add("relic", 0, 2, true);
    Add("ring_proxy_target", 5, 0, false, true);
    auto all = Histogram([this] {
        bool replaced = false;
        std::string id = m_db.ResolveProxy("ANY_WEAPON", replaced).GetText();
        EXPECT_TRUE(replaced);
        return id;
    });
    EXPECT_EQ(all.size(), 2u);
    // Two candidates share 400 draws, so about 200 each are expected; 100 is a loose bound that
    // only catches a lopsided choice.
    EXPECT_GT(all["sword"], 100);
    EXPECT_GT(all["axe"], 100);
    auto level2 = Histogram([this] {
        bool replaced = false;
        return std::string(m_db.ResolveProxy("l2_weapon", replaced).GetText());
    });
    EXPECT_EQ(level2, (std::map<std::string, int>{{"axe", 400}}));
    // Starts as true so that the next check proves the call writes false and doesn't just leave
    // the flag alone.
    bool replaced = true;
    // The only other ring is a proxy itself, and proxies don't resolve to proxies, so the result
    // is empty. Ids that aren't proxies, known or not, come back unchanged.
    EXPECT_EQ(m_db.ResolveProxy("lonely_ring", replaced), "");
    EXPECT_FALSE(replaced);
    EXPECT_EQ(m_db.ResolveProxy("sword", replaced), "sword");
    EXPECT_FALSE(replaced);
    EXPECT_EQ(m_db.ResolveProxy("unknown", replaced), "unknown");
}

// A pick takes the items of the asked level and goes down until some are found. Rings at level 3
// lead to the ring of level 1, at level 0 to nothing, and level -1 accepts any level.
TEST_F(ItemPicks, PicksFollowTheLevelsExclusionsAndStoryRule)
{
    Add("relic", 0, 3, true);
    Add("sword", 0, 3);
    Add("axe", 0, 3);
    Add("ring", 5, 1);
    Add("mail", 1, 2);
    CDynamicArray<CString> both;
    both.Add(CString("sword"));
    both.Add(CString("axe"));
    CDynamicArray<CString> sword;
    sword.Add(CString("sword"));
    struct Case
    {
        std::initializer_list<int32_t> types;
        int32_t level;
        const CDynamicArray<CString>* excluded;
        std::map<std::string, int> expected;
    };
    // With types 5 and 1 at level 2, only mail is taken: the ring would also fit by type, but
    // level 2 already has a match and the descent stops there. In the first row relic is a story
    // item and sword is excluded, which leaves axe.
    const Case cases[] = {
        {{0}, 3, &sword, {{"axe", 400}}},
        {{5, 1}, 2, nullptr, {{"mail", 400}}},
        {{5}, 3, nullptr, {{"ring", 400}}},
        {{5}, 0, nullptr, {{"none", 400}}},
        {{8}, -1, nullptr, {{"none", 400}}},
        {{1}, -1, nullptr, {{"mail", 400}}},
    };
    for (const Case& c : cases)
    {
        auto counts = Histogram([&] { return Pick(c.types, c.level, c.excluded); });
        EXPECT_EQ(counts, c.expected) << c.level;
    }
    // Level 5 has nothing: the same draws as level 3.
    auto five = Histogram([&] { return Pick({0}, 5, nullptr); });
    EXPECT_EQ(five, Histogram([&] { return Pick({0}, 3, nullptr); }));
    EXPECT_EQ(five.size(), 2u);
    // Exclusions that leave nothing are dropped: both ids come out again.
    auto dropped = Histogram([&] { return Pick({0}, 3, &both); });
    EXPECT_EQ(dropped.size(), 2u);
    // Dropping the exclusions doesn't relax the story rule, so relic still never appears.
    EXPECT_EQ(dropped.count("relic"), 0u);
}

// Going down one level at a time from 2000000000 would take about two billion steps for each of
// 400 draws. Equal histograms also need the descent to leave the random stream alone, or the draws
// after it would differ from those at level 7.
TEST_F(ItemPicks, AHugeLevelGivesTheSamePicksAsTheHighestLevelBelowIt)
{
    Add("sword", 0, 3);
    Add("axe", 0, 7);
    Add("mace", 0, 7);
    Add("club", 0, 1);
    for (int32_t level : {2000000000, INT32_MAX, 8, 100})
    {
        auto huge = Histogram([&] { return Pick({0}, level, nullptr); });
        auto seven = Histogram([&] { return Pick({0}, 7, nullptr); });
        EXPECT_EQ(huge, seven) << level;
    }
    // Between levels the descent lands on the next level some profile has.
    EXPECT_EQ(Histogram([&] { return Pick({0}, 6, nullptr); }), (std::map<std::string, int>{{"sword", 400}}));
    CDynamicArray<CString> axe;
    axe.Add(CString("axe"));
    // The exclusions go at the first level that gives nothing, so a request
    // above every level picks among all of the highest ones.
    auto excluded = Histogram([&] { return Pick({0}, 2000000000, &axe); });
    EXPECT_EQ(excluded.size(), 2u);
    // Asked for level 7 itself, the first try already finds mace, so nothing has to be dropped and
    // axe stays excluded.
    EXPECT_EQ(Histogram([&] { return Pick({0}, 7, &axe); }), (std::map<std::string, int>{{"mace", 400}}));
}

TEST_F(ItemPicks, LevelListsCreatedFlagsAndLookups)
{
    Add("a", 0, 2);
    Add("b", 1, 1);
    Add("c", 2, 2);
    CDynamicArray<const MRVITEM*> level2;
    // The list starts with a stray entry to show that GetItemsOfLevel replaces its contents: a and
    // c are level 2, so two entries with c second means the null is gone.
    level2.Add(nullptr);
    m_db.GetItemsOfLevel(2, level2);
    ASSERT_EQ(level2.GetCount(), 2u);
    EXPECT_EQ(level2[1]->id, "c");
    EXPECT_EQ(m_db.IndexOf("C"), 2);
    EXPECT_EQ(m_db.IndexOf("d"), -1);
    // Three profiles have indexes 0 to 2. An index beyond that gives null from both accessors
    // instead of reading past the end.
    EXPECT_EQ(m_db.ItemAt(3), nullptr);
    // This accessor returns the profile and sets its created flag in one step; ResetCreated clears
    // it again.
    EXPECT_TRUE(m_db.ItemAtMarkCreated(1)->created);
    EXPECT_EQ(m_db.ItemAtMarkCreated(9), nullptr);
    m_db.ResetCreated();
    EXPECT_FALSE(m_db.ItemAt(1)->created);
}

// LinkItems builds a description in one of three ways: from the item's own stats and class, from
// its effectdesc template, or from the effect it names. The results show text keys such as
// item_str, one per line.
TEST(ItemDatabase, LinkingBuildsDescriptions)
{
    gmMRVEffectManager effects;
    TempDir folder;
    folder.Write("e/heal.effect", "effect HealNow { heal 10 }");
    effects.ReadProfiles((folder.Path() + "/e").c_str());
    gmMRVSkillDatabase skills;
    skills.AddSkill("strike");
    gmMRVItemDatabase db;
    db.SetServices(&effects, &skills);
    auto add = [&db](const char* text) {
        // Static, so the texts outlive each call of the lambda, and the parser is given a pointer
        // into the stored copy.
        static std::vector<std::string> texts;
        texts.emplace_back(text);
        ZP_PARSER parser;
        RegisterItemKeywords(parser);
        parser.SetText(texts.back().c_str(), int32_t(texts.back().size()), CString("x.item"));
        ReadItemStatements(db, parser);
    };
    add("id a str 2 hp 5 add_skill strike class gem");
    add("id b effectdesc \"+$(str) for $(cost), $(add_skill) $(add_skill_uses) $(usage_cost)\" str 3 gold_cost 40");
    add("id c game_effect HealNow");
    db.LinkItems();
    EXPECT_EQ(std::string(db.FindItem("a")->effect_desc.GetText()), "item_str\nitem_hp\nitem_add_skill\nitem_gem");
    // Placeholders are filled from the item: str gives 3 and cost 40. This item has no add_skill,
    // so its name is shown as (unknown) and its uses as -1, and the usage cost is 0.
    EXPECT_EQ(std::string(db.FindItem("b")->effect_desc.GetText()), "+3 for 40, (unknown) -1 0");
    EXPECT_EQ(std::string(db.FindItem("c")->effect_desc.GetText()), "effect_heal");
}

} // namespace
