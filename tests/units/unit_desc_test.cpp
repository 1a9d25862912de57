// Unit descriptions: the reader's rules, land guardians, level caps, lookups
// and the stat-growth schemes.
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Reads one text as a description into the database.
const MRVUNITDESC* ReadText(gmMRVUnitDescDatabase& db, const TempDir& folder, const std::string& text,
                            const std::string& name = "unit.char")
{
    // With the default name a shared folder has its file overwritten by each call. That is
    // harmless to earlier results because the text has already been parsed by then.
    std::string path = folder.Write(name, text);
    ZP_PARSER parser(true);
    // The keywords and the line mode belong to the parser and must be set before reading. Each
    // call uses a new parser, so nothing carries over from the text before.
    RegisterUnitDescKeywords(parser);
    parser.SetLineMode(true);
    EXPECT_TRUE(ReadUnitDescription(path.c_str(), db, parser));
    // The reader appends its description, so the newest is the last one. The database owns it, and
    // the pointer is good until the database is cleared or destroyed.
    return db.GetDesc(db.GetCount() - 1);
}

// Some defaults are derived from others: the sound profile takes the id, and the upgrade level is
// the level plus four, so level 1 gives 5.
TEST(UnitDescriptions, OnlyAnIdTakesTheDefaults)
{
    TempDir folder;
    gmMRVUnitDescDatabase db;
    const MRVUNITDESC* d = ReadText(db, folder, "id knight");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->id, "knight");
    EXPECT_EQ(d->sound_profile, "knight");
    EXPECT_EQ(d->level, 1);
    EXPECT_EQ(d->upgrade_level, 5);
    EXPECT_EQ(d->level_cap, 99);
    EXPECT_EQ(d->attack_type, MRV_ELEMENT_SLASH);
    EXPECT_EQ(d->unit_class, MRV_UNIT_CLASS_MELEE);
    EXPECT_EQ(d->icon, "resources\\character_default_icon.t");
    EXPECT_EQ(d->stats.stats[MRV_STAT_ZONE_RADIUS], 1);
    EXPECT_EQ(d->stats.stats[MRV_STAT_VIT], 1);
    EXPECT_EQ(d->centerbone, "Spine1");
    EXPECT_EQ(std::string(d->path.GetText()), folder.File("unit.char"));
}

TEST(UnitDescriptions, TransparencyAndTheFxLocator)
{
    struct Case
    {
        const char* text;
        uint8_t forceTransparent;
        const char* locator;
    };
    // A quoted locator may hold a space and still counts as one value, so the keyword after it is
    // read normally.
    const Case cases[] = {
        {"id ghost", 0, ""},
        {"id ghost force_transparent fx_locator FX_Center", 1, "FX_Center"},
        {"id ghost fx_locator \"Chest Point\" level 2", 0, "Chest Point"},
        // A later line overwrites an earlier one; the flag stays once set.
        {"id ghost fx_locator a force_transparent fx_locator b hp 4", 1, "b"},
    };
    for (const Case& c : cases)
    {
        TempDir folder;
        LogCapture log;
        gmMRVUnitDescDatabase db;
        const MRVUNITDESC* d = ReadText(db, folder, c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->force_transparent, c.forceTransparent) << c.text;
        EXPECT_EQ(std::string(d->fx_locator.GetText()), c.locator) << c.text;
        // The log was opened before the reading, so this also shows that both keywords are
        // registered; an unknown one would have been reported as an unrecognized token.
        EXPECT_FALSE(log.HasErrorOrWarning()) << c.text << ": " << log.Text();
    }
}

TEST(UnitDescriptions, LevelsAndUpgrades)
{
    struct Case
    {
        const char* text;
        int32_t level;
        int32_t upgrade;
        int32_t cap;
    };
    // The derived values are settled after the whole text is read, so the order of the keywords
    // does not matter. The level is at least 1, the step to the upgrade is at least 1 and 4 by
    // default, and the cap is never below the level. So level 7 with cap 3 gives upgrade 11 and
    // cap 7, and levels_to_up 0 gives 1 + 1 = 2.
    const Case cases[] = {
        {"level 7 level_cap 3", 7, 11, 7},
        {"levels_to_up 0", 1, 2, 99},
        {"levels_to_up 3 level 2", 2, 5, 99},
        {"level -5 level_cap 0", 1, 5, 1},
        {"level 4 level_cap 10", 4, 8, 10},
    };
    TempDir folder;
    for (const Case& c : cases)
    {
        gmMRVUnitDescDatabase db;
        const MRVUNITDESC* d = ReadText(db, folder, c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(d->level, c.level);
        EXPECT_EQ(d->upgrade_level, c.upgrade);
        EXPECT_EQ(d->level_cap, c.cap);
    }
}

TEST(UnitDescriptions, LandGuardians)
{
    struct Case
    {
        const char* id;
        bool guardian;
        int32_t level;
        const char* next;
    };
    // The id is split at its first dash and the rest is read as a number. "a-b-7" therefore splits
    // into "a" and "b-7", which reads as 0 and leads to "a-1". Without a dash, with nothing before
    // it, or without the landguardian keyword there is no level and no next id. The increment is
    // wider than 32 bits, as 2147483647 leads to 2147483648.
    const Case cases[] = {
        {"guard-10", true, 10, "guard-11"},
        {"guard-2", true, 2, "guard-3"},
        {"guard", true, -1, ""},
        {"-3", true, -1, ""},
        {"guard-10", false, -1, ""},
        {"a-b-7", true, 0, "a-1"},
        {"guard-2147483647", true, 2147483647, "guard-2147483648"},
        // Numbers that do not fit 32 bits give no level and no next id.
        {"guard-2147483648", true, -1, ""},
        {"guard-99999999999999999999", true, -1, ""},
        {"guard--2147483649", true, -1, ""},
    };
    TempDir folder;
    for (const Case& c : cases)
    {
        gmMRVUnitDescDatabase db;
        std::string text = std::string("id \"") + c.id + "\"" + (c.guardian ? " landguardian" : "");
        const MRVUNITDESC* d = ReadText(db, folder, text);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(d->guardian_level, c.level);
        // The text pointer may be null when there is no next id, and a std::string must not be
        // built from null.
        EXPECT_EQ(std::string(d->next_guardian_id.GetText() ? d->next_guardian_id.GetText() : ""), c.next);
    }
}

TEST(UnitDescriptions, LevelCap)
{
    MRVUNITDESC d;
    d.level = 5;
    d.level_cap = 20;
    const int32_t unlimited = -1;
    const int32_t low = 3;
    const int32_t mapCap = 12;
    // With the first argument false the caps are ignored and the fixed 100000 is returned.
    EXPECT_EQ(MRVUNITDESC::GetLevelCap(false, d), 100000);
    EXPECT_EQ(MRVUNITDESC::GetLevelCap(true, d), 20);
    // The map's cap is passed but has no effect, because the description is not a race leader.
    EXPECT_EQ(MRVUNITDESC::GetLevelCap(true, d, &mapCap), 20);
    d.race_leader = 1;
    EXPECT_EQ(MRVUNITDESC::GetLevelCap(true, d), 20);
    // For a leader the map's cap replaces the description's 20 and is not combined with it. It is
    // still raised to the unit's own level, so a map cap of 3 gives 5 for a level 5 description.
    EXPECT_EQ(MRVUNITDESC::GetLevelCap(true, d, &mapCap), 12);
    EXPECT_EQ(MRVUNITDESC::GetLevelCap(true, d, &low), 5);
    // -1 is no cap: unsigned it is above every level.
    EXPECT_EQ(MRVUNITDESC::GetLevelCap(true, d, &unlimited), -1);
    d.landguardian = 1;
    // Being a land guardian cancels the leader's rule, so the description's own cap of 20 applies
    // again although race_leader is still set.
    EXPECT_EQ(MRVUNITDESC::GetLevelCap(true, d, &mapCap), 20);
}

TEST(UnitDescriptions, KeywordsItemsGeusAndSets)
{
    TempDir folder;
    folder.Write("skills/a.skill", "skill strike { }");
    folder.Write("skills/g.skillgrid", "skillgrid warrior { }");
    folder.Write("items/sword.item", "id sword class weapon");
    ObjectRegistry ids;
    // Carried items are looked up by id through this registry. It is installed before the
    // databases are declared, so it is there when the items are made and still there when the
    // databases are destroyed.
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    gmMRVSkillDatabase skills;
    gmMRVItemDatabase items;
    items.Load(nullptr, &skills, (folder.Path() + "/items").c_str());
    ASSERT_TRUE(items.FindItem("sword"));
    // Opened after the items are loaded, so the messages checked below come from reading the
    // description alone.
    LogCapture log;
    gmMRVUnitDescDatabase db;
    // Items are available but the skill database is left null, which is the case the skill_grid
    // line at the end of the text exercises.
    db.SetServices(&items, nullptr);
    const MRVUNITDESC* d = ReadText(db, folder,
                                    "id knight name Sir unit_class range attack_type fire shadowtexdim 64, 32\n"
                                    "item sword, 2, 1 item axe, 1, 0 item sword 1 0\n"
                                    "geus Hire hire1 geus hire Hire2 geus Nothing x geus Crit crit1\n"
                                    "set 2 { body \"b.scene\" weapon \"w.scene\" tail \"t\" }\n"
                                    "set 4 { head \"h\" }\n"
                                    "str 7 hp 30 attack_type water2 RaceLeader leadership_cost 2 shadowbox\n"
                                    "skill_grid nothing\n");
    EXPECT_EQ(d->unit_class, MRV_UNIT_CLASS_RANGE);
    // The text first sets fire and then gives an invalid type. The invalid one resets the value to
    // none; it does not leave the earlier fire in place.
    EXPECT_EQ(d->attack_type, MRV_ELEMENT_NONE);
    EXPECT_TRUE(log.Contains("invalid damage type: 'water2'"));
    EXPECT_EQ(d->shadowtex_width, 64);
    EXPECT_EQ(d->shadowtex_height, 32);
        // The third line has no separators between its values.
    // Each line makes a carried item of the database's profile, alive under
    // its own id for as long as the description.
    ASSERT_EQ(d->start_items.size(), 2u);
    for (const auto& item : d->start_items)
    {
        EXPECT_EQ(item->name, "sword");
        EXPECT_EQ(item->profile, items.IndexOf("sword"));
        EXPECT_EQ(MRVUNITITEM::FromId(item->id), item.get());
    }
    // Both entries share one profile but are separate objects. The unknown axe between them was
    // dropped, so the second entry is the sword of the third item keyword, with count 1 and not
    // worn.
    EXPECT_NE(d->start_items[0]->id, d->start_items[1]->id);
    EXPECT_EQ(d->start_items[0]->count, 2);
    EXPECT_TRUE(d->start_items[0]->wear);
    EXPECT_EQ(d->start_items[1]->count, 1);
    EXPECT_FALSE(d->start_items[1]->wear);
    EXPECT_TRUE(log.Contains("unknown item : 'axe'"));
    // Four lines leave two records: the second hire repeats an event already present, compared
    // without regard to case, and "Nothing" names no known event. The first value, hire1, is the
    // one kept.
    ASSERT_EQ(d->geus.GetCount(), 2u);
    EXPECT_EQ(d->geus[0].event, 1);
    EXPECT_EQ(d->geus[0].value, "hire1");
    EXPECT_EQ(d->geus[1].event, 16);
    EXPECT_EQ(log.Count("Повтор geus [ hire ] у персонажа: [ Sir ]"), 1u);
    // Set numbers start at 1 in the text and at 0 in the array, so set 2 is stored at index 1.
    // Inside a set the part's name picks the slot: body is 0 and weapon is 6.
    EXPECT_EQ(d->sets[1][0], "b.scene");
    EXPECT_EQ(d->sets[1][6], "w.scene");
    EXPECT_TRUE(log.Contains("unrecognized token 'tail'"));
    EXPECT_TRUE(log.Contains("wrong set number '4'"));
    // After a wrong set number the block is read as ordinary keywords.
    EXPECT_TRUE(log.Contains("unrecognized token 'head'"));
    EXPECT_TRUE(log.Contains("unrecognized token 'shadowbox'"));
    // The errors above do not stop the reading; the line after the refused set still takes effect.
    EXPECT_EQ(d->stats.stats[MRV_STAT_STR], 7);
    EXPECT_EQ(d->race_leader, 1);
    EXPECT_EQ(d->leadership_cost, 2);
    // Without a skill database the grid is read and dropped without a word.
    EXPECT_FALSE(log.Contains("unknown skillgrid"));
    // The line number in the message counts from 1, and the refused set stands on the fifth line
    // of the text.
    EXPECT_TRUE(log.Contains("unit.char(5) : wrong set number"));
    // The id is copied out first because Clear destroys the item it would be read from.
    const ZPUID firstItem = d->start_items[0]->id;
    db.Clear();
    EXPECT_EQ(MRVUNITITEM::FromId(firstItem), nullptr) << "the description's items go with it";
}

TEST(UnitDescriptions, WithoutAnItemDatabaseItemLinesAreNotConsumed)
{
    TempDir folder;
    LogCapture log;
    gmMRVUnitDescDatabase db;
    // Without an item database the item keyword takes no values, so "sword" is met as a keyword of
    // its own and reported. Reading goes on from there and still reaches level 3.
    const MRVUNITDESC* d = ReadText(db, folder, "item sword, 2, 1 level 3");
    EXPECT_TRUE(d->start_items.empty());
    EXPECT_EQ(d->level, 3);
    EXPECT_TRUE(log.Contains("unrecognized token 'sword'"));
}

TEST(UnitDescriptions, LoadFindAndClear)
{
    TempDir folder;
    folder.Write("a.char", "id Knight");
    folder.Write("b.char", "name nobody");
    folder.Write("sub/c.char", "id deep");
    folder.Write("schemes/s.scheme", "scheme melee { str 1 }");
    gmMRVUnitDescDatabase db;
    ASSERT_TRUE(db.Load(nullptr, nullptr, folder.Path().c_str(), (folder.Path() + "/schemes").c_str()));
    EXPECT_TRUE(db.IsLoaded());
    // The file without an id is counted as a description, while the one in the subfolder is not
    // read at all. That leaves two.
    EXPECT_EQ(db.GetCount(), 2u);
    EXPECT_TRUE(db.Find("KNIGHT"));
    // One loaded description has an empty id, yet an empty key finds nothing; empty and null keys
    // are refused alike.
    EXPECT_EQ(db.Find(""), nullptr);
    EXPECT_EQ(db.Find(nullptr), nullptr);
    EXPECT_EQ(db.Find("deep"), nullptr);
    EXPECT_FLOAT_EQ(db.GetScheme("MELEE")->str, 1.0f);
    db.Clear();
    EXPECT_EQ(db.GetCount(), 0u);
    EXPECT_EQ(db.Find("knight"), nullptr);
}

// A file that cannot be opened makes the reader return false, but a description is still added
// with its path and its derived defaults. Callers can therefore not take the count as the number
// of files read.
TEST(UnitDescriptions, UnreadableFileKeepsTheDefaults)
{
    gmMRVUnitDescDatabase db;
    ZP_PARSER parser(true);
    RegisterUnitDescKeywords(parser);
    EXPECT_FALSE(ReadUnitDescription("/nonexistent/x.char", db, parser));
    ASSERT_EQ(db.GetCount(), 1u);
    EXPECT_EQ(db.GetDesc(0)->path, "/nonexistent/x.char");
    EXPECT_EQ(db.GetDesc(0)->upgrade_level, 5);
    EXPECT_EQ(db.GetDesc(0)->icon, "resources\\character_default_icon.t");
}

TEST(UnitSchemes, WeightsCarriedValuesAndErrors)
{
    TempDir folder;
    // Files are read in name order: values left by a block carry on to the
    // next block that omits them, across files.
    folder.Write("a.scheme", "scheme melee { dex 1 vit 3 }\n"
                             "scheme caster { int 2 vit -4 }\n");
    // Each line tests one refusal: an unknown slot, a key outside a block, a missing brace, a
    // nested scheme and an empty slot name. Neither the str 5 nor the dex 9 may enter the carried
    // values, or the shares of rogue_elves would change.
    folder.Write("b.scheme", "scheme unknown_slot { str 5 }\n"
                             "dex 9\n"
                             "scheme range dex 1\n"
                             "scheme rogue_elves { scheme melee { } agi 0 }\n"
                             "scheme \"\" { }\n");
    LogCapture log;
    gmMRVUnitDescDatabase db;
    db.ReadSchemes(folder.Path().c_str());
    // A stored scheme holds shares of the block's sum: dex 1 and vit 3 add up to 4, giving 0.25
    // and 0.75. This is the first block read, so nothing is carried into it and the other stats
    // stay 0.
    const MRVUNITSCHEME* melee = db.GetScheme("melee");
    EXPECT_FLOAT_EQ(melee->dex, 0.25f);
    EXPECT_FLOAT_EQ(melee->vit, 0.75f);
    EXPECT_FLOAT_EQ(melee->intel, 0.0f);
    EXPECT_FLOAT_EQ(melee->str, 0.0f);
    EXPECT_EQ(melee->name, "melee");
    // dex 1 and vit 3 carried from the first block, the negative vit ignored.
    const MRVUNITSCHEME* caster = db.GetScheme("caster");
    // The sum is dex 1 + int 2 + vit 3 = 6, so each stat is its value over 6.
    EXPECT_FLOAT_EQ(caster->dex, 1.0f / 6);
    EXPECT_FLOAT_EQ(caster->intel, 2.0f / 6);
    EXPECT_FLOAT_EQ(caster->vit, 3.0f / 6);
    EXPECT_TRUE(log.Contains("out of block tag; need scheme {}"));
    EXPECT_TRUE(log.Contains("b.scheme): expected {"));
    EXPECT_TRUE(log.Contains("nested schemes are not supported"));
    // The unknown slot and the missing brace change nothing.
    EXPECT_FLOAT_EQ(db.GetScheme("range")->dex, 0.0f);
    EXPECT_TRUE(db.GetScheme("range")->name.IsEmpty());
    // Keys outside a slot are not read; the nested block is refused and its
    // "}" closes the outer one with the carried dex 1, int 2 and vit 3.
    const MRVUNITSCHEME* rogue = db.GetScheme("rogue_elves");
    EXPECT_FLOAT_EQ(rogue->str, 0.0f);
    EXPECT_FLOAT_EQ(rogue->intel, 2.0f / 6);
    EXPECT_EQ(melee->name, "melee");
    EXPECT_EQ(db.GetScheme("nothing"), nullptr);
    EXPECT_EQ(db.GetScheme(nullptr), nullptr);
    EXPECT_STREQ(gmMRVUnitDescDatabase::GetSchemeSlotName(15), "rogue_demons");
}

} // namespace
