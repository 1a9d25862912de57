// The unit description database: the description reader, land guardians,
// level caps and the stat-growth schemes.
#include "game/units/gmMRVUnitDescDatabase.h"

#include "files/zp_modifications.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVProfileReading.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// Load falls back to this folder, and to kSchemesFolder below, when its caller passes a null path.
constexpr const char* kProfilesFolder = "resources\\profiles\\";
constexpr const char* kSchemesFolder = "Resources\\Profiles\\schemes\\";
constexpr const char* kDefaultIcon = "resources\\character_default_icon.t";
// The stat keywords take their ids from 128 up. RegisterUnitDescKeywords and UnitDescStatement
// must both use this base, or a stat word would be read as a different stat.
constexpr int32_t kFirstStatId = 128;

// The position of a name fixes its id, which is the index plus one: "Hire" is 1 and "Crit" is 16.
// Reordering the list would change the ids, and the two lookup functions below have the length 16
// written into them.
constexpr const char* kGameEventSounds[] = {
    "Hire",   "Select_m", "Levelup", "Move_m_t",   "Move_m_a", "Start_b", "Select_c",     "Strike",
    "Cover",  "Health_low", "Thanks", "Curse", "Cant",     "Victory", "Killing_blow", "Crit",
};

// The index here is also the index into m_schemes. Each class takes four slots in a row, the plain
// one first and then empire, elves and demons, so "caster_elves" is slot 6.
constexpr const char* kSchemeSlots[MRV_UNIT_SCHEME_COUNT] = {
    "melee", "melee_empire", "melee_elves", "melee_demons", "caster", "caster_empire", "caster_elves", "caster_demons",
    "range", "range_empire", "range_elves", "range_demons", "rogue",  "rogue_empire",  "rogue_elves",  "rogue_demons",
};

// Values below 2 become 1.
int32_t AtLeastOne(int32_t v) { return v < 2 ? 1 : v; }

// The separator between two values; a value written without one is left
// for its reader.
void SkipSeparator(ZP_PARSER& parser)
{
    // Takes at most one separator. Any other token is pushed back, so "sword, 2, 1" and "sword 2
    // 1" give the same three values.
    int32_t token = parser.GetToken();
    if (token != SEPARATOR && token != COMMA)
        parser.UngetToken();
}

// The next token's text (a word, a number or a quoted string).
CString NextText(ZP_PARSER& parser)
{
    // A value missing at the end of the profile becomes an empty string instead of the text of the
    // end token.
    if (IsProfileEnd(parser.GetToken()))
        return CString();
    return CString(parser.GetTokenText());
}

// Reads a name, a count and a flag, and appends one start item. Repeated lines add further items,
// since nothing here looks for an earlier one with the same name.
void ReadItem(ZP_PARSER& parser, MRVUNITDESC& d, gmMRVUnitDescDatabase& db)
{
    gmMRVItemDatabase* items = db.GetItems();
    if (!items)
        return;
    CString name = parser.GetString();
    SkipSeparator(parser);
    int32_t count = parser.GetInt();
    SkipSeparator(parser);
    int32_t flag = parser.GetInt();
    std::unique_ptr<MRVUNITITEM> item = items->CreateUnitItem(name.GetText(), count, flag != 0);
    // The item database returns null for a name it can't create. The line's three values are
    // consumed by then, so the reader only warns and the description goes on without the item.
    if (!item)
    {
        parser.Warning("unknown item : '%s'", name.GetText());
        return;
    }
    d.start_items.push_back(std::move(item));
}

// Ties a voice to a game event. The first voice given for an event wins; a later one is logged and
// dropped. Event names match without regard to case, so "strike" after "Strike" counts as a
// repeat.
void ReadGeus(ZP_PARSER& parser, MRVUNITDESC& d)
{
    CString event = parser.GetString();
    SkipSeparator(parser);
    CString value = parser.GetString();
    // Both values are read before this check, so a line with an unknown event (id 0) is dropped
    // whole and leaves no stray words for the statement loop.
    int32_t id = GetGameEventSoundId(event.GetText());
    if (!id)
        return;
    for (const MRVUNITEVENTVOICE& v : d.geus)
        if (v.event == id)
        {
            LogWarning("Повтор geus [ %s ] у персонажа: [ %s ]", event.GetText(), d.name.GetText());
            return;
        }
    d.geus.Add(MRVUNITEVENTVOICE{id, value});
}

// Fills one of three body sets from pairs of part name and value, up to the closing brace or the
// end of the profile. Profiles number the sets from 1, while the array starts at 0, so set 3 lands
// in sets[2].
void ReadSet(ZP_PARSER& parser, MRVUNITDESC& d)
{
    int32_t n = parser.GetInt();
    if (n < 1 || n > 3)
    {
        parser.Warning("wrong set number '%s'", parser.GetTokenText());
        return;
    }
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token) && token != BLOCK_OUT; token = parser.GetToken())
    {
        // A part name may also be a registered keyword, and would then arrive with an id of 50 or
        // more instead of UNKNOWN. Both cases are looked up by their text; the remaining low ids
        // are the parser's own tokens and can't name a part.
        int32_t part = (token == UNKNOWN || token >= 50) ? FindBodyPart(parser.GetTokenText()) : -1;
        // A part named twice in a block keeps the later value.
        if (part >= 0)
            d.sets[n - 1][part] = parser.GetString();
        else
            parser.ErrorUnrecognizedToken();
    }
}

// A localised text: the id is read either way, its text taken only while the
// texts exist.
void ReadTranslated(ZP_PARSER& parser, CString& field)
{
    CString id = NextText(parser);
    if (HasProfileTexts())
        field = ProfileText(id.GetText());
}

// Used for the three level keywords. For levels_to_up the number is a step above the unit's level,
// so a written 0 or negative value still means one level.
int32_t LevelAtLeastOne(ZP_PARSER& parser) { return AtLeastOne(parser.GetInt()); }

// The number is read and dropped. Left unread, it would come back to the statement loop as a token
// of its own.
void SkipHeight(ZP_PARSER& parser, MRVUNITDESC&) { parser.GetFloat(); }

void ReadShadowTextureSize(ZP_PARSER& parser, MRVUNITDESC& d)
{
    d.shadowtex_width = parser.GetInt();
    SkipSeparator(parser);
    d.shadowtex_height = parser.GetInt();
}

// One keyword fills both icons; the table has no row that sets portrait_icon separately.
void ReadDialogIcon(ZP_PARSER& parser, MRVUNITDESC& d)
{
    d.dialog_icon = NextText(parser);
    d.portrait_icon = d.dialog_icon;
}

// The id doubles as the default sound profile. Since this overwrites sound_profile, a profile that
// wants another one must give "sound_profile" after "id".
void ReadUnitId(ZP_PARSER& parser, MRVUNITDESC& d)
{
    d.id = NextText(parser);
    d.sound_profile = d.id;
}

void ReadSceneList(ZP_PARSER& parser, CDynamicArray<MRVUNITSCENE>& list)
{
    // Clearing first makes a later line replace an earlier one, so the list ends up with exactly
    // one scene.
    list.RemoveAll();
    list.Add(MRVUNITSCENE{NextText(parser), 0});
}

void ReadUnitScene(ZP_PARSER& parser, MRVUNITDESC& d) { ReadSceneList(parser, d.unit_scene); }
void ReadArenaScene(ZP_PARSER& parser, MRVUNITDESC& d) { ReadSceneList(parser, d.unit_scene_arena); }

// Consumes the keyword's three values, two tokens and a number, without storing them.
void SkipSceneLod(ZP_PARSER& parser, MRVUNITDESC&)
{
    parser.GetToken();
    parser.GetToken();
    parser.GetFloat();
}

void ReadUnitClass(ZP_PARSER& parser, MRVUNITDESC& d)
{
    // The class words are registered as keywords 91 to 94 by the Word rows of the table, so they
    // arrive as ids and not as text. These cases must change together with those rows. Any other
    // word leaves the class as it was.
    switch (parser.GetToken())
    {
    case 91: d.unit_class = MRV_UNIT_CLASS_MELEE; break;
    case 92: d.unit_class = MRV_UNIT_CLASS_RANGE; break;
    case 93: d.unit_class = MRV_UNIT_CLASS_CASTER; break;
    case 94: d.unit_class = MRV_UNIT_CLASS_ROGUE; break;
    default: break;
    }
}

void ReadAttackType(ZP_PARSER& parser, MRVUNITDESC& d)
{
    CString word = parser.GetString();
    // An unrecognised word still overwrites the field, with MRV_ELEMENT_NONE, and then draws the
    // warning.
    d.attack_type = GetElementId(word.GetText());
    if (d.attack_type == MRV_ELEMENT_NONE)
        parser.Warning("invalid damage type: '%s'", word.GetText());
}

void ReadSkillGrid(ZP_PARSER& parser, MRVUNITDESC& d, gmMRVUnitDescDatabase& db)
{
    // The name is read before the skill database is checked, so that without one the word is still
    // consumed. With one, an unknown name sets the grid to null even if an earlier line had found
    // one.
    CString name = NextText(parser);
    if (!db.GetSkills())
        return;
    d.skill_grid = db.GetSkills()->FindGrid(name.GetText());
    if (!d.skill_grid)
        parser.Warning("unknown skillgrid : '%s'", name.GetText());
}

using UnitDescRows = KeywordRows<MRVUNITDESC, gmMRVUnitDescDatabase>;

// The keywords in the order they are registered; the unit classes are read
// by "unit_class", the words of no row by nothing.
constexpr UnitDescRows::Row kUnitDescRows[] = {
    UnitDescRows::Value<&MRVUNITDESC::model, NextText>(50, "model", "MODELFILE"),
    UnitDescRows::Value<&MRVUNITDESC::animation, NextText>(51, "animation", "ANIMATIONFILE"),
    UnitDescRows::Value<&MRVUNITDESC::icon, NextText>(52, "icon", "ICON"),
    UnitDescRows::Value<&MRVUNITDESC::name, NextText>(53, "name", "NAME"),
    UnitDescRows::Call<SkipHeight>(54, "height", "HEIGHT"),
    UnitDescRows::Real<&MRVUNITDESC::move_speed>(55, "move_speed", "MOVE_SPEED"),
    UnitDescRows::Int<&MRVUNITDESC::cost>(56, "cost", "COST_GOLD"),
    UnitDescRows::Word(57, "shadowbox", "SHADOWBOXSIZE"),
    UnitDescRows::Call<ReadShadowTextureSize>(58, "shadowtexdim", "SHADOWTEXTUREDIM"),
    UnitDescRows::Word(59, "aitype", "AITYPE"),
    UnitDescRows::Value<&MRVUNITDESC::capital_icon, NextText>(60, "capital_icon", "CAPITAL_ICON"),
    UnitDescRows::Value<&MRVUNITDESC::subicon, NextText>(61, "subicon", "SUB_ICON"),
    UnitDescRows::Value<&MRVUNITDESC::layout_icon, NextText>(62, "layout_icon", "LAYOUT_ICON"),
    UnitDescRows::Value<&MRVUNITDESC::layout_icon_active, NextText>(63, "layout_icon_active", "LAYOUT_ICON_ACTIVE"),
    UnitDescRows::Call<ReadDialogIcon>(64, "dialog_icon", "PORTRAIT_ICON"),
    UnitDescRows::Word(65, "attack_movie", "ATTACK_MOVIE"),
    UnitDescRows::Call<ReadItem>(66, "item", "ITEM"),
    UnitDescRows::Call<ReadUnitId>(67, "id", "UNIT_ID"),
    UnitDescRows::Int<&MRVUNITDESC::nodesx>(68, "nodesx", "UNIT_NODES_X"),
    UnitDescRows::Int<&MRVUNITDESC::nodesz>(69, "nodesz", "UNIT_NODES_Z"),
    UnitDescRows::Value<&MRVUNITDESC::fxproc, NextText>(70, "fxproc", "FXPROC"),
    UnitDescRows::Value<&MRVUNITDESC::fxscene, NextText>(71, "fxscene", "FXSCENE"),
    UnitDescRows::Set<&MRVUNITDESC::fxscene_xsize, 1>(72, "fxscene_xsize", "FXSCENE_XSIZE"),
    UnitDescRows::Value<&MRVUNITDESC::fxscene_ko, NextText>(73, "fxscene_ko", "FXSCENE_KO"),
    UnitDescRows::Value<&MRVUNITDESC::fxcast, NextText>(74, "fxcast", "FXSCENE_CAST"),
    UnitDescRows::Value<&MRVUNITDESC::fxlevelup, NextText>(75, "fxlevelup", "FXLEVELUP"),
    UnitDescRows::Int<&MRVUNITDESC::exp_base>(76, "exp_base", "EXP_BASE"),
    UnitDescRows::Value<&MRVUNITDESC::sndevent_step, NextText>(77, "sndevent_step", "SNDEVENT_STEP"),
    UnitDescRows::Value<&MRVUNITDESC::sndevent_attack, NextText>(78, "sndevent_attack", "SNDEVENT_ATCK"),
    UnitDescRows::Value<&MRVUNITDESC::sndevent_damage, NextText>(79, "sndevent_damage", "SNDEVENT_DMG"),
    UnitDescRows::Value<&MRVUNITDESC::sndevent_ko, NextText>(80, "sndevent_ko", "SNDEVENT_KO"),
    UnitDescRows::Call<ReadUnitScene>(81, "unit_scene", "UNIT_SCENE"),
    UnitDescRows::Call<SkipSceneLod>(82, "unit_scene_lod", "UNIT_SCENE_LOD"),
    UnitDescRows::Call<ReadArenaScene>(83, "unit_scene_arena", "UNIT_SCENE_ARENA"),
    UnitDescRows::Word(84, "unit_scene_ko", "UNIT_SCENE_KO"),
    UnitDescRows::Value<&MRVUNITDESC::centerbone, NextText>(85, "centerbone", "CENTERBONE"),
    UnitDescRows::Word(86, "atck_status", "ATCK_STATUS"),
    UnitDescRows::Value<&MRVUNITDESC::fx_atck_stamp, NextText>(87, "fx_atck_stamp", "FX_ATCK_STAMP"),
    UnitDescRows::Set<&MRVUNITDESC::atck_all, 1>(88, "atck_all", "ATCK_ALL"),
    UnitDescRows::Set<&MRVUNITDESC::atck_zone, 1>(89, "atck_zone", "ZONEATTACK"),
    UnitDescRows::Call<ReadUnitClass>(90, "unit_class", "UNITTYPE"),
    UnitDescRows::Word(91, "melee", "UNITMELEE"),
    UnitDescRows::Word(92, "range", "UNITRANGE"),
    UnitDescRows::Word(93, "caster", "UNITCASTER"),
    UnitDescRows::Word(94, "rogue", "UNITROGUE"),
    UnitDescRows::Value<&MRVUNITDESC::desc, NextText>(95, "desc", "UNITDESC"),
    UnitDescRows::TextId<&MRVUNITDESC::minidesc, ReadTranslated>(96, "minidesc", "MINIDESC"),
    UnitDescRows::TextId<&MRVUNITDESC::desc, ReadTranslated>(97, "descid", "UNITDESC_ID"),
    UnitDescRows::Set<&MRVUNITDESC::keycharacter, 1>(98, "keycharacter", "UNITDESC_KEYCHARACTER"),
    UnitDescRows::Value<&MRVUNITDESC::healer, KeywordNonZero>(99, "healer", "HEALER"),
    UnitDescRows::Value<&MRVUNITDESC::sndevent_custom1, NextText>(100, "sndevent_custom1", "SNDEVENT_CUSTOM1"),
    UnitDescRows::Value<&MRVUNITDESC::sndevent_custom2, NextText>(101, "sndevent_custom2", "SNDEVENT_CUSTOM2"),
    UnitDescRows::Int<&MRVUNITDESC::aggro_radius>(102, "aggro_radius", "AGGRORADIUS"),
    UnitDescRows::Set<&MRVUNITDESC::landguardian, 1>(103, "landguardian", "LANDGUARDIAN"),
    UnitDescRows::Value<&MRVUNITDESC::leader_icon, NextText>(104, "leader_icon", "ICON_ROUND"),
    UnitDescRows::Int<&MRVUNITDESC::control>(105, "control", "ZONE_OF_CONTROL"),
    UnitDescRows::Value<&MRVUNITDESC::side, NextText>(106, "side", "SIDE"),
    UnitDescRows::TextId<&MRVUNITDESC::name, ReadTranslated>(107, "nameid", "NAME_ID"),
    UnitDescRows::Value<&MRVUNITDESC::fly, KeywordNonZero>(108, "fly", "FLY"),
    UnitDescRows::Text<&MRVUNITDESC::ship>(109, "ship", "SHIP"),
    UnitDescRows::Value<&MRVUNITDESC::level, LevelAtLeastOne>(110, "level", "UNIT_LEVEL"),
    UnitDescRows::Value<&MRVUNITDESC::upgrade_level, LevelAtLeastOne>(111, "levels_to_up", "UNIT_UPGRADE_LEVEL"),
    UnitDescRows::Value<&MRVUNITDESC::level_cap, LevelAtLeastOne>(112, "level_cap", "UNIT_LEVEL_CAP"),
    UnitDescRows::Call<ReadAttackType>(113, "attack_type", "DAMTYPE"),
    UnitDescRows::Value<&MRVUNITDESC::unit_side, NextText>(114, "unit_side", "PARTY_SIDE"),
    UnitDescRows::Call<ReadSkillGrid>(115, "skill_grid", "SKILL_GRID"),
    UnitDescRows::Value<&MRVUNITDESC::scheme, NextText>(116, "scheme", "SCHEME"),
    UnitDescRows::Call<ReadGeus>(117, "geus", "GEUS"),
    UnitDescRows::Set<&MRVUNITDESC::race_leader, 1>(118, "RaceLeader", "RACE_LEADER"),
    UnitDescRows::Set<&MRVUNITDESC::no_retreat, 1>(119, "no_retreat", "NO_RETREAT"),
    UnitDescRows::Value<&MRVUNITDESC::sound_profile, NextText>(120, "sound_profile", "SOUND_PROFILE"),
    UnitDescRows::Skip(121, "no_map_editor", "NO_MAP_EDITOR"),
    UnitDescRows::Set<&MRVUNITDESC::wall, 1>(122, "wall", "WALL"),
    UnitDescRows::Int<&MRVUNITDESC::leadership_cost>(123, "leadership_cost", "UNITLEADERGHIPCOST"),
    UnitDescRows::Set<&MRVUNITDESC::ghost, 1>(124, "ghost", "GHOST"),
    UnitDescRows::Set<&MRVUNITDESC::no_rotate, 1>(125, "no_rotate", "UNITNOROTATE"),
    UnitDescRows::Call<ReadSet>(126, "set", "BODYSET"),
    UnitDescRows::Text<&MRVUNITDESC::names>(127, "names", "UNIT_NAMES"),
    // After the stat and modifier names (128..180).
    UnitDescRows::Set<&MRVUNITDESC::force_transparent, 1>(190, "force_transparent", "FORCE_TRANSPARENT"),
    UnitDescRows::Value<&MRVUNITDESC::fx_locator, NextText>(191, "fx_locator", "FX_LOCATOR"),
};

const KeywordTable<MRVUNITDESC, gmMRVUnitDescDatabase>& UnitDescKeywords()
{
    // Built on the first call and shared from then on, so registering, reading and listing the
    // keywords all work from the same rows and ids.
    static const KeywordTable<MRVUNITDESC, gmMRVUnitDescDatabase> table(kUnitDescRows);
    return table;
}

void UnitDescStatement(ZP_PARSER& parser, gmMRVUnitDescDatabase& db, MRVUNITDESC& d, int32_t token)
{
    // The table is asked first, and the stat names only when it doesn't know the token. The error
    // is reported when neither takes it.
    if (!UnitDescKeywords().Read(parser, d, token, db) && !d.stats.ReadKeyword(parser, token, kFirstStatId))
        parser.ErrorUnrecognizedToken();
}

// Steps 3 to 6 of reading a description; upgradeSeen tells whether the
// profile gave levels_to_up (upgrade_level holds its value until here).
void FinishDesc(MRVUNITDESC& d, bool upgradeSeen)
{
    // Runs after the last statement because it needs both id and landguardian, which a profile may
    // give in either order.
    DeriveGuardian(d);
    // A level near the integer limits saturates instead of overflowing.
    const int64_t upgrade = int64_t(d.level) + (upgradeSeen ? d.upgrade_level : 4);
    // Turns the step into an absolute level. Level 3 with levels_to_up 2 gives 5; without the
    // keyword the step is 4 and the result 7. It must run once per description, as a second pass
    // would add the level again.
    d.upgrade_level = int32_t(std::clamp<int64_t>(upgrade, INT32_MIN, INT32_MAX));
    // Raises a cap that lies below the starting level: level 10 with cap 5 ends with cap 10. The
    // comparison is unsigned, so a negative cap counts as a very large one and stays.
    if (uint32_t(d.level_cap) < uint32_t(d.level))
        d.level_cap = d.level;
    // The texture is loaded only to find out whether the icon can be used, and is released at
    // once. An empty name, a failed load or a missing g_graphics all lead to the default icon.
    GENERAL_TEXTURE* texture =
        (g_graphics && !d.icon.IsEmpty()) ? g_graphics->LoadTexture(d.icon.GetText(), nullptr, false, true) : nullptr;
    if (!texture)
        d.icon = kDefaultIcon;
    else
        texture->Release();
}

} // namespace

// Returns 1 to 16, ignoring case, and keeps 0 for a null or unknown name, so callers can test the
// result as a flag.
int32_t GetGameEventSoundId(const char* name)
{
    if (!name)
        return 0;
    for (int32_t i = 0; i < 16; ++i)
        if (strcasecmp(name, kGameEventSounds[i]) == 0)
            return i + 1;
    return 0;
}

// The reverse of GetGameEventSoundId. An id outside 1 to 16 gives an empty string, never null.
const char* GetGameEventSoundName(int32_t id) { return id >= 1 && id <= 16 ? kGameEventSounds[id - 1] : ""; }

MRVUNITDESC::MRVUNITDESC() { stats.stats[MRV_STAT_ZONE_RADIUS] = 1; }

int32_t MRVUNITDESC::GetLevelCap(bool capping, const MRVUNITDESC& desc, const int32_t* worldMapLeaderCap)
{
    // With capping off, this large constant takes the place of a limit, and neither the
    // description nor the leader cap is looked at.
    if (!capping)
        return 100000;
    int32_t cap = desc.level_cap;
    // The world map cap replaces the unit's own cap, whether higher or lower, but only for a race
    // leader who isn't a land guardian and only when the caller supplies one.
    if (desc.race_leader && !desc.landguardian && worldMapLeaderCap)
        cap = *worldMapLeaderCap;
    // The result never falls below the starting level: a leader cap of 5 for a unit of level 8
    // gives 8. As in FinishDesc, the unsigned comparison leaves a negative cap in place.
    if (uint32_t(cap) < uint32_t(desc.level))
        cap = desc.level;
    return cap;
}

// One shared, unchanging description, created on the first call; the reference stays valid for the
// rest of the program's normal run.
const MRVUNITDESC& DefaultUnitDesc()
{
    static const MRVUNITDESC desc;
    return desc;
}

// Splits a guardian's id at its first dash into a prefix and a level, then builds the id of the
// next level. "gate-3" gives level 3 and next id "gate-4". Units that aren't land guardians keep
// both fields untouched.
void DeriveGuardian(MRVUNITDESC& d)
{
    if (!d.landguardian)
        return;
    // Set before any parsing, so each early return below leaves the guardian with level -1 and no
    // next id.
    d.guardian_level = -1;
    d.next_guardian_id = CString();
    const char* id = d.id.GetText();
    const char* dash = id ? std::strchr(id, '-') : nullptr;
    // An id without a dash, or with nothing before it as in "-3", has no prefix to build the next
    // id from.
    if (!dash || dash == id)
        return;
    // The number after the dash as atol reads it; one that does not fit 32
    // bits leaves the guardian without a level and a next id.
    errno = 0;
    char* end = nullptr;
    long long level = std::strtoll(dash + 1, &end, 10);
    // strtoll reports overflow through errno but doesn't reset it on success, which is why errno
    // is cleared beforehand. Text without digits reads as 0, so "gate-" passes with level 0 and
    // next id "gate-1".
    if (errno == ERANGE || level < INT32_MIN || level > INT32_MAX)
        return;
    d.guardian_level = int32_t(level);
    char number[24];
    // The sum is formed in 64 bits, so even level 2147483647 gets a successor without overflow.
    // Leading zeros are lost: "gate-07" is followed by "gate-8".
    std::snprintf(number, sizeof(number), "%lld", level + 1);
    CString next;
    // The length includes the dash. In "gate-3" the dash is at offset 4, so five characters,
    // "gate-", are taken.
    next.Append(TextSlice{id, uint32_t(dash - id + 1)});
    next.Append(TextSlice{number, uint32_t(std::strlen(number))});
    d.next_guardian_id = next;
}

std::vector<KeywordWord> GetUnitDescKeywords() { return UnitDescKeywords().GetWords(); }

// Must run on a parser before it reads descriptions. The modifier names start at the id that
// follows the last stat, so their ids depend on the number of stats; the table's own late rows
// begin at 190 to stay clear of both.
void RegisterUnitDescKeywords(ZP_PARSER& parser)
{
    UnitDescKeywords().Register(parser);
    int32_t next = MRVSTATS::RegisterStatKeywords(parser, kFirstStatId);
    MRVSTATS::RegisterModKeywords(parser, next);
}

// Reads statements up to the end of the profile and then completes the derived fields, so desc is
// ready for use only on return.
void ReadUnitDescStatements(gmMRVUnitDescDatabase& database, ZP_PARSER& parser, MRVUNITDESC& desc)
{
    bool upgradeSeen = false;
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        if (token == SRC_FILE_NAME)
        {
            SkipProfileFileMarker(parser);
            continue;
        }
        // Tokens below 50 are the parser's own, such as stray separators, and are passed over.
        // UNKNOWN is let through so that a misspelt keyword gets reported.
        if (token < 50 && token != UNKNOWN)
            continue;
        // Id 111 is levels_to_up. The field's value alone can't show whether the profile set it,
        // and FinishDesc needs to know that to choose between the given step and 4.
        if (token == 111)
            upgradeSeen = true;
        UnitDescStatement(parser, database, desc, token);
    }
    FinishDesc(desc, upgradeSeen);
}

// Adds one description per call, even when the file can't be loaded. In that case it holds the
// default values and the path, still goes through FinishDesc, and the result is false.
bool ReadUnitDescription(const char* fileName, gmMRVUnitDescDatabase& database, ZP_PARSER& parser)
{
    auto* desc = new MRVUNITDESC;
    desc->path = fileName ? fileName : "";
    char* text = nullptr;
    bool loaded = fileName && parser.LoadFile(fileName, &text, true);
    if (loaded)
        ReadUnitDescStatements(database, parser, *desc);
    else
        FinishDesc(*desc, false);
    // The text buffer belongs to the caller of LoadFile. It is freed only after the statements
    // have been read, and whenever it was set, whether or not the load succeeded.
    if (text)
        MemFree(text);
    // Hands over the raw pointer, which isn't deleted here; the database's Clear deletes the
    // descriptions it holds.
    database.AddDesc(desc);
    return loaded;
}

void SFUnitDescParser(const char* folder, gmMRVUnitDescDatabase& database)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder, "char", files, false);
    if (files.IsEmpty())
        return;
    // One parser serves all the files, so the keywords are registered only once.
    ZP_PARSER parser(true);
    RegisterUnitDescKeywords(parser);
    parser.SetLineMode(true);
    for (const CString& file : files)
        ReadUnitDescription(file.GetText(), database, parser);
}

gmMRVUnitDescDatabase::gmMRVUnitDescDatabase() = default;

gmMRVUnitDescDatabase::~gmMRVUnitDescDatabase() { Clear(); }

bool gmMRVUnitDescDatabase::Load(gmMRVItemDatabase* items, gmMRVSkillDatabase* skills, const char* profilesFolder,
                                 const char* schemesFolder)
{
    // Both pointers must be set before the profiles are read, because ReadItem and ReadSkillGrid
    // fetch them from this object. Clear doesn't delete them, so they remain the caller's to
    // manage.
    m_items = items;
    m_skills = skills;
    SFUnitDescParser(profilesFolder ? profilesFolder : kProfilesFolder, *this);
    ReadSchemes(schemesFolder ? schemesFolder : kSchemesFolder);
    m_loaded = true;
    // The result is true even when a folder has no files or a profile fails to load, so it says
    // nothing about how much was read.
    return true;
}

// Searches in list order, so with duplicate ids the first description wins. A null or empty id
// finds nothing. The returned pointer is good only until Clear.
const MRVUNITDESC* gmMRVUnitDescDatabase::Find(const char* id) const
{
    if (!id || !*id)
        return nullptr;
    for (const MRVUNITDESC* desc : m_descs)
        if (SameProfileId(desc->id.GetText(), id))
            return desc;
    return nullptr;
}

const char* gmMRVUnitDescDatabase::GetSchemeSlotName(int32_t slot)
{
    return slot >= 0 && slot < MRV_UNIT_SCHEME_COUNT ? kSchemeSlots[slot] : "";
}

// Returns a pointer into the object's own array, matched without regard to case. A name outside
// the sixteen slots gives null, so profiles can fill schemes but not add new ones.
MRVUNITSCHEME* gmMRVUnitDescDatabase::GetScheme(const char* name)
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < MRV_UNIT_SCHEME_COUNT; ++i)
        if (strcasecmp(name, kSchemeSlots[i]) == 0)
            return &m_schemes[i];
    return nullptr;
}

// Invalidates each pointer that Find has returned. The schemes and the item and skill databases
// are left as they are.
void gmMRVUnitDescDatabase::Clear()
{
    for (MRVUNITDESC* desc : m_descs)
        delete desc;
    m_descs.RemoveAll();
    m_loaded = false;
}

// Works as a small state machine: "scheme name {" opens a slot, the five stat keywords fill
// values, and the closing brace turns them into shares of their sum. The values belong to the
// caller and aren't reset between blocks, so a stat that a scheme leaves out keeps the number from
// the block before, even from an earlier file.
void gmMRVUnitDescDatabase::ReadSchemeText(ZP_PARSER& parser, const char* fileName, int32_t (&values)[5])
{
    const char* file = fileName ? fileName : "";
    MRVUNITSCHEME* open = nullptr;
    bool inBlock = false;
    CString blockName;
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        switch (token)
        {
        case 50:
        {
            if (inBlock)
            {
                LogError("*** ERROR (%s): nested schemes are not supported", file);
                break;
            }
            CString name = parser.GetString();
            // A token other than the brace is pushed back, so the loop handles it as the next
            // statement.
            if (parser.GetToken() != BLOCK_IN)
            {
                LogError("*** ERROR (%s): expected {", file);
                parser.UngetToken();
                break;
            }
            blockName = name.IsEmpty() ? CString(file) : name;
            // A name that fits no slot leaves the block unopened, and the stats and brace that
            // follow are then reported as out of block.
            open = GetScheme(blockName.GetText());
            inBlock = open != nullptr;
            break;
        }
        case 51:
        case 52:
        case 53:
        case 54:
        case 55:
        {
            if (!open)
            {
                LogError("*** ERROR (%s): out of block tag; need scheme {}", file);
                break;
            }
            int32_t v = parser.GetInt();
            // The ids 51 to 55 map to dex, int, str, agi and vit at indexes 0 to 4, the order the
            // closing brace relies on. A negative number is consumed but leaves the previous value
            // standing.
            if (v >= 0)
                values[token - 51] = v;
            break;
        }
        case BLOCK_OUT:
        {
            if (!open)
            {
                LogError("*** ERROR (%s): out of block tag; need scheme {}", file);
                break;
            }
            // Summed in 64 bits, since five large 32-bit values could overflow an int32_t.
            int64_t sum = int64_t(values[0]) + values[1] + values[2] + values[3] + values[4];
            // Values are never negative here, so a zero sum means all five are zero. The shares
            // then stay as they were, which avoids dividing by zero. Otherwise 2, 0, 5, 1, 2 sum
            // to 10 and give 0.2, 0, 0.5, 0.1 and 0.2; a following scheme with only str 1 starts
            // from 2, 0, 1, 1, 2 and gets a str share of 1/6.
            if (sum != 0)
            {
                open->dex = float(double(values[0]) / double(sum));
                open->intel = float(double(values[1]) / double(sum));
                open->str = float(double(values[2]) / double(sum));
                open->agi = float(double(values[3]) / double(sum));
                open->vit = float(double(values[4]) / double(sum));
            }
            open->name = blockName;
            open = nullptr;
            inBlock = false;
            break;
        }
        default: break;
        }
    }
}

void gmMRVUnitDescDatabase::ReadSchemes(const char* folder)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder, "scheme", files, false);
    if (files.IsEmpty())
        return;
    ZP_PARSER parser(true);
    // These ids overlap those of the unit description keywords, which works because this parser is
    // a separate one. They must match the cases in ReadSchemeText.
    parser.AddKeyword(50, "scheme", "SCHEME_OPEN");
    parser.AddKeyword(51, "dex", "SCHEME_DEX");
    parser.AddKeyword(52, "int", "SCHEME_INT");
    parser.AddKeyword(53, "str", "SCHEME_STR");
    parser.AddKeyword(54, "agi", "SCHEME_AGI");
    parser.AddKeyword(55, "vit", "SCHEME_VIT");
    parser.SetLineMode(true);
    // The five values start at 0 once for the whole folder.
    int32_t values[5] = {0, 0, 0, 0, 0};
    // Since the values carry over from file to file, the order in which FindFiles lists them can
    // affect schemes that don't give all five stats. A file that fails to load is skipped and
    // leaves the values unchanged.
    for (const CString& file : files)
    {
        char* text = nullptr;
        if (parser.LoadFile(file.GetText(), &text, true))
            ReadSchemeText(parser, file.GetText(), values);
        if (text)
            MemFree(text);
    }
}
