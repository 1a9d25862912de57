// The effect manager: reading the profiles, lookups and instances.
#include "game/units/gmMRVEffectManager.h"

#include "files/zp_modifications.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_translate.h"
#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

#include <strings.h>

namespace {

constexpr const char* kEffectsFolder = "resources\\profiles\\effects\\";

bool IsEnd(int32_t token) { return token == TOKEN_END || token == END_OF_DATA; }

// The text of the next token's text id, the id itself when there is none.
CString TextOfNextId(ZP_PARSER& parser) { return CString(TranslateText(parser.GetString(), "")); }

// "permanent", a number, or a minus sign and a number; anything else warns
// and keeps the value.
void ReadDuration(ZP_PARSER& parser, int32_t& value)
{
    int32_t token = parser.GetToken();
    if (token == UNKNOWN && strcasecmp(parser.GetTokenText(), "permanent") == 0)
    {
        value = -1;
        return;
    }
    if (token == NUMBER)
    {
        parser.UngetToken();
        value = parser.GetInt();
        return;
    }
    if (token == MINUS)
    {
        if (parser.GetToken() == NUMBER)
        {
            parser.UngetToken();
            value = int32_t(0u - uint32_t(parser.GetInt()));
            return;
        }
    }
    parser.Warning("invalid duration '%s'", parser.GetTokenText());
}

// A value that may be given once: a second, different one is an error (the
// later one still wins).
void ReadOnce(ZP_PARSER& parser, int32_t& stored, int32_t value, int32_t defaultValue, const char* what)
{
    if (stored != defaultValue && value != stored)
        LogError("%s : %s alredy specified (old: %d, new: %d)", parser.GetFileName().GetText(), what, stored, value);
    stored = value;
}

ZPUID LoadIcon(const CString& path)
{
    if (path.IsEmpty() || !g_graphics)
        return ZPUID();
    GENERAL_TEXTURE* texture = g_graphics->LoadTexture(path.GetText(), nullptr, false, true);
    return texture ? texture->GetId() : ZPUID();
}

// The morph list: names joined by commas, then the follow-up effect.
void ReadMorph(ZP_PARSER& parser, MRVEFFECT& profile)
{
    profile.morphProfiles.Add(CString(parser.GetString()));
    for (;;)
    {
        int32_t token = parser.GetToken();
        if (IsEnd(token))
            return;
        if (token != COMMA)
        {
            profile.followUpEffect = parser.GetTokenText();
            return;
        }
        profile.morphProfiles.Add(CString(parser.GetString()));
    }
}

void ReadDurationTurns(ZP_PARSER& parser, MRVEFFECT& p)
{
    p.durationUnit = MRV_DURATION_TURNS;
    ReadDuration(parser, p.durationValue);
}

void ReadEffectIcon(ZP_PARSER& parser, MRVEFFECT& p)
{
    p.icon = parser.GetString();
    p.iconTexture = LoadIcon(p.icon);
}

void ReadEffectElement(ZP_PARSER& parser, MRVEFFECT& p)
{
    ReadOnce(parser, p.element, GetElementId(parser.GetString()), -1, "element");
}

void ReadEffectCurse(ZP_PARSER& parser, MRVEFFECT& p) { ReadOnce(parser, p.curse, parser.GetInt(), 0, "curse"); }
void ReadEffectDamage(ZP_PARSER& parser, MRVEFFECT& p) { ReadOnce(parser, p.damage, parser.GetInt(), 0, "damage"); }

void ReadEffectDamagePer(ZP_PARSER& parser, MRVEFFECT& p)
{
    ReadOnce(parser, p.damage_per, parser.GetInt(), 0, "damage_per");
}

void ReadResourceItem(ZP_PARSER& parser, MRVEFFECT& p) { p.resourceItems.Add(CString(parser.GetString())); }

void ReadDoppel(ZP_PARSER& parser, MRVEFFECT& p)
{
    p.doppel = true;
    p.followUpEffect = parser.GetString();
}

using EffectRows = KeywordRows<MRVEFFECT>;

// The keywords in the order they are registered; a row's tag is the kind its
// keyword makes of the profile (0 keeps the kind).
constexpr EffectRows::Row kEffectRows[] = {
    EffectRows::Word(EFFECT_TOKEN_EFFECT, "effect", "EFFECT"),
    EffectRows::TextId<&MRVEFFECT::nameText, TextOfNextId>(EFFECT_TOKEN_NAMEID, "nameid", "NAMEID"),
    EffectRows::TextId<&MRVEFFECT::descText, TextOfNextId>(EFFECT_TOKEN_DESCID, "effectdescid", "DESCID"),
    EffectRows::Text<&MRVEFFECT::fx_unit>(EFFECT_TOKEN_FX_UNIT, "fx_unit", "FX_UNIT"),
    EffectRows::Text<&MRVEFFECT::fx_start>(EFFECT_TOKEN_FX_START, "fx_start", "FX_START"),
    EffectRows::Text<&MRVEFFECT::fx_teleport>(EFFECT_TOKEN_FX_TELEPORT, "fx_teleport", "FX_TELEPORT"),
    EffectRows::Call<ReadDurationTurns>(EFFECT_TOKEN_DURATION_TURNS, "duration_turns", "DURATION_TURNS"),
    EffectRows::Value<&MRVEFFECT::durationValue, ReadDuration>(EFFECT_TOKEN_DURATION_DAYS, "duration_days",
                                                               "DURATION_DAYS"),
    EffectRows::Call<ReadEffectIcon>(EFFECT_TOKEN_ICON, "icon", "ICON"),
    EffectRows::Flag<&MRVEFFECT::buff>(EFFECT_TOKEN_BUFF, "buff", "BUFF"),
    EffectRows::Flag<&MRVEFFECT::debuff>(EFFECT_TOKEN_DEBUFF, "debuff", "DEBUFF"),
    EffectRows::Flag<&MRVEFFECT::racebonus>(EFFECT_TOKEN_RACEBONUS, "racebonus", "RACEBONUS"),
    EffectRows::Flag<&MRVEFFECT::morphed>(EFFECT_TOKEN_MORPHED, "morphed", "MORPHED"),
    EffectRows::Flag<&MRVEFFECT::stop>(EFFECT_TOKEN_STOPED, "stop", "STOPED", 19),
    EffectRows::Int<&MRVEFFECT::regen>(EFFECT_TOKEN_REGEN, "regen", "REGEN"),
    EffectRows::Int<&MRVEFFECT::regen_pow>(EFFECT_TOKEN_REGEN_POW, "regen_pow", "REGEN_POW"),
    EffectRows::Call<ReadEffectElement>(EFFECT_TOKEN_ELEMENT, "element", "ELEMENT"),
    EffectRows::Alias(EFFECT_TOKEN_ELEMENT, "source", "SOURCE"),
    EffectRows::Call<ReadEffectCurse>(EFFECT_TOKEN_CURSE, "curse", "CURSE"),
    EffectRows::Call<ReadEffectDamage>(EFFECT_TOKEN_DAMAGE, "damage", "DAMAGE", 8),
    EffectRows::Call<ReadEffectDamagePer>(EFFECT_TOKEN_DAMAGE_PER, "damage_per", "DAMAGE_PER", 8),
    EffectRows::Int<&MRVEFFECT::heal>(EFFECT_TOKEN_HEAL, "heal", "HEAL", 7),
    EffectRows::Int<&MRVEFFECT::resurrect>(EFFECT_TOKEN_RESURECT, "resurrect", "RESURECT", 6),
    EffectRows::Int<&MRVEFFECT::exp>(EFFECT_TOKEN_EXP, "exp", "EXP", 9),
    EffectRows::Int<&MRVEFFECT::openfog>(EFFECT_TOKEN_OPENFOG, "openfog", "OPENFOG", 22),
    EffectRows::Call<ReadMorph>(EFFECT_TOKEN_MORPH, "morph", "MORPH", 13),
    EffectRows::Flag<&MRVEFFECT::teleport>(EFFECT_TOKEN_TELEPORT, "teleport", "TELEPORT", 14),
    EffectRows::Text<&MRVEFFECT::summon>(EFFECT_TOKEN_SUMMON, "summon", "SUMMON", 18),
    EffectRows::Int<&MRVEFFECT::resource_gold>(EFFECT_TOKEN_RESOURCEGOLD, "resource_gold", "RESOURCEGOLD", 24),
    EffectRows::Int<&MRVEFFECT::resource_stone>(EFFECT_TOKEN_RESOURCESTONE, "resource_stone", "RESOURCESTONE", 25),
    EffectRows::Flag<&MRVEFFECT::getskills>(EFFECT_TOKEN_GETSKILLS, "getskills", "GETSKILLS", 23),
    EffectRows::Call<ReadResourceItem>(EFFECT_TOKEN_RESOURCE_ITEM, "resource_item", "RESOURCE_ITEM", 26),
    EffectRows::Text<&MRVEFFECT::denyuseid>(EFFECT_TOKEN_DENYUSEID, "denyuseid", "DENYUSEID"),
    EffectRows::TextId<&MRVEFFECT::bubbleText, TextOfNextId>(EFFECT_TOKEN_BUBLEID, "bubleid", "BUBLEID"),
    EffectRows::Flag<&MRVEFFECT::battleout>(EFFECT_TOKEN_BATTLEOUT, "battleout", "BATTLEOUT", 5),
    EffectRows::Int<&MRVEFFECT::c_cover>(EFFECT_TOKEN_CCOVER, "c_cover", "CCOVER", 11),
    EffectRows::Int<&MRVEFFECT::c_mov>(EFFECT_TOKEN_CMOV, "c_mov", "CMOV", 10),
    EffectRows::Int<&MRVEFFECT::c_movwm>(EFFECT_TOKEN_CMOVWM, "c_movwm", "CMOVWM", 10),
    EffectRows::Int<&MRVEFFECT::c_ini>(EFFECT_TOKEN_CINI, "c_ini", "CINI", 12),
    EffectRows::Int<&MRVEFFECT::c_up>(EFFECT_TOKEN_CUP, "c_up", "CUP", 27),
    EffectRows::Int<&MRVEFFECT::c_ap>(EFFECT_TOKEN_CAP, "c_ap", "CAP"),
    EffectRows::Int<&MRVEFFECT::towndef>(EFFECT_TOKEN_TOWNDEF, "towndef", "TOWNDEF"),
    EffectRows::Int<&MRVEFFECT::def_per>(EFFECT_TOKEN_DEFPER, "def_per", "DEFPER"),
    EffectRows::Int<&MRVEFFECT::dmg_per>(EFFECT_TOKEN_DMGPER, "dmg_per", "DMGPER"),
    EffectRows::Int<&MRVEFFECT::crit_per>(EFFECT_TOKEN_CRITPER, "crit_per", "CRITPER"),
    EffectRows::Int<&MRVEFFECT::flee_per>(EFFECT_TOKEN_FLEEPER, "flee_per", "FLEEPER"),
    EffectRows::Int<&MRVEFFECT::hp_per>(EFFECT_TOKEN_HPPER, "hp_per", "HPPER"),
    EffectRows::Int<&MRVEFFECT::ini_per>(EFFECT_TOKEN_INIPER, "ini_per", "INIPER"),
    EffectRows::Int<&MRVEFFECT::dispell>(EFFECT_TOKEN_DISPELL, "dispell", "DISPELL", 3),
    EffectRows::Flag<&MRVEFFECT::shadowstep>(EFFECT_TOKEN_SHADOWSTEP, "shadowstep", "SHADOWSTEP", 4),
    EffectRows::Int<&MRVEFFECT::attack_pow>(EFFECT_TOKEN_ATTACKPOW, "attack_pow", "ATTACKPOW", 2),
    EffectRows::Int<&MRVEFFECT::curse_pow>(EFFECT_TOKEN_CURSEPOW, "curse_pow", "CURSEPOW"),
    EffectRows::Int<&MRVEFFECT::heal_per>(EFFECT_TOKEN_PER_HEAL, "heal_per", "PER_HEAL", 7),
    EffectRows::Flag<&MRVEFFECT::end_out_battle>(EFFECT_TOKEN_END_OUT_BATTLE, "end_out_battle", "END_OUT_BATTLE"),
    EffectRows::Flag<&MRVEFFECT::dontdispell>(EFFECT_TOKEN_DONTDISPELL, "dontdispell", "DONTDISPELL"),
    EffectRows::Flag<&MRVEFFECT::remove_immediately>(EFFECT_TOKEN_REMOVE_IMMEDIATELY, "remove_immediately",
                                                     "REMOVE_IMMEDIATELY"),
    EffectRows::Flag<&MRVEFFECT::ignore_def>(EFFECT_TOKEN_IGNOREDEF, "ignore_def", "IGNOREDEF"),
    EffectRows::Flag<&MRVEFFECT::ignore_res>(EFFECT_TOKEN_IGNOREREF, "ignore_ref", "IGNOREREF"),
    EffectRows::Alias(EFFECT_TOKEN_IGNOREREF, "ignore_res", "IGNOREREF"),
    EffectRows::Flag<&MRVEFFECT::ignore_n_def>(EFFECT_TOKEN_IGNORENDEF, "ignore_n_def", "IGNORENDEF"),
    EffectRows::Flag<&MRVEFFECT::ignore_n_res>(EFFECT_TOKEN_IGNORENREF, "ignore_n_res", "IGNORENREF"),
    EffectRows::Flag<&MRVEFFECT::paralize>(EFFECT_TOKEN_PARALIZE, "paralize", "PARALIZE"),
    EffectRows::Int<&MRVEFFECT::dispel_buffs>(EFFECT_TOKEN_DISPEL_BUFFS, "dispel_buffs", "DISPEL_BUFFS", 3),
    EffectRows::Int<&MRVEFFECT::dispel_debuffs>(EFFECT_TOKEN_DISPEL_DEBUFFS, "dispel_debuffs", "DISPEL_DEBUFFS", 3),
    EffectRows::Flag<&MRVEFFECT::push>(EFFECT_TOKEN_PUSH, "push", "PUSH", 1),
    EffectRows::Text<&MRVEFFECT::push_collide>(EFFECT_TOKEN_PUSH_COLLIDE, "push_collide", "PUSH_COLLIDE"),
    EffectRows::Flag<&MRVEFFECT::teleport_target>(EFFECT_TOKEN_TELEPORT_TARGET, "teleport_target", "TELEPORT_TARGET",
                                                  15),
    EffectRows::Text<&MRVEFFECT::resurrect_mode>(EFFECT_TOKEN_RESURRECT_MODE, "resurrect_mode", "RESURRECT_MODE", 6),
    EffectRows::Flag<&MRVEFFECT::banish>(EFFECT_TOKEN_BANISH, "banish", "BANISH", 17),
    EffectRows::Call<ReadDoppel>(EFFECT_TOKEN_DOPEL_EFFECT, "doppel", "DOPEL_EFFECT", 16),
    EffectRows::Flag<&MRVEFFECT::for_single_unit>(EFFECT_TOKEN_FOR_SINGLE_UNIT, "for_single_unit", "FOR_SINGLE_UNIT"),
    EffectRows::Int<&MRVEFFECT::autosummon>(EFFECT_TOKEN_AUTOSUMMON, "autosummon", "AUTOSUMMON"),
    EffectRows::Int<&MRVEFFECT::autosummonrange>(EFFECT_TOKEN_AUTOSUMMONRANGE, "autosummonrange", "AUTOSUMMONRANGE"),
    EffectRows::Int<&MRVEFFECT::autosummonover>(EFFECT_TOKEN_AUTOSUMMONOVER, "autosummonover", "AUTOSUMMONOVER"),
    EffectRows::Flag<&MRVEFFECT::steal>(EFFECT_TOKEN_STEAL, "steal", "STEAL", 20),
    EffectRows::Flag<&MRVEFFECT::duel>(EFFECT_TOKEN_DUEL, "duel", "DUEL", 21),
    EffectRows::Value<&MRVEFFECT::stackable, KeywordNonZero>(EFFECT_TOKEN_STACKABLE, "stackable", "STACKABLE"),
    EffectRows::Text<&MRVEFFECT::add_skill>(EFFECT_TOKEN_ADD_SKILL, "add_skill", "ADD_SKILL"),
    EffectRows::Int<&MRVEFFECT::add_skill_uses>(EFFECT_TOKEN_ADD_SKILL_CHARGE, "add_skill_uses", "ADD_SKILL_CHARGE"),
    EffectRows::Flag<&MRVEFFECT::suicide>(EFFECT_TOKEN_SUICIDE, "suicide", "SUICIDE"),
    EffectRows::Int<&MRVEFFECT::aiKind>(EFFECT_TOKEN_AI_KIND, "ai_kind", "AI_KIND"),
};

const KeywordTable<MRVEFFECT>& EffectKeywords()
{
    static const KeywordTable<MRVEFFECT> table(kEffectRows);
    return table;
}

// One keyword of the table (or a stat name); false for any other token.
bool ReadValue(ZP_PARSER& parser, MRVEFFECT& p, int32_t token)
{
    const EffectRows::Row* row = EffectKeywords().Read(parser, p, token);
    if (!row)
        return p.stats.ReadStat(parser, token) || p.stats.ReadMod(parser, token) || p.stats.ReadFlag(token);
    if (row->tag)
        p.kind = row->tag;
    return true;
}

// The loader's "#file" line before a file's text: the file's own lines count
// from the line after it.
void SkipFileMarker(ZP_PARSER& parser)
{
    parser.GetToken();
    if (parser.GetToken() != SEPARATOR)
        parser.UngetToken();
    parser.SetLineNumber(0);
}

} // namespace

std::vector<KeywordWord> GetEffectKeywords() { return EffectKeywords().GetWords(); }

gmMRVEffectManager::~gmMRVEffectManager()
{
    for (MRVEFFECTOBJECT* effect : m_instances)
        delete effect;
    m_instances.clear();
    Clear();
}

void gmMRVEffectManager::SFInitEffectManagerParser(ZP_PARSER& parser)
{
    EffectKeywords().Register(parser);
    int32_t next = MRVSTATS::RegisterStatKeywords(parser, EFFECT_TOKEN_FIRST_STAT);
    next = MRVSTATS::RegisterModKeywords(parser, next);
    MRVSTATS::RegisterFlagKeywords(parser, next);
}

void gmMRVEffectManager::Clear()
{
    for (MRVEFFECT* profile : m_profiles)
    {
        if (g_objectRegistry && g_objectRegistry->IsValid(profile->iconTexture))
            if (auto* texture = static_cast<GENERAL_TEXTURE*>(g_objectRegistry->Resolve(profile->iconTexture)))
                texture->Release();
        delete profile;
    }
    m_profiles.RemoveAll();
    m_index.clear();
    m_loaded = false;
}

void gmMRVEffectManager::Load()
{
    Clear();
    ReadProfiles(kEffectsFolder);
    m_loaded = true;
}

void gmMRVEffectManager::ReadEffectValues(ZP_PARSER& parser)
{
    MRVEFFECT* profile = nullptr;
    for (int32_t token = parser.GetToken(); !IsEnd(token); token = parser.GetToken())
    {
        if (token == SRC_FILE_NAME)
        {
            SkipFileMarker(parser);
            continue;
        }
        if (profile)
        {
            if (!ReadValue(parser, *profile, token))
                parser.ErrorUnrecognizedToken();
            continue;
        }
        if (token != EFFECT_TOKEN_EFFECT)
        {
            parser.ErrorUnrecognizedToken();
            continue;
        }
        profile = new MRVEFFECT;
        profile->name = parser.GetString();
        AddProfile(profile);
        // The opening brace, unread.
        if (IsEnd(parser.GetToken()))
            break;
    }
}

void gmMRVEffectManager::ReadProfiles(const char* folder)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder, "effect", files, false);
    if (files.IsEmpty())
        return;
    ZP_PARSER parser(true);
    SFInitEffectManagerParser(parser);
    parser.SetLineMode(true);
    for (const CString& file : files)
    {
        char* text = nullptr;
        if (parser.LoadFile(file.GetText(), &text, true))
            ReadEffectValues(parser);
        if (text)
            MemFree(text);
    }
    for (MRVEFFECT* profile : m_profiles)
    {
        ScopedLogContext context("effect '%s'", profile->nameText.GetText());
        if (!profile->followUpEffect.IsEmpty() && !FindProfile(profile->followUpEffect.GetText()))
            LogWarning("unknown morph effect : '%s'", profile->followUpEffect.GetText());
        if (!profile->resurrect_mode.IsEmpty() && !FindProfile(profile->resurrect_mode.GetText()))
            LogWarning("unknown resurrect effect : '%s'", profile->resurrect_mode.GetText());
        ComputeFlags(*profile);
        ComputeCategory(*profile);
    }
}

namespace {
std::string LowerName(const char* name)
{
    std::string key = name ? name : "";
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}
} // namespace

void gmMRVEffectManager::AddProfile(MRVEFFECT* profile)
{
    m_index.emplace(LowerName(profile->name.GetText()), m_profiles.GetCount());
    m_profiles.Add(profile);
}

MRVEFFECT* gmMRVEffectManager::FindProfile(const char* name)
{
    // The same answer as a search in list order: the index keeps the first
    // profile of every name.
    auto found = m_index.find(LowerName(name));
    if (found != m_index.end())
        return m_profiles[found->second];
    LogError("Effect profile '%s' not found", name ? name : "");
    return nullptr;
}

ZPUID gmMRVEffectManager::CreateEffect(const char* name)
{
    MRVEFFECT* profile = FindProfile(name);
    if (!profile)
        return ZPUID();
    auto* effect = new MRVSTATSEFFECT;
    effect->profile = profile;
    effect->remaining = profile->durationValue;
    m_instances.insert(effect);
    return effect->id;
}

void gmMRVEffectManager::DeleteEffect(const ZPUID& id)
{
    if (!g_objectRegistry || !g_objectRegistry->IsValid(id))
        return;
    auto* effect = static_cast<MRVEFFECTOBJECT*>(g_objectRegistry->Resolve(id));
    if (!effect || !m_instances.erase(effect))
        return;
    effect->OnRemove();
    delete effect;
}

CString gmMRVEffectManager::GetDescriptionText(const char* name)
{
    MRVEFFECT* profile = FindProfile(name);
    if (profile && !profile->followUpEffect.IsEmpty())
        profile = FindProfile(profile->followUpEffect.GetText());
    if (!profile)
        return CString();
    MRVEFFECT_DESC_PARAM values(profile, nullptr);
    CString text;
    ExpandTextTemplate(text, profile->descText, &values);
    return text;
}

void gmMRVEffectManager::BuildDescriptions()
{
    for (MRVEFFECT* profile : m_profiles)
    {
        if (profile->descText.IsEmpty())
            MRVEFFECT::BuildDescription(profile->descText, *profile, 0);
        if (profile->bubbleText.IsEmpty())
            MRVEFFECT::BuildDescription(profile->bubbleText, *profile, 1);
    }
}

void gmMRVEffectManager::ComputeFlags(MRVEFFECT& p)
{
    p.periodic = false;
    p.changesStats = false;
    if (p.durationValue == 0)
        return;
    p.periodic = p.regen || p.regen_pow || p.curse || p.curse_pow || p.end_out_battle;
    bool changes = p.ignore_def || p.ignore_res || p.ignore_n_def || p.ignore_n_res || p.paralize || p.towndef ||
                   p.dmg_per || p.def_per || p.crit_per || p.flee_per || p.hp_per || p.ini_per;
    for (int32_t i = 0; i < MRV_STAT_COUNT && !changes; ++i)
        changes = p.stats.stats[i] != 0;
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT && !changes; ++i)
        changes = p.stats.mods[i] != 0;
    for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT && !changes; ++i)
        changes = p.stats.flags[i] != 0;
    p.changesStats = changes;
}

namespace {
int32_t BuffClass(const MRVEFFECT& p, int32_t buffValue, int32_t debuffValue, int32_t neither)
{
    return p.buff ? buffValue : p.debuff ? debuffValue : neither;
}
} // namespace

void gmMRVEffectManager::ComputeCategory(MRVEFFECT& p)
{
    p.category = [&p]() -> int32_t {
        if (!p.resurrect_mode.IsEmpty() || p.resurrect)
            return 2;
        if (p.teleport_target)
            return 3;
        if (!p.summon.IsEmpty())
            return 13;
        if (p.heal || p.heal_per)
            return 1;
        if (p.doppel)
            return 18;
        if (p.stats.stats[MRV_STAT_MOV] || p.stats.stats[MRV_STAT_MOVWM])
            return BuffClass(p, 19, 7, 0);
        if ((p.changesStats || p.regen || p.regen_pow) && (p.buff || p.debuff))
        {
            if (p.buff)
                return p.paralize ? 20 : p.stats.stats[MRV_STAT_AP] > 0 ? 6 : 5;
            return 7;
        }
        if (p.damage || p.damage_per || p.curse || p.attack_pow || p.curse_pow || p.push || p.shadowstep)
            return 4;
        if (p.dispel_buffs)
            return 8;
        if (p.dispel_debuffs)
            return 9;
        if (p.c_cover)
            return BuffClass(p, 10, 7, 0);
        if (p.c_mov || p.c_movwm)
            return BuffClass(p, 19, 7, 0);
        if (p.c_ini || p.c_up)
            return BuffClass(p, 5, 7, 0);
        if (!p.morphProfiles.IsEmpty() && (p.buff || p.debuff))
            return p.buff ? 14 : 15;
        if (p.battleout)
            return 16;
        if (p.stats.stats[MRV_STAT_AP] > 0)
            return 17;
        return 0;
    }();
}

void gmMRVEffectManager::ResolveSkills(const gmMRVSkillDatabase& skills)
{
    for (MRVEFFECT* profile : m_profiles)
    {
        if (profile->add_skill.IsEmpty())
            continue;
        profile->skill = skills.FindSkill(profile->add_skill.GetText());
        if (!profile->skill)
            LogWarning("effect '%s' : unknown skill : '%s'", profile->name.GetText(), profile->add_skill.GetText());
    }
}

void gmMRVEffectManager::ResolveItems(const gmMRVItemDatabase& items)
{
    for (MRVEFFECT* profile : m_profiles)
        for (const CString& item : profile->resourceItems)
            if (!items.HasItem(item.GetText()))
                LogWarning("effect '%s' : unknown item : '%s'", profile->name.GetText(), item.GetText());
}
