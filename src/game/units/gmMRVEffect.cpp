// Effect description texts: the templates built from a profile's values, the
// value provider that fills them, and the duration text ids.
#include "game/units/gmMRVEffect.h"

#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_game.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"

#include <cstdio>

namespace {

constexpr int32_t kMaxResurrectSteps = 8;

const MRVEFFECT* FindQuietly(const CString& name);

// The profile that resurrect_mode names (and so on), else the profile
// itself; a loop of profiles naming each other ends after a few steps. The
// lookups are quiet: a missing name was warned when the profiles were read.
const MRVEFFECT& Described(const MRVEFFECT& profile)
{
    const MRVEFFECT* described = &profile;
    for (int32_t step = 0; step < kMaxResurrectSteps && !described->resurrect_mode.IsEmpty(); ++step)
    {
        const MRVEFFECT* other = FindQuietly(described->resurrect_mode);
        if (!other || other == described)
            break;
        described = other;
    }
    return *described;
}

const MRVEFFECT* FindQuietly(const CString& name)
{
    if (!g_effectManager)
        return nullptr;
    for (uint32_t i = 0; i < g_effectManager->GetProfileCount(); ++i)
        if (g_effectManager->GetProfile(i)->name.EqualNoCase(name.GetText()))
            return g_effectManager->GetProfile(i);
    return nullptr;
}

void AddPart(CString& out, const char* prefix, const char* key)
{
    CString id = CString(prefix) + key;
    const char* text = TranslateText(id.GetText(), "");
    if (!text || !*text)
        return;
    if (!out.IsEmpty())
        out += "\n";
    out += text;
}

struct NamedKey
{
    const char* key;
    bool (*holds)(const MRVEFFECT& p);
};

// The keys after the stats, modifiers and flags, in their order.
const NamedKey kNamedKeys[] = {
    {"morphed", [](const MRVEFFECT& p) { return p.morphed; }},
    {"towndef", [](const MRVEFFECT& p) { return p.towndef != 0; }},
    {"regen", [](const MRVEFFECT& p) { return p.regen != 0; }},
    {"regen_pow", [](const MRVEFFECT& p) { return p.regen_pow != 0; }},
    {"damage", [](const MRVEFFECT& p) { return p.damage != 0; }},
    {"damage_per", [](const MRVEFFECT& p) { return p.damage_per != 0; }},
    {"attack_pow", [](const MRVEFFECT& p) { return p.attack_pow != 0; }},
    {"curse", [](const MRVEFFECT& p) { return p.curse != 0; }},
    {"curse_pow", [](const MRVEFFECT& p) { return p.curse_pow != 0; }},
    {"heal", [](const MRVEFFECT& p) { return p.heal != 0; }},
    {"resurrect", [](const MRVEFFECT& p) { return p.resurrect != 0; }},
    {"exp", [](const MRVEFFECT& p) { return p.exp != 0; }},
    {"openfog", [](const MRVEFFECT& p) { return p.openfog != 0; }},
    {"morph", [](const MRVEFFECT& p) { return !p.morphProfiles.IsEmpty(); }},
    {"teleport", [](const MRVEFFECT& p) { return p.teleport; }},
    {"teleport_target", [](const MRVEFFECT& p) { return p.teleport_target; }},
    {"summon", [](const MRVEFFECT& p) { return !p.summon.IsEmpty(); }},
    {"resource_gold", [](const MRVEFFECT& p) { return p.resource_gold != 0; }},
    {"resource_stone", [](const MRVEFFECT& p) { return p.resource_stone != 0; }},
    {"getskills", [](const MRVEFFECT& p) { return p.getskills; }},
    {"battleout", [](const MRVEFFECT& p) { return p.battleout; }},
    {"c_cover", [](const MRVEFFECT& p) { return p.c_cover != 0; }},
    {"c_mov", [](const MRVEFFECT& p) { return p.c_mov != 0; }},
    {"c_movwm", [](const MRVEFFECT& p) { return p.c_movwm != 0; }},
    {"c_ini", [](const MRVEFFECT& p) { return p.c_ini != 0; }},
    {"c_ap", [](const MRVEFFECT& p) { return p.c_ap != 0; }},
    {"c_up", [](const MRVEFFECT& p) { return p.c_up != 0; }},
    {"def_per", [](const MRVEFFECT& p) { return p.def_per != 0; }},
    {"dmg_per", [](const MRVEFFECT& p) { return p.dmg_per != 0; }},
    {"crit_per", [](const MRVEFFECT& p) { return p.crit_per != 0; }},
    {"flee_per", [](const MRVEFFECT& p) { return p.flee_per != 0; }},
    {"hp_per", [](const MRVEFFECT& p) { return p.hp_per != 0; }},
    {"ini_per", [](const MRVEFFECT& p) { return p.ini_per != 0; }},
    {"shadowstep", [](const MRVEFFECT& p) { return p.shadowstep; }},
    {"heal_per", [](const MRVEFFECT& p) { return p.heal_per != 0; }},
    {"ignore_def", [](const MRVEFFECT& p) { return p.ignore_def; }},
    {"ignore_res", [](const MRVEFFECT& p) { return p.ignore_res; }},
    {"ignore_n_def", [](const MRVEFFECT& p) { return p.ignore_n_def; }},
    {"ignore_n_res", [](const MRVEFFECT& p) { return p.ignore_n_res; }},
    {"dispell", [](const MRVEFFECT& p) { return p.dispell != 0; }},
    {"dispell_buffs", [](const MRVEFFECT& p) { return p.dispel_buffs != 0; }},
    {"dispell_debuffs", [](const MRVEFFECT& p) { return p.dispel_debuffs != 0; }},
    {"push", [](const MRVEFFECT& p) { return p.push; }},
    {"resurrect_mode", [](const MRVEFFECT& p) { return !p.resurrect_mode.IsEmpty(); }},
    {"banish", [](const MRVEFFECT& p) { return p.banish; }},
    {"doppel", [](const MRVEFFECT& p) { return p.doppel; }},
    {"steal", [](const MRVEFFECT& p) { return p.steal; }},
    {"duel", [](const MRVEFFECT& p) { return p.duel; }},
    {"resource_item", [](const MRVEFFECT& p) { return !p.resourceItems.IsEmpty(); }},
    {"add_curse", [](const MRVEFFECT& p) { return p.skill && p.debuff; }},
    {"add_skill", [](const MRVEFFECT& p) { return p.skill && !p.debuff; }},
    {"end_out_battle", [](const MRVEFFECT& p) { return p.end_out_battle; }},
    {"paralize", [](const MRVEFFECT& p) { return p.stop || p.paralize; }},
    {"suicide", [](const MRVEFFECT& p) { return p.suicide; }},
    {"stackable", [](const MRVEFFECT& p) { return p.stackable; }},
    {"dontdispell", [](const MRVEFFECT& p) { return p.dontdispell; }},
};

} // namespace

void MRVEFFECT::BuildDescription(CString& out, const MRVEFFECT& profile, int32_t mode)
{
    const MRVEFFECT* described = &Described(profile);
    const char* prefix = mode == 0 ? "effect_" : "buble_";
    CString text;
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
        if (described->stats.stats[i] != 0)
            AddPart(text, prefix, StatNameTable[i].name.GetText());
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        if (described->stats.mods[i] != 0)
            AddPart(text, prefix, StatModNameTable[i].name.GetText());
    for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT; ++i)
        if (described->stats.flags[i])
            AddPart(text, prefix, StatFlagNameTable[i].name.GetText());
    for (const NamedKey& key : kNamedKeys)
        if (key.holds(*described))
            AddPart(text, prefix, key.key);
    out = text;
}

bool MRVEFFECT::IsMapDuration(const MRVEFFECT& profile)
{
    return profile.durationUnit == MRV_DURATION_DAYS || profile.durationValue <= 0;
}

CString FormatEffectDuration(int32_t value, int32_t unit)
{
    char id[24];
    if (value == 0)
        std::snprintf(id, sizeof id, "strOnes");
    else if (unit == MRV_DURATION_TURNS)
        std::snprintf(id, sizeof id, value < 0 ? "strTurnsForever" : "strTurns%d", value);
    else
        std::snprintf(id, sizeof id, value < 0 ? "strDaysForever" : "strDays%d", value);
    return CString(id);
}

CString FormatEffectTimeLeft(int32_t value, int32_t unit)
{
    char id[24];
    bool turns = unit == MRV_DURATION_TURNS;
    if (value == 0)
        std::snprintf(id, sizeof id, "%s", turns ? "strTurnsLast" : "strDaysLast");
    else if (value < 0)
        std::snprintf(id, sizeof id, "%s", turns ? "strTurnsForever" : "strDaysForever");
    else
        std::snprintf(id, sizeof id, turns ? "strTurns%d" : "strDays%d", value);
    return CString(id);
}

namespace {

struct IntField
{
    const char* name;
    int32_t MRVEFFECT::*field;
};

const IntField kIntFields[] = {
    {"towndef", &MRVEFFECT::towndef},
    {"regen", &MRVEFFECT::regen},
    {"damage", &MRVEFFECT::damage},
    {"damage_per", &MRVEFFECT::damage_per},
    {"curse", &MRVEFFECT::curse},
    {"heal", &MRVEFFECT::heal},
    {"resurrect", &MRVEFFECT::resurrect},
    {"exp", &MRVEFFECT::exp},
    {"openfog", &MRVEFFECT::openfog},
    {"resource_gold", &MRVEFFECT::resource_gold},
    {"resource_stone", &MRVEFFECT::resource_stone},
    {"c_cover", &MRVEFFECT::c_cover},
    {"c_mov", &MRVEFFECT::c_mov},
    {"c_movwm", &MRVEFFECT::c_movwm},
    {"c_ini", &MRVEFFECT::c_ini},
    {"c_ap", &MRVEFFECT::c_ap},
    {"c_up", &MRVEFFECT::c_up},
    {"def_per", &MRVEFFECT::def_per},
    {"dmg_per", &MRVEFFECT::dmg_per},
    {"crit_per", &MRVEFFECT::crit_per},
    {"flee_per", &MRVEFFECT::flee_per},
    {"hp_per", &MRVEFFECT::hp_per},
    {"ini_per", &MRVEFFECT::ini_per},
    {"heal_per", &MRVEFFECT::heal_per},
    {"dispell", &MRVEFFECT::dispell},
    {"dispell_buffs", &MRVEFFECT::dispel_buffs},
    {"dispell_debuffs", &MRVEFFECT::dispel_debuffs},
    {"autosummon", &MRVEFFECT::autosummon},
    {"autosummonrange", &MRVEFFECT::autosummonrange},
    {"autosummonover", &MRVEFFECT::autosummonover},
    {"add_skill_uses", &MRVEFFECT::add_skill_uses},
};

// Values scaled by the provider unit's damage; without a unit they are 0.
const IntField kScaledFields[] = {
    {"regen_pow", &MRVEFFECT::regen_pow},
    {"attack_pow", &MRVEFFECT::attack_pow},
    {"curse_pow", &MRVEFFECT::curse_pow},
};

// The display name of the unit description of that id in the running game;
// empty when there is no game or no such description.
CString UnitDescName(const CString& id)
{
    UnitGame* game = GetUnitGame();
    const gmMRVUnitDescDatabase* descs = game ? game->GetUnitDescs() : nullptr;
    const MRVUNITDESC* desc = descs && !id.IsEmpty() ? descs->Find(id.GetText()) : nullptr;
    return desc ? desc->name : CString("");
}

// The display name of the item profile of that id, empty when unknown.
CString ItemName(const CString& id)
{
    UnitGame* game = GetUnitGame();
    const gmMRVItemDatabase* items = game ? game->GetItems() : nullptr;
    const MRVITEM* item = items ? items->FindItem(id.GetText()) : nullptr;
    return item ? item->name : CString("");
}

} // namespace

void MRVEFFECT_DESC_PARAM::GetValue(CString& out, TextSlice name, int32_t flags)
{
    if (!m_profile)
        return;
    const MRVEFFECT& p = Described(*m_profile);
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
        if (name.EqualNoCase(StatNameTable[i].name.GetText()))
        {
            out = IntToText(p.stats.stats[i], flags);
            return;
        }
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        if (name.EqualNoCase(StatModNameTable[i].name.GetText()))
        {
            out = FractionToText(p.stats.mods[i], flags);
            return;
        }
    for (const IntField& field : kIntFields)
        if (name.EqualNoCase(field.name))
        {
            out = IntToText(p.*field.field, flags);
            return;
        }
    for (const IntField& field : kScaledFields)
        if (name.EqualNoCase(field.name))
        {
            out = IntToText(MRVUNIT::ScaleByDamage(m_unit, p.*field.field), flags);
            return;
        }
    if (name.EqualNoCase("stackable"))
        out = TranslateText(p.stackable ? "str_Stackable" : "str_NotStackable", "");
    else if (name.EqualNoCase("duration"))
    {
        const MRVEFFECT* timed = &p;
        if (!p.followUpEffect.IsEmpty())
            timed = FindQuietly(p.followUpEffect);
        out = timed ? CString(TranslateText(FormatEffectDuration(timed->durationValue, timed->durationUnit).GetText(),
                                            ""))
                    : CString("");
    }
    else if (name.EqualNoCase("morph"))
        out = UnitDescName(p.morphProfiles.GetCount() ? p.morphProfiles[0] : CString());
    else if (name.EqualNoCase("summon"))
        out = UnitDescName(p.summon);
    else if (name.EqualNoCase("add_skill"))
        out = p.skill ? p.skill->name : CString("");
    else if (name.EqualNoCase("resource_item"))
    {
        if (p.resourceItems.GetCount() > 1)
            out = TranslateText("strid_random_item", "");
        else
            out = p.resourceItems.GetCount() == 1 ? ItemName(p.resourceItems[0]) : CString("");
    }
    else if (name.EqualNoCase("element"))
        out = TranslateText((CString("effect_") + GetElementName(p.element)).GetText(), "");
}
