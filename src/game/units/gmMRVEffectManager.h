#pragma once
// gmMRVEffectManager: reads every effect profile once, keeps them for the
// run, finds them by name, builds their texts and creates the effect
// instances that units carry. The game core owns the one instance and
// publishes it in g_effectManager.

#include "game/units/gmMRVEffect.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class MRVEFFECTOBJECT;
class gmMRVItemDatabase;
class gmMRVSkillDatabase;
class ZP_PARSER;
struct KeywordWord;

// Keyword ids of the effect profile format; the stat, modifier and flag
// names follow from EFFECT_TOKEN_FIRST_STAT on.
enum EFFECT_TOKEN : int32_t
{
    EFFECT_TOKEN_EFFECT = 50,
    EFFECT_TOKEN_NAMEID = 51,
    EFFECT_TOKEN_DESCID = 52,
    EFFECT_TOKEN_FX_UNIT = 53,
    EFFECT_TOKEN_FX_START = 54,
    EFFECT_TOKEN_FX_TELEPORT = 55,
    EFFECT_TOKEN_DURATION_TURNS = 56,
    EFFECT_TOKEN_DURATION_DAYS = 57,
    EFFECT_TOKEN_ICON = 58,
    EFFECT_TOKEN_BUFF = 59,
    EFFECT_TOKEN_DEBUFF = 60,
    EFFECT_TOKEN_RACEBONUS = 61,
    EFFECT_TOKEN_MORPHED = 62,
    EFFECT_TOKEN_STOPED = 63,
    EFFECT_TOKEN_REGEN = 65,
    EFFECT_TOKEN_REGEN_POW = 66,
    EFFECT_TOKEN_ELEMENT = 67,
    EFFECT_TOKEN_CURSE = 68,
    EFFECT_TOKEN_DAMAGE = 69,
    EFFECT_TOKEN_DAMAGE_PER = 70,
    EFFECT_TOKEN_HEAL = 71,
    EFFECT_TOKEN_RESURECT = 72,
    EFFECT_TOKEN_EXP = 73,
    EFFECT_TOKEN_OPENFOG = 74,
    EFFECT_TOKEN_MORPH = 75,
    EFFECT_TOKEN_TELEPORT = 76,
    EFFECT_TOKEN_SUMMON = 77,
    EFFECT_TOKEN_RESOURCEGOLD = 78,
    EFFECT_TOKEN_RESOURCESTONE = 79,
    EFFECT_TOKEN_GETSKILLS = 80,
    EFFECT_TOKEN_RESOURCE_ITEM = 81,
    EFFECT_TOKEN_DENYUSEID = 82,
    EFFECT_TOKEN_BUBLEID = 83,
    EFFECT_TOKEN_BATTLEOUT = 84,
    EFFECT_TOKEN_CCOVER = 85,
    EFFECT_TOKEN_CMOV = 86,
    EFFECT_TOKEN_CMOVWM = 87,
    EFFECT_TOKEN_CINI = 88,
    EFFECT_TOKEN_CUP = 89,
    EFFECT_TOKEN_DEFPER = 90,
    EFFECT_TOKEN_DMGPER = 91,
    EFFECT_TOKEN_CRITPER = 92,
    EFFECT_TOKEN_FLEEPER = 93,
    EFFECT_TOKEN_HPPER = 94,
    EFFECT_TOKEN_INIPER = 95,
    EFFECT_TOKEN_DISPELL = 96,
    EFFECT_TOKEN_SHADOWSTEP = 97,
    EFFECT_TOKEN_ATTACKPOW = 98,
    EFFECT_TOKEN_CURSEPOW = 99,
    EFFECT_TOKEN_PER_HEAL = 100,
    EFFECT_TOKEN_END_OUT_BATTLE = 101,
    EFFECT_TOKEN_DONTDISPELL = 102,
    EFFECT_TOKEN_REMOVE_IMMEDIATELY = 103,
    EFFECT_TOKEN_IGNOREDEF = 104,
    EFFECT_TOKEN_IGNOREREF = 105,
    EFFECT_TOKEN_IGNORENDEF = 106,
    EFFECT_TOKEN_IGNORENREF = 107,
    EFFECT_TOKEN_PARALIZE = 108,
    EFFECT_TOKEN_DISPEL_BUFFS = 109,
    EFFECT_TOKEN_DISPEL_DEBUFFS = 110,
    EFFECT_TOKEN_PUSH = 111,
    EFFECT_TOKEN_PUSH_COLLIDE = 112,
    EFFECT_TOKEN_TELEPORT_TARGET = 113,
    EFFECT_TOKEN_RESURRECT_MODE = 114,
    EFFECT_TOKEN_BANISH = 115,
    EFFECT_TOKEN_DOPEL_EFFECT = 116,
    EFFECT_TOKEN_FOR_SINGLE_UNIT = 117,
    EFFECT_TOKEN_AUTOSUMMON = 118,
    EFFECT_TOKEN_AUTOSUMMONRANGE = 119,
    EFFECT_TOKEN_AUTOSUMMONOVER = 120,
    EFFECT_TOKEN_STEAL = 121,
    EFFECT_TOKEN_DUEL = 122,
    EFFECT_TOKEN_STACKABLE = 123,
    EFFECT_TOKEN_ADD_SKILL = 124,
    EFFECT_TOKEN_ADD_SKILL_CHARGE = 125,
    EFFECT_TOKEN_SUICIDE = 126,
    EFFECT_TOKEN_FIRST_STAT = 127,
    // After the stat, modifier and flag names (127..187).
    EFFECT_TOKEN_TOWNDEF = 200,
    EFFECT_TOKEN_CAP = 201,
    EFFECT_TOKEN_AI_KIND = 202,
};

// The keywords of the effect profile format as its reader's table gives them
// (the stat, modifier and flag names aside).
std::vector<KeywordWord> GetEffectKeywords();

class gmMRVEffectManager
{
public:
    gmMRVEffectManager() = default;
    virtual ~gmMRVEffectManager();
    gmMRVEffectManager(const gmMRVEffectManager&) = delete;
    gmMRVEffectManager& operator=(const gmMRVEffectManager&) = delete;

    // Empties the list, reads every profile of "resources\profiles\effects\"
    // and sets the loaded flag.
    virtual void Load();
    // Builds the description and floating-text templates that are empty.
    virtual void BuildDescriptions();
    virtual bool IsLoaded() { return m_loaded; }
    // A new instance of the named profile; the none id when it is unknown.
    virtual ZPUID CreateEffect(const char* name);
    // OnRemove, then destroys the instance; an id that is not a live
    // instance of this manager does nothing.
    virtual void DeleteEffect(const ZPUID& id);
    virtual void Unused() {}
    // Case-insensitive, the first in list order; null and an error line when
    // there is none.
    virtual MRVEFFECT* FindProfile(const char* name);
    // The expanded description of the profile, or of its follow-up effect.
    virtual CString GetDescriptionText(const char* name);

    // Reads the "effect" files directly in the folder, then checks the
    // follow-up and resurrect names and computes flags and categories.
    void ReadProfiles(const char* folder);
    // Reads one loaded file into the list.
    void ReadEffectValues(ZP_PARSER& parser);
    // Releases the icons and profiles.
    void Clear();

    // The skill of every profile's add_skill, once the skills are loaded.
    void ResolveSkills(const gmMRVSkillDatabase& skills);
    // Warns of the resource_item names that the item database lacks.
    void ResolveItems(const gmMRVItemDatabase& items);

    static void SFInitEffectManagerParser(ZP_PARSER& parser);
    static void ComputeFlags(MRVEFFECT& profile);
    static void ComputeCategory(MRVEFFECT& profile);

    uint32_t GetProfileCount() const { return m_profiles.GetCount(); }
    MRVEFFECT* GetProfile(uint32_t index) const { return index < m_profiles.GetCount() ? m_profiles[index] : nullptr; }

private:
    // Appends a profile; the index keeps the first profile of each name.
    void AddProfile(MRVEFFECT* profile);

    CDynamicArray<MRVEFFECT*> m_profiles;
    // Lower-cased name -> list index of the first profile of that name.
    std::unordered_map<std::string, uint32_t> m_index;
    // The instances made by CreateEffect and not yet deleted: other objects
    // share the kind tag 0 of their ids, so an id alone does not say that it
    // is an effect.
    std::unordered_set<MRVEFFECTOBJECT*> m_instances;
    bool m_loaded = false;
};
