// zptool profiles (skills, grids, items, spells, rewards, map objects),
// items, rewards, spells, resources and skills: the profile databases of a
// program folder as the game core loads them.
#include "zptool.h"
#include "zptool_game_data.h"

#include "game/units/gmMRVShipDatabase.h"

#include "game/units/gmMRVPartyPattern.h"
#include "units/zptool_units_data.h"

#include "base/crt_rand.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVBodyParts.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVProfileReading.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVRewardDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVGameEventUnitSoundDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitVoiceDatabase.h"

#include <cstdio>
#include <string>

namespace {

// A missing effect or skill still prints its line, with nothing after the field name, so the set
// of lines stays the same from one profile to the next.
void Name(const char* field, const MRVEFFECT* effect) { std::printf("%s %s\n", field, effect ? effect->name.GetText() : ""); }
void Name(const char* field, const MRVSKILL* skill) { std::printf("%s %s\n", field, skill ? skill->id.GetText() : ""); }

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece.
// The result therefore holds at least one element, and callers have to cope with empty words.
std::vector<std::string> SplitCommas(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;)
    {
        size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

// Prints the fields in a fixed order, one line each. Linked effects appear by name only; their
// contents are not expanded.
void ShowSkill(const MRVSKILL& s)
{
    ProfileText("name", s.name);
    ProfileText("fx_scene", s.fx_scene);
    ProfileText("target_fx", s.target_fx);
    ProfileText("id", s.id);
    ProfileText("icon", s.icon);
    ProfileText("icon_inactive", s.icon_inactive);
    ProfileInt("skill_range", s.skill_range);
    ProfileInt("skill_zone_radius", s.skill_zone_radius);
    ProfileInt("activity_cycle", s.activity_cycle);
    ProfileFlag("globalskill", s.globalskill);
    ProfileFlag("battle", s.battle);
    ProfileFlag("info_tag", s.info_tag);
    ProfileInt("triggers", s.triggers);
    ProfileInt("on_health", s.on_health);
    ProfileInt("request_ap", s.request_ap);
    ProfileText("bones_state", s.bones_state);
    ProfileInt("cast_type", s.cast_type);
    ProfileInt("cast_target", s.cast_target);
    Name("game_effect", s.game_effect);
    Name("self_effect", s.self_effect);
    ProfileText("group", s.group);
    ProfileInt("line", s.line);
    Name("line_effect", s.line_effect);
    ProfileFlag("play_effect_fx_anyway", s.play_effect_fx_anyway);
    ProfileInt("element", s.element);
    PrintProfileStats(s.stats);
    ProfileText("desc", s.desc);
}

void ShowGrid(const MRVSKILLGRID& g)
{
    ProfileText("name", g.name);
    std::printf("start %d %d\n", g.start_x, g.start_y);
    // Lists the cells in stored order, with their index first. A cell without a skill leaves its
    // skill column empty.
    for (uint32_t i = 0; i < g.cells.GetCount(); ++i)
    {
        const MRVSKILLGRIDCELL& c = g.cells[i];
        std::printf("cell %u %s %d %d %d %d\n", i, c.skill ? c.skill->id.GetText() : "", c.cost, c.uses, c.x, c.y);
    }
    // The map is a flat array with x as the major index, so x = 2, y = 3 is read at 2 *
    // MRV_SKILL_GRID_SIDE + 3. Negative entries are skipped, which leaves just the occupied places
    // in the output.
    for (int32_t x = 0; x < MRV_SKILL_GRID_SIDE; ++x)
        for (int32_t y = 0; y < MRV_SKILL_GRID_SIDE; ++y)
            if (g.cell_map[x * MRV_SKILL_GRID_SIDE + y] >= 0)
                std::printf("map %d %d %d\n", x, y, g.cell_map[x * MRV_SKILL_GRID_SIDE + y]);
}

void ShowItem(const MRVITEM& p)
{
    ProfileText("id", p.id);
    ProfileInt("type", p.type);
    ProfileInt("gold_cost", p.gold_cost);
    ProfileInt("usage_cost", p.usage_cost);
    Name("game_effect", p.game_effect);
    ProfileText("scene", p.scene);
    ProfileText("name", p.name);
    ProfileText("desc", p.desc);
    ProfileText("effect_desc", p.effect_desc);
    ProfileText("icon", p.icon);
    ProfileText("action_time", p.action_time);
    ProfileInt("target", p.target);
    ProfileInt("level", p.level);
    PrintProfileStats(p.stats);
    ProfileFlag("story", p.story);
    ProfileFlag("unique", p.unique);
    ProfileFlag("created", p.created);
    ProfileFlag("proxy", p.proxy);
    // Joined as part/set/scene with commas between: two replacements with sets 0 and 1 read
    // "A/0/s1,B/1/s2". The std::string around the part name is needed because two plain C strings
    // cannot be added.
    std::string replacements;
    for (const MRVITEMREPLACEMENT& r : p.replacements)
        replacements += (replacements.empty() ? "" : ",") + std::string(GetBodyPartName(r.body_part)) + "/" +
                        std::to_string(r.set) + "/" + r.scene.GetText();
    std::printf("replacements %s\n", replacements.c_str());
    Name("require_skill", p.require_skill);
    // The flag is printed in both cases and tells a reader of the output whether the banner's own
    // lines follow.
    ProfileFlag("banner", p.banner != nullptr);
    if (p.banner)
    {
        ProfileText("banner_scene", p.banner->banner_scene);
        ProfileText("fxcast", p.banner->fxcast);
        // One line per banner action, in stored order: when it runs ("start" or "turn"), its
        // target, its effect and the parameter.
        for (const BannerAction& a : p.banner->actions)
            std::printf("action %s %s %s %s\n", a.start ? "start" : "turn", GetBannerTargetName(a.target),
                        a.effect.GetText(), a.parameter.GetText());
        ProfileFlag("block_enemy_banner", p.banner->block_enemy_banner);
        ProfileFlag("block_inventory", p.banner->block_inventory);
        ProfileFlag("block_active_skills", p.banner->block_active_skills);
        ProfileFlag("block_units_voices", p.banner->block_units_voices);
    }
    Name("add_skill", p.add_skill);
    ProfileInt("add_skill_uses", p.add_skill_uses);
    // The last three lines are not stored fields: the item's methods work them out.
    ProfileInt("slot", p.GetEquipSlot());
    std::printf("type_name %s\n", p.GetTypeName());
    std::printf("target_name %s\n", p.GetTargetName());
}

void ShowSpell(const MRVSPELL& s)
{
    ProfileText("id", s.id);
    ProfileText("name", s.name);
    ProfileText("icon", s.icon);
    ProfileText("icon_small", s.icon_small);
    ProfileText("desc", s.desc);
    ProfileText("effect_desc", s.effect_desc);
    ProfileText("rune", s.rune);
    ProfileInt("level", s.level);
    // One line per cost kind: the kind's number, then an amount for each resource in resource id
    // order. A kind that costs 5 of resource 0 starts "costs K 5".
    for (int32_t k = 0; k < MRV_SPELL_COST_KINDS; ++k)
    {
        std::printf("costs %d", k);
        for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
            std::printf(" %d", s.costs[k][r]);
        std::printf("\n");
    }
    ProfileText("scene", s.scene);
    ProfileText("scene_crop", s.scene_crop);
    ProfileText("default_nation", s.default_nation);
    ProfileInt("target", s.target);
    ProfileInt("kind", s.kind);
    ProfileInt("heal", s.heal);
    ProfileText("buff", s.buff);
    ProfileText("summon", s.summon);
    Name("game_effect", s.game_effect);
}

void ShowReward(const MRVREWARD& r)
{
    ProfileText("id", r.id);
    // Each entry opens with its index, and the lines up to the next "entry" belong to it. Amounts
    // are ranges written min-max, so 2 to 6 reads "2-6"; a fixed amount shows the same number
    // twice.
    for (uint32_t i = 0; i < r.entries.GetCount(); ++i)
    {
        const MRVREWARDENTRY& e = r.entries[i];
        std::printf("entry %u\n", i);
        for (int32_t k = 0; k < MRV_RESOURCE_COUNT; ++k)
            std::printf("%s %d-%d\n", GetResourceName(k), e.resources[k].min, e.resources[k].max);
        std::printf("resource %d-%d\n", e.any_resource.min, e.any_resource.max);
        std::printf("mana %d-%d\n", e.any_mana.min, e.any_mana.max);
        for (const MRVREWARDITEM& item : e.items)
            std::printf("item %d %d %s\n", item.itemClass, item.level, item.item_id.GetText());
    }
}

void ShowMapObject(const MRVMAPOBJECTPROFILE& p)
{
    ProfileText("id", p.id);
    ProfileText("name", p.name);
    ProfileText("scene", p.scene);
    ProfileText("desc", p.desc);
    ProfileText("icon", p.icon);
    ProfileText("script", p.script);
    ProfileText("sound", p.sound);
    ProfileText("sound_interract", p.sound_interract);
    ProfileText("default_nation", p.default_nation);
    ProfileText("action_class", p.action_class);
    ProfileText("action_class_script", p.action_class_script);
    ProfileText("action_class_desc", p.action_class_desc);
    ProfileText("default_unit", p.default_unit);
    ProfileText("arena", p.arena);
    ProfileText("msg", p.msg);
    ProfileText("msg_inactive", p.msg_inactive);
    ProfileText("desc_inactive", p.desc_inactive);
    Name("game_effect", p.game_effect);
    ProfileText("effect_desc", p.effect_desc);
    ProfileText("random", p.random);
    ProfileText("item_id", p.item_id);
    ProfileInt("item_num", p.item_num);
    ProfileFlag("landguardian", p.landguardian);
    ProfileFlag("once", p.once);
    ProfileInt("respawn", p.respawn);
    ProfileFlag("quest", p.quest);
    ProfileFlag("item", p.item);
    ProfileText("item_icon", p.item_icon);
    std::printf("slots %d %d\n", p.slots[0], p.slots[1]);
    // The interaction kinds are joined with commas on one line; with none, the field name stands
    // alone.
    std::string kinds;
    for (const CString& kind : p.interact_type)
        kinds += (kinds.empty() ? "" : ",") + std::string(kind.GetText());
    std::printf("interact_type %s\n", kinds.c_str());
    ProfileText("fx_start", p.fx_start);
    ProfileInt("heap_resource", p.heap_resource);
    ProfileInt("heap_amount", p.heap_amount);
    ProfileText("msg_popup", p.msg_popup);
    ProfileText("ambient_sound", p.ambient_sound);
    ProfileFlag("allside", p.allside);
}

// Prints "index key" per entry and then the total. get(i) must return a non-null pointer for each
// index below count, since it is dereferenced unchecked, and key must return a C string that is
// still valid while it is printed. The 0 is the exit code, so callers can return the call
// directly.
template <class Get, class Key>
int ListAll(uint32_t count, Get get, Key key)
{
    for (uint32_t i = 0; i < count; ++i)
        std::printf("%u %s\n", i, key(*get(i)));
    std::printf("count %u\n", count);
    return 0;
}

// Without a seed option this succeeds and leaves the generator alone. Callers run it after the
// data is open and right before the random draw, so that loading cannot shift the sequence a seed
// stands for.
bool ApplySeed(const UnitsOptions& options)
{
    if (!options.hasSeed)
        return true;
    // The seed is read as a signed number and passed on as unsigned with the same bits: -1 becomes
    // 4294967295.
    int32_t seed = 0;
    if (!ToolParseInt(options.seed, INT32_MIN, INT32_MAX, seed))
    {
        ToolFail("bad seed '%s'", options.seed.c_str());
        return false;
    }
    crt_srand(uint32_t(seed));
    return true;
}

} // namespace

// Goes through ProfileLine, so a text with line breaks still takes one output line and the "field
// value" form holds.
void ProfileText(const char* field, const CString& value)
{
    std::printf("%s %s\n", field, ProfileLine(value).c_str());
}

void ProfileInt(const char* field, int32_t value)
{
    std::printf("%s %d\n", field, value);
}

void ProfileFlag(const char* field, bool value)
{
    std::printf("%s %d\n", field, value ? 1 : 0);
}

// A line feed becomes the two characters \n and a carriage return is dropped, so "a", CR, LF, "b"
// comes out as a\nb. A backslash already in the text passes through unchanged.
std::string ProfileLine(const CString& text)
{
    std::string out;
    for (const char* c = text.GetText(); *c; ++c)
        if (*c == '\n')
            out += "\\n";
        else if (*c != '\r')
            out += *c;
    return out;
}

// Stats, modifiers and flags go into one comma-separated list, in table order, with zero values
// left out. A stat X of 5 and a set flag F give "stats X=5,F=1"; with nothing set, the line is
// "stats" and a space.
void PrintProfileStats(const MRVSTATS& stats)
{
    std::string out;
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
        if (stats.stats[i])
            out += (out.empty() ? "" : ",") + std::string(StatNameTable[i].name.GetText()) + "=" +
                   std::to_string(stats.stats[i]);
    // Each value array is read in step with its own name table, so the order of a table has to
    // match the order of the values. The bound counts the named modifiers, because each index is
    // also used in StatModNameTable.
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        if (stats.mods[i])
            out += (out.empty() ? "" : ",") + std::string(StatModNameTable[i].name.GetText()) + "=" +
                   std::to_string(stats.mods[i]);
    // Flags that are not set are left out, so the value written is always 1.
    for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT; ++i)
        if (stats.flags[i])
            out += (out.empty() ? "" : ",") + std::string(StatFlagNameTable[i].name.GetText()) + "=1";
    std::printf("stats %s\n", out.c_str());
}

// The words ListGameData and ShowGameData understand. Both treat a word they do not know as
// "mapobjects", so a caller should ask here first, and a new kind needs an entry here as well as a
// branch in each of them.
bool IsGameDataKind(const std::string& kind)
{
    return kind == "skills" || kind == "grids" || kind == "items" || kind == "spells" || kind == "rewards" ||
           kind == "mapobjects" || kind == "units" || kind == "schemes" || kind == "voices" || kind == "names" || kind == "voiceover" ||
           kind == "geis" || kind == "patterns" || kind == "ships";
}

namespace {

void ShowPattern(const MRVPARTYPATTERN& pattern)
{
    std::printf("id %s\n", pattern.id.GetText());
    // An empty unit id or race is printed as "-", which keeps seven columns after "slot" and lets
    // the line be split at spaces.
    for (const MRVPARTYSLOT& slot : pattern.slots)
        std::printf("slot %s %s %d %d %s %d %d\n", GetPartySlotKindName(slot.kind),
                    slot.unit_id.IsEmpty() ? "-" : slot.unit_id.GetText(), slot.min_level, slot.max_level,
                    slot.race.IsEmpty() ? "-" : slot.race.GetText(), slot.count, slot.level);
}

} // namespace

// "ship <index> id <id> scene <file> race <race> morph_fx <fx> offset <o>
// waterbeast <0|1>" of every ship, or of the one with that id.
int ShowShips(const gmMRVShipDatabase& ships, const std::string& id)
{
    // -1 stands for "show all of them". An id that is given but not found fails before anything is
    // printed, so the loop below never mistakes it for that case.
    const int32_t only = id.empty() ? -1 : ships.IndexOf(id.c_str());
    if (!id.empty() && only < 0)
        return ToolFail("no ship '%s'", id.c_str());
    for (uint32_t i = 0; i < ships.GetCount(); ++i)
    {
        if (only >= 0 && int32_t(i) != only)
            continue;
        const MRVSHIP& s = ships.GetShip(i);
        // Empty texts become "-" so that each label is followed by a value; the offset has four
        // decimals, so 1.5 reads 1.5000.
        std::printf("ship %u id %s scene %s race %s morph_fx %s offset %.4f waterbeast %d\n", i,
                    s.id.IsEmpty() ? "-" : s.id.GetText(), s.scene.IsEmpty() ? "-" : s.scene.GetText(),
                    s.race.IsEmpty() ? "-" : s.race.GetText(), s.morph_fx.IsEmpty() ? "-" : s.morph_fx.GetText(),
                    double(s.offset), s.waterbeast ? 1 : 0);
    }
    return 0;
}

// Reads what the session holds and does not load it: LoadGameData has to have run on it, as
// OpenGameData does.
void PrintGameDataCounts(UnitsData& session)
{
    std::printf("skills %u\n", session.Skills().GetSkillCount());
    std::printf("grids %u\n", session.Skills().GetGridCount());
    std::printf("items %u\n", session.Items().GetCount());
    std::printf("spells %u\n", session.Spells().GetCount());
    std::printf("rewards %u\n", session.Rewards().GetCount());
    std::printf("mapobjects %u\n", session.MapObjects().GetCount());
    std::printf("units %u\n", session.UnitDescs().GetCount());
    std::printf("names %u\n", session.NameLists().entries.GetCount());
    std::printf("voices %u\n", session.Voices().GetCount());
    std::printf("voiceover %u\n", session.VoiceOver().GetCount());
    std::printf("geis %u\n", session.Geis().GetCount());
}

// Returns the exit code of the command. Most kinds go through ListAll with two small functions,
// one that fetches a profile by index and one that picks its key; the rest have printers of their
// own with their own line forms.
int ListGameData(UnitsData& session, const std::string& kind)
{
    gmMRVSkillDatabase& skills = session.Skills();
    gmMRVItemDatabase& items = session.Items();
    if (kind == "skills")
        return ListAll(skills.GetSkillCount(), [&](uint32_t i) { return skills.GetSkill(i); },
                       [](const MRVSKILL& s) { return s.id.GetText(); });
    if (kind == "grids")
        return ListAll(skills.GetGridCount(), [&](uint32_t i) { return skills.GetGrid(i); },
                       [](const MRVSKILLGRID& g) { return g.name.GetText(); });
    if (kind == "items")
        return ListAll(items.GetCount(), [&](uint32_t i) { return items.ItemAt(i); },
                       [](const MRVITEM& p) { return p.id.GetText(); });
    if (kind == "spells")
        return ListAll(session.Spells().GetCount(), [&](uint32_t i) { return session.Spells().GetSpell(i); },
                       [](const MRVSPELL& s) { return s.id.GetText(); });
    if (kind == "rewards")
        return ListAll(session.Rewards().GetCount(), [&](uint32_t i) { return session.Rewards().GetReward(i); },
                       [](const MRVREWARD& r) { return r.id.GetText(); });
    if (kind == "units")
        return ListAll(session.UnitDescs().GetCount(), [&](uint32_t i) { return session.UnitDescs().GetDesc(i); },
                       [](const MRVUNITDESC& d) { return d.id.GetText(); });
    // The word "all" takes the place of an id here, so one function serves both the list and the
    // single scheme of ShowGameData.
    if (kind == "schemes")
        return ShowSchemes(session.UnitDescs(), "all");
    // The printer's own result is not used; the comma makes the branch return 0.
    if (kind == "voices")
        return ListVoices(session.Voices()), 0;
    if (kind == "names")
        return ListNames(session.NameLists()), 0;
    if (kind == "voiceover")
        return ShowVoiceOver(session.VoiceOver()), 0;
    if (kind == "geis")
        return ShowGeis(session.Geis()), 0;
    // Ships are listed by bare id, without the index and the closing count that ListAll adds.
    if (kind == "ships")
    {
        for (uint32_t i = 0; i < session.Ships().GetCount(); ++i)
            std::printf("%s\n", session.Ships().GetShip(i).id.GetText());
        return 0;
    }
    if (kind == "patterns")
        return ListAll(session.PartyPatterns().GetCount(),
                       [&](uint32_t i) { return session.PartyPatterns().GetPattern(i); },
                       [](const MRVPARTYPATTERN& p) { return p.id.GetText(); });
    // No test for "mapobjects": it is what remains once the kinds above are ruled out, so a new
    // branch must go before this line.
    return ListAll(session.MapObjects().GetCount(), [&](uint32_t i) { return session.MapObjects().GetProfile(i); },
                   [](const MRVMAPOBJECTPROFILE& p) { return p.id.GetText(); });
}

namespace {

// Shows a found profile, or says which kind of profile the id names none of.
template <class T> int ShowFound(const T* profile, void (*show)(const T&), const char* what, const char* id)
{
    // The comma turns the call of show, which returns nothing, into 0, so both arms are an int
    // exit code. T is deduced from the profile and from the printer, so pairing a profile with the
    // wrong printer does not compile.
    return profile ? (show(*profile), 0) : ToolFail("no %s '%s'", what, id);
}

} // namespace

// The counterpart of ListGameData for one id, with the same order of kinds falling through to map
// objects. An id that is not found ends in ToolFail, whose result becomes the exit code.
int ShowGameData(UnitsData& session, const std::string& kind, const std::string& id)
{
    // Points into id and is valid for as long as this call runs.
    const char* key = id.c_str();
    if (kind == "skills")
        return ShowFound(session.Skills().FindSkill(key), ShowSkill, "skill", key);
    if (kind == "grids")
        return ShowFound(session.Skills().FindGrid(key), ShowGrid, "skill grid", key);
    if (kind == "items")
        return ShowFound(session.Items().FindItem(key), ShowItem, "item", key);
    if (kind == "spells")
        return ShowFound(session.Spells().FindSpell(key), ShowSpell, "spell", key);
    if (kind == "rewards")
        return ShowFound(session.Rewards().Find(key), ShowReward, "reward", key);
    if (kind == "units")
        return ShowFound(session.UnitDescs().Find(key), ShowUnitDesc, "unit description", key);
    // Schemes, voices and names get the whole id and do their own lookup, so their messages for an
    // unknown id do not come from ShowFound.
    if (kind == "schemes")
        return ShowSchemes(session.UnitDescs(), id);
    if (kind == "voices")
        return ShowVoices(session.Voices(), id);
    if (kind == "names")
        return ShowNames(session.NameLists(), id);
    // The id is not used for voiceover and geis: both print the same as in ListGameData.
    if (kind == "voiceover")
        return ShowVoiceOver(session.VoiceOver()), 0;
    if (kind == "geis")
        return ShowGeis(session.Geis()), 0;
    if (kind == "patterns")
        return ShowFound(session.PartyPatterns().Find(key), ShowPattern, "party pattern", key);
    if (kind == "ships")
        return ShowShips(session.Ships(), id);
    return ShowFound(session.MapObjects().Find(key), ShowMapObject, "map object", key);
}

namespace {

// The steps run in this order, and the first one that fails ends the chain before any game data is
// loaded. Callers return 1 on false and add no message of their own.
bool OpenGameData(UnitsData& session, const UnitsOptions& options)
{
    if (!session.Open(options) || !session.OpenGraphics())
        return false;
    session.LoadGameData();
    return true;
}

// The first word picks the verb and the number of words must fit it exactly; anything else falls
// through to the usage text at the end. Plain numbers and item classes are checked before the data
// is opened, so a typing error is reported without loading the databases.
int ItemsCommand(const ZpToolArgs& args)
{
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 0, options) || options.words.size() < 2)
        return ToolUsage("items");
    const std::string& what = options.words[0];
    UnitsData session;
    if (what == "price" && options.words.size() == 2)
    {
        int32_t discount = 0;
        if (options.hasDiscount && !ToolParseInt(options.discount, INT32_MIN, INT32_MAX, discount))
            return ToolFail("bad discount '%s'", options.discount.c_str());
        if (!OpenGameData(session, options))
            return 1;
        const MRVITEM* item = session.Items().FindItem(options.words[1].c_str());
        if (!item)
            return ToolFail("no item '%s'", options.words[1].c_str());
        // The discount counts for the buying price only. Without the option it is 0.
        std::printf("buy %d sell %d\n", item->GetBuyPrice(discount), item->GetSellPrice());
        return 0;
    }
    if (what == "proxy" && options.words.size() == 2)
    {
        // The order matters: the seed is set last, directly before ResolveProxy may draw.
        if (!OpenGameData(session, options) || !ApplySeed(options))
            return 1;
        bool replaced = false;
        // ResolveProxy reports through replaced whether another item took the place of the id; the
        // printed flag tells the two cases apart.
        CString id = session.Items().ResolveProxy(options.words[1].c_str(), replaced);
        std::printf("resolved \"%s\" replaced %d\n", id.GetText(), replaced ? 1 : 0);
        return 0;
    }
    if (what == "pick" && options.words.size() == 3)
    {
        CDynamicArray<int32_t> types;
        // One unknown class name fails the whole command. An empty piece, as in "a,,b", is looked
        // up like any other word.
        for (const std::string& word : SplitCommas(options.words[1]))
        {
            int32_t type = GetItemClassId(word.c_str());
            if (type < 0)
                return ToolFail("not an item class: '%s'", word.c_str());
            types.Add(type);
        }
        int32_t level = 0;
        if (!ToolParseInt(options.words[2], INT32_MIN, INT32_MAX, level))
            return ToolFail("bad level '%s'", options.words[2].c_str());
        CDynamicArray<CString> excluded;
        if (options.hasExclude)
            for (const std::string& id : SplitCommas(options.exclude))
                excluded.Add(CString(id.c_str()));
        if (!OpenGameData(session, options) || !ApplySeed(options))
            return 1;
        // Without --exclude the picker gets a null pointer, not an empty list. Finding no item is
        // a valid outcome: it prints "none" and the exit code stays 0.
        const MRVITEM* picked = session.Items().PickRandomItems(types, level, options.hasExclude ? &excluded : nullptr);
        std::printf("picked %s\n", picked ? picked->id.GetText() : "none");
        return 0;
    }
    return ToolUsage("items");
}

int RewardsCommand(const ZpToolArgs& args)
{
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 0, options) || options.words.empty() || options.words[0] != "roll")
        return ToolUsage("rewards");
    // With --inline the reward comes from the option, so "roll" must stand alone; otherwise
    // exactly one id follows it. Giving both is a usage error.
    if (options.words.size() != (options.hasInline ? 1u : 2u))
        return ToolUsage("rewards");
    UnitsData session;
    if (!OpenGameData(session, options))
        return 1;
    MRVREWARD inlineReward;
    // Points at the local reward until an id is looked up, so the code below rolls either kind the
    // same way. inlineReward is declared first and lives as long as the pointer is used.
    const MRVREWARD* reward = &inlineReward;
    if (options.hasInline)
        ParseInlineReward(options.inlineText.c_str(), inlineReward);
    else if (!(reward = session.Rewards().Find(options.words[1].c_str())))
        return ToolFail("no reward '%s'", options.words[1].c_str());
    // Set after the lookup and directly before Roll, so the seed governs just the draws of the
    // reward.
    if (!ApplySeed(options))
        return 1;
    MRVREWARDRESULT result;
    // A false result is reported as a reward without entries, and nothing has been written to
    // standard output by then.
    if (!reward->Roll(result))
        return ToolFail("the reward has no entries");
    std::printf("resources");
    for (int32_t amount : result.resources)
        std::printf(" %d", amount);
    std::printf("\n");
    for (const CString& id : result.item_ids)
        std::printf("item %s\n", id.GetText());
    // Of the lines the session collected, those about an item that could not be generated go to
    // stderr. Standard output keeps the result alone, and the exit code stays 0.
    for (const std::string& line : session.Lines())
        if (line.find("can't generate item") != std::string::npos)
            std::fprintf(stderr, "%s\n", line.c_str());
    return 0;
}

int SpellsCommand(const ZpToolArgs& args)
{
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 0, options) || options.words.size() != 4 || options.words[0] != "cost")
        return ToolUsage("spells");
    // The word is tried as a resource name first and read as a number only if no name matches. A
    // word such as "2", when it is no name, therefore becomes resource 2.
    int32_t resource = GetResourceIdByName(options.words[2].c_str());
    if (resource < 0 && !ToolParseInt(options.words[2], INT32_MIN, INT32_MAX, resource))
        return ToolFail("not a resource: '%s'", options.words[2].c_str());
    int32_t kind = 0;
    if (!ToolParseInt(options.words[3], INT32_MIN, INT32_MAX, kind))
        return ToolFail("bad cost kind '%s'", options.words[3].c_str());
    UnitsData session;
    if (!OpenGameData(session, options))
        return 1;
    const MRVSPELL* spell = session.Spells().FindSpell(options.words[1].c_str());
    if (!spell)
        return ToolFail("no spell '%s'", options.words[1].c_str());
    // The --full option is handed on as it is; how it changes the cost is up to MRVSPELLCOST::Get.
    std::printf("cost %d\n", MRVSPELLCOST::Get(resource, *spell, kind, options.full));
    return 0;
}

// Opens no program folder, unlike the other commands here: the names come from GetResourceInfo and
// GetResourceIdByName directly.
int ResourcesCommand(const ZpToolArgs& args)
{
    if (args.empty())
    {
        for (int32_t i = 0; i < MRV_RESOURCE_COUNT; ++i)
        {
            const MRVRESOURCEINFO* r = GetResourceInfo(i);
            // The two icons may be null and then show as "-". The name, display name and tip text
            // id are printed unchecked, so the table has to fill them for each resource.
            std::printf("%d %s \"%s\" %s %s %s\n", i, r->name, r->displayName, r->tipTextId, r->icon ? r->icon : "-",
                        r->smallIcon ? r->smallIcon : "-");
        }
        return 0;
    }
    if (args.size() == 2 && args[0] == "id")
    {
        // Prints whatever id the lookup gives. A word that names no resource is not an error here:
        // its negative id is printed and the exit code is 0.
        std::printf("%d\n", GetResourceIdByName(args[1].c_str()));
        return 0;
    }
    return ToolUsage("resources");
}

// Prints two lines for a skill: the template its description starts from and the finished text
// from BuildDescription.
int SkillsCommand(const ZpToolArgs& args)
{
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 0, options) || options.words.size() != 2 || options.words[0] != "describe")
        return ToolUsage("skills");
    UnitsData session;
    if (!OpenGameData(session, options))
        return 1;
    const MRVSKILL* skill = session.Skills().FindSkill(options.words[1].c_str());
    if (!skill)
        return ToolFail("no skill '%s'", options.words[1].c_str());
    CString text;
    skill->BuildDescription(text, nullptr);
    CString textTemplate = skill->desc;
    // A skill without a description of its own gets a template made from its stat bonuses, with
    // "skill_" as the prefix, so the template line also shows something useful for skills
    // described by their stats alone.
    if (textTemplate.IsEmpty())
    {
        textTemplate = CString("");
        AppendBonusDescription(textTemplate, skill->stats, "skill_");
    }
    // Both go through ProfileLine, so a description of several lines still gives one line for each
    // label.
    std::printf("template %s\n", ProfileLine(textTemplate).c_str());
    std::printf("text %s\n", ProfileLine(text).c_str());
    return 0;
}

} // namespace

namespace {
// Shared closing help text of the verbs that open a program folder; the resources verb does
// without it.
const char kGameDataOptions[] = "all take [--program DIR] [--set NAME=VALUE]...";
// The null in each entry is the place of a verb's own handler. These verbs have none, so the
// group's ItemsCommand runs them and tells them apart by the first word.
const ZpToolVerb kItemsVerbs[] = {
    {"price", "ID [--discount D]", "an item's price", nullptr, kGameDataOptions},
    {"proxy", "ID [--seed S]", "the item a proxy item stands for", nullptr, kGameDataOptions},
    {"pick", "TYPE[,TYPE] LEVEL [--exclude A,B] [--seed S]", "an item of the types picked for a level", nullptr,
     kGameDataOptions},
};
const ZpToolVerb kRewardsVerbs[] = {
    {"roll", "ID|--inline TEXT [--seed S]", "a reward rolled", nullptr, kGameDataOptions},
};
const ZpToolVerb kSpellsVerbs[] = {
    {"cost", "ID RESOURCE KIND [--full]", "a spell's cost", nullptr, kGameDataOptions},
};
// The other way round from the groups above: the verb has an empty name and brings its own
// handler, and the group is registered with none. ResourcesCommand accordingly sees "id" as its
// first argument, or no arguments at all.
const ZpToolVerb kResourcesVerbs[] = {
    {"", "[id WORD]", "the resources with their ids, or the id of one word", ResourcesCommand},
};
const ZpToolVerb kSkillsVerbs[] = {
    {"describe", "ID", "a skill's description", nullptr, kGameDataOptions},
};
} // namespace

// The last argument is the group's handler. It must be given where the verbs of the table have
// null handlers, and is null for "resources", whose one verb has its own.
ZPTOOL_GROUP("items", "the game's items: prices, proxies, picks", kItemsVerbs, ItemsCommand);
ZPTOOL_GROUP("rewards", "the game's rewards", kRewardsVerbs, RewardsCommand);
ZPTOOL_GROUP("spells", "the game's spells", kSpellsVerbs, SpellsCommand);
ZPTOOL_GROUP("resources", "the game's resource names", kResourcesVerbs, nullptr);
ZPTOOL_GROUP("skills", "the game's skills", kSkillsVerbs, SkillsCommand);
