// Every profile reader over the sample data and the broken test profiles:
// the records read and the log lines written are those kept in
// tests/data/keywords/, which the readers gave before they read through their
// keyword tables.
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"
#include "support/log_capture.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace profile_reading_digest {

// One "name value" line a field.
class Digest
{
public:
    // Grows in call order. The whole text is compared with a stored file, so reordering calls or
    // renaming a label changes the result even when the records read are the same.
    std::string text;

    void Begin(const char* kind, const CString& id) { text += std::string("== ") + kind + " " + id.GetText() + "\n"; }
    void Field(const char* name, const CString& value) { Line(name, std::string("'") + value.GetText() + "'"); }
    // Picked by the type of the field. Changing a record's field from bool to int32_t would turn
    // "true" into "1" and so break the stored text.
    void Field(const char* name, bool value) { Line(name, value ? "true" : "false"); }
    void Field(const char* name, int32_t value) { Line(name, std::to_string(value)); }
    // Goes through to_string so that the value appears as a number; streaming a uint8_t would
    // write it as a character.
    void Field(const char* name, uint8_t value) { Line(name, std::to_string(value)); }
    void Field(const char* name, float value)
    {
        // Nine significant digits are enough to tell any two different floats apart, so a small
        // change in parsing still shows up.
        std::ostringstream out;
        out.precision(9);
        out << value;
        Line(name, out.str());
    }
    // A linked record is written by its name, since an address would differ from run to run. A
    // null link gives "-".
    void Field(const char* name, const MRVEFFECT* value) { Line(name, value ? value->name.GetText() : "-"); }
    void Field(const char* name, const MRVSKILL* value) { Line(name, value ? value->id.GetText() : "-"); }
    void Field(const char* name, const MRVSKILLGRID* value) { Line(name, value ? value->name.GetText() : "-"); }
    // The quotes make empty entries visible: a list holding one empty string gives '' while an
    // empty list gives nothing after the label.
    void Field(const char* name, const CDynamicArray<CString>& list)
    {
        std::string all;
        for (const CString& item : list)
            all += std::string("'") + item.GetText() + "' ";
        Line(name, all);
    }
    // Taking the array by reference keeps its length N, so all elements are written on one line.
    // They go through to_string, not the overloads above, so a float element would get six fixed
    // decimals.
    template <typename T, size_t N>
    void Field(const char* name, const T (&values)[N])
    {
        std::string all;
        for (const T& v : values)
            all += std::to_string(v) + " ";
        Line(name, all);
    }
    // Splits the block into three lines by suffixing the label: a field called stats gives
    // stats.stats, stats.mods and stats.flags.
    void Field(const char* name, const MRVSTATS& stats)
    {
        // The joined label is a temporary that lives until the end of the statement, long enough
        // for the call to use its c_str pointer.
        Field((std::string(name) + ".stats").c_str(), stats.stats);
        Field((std::string(name) + ".mods").c_str(), stats.mods);
        Field((std::string(name) + ".flags").c_str(), stats.flags);
    }

private:
    void Line(const char* name, const std::string& value) { text += std::string(name) + " " + value + "\n"; }
};

// Uses the field's own name as the label, so the two cannot drift apart. It expects a local
// variable called digest, and renaming a field in a record means changing the stored texts too.
#define FIELD(record, name) digest.Field(#name, (record).name)

// Covers one effect record. The order here is the order in the stored text; a field added to the
// record is not compared until it is listed here and the stored texts have its line.
void DigestEffect(Digest& digest, const MRVEFFECT& p)
{
    digest.Begin("effect", p.name);
    FIELD(p, nameText); FIELD(p, descText); FIELD(p, bubbleText); FIELD(p, fx_unit); FIELD(p, fx_start);
    FIELD(p, fx_teleport); FIELD(p, denyuseid); FIELD(p, icon); FIELD(p, durationUnit); FIELD(p, durationValue);
    FIELD(p, buff); FIELD(p, debuff); FIELD(p, racebonus); FIELD(p, dontdispell); FIELD(p, stackable);
    FIELD(p, remove_immediately); FIELD(p, element); FIELD(p, stats); FIELD(p, morphed); FIELD(p, followUpEffect);
    FIELD(p, stop); FIELD(p, regen); FIELD(p, regen_pow); FIELD(p, damage); FIELD(p, damage_per);
    FIELD(p, attack_pow); FIELD(p, curse); FIELD(p, curse_pow); FIELD(p, heal); FIELD(p, resurrect); FIELD(p, exp);
    FIELD(p, openfog); FIELD(p, morphProfiles); FIELD(p, teleport); FIELD(p, teleport_target); FIELD(p, summon);
    FIELD(p, resource_gold); FIELD(p, resource_stone); FIELD(p, getskills); FIELD(p, battleout); FIELD(p, c_cover);
    FIELD(p, c_mov); FIELD(p, c_movwm); FIELD(p, c_ini); FIELD(p, c_up); FIELD(p, c_ap); FIELD(p, towndef);
    FIELD(p, def_per); FIELD(p, dmg_per); FIELD(p, crit_per); FIELD(p, flee_per); FIELD(p, hp_per);
    FIELD(p, ini_per); FIELD(p, shadowstep); FIELD(p, heal_per); FIELD(p, end_out_battle); FIELD(p, ignore_def);
    FIELD(p, ignore_res); FIELD(p, ignore_n_def); FIELD(p, ignore_n_res); FIELD(p, paralize); FIELD(p, dispell);
    FIELD(p, dispel_buffs); FIELD(p, dispel_debuffs); FIELD(p, push); FIELD(p, push_collide);
    FIELD(p, resurrect_mode); FIELD(p, banish); FIELD(p, add_skill); FIELD(p, add_skill_uses); FIELD(p, suicide);
    FIELD(p, doppel); FIELD(p, steal); FIELD(p, duel); FIELD(p, for_single_unit); FIELD(p, autosummon);
    FIELD(p, autosummonrange); FIELD(p, autosummonover); FIELD(p, resourceItems); FIELD(p, category);
    FIELD(p, kind); FIELD(p, periodic); FIELD(p, changesStats); FIELD(p, aiKind);
}

// Writes the skill's fields under its id. Links from other records to a skill print the same id,
// so a link can be matched with its record in the text.
void DigestSkill(Digest& digest, const MRVSKILL& s)
{
    digest.Begin("skill", s.id);
    FIELD(s, name); FIELD(s, fx_scene); FIELD(s, target_fx); FIELD(s, icon); FIELD(s, icon_inactive);
    FIELD(s, skill_range); FIELD(s, skill_zone_radius); FIELD(s, activity_cycle); FIELD(s, globalskill);
    FIELD(s, battle); FIELD(s, info_tag); FIELD(s, triggers); FIELD(s, on_health); FIELD(s, request_ap);
    FIELD(s, bones_state); FIELD(s, cast_type); FIELD(s, cast_target); FIELD(s, game_effect); FIELD(s, self_effect);
    FIELD(s, group); FIELD(s, line); FIELD(s, line_effect); FIELD(s, play_effect_fx_anyway); FIELD(s, element);
    FIELD(s, stats); FIELD(s, desc);
}

// Writes the grid's start, then four lines for each cell in stored order, and the cell map last,
// so both the cell list and the map are pinned.
void DigestGrid(Digest& digest, const MRVSKILLGRID& g)
{
    digest.Begin("grid", g.name);
    FIELD(g, start_x); FIELD(g, start_y);
    for (const MRVSKILLGRIDCELL& cell : g.cells)
    {
        digest.Field("cell.skill", cell.skill);
        // Packs the position into one number: x 3 and y 12 give 312. It can be read back as long
        // as y stays within 0 to 99.
        digest.Field("cell.at", int32_t(cell.x * 100 + cell.y));
        digest.Field("cell.cost", cell.cost);
        digest.Field("cell.uses", cell.uses);
    }
    FIELD(g, cell_map);
}

// Each entry of costs gets its own line under the same label, so the position among those lines
// tells which entry it is.
void DigestSpell(Digest& digest, const MRVSPELL& s)
{
    digest.Begin("spell", s.id);
    FIELD(s, name); FIELD(s, desc); FIELD(s, effect_desc); FIELD(s, icon); FIELD(s, icon_small); FIELD(s, level);
    FIELD(s, scene); FIELD(s, scene_crop); FIELD(s, default_nation); FIELD(s, target); FIELD(s, kind);
    FIELD(s, heal); FIELD(s, summon); FIELD(s, buff); FIELD(s, rune); FIELD(s, game_effect);
    for (const auto& costs : s.costs)
        digest.Field("costs", costs);
}

void DigestItem(Digest& digest, const MRVITEM& i)
{
    digest.Begin("item", i.id);
    FIELD(i, type); FIELD(i, gold_cost); FIELD(i, usage_cost); FIELD(i, game_effect); FIELD(i, scene);
    FIELD(i, name); FIELD(i, desc); FIELD(i, effect_desc); FIELD(i, icon); FIELD(i, action_time); FIELD(i, target);
    FIELD(i, level); FIELD(i, stats); FIELD(i, story); FIELD(i, unique); FIELD(i, proxy); FIELD(i, require_skill);
    FIELD(i, add_skill); FIELD(i, add_skill_uses);
    // Writes whether a banner was found, not what it holds, so a change inside the banner does not
    // show here.
    digest.Field("banner", i.banner != nullptr);
    // Each replacement gives three lines in list order; an item without replacements gives none.
    for (const MRVITEMREPLACEMENT& r : i.replacements)
    {
        digest.Field("replace.part", r.body_part);
        digest.Field("replace.set", r.set);
        digest.Field("replace.scene", r.scene);
    }
}

// Covers one map object profile as a flat run of fields, with no nested records to walk.
void DigestMapObject(Digest& digest, const MRVMAPOBJECTPROFILE& p)
{
    digest.Begin("mapobject", p.id);
    FIELD(p, name); FIELD(p, scene); FIELD(p, desc); FIELD(p, desc_inactive); FIELD(p, icon); FIELD(p, script);
    FIELD(p, sound); FIELD(p, sound_interract); FIELD(p, default_nation); FIELD(p, item); FIELD(p, slots);
    FIELD(p, item_icon); FIELD(p, interact_type); FIELD(p, action_class); FIELD(p, action_class_desc);
    FIELD(p, action_class_script); FIELD(p, item_id); FIELD(p, item_num); FIELD(p, landguardian); FIELD(p, arena);
    FIELD(p, msg); FIELD(p, msg_inactive); FIELD(p, default_unit); FIELD(p, game_effect); FIELD(p, effect_desc);
    FIELD(p, random); FIELD(p, fx_start); FIELD(p, once); FIELD(p, respawn); FIELD(p, quest);
    FIELD(p, heap_resource); FIELD(p, heap_amount); FIELD(p, msg_popup); FIELD(p, ambient_sound);
    FIELD(p, allside);
}

// Writes the flat fields first, then the nested lists. An empty list leaves no line at all, so a
// lost list shows up as missing lines in the comparison.
void DigestUnitDesc(Digest& digest, const MRVUNITDESC& d)
{
    digest.Begin("unit", d.id);
    FIELD(d, model); FIELD(d, animation); FIELD(d, icon); FIELD(d, name); FIELD(d, capital_icon); FIELD(d, subicon);
    FIELD(d, layout_icon); FIELD(d, layout_icon_active); FIELD(d, dialog_icon); FIELD(d, leader_icon);
    FIELD(d, fxproc); FIELD(d, fxscene); FIELD(d, fxscene_ko); FIELD(d, fxcast); FIELD(d, fxlevelup);
    FIELD(d, centerbone); FIELD(d, sndevent_step); FIELD(d, sndevent_attack); FIELD(d, sndevent_damage);
    FIELD(d, sndevent_ko); FIELD(d, sndevent_custom1); FIELD(d, sndevent_custom2); FIELD(d, fx_atck_stamp);
    FIELD(d, portrait_icon); FIELD(d, desc); FIELD(d, minidesc); FIELD(d, side); FIELD(d, unit_side); FIELD(d, fly);
    FIELD(d, aggro_radius); FIELD(d, exp_base); FIELD(d, shadowtex_width); FIELD(d, shadowtex_height);
    FIELD(d, control); FIELD(d, cost); FIELD(d, move_speed); FIELD(d, race_leader); FIELD(d, fxscene_xsize);
    FIELD(d, atck_all); FIELD(d, healer); FIELD(d, keycharacter); FIELD(d, atck_zone); FIELD(d, attack_type);
    FIELD(d, unit_class); FIELD(d, leadership_cost); FIELD(d, level); FIELD(d, upgrade_level); FIELD(d, level_cap);
    FIELD(d, nodesx); FIELD(d, nodesz); FIELD(d, scheme); FIELD(d, ship); FIELD(d, wall);
    FIELD(d, force_transparent); FIELD(d, fx_locator); FIELD(d, ghost); FIELD(d, no_rotate); FIELD(d, names);
    FIELD(d, sound_profile); FIELD(d, landguardian); FIELD(d, no_retreat); FIELD(d, skill_grid); FIELD(d, stats);
    // Arena scenes get a label of their own, so a scene read into the wrong one of the two lists
    // is noticed.
    for (const MRVUNITSCENE& scene : d.unit_scene)
        digest.Field("unit_scene", scene.scene);
    for (const MRVUNITSCENE& scene : d.unit_scene_arena)
        digest.Field("unit_scene_arena", scene.scene);
    // The entries are reached through pointers that are followed without a check, so each start
    // item must be set.
    for (const auto& item : d.start_items)
    {
        digest.Field("item.profile", item->profile);
        digest.Field("item.count", item->count);
    }
    // Walks the sets in order and the parts within each set in order, one line a part, empty parts
    // included.
    for (const auto& set : d.sets)
        for (const CString& part : set)
            digest.Field("set", part);
    for (const MRVUNITEVENTVOICE& voice : d.geus)
    {
        digest.Field("geus.event", voice.event);
        digest.Field("geus.value", voice.value);
    }
}

#undef FIELD

// The log without the source folder, which differs between checkouts.
std::string PortableLog(std::string text)
{
    // Searches from the start after each replacement, until the folder is gone: "/x/data/a.txt"
    // with the folder "/x" becomes "<src>/data/a.txt". This ends only if SourceDir() is not empty
    // and does not occur in "<src>", since otherwise there would always be another match.
    for (size_t at = text.find(SourceDir()); at != std::string::npos; at = text.find(SourceDir()))
        text.replace(at, SourceDir().size(), "<src>");
    return text;
}

// Every database of a program folder's profiles, read in the game core's order.
// With a texts file, the localised keywords look their ids up in it.
std::string ReadAll(const std::string& program, const std::string& texts = "")
{
    const std::string profiles = program + "/Resources/Profiles";
    // Declared before the scoped global that points at it, so it is destroyed after that one and
    // the global's scope ends while the table still exists.
    TRANSLATE translate;
    if (!texts.empty())
    {
        // A text file that fails to load marks the test as failed, but reading goes on, so the
        // digest comparison is reported as well.
        EXPECT_TRUE(translate.LoadTextFile(texts.c_str()));
    }
    // Without a texts file the global is set to null rather than left alone, so the result does
    // not depend on what another test put there.
    ScopedGlobal<TRANSLATE> useTexts(g_translate, texts.empty() ? nullptr : &translate);
    // Starts before the first database is loaded, so the messages of all the loads below end up in
    // one text, in load order.
    LogCapture log;
    Digest digest;
    // The load order follows the links. Map objects, skills, spells and items are given the
    // effects, items also need the skills, and unit descriptions need both items and skills. Being
    // locals, the databases are destroyed in reverse, so those holding links go before those they
    // link to.
    gmMRVEffectManager effects;
    ScopedGlobal<gmMRVEffectManager> useEffects(g_effectManager, &effects);
    effects.ReadProfiles((profiles + "/effects").c_str());
    gmMRVMapObjectDatabase mapObjects;
    // Load takes just a folder and the database, so the effects have to be handed over beforehand.
    mapObjects.SetEffects(&effects);
    gmMRVMapObjectDatabase::Load((profiles + "/mapobjects").c_str(), mapObjects);
    gmMRVSkillDatabase skills;
    ScopedGlobal<gmMRVSkillDatabase> useSkills(g_skillDatabase, &skills);
    skills.Load(&effects, (profiles + "/Skills").c_str());
    gmMRVSpellDatabase spells;
    spells.Load(&effects, (profiles + "/Spells").c_str());
    gmMRVItemDatabase items;
    ScopedGlobal<gmMRVItemDatabase> useItems(g_itemDatabase, &items);
    items.Load(&effects, &skills, (profiles + "/items").c_str());
    gmMRVUnitDescDatabase descs;
    descs.Load(&items, &skills, profiles.c_str(), (profiles + "/schemes").c_str());

    // Records are written in index order once all the loads are done, so the order in which each
    // database keeps its records is part of what is compared.
    for (uint32_t i = 0; i < effects.GetProfileCount(); ++i)
        DigestEffect(digest, *effects.GetProfile(i));
    for (uint32_t i = 0; i < mapObjects.GetCount(); ++i)
        DigestMapObject(digest, *mapObjects.GetProfile(i));
    for (uint32_t i = 0; i < skills.GetSkillCount(); ++i)
        DigestSkill(digest, *skills.GetSkill(i));
    for (uint32_t i = 0; i < skills.GetGridCount(); ++i)
        DigestGrid(digest, *skills.GetGrid(i));
    for (uint32_t i = 0; i < spells.GetCount(); ++i)
        DigestSpell(digest, *spells.GetSpell(i));
    for (uint32_t i = 0; i < items.GetCount(); ++i)
        DigestItem(digest, *items.ItemAt(i));
    for (uint32_t i = 0; i < descs.GetCount(); ++i)
        DigestUnitDesc(digest, *descs.GetDesc(i));
    // The log comes last under its own heading, which is present even when nothing was logged.
    return digest.text + "== log\n" + PortableLog(log.Text());
}

// Reads in binary so that line ends arrive as stored on every platform. A file that cannot be
// opened gives an empty string, and that never matches a digest, which has at least the log
// heading.
std::string Expected(const std::string& name)
{
    std::ifstream in(SourceDir() + "/tests/data/keywords/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs without a texts file, so the stored text pins what the readers give for localised keywords
// when there is no translation table.
TEST(ProfileReadingDigest, TheSampleProfilesReadAsBefore)
{
    const std::string read = ReadAll(SourceDir() + "/data");
    EXPECT_EQ(read, Expected("profiles_sample.txt"));
}

// The log part matters most here: it pins which complaints the readers make and in what order,
// along with whatever they still keep from a broken profile.
TEST(ProfileReadingDigest, TheBrokenTestProfilesReadAsBefore)
{
    const std::string read = ReadAll(SourceDir() + "/tests/data/units");
    EXPECT_EQ(read, Expected("profiles_broken.txt"));
}

// Passes a texts file, unlike the two tests above, so the localised keywords are pinned with their
// ids looked up.
TEST(ProfileReadingDigest, EveryKeywordReadsAsBefore)
{
    const std::string folder = SourceDir() + "/tests/data/keywords/profiles";
    const std::string read = ReadAll(folder, folder + "/texts.txt");
    EXPECT_EQ(read, Expected("profiles_keywords.txt"));
}

} // namespace profile_reading_digest
