#pragma once
// gmMRVItemDatabase: one read-only profile per kind of item, read from the
// "item" files of "resources\profiles\items\". The game core owns the one
// instance and publishes it in g_itemDatabase.

#include "game/units/gmMRVStats.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class MRVUNITITEM;
class gmMRVEffectManager;
class gmMRVSkillDatabase;
class ZP_PARSER;
struct KeywordWord;
struct BannerDesc;
struct MRVEFFECT;
struct MRVSKILL;

enum MRV_ITEM_TYPE : int32_t
{
    MRV_ITEM_WEAPON = 0,
    MRV_ITEM_BODY,
    MRV_ITEM_HEAD,
    MRV_ITEM_ACCESSORY,
    MRV_ITEM_FOOTGEARS,
    MRV_ITEM_RING,
    MRV_ITEM_BOOK,
    MRV_ITEM_TALISMAN,
    MRV_ITEM_BANNER,
    MRV_ITEM_POTION,
    MRV_ITEM_RUNE,
    MRV_ITEM_GEM,
    MRV_ITEM_TYPE_COUNT,
};

enum MRV_ITEM_TARGET : int32_t
{
    MRV_ITEM_TARGET_NONE = 0,
    MRV_ITEM_TARGET_ENEMY,
    MRV_ITEM_TARGET_ALLY,
    MRV_ITEM_TARGET_ZONE,
    MRV_ITEM_TARGET_ALL,
    MRV_ITEM_TARGET_COUNT,
};

enum MRV_EQUIP_SLOT : int32_t
{
    MRV_SLOT_WEAPON = 0,
    MRV_SLOT_BODY,
    MRV_SLOT_HEAD,
    MRV_SLOT_FOOTGEARS,
    MRV_SLOT_ACCESSORY,
    MRV_SLOT_RING,
    MRV_SLOT_BOOK,
    MRV_SLOT_TALISMAN,
    MRV_SLOT_BANNER,
    MRV_SLOT_COUNT,
};

// Keyword ids of the item files; the banner keywords follow at 77, the stat
// names at 85.
enum ITEM_TOKEN : int32_t
{
    ITEM_TOKEN_ID = 50,
    ITEM_TOKEN_NAME = 51,
    ITEM_TOKEN_DESC = 52,
    ITEM_TOKEN_NAME_ID = 53,
    ITEM_TOKEN_DESC_ID = 54,
    ITEM_TOKEN_CLASS = 55,
    ITEM_TOKEN_ICON = 56,
    ITEM_TOKEN_REPLACE = 57,
    ITEM_TOKEN_FXSCENE = 58,
    ITEM_TOKEN_PROXY = 59,
    ITEM_TOKEN_COST = 60,
    ITEM_TOKEN_STORY = 61,
    ITEM_TOKEN_UNIC = 62,
    ITEM_TOKEN_TARGET = 63,
    ITEM_TOKEN_ACTION_TIME = 64,
    ITEM_TOKEN_ACTION_TIMEID = 65,
    ITEM_TOKEN_EFFECT = 66,
    ITEM_TOKEN_EFFECTID = 67,
    ITEM_TOKEN_LEVEL = 68,
    ITEM_TOKEN_GAME_EFFECT = 69,
    ITEM_TOKEN_RACE = 70,
    ITEM_TOKEN_SET = 71,
    ITEM_TOKEN_REQUIRE_SKILL = 72,
    ITEM_TOKEN_BANNER_PROFILE = 73,
    ITEM_TOKEN_ADD_SKILL = 74,
    ITEM_TOKEN_ADD_SKILL_CHARGE = 75,
    ITEM_TOKEN_USAGE_COST = 76,
    ITEM_TOKEN_FIRST_BANNER = 77,
    ITEM_TOKEN_FIRST_STAT = 85,
};

struct MRVITEMREPLACEMENT
{
    int32_t body_part = -1;
    // A variant level 0..2 of the description's own part; -1 uses scene.
    int32_t set = -1;
    CString scene;
};

struct MRVITEM
{
    MRVITEM();
    ~MRVITEM();
    MRVITEM(const MRVITEM&) = delete;
    MRVITEM& operator=(const MRVITEM&) = delete;

    CString id;
    int32_t type = -1;
    int32_t gold_cost = 0;
    int32_t usage_cost = 0;
    const MRVEFFECT* game_effect = nullptr;
    CString scene;
    CString name;
    CString desc;
    CString effect_desc;
    CString icon;
    CString action_time;
    int32_t target = MRV_ITEM_TARGET_NONE;
    int32_t level = 0;
    MRVSTATS stats;
    bool story = false;
    bool unique = false;
    bool created = false;
    bool proxy = false;
    CDynamicArray<MRVITEMREPLACEMENT> replacements;
    const MRVSKILL* require_skill = nullptr;
    std::unique_ptr<BannerDesc> banner;
    const MRVSKILL* add_skill = nullptr;
    int32_t add_skill_uses = -1;
    // Registered under kind tag 0 while the profile lives.
    ZPUID uid;

    int32_t GetEquipSlot() const;
    const char* GetTypeName() const;
    const char* GetTargetName() const;
    int32_t GetBuyPrice(int32_t discount) const;
    int32_t GetSellPrice() const;
    bool CanResurrect() const;
    int32_t GetUseSoundEvent() const;
};

// The item class names (index = class id) and the item target names (index =
// target id, the empty name first: no target).
extern const char* const g_itemClassNames[MRV_ITEM_TYPE_COUNT];
extern const char* const g_itemTargetNames[MRV_ITEM_TARGET_COUNT];
// The class of a class name (any case, equal length), else of the plurals
// "runes", "rings" and "gems"; -1 for any other name, an empty or null one.
int32_t GetItemClassId(const char* word);
// The target of a target name (any case, equal length); 0 for an empty,
// null or unknown name.
int32_t GetItemTargetId(const char* word);
// The class word of a type ("" outside 0..11).
const char* GetItemClassWord(int32_t type);

class gmMRVItemDatabase
{
public:
    gmMRVItemDatabase() = default;
    virtual ~gmMRVItemDatabase();
    gmMRVItemDatabase(const gmMRVItemDatabase&) = delete;
    gmMRVItemDatabase& operator=(const gmMRVItemDatabase&) = delete;

    // Reads "resources\profiles\items\" (or the folder given).
    void Load(gmMRVEffectManager* effects, gmMRVSkillDatabase* skills, const char* folder = nullptr);
    // Builds the description texts.
    void LinkItems();

    const MRVITEM* FindItem(const char* id) const;
    // A new carried item of the profile of that id (the profile's index and
    // id, the count, worn when wear is set); null for an unknown id.
    std::unique_ptr<MRVUNITITEM> CreateUnitItem(const char* id, int32_t count, bool wear) const;
    bool HasItem(const char* id) const { return FindItem(id) != nullptr; }
    int32_t IndexOf(const char* id) const;
    const MRVITEM* ItemAt(uint32_t index) const;
    const MRVITEM* ItemAtMarkCreated(uint32_t index);
    void GetItemsOfLevel(int32_t level, CDynamicArray<const MRVITEM*>& out) const;
    CString ResolveProxy(const char* id, bool& replaced) const;
    // Level -1: any level. excluded may be null.
    const MRVITEM* PickRandomItems(const CDynamicArray<int32_t>& types, int32_t level,
                                   const CDynamicArray<CString>* excluded) const;
    // Clears the created flag of every profile (a new game).
    void ResetCreated();
    // Clears one profile's created flag (its unique item was discarded).
    void ClearCreated(uint32_t index);
    void Clear();

    uint32_t GetCount() const { return m_items.GetCount(); }
    gmMRVEffectManager* GetEffects() const { return m_effects; }
    gmMRVSkillDatabase* GetSkills() const { return m_skills; }
    void SetServices(gmMRVEffectManager* effects, gmMRVSkillDatabase* skills)
    {
        m_effects = effects;
        m_skills = skills;
    }
    bool IsLoaded() const { return m_loaded; }

    // For the reader: appends a finished profile.
    void AddItem(MRVITEM* item);

private:
    CDynamicArray<MRVITEM*> m_items;
    gmMRVEffectManager* m_effects = nullptr;
    gmMRVSkillDatabase* m_skills = nullptr;
    bool m_loaded = false;
    // Lower-cased id -> index of the first profile of that id; the duplicate
    // check asks it instead of walking the list.
    std::unordered_map<std::string, uint32_t> m_index;
    // The levels that profiles have, for the pick's level descent.
    std::set<int32_t> m_levels;
    // Indexes of the profiles that are no story items, in load order, by
    // type and by type and level: picks and proxies look only at these.
    std::unordered_map<int32_t, std::vector<uint32_t>> m_byType;
    std::unordered_map<int64_t, std::vector<uint32_t>> m_byTypeLevel;

    const std::vector<uint32_t>* Candidates(int32_t type, int32_t level) const;
};

// Lists the folder, registers the keywords on a fresh parser and reads every
// file.
void SFItemParserInit(const char* folder, gmMRVItemDatabase& database);
// Registers the item, banner, stat, modifier and flag keywords.
void RegisterItemKeywords(ZP_PARSER& parser);
// The item keywords as the reader's table gives them (the banner, stat,
// modifier and flag names aside).
std::vector<KeywordWord> GetItemKeywords();
// Reads one file into a new profile; false when the file cannot be read.
bool ReadItemProfile(const char* fileName, gmMRVItemDatabase& database, ZP_PARSER& parser);
// Reads the parser's current text as one profile and appends it.
void ReadItemStatements(gmMRVItemDatabase& database, ZP_PARSER& parser);

// The value provider of item descriptions.
class MRV_ITEM_DESC_RESOLVER : public TEXT_PARAM
{
public:
    explicit MRV_ITEM_DESC_RESOLVER(const MRVITEM* item) : m_item(item) {}
    void GetValue(CString& out, TextSlice name, int32_t flags) override;

private:
    const MRVITEM* m_item;
};
