// The skill database: the reader of skill and grid files, lookups, the test
// grid and the skill descriptions.
#include "game/units/gmMRVSkillDatabase.h"

#include "files/zp_modifications.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVProfileReading.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <strings.h>

namespace {

// Reads skill and grid files into records the database owns, finds them by id and builds the texts
// that describe a skill. A keyword table ties most tokens to fields of MRVSKILL, while SkillReader
// remembers the skill, grid and cell opened last, so that later statements apply to them. Skills
// have to be read before grids, because a grid cell stores a pointer to a skill already found by
// id. For descriptions, a text template is expanded with MRV_SKILL_DESC_RESOLVER supplying the
// skill's values, and then with the values of its game effect.
constexpr const char* kSkillsFolder = "resources\\profiles\\Skills\\";

// One row ties a grammar token to its bit in MRVSKILL::triggers and to its text id. Reading
// searches by token and describing searches by bit, so a new trigger needs its row here for both.
struct TriggerText
{
    int32_t token;
    int32_t bit;
    const char* textId;
};

constexpr TriggerText kTriggers[] = {
    {SKILL_TOKEN_ON_CRIT, MRV_SKILL_ON_CRIT, "skill_on_crit"},
    {SKILL_TOKEN_ON_CRITED, MRV_SKILL_ON_CRITED, "skill_on_crited"},
    {SKILL_TOKEN_ON_COVER, MRV_SKILL_ON_COVER, "skill_on_cover"},
    {SKILL_TOKEN_ON_INTERCEPTED, MRV_SKILL_ON_INTERCEPTED, "skill_on_intercepted"},
    {SKILL_TOKEN_ON_CURSED, MRV_SKILL_ON_CURSED, "skill_on_cursed"},
    {SKILL_TOKEN_ON_BLESSED, MRV_SKILL_ON_BLESSED, "skill_on_blessed"},
    {SKILL_TOKEN_ON_HEALTH, MRV_SKILL_ON_HEALTH, "skill_on_health"},
    {SKILL_TOKEN_ON_ATTACK, MRV_SKILL_ON_ATTACK, "skill_on_attack"},
    {SKILL_TOKEN_ON_TURN, MRV_SKILL_ON_TURN, "skill_on_turn"},
    {SKILL_TOKEN_ON_MISS, MRV_SKILL_ON_MISS, "skill_on_miss"},
    {SKILL_TOKEN_ON_FLEE, MRV_SKILL_ON_FLEE, "skill_on_flee"},
    {SKILL_TOKEN_ON_DAMAGED, MRV_SKILL_ON_DAMAGED, "skill_on_damaged"},
    {SKILL_TOKEN_ON_KILL, MRV_SKILL_ON_KILL, "skill_on_kill"},
};

// Zero means the token is no trigger, and ReadSkillStatement relies on that to go on to the stat
// keywords.
int32_t TriggerBitOf(int32_t token)
{
    for (const TriggerText& t : kTriggers)
        if (t.token == token)
            return t.bit;
    return 0;
}

// Compares without regard to case. Callers turn the position into a stored value, so the order of
// the words they pass matters.
int32_t WordIndex(const char* word, std::initializer_list<const char*> words)
{
    int32_t i = 0;
    for (const char* w : words)
    {
        if (strcasecmp(word, w) == 0)
            return i;
        ++i;
    }
    return -1;
}

// Gives 0 for morning up to 3 for night. An unknown word gives 5, outside the range that GetValue
// has daytime texts for.
int32_t DaytimeOf(const char* word)
{
    int32_t i = WordIndex(word, {"morning", "noon", "evening", "night"});
    return i < 0 ? 5 : i;
}

const MRVEFFECT* FindEffect(gmMRVEffectManager& effects, const char* name) { return effects.FindProfile(name); }

// An effect-name statement: the word is read either way.
void ReadSkillEffect(ZP_PARSER& parser, gmMRVSkillDatabase& db, const MRVEFFECT*& field, const char* warning)
{
    CString name = parser.GetString();
    gmMRVEffectManager* effects = db.GetEffects();
    if (!effects)
        return;
    // An unknown name leaves the field null, replacing an effect set by an earlier statement.
    field = FindEffect(*effects, name.GetText());
    if (!field)
        parser.Warning(warning, name.GetText());
}

void ReadCastEffect(ZP_PARSER& parser, MRVSKILL& s, gmMRVSkillDatabase& db)
{
    ReadSkillEffect(parser, db, s.game_effect, "unknown game effect : '%s'");
}

void ReadSelfEffect(ZP_PARSER& parser, MRVSKILL& s, gmMRVSkillDatabase& db)
{
    ReadSkillEffect(parser, db, s.self_effect, "unknown self effect : '%s'");
}

// Kept apart from ReadSkillEffect because its warning takes two arguments, the file name and the
// effect name, while that helper passes one.
void ReadLineEffect(ZP_PARSER& parser, MRVSKILL& s, gmMRVSkillDatabase& db)
{
    CString name = parser.GetString();
    gmMRVEffectManager* effects = db.GetEffects();
    if (!effects)
        return;
    s.line_effect = FindEffect(*effects, name.GetText());
    if (!s.line_effect)
        parser.Warning("%s : unknown line effect : '%s'", parser.GetFileName().GetText(), name.GetText());
}

// The cast words are registered keywords, so the word is fetched as a token and compared by its
// text. The stored value is the position plus one: "zone" is at position 2 and is stored as 3,
// which GetSkillCastTextId maps back with castType - 1. An unknown word is logged and leaves the
// previous type in place.
void ReadCastType(ZP_PARSER& parser, MRVSKILL& s)
{
    parser.GetToken();
    const char* word = parser.GetTokenText();
    int32_t type = WordIndex(word, {"all", "hex", "zone", "single", "around"});
    if (type < 0)
        LogError("%s: invalid skill cast type '%s'", parser.GetFileName().GetText(), word);
    else
        s.cast_type = type + 1;
}

void ReadCastTarget(ZP_PARSER& parser, MRVSKILL& s)
{
    parser.GetToken();
    const char* word = parser.GetTokenText();
    int32_t target = WordIndex(word, {"self", "friendly", "enemy", "any", "all"});
    if (target < 0)
        parser.Warning("invalid skill target type '%s'", word);
    else
        s.cast_target = std::min(target + 1, int32_t(MRV_SKILL_TARGET_ANY));
}

// The field receives the looked-up text, not the id written in the file.
CString SkillTextOfNext(ZP_PARSER& parser) { return ProfileText(parser.GetString()); }
int32_t ElementOfNext(ZP_PARSER& parser) { return GetElementId(parser.GetString()); }

// The threshold is held within 0..100, so 150 becomes 100. The statement carries a number, which
// is why it sets its trigger bit here as well as the value.
void ReadOnHealth(ZP_PARSER& parser, MRVSKILL& s)
{
    s.on_health = std::clamp(parser.GetInt(), 0, 100);
    s.triggers |= MRV_SKILL_ON_HEALTH;
}

// The word is consumed even when there is no unit game, so it is not taken for the next statement;
// the field then keeps its value.
void ReadActivityCycle(ZP_PARSER& parser, MRVSKILL& s)
{
    CString word = parser.GetString();
    if (GetUnitGame())
        s.activity_cycle = DaytimeOf(word.GetText());
}

using SkillRows = KeywordRows<MRVSKILL, gmMRVSkillDatabase>;

// The keywords of skill and grid files in the order they are registered. The
// grid statements, the cast words and the triggers (kTriggers) are read
// outside the skill's rows.
constexpr SkillRows::Row kSkillRows[] = {
    SkillRows::Word(50, "skill", "MRVSKILL_SKILL"),
    SkillRows::Text<&MRVSKILL::icon>(51, "icon", "MRVSKILL_ICON"),
    SkillRows::Text<&MRVSKILL::icon_inactive>(52, "icon_inactive", "MRVSKILL_ICON_INACTIVE"),
    SkillRows::Value<&MRVSKILL::name, SkillTextOfNext>(53, "nameid", "MRVSKILL_NAME_ID"),
    SkillRows::Value<&MRVSKILL::desc, SkillTextOfNext>(54, "effectdescid", "MRVSKILL_DESC_ID"),
    SkillRows::Int<&MRVSKILL::skill_range>(55, "skill_range", "MRVSKILL_RANGE"),
    SkillRows::Int<&MRVSKILL::skill_zone_radius>(56, "skill_zone_radius", "MRVSKILL_ZONE_RADIUS"),
    SkillRows::Call<ReadCastType>(57, "cast_type", "MRVSKILL_CAST_TYPE"),
    SkillRows::Call<ReadCastTarget>(58, "cast_target", "MRVSKILL_CAST_TARGET"),
    SkillRows::Word(59, "all", "MRVSKILL_ALL"),
    SkillRows::Word(60, "hex", "MRVSKILL_HEX"),
    SkillRows::Word(61, "zone", "MRVSKILL_ZONE"),
    SkillRows::Word(62, "single", "MRVSKILL_SINGLE"),
    SkillRows::Word(63, "self", "MRVSKILL_SELF"),
    SkillRows::Word(64, "selfalways", "MRVSKILL_SELFALWAYS"),
    SkillRows::Word(65, "friendly", "MRVSKILL_FRIENDLY"),
    SkillRows::Word(66, "enemy", "MRVSKILL_ENEMY"),
    SkillRows::Word(67, "around", "MRVSKILL_AROUND"),
    SkillRows::Word(68, "any", "MRVSKILL_ANY"),
    SkillRows::Call<ReadCastEffect>(69, "game_effect", "MRVSKILL_CAST_EFFECT"),
    SkillRows::Call<ReadSelfEffect>(70, "self_effect", "MRVSKILL_SELF_EFFECT"),
    SkillRows::Text<&MRVSKILL::fx_scene>(71, "fx_scene", "MRVSKILL_FXSCENE"),
    SkillRows::Text<&MRVSKILL::target_fx>(72, "target_fx", "MRVSKILL_TARGET_FX"),
    SkillRows::Int<&MRVSKILL::request_ap>(73, "request_ap", "MRVSKILL_REQUESTAP"),
    SkillRows::Flag<&MRVSKILL::battle>(74, "battle", "MRVSKILL_BATTLE"),
    SkillRows::Word(88, "on_attack", "MRVSKILL_ON_ATTACK"),
    SkillRows::Word(76, "on_kill", "MRVSKILL_ON_KILL"),
    SkillRows::Flag<&MRVSKILL::globalskill>(75, "globalskill", "MRVSKILL_WORLDMAP"),
    SkillRows::Word(77, "on_crit", "MRVSKILL_ON_CRIT"),
    SkillRows::Word(78, "on_crited", "MRVSKILL_ON_CRITED"),
    SkillRows::Word(79, "on_cover", "MRVSKILL_ON_COVER"),
    SkillRows::Word(80, "on_intercepted", "MRVSKILL_ON_INTERCEPTED"),
    SkillRows::Word(81, "on_cursed", "MRVSKILL_ON_CURSED"),
    SkillRows::Word(82, "on_blessed", "MRVSKILL_ON_BLESSED"),
    SkillRows::Call<ReadOnHealth>(83, "on_health", "MRVSKILL_ON_HEALTH"),
    SkillRows::Word(85, "on_miss", "MRVSKILL_ON_MISS"),
    SkillRows::Word(86, "on_flee", "MRVSKILL_ON_FLEE"),
    SkillRows::Word(84, "on_turn", "MRVSKILL_ON_TURN"),
    SkillRows::Word(87, "on_damaged", "MRVSKILL_ON_DAMAGED"),
    SkillRows::Text<&MRVSKILL::group>(89, "group", "MRVSKILL_GROUP"),
    SkillRows::Int<&MRVSKILL::line>(90, "line", "MRVSKILL_LINE"),
    SkillRows::Call<ReadLineEffect>(91, "line_effect", "MRVSKILL_LINEEFFECT"),
    SkillRows::Word(92, "grid", "MRVSKILL_GRID"),
    SkillRows::Word(93, "unit_skill", "MRVSKILL_UNIT_SKILL"),
    SkillRows::Word(94, "unit_start", "MRVSKILL_UNIT_START"),
    SkillRows::Flag<&MRVSKILL::info_tag>(96, "info_tag", "MRVSKILL_INFO_SKILL"),
    SkillRows::Call<ReadActivityCycle>(97, "activity_cycle", "MRVSKILL_ACTIVITY_CYCLE"),
    SkillRows::Word(98, "uses", "MRVSKILL_BATTLE_USAGE_NUM"),
    SkillRows::Text<&MRVSKILL::bones_state>(99, "bones_state", "MRVSKILL_BONES_STATE"),
    SkillRows::Value<&MRVSKILL::element, ElementOfNext>(100, "element", "MRVSKILL_ELEMENT"),
    SkillRows::Alias(100, "source", "MRVSKILL_SOURCE"),
    SkillRows::Flag<&MRVSKILL::play_effect_fx_anyway>(101, "play_effect_fx_anyway", "MRVSKILL_PLAYEFFECTFXANYWAY"),
};

// Built on the first call and shared by registration, reading and GetSkillKeywords, so all three
// work from the same rows.
const KeywordTable<MRVSKILL, gmMRVSkillDatabase>& SkillKeywords()
{
    static const KeywordTable<MRVSKILL, gmMRVSkillDatabase> table(kSkillRows);
    return table;
}

// The state of one file's reading.
struct SkillReader
{
    gmMRVSkillDatabase& db;
    ZP_PARSER& parser;
    // The skill that following statements fill; null until the file opens one. The database owns
    // it.
    MRVSKILL* skill = nullptr;
    // The grid that following cells and the start position go to; null until the file opens one.
    MRVSKILLGRID* grid = nullptr;
    // Index in grid->cells of the cell placed last, which a following "uses" statement fills in;
    // -1 until one is placed.
    int32_t cell = -1;

    // Statements of the current skill; false for a token that is none.
    bool ReadSkillStatement(int32_t token)
    {
        MRVSKILL& s = *skill;
        // The table is asked first, then the plain trigger words, then the stat block, whose
        // tokens are counted from SKILL_TOKEN_FIRST_STAT.
        if (SkillKeywords().Read(parser, s, token, db))
            return true;
        if (int32_t bit = TriggerBitOf(token))
        {
            s.triggers |= bit;
            return true;
        }
        return s.stats.ReadKeyword(parser, token, SKILL_TOKEN_FIRST_STAT);
    }

    // Tells whether a token belongs to a skill without needing one to be open. Tokens 59 to 68 are
    // cast words, which are arguments and not statements. The last range covers the stats, named
    // modifiers and flags, and it matches the consecutive ids handed out by SFSkillParserInit, so
    // the two must change together.
    static bool IsSkillStatement(int32_t token)
    {
        return (token >= SKILL_TOKEN_ICON && token <= SKILL_TOKEN_LINEEFFECT && !(token >= 59 && token <= 68)) ||
               token == SKILL_TOKEN_INFO_SKILL || token == SKILL_TOKEN_ACTIVITY_CYCLE ||
               (token >= SKILL_TOKEN_BONES_STATE && token <= SKILL_TOKEN_PLAYEFFECTFXANYWAY) ||
               (token >= SKILL_TOKEN_FIRST_STAT &&
                token < int32_t(SKILL_TOKEN_FIRST_STAT) + int32_t(MRV_STAT_COUNT) + int32_t(MRV_STAT_NAMED_MOD_COUNT) +
                            int32_t(MRV_STAT_FLAG_COUNT));
    }

    void ReadUnitSkill()
    {
        CString id = parser.GetString();
        const MRVSKILL* found = db.FindSkill(id.GetText());
        if (!found)
        {
            parser.Warning("unknown skill : '%s'", id.GetText());
            return;
        }
        // All four numbers are read before any is judged, so the parser stands behind the
        // statement even when the cell is refused.
        int32_t cost = parser.GetInt();
        int32_t learned = parser.GetInt();
        int32_t x = parser.GetInt();
        int32_t y = parser.GetInt();
        // A cost outside 0..9 becomes 10. The learned flag is applied afterwards and wins: cost 12
        // with learned set ends as 0, without it as 10.
        if (cost < 0 || cost > 9)
            cost = 10;
        if (learned)
            cost = 0;
        // Keeps the cell_map index x * MRV_SKILL_GRID_SIDE + y inside the array; a skill outside
        // the grid is dropped with a warning.
        if (x < 0 || x >= MRV_SKILL_GRID_SIDE || y < 0 || y >= MRV_SKILL_GRID_SIDE)
        {
            parser.Warning("skill outside of grid : '%s' (%d,%d)", found->id.GetText(), x, y);
            return;
        }
        MRVSKILLGRIDCELL placed;
        placed.skill = found;
        placed.cost = cost;
        placed.x = x;
        placed.y = y;
        // Taken before the cell is added, so it equals the position the new cell will have.
        cell = int32_t(grid->cells.GetCount());
        grid->cells.Add(placed);
        // Two skills on one square both stay in cells, but the map points to the later one.
        grid->cell_map[x * MRV_SKILL_GRID_SIDE + y] = cell;
    }

    void Statement(int32_t token)
    {
        switch (token)
        {
        // Opening a skill and opening a grid are independent: neither closes the other, and each
        // stays current until the next statement of its own kind.
        case SKILL_TOKEN_SKILL: skill = db.AddSkill(parser.GetString()); return;
        case SKILL_TOKEN_GRID: grid = db.AddGrid(parser.GetString()); return;
        case SKILL_TOKEN_UNIT_SKILL:
            if (grid)
                ReadUnitSkill();
            return;
        case SKILL_TOKEN_UNIT_START:
            if (grid)
            {
                grid->start_x = parser.GetInt();
                grid->start_y = parser.GetInt();
            }
            return;
        case SKILL_TOKEN_BATTLE_USAGE_NUM:
            if (grid)
            {
                // The number is read before the cell is checked, so it is consumed even when no
                // cell has been placed yet.
                int32_t uses = parser.GetInt();
                if (cell >= 0 && uint32_t(cell) < grid->cells.GetCount())
                    grid->cells[uint32_t(cell)].uses = uses;
            }
            return;
        default: break;
        }
        // With no skill open, a skill statement is passed over here and not reported as
        // unrecognized.
        if (IsSkillStatement(token))
        {
            if (skill)
                ReadSkillStatement(token);
            // Without a skill only the icons take their word.
            else if (token == SKILL_TOKEN_ICON || token == SKILL_TOKEN_ICON_INACTIVE)
                parser.GetString();
            return;
        }
        parser.ErrorUnrecognizedToken();
    }
};

} // namespace

// Not an all-zero block: the last modifier slot starts at 100, so code comparing it with
// MRVSTATS::Zero() will find a difference.
MRVSTATS MRVSKILL::BonusBlock()
{
    MRVSTATS block = MRVSTATS::Zero();
    block.mods[MRV_STAT_MOD_COUNT - 1] = 100;
    return block;
}

MRVSKILLGRID::MRVSKILLGRID()
{
    cells.Reserve(100);
    // Zero is a valid index into cells, so an empty square is marked with -1.
    std::fill(std::begin(cell_map), std::end(cell_map), -1);
}

// One shared constant grid for callers that need a grid where there is none; it is not owned by a
// database and must not be deleted. FindGrid returns null and does not fall back to it.
const MRVSKILLGRID& MRVSKILLGRID::GetEmptyGrid()
{
    static const MRVSKILLGRID empty;
    return empty;
}

// Covers the table's own words; stat, modifier and flag words are registered separately and are
// not in this list.
std::vector<KeywordWord> GetSkillKeywords() { return SkillKeywords().GetWords(); }

void gmMRVSkillDatabase::SFSkillParserInit(ZP_PARSER& parser)
{
    SkillKeywords().Register(parser);
    // Each call returns the next free id, which the following one starts from. Stats, modifiers
    // and flags thus form one run of ids, and IsSkillStatement and the stat reader depend on this
    // order.
    int32_t next = MRVSTATS::RegisterStatKeywords(parser, SKILL_TOKEN_FIRST_STAT);
    next = MRVSTATS::RegisterModKeywords(parser, next);
    MRVSTATS::RegisterFlagKeywords(parser, next);
}

void ReadSkillStatements(gmMRVSkillDatabase& database, ZP_PARSER& parser)
{
    // A new reader for each call, so no skill, grid or cell carries over from the previous file.
    SkillReader reader{database, parser};
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        if (token == SRC_FILE_NAME)
            SkipProfileFileMarker(parser);
        else
            reader.Statement(token);
    }
}

bool ReadSkillProfile(gmMRVSkillDatabase& database, const char* fileName, ZP_PARSER& parser)
{
    if (!fileName)
    {
        LogError("invalid item file name: null");
        return false;
    }
    char* text = nullptr;
    bool loaded = parser.LoadFile(fileName, &text, true);
    if (loaded)
        ReadSkillStatements(database, parser);
    // The buffer is released after the statements have been read, and also when loading failed but
    // still left one.
    if (text)
        MemFree(text);
    return loaded;
}

gmMRVSkillDatabase::~gmMRVSkillDatabase()
{
    Clear();
    // The global is reset only if it points to this object, so destroying another database leaves
    // the current one in place.
    if (g_skillDatabase == this)
        g_skillDatabase = nullptr;
}

MRVSKILL* gmMRVSkillDatabase::AddSkill(const char* id)
{
    // Each skill is allocated on its own, so pointers held by grid cells stay valid while the
    // array of skills grows. The database keeps ownership until Clear.
    auto* skill = new MRVSKILL;
    skill->id = id ? id : "";
    // The count is read before the skill is added, so the third skill is indexed as 2. There is no
    // check for duplicates: a repeated id still adds another skill to the array.
    m_skillIndex.emplace(ProfileKey(id), m_skills.GetCount());
    m_skills.Add(skill);
    return skill;
}

MRVSKILLGRID* gmMRVSkillDatabase::AddGrid(const char* name)
{
    auto* grid = new MRVSKILLGRID;
    grid->name = name ? name : "";
    m_grids.Add(grid);
    return grid;
}

// Lays out every loaded skill at no cost, in load order. Square (1,1) is the start, so the first
// row begins at x = 2 and holds 13 skills up to x = 14; the 14th goes to (1,2), and each later row
// holds 14.
void gmMRVSkillDatabase::BuildTestGrid()
{
    MRVSKILLGRID* grid = AddGrid("test_grid");
    grid->start_x = 1;
    grid->start_y = 1;
    int32_t x = 2;
    int32_t y = 1;
    for (const MRVSKILL* skill : m_skills)
    {
        MRVSKILLGRIDCELL cell;
        cell.skill = skill;
        cell.cost = 0;
        cell.uses = 0;
        cell.x = x;
        cell.y = y;
        // Skills that run past the side of the grid stay in cells but get no map entry, which
        // keeps the write inside cell_map.
        if (x < MRV_SKILL_GRID_SIDE && y < MRV_SKILL_GRID_SIDE)
            grid->cell_map[x * MRV_SKILL_GRID_SIDE + y] = int32_t(grid->cells.GetCount());
        grid->cells.Add(cell);
        if (++x > 14)
        {
            x = 1;
            ++y;
        }
    }
}

void gmMRVSkillDatabase::Load(gmMRVEffectManager* effects, const char* folder)
{
    // Set before any file is read, because the effect statements look names up through GetEffects;
    // with null effects they leave their fields alone.
    m_effects = effects;
    if (!folder)
        folder = kSkillsFolder;
    ZP_PARSER parser(true);
    SFSkillParserInit(parser);
    parser.SetLineMode(true);
    // Skill files come first, since ReadUnitSkill refuses a skill that is not in the database yet.
    for (const char* extension : {"skill", "grid"})
    {
        CDynamicArray<CString> files;
        GetModifications().FindFiles(folder, extension, files, false);
        for (const CString& file : files)
            ReadSkillProfile(*this, file.GetText(), parser);
    }
    BuildTestGrid();
    m_loaded = true;
    // Done last, when all skills of this load are in place to be looked up.
    if (m_effects)
        m_effects->ResolveSkills(*this);
}

const MRVSKILL* gmMRVSkillDatabase::FindSkill(const char* id) const
{
    // Ids are looked up through the same ProfileKey that AddSkill stored them under. The positions
    // stay right because AddSkill appends and Clear empties the array and the index together.
    auto found = m_skillIndex.find(ProfileKey(id));
    return found == m_skillIndex.end() ? nullptr : m_skills[found->second];
}

const MRVSKILLGRID* gmMRVSkillDatabase::FindGrid(const char* name) const
{
    // The first match wins. Load builds "test_grid" after reading the files, so a grid of that
    // name from a file is found before it.
    for (const MRVSKILLGRID* grid : m_grids)
        if (SameProfileId(grid->name.GetText(), name))
            return grid;
    return nullptr;
}

// Pointers handed out by FindSkill, FindGrid, AddSkill and AddGrid are dead after this. The effect
// manager pointer is kept.
void gmMRVSkillDatabase::Clear()
{
    for (MRVSKILL* skill : m_skills)
        delete skill;
    for (MRVSKILLGRID* grid : m_grids)
        delete grid;
    m_skills.RemoveAll();
    m_grids.RemoveAll();
    m_skillIndex.clear();
    m_loaded = false;
}

// Does the same work as the destructor but leaves the object alive, so it can be loaded again.
void gmMRVSkillDatabase::Destroy()
{
    Clear();
    if (g_skillDatabase == this)
        g_skillDatabase = nullptr;
}

// Texts of the skills.

bool MRVSKILL::IsTargetedCast() const
{
    // GetSelectTargetMessage uses this range as the bounds of its prompt array, so the friendly,
    // enemy and any targets must remain consecutive.
    return (cast_type == MRV_SKILL_CAST_ZONE || cast_type == MRV_SKILL_CAST_SINGLE) &&
           cast_target >= MRV_SKILL_TARGET_FRIENDLY && cast_target <= MRV_SKILL_TARGET_ANY;
}

CString MRVSKILL::GetSelectTargetMessage() const
{
    if (!IsTargetedCast())
        return CString("");
    static const char* const kPrompts[] = {"msg_SelectFriendlySingle", "msg_SelectEnemySingle", "msg_SelectAnySingle"};
    // Friendly gives index 0, enemy 1 and any 2. Zone casts share these prompts with single ones.
    return ProfileText(kPrompts[cast_target - MRV_SKILL_TARGET_FRIENDLY]);
}

// Returns a text id, not the text: 7 gives "strRange7", 11 gives "strRangeAll", and zero or less
// gives an empty id.
CString GetSkillRangeText(int32_t range)
{
    CString id("");
    if (range >= 1 && range <= 10)
        id.Format("strRange%d", range);
    else if (range > 10)
        id = "strRangeAll";
    return id;
}

// The healer flag changes the attack trigger alone. A value that is not exactly one known bit
// gives "(unknown)", so combined triggers have to be split first, as Activation does.
const char* GetSkillTriggerTextId(int32_t trigger, bool healer)
{
    if (trigger == MRV_SKILL_ON_ATTACK && healer)
        return "skill_on_heal";
    for (const TriggerText& t : kTriggers)
        if (t.bit == trigger)
            return t.textId;
    return "(unknown)";
}

CString GetSkillCastTextId(int32_t castTarget, int32_t castType)
{
    // An unset target or type gives an empty id, which GetValue takes as no text at all; values
    // that are set but have no text give "(unknown)".
    if (!castTarget || !castType)
        return CString();
    // The order follows the numbers stored by ReadCastType and ReadCastTarget, less one. Type 4
    // with target 3 gives "skill_cast_single_enemy"; type 2, the hex cast, has no text.
    static const char* const kTypes[] = {"all", nullptr, "zone", "single", "around"};
    static const char* const kTargets[] = {"self", "ally", "enemy", "any"};
    if (castType < 1 || castType > 5 || !kTypes[castType - 1] || castTarget < 1 || castTarget > 4)
        return CString("(unknown)");
    CString id;
    id.Format("skill_cast_%s_%s", kTypes[castType - 1], kTargets[castTarget - 1]);
    return id;
}

namespace {

// The localised range text of a number of hexes (empty for none).
CString RangeText(int32_t range)
{
    CString id = GetSkillRangeText(range);
    return id.IsEmpty() ? CString("") : ProfileText(id.GetText());
}

// One line per non-zero bonus: the text of prefix + keyword.
void AppendBonusLines(CString& out, const MRVSTATS& stats, const char* prefix)
{
    auto add = [&out, prefix](const CString& keyword) {
        CString text = ProfileText((CString(prefix) + keyword).GetText());
        // A bonus whose text is empty adds neither a line nor a line break.
        if (text.IsEmpty())
            return;
        if (!out.IsEmpty())
            out += "\n";
        out += text;
    };
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
        if (stats.stats[i])
            add(StatNameTable[i].name);
    // Modifier slots beyond the named ones are left out of the description.
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        if (stats.mods[i])
            add(StatModNameTable[i].name);
    for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT; ++i)
        if (stats.flags[i])
            add(StatFlagNameTable[i].name);
}

} // namespace

void AppendBonusDescription(CString& out, const MRVSTATS& stats, const char* prefix)
{
    AppendBonusLines(out, stats, prefix);
}

void AppendEffectDescription(CString& out, const MRVEFFECT& effect)
{
    CString text;
    // Built in a separate string first, so an effect without a description does not leave a
    // trailing line break in out.
    MRVEFFECT::BuildDescription(text, effect, 0);
    if (text.IsEmpty())
        return;
    if (!out.IsEmpty())
        out += "\n";
    out += text;
}

void MRVSKILL::BuildDescription(CString& out, const MRVUNIT* unit) const
{
    CString textTemplate = desc;
    // A skill without its own description gets one made of its bonus lines, and further down the
    // text of its effect as well. A written description is used alone, without the effect's text
    // appended.
    if (desc.IsEmpty())
    {
        textTemplate = CString("");
        AppendBonusLines(textTemplate, stats, "skill_");
    }
    MRV_SKILL_DESC_RESOLVER values(this, unit);
    ExpandTextTemplate(out, textTemplate, &values);
    if (!game_effect)
        return;
    if (desc.IsEmpty())
        AppendEffectDescription(out, *game_effect);
    // The second pass fills in the effect's values over the finished text, so a written
    // description can refer to them too. It expands into another string because out is the
    // template being read.
    MRVEFFECT_DESC_PARAM effectValues(game_effect, unit);
    CString expanded;
    ExpandTextTemplate(expanded, out, &effectValues);
    out = expanded;
}

CString MRV_SKILL_DESC_RESOLVER::Activation()
{
    CString joined("");
    bool first = true;
    // Units are not built yet, so no unit counts as a healer.
    const bool healer = false;
    // Walks the bits upwards, so texts appear in bit order and not in file order. The bound must
    // be the highest trigger bit; a trigger above it would be missing from the text.
    for (int32_t bit = 1; bit <= MRV_SKILL_ON_KILL; bit <<= 1)
    {
        if (!(m_skill->triggers & bit))
            continue;
        CString text;
        // The resolver passes itself along, so a trigger's text can show values such as on_health.
        // Such a text must not name "activation", which would call this method again.
        ExpandTextTemplate(text, ProfileText(GetSkillTriggerTextId(bit, healer)), this);
        if (first)
            joined = text;
        else
        {
            // Texts after the first are wrapped in the joining template, which receives them as
            // "value"; the first one stands bare.
            TEXT_PARAMS params;
            params.AddString("value", text);
            CString part;
            ExpandTextTemplate(part, ProfileText("skill_activation_and"), &params);
            joined += part;
        }
        first = false;
    }
    return joined;
}

// Names are matched without regard to case, with stats and named modifiers tried before the
// special names. Stats are written as whole numbers and modifiers as fractions. An unknown name
// gives an empty text, while without a skill the output is left untouched.
void MRV_SKILL_DESC_RESOLVER::GetValue(CString& out, TextSlice name, int32_t flags)
{
    if (!m_skill)
        return;
    const MRVSKILL& s = *m_skill;
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
        if (name.EqualNoCase(StatNameTable[i].name.GetText()))
        {
            out = IntToText(s.stats.stats[i], flags);
            return;
        }
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        if (name.EqualNoCase(StatModNameTable[i].name.GetText()))
        {
            out = FractionToText(s.stats.mods[i], flags);
            return;
        }
    // The zone names give three measures of one radius. Radius 2 shows the texts for range 3 as
    // skill_zone_radius, 2 as skill_zone_range and 5 as skill_zone_diameter; radius 5 has diameter
    // 11 and so takes the "strRangeAll" text.
    if (name.EqualNoCase("on_health"))
        out = IntToText(s.on_health, flags);
    else if (name.EqualNoCase("skill_zone_radius"))
        out = RangeText(s.skill_zone_radius + 1);
    else if (name.EqualNoCase("skill_zone_range"))
        out = RangeText(s.skill_zone_radius);
    else if (name.EqualNoCase("skill_zone_diameter"))
        out = RangeText(2 * s.skill_zone_radius + 1);
    else if (name.EqualNoCase("skill_range"))
        out = RangeText(s.skill_range);
    else if (name.EqualNoCase("element"))
        out = ProfileText((CString("skill_") + GetElementName(s.element)).GetText());
    else if (name.EqualNoCase("activity_cycle"))
    {
        // The order matches the numbers from DaytimeOf; any other value, such as its 5 for an
        // unknown word, has no entry and takes the other branch.
        static const char* const kDaytimes[] = {"skill_morning", "skill_noon", "skill_evening", "skill_night"};
        out = s.activity_cycle >= 0 && s.activity_cycle < 4 ? ProfileText(kDaytimes[s.activity_cycle])
                                                             : CString(TranslateText("", ""));
    }
    else if (name.EqualNoCase("activation"))
        out = Activation();
    else if (name.EqualNoCase("target"))
    {
        // The text found under this id is itself a template expanded by this resolver, so it can
        // include values such as the zone's range.
        CString id = GetSkillCastTextId(s.cast_target, s.cast_type);
        out = CString("");
        if (!id.IsEmpty())
            ExpandTextTemplate(out, ProfileText(id.GetText()), this);
    }
    else if (name.EqualNoCase("unit_stealing") || name.EqualNoCase("shop_stealing") || name.EqualNoCase("dueling"))
        // The chances come from a unit's effective stats; units are not built
        // yet, so every description is one without a unit.
        out = IntToText(0, flags);
    else
        out = CString("");
}
