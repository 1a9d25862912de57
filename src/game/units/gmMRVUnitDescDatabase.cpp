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

constexpr const char* kProfilesFolder = "resources\\profiles\\";
constexpr const char* kSchemesFolder = "Resources\\Profiles\\schemes\\";
constexpr const char* kDefaultIcon = "resources\\character_default_icon.t";
constexpr int32_t kFirstStatId = 128;

struct UnitDescKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

constexpr UnitDescKeyword kUnitDescKeywords[] = {
    {50, "model", "MODELFILE"},
    {51, "animation", "ANIMATIONFILE"},
    {52, "icon", "ICON"},
    {53, "name", "NAME"},
    {54, "height", "HEIGHT"},
    {55, "move_speed", "MOVE_SPEED"},
    {56, "cost", "COST_GOLD"},
    {57, "shadowbox", "SHADOWBOXSIZE"},
    {58, "shadowtexdim", "SHADOWTEXTUREDIM"},
    {59, "aitype", "AITYPE"},
    {60, "capital_icon", "CAPITAL_ICON"},
    {61, "subicon", "SUB_ICON"},
    {62, "layout_icon", "LAYOUT_ICON"},
    {63, "layout_icon_active", "LAYOUT_ICON_ACTIVE"},
    {64, "dialog_icon", "PORTRAIT_ICON"},
    {65, "attack_movie", "ATTACK_MOVIE"},
    {66, "item", "ITEM"},
    {67, "id", "UNIT_ID"},
    {68, "nodesx", "UNIT_NODES_X"},
    {69, "nodesz", "UNIT_NODES_Z"},
    {70, "fxproc", "FXPROC"},
    {71, "fxscene", "FXSCENE"},
    {72, "fxscene_xsize", "FXSCENE_XSIZE"},
    {73, "fxscene_ko", "FXSCENE_KO"},
    {74, "fxcast", "FXSCENE_CAST"},
    {75, "fxlevelup", "FXLEVELUP"},
    {76, "exp_base", "EXP_BASE"},
    {77, "sndevent_step", "SNDEVENT_STEP"},
    {78, "sndevent_attack", "SNDEVENT_ATCK"},
    {79, "sndevent_damage", "SNDEVENT_DMG"},
    {80, "sndevent_ko", "SNDEVENT_KO"},
    {81, "unit_scene", "UNIT_SCENE"},
    {82, "unit_scene_lod", "UNIT_SCENE_LOD"},
    {83, "unit_scene_arena", "UNIT_SCENE_ARENA"},
    {84, "unit_scene_ko", "UNIT_SCENE_KO"},
    {85, "centerbone", "CENTERBONE"},
    {86, "atck_status", "ATCK_STATUS"},
    {87, "fx_atck_stamp", "FX_ATCK_STAMP"},
    {88, "atck_all", "ATCK_ALL"},
    {89, "atck_zone", "ZONEATTACK"},
    {90, "unit_class", "UNITTYPE"},
    {91, "melee", "UNITMELEE"},
    {92, "range", "UNITRANGE"},
    {93, "caster", "UNITCASTER"},
    {94, "rogue", "UNITROGUE"},
    {95, "desc", "UNITDESC"},
    {96, "minidesc", "MINIDESC"},
    {97, "descid", "UNITDESC_ID"},
    {98, "keycharacter", "UNITDESC_KEYCHARACTER"},
    {99, "healer", "HEALER"},
    {100, "sndevent_custom1", "SNDEVENT_CUSTOM1"},
    {101, "sndevent_custom2", "SNDEVENT_CUSTOM2"},
    {102, "aggro_radius", "AGGRORADIUS"},
    {103, "landguardian", "LANDGUARDIAN"},
    {104, "leader_icon", "ICON_ROUND"},
    {105, "control", "ZONE_OF_CONTROL"},
    {106, "side", "SIDE"},
    {107, "nameid", "NAME_ID"},
    {108, "fly", "FLY"},
    {109, "ship", "SHIP"},
    {110, "level", "UNIT_LEVEL"},
    {111, "levels_to_up", "UNIT_UPGRADE_LEVEL"},
    {112, "level_cap", "UNIT_LEVEL_CAP"},
    {113, "attack_type", "DAMTYPE"},
    {114, "unit_side", "PARTY_SIDE"},
    {115, "skill_grid", "SKILL_GRID"},
    {116, "scheme", "SCHEME"},
    {117, "geus", "GEUS"},
    {118, "RaceLeader", "RACE_LEADER"},
    {119, "no_retreat", "NO_RETREAT"},
    {120, "sound_profile", "SOUND_PROFILE"},
    {121, "no_map_editor", "NO_MAP_EDITOR"},
    {122, "wall", "WALL"},
    {123, "leadership_cost", "UNITLEADERGHIPCOST"},
    {124, "ghost", "GHOST"},
    {125, "no_rotate", "UNITNOROTATE"},
    {126, "set", "BODYSET"},
    {127, "names", "UNIT_NAMES"},
    // After the stat and modifier names (128..180).
    {190, "force_transparent", "FORCE_TRANSPARENT"},
    {191, "fx_locator", "FX_LOCATOR"},
};

constexpr const char* kGameEventSounds[] = {
    "Hire",   "Select_m", "Levelup", "Move_m_t",   "Move_m_a", "Start_b", "Select_c",     "Strike",
    "Cover",  "Health_low", "Thanks", "Curse", "Cant",     "Victory", "Killing_blow", "Crit",
};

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
    int32_t token = parser.GetToken();
    if (token != SEPARATOR && token != COMMA)
        parser.UngetToken();
}

// The next token's text (a word, a number or a quoted string).
CString NextText(ZP_PARSER& parser)
{
    if (IsProfileEnd(parser.GetToken()))
        return CString();
    return CString(parser.GetTokenText());
}

void ReadItem(ZP_PARSER& parser, gmMRVUnitDescDatabase& db, MRVUNITDESC& d)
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
    if (!item)
    {
        parser.Warning("unknown item : '%s'", name.GetText());
        return;
    }
    d.start_items.push_back(std::move(item));
}

void ReadGeus(ZP_PARSER& parser, MRVUNITDESC& d)
{
    CString event = parser.GetString();
    SkipSeparator(parser);
    CString value = parser.GetString();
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
        int32_t part = (token == UNKNOWN || token >= 50) ? FindBodyPart(parser.GetTokenText()) : -1;
        if (part >= 0)
            d.sets[n - 1][part] = parser.GetString();
        else
            parser.ErrorUnrecognizedToken();
    }
}

void UnitDescStatement(ZP_PARSER& parser, gmMRVUnitDescDatabase& db, MRVUNITDESC& d, int32_t token)
{
    auto translated = [&parser](CString& field) {
        CString id = NextText(parser);
        if (HasProfileTexts())
            field = ProfileText(id.GetText());
    };
    switch (token)
    {
    case 50: d.model = NextText(parser); break;
    case 51: d.animation = NextText(parser); break;
    case 52: d.icon = NextText(parser); break;
    case 53: d.name = NextText(parser); break;
    case 54: parser.GetFloat(); break;
    case 55: d.move_speed = parser.GetFloat(); break;
    case 56: d.cost = parser.GetInt(); break;
    case 58:
        d.shadowtex_width = parser.GetInt();
        SkipSeparator(parser);
        d.shadowtex_height = parser.GetInt();
        break;
    case 60: d.capital_icon = NextText(parser); break;
    case 61: d.subicon = NextText(parser); break;
    case 62: d.layout_icon = NextText(parser); break;
    case 63: d.layout_icon_active = NextText(parser); break;
    case 64:
        d.dialog_icon = NextText(parser);
        d.portrait_icon = d.dialog_icon;
        break;
    case 66: ReadItem(parser, db, d); break;
    case 67:
        d.id = NextText(parser);
        d.sound_profile = d.id;
        break;
    case 68: d.nodesx = parser.GetInt(); break;
    case 69: d.nodesz = parser.GetInt(); break;
    case 70: d.fxproc = NextText(parser); break;
    case 71: d.fxscene = NextText(parser); break;
    case 72: d.fxscene_xsize = 1; break;
    case 73: d.fxscene_ko = NextText(parser); break;
    case 74: d.fxcast = NextText(parser); break;
    case 75: d.fxlevelup = NextText(parser); break;
    case 76: d.exp_base = parser.GetInt(); break;
    case 77: d.sndevent_step = NextText(parser); break;
    case 78: d.sndevent_attack = NextText(parser); break;
    case 79: d.sndevent_damage = NextText(parser); break;
    case 80: d.sndevent_ko = NextText(parser); break;
    case 81:
    case 83:
    {
        CDynamicArray<MRVUNITSCENE>& list = token == 81 ? d.unit_scene : d.unit_scene_arena;
        list.RemoveAll();
        list.Add(MRVUNITSCENE{NextText(parser), 0});
        break;
    }
    case 82:
        parser.GetToken();
        parser.GetToken();
        parser.GetFloat();
        break;
    case 85: d.centerbone = NextText(parser); break;
    case 87: d.fx_atck_stamp = NextText(parser); break;
    case 88: d.atck_all = 1; break;
    case 89: d.atck_zone = 1; break;
    case 90:
        switch (parser.GetToken())
        {
        case 91: d.unit_class = MRV_UNIT_CLASS_MELEE; break;
        case 92: d.unit_class = MRV_UNIT_CLASS_RANGE; break;
        case 93: d.unit_class = MRV_UNIT_CLASS_CASTER; break;
        case 94: d.unit_class = MRV_UNIT_CLASS_ROGUE; break;
        default: break;
        }
        break;
    case 95: d.desc = NextText(parser); break;
    case 96: translated(d.minidesc); break;
    case 97: translated(d.desc); break;
    case 98: d.keycharacter = 1; break;
    case 99: d.healer = parser.GetInt() != 0; break;
    case 100: d.sndevent_custom1 = NextText(parser); break;
    case 101: d.sndevent_custom2 = NextText(parser); break;
    case 102: d.aggro_radius = parser.GetInt(); break;
    case 103: d.landguardian = 1; break;
    case 104: d.leader_icon = NextText(parser); break;
    case 105: d.control = parser.GetInt(); break;
    case 106: d.side = NextText(parser); break;
    case 107: translated(d.name); break;
    case 108: d.fly = parser.GetInt() != 0; break;
    case 109: d.ship = parser.GetString(); break;
    case 110: d.level = AtLeastOne(parser.GetInt()); break;
    case 111: d.upgrade_level = AtLeastOne(parser.GetInt()); break;
    case 112: d.level_cap = AtLeastOne(parser.GetInt()); break;
    case 113:
    {
        CString word = parser.GetString();
        d.attack_type = GetElementId(word.GetText());
        if (d.attack_type == MRV_ELEMENT_NONE)
            parser.Warning("invalid damage type: '%s'", word.GetText());
        break;
    }
    case 114: d.unit_side = NextText(parser); break;
    case 115:
    {
        CString name = NextText(parser);
        if (!db.GetSkills())
            break;
        d.skill_grid = db.GetSkills()->FindGrid(name.GetText());
        if (!d.skill_grid)
            parser.Warning("unknown skillgrid : '%s'", name.GetText());
        break;
    }
    case 116: d.scheme = NextText(parser); break;
    case 117: ReadGeus(parser, d); break;
    case 118: d.race_leader = 1; break;
    case 119: d.no_retreat = 1; break;
    case 120: d.sound_profile = NextText(parser); break;
    case 121: break;
    case 122: d.wall = 1; break;
    case 123: d.leadership_cost = parser.GetInt(); break;
    case 124: d.ghost = 1; break;
    case 125: d.no_rotate = 1; break;
    case 126: ReadSet(parser, d); break;
    case 127: d.names = parser.GetString(); break;
    case 190: d.force_transparent = 1; break;
    case 191: d.fx_locator = NextText(parser); break;
    default:
        if (!d.stats.ReadKeyword(parser, token, kFirstStatId))
            parser.ErrorUnrecognizedToken();
        break;
    }
}

// Steps 3 to 6 of reading a description; upgradeSeen tells whether the
// profile gave levels_to_up (upgrade_level holds its value until here).
void FinishDesc(MRVUNITDESC& d, bool upgradeSeen)
{
    DeriveGuardian(d);
    // A level near the integer limits saturates instead of overflowing.
    const int64_t upgrade = int64_t(d.level) + (upgradeSeen ? d.upgrade_level : 4);
    d.upgrade_level = int32_t(std::clamp<int64_t>(upgrade, INT32_MIN, INT32_MAX));
    if (uint32_t(d.level_cap) < uint32_t(d.level))
        d.level_cap = d.level;
    GENERAL_TEXTURE* texture =
        (g_graphics && !d.icon.IsEmpty()) ? g_graphics->LoadTexture(d.icon.GetText(), nullptr, false, true) : nullptr;
    if (!texture)
        d.icon = kDefaultIcon;
    else
        texture->Release();
}

} // namespace

int32_t GetGameEventSoundId(const char* name)
{
    if (!name)
        return 0;
    for (int32_t i = 0; i < 16; ++i)
        if (strcasecmp(name, kGameEventSounds[i]) == 0)
            return i + 1;
    return 0;
}

const char* GetGameEventSoundName(int32_t id) { return id >= 1 && id <= 16 ? kGameEventSounds[id - 1] : ""; }

MRVUNITDESC::MRVUNITDESC() { stats.stats[MRV_STAT_ZONE_RADIUS] = 1; }

int32_t MRVUNITDESC::GetLevelCap(bool capping, const MRVUNITDESC& desc, const int32_t* worldMapLeaderCap)
{
    if (!capping)
        return 100000;
    int32_t cap = desc.level_cap;
    if (desc.race_leader && !desc.landguardian && worldMapLeaderCap)
        cap = *worldMapLeaderCap;
    if (uint32_t(cap) < uint32_t(desc.level))
        cap = desc.level;
    return cap;
}

const MRVUNITDESC& DefaultUnitDesc()
{
    static const MRVUNITDESC desc;
    return desc;
}

void DeriveGuardian(MRVUNITDESC& d)
{
    if (!d.landguardian)
        return;
    d.guardian_level = -1;
    d.next_guardian_id = CString();
    const char* id = d.id.GetText();
    const char* dash = id ? std::strchr(id, '-') : nullptr;
    if (!dash || dash == id)
        return;
    // The number after the dash as atol reads it; one that does not fit 32
    // bits leaves the guardian without a level and a next id.
    errno = 0;
    char* end = nullptr;
    long long level = std::strtoll(dash + 1, &end, 10);
    if (errno == ERANGE || level < INT32_MIN || level > INT32_MAX)
        return;
    d.guardian_level = int32_t(level);
    char number[24];
    std::snprintf(number, sizeof(number), "%lld", level + 1);
    CString next;
    next.Append(TextSlice{id, uint32_t(dash - id + 1)});
    next.Append(TextSlice{number, uint32_t(std::strlen(number))});
    d.next_guardian_id = next;
}

void RegisterUnitDescKeywords(ZP_PARSER& parser)
{
    for (const UnitDescKeyword& k : kUnitDescKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
    int32_t next = MRVSTATS::RegisterStatKeywords(parser, kFirstStatId);
    MRVSTATS::RegisterModKeywords(parser, next);
}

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
        if (token < 50 && token != UNKNOWN)
            continue;
        if (token == 111)
            upgradeSeen = true;
        UnitDescStatement(parser, database, desc, token);
    }
    FinishDesc(desc, upgradeSeen);
}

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
    if (text)
        MemFree(text);
    database.AddDesc(desc);
    return loaded;
}

void SFUnitDescParser(const char* folder, gmMRVUnitDescDatabase& database)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder, "char", files, false);
    if (files.IsEmpty())
        return;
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
    m_items = items;
    m_skills = skills;
    SFUnitDescParser(profilesFolder ? profilesFolder : kProfilesFolder, *this);
    ReadSchemes(schemesFolder ? schemesFolder : kSchemesFolder);
    m_loaded = true;
    return true;
}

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

MRVUNITSCHEME* gmMRVUnitDescDatabase::GetScheme(const char* name)
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < MRV_UNIT_SCHEME_COUNT; ++i)
        if (strcasecmp(name, kSchemeSlots[i]) == 0)
            return &m_schemes[i];
    return nullptr;
}

void gmMRVUnitDescDatabase::Clear()
{
    for (MRVUNITDESC* desc : m_descs)
        delete desc;
    m_descs.RemoveAll();
    m_loaded = false;
}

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
            if (parser.GetToken() != BLOCK_IN)
            {
                LogError("*** ERROR (%s): expected {", file);
                parser.UngetToken();
                break;
            }
            blockName = name.IsEmpty() ? CString(file) : name;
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
            int64_t sum = int64_t(values[0]) + values[1] + values[2] + values[3] + values[4];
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
    parser.AddKeyword(50, "scheme", "SCHEME_OPEN");
    parser.AddKeyword(51, "dex", "SCHEME_DEX");
    parser.AddKeyword(52, "int", "SCHEME_INT");
    parser.AddKeyword(53, "str", "SCHEME_STR");
    parser.AddKeyword(54, "agi", "SCHEME_AGI");
    parser.AddKeyword(55, "vit", "SCHEME_VIT");
    parser.SetLineMode(true);
    // The five values start at 0 once for the whole folder.
    int32_t values[5] = {0, 0, 0, 0, 0};
    for (const CString& file : files)
    {
        char* text = nullptr;
        if (parser.LoadFile(file.GetText(), &text, true))
            ReadSchemeText(parser, file.GetText(), values);
        if (text)
            MemFree(text);
    }
}
