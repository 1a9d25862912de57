#pragma once
// gmMRVSkillDatabase: every skill profile and skill grid of the "skill" and
// "grid" files, read once when the game core starts and kept for the run.
// The game core owns the one instance and publishes it in g_skillDatabase.

#include "game/units/gmMRVStats.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_text_params.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class gmMRVEffectManager;
class MRVUNIT;
class ZP_PARSER;
struct KeywordWord;
struct MRVEFFECT;

enum MRV_SKILL_CAST_TYPE : int32_t
{
    MRV_SKILL_CAST_NONE = 0,
    MRV_SKILL_CAST_ALL = 1,
    MRV_SKILL_CAST_HEX = 2,
    MRV_SKILL_CAST_ZONE = 3,
    MRV_SKILL_CAST_SINGLE = 4,
    MRV_SKILL_CAST_AROUND = 5,
};

enum MRV_SKILL_CAST_TARGET : int32_t
{
    MRV_SKILL_TARGET_NONE = 0,
    MRV_SKILL_TARGET_SELF = 1,
    MRV_SKILL_TARGET_FRIENDLY = 2,
    MRV_SKILL_TARGET_ENEMY = 3,
    MRV_SKILL_TARGET_ANY = 4,
};

enum MRV_SKILL_TRIGGER : int32_t
{
    MRV_SKILL_ON_CRIT = 0x1,
    MRV_SKILL_ON_CRITED = 0x2,
    MRV_SKILL_ON_COVER = 0x4,
    MRV_SKILL_ON_INTERCEPTED = 0x8,
    MRV_SKILL_ON_CURSED = 0x10,
    MRV_SKILL_ON_BLESSED = 0x20,
    MRV_SKILL_ON_HEALTH = 0x40,
    MRV_SKILL_ON_ATTACK = 0x80,
    MRV_SKILL_ON_TURN = 0x100,
    MRV_SKILL_ON_MISS = 0x200,
    MRV_SKILL_ON_FLEE = 0x400,
    MRV_SKILL_ON_DAMAGED = 0x800,
    MRV_SKILL_ON_KILL = 0x1000,
};

// Keyword ids of the skill and grid files; the stat, modifier and flag
// names follow from SKILL_TOKEN_FIRST_STAT on.
enum SKILL_TOKEN : int32_t
{
    SKILL_TOKEN_SKILL = 50,
    SKILL_TOKEN_ICON = 51,
    SKILL_TOKEN_ICON_INACTIVE = 52,
    SKILL_TOKEN_NAME_ID = 53,
    SKILL_TOKEN_DESC_ID = 54,
    SKILL_TOKEN_RANGE = 55,
    SKILL_TOKEN_ZONE_RADIUS = 56,
    SKILL_TOKEN_CAST_TYPE = 57,
    SKILL_TOKEN_CAST_TARGET = 58,
    SKILL_TOKEN_CAST_EFFECT = 69,
    SKILL_TOKEN_SELF_EFFECT = 70,
    SKILL_TOKEN_FXSCENE = 71,
    SKILL_TOKEN_TARGET_FX = 72,
    SKILL_TOKEN_REQUESTAP = 73,
    SKILL_TOKEN_BATTLE = 74,
    SKILL_TOKEN_WORLDMAP = 75,
    SKILL_TOKEN_ON_KILL = 76,
    SKILL_TOKEN_ON_CRIT = 77,
    SKILL_TOKEN_ON_CRITED = 78,
    SKILL_TOKEN_ON_COVER = 79,
    SKILL_TOKEN_ON_INTERCEPTED = 80,
    SKILL_TOKEN_ON_CURSED = 81,
    SKILL_TOKEN_ON_BLESSED = 82,
    SKILL_TOKEN_ON_HEALTH = 83,
    SKILL_TOKEN_ON_TURN = 84,
    SKILL_TOKEN_ON_MISS = 85,
    SKILL_TOKEN_ON_FLEE = 86,
    SKILL_TOKEN_ON_DAMAGED = 87,
    SKILL_TOKEN_ON_ATTACK = 88,
    SKILL_TOKEN_GROUP = 89,
    SKILL_TOKEN_LINE = 90,
    SKILL_TOKEN_LINEEFFECT = 91,
    SKILL_TOKEN_GRID = 92,
    SKILL_TOKEN_UNIT_SKILL = 93,
    SKILL_TOKEN_UNIT_START = 94,
    SKILL_TOKEN_INFO_SKILL = 96,
    SKILL_TOKEN_ACTIVITY_CYCLE = 97,
    SKILL_TOKEN_BATTLE_USAGE_NUM = 98,
    SKILL_TOKEN_BONES_STATE = 99,
    SKILL_TOKEN_ELEMENT = 100,
    SKILL_TOKEN_PLAYEFFECTFXANYWAY = 101,
    SKILL_TOKEN_FIRST_STAT = 102,
};

struct MRVSKILL
{
    CString name;
    CString fx_scene;
    CString target_fx;
    CString id;
    CString icon;
    CString icon_inactive;
    int32_t skill_range = -1;
    int32_t skill_zone_radius = 1;
    int32_t activity_cycle = -1;
    bool globalskill = false;
    bool battle = false;
    bool info_tag = false;
    int32_t triggers = 0;
    int32_t on_health = 101;
    int32_t request_ap = 0;
    CString bones_state;
    int32_t cast_type = MRV_SKILL_CAST_NONE;
    int32_t cast_target = MRV_SKILL_TARGET_NONE;
    const MRVEFFECT* game_effect = nullptr;
    const MRVEFFECT* self_effect = nullptr;
    CString group;
    int32_t line = 0;
    const MRVEFFECT* line_effect = nullptr;
    bool play_effect_fx_anyway = false;
    int32_t element = -1;
    // stats, mods (the unnamed last one 100) and flags 0..7.
    MRVSTATS stats = BonusBlock();
    CString desc;

    // A zone or single cast at friends, enemies or anyone: the player picks
    // the target.
    bool IsTargetedCast() const;
    CString GetSelectTargetMessage() const;
    // The description for display; the unit may be null.
    void BuildDescription(CString& out, const MRVUNIT* unit) const;

    static MRVSTATS BonusBlock();
};

struct MRVSKILLGRIDCELL
{
    const MRVSKILL* skill = nullptr;
    int32_t cost = 1;
    int32_t uses = -1;
    int32_t x = -1;
    int32_t y = -1;
};

constexpr int32_t MRV_SKILL_GRID_SIDE = 32;

struct MRVSKILLGRID
{
    MRVSKILLGRID();

    CString name;
    // A grid without "unit_start" starts at (0, 0).
    int32_t start_x = 0;
    int32_t start_y = 0;
    CDynamicArray<MRVSKILLGRIDCELL> cells;
    // Entry x * 32 + y: the index of the cell placed there, or -1.
    int32_t cell_map[MRV_SKILL_GRID_SIDE * MRV_SKILL_GRID_SIDE];

    // The grid of units whose description names none: no cells.
    static const MRVSKILLGRID& GetEmptyGrid();
};

class gmMRVSkillDatabase
{
public:
    gmMRVSkillDatabase() = default;
    virtual ~gmMRVSkillDatabase();
    gmMRVSkillDatabase(const gmMRVSkillDatabase&) = delete;
    gmMRVSkillDatabase& operator=(const gmMRVSkillDatabase&) = delete;

    // Reads "resources\profiles\Skills\" (or the folder given), builds
    // "test_grid", then lets the effect manager resolve its skill names.
    void Load(gmMRVEffectManager* effects, const char* folder = nullptr);
    const MRVSKILL* FindSkill(const char* id) const;
    const MRVSKILLGRID* FindGrid(const char* name) const;
    void Clear();
    // Clear, and g_skillDatabase no longer names this database.
    void Destroy();

    gmMRVEffectManager* GetEffects() const { return m_effects; }
    void SetEffects(gmMRVEffectManager* effects) { m_effects = effects; }
    bool IsLoaded() const { return m_loaded; }
    uint32_t GetSkillCount() const { return m_skills.GetCount(); }
    const MRVSKILL* GetSkill(uint32_t i) const { return i < m_skills.GetCount() ? m_skills[i] : nullptr; }
    uint32_t GetGridCount() const { return m_grids.GetCount(); }
    const MRVSKILLGRID* GetGrid(uint32_t i) const { return i < m_grids.GetCount() ? m_grids[i] : nullptr; }

    // For the reader.
    MRVSKILL* AddSkill(const char* id);
    MRVSKILLGRID* AddGrid(const char* name);
    void BuildTestGrid();

    static void SFSkillParserInit(ZP_PARSER& parser);

private:
    CDynamicArray<MRVSKILL*> m_skills;
    CDynamicArray<MRVSKILLGRID*> m_grids;
    gmMRVEffectManager* m_effects = nullptr;
    bool m_loaded = false;
    // Lower-cased id -> index of the first skill of that id.
    std::unordered_map<std::string, uint32_t> m_skillIndex;
};

// The keywords of skill and grid files as the reader's table gives them (the
// stat, modifier and flag names aside).
std::vector<KeywordWord> GetSkillKeywords();
// Reads one skill or grid file through a parser that has the skill keywords;
// false for a null name or a file that cannot be loaded.
bool ReadSkillProfile(gmMRVSkillDatabase& database, const char* fileName, ZP_PARSER& parser);
// Reads the parser's current text (a loaded file or a test's text).
void ReadSkillStatements(gmMRVSkillDatabase& database, ZP_PARSER& parser);

CString GetSkillRangeText(int32_t range);
const char* GetSkillTriggerTextId(int32_t trigger, bool healer);
// Null when either is 0.
CString GetSkillCastTextId(int32_t castTarget, int32_t castType);

// The value provider of skill descriptions.
class MRV_SKILL_DESC_RESOLVER : public TEXT_PARAM
{
public:
    MRV_SKILL_DESC_RESOLVER(const MRVSKILL* skill, const MRVUNIT* unit) : m_skill(skill), m_unit(unit) {}
    void GetValue(CString& out, TextSlice name, int32_t flags) override;

private:
    CString Activation();

    const MRVSKILL* m_skill;
    // The values that come from a unit's stats wait for the units.
    [[maybe_unused]] const MRVUNIT* m_unit;
};
