#pragma once
// gmMRVUnitDescDatabase: the unit descriptions (the "char" files of
// "resources\profiles\") and the stat-growth schemes of
// "Resources\Profiles\schemes\". Read once and kept for the whole run.

#include "game/units/gmMRVBodyParts.h"
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnitItem.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <memory>
#include <vector>

class gmMRVItemDatabase;
class gmMRVSkillDatabase;
class ZP_PARSER;
struct KeywordWord;
struct MRVSKILLGRID;
struct UnitNameLists;

enum MRV_UNIT_CLASS : int32_t
{
    MRV_UNIT_CLASS_MELEE = 0,
    MRV_UNIT_CLASS_CASTER = 1,
    MRV_UNIT_CLASS_RANGE = 2,
    MRV_UNIT_CLASS_ROGUE = 3,
    MRV_UNIT_CLASS_COUNT = 4,
};

// The game-event unit sounds, 1..16; 0 for an unknown name.
int32_t GetGameEventSoundId(const char* name);
const char* GetGameEventSoundName(int32_t id);

// A scene of a unit's scene lists.
struct MRVUNITSCENE
{
    CString scene;
    int32_t value = 0;
};

// An event voice: the game-event sound id and its value.
struct MRVUNITEVENTVOICE
{
    int32_t event = 0;
    CString value;
};

struct MRVUNITDESC
{
    MRVUNITDESC();

    MRVSTATS stats;
    const MRVSKILLGRID* skill_grid = nullptr;
    uint8_t landguardian = 0;
    uint8_t no_retreat = 0;
    int32_t guardian_level = -1;
    CString next_guardian_id;
    CString sound_profile = CString("default");
    CString centerbone = CString("Spine1");
    CString model;
    CString animation;
    CString icon;
    CString subicon;
    CString layout_icon;
    CString layout_icon_active;
    CString capital_icon;
    CString dialog_icon;
    CString leader_icon;
    CString path;
    CString name;
    CString fxproc;
    CString fxscene;
    CString fxscene_ko;
    CString fxcast;
    CString fxlevelup = CString("resources\\fx\\arena_fx\\levelup\\fx_elves_levelup.scene");
    CString id;
    CString sndevent_step;
    CString sndevent_attack;
    CString sndevent_damage;
    CString sndevent_ko;
    CString sndevent_custom1;
    CString sndevent_custom2;
    CString fx_atck_stamp;
    CString portrait_icon;
    CString desc;
    CString minidesc;
    CString side;
    CString unit_side;
    CDynamicArray<MRVUNITSCENE> unit_scene;
    CDynamicArray<MRVUNITSCENE> unit_scene_arena;
    uint8_t fly = 0;
    int32_t aggro_radius = 1;
    int32_t exp_base = 50;
    int32_t shadowtex_width = 0;
    int32_t shadowtex_height = 0;
    int32_t control = 1;
    int32_t cost = 0;
    float move_speed = 0.0f;
    uint8_t race_leader = 0;
    uint8_t fxscene_xsize = 0;
    uint8_t atck_all = 0;
    uint8_t healer = 0;
    uint8_t keycharacter = 0;
    uint8_t atck_zone = 0;
    int32_t attack_type = MRV_ELEMENT_SLASH;
    int32_t unit_class = MRV_UNIT_CLASS_MELEE;
    int32_t leadership_cost = 1;
    int32_t level = 1;
    int32_t upgrade_level = 0;
    int32_t level_cap = 99;
    int32_t nodesx = 1;
    int32_t nodesz = 1;
    // The items of the "item" lines, made by the item database and owned
    // here; a unit taking the description gets copies, worn ones equipped.
    std::vector<std::unique_ptr<MRVUNITITEM>> start_items;
    CString scheme;
    CString ship;
    CString sets[3][MRV_BODY_PART_COUNT];
    uint8_t wall = 0;
    // "force_transparent": always drawn as transparent; "fx_locator": the
    // locator of the character scene that effects are played at.
    uint8_t force_transparent = 0;
    CString fx_locator;
    uint8_t ghost = 0;
    uint8_t no_rotate = 0;
    CDynamicArray<MRVUNITEVENTVOICE> geus;
    CString names;

    // With capping off 100000; otherwise the level cap, or for a race leader
    // that is no land guardian the world map's leader cap when there is a
    // world map (worldMapLeaderCap non-null; -1 is no cap). Never below the
    // level, compared unsigned.
    static int32_t GetLevelCap(bool capping, const MRVUNITDESC& desc, const int32_t* worldMapLeaderCap = nullptr);
};

// The description of units that have none.
const MRVUNITDESC& DefaultUnitDesc();

struct MRVUNITSCHEME
{
    CString name;
    float dex = 0.0f;
    float intel = 0.0f;
    float str = 0.0f;
    float agi = 0.0f;
    float vit = 0.0f;
};

constexpr int32_t MRV_UNIT_SCHEME_COUNT = 16;

class gmMRVUnitDescDatabase
{
public:
    gmMRVUnitDescDatabase();
    virtual ~gmMRVUnitDescDatabase();
    gmMRVUnitDescDatabase(const gmMRVUnitDescDatabase&) = delete;
    gmMRVUnitDescDatabase& operator=(const gmMRVUnitDescDatabase&) = delete;

    // Reads the descriptions of profilesFolder ("resources\profiles\" by
    // default), then the schemes of schemesFolder; true.
    bool Load(gmMRVItemDatabase* items, gmMRVSkillDatabase* skills, const char* profilesFolder = nullptr,
              const char* schemesFolder = nullptr);
    // Case-insensitive; null or empty ids find nothing.
    const MRVUNITDESC* Find(const char* id) const;
    // The slot of that fixed name (any case), else null.
    MRVUNITSCHEME* GetScheme(const char* name);
    const MRVUNITSCHEME& GetSchemeSlot(int32_t slot) const { return m_schemes[slot]; }
    // The fixed name of a slot 0..15.
    static const char* GetSchemeSlotName(int32_t slot);
    void Clear();

    // The stat-growth schemes of a folder's "scheme" files.
    void ReadSchemes(const char* folder);
    // The schemes of the parser's current text (fileName for the log lines
    // and empty block names); values carries the five values between blocks
    // and files.
    void ReadSchemeText(ZP_PARSER& parser, const char* fileName, int32_t (&values)[5]);

    uint32_t GetCount() const { return m_descs.GetCount(); }
    const MRVUNITDESC* GetDesc(uint32_t i) const { return i < m_descs.GetCount() ? m_descs[i] : nullptr; }
    bool IsLoaded() const { return m_loaded; }
    gmMRVItemDatabase* GetItems() const { return m_items; }
    gmMRVSkillDatabase* GetSkills() const { return m_skills; }
    void SetServices(gmMRVItemDatabase* items, gmMRVSkillDatabase* skills)
    {
        m_items = items;
        m_skills = skills;
    }
    void AddDesc(MRVUNITDESC* desc) { m_descs.Add(desc); }

    // One entry per description with a name list, in description order.
    static void LoadNames(UnitNameLists& lists, const gmMRVUnitDescDatabase& database);
    // A random name (rand()) of the first entry of that id that has names;
    // empty when there is none.
    static CString GetRandomName(const UnitNameLists& lists, const char* id);

private:
    CDynamicArray<MRVUNITDESC*> m_descs;
    bool m_loaded = false;
    gmMRVItemDatabase* m_items = nullptr;
    gmMRVSkillDatabase* m_skills = nullptr;
    MRVUNITSCHEME m_schemes[MRV_UNIT_SCHEME_COUNT];
};

// Lists the folder's "char" files and reads each into the database.
void SFUnitDescParser(const char* folder, gmMRVUnitDescDatabase& database);
// Registers the description keywords, the stats from 128 and the modifiers.
void RegisterUnitDescKeywords(ZP_PARSER& parser);
// The description keywords as the reader's table gives them (the stat and
// modifier names aside).
std::vector<KeywordWord> GetUnitDescKeywords();
// Reads one file into a new description appended to the database (a file
// that cannot be read gives the defaults); false when it could not be read.
bool ReadUnitDescription(const char* fileName, gmMRVUnitDescDatabase& database, ZP_PARSER& parser);
// Reads the parser's current text into desc (reading steps 2 to 6).
void ReadUnitDescStatements(gmMRVUnitDescDatabase& database, ZP_PARSER& parser, MRVUNITDESC& desc);
// The land-guardian level and next id of a land guardian's id.
void DeriveGuardian(MRVUNITDESC& desc);
