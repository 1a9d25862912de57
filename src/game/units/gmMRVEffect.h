#pragma once
// MRVEFFECT: one effect profile, read from a file of the effects profile
// folder by the effect manager and kept for the run. Its descriptions
// and the value provider that fills their templates live beside it.

#include "game/units/gmMRVStats.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class MRVUNIT;
struct MRVSKILL;

// Duration units of durationUnit.
constexpr int32_t MRV_DURATION_DAYS = 2;
constexpr int32_t MRV_DURATION_TURNS = 3;

struct MRVEFFECT
{
    CString name;
    CString nameText;
    CString descText;
    CString bubbleText;
    CString fx_unit;
    CString fx_start;
    CString fx_teleport;
    CString denyuseid;
    // The icon's texture by its kernel id (none without an icon).
    ZPUID iconTexture;
    CString icon;
    int32_t durationUnit = MRV_DURATION_DAYS;
    int32_t durationValue = 0;
    bool buff = false;
    bool debuff = false;
    bool racebonus = false;
    bool dontdispell = false;
    bool stackable = false;
    bool remove_immediately = false;
    int32_t element = -1;
    MRVSTATS stats = MRVSTATS::Zero();
    bool morphed = false;
    CString followUpEffect;
    bool stop = false;
    int32_t regen = 0;
    int32_t regen_pow = 0;
    int32_t damage = 0;
    int32_t damage_per = 0;
    int32_t attack_pow = 0;
    int32_t curse = 0;
    int32_t curse_pow = 0;
    int32_t heal = 0;
    int32_t resurrect = 0;
    int32_t exp = 0;
    int32_t openfog = 0;
    CDynamicArray<CString> morphProfiles;
    bool teleport = false;
    bool teleport_target = false;
    CString summon;
    int32_t resource_gold = 0;
    int32_t resource_stone = 0;
    bool getskills = false;
    bool battleout = false;
    int32_t c_cover = 0;
    int32_t c_mov = 0;
    int32_t c_movwm = 0;
    int32_t c_ini = 0;
    int32_t c_up = 0;
    int32_t c_ap = 0;
    int32_t towndef = 0;
    int32_t def_per = 0;
    int32_t dmg_per = 0;
    int32_t crit_per = 0;
    int32_t flee_per = 0;
    int32_t hp_per = 0;
    int32_t ini_per = 0;
    bool shadowstep = false;
    int32_t heal_per = 0;
    bool end_out_battle = false;
    bool ignore_def = false;
    bool ignore_res = false;
    bool ignore_n_def = false;
    bool ignore_n_res = false;
    bool paralize = false;
    int32_t dispell = 0;
    int32_t dispel_buffs = 0;
    int32_t dispel_debuffs = 0;
    bool push = false;
    CString push_collide;
    CString resurrect_mode;
    bool banish = false;
    const MRVSKILL* skill = nullptr;
    CString add_skill;
    int32_t add_skill_uses = -1;
    bool suicide = false;
    bool doppel = false;
    bool steal = false;
    bool duel = false;
    bool for_single_unit = false;
    int32_t autosummon = 0;
    int32_t autosummonrange = 2;
    int32_t autosummonover = 1;
    CDynamicArray<CString> resourceItems;
    int32_t category = 0;
    int32_t kind = 0;
    bool periodic = false;
    bool changesStats = false;
    // How the battle opponent uses a skill with this effect ("ai_kind"):
    // 1 heal a badly wounded ally, 2 resurrect, 4 weaken an enemy, 5 help an
    // ally, 6 once-in-a-row ally help, 7 weaken a healthy enemy, 9 cleanse,
    // 10 restore cover, 11 strike the first enemies, 12 help a stronger ally,
    // 13 self, 14 self when near death, 16 self when the side is near death,
    // 18 challenge, 19 melee self-buff; 0 never.
    int32_t aiKind = 0;

    // Mode 0: the description template, mode 1: the floating-text template.
    static void BuildDescription(CString& out, const MRVEFFECT& profile, int32_t mode);
    // Days, or an instant or endless duration.
    static bool IsMapDuration(const MRVEFFECT& profile);
    // Whether the effect would change anything on the unit, or on the
    // leader, a party member or a reserve unit.
    static bool IsUsefulFor(const MRVEFFECT* profile, MRVUNIT* unit);
    static bool IsUsefulForParty(const MRVEFFECT* profile, MRVUNIT* leader);
};

// Text ids of durations: "strOnes", "strTurns%d", "strDaysForever", ...
CString FormatEffectDuration(int32_t value, int32_t unit);
CString FormatEffectTimeLeft(int32_t value, int32_t unit);

// The value provider of effect description templates: the values of a
// profile, scaled for a unit where a value depends on the caster (none
// answers 0 for those).
class MRVEFFECT_DESC_PARAM : public TEXT_PARAM
{
public:
    MRVEFFECT_DESC_PARAM(const MRVEFFECT* profile, const MRVUNIT* unit) : m_profile(profile), m_unit(unit) {}
    void GetValue(CString& out, TextSlice name, int32_t flags) override;
    const MRVUNIT* GetUnit() const { return m_unit; }

private:
    const MRVEFFECT* m_profile;
    const MRVUNIT* m_unit;
};
