// Spells, resources, rewards and map objects, and the profile databases
// loaded together in the game core's order.
#include "base/crt_rand.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVRewardDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Effects with a day, a turn and an instant duration.
void WriteEffects(const TempDir& folder)
{
    // The three durations matter to the spells: an effect counted in days is accepted there, one
    // counted in turns is complained about. The Loot effect names one item that later exists and
    // one that never does.
    folder.Write("effects/days.effect", "effect ThreeDays { duration_days 3 str 1 }");
    folder.Write("effects/turns.effect", "effect ThreeTurns { duration_turns 3 str 1 }");
    folder.Write("effects/learn.effect", "effect Learn { add_skill strike }");
    folder.Write("effects/loot.effect", "effect Loot { resource_item sword resource_item missing_item }");
}

TEST(Spells, ReadingAndPrices)
{
    TempDir folder;
    WriteEffects(folder);
    // The second id replaces the first, so this spell is found as "two" and not as "one". A cost
    // takes two numbers split by a comma or a semicolon, and a name with a space needs quotes.
    folder.Write("spells/a.spell", "id one id two level 2 target zone heal 15 cost_spell gold 100, 60\n"
                                   "cost_spell \"life mana\" 7 ; 1 rune_cost stone, 40 cost_spell glitter 5, 5\n"
                                   "game_effect ThreeTurns curse fire");
    folder.Write("spells/b.spell", "id other target nobody summon imp game_effect ThreeDays desc \"$(str) a\"");
    LogCapture log;
    gmMRVEffectManager effects;
    // The effects are read first because a spell looks up its effect by name while it is being
    // loaded and keeps a pointer to it.
    effects.ReadProfiles((folder.Path() + "/effects").c_str());
    gmMRVSpellDatabase db;
    ASSERT_TRUE(db.Load(&effects, (folder.Path() + "/spells").c_str()));
    ASSERT_EQ(db.GetCount(), 2u);
    const MRVSPELL* a = db.FindSpell("TWO");
    ASSERT_TRUE(a);
    EXPECT_EQ(db.FindSpell("one"), nullptr);
    EXPECT_EQ(db.FindSpell(nullptr), nullptr);
    EXPECT_EQ(a->target, 3);
    EXPECT_EQ(a->kind, 1);
    EXPECT_EQ(a->heal, 15);
    // The first number of cost_spell goes to row 1 and the second to row 0, while rune_cost fills
    // row 2. So "gold 100, 60" gives 100 in row 1 and 60 in row 0.
    EXPECT_EQ(a->costs[1][MRV_RESOURCE_GOLD], 100);
    EXPECT_EQ(a->costs[0][MRV_RESOURCE_GOLD], 60);
    EXPECT_EQ(a->costs[1][MRV_RESOURCE_LIFE_MANA], 7);
    EXPECT_EQ(a->costs[0][MRV_RESOURCE_LIFE_MANA], 1);
    EXPECT_EQ(a->costs[2][MRV_RESOURCE_STONE], 40);
    EXPECT_TRUE(log.Contains("wrong resource name: 'glitter'"));
    EXPECT_TRUE(log.Contains("a.spell(3) : effect 'ThreeTurns' can't use in spell, duration is wrong"));
    // The wrong duration is logged but does not reject the effect: the spell still points to it.
    EXPECT_EQ(a->game_effect, effects.FindProfile("ThreeTurns"));
    const MRVSPELL* b = db.FindSpell("other");
    EXPECT_EQ(b->target, 0);
    EXPECT_EQ(b->kind, 4);
    EXPECT_EQ(b->summon, "imp");
    EXPECT_FALSE(log.Contains("'ThreeDays' can't use"));
    // Linking fills in the description, so it has to come before the text is read. The effect
    // ThreeDays has str 1, which turns "$(str) a" into "1 a".
    db.LinkSpells();
    EXPECT_EQ(std::string(b->desc.GetText()), "1 a");

    struct Case
    {
        int32_t resource;
        int32_t kind;
        bool full;
        int32_t cost;
    };
    MRVSPELL spell;
    spell.costs[1][0] = 100;
    spell.costs[0][0] = 60;
    spell.costs[0][1] = 7;
    spell.costs[0][2] = 1;
    spell.costs[2][0] = 33;
    // The reduced prices fit 70 percent rounded up to a multiple of five: 100 gives 70, 60 gives
    // 42 and then 45, and 1 gives 5. Row 2 is not reduced, so 33 stays 33. A resource or kind out
    // of range costs 0.
    const Case cases[] = {
        {0, 1, false, 70}, {0, 0, false, 45}, {0, 1, true, 100}, {1, 0, false, 5}, {2, 0, false, 5},
        {3, 0, false, 0},  {0, 2, false, 33}, {8, 1, true, 0},   {0, 3, true, 0},  {-1, 0, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MRVSPELLCOST::Get(c.resource, spell, c.kind, c.full), c.cost)
            << c.resource << " " << c.kind << " " << c.full;
}

TEST(Spells, AnEmptyFolderLoadsNothing)
{
    TempDir folder;
    gmMRVSpellDatabase db;
    EXPECT_FALSE(db.Load(nullptr, folder.Path().c_str()));
    EXPECT_FALSE(db.IsLoaded());
}

TEST(Resources, NamesAndDisplayNames)
{
    struct Case
    {
        const char* word;
        int32_t id;
    };
    // Case is ignored, and a space and an underscore count as the same character. Nothing is
    // trimmed, so "gold " with its trailing space is unknown, and so is "mana" without a kind.
    const Case cases[] = {{"gold", 0},          {"", 0},           {"life mana", 3}, {"LIFE_MANA", 3},
                          {"runstone_mana", 6}, {"death mana", 7}, {"mana", -1},     {"gold ", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GetResourceIdByName(c.word), c.id) << "'" << c.word << "'";
    EXPECT_STREQ(GetResourceName(4), "infernal_mana");
    // The ids run from 0 to 7, so 8 is the first one past the end and has no name.
    EXPECT_EQ(GetResourceName(8), nullptr);
    EXPECT_EQ(GetResourceInfo(2)->icon, nullptr);
    EXPECT_STREQ(GetResourceInfo(6)->tipTextId, "tips_mrune");
}

class Rewards : public ::testing::Test
{
protected:
    // Installed before each test because reward texts name items, and the parser checks those
    // names against the global database.
    void SetUp() override { m_use = std::make_unique<ScopedGlobal<gmMRVItemDatabase>>(g_itemDatabase, &m_items); }
    void AddItem(const char* id, int32_t type, int32_t level, bool proxy = false)
    {
        // The item is handed over as a raw pointer and never deleted in this class.
        auto* item = new MRVITEM;
        item->id = id;
        item->type = type;
        item->level = level;
        item->proxy = proxy;
        m_items.AddItem(item);
    }
    MRVREWARD Parse(const char* text)
    {
        MRVREWARD reward;
        ParseInlineReward(text, reward);
        return reward;
    }

    LogCapture m_log;
    gmMRVItemDatabase m_items;
    // Declared after the database so that it is destroyed first and the global never points to a
    // database that is gone.
    std::unique_ptr<ScopedGlobal<gmMRVItemDatabase>> m_use;
};

TEST_F(Rewards, Grammar)
{
    // The item must exist before the text is parsed, because an unknown name is logged and dropped
    // while reading.
    AddItem("sword", 0, 1);
    MRVREWARD r = Parse("id chest reward gold 100-250 stone 300-200 mira 5 life_mana 2 - 9, resource 50 : mana 1-3 "
                        "\"sword\" \"nothing\" item ring 2 item wand 3; reward death_mana 4 item book 1 gold");
    EXPECT_EQ(r.id, "chest");
    ASSERT_EQ(r.entries.GetCount(), 2u);
    const MRVREWARDENTRY& e = r.entries[0];
    EXPECT_EQ(e.resources[0].min, 100);
    EXPECT_EQ(e.resources[0].max, 250);
    EXPECT_EQ(e.resources[1].min, 300);
    // A range written backwards does not swap its ends. For "300-200" the lower end stays 300 and
    // the upper one is raised to it, so the roll is fixed at 300.
    EXPECT_EQ(e.resources[1].max, 300);
    EXPECT_EQ(e.resources[2].max, 5);
    EXPECT_EQ(e.resources[3].min, 2);
    EXPECT_EQ(e.resources[3].max, 9);
    EXPECT_EQ(e.any_resource.min, 50);
    EXPECT_EQ(e.any_mana.max, 3);
    // Four items are written in this entry and two are kept. "nothing" is not in the database and
    // "wand" is not a class; each is logged and reading goes on behind it.
    ASSERT_EQ(e.items.GetCount(), 2u);
    EXPECT_EQ(e.items[0].item_id, "sword");
    // An item given by name has no class to choose from, which is marked by -1. One given by class
    // has the class number and a level instead.
    EXPECT_EQ(e.items[0].itemClass, -1);
    EXPECT_EQ(e.items[1].itemClass, 5);
    EXPECT_EQ(e.items[1].level, 2);
    EXPECT_TRUE(m_log.Contains("unknown item : 'nothing'"));
    EXPECT_TRUE(m_log.Contains("invalid item class : 'wand'"));
    EXPECT_EQ(r.entries[1].resources[MRV_RESOURCE_DEATH_MANA].min, 4);
    EXPECT_EQ(r.entries[1].items[0].itemClass, 6);
}

TEST_F(Rewards, StatementsOutsideAnEntryAreSyntaxErrors)
{
    MRVREWARD r = Parse("gold 10-20 reward stone 1; mira 3");
    // Each stray token counts as one error. "gold 10-20" stands before the first entry and gives
    // four: the word, two numbers and the dash. "mira 3" comes after the semicolon that closed the
    // entry and gives two.
    EXPECT_EQ(m_log.Count("syntax error"), 4u + 2u);
    ASSERT_EQ(r.entries.GetCount(), 1u);
    EXPECT_EQ(r.entries[0].resources[0].max, 0);
    EXPECT_EQ(r.entries[0].resources[2].max, 0);
    EXPECT_EQ(r.entries[0].resources[1].max, 1);
}

TEST_F(Rewards, RollsUnderASeededGenerator)
{
    // A reward without any entry has nothing to roll, which Roll reports as false.
    EXPECT_FALSE(Parse("id empty").Roll(*std::make_unique<MRVREWARDRESULT>()));
    MRVREWARD fixed = Parse("reward gold 10-10 stone 0-0 mana 3");
    MRVREWARD either = Parse("reward resource 50");
    MRVREWARD span = Parse("reward gold 1-6");
    // A fixed seed makes the counts below the same in each run, so the statistical limits cannot
    // fail by chance from one run to the next.
    crt_srand(99);
    std::map<int, int> goldOrStone;
    std::map<int, int> faces;
    int manaSeen[8] = {};
    for (int i = 0; i < 2000; ++i)
    {
        MRVREWARDRESULT a;
        ASSERT_TRUE(fixed.Roll(a));
        EXPECT_EQ(a.resources[0], 10);
        EXPECT_EQ(a.resources[1], 0);
        int mana = 0;
        // Indexes 3 to 7 are the mana kinds. The three units may fall on any of them, so the sum
        // is checked and the spread is counted apart from it.
        for (int r = 3; r < 8; ++r)
        {
            mana += a.resources[r];
            manaSeen[r] += a.resources[r] ? 1 : 0;
        }
        EXPECT_EQ(mana, 3);
        MRVREWARDRESULT b;
        either.Roll(b);
        EXPECT_EQ(b.resources[0] + b.resources[1], 50);
        // The key is the amount of gold. Since gold and stone always add up to 50, a key of 50
        // means gold got the whole amount and a key of 0 means stone did.
        ++goldOrStone[b.resources[0]];
        MRVREWARDRESULT c;
        span.Roll(c);
        ++faces[c.resources[0]];
    }
    // An even choice gives about 1000 of 2000 rolls, with a standard deviation near 22. A margin
    // of 150 is wide enough for any fair generator and still shows a lopsided one.
    EXPECT_NEAR(goldOrStone[50], 1000, 150);
    // Both ends of a range can be rolled: "1-6" gives six different amounts, with 1 the smallest
    // and 6 the largest.
    EXPECT_EQ(faces.size(), 6u);
    EXPECT_EQ(faces.begin()->first, 1);
    EXPECT_EQ(faces.rbegin()->first, 6);
    for (int r = 3; r < 8; ++r)
        EXPECT_GT(manaSeen[r], 250) << r;
}

TEST_F(Rewards, GeneratedItemsDifferWhileTheDatabaseAllows)
{
    AddItem("sword", 0, 2);
    AddItem("axe", 0, 2);
    AddItem("mail", 1, 1);
    AddItem("any_weapon", 0, 0, true);
    // Three weapons are asked for but just two of level 2 exist. The first two must therefore
    // differ, while the third has to repeat one of them and is not compared.
    MRVREWARD two = Parse("reward item weapon 2 item weapon 2 item weapon 2");
    // One body item of level 1 exists, so it is given twice. No ring exists, so that request
    // yields nothing: four requests give three items.
    MRVREWARD lonely = Parse("reward item body 1 item body 1 item ring 1 \"any_weapon\"");
    crt_srand(7);
    for (int i = 0; i < 50; ++i)
    {
        MRVREWARDRESULT r;
        two.Roll(r);
        ASSERT_EQ(r.item_ids.GetCount(), 3u);
        EXPECT_NE(r.item_ids[0], r.item_ids[1]);
        MRVREWARDRESULT l;
        // The log is emptied before each roll, so the message about the ring has to appear in that
        // roll and cannot be left over from an earlier one.
        m_log.Clear();
        lonely.Roll(l);
        ASSERT_EQ(l.item_ids.GetCount(), 3u);
        EXPECT_EQ(l.item_ids[0], "mail");
        EXPECT_EQ(l.item_ids[1], "mail");
        // The item added as a proxy never appears in a result itself; the roll puts one of the
        // real weapons in its place.
        EXPECT_TRUE(l.item_ids[2] == "sword" || l.item_ids[2] == "axe");
        EXPECT_TRUE(m_log.Contains("can't generate item with class 'ring' and level 1"));
    }
}

TEST_F(Rewards, DatabaseReadsOneRewardPerFile)
{
    TempDir folder;
    folder.Write("a.reward", "id First reward gold 5");
    folder.Write("b.reward", "id second reward gold 6 } reward gold 7");
    gmMRVRewardDatabase db;
    db.Load(folder.Path().c_str());
    ASSERT_EQ(db.GetCount(), 2u);
    EXPECT_EQ(db.Find("first")->entries.GetCount(), 1u);
    // "}" ends the reward.
    EXPECT_EQ(db.Find("SECOND")->entries.GetCount(), 1u);
    EXPECT_EQ(db.Find("third"), nullptr);
}

TEST(MapObjects, ProfilesAndTheirBlocks)
{
    TempDir folder;
    // The block after action_class is kept as raw text up to its matching brace, so the braces of
    // "guards" inside it do not end it. Reading then goes on with respawn.
    folder.Write("a.mobj", "id cave action_class dungeon { guards { imp 2 } reward gold 5; } respawn 4\n"
                           "interact_type visit interact_type fight interact_type loot heap_resource gold 500");
    folder.Write("b.mobj", "id plain name Plain action_class shop msg hello heap_resource glitter 20 slots 2, 5");
    folder.Write("c.mobj", "name nothing_else");
    LogCapture log;
    gmMRVMapObjectDatabase db;
    gmMRVMapObjectDatabase::Load(folder.Path().c_str(), db);
    EXPECT_TRUE(db.IsLoaded());
    ASSERT_EQ(db.GetCount(), 3u);
    const MRVMAPOBJECTPROFILE* cave = db.Find("CAVE");
    ASSERT_TRUE(cave);
    EXPECT_EQ(cave->action_class, "dungeon");
    EXPECT_EQ(std::string(cave->action_class_desc.GetText()), " guards { imp 2 } reward gold 5; ");
    EXPECT_EQ(cave->respawn, 4);
    // A repeated interact_type adds to a list and keeps the order, unlike the id of a spell, where
    // the last one wins.
    ASSERT_EQ(cave->interact_type.GetCount(), 3u);
    EXPECT_EQ(cave->interact_type[2], "loot");
    EXPECT_EQ(cave->heap_resource, 0);
    EXPECT_EQ(cave->heap_amount, 500);
    const MRVMAPOBJECTPROFILE* plain = db.Find("plain");
    EXPECT_TRUE(plain->action_class_desc.IsEmpty());
    EXPECT_EQ(plain->msg, "hello");
    // The unknown resource name gives -1, but its amount is still stored. No message is logged for
    // it, as the check for a clean log further down shows.
    EXPECT_EQ(plain->heap_resource, -1);
    EXPECT_EQ(plain->heap_amount, 20);
    EXPECT_EQ(plain->slots[1], 5);
    // This profile has no id, so it is fetched by position. It shows the defaults: class "object",
    // respawn -1 and one item.
    const MRVMAPOBJECTPROFILE* other = db.GetProfile(2);
    EXPECT_EQ(other->action_class, "object");
    EXPECT_EQ(other->respawn, -1);
    EXPECT_EQ(other->item_num, 1);
    EXPECT_EQ(db.Find(""), nullptr);
    EXPECT_EQ(db.Find(nullptr), nullptr);
    // This has to stand before the two failing reads below, since both of them write to the same
    // log.
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
    EXPECT_FALSE(gmMRVMapObjectDatabase::ReadProfiles(nullptr, db, *std::make_unique<ZP_PARSER>()));
    EXPECT_TRUE(log.Contains("invalid map object configuration file name: null"));
    ZP_PARSER parser;
    EXPECT_FALSE(gmMRVMapObjectDatabase::ReadProfiles((folder.Path() + "/none.mobj").c_str(), db, parser));
    EXPECT_TRUE(log.Contains("map object configuration file not found: "));
    EXPECT_EQ(db.GetCount(), 3u);
}

TEST(MapObjects, AnUnclosedBlockRunsToTheEnd)
{
    std::string text = "id x action_class shop { items \"a\"";
    ZP_PARSER parser;
    // The parser is driven by hand here, so the keywords are registered before it is given any
    // text.
    gmMRVMapObjectDatabase::RegisterKeywords(parser);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("x.mobj"));
    gmMRVMapObjectDatabase db;
    db.ReadStatements(parser);
    // The end of the text closes the block in place of the brace, and what was read up to there is
    // kept.
    EXPECT_EQ(std::string(db.GetProfile(0)->action_class_desc.GetText()), " items \"a\"");
}

// The core's order: effects, skills, spells, items, links, rewards, then the
// effects' item names; the names cross between the kinds.
TEST(GameData, CoreLoadOrderResolvesCrossReferences)
{
    TempDir folder;
    WriteEffects(folder);
    folder.Write("skills/a.skill", "skill strike battle game_effect ThreeDays");
    folder.Write("skills/b.grid", "grid g unit_skill strike 0 1 0 0");
    folder.Write("spells/a.spell", "id bolt rune rune_of_bolt game_effect ThreeDays");
    folder.Write("items/sword.item", "id sword class weapon add_skill strike require_skill strike");
    folder.Write("items/rune.item", "id rune_of_bolt class rune game_effect ThreeTurns");
    folder.Write("rewards/a.reward", "id r reward \"sword\" item rune 0");
    LogCapture log;
    // Declared before the other databases and so destroyed after them, because skills and spells
    // keep pointers into it.
    gmMRVEffectManager effects;
    effects.ReadProfiles((folder.Path() + "/effects").c_str());
    gmMRVSkillDatabase skills;
    ScopedGlobal<gmMRVSkillDatabase> useSkills(g_skillDatabase, &skills);
    gmMRVItemDatabase items;
    ScopedGlobal<gmMRVItemDatabase> useItems(g_itemDatabase, &items);
    gmMRVSpellDatabase spells;
    gmMRVRewardDatabase rewards;
    // Each load looks up names in what came before: skills and spells need the effects, and items
    // need the effects and the skills. Another order would leave names that cannot be found yet.
    skills.Load(&effects, (folder.Path() + "/skills").c_str());
    spells.Load(&effects, (folder.Path() + "/spells").c_str());
    items.Load(&effects, &skills, (folder.Path() + "/items").c_str());
    effects.BuildDescriptions();
    spells.LinkSpells();
    items.LinkItems();
    // Rewards come after the items because the item name "sword" is checked while the file is
    // read.
    rewards.Load((folder.Path() + "/rewards").c_str());
    // Earlier steps may log messages of their own, such as the complaint about a duration.
    // Clearing here makes the count at the end cover the item names alone.
    log.Clear();
    effects.ResolveItems(items);

    // The effect named its skill before any skill had been loaded, so this pointer can only have
    // been filled in by a later step.
    EXPECT_EQ(effects.FindProfile("Learn")->skill, skills.FindSkill("strike"));
    EXPECT_EQ(skills.FindSkill("strike")->game_effect, effects.FindProfile("ThreeDays"));
    EXPECT_EQ(skills.FindGrid("g")->cells[0].skill, skills.FindSkill("strike"));
    EXPECT_EQ(items.FindItem("sword")->add_skill, skills.FindSkill("strike"));
    EXPECT_EQ(items.FindItem(spells.FindSpell("bolt")->rune.GetText())->type, MRV_ITEM_RUNE);
    const MRVREWARD* reward = rewards.Find("r");
    ASSERT_TRUE(reward);
    ASSERT_EQ(reward->entries[0].items.GetCount(), 2u);
    EXPECT_EQ(reward->entries[0].items[0].item_id, "sword");
    EXPECT_TRUE(log.Contains("effect 'Loot' : unknown item : 'missing_item'"));
    EXPECT_FALSE(log.Contains("unknown item : 'sword'"));
    // Loot names two items, of which "sword" is found and "missing_item" is not, so resolving
    // leaves exactly one warning.
    EXPECT_EQ(log.Count("[WW]"), 1u) << log.Text();
}

} // namespace
