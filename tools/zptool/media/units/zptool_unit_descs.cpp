// zptool profiles list|show units and show schemes: the unit descriptions and
// the stat-growth schemes as the game core loads them.
#include "zptool.h"
#include "game/zptool_game_data.h"
#include "zptool_units_data.h"

#include "base/crt_rand.h"

#include "game/units/gmMRVProfileReading.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVGameEventUnitSoundDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitVoiceDatabase.h"

#include <cstdio>

namespace {

// Prints one line per scene under the same field name, in list order; an empty list prints
// nothing.
void Scenes(const char* field, const CDynamicArray<MRVUNITSCENE>& scenes)
{
    for (const MRVUNITSCENE& s : scenes)
        ProfileText(field, s.scene);
}

} // namespace

// Prints one description in a fixed order of fields. The printed words are output keys and do not
// always match the member names, so renaming a member should leave its string alone. Lists and
// tables at the end print a line per filled entry.
void ShowUnitDesc(const MRVUNITDESC& d)
{
    ProfileText("id", d.id);
    ProfileText("name", d.name);
    ProfileText("model", d.model);
    ProfileText("animation", d.animation);
    ProfileText("icon", d.icon);
    ProfileText("subicon", d.subicon);
    ProfileText("layout_icon", d.layout_icon);
    ProfileText("layout_icon_active", d.layout_icon_active);
    ProfileText("capital_icon", d.capital_icon);
    ProfileText("dialog_icon", d.dialog_icon);
    ProfileText("portrait_icon", d.portrait_icon);
    ProfileText("leader_icon", d.leader_icon);
    ProfileText("path", d.path);
    ProfileText("sound_profile", d.sound_profile);
    ProfileText("centerbone", d.centerbone);
    ProfileText("fxproc", d.fxproc);
    ProfileText("fxscene", d.fxscene);
    ProfileText("fxscene_ko", d.fxscene_ko);
    ProfileText("fxcast", d.fxcast);
    ProfileText("fxlevelup", d.fxlevelup);
    ProfileText("sndevent_step", d.sndevent_step);
    ProfileText("sndevent_attack", d.sndevent_attack);
    ProfileText("sndevent_damage", d.sndevent_damage);
    ProfileText("sndevent_ko", d.sndevent_ko);
    ProfileText("sndevent_custom1", d.sndevent_custom1);
    ProfileText("sndevent_custom2", d.sndevent_custom2);
    ProfileText("fx_atck_stamp", d.fx_atck_stamp);
    ProfileText("desc", d.desc);
    ProfileText("minidesc", d.minidesc);
    ProfileText("side", d.side);
    ProfileText("unit_side", d.unit_side);
    Scenes("unit_scene", d.unit_scene);
    Scenes("unit_scene_arena", d.unit_scene_arena);
    // The grid is a pointer that may be null; an empty string then stands in for its name.
    ProfileText("skill_grid", d.skill_grid ? d.skill_grid->name : CString());
    ProfileFlag("landguardian", d.landguardian);
    ProfileFlag("no_retreat", d.no_retreat);
    ProfileInt("guardian_level", d.guardian_level);
    ProfileText("next_guardian_id", d.next_guardian_id);
    ProfileFlag("fly", d.fly);
    ProfileInt("aggro_radius", d.aggro_radius);
    ProfileInt("exp_base", d.exp_base);
    // Width and height share one line under a single key, unlike the numbers around it.
    std::printf("shadowtexdim %d %d\n", d.shadowtex_width, d.shadowtex_height);
    ProfileInt("control", d.control);
    ProfileInt("cost", d.cost);
    std::printf("move_speed %.6f\n", double(d.move_speed));
    // The key is spelled "RaceLeader", not like the member.
    ProfileFlag("RaceLeader", d.race_leader);
    ProfileFlag("fxscene_xsize", d.fxscene_xsize);
    ProfileFlag("atck_all", d.atck_all);
    ProfileFlag("healer", d.healer);
    ProfileFlag("keycharacter", d.keycharacter);
    ProfileFlag("atck_zone", d.atck_zone);
    ProfileInt("attack_type", d.attack_type);
    ProfileInt("unit_class", d.unit_class);
    ProfileInt("leadership_cost", d.leadership_cost);
    ProfileInt("level", d.level);
    ProfileInt("upgrade_level", d.upgrade_level);
    ProfileInt("level_cap", d.level_cap);
    ProfileInt("nodesx", d.nodesx);
    ProfileInt("nodesz", d.nodesz);
    ProfileText("scheme", d.scheme);
    ProfileText("ship", d.ship);
    ProfileFlag("wall", d.wall);
    ProfileFlag("ghost", d.ghost);
    ProfileFlag("no_rotate", d.no_rotate);
    ProfileFlag("force_transparent", d.force_transparent);
    ProfileText("fx_locator", d.fx_locator);
    ProfileText("names", d.names);
    // Name, count and a 1 or 0 for worn, so two potions in the bag would read "item potion 2 0".
    for (const std::unique_ptr<MRVUNITITEM>& item : d.start_items)
        std::printf("item %s %d %d\n", item->name.GetText(), item->count, item->wear ? 1 : 0);
    // ProfileLine returns a temporary string; its c_str() holds until the end of this printf call
    // and must not be kept longer.
    for (const MRVUNITEVENTVOICE& v : d.geus)
        std::printf("geus %d %s\n", v.event, ProfileLine(v.value).c_str());
    // Sets are stored from 0 but printed from 1, so sets[0] comes out as "set 1". Empty parts are
    // skipped.
    for (int32_t set = 0; set < 3; ++set)
        for (int32_t part = 0; part < MRV_BODY_PART_COUNT; ++part)
            if (!d.sets[set][part].IsEmpty())
                std::printf("set %d %s %s\n", set + 1, GetBodyPartName(part), d.sets[set][part].GetText());
    // Zero values are left out, so a stat missing from the output is 0. The index i is used for
    // both the values and the name table, so the two must keep the same order.
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
        if (d.stats.stats[i])
            std::printf("stat %s %d\n", StatNameTable[i].name.GetText(), d.stats.stats[i]);
    // The modifiers have their own array and name table but print under the same "stat" word; just
    // the name tells them apart from the stats above.
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        if (d.stats.mods[i])
            std::printf("stat %s %d\n", StatModNameTable[i].name.GetText(), d.stats.mods[i]);
}

// Shows the slots that match name, either by the scheme's own name or by the name of its slot;
// "all" matches each slot. Several slots can match, and a name that matches none is reported
// through ToolFail, whose result is returned.
int ShowSchemes(const gmMRVUnitDescDatabase& db, const std::string& name)
{
    bool any = false;
    for (int32_t slot = 0; slot < MRV_UNIT_SCHEME_COUNT; ++slot)
    {
        const MRVUNITSCHEME& s = db.GetSchemeSlot(slot);
        if (name != "all" && !SameProfileId(name.c_str(), s.name.GetText()) &&
            !SameProfileId(name.c_str(), gmMRVUnitDescDatabase::GetSchemeSlotName(slot)))
            continue;
        any = true;
        // The line gives the slot's name, not the scheme's own, so a scheme found by its own name
        // may print under another word.
        std::printf("scheme %d %s dex %.6f int %.6f str %.6f agi %.6f vit %.6f\n", slot,
                    gmMRVUnitDescDatabase::GetSchemeSlotName(slot), double(s.dex), double(s.intel), double(s.str),
                    double(s.agi), double(s.vit));
    }
    return any ? 0 : ToolFail("no scheme '%s'", name.c_str());
}

// Prints position and id of each profile, then the total as a last line.
void ListVoices(const gmMRVUnitVoiceDatabase& db)
{
    for (uint32_t i = 0; i < db.GetCount(); ++i)
        std::printf("%u %s\n", i, db.GetProfile(i)->id.GetText());
    std::printf("count %u\n", db.GetCount());
}

// Prints one profile with its events, each event line followed by the lines of its own sounds.
int ShowVoices(const gmMRVUnitVoiceDatabase& db, const std::string& id)
{
    int32_t index = db.FindProfile(id.c_str());
    // The sign has to be tested before the cast below, which would turn -1 into 4294967295.
    if (index < 0)
        return ToolFail("no voice profile '%s'", id.c_str());
    const MRVVOICEPROFILE* p = db.GetProfile(uint32_t(index));
    ProfileText("profile_id", p->id);
    ProfileText("path", p->path);
    for (const MRVVOICEEVENT* e : p->events)
    {
        // totalWeight is printed as stored and not added up from the sounds, so the output can be
        // used to compare the two.
        std::printf("sound_event %s %d %.6f\n", e->name.GetText(), e->id, double(e->totalWeight));
        for (const MRVVOICESOUND& s : e->sounds)
            std::printf("sound_file %s %.6f\n", s.file.GetText(), double(s.weight));
    }
    return 0;
}

// The third column is the number of names in the list; the last line counts the lists.
void ListNames(const UnitNameLists& lists)
{
    for (uint32_t i = 0; i < lists.entries.GetCount(); ++i)
        std::printf("%u %s %u\n", i, lists.entries[i]->id.GetText(), lists.entries[i]->names.GetCount());
    std::printf("count %u\n", lists.entries.GetCount());
}

// Does not stop at the first match, so several lists with the same id print one after the other. A
// matching list without names prints nothing and still counts as found.
int ShowNames(const UnitNameLists& lists, const std::string& id)
{
    bool any = false;
    for (const UnitNameList* entry : lists.entries)
        if (SameProfileId(entry->id.GetText(), id.c_str()))
        {
            any = true;
            for (const CString& name : entry->names)
                std::printf("name %s\n", name.GetText());
        }
    return any ? 0 : ToolFail("no name list for '%s'", id.c_str());
}

// Prints the records in table order without a count, so an empty table gives no output.
void ShowVoiceOver(const CDynamicArray<MRVVOICEOVERRECORD>& table)
{
    for (const MRVVOICEOVERRECORD& r : table)
        std::printf("%d %d\n", r.event, r.value);
}

// Same layout as ShowVoiceOver, with a text in place of the second number.
void ShowGeis(const CDynamicArray<MRVGEISRECORD>& table)
{
    for (const MRVGEISRECORD& r : table)
        std::printf("%d %s\n", r.event, r.alias.GetText());
}

namespace {

// Opens the program folder's game data and seeds the C library's generator.
bool OpenWithSeed(UnitsData& session, const UnitsOptions& options)
{
    int32_t seed = 0;
    // The seed is parsed before anything is opened, so a bad one fails early. Without the option
    // the parse is skipped and seed stays 0 and unused.
    if (options.hasSeed && !ToolParseInt(options.seed, INT32_MIN, INT32_MAX, seed))
    {
        // The result of ToolFail is an exit code, so it is dropped here and false is returned
        // instead.
        ToolFail("bad seed '%s'", options.seed.c_str());
        return false;
    }
    if (!session.Open(options) || !session.OpenGraphics())
        return false;
    session.LoadGameData();
    // Seeding comes after loading, so random numbers drawn during the load cannot shift the picks
    // that follow. The cast wraps negative seeds: -1 becomes 4294967295. Without a seed the
    // generator is left as it stands.
    if (options.hasSeed)
        crt_srand(uint32_t(seed));
    return true;
}

// Expects exactly "pick" and a description id besides the options; other word counts get the usage
// text.
int NamesCommand(const ZpToolArgs& args)
{
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 0, options) || options.words.size() != 2 || options.words[0] != "pick")
        return ToolUsage("names");
    UnitsData session;
    if (!OpenWithSeed(session, options))
        return 1;
    CString name = gmMRVUnitDescDatabase::GetRandomName(session.NameLists(), options.words[1].c_str());
    // An empty name is how the picker's failure shows, so it becomes an error rather than a blank
    // "name" line.
    if (name.IsEmpty())
        return ToolFail("no names for '%s'", options.words[1].c_str());
    std::printf("name %s\n", name.GetText());
    return 0;
}

// Checks the words and the event before opening the game data, and the profile after it, as
// profiles are part of that data.
int VoicesCommand(const ZpToolArgs& args)
{
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 0, options) || options.words.size() != 3 || options.words[0] != "pick")
        return ToolUsage("voices");
    int32_t event = FindVoiceEvent(options.words[2].c_str());
    // The event may be a name or a number. The name is tried first; when that gives a negative
    // index, the number overwrites it. The range starts at -1, so a typed -1 is passed on to Play.
    if (event < 0 && !ToolParseInt(options.words[2], -1, MRV_VOICE_EVENT_COUNT - 1, event))
        return ToolFail("unknown voice event '%s'", options.words[2].c_str());
    UnitsData session;
    if (!OpenWithSeed(session, options))
        return 1;
    int32_t profile = session.Voices().FindProfile(options.words[1].c_str());
    if (profile < 0)
        return ToolFail("no voice profile '%s'", options.words[1].c_str());
    CString file;
    // No sound for the event is a normal answer: "none" is printed and the exit code stays 0,
    // whereas an unknown profile fails.
    if (session.Voices().Play(profile, event, file))
        std::printf("sound %s\n", file.GetText());
    else
        std::printf("none\n");
    return 0;
}

} // namespace

namespace {
// NamesCommand compares the word "pick" itself, so a verb added here also needs handling there.
const ZpToolVerb kNamesVerbs[] = {
    {"pick", "DESC_ID [--seed S]", "a name picked for a unit description", nullptr,
     "all take [--program DIR] [--set NAME=VALUE]..."},
};
// As above, VoicesCommand tests for "pick" on its own and expects two words after it.
const ZpToolVerb kVoicesVerbs[] = {
    {"pick", "PROFILE EVENT [--seed S]", "the voice a unit profile says for an event", nullptr,
     "all take [--program DIR] [--set NAME=VALUE]..."},
};
} // namespace

// The group word is the same one NamesCommand passes to ToolUsage; change them together.
ZPTOOL_GROUP("names", "unit names", kNamesVerbs, NamesCommand);
ZPTOOL_GROUP("voices", "unit voices", kVoicesVerbs, VoicesCommand);
