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
#include "script/zp_parser.h"

#include <strings.h>

namespace {

constexpr const char* kEffectsFolder = "resources\\profiles\\effects\\";

struct EffectKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
    int32_t kind;
};

constexpr EffectKeyword kEffectKeywords[] = {
    {EFFECT_TOKEN_EFFECT, "effect", "EFFECT", 0},
    {EFFECT_TOKEN_NAMEID, "nameid", "NAMEID", 0},
    {EFFECT_TOKEN_DESCID, "effectdescid", "DESCID", 0},
    {EFFECT_TOKEN_FX_UNIT, "fx_unit", "FX_UNIT", 0},
    {EFFECT_TOKEN_FX_START, "fx_start", "FX_START", 0},
    {EFFECT_TOKEN_FX_TELEPORT, "fx_teleport", "FX_TELEPORT", 0},
    {EFFECT_TOKEN_DURATION_TURNS, "duration_turns", "DURATION_TURNS", 0},
    {EFFECT_TOKEN_DURATION_DAYS, "duration_days", "DURATION_DAYS", 0},
    {EFFECT_TOKEN_ICON, "icon", "ICON", 0},
    {EFFECT_TOKEN_BUFF, "buff", "BUFF", 0},
    {EFFECT_TOKEN_DEBUFF, "debuff", "DEBUFF", 0},
    {EFFECT_TOKEN_RACEBONUS, "racebonus", "RACEBONUS", 0},
    {EFFECT_TOKEN_MORPHED, "morphed", "MORPHED", 0},
    {EFFECT_TOKEN_STOPED, "stop", "STOPED", 19},
    {EFFECT_TOKEN_REGEN, "regen", "REGEN", 0},
    {EFFECT_TOKEN_REGEN_POW, "regen_pow", "REGEN_POW", 0},
    {EFFECT_TOKEN_ELEMENT, "element", "ELEMENT", 0},
    {EFFECT_TOKEN_ELEMENT, "source", "SOURCE", 0},
    {EFFECT_TOKEN_CURSE, "curse", "CURSE", 0},
    {EFFECT_TOKEN_DAMAGE, "damage", "DAMAGE", 8},
    {EFFECT_TOKEN_DAMAGE_PER, "damage_per", "DAMAGE_PER", 8},
    {EFFECT_TOKEN_HEAL, "heal", "HEAL", 7},
    {EFFECT_TOKEN_RESURECT, "resurrect", "RESURECT", 6},
    {EFFECT_TOKEN_EXP, "exp", "EXP", 9},
    {EFFECT_TOKEN_OPENFOG, "openfog", "OPENFOG", 22},
    {EFFECT_TOKEN_MORPH, "morph", "MORPH", 13},
    {EFFECT_TOKEN_TELEPORT, "teleport", "TELEPORT", 14},
    {EFFECT_TOKEN_SUMMON, "summon", "SUMMON", 18},
    {EFFECT_TOKEN_RESOURCEGOLD, "resource_gold", "RESOURCEGOLD", 24},
    {EFFECT_TOKEN_RESOURCESTONE, "resource_stone", "RESOURCESTONE", 25},
    {EFFECT_TOKEN_GETSKILLS, "getskills", "GETSKILLS", 23},
    {EFFECT_TOKEN_RESOURCE_ITEM, "resource_item", "RESOURCE_ITEM", 26},
    {EFFECT_TOKEN_DENYUSEID, "denyuseid", "DENYUSEID", 0},
    {EFFECT_TOKEN_BUBLEID, "bubleid", "BUBLEID", 0},
    {EFFECT_TOKEN_BATTLEOUT, "battleout", "BATTLEOUT", 5},
    {EFFECT_TOKEN_CCOVER, "c_cover", "CCOVER", 11},
    {EFFECT_TOKEN_CMOV, "c_mov", "CMOV", 10},
    {EFFECT_TOKEN_CMOVWM, "c_movwm", "CMOVWM", 10},
    {EFFECT_TOKEN_CINI, "c_ini", "CINI", 12},
    {EFFECT_TOKEN_CUP, "c_up", "CUP", 27},
    {EFFECT_TOKEN_CAP, "c_ap", "CAP", 0},
    {EFFECT_TOKEN_TOWNDEF, "towndef", "TOWNDEF", 0},
    {EFFECT_TOKEN_DEFPER, "def_per", "DEFPER", 0},
    {EFFECT_TOKEN_DMGPER, "dmg_per", "DMGPER", 0},
    {EFFECT_TOKEN_CRITPER, "crit_per", "CRITPER", 0},
    {EFFECT_TOKEN_FLEEPER, "flee_per", "FLEEPER", 0},
    {EFFECT_TOKEN_HPPER, "hp_per", "HPPER", 0},
    {EFFECT_TOKEN_INIPER, "ini_per", "INIPER", 0},
    {EFFECT_TOKEN_DISPELL, "dispell", "DISPELL", 3},
    {EFFECT_TOKEN_SHADOWSTEP, "shadowstep", "SHADOWSTEP", 4},
    {EFFECT_TOKEN_ATTACKPOW, "attack_pow", "ATTACKPOW", 2},
    {EFFECT_TOKEN_CURSEPOW, "curse_pow", "CURSEPOW", 0},
    {EFFECT_TOKEN_PER_HEAL, "heal_per", "PER_HEAL", 7},
    {EFFECT_TOKEN_END_OUT_BATTLE, "end_out_battle", "END_OUT_BATTLE", 0},
    {EFFECT_TOKEN_DONTDISPELL, "dontdispell", "DONTDISPELL", 0},
    {EFFECT_TOKEN_REMOVE_IMMEDIATELY, "remove_immediately", "REMOVE_IMMEDIATELY", 0},
    {EFFECT_TOKEN_IGNOREDEF, "ignore_def", "IGNOREDEF", 0},
    {EFFECT_TOKEN_IGNOREREF, "ignore_ref", "IGNOREREF", 0},
    {EFFECT_TOKEN_IGNOREREF, "ignore_res", "IGNOREREF", 0},
    {EFFECT_TOKEN_IGNORENDEF, "ignore_n_def", "IGNORENDEF", 0},
    {EFFECT_TOKEN_IGNORENREF, "ignore_n_res", "IGNORENREF", 0},
    {EFFECT_TOKEN_PARALIZE, "paralize", "PARALIZE", 0},
    {EFFECT_TOKEN_DISPEL_BUFFS, "dispel_buffs", "DISPEL_BUFFS", 3},
    {EFFECT_TOKEN_DISPEL_DEBUFFS, "dispel_debuffs", "DISPEL_DEBUFFS", 3},
    {EFFECT_TOKEN_PUSH, "push", "PUSH", 1},
    {EFFECT_TOKEN_PUSH_COLLIDE, "push_collide", "PUSH_COLLIDE", 0},
    {EFFECT_TOKEN_TELEPORT_TARGET, "teleport_target", "TELEPORT_TARGET", 15},
    {EFFECT_TOKEN_RESURRECT_MODE, "resurrect_mode", "RESURRECT_MODE", 6},
    {EFFECT_TOKEN_BANISH, "banish", "BANISH", 17},
    {EFFECT_TOKEN_DOPEL_EFFECT, "doppel", "DOPEL_EFFECT", 16},
    {EFFECT_TOKEN_FOR_SINGLE_UNIT, "for_single_unit", "FOR_SINGLE_UNIT", 0},
    {EFFECT_TOKEN_AUTOSUMMON, "autosummon", "AUTOSUMMON", 0},
    {EFFECT_TOKEN_AUTOSUMMONRANGE, "autosummonrange", "AUTOSUMMONRANGE", 0},
    {EFFECT_TOKEN_AUTOSUMMONOVER, "autosummonover", "AUTOSUMMONOVER", 0},
    {EFFECT_TOKEN_STEAL, "steal", "STEAL", 20},
    {EFFECT_TOKEN_DUEL, "duel", "DUEL", 21},
    {EFFECT_TOKEN_STACKABLE, "stackable", "STACKABLE", 0},
    {EFFECT_TOKEN_ADD_SKILL, "add_skill", "ADD_SKILL", 0},
    {EFFECT_TOKEN_ADD_SKILL_CHARGE, "add_skill_uses", "ADD_SKILL_CHARGE", 0},
    {EFFECT_TOKEN_SUICIDE, "suicide", "SUICIDE", 0},
    {EFFECT_TOKEN_AI_KIND, "ai_kind", "AI_KIND", 0},
};

int32_t KindOf(int32_t token)
{
    for (const EffectKeyword& k : kEffectKeywords)
        if (k.id == token)
            return k.kind;
    return 0;
}

bool IsEnd(int32_t token) { return token == TOKEN_END || token == END_OF_DATA; }

// The text of a text id, the id itself when there is none.
CString TextOfId(const char* id) { return CString(TranslateText(id, "")); }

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

// One keyword of the table (or a stat name); false for any other token.
bool ReadValue(ZP_PARSER& parser, MRVEFFECT& p, int32_t token)
{
    switch (token)
    {
    case EFFECT_TOKEN_NAMEID: p.nameText = TextOfId(parser.GetString()); break;
    case EFFECT_TOKEN_DESCID: p.descText = TextOfId(parser.GetString()); break;
    case EFFECT_TOKEN_BUBLEID: p.bubbleText = TextOfId(parser.GetString()); break;
    case EFFECT_TOKEN_FX_UNIT: p.fx_unit = parser.GetString(); break;
    case EFFECT_TOKEN_FX_START: p.fx_start = parser.GetString(); break;
    case EFFECT_TOKEN_FX_TELEPORT: p.fx_teleport = parser.GetString(); break;
    case EFFECT_TOKEN_DENYUSEID: p.denyuseid = parser.GetString(); break;
    case EFFECT_TOKEN_DURATION_TURNS:
        p.durationUnit = MRV_DURATION_TURNS;
        ReadDuration(parser, p.durationValue);
        break;
    case EFFECT_TOKEN_DURATION_DAYS: ReadDuration(parser, p.durationValue); break;
    case EFFECT_TOKEN_ICON:
        p.icon = parser.GetString();
        p.iconTexture = LoadIcon(p.icon);
        break;
    case EFFECT_TOKEN_BUFF: p.buff = true; break;
    case EFFECT_TOKEN_DEBUFF: p.debuff = true; break;
    case EFFECT_TOKEN_RACEBONUS: p.racebonus = true; break;
    case EFFECT_TOKEN_MORPHED: p.morphed = true; break;
    case EFFECT_TOKEN_STOPED: p.stop = true; break;
    case EFFECT_TOKEN_REGEN: p.regen = parser.GetInt(); break;
    case EFFECT_TOKEN_REGEN_POW: p.regen_pow = parser.GetInt(); break;
    case EFFECT_TOKEN_ELEMENT: ReadOnce(parser, p.element, GetElementId(parser.GetString()), -1, "element"); break;
    case EFFECT_TOKEN_CURSE: ReadOnce(parser, p.curse, parser.GetInt(), 0, "curse"); break;
    case EFFECT_TOKEN_DAMAGE: ReadOnce(parser, p.damage, parser.GetInt(), 0, "damage"); break;
    case EFFECT_TOKEN_DAMAGE_PER: ReadOnce(parser, p.damage_per, parser.GetInt(), 0, "damage_per"); break;
    case EFFECT_TOKEN_HEAL: p.heal = parser.GetInt(); break;
    case EFFECT_TOKEN_RESURECT: p.resurrect = parser.GetInt(); break;
    case EFFECT_TOKEN_EXP: p.exp = parser.GetInt(); break;
    case EFFECT_TOKEN_OPENFOG: p.openfog = parser.GetInt(); break;
    case EFFECT_TOKEN_MORPH: ReadMorph(parser, p); break;
    case EFFECT_TOKEN_TELEPORT: p.teleport = true; break;
    case EFFECT_TOKEN_SUMMON: p.summon = parser.GetString(); break;
    case EFFECT_TOKEN_RESOURCEGOLD: p.resource_gold = parser.GetInt(); break;
    case EFFECT_TOKEN_RESOURCESTONE: p.resource_stone = parser.GetInt(); break;
    case EFFECT_TOKEN_GETSKILLS: p.getskills = true; break;
    case EFFECT_TOKEN_RESOURCE_ITEM: p.resourceItems.Add(CString(parser.GetString())); break;
    case EFFECT_TOKEN_BATTLEOUT: p.battleout = true; break;
    case EFFECT_TOKEN_CCOVER: p.c_cover = parser.GetInt(); break;
    case EFFECT_TOKEN_CMOV: p.c_mov = parser.GetInt(); break;
    case EFFECT_TOKEN_CMOVWM: p.c_movwm = parser.GetInt(); break;
    case EFFECT_TOKEN_CINI: p.c_ini = parser.GetInt(); break;
    case EFFECT_TOKEN_CUP: p.c_up = parser.GetInt(); break;
    case EFFECT_TOKEN_CAP: p.c_ap = parser.GetInt(); break;
    case EFFECT_TOKEN_TOWNDEF: p.towndef = parser.GetInt(); break;
    case EFFECT_TOKEN_DEFPER: p.def_per = parser.GetInt(); break;
    case EFFECT_TOKEN_DMGPER: p.dmg_per = parser.GetInt(); break;
    case EFFECT_TOKEN_CRITPER: p.crit_per = parser.GetInt(); break;
    case EFFECT_TOKEN_FLEEPER: p.flee_per = parser.GetInt(); break;
    case EFFECT_TOKEN_HPPER: p.hp_per = parser.GetInt(); break;
    case EFFECT_TOKEN_INIPER: p.ini_per = parser.GetInt(); break;
    case EFFECT_TOKEN_DISPELL: p.dispell = parser.GetInt(); break;
    case EFFECT_TOKEN_SHADOWSTEP: p.shadowstep = true; break;
    case EFFECT_TOKEN_ATTACKPOW: p.attack_pow = parser.GetInt(); break;
    case EFFECT_TOKEN_CURSEPOW: p.curse_pow = parser.GetInt(); break;
    case EFFECT_TOKEN_PER_HEAL: p.heal_per = parser.GetInt(); break;
    case EFFECT_TOKEN_END_OUT_BATTLE: p.end_out_battle = true; break;
    case EFFECT_TOKEN_DONTDISPELL: p.dontdispell = true; break;
    case EFFECT_TOKEN_REMOVE_IMMEDIATELY: p.remove_immediately = true; break;
    case EFFECT_TOKEN_IGNOREDEF: p.ignore_def = true; break;
    case EFFECT_TOKEN_IGNOREREF: p.ignore_res = true; break;
    case EFFECT_TOKEN_IGNORENDEF: p.ignore_n_def = true; break;
    case EFFECT_TOKEN_IGNORENREF: p.ignore_n_res = true; break;
    case EFFECT_TOKEN_PARALIZE: p.paralize = true; break;
    case EFFECT_TOKEN_DISPEL_BUFFS: p.dispel_buffs = parser.GetInt(); break;
    case EFFECT_TOKEN_DISPEL_DEBUFFS: p.dispel_debuffs = parser.GetInt(); break;
    case EFFECT_TOKEN_PUSH: p.push = true; break;
    case EFFECT_TOKEN_PUSH_COLLIDE: p.push_collide = parser.GetString(); break;
    case EFFECT_TOKEN_TELEPORT_TARGET: p.teleport_target = true; break;
    case EFFECT_TOKEN_RESURRECT_MODE: p.resurrect_mode = parser.GetString(); break;
    case EFFECT_TOKEN_BANISH: p.banish = true; break;
    case EFFECT_TOKEN_DOPEL_EFFECT:
        p.doppel = true;
        p.followUpEffect = parser.GetString();
        break;
    case EFFECT_TOKEN_FOR_SINGLE_UNIT: p.for_single_unit = true; break;
    case EFFECT_TOKEN_AUTOSUMMON: p.autosummon = parser.GetInt(); break;
    case EFFECT_TOKEN_AUTOSUMMONRANGE: p.autosummonrange = parser.GetInt(); break;
    case EFFECT_TOKEN_AUTOSUMMONOVER: p.autosummonover = parser.GetInt(); break;
    case EFFECT_TOKEN_STEAL: p.steal = true; break;
    case EFFECT_TOKEN_DUEL: p.duel = true; break;
    case EFFECT_TOKEN_STACKABLE: p.stackable = parser.GetInt() != 0; break;
    case EFFECT_TOKEN_ADD_SKILL: p.add_skill = parser.GetString(); break;
    case EFFECT_TOKEN_ADD_SKILL_CHARGE: p.add_skill_uses = parser.GetInt(); break;
    case EFFECT_TOKEN_SUICIDE: p.suicide = true; break;
    case EFFECT_TOKEN_AI_KIND: p.aiKind = parser.GetInt(); break;
    default:
        return p.stats.ReadStat(parser, token) || p.stats.ReadMod(parser, token) || p.stats.ReadFlag(token);
    }
    if (int32_t kind = KindOf(token))
        p.kind = kind;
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

gmMRVEffectManager::~gmMRVEffectManager()
{
    for (MRVEFFECTOBJECT* effect : m_instances)
        delete effect;
    m_instances.clear();
    Clear();
}

void gmMRVEffectManager::SFInitEffectManagerParser(ZP_PARSER& parser)
{
    for (const EffectKeyword& k : kEffectKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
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
