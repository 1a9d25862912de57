// The battle arithmetic of a unit: damage and its messages, curse damage,
// healing, death along the morph chain, the army comparison, the battle
// events that trigger skills, and item use.
#include "game/units/gmMRVFXManager.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVUnitSettings.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"
#include "scene/zp_arena_camera.h"

#include <cstdlib>
#include <strings.h>

namespace {

// The name a unit shows in battle texts: its display name, else its id.
CString BattleDisplayName(const MRVUNIT* unit)
{
    if (!unit)
        return CString("");
    return unit->name.IsEmpty() ? unit->unitId : unit->name;
}

const char* UnitName(const MRVUNIT* unit) { return unit ? unit->unitId.GetText() : "(null)"; }

const char* BattleMessageFont()
{
    UnitGame* game = GetUnitGame();
    return (game && game->GetGameMode() == MRV_GAME_MODE_ARENA ? BattleMessageSettings::ArenaBattleMessageFont
                                        : BattleMessageSettings::WorldmapBattleMessageFont)
        .GetText();
}

// A translated message over the unit, in the default colour unless given.
void ShowOver(const MRVUNIT& unit, const char* textId, int32_t colour = BattleMessageSettings::DefaultBattleMessageColor)
{
    UnitGame* game = GetUnitGame();
    if (game && game->CanShowBattleMessage())
        game->ShowBattleMessage(BattleMessageFont(), uint32_t(colour), unit.position, TranslateText(textId, textId));
}

void Voice(const MRVUNIT* unit, int32_t voiceEvent)
{
    if (UnitGame* game = GetUnitGame())
        game->PlayUnitVoice(unit, voiceEvent, 1.0f);
}

MRV_PLAYSIDE* SideOf(const MRVUNIT& unit)
{
    UnitGame* game = GetUnitGame();
    return game ? game->GetPlaysideByRaceName(unit.side.GetText()) : nullptr;
}

// The battle-log line of a text id with the two unit names expanded.
void BattleLog(const char* textId, const MRVUNIT& target, const MRVUNIT& attacker)
{
    UnitGame* game = GetUnitGame();
    if (!game)
        return;
    TEXT_PARAMS params;
    params.AddString("target", BattleDisplayName(&target));
    params.AddString("attacker", BattleDisplayName(&attacker));
    CString text;
    ExpandTextTemplate(text, CString(TranslateText(textId, textId)), &params);
    game->ArenaPrintf(text.GetText());
}

void PlaySoundEvent(const MRVUNIT& unit, const CString& soundEvent)
{
    if (unit.desc && !soundEvent.IsEmpty())
        if (UnitGame* game = GetUnitGame())
            game->PlayUnitSoundEvent(unit, soundEvent.GetText());
}

void ShowNumber(const MRVUNIT& unit, const char* prefix, int32_t value, const char* font, int32_t colour)
{
    UnitGame* game = GetUnitGame();
    if (!game || game->AreBubblesSuppressed())
        return;
    CString text;
    text.Format("%s%d", prefix, value);
    game->ShowBattleMessage(font, uint32_t(colour), unit.position, text.GetText());
}

int32_t PercentOfValue(int64_t value, int64_t percent) { return int32_t(value * percent / 100); }

} // namespace

bool IsPhysicalElement(int32_t element)
{
    return element == MRV_ELEMENT_SLASH || element == MRV_ELEMENT_PIERCE || element == MRV_ELEMENT_BLUNT;
}

// ---------------------------------------------------------------------------
// Damage

bool MRVUNIT::CalcDamage(int32_t element, MRVDAMAGERESULT& out, MRVUNIT* attacker, bool powerNode, RANDOM* stream,
                         bool noDefence)
{
    out = MRVDAMAGERESULT();
    if (!desc || !attacker || !attacker->desc)
        return false;
    if (element == -1)
        element = attacker->desc->attack_type;
    attacker->UpdateStats();
    UpdateStats();
    CalcCritAndFlee(attacker->stats, stats, stream, out.crit, out.flee, out.critChance, out.fleeChance);
    const int64_t res = attacker == this ? 0 : MRVSTATS::GetResistance(element, stats);
    if (stats.flags[MRV_FLAG_IMMUNE_PHYS_DAMAGE] && IsPhysicalElement(element))
    {
        out.damage = 0;
        out.topDamage = 0;
        out.immune = true;
        out.crit = false;
        return false;
    }
    const int64_t dmg = attacker->stats.GetDmg();
    using namespace UnitRules;
    int64_t top = (CritDefenceDec + 100 - res) * dmg / 100;
    out.topDamage = int32_t((top < 0 ? 0 : top) * BonusNodeMult / 100);
    const int64_t factor = out.crit ? CritDefenceDec + 100 - res : 100 - res;
    int64_t d = factor * dmg / 100;
    if (d < 0)
        d = 0;
    if (defending && !out.crit && !noDefence)
    {
        d = d * DefenceStanceFactor / 100;
        out.defended = true;
    }
    if (powerNode)
    {
        d = d * BonusNodeMult / 100;
        out.powerNode = true;
    }
    out.damage = int32_t(d);
    if (d <= 0)
        out.crit = false;
    return true;
}

bool MRVUNIT::ApplyDamage(MRVUNIT* attacker, RANDOM* stream, bool powerNode, int32_t percent, int32_t element,
                          int32_t* dealtOut)
{
    UnitGame* game = GetUnitGame();
    // Any blow ends the caster's light rise.
    if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
        fx->SetFadeState(2);
    if (dealtOut)
        *dealtOut = 0;
    if (game && game->IsGodMode() && game->IsLocalUnit(id))
    {
        ShowOver(*this, "msg_GodMode",
                 BattleMessageSettings::BuffBattleMessageColor ? BattleMessageSettings::BuffBattleMessageColor
                                                      : BattleMessageSettings::DefaultBattleMessageColor);
        LogTrace("no damage for '%s' - god mode", unitId.GetText());
        return false;
    }
    if (hp <= 0 || !desc)
        return false;
    if (game && game->GetArenaCamera())
        game->GetArenaCamera()->SetPendingFlag(true);
    if (!attacker)
        return false;
    MRVDAMAGERESULT result;
    if (!CalcDamage(element, result, attacker, powerNode, stream, false) && !result.immune)
    {
        LogTrace("no damage for '%s' - can't CalcDamage", unitId.GetText());
        return false;
    }
    result.damage = PercentOfValue(result.damage, percent);
    if (result.immune)
    {
        ShowOver(*this, "msg_Immune");
        LogTrace("'%s' damage '%s': immune", UnitName(attacker), unitId.GetText());
        return true;
    }
    if (result.flee)
    {
        attacker->AddAttackerRecord(this, MRV_SKILL_ON_MISS, hex);
        AddAttackerRecord(attacker, MRV_SKILL_ON_FLEE, attacker->hex);
        ShowOver(*this, "msg_Missed");
        BattleLog("sid_log_missed", *this, *attacker);
        LogTrace("'%s' damage '%s': missed", UnitName(attacker), unitId.GetText());
        return true;
    }
    if (result.damage <= 0)
    {
        const bool caster = attacker->desc->unit_class == MRV_UNIT_CLASS_CASTER;
        ShowOver(*this, caster ? "msg_Resist" : "msg_Blocked");
        BattleLog(caster ? "sid_log_resist" : "sid_log_blocked", *this, *attacker);
        LogTrace("'%s' damage '%s': blocked", UnitName(attacker), unitId.GetText());
        return true;
    }
    if (result.crit)
    {
        attacker->AddAttackerRecord(this, MRV_SKILL_ON_CRIT, hex);
        AddAttackerRecord(attacker, MRV_SKILL_ON_CRITED, attacker->hex);
        ShowOver(*this, "msg_Critical");
        Voice(attacker, 16);
    }
    if (result.defended)
        ShowOver(*this, "SkEfDefposeN");
    const int32_t p0 = GetHpPercent();
    const int32_t dealt = -SetHp(hp - result.damage);
    if (dealtOut)
        *dealtOut += dealt;
    if (dealt != 0)
    {
        AddAttackerRecord(attacker, MRV_SKILL_ON_DAMAGED, attacker->hex);
        attacker->battleParameters[1] += uint32_t(dealt);
        battleParameters[4] += uint32_t(dealt);
        if (MRV_PLAYSIDE* side = SideOf(*attacker))
            side->AddStatistic(24, dealt);
        ShowNumber(*this, "-", dealt, "Linotype_32_border", BattleMessageSettings::DamageBattleMessageColor);
        if (game)
            game->LogDamage(attacker, this, dealt, result.crit);
    }
    if (hp == 0)
    {
        killer = attacker->id;
        Voice(attacker, 15);
        if (game)
            game->CountKillStatistics(attacker->side.GetText(), this);
        attacker->battleParameters[5] += 1;
        attacker->RunKillSkills(this);
        Kill();
    }
    else
    {
        if (p0 > UnitRules::LowHealthLimit && GetHpPercent() < UnitRules::LowHealthLimit)
            Voice(this, 10);
        else
            Voice(attacker, 8);
        PlayHitReaction();
    }
    LogTrace("'%s' %s '%s': %d%s%s", UnitName(attacker), hp == 0 ? "kill" : "damage", unitId.GetText(), dealt,
             result.crit ? " [crit]" : "", result.defended ? " [def]" : "");
    return true;
}

bool MRVUNIT::ApplyCurseDamage(MRVUNIT* attacker, int32_t percent, int32_t element, const MRVSKILL* skill)
{
    UnitGame* game = GetUnitGame();
    if (game && game->IsGodMode() && game->IsLocalUnit(id))
    {
        ShowOver(*this, "msg_GodMode",
                 BattleMessageSettings::BuffBattleMessageColor ? BattleMessageSettings::BuffBattleMessageColor
                                                      : BattleMessageSettings::DefaultBattleMessageColor);
        return false;
    }
    if (hp <= 0 || !desc)
        return false;
    MRVDAMAGERESULT result;
    if (!CalcDamage(element, result, attacker, false, nullptr, true) && !result.immune)
        return false;
    result.damage = PercentOfValue(result.damage, percent);
    if (result.immune)
    {
        ShowOver(*this, "msg_Immune");
        LogTrace("'%s' curse damage '%s': immune", UnitName(attacker), unitId.GetText());
        return true;
    }
    if (result.damage <= 0)
    {
        ShowOver(*this, attacker->desc->unit_class == MRV_UNIT_CLASS_CASTER ? "msg_Resist" : "msg_Blocked");
        LogTrace("'%s' curse damage '%s': blocked", UnitName(attacker), unitId.GetText());
        return true;
    }
    const int32_t p0 = GetHpPercent();
    const int32_t dealt = -SetHp(hp - result.damage);
    if (dealt != 0)
    {
        if (!skill || !(skill->triggers & MRV_SKILL_SELF_TRIGGER_MASK))
            AddAttackerRecord(attacker, MRV_SKILL_ON_DAMAGED, attacker->hex);
        attacker->battleParameters[1] += uint32_t(dealt);
        battleParameters[4] += uint32_t(dealt);
        if (MRV_PLAYSIDE* side = SideOf(*attacker))
            side->AddStatistic(24, dealt);
        ShowNumber(*this, "-", dealt, "Linotype_32_border", BattleMessageSettings::DamageBattleMessageColor);
        if (game)
            game->LogDamage(nullptr, this, dealt, false);
    }
    if (hp == 0)
    {
        killer = attacker->id;
        if (game)
            game->CountKillStatistics(attacker->side.GetText(), this);
        attacker->battleParameters[5] += 1;
    }
    else
    {
        if (p0 > UnitRules::LowHealthLimit && GetHpPercent() < UnitRules::LowHealthLimit)
            Voice(this, 10);
        else
            Voice(attacker, 8);
        PlayHitReaction();
    }
    LogTrace("'%s' %s '%s': %d%s%s", UnitName(attacker), hp == 0 ? "curse kill" : "curse damage", unitId.GetText(),
             dealt, "", "");
    return true;
}

// ---------------------------------------------------------------------------
// Healing

void MRVUNIT::Heal(int32_t amount, MRVUNIT* healer, bool twice)
{
    if (twice)
        amount = int32_t(int64_t(amount) * 2 > INT32_MAX ? INT32_MAX : int64_t(amount) * 2);
    UnitGame* game = GetUnitGame();
    const bool wasAlive = hp > 0;
    const int32_t delta = SetHp(int32_t(int64_t(hp) + amount > INT32_MAX ? INT32_MAX : hp + amount));
    MRV_PLAYSIDE* playside = SideOf(*this);
    if (delta > 0)
    {
        ++pendingHeals;
        battleParameters[2] += uint32_t(delta);
        ShowNumber(*this, "+", delta, BattleMessageFont(), BattleMessageSettings::HealBattleMessageColor);
        if (game && game->GetGameMode() == MRV_GAME_MODE_ARENA)
            Voice(this, 11);
        if (playside)
            playside->AddStatistic(22, delta);
    }
    if (!wasAlive && hp > 0 && playside)
        playside->AddStatistic(23, 1);
    if (healer && delta > 0)
    {
        healer->battleParameters[1] += uint32_t(delta);
        if (game)
            game->LogHeal(healer, this, delta);
    }
    LogTrace("'%s' heal '%s': %d", healer ? healer->unitId.GetText() : "null", unitId.GetText(), amount);
}

void MRVUNIT::HealByDamagePercent(const ZPUID& other, int32_t percent)
{
    MRVUNIT* unit = FromId(other);
    if (!unit)
        return;
    unit->UpdateStats();
    const int64_t heal = int64_t(unit->stats.GetDmg()) * percent / 100;
    const int64_t wanted = hp + heal;
    const int32_t delta = SetHp(int32_t(wanted > INT32_MAX ? INT32_MAX : wanted < INT32_MIN ? INT32_MIN : wanted));
    if (delta > 0)
        ShowNumber(*this, "+", delta, BattleMessageFont(), BattleMessageSettings::HealBattleMessageColor);
    if (MRV_PLAYSIDE* playside = SideOf(*this))
        playside->AddStatistic(22, delta);
}

void MRVUNIT::HealByCasterPower(const ZPUID& caster, int32_t power)
{
    MRVUNIT* unit = FromId(caster);
    if (!unit)
        return;
    Heal(ScaleByDamage(unit, power), nullptr, false);
}

int32_t MRVUNIT::ScaleByDamage(const MRVUNIT* unit, int32_t value)
{
    if (!unit)
        return 0;
    const_cast<MRVUNIT*>(unit)->UpdateStats();
    return int32_t(uint32_t(int64_t(value) * unit->stats.GetDmg() / 100));
}

// ---------------------------------------------------------------------------
// Death

void MRVUNIT::Kill()
{
    UnitGame* game = GetUnitGame();
    MRVUNIT* current = this;
    // Each morph ends first; the unit it replaced dies in its place. The
    // chain is bounded by the number of live units, so a loop of ids ends.
    for (int guard = 0; guard < 1024; ++guard)
    {
        MRVUNIT* next = FromId(current->morphedFrom);
        current->ResetStates(true);
        current->EffectDelAll(false);
        if (!next || next == current)
            break;
        if (game)
            game->RevertMorph(next->id);
        current->morphedFrom = ZPUID();
        next->hp = 0;
        // The unit the morph replaced dies of the morph's killer.
        next->killer = current->killer;
        current = next;
    }
    MRVUNIT& dead = *current;
    dead.hex = -1;
    dead.PushState(MRV_STATE_DYING, -1);
    if (game)
        game->PlayUnitAnimation(dead, "Death", false, 1.0f);
    dead.SetOverrideShader("xshader_death");
    if (game)
        game->OnNotify("UpdateUnitsToMap");
    dead.PlayDeathFx();
    if (game)
        game->KillSummonedUnits(dead.id);
    if (dead.desc)
        PlaySoundEvent(dead, dead.desc->sndevent_ko);
}

void MRVUNIT::PlayHitReaction()
{
    ResetStates(true);
    PushState(MRV_STATE_HIT, -1);
    if (UnitGame* game = GetUnitGame())
        game->PlayUnitAnimation(*this, "Damage", true, 1.0f);
    if (desc)
        PlaySoundEvent(*this, desc->sndevent_damage);
}

void MRVUNIT::PlayDeathFx()
{
    if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
        fx->PlayFxAttached("lighting",
                           desc && !desc->fxscene_ko.IsEmpty() ? desc->fxscene_ko.GetText()
                                                               : "resources\\fx_die_demons.scene",
                           id);
}

void MRVUNIT::SetOverrideShader(const char* shaderName)
{
    // Units have no scene objects yet; the request is told to the game.
    if (UnitGame* game = GetUnitGame())
        game->SetUnitOverrideShader(*this, shaderName);
}

// ---------------------------------------------------------------------------
// Army strength

uint32_t CalcArmyStrength(const CDynamicArray<ZPUID>& own, const CDynamicArray<ZPUID>& opposing)
{
    uint32_t n = 0;
    for (const ZPUID& id : opposing)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            if (unit->hp > 0)
                ++n;
    uint32_t strength = 0;
    for (const ZPUID& id : own)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit || unit->hp <= 0 || (unit->desc && unit->desc->healer))
            continue;
        unit->UpdateStats();
        uint32_t m = 1;
        if (unit->desc && unit->desc->atck_zone)
        {
            const uint32_t zone = uint32_t(unit->stats.GetDerived(MRV_STAT_ZONE_RADIUS)) + 1;
            m = zone < n ? zone : n;
        }
        else if (unit->desc && unit->desc->atck_all)
            m = n;
        strength += uint32_t(unit->hp) + m * uint32_t(unit->stats.GetDmg());
    }
    return strength;
}

float CompareArmyStrength(const CDynamicArray<ZPUID>& a, const CDynamicArray<ZPUID>& b)
{
    const uint32_t sa = CalcArmyStrength(a, b);
    const uint32_t sb = CalcArmyStrength(b, a);
    if (sa == sb)
        return 0.0f;
    if (sa > sb)
        return sb == 0 ? 100.0f : float(double(sa) / double(sb));
    return sa == 0 ? -100.0f : -float(double(sb) / double(sa));
}

namespace {
void AddWithParty(CDynamicArray<ZPUID>& list, const MRVUNIT& unit, bool alone)
{
    list.Add(unit.id);
    if (!alone)
        for (const ZPUID& member : unit.partyMembers)
            if (member != unit.id)
                list.Add(member);
}
} // namespace

float MRVUNIT::GetBattleBalance(const ZPUID& enemy, bool alone)
{
    MRVUNIT* other = FromId(enemy);
    if (!other)
        return 0.0f;
    CDynamicArray<ZPUID> a, b;
    AddWithParty(a, *this, alone);
    AddWithParty(b, *other, alone);
    return CompareArmyStrength(a, b);
}

float MRVUNIT::GetBattleBalanceVs(const CDynamicArray<ZPUID>& list)
{
    CDynamicArray<ZPUID> a;
    AddWithParty(a, *this, false);
    return CompareArmyStrength(a, list);
}

// ---------------------------------------------------------------------------
// Battle events

void MRVUNIT::AddAttackerRecord(const MRVUNIT* other, int32_t type, int32_t otherHex)
{
    MRVATTACKERRECORD record;
    if (other)
        record.other = other->id;
    record.type = type;
    record.ownHex = hex;
    record.otherHex = otherHex;
    attackerRecords.push_back(record);
}

void MRVUNIT::RecordHpChange(int32_t oldPercent)
{
    // The first change since the records were worked off keeps its percent.
    for (const MRVATTACKERRECORD& record : attackerRecords)
        if (record.type == MRV_SKILL_ON_HEALTH)
            return;
    MRVATTACKERRECORD record;
    record.type = MRV_SKILL_ON_HEALTH;
    record.value = oldPercent;
    record.ownHex = hex;
    attackerRecords.push_back(record);
}

bool MRVUNIT::IsLearnedActiveSkill(uint32_t index) const
{
    if (index >= skills.entries.GetCount())
        return false;
    const MRVUNITSKILL& entry = skills.entries[index];
    if (!entry.skill || entry.cost != 0 || entry.usesLeft == 0)
        return false;
    UnitGame* game = GetUnitGame();
    const int32_t daytime = game ? game->GetTimeOfDay() : 0;
    return entry.skill->activity_cycle == -1 || entry.skill->activity_cycle == daytime;
}

void MRVUNIT::ProcessEventSkills()
{
    UnitGame* game = GetUnitGame();
    if (!game || !game->Net_IsLocalTurnOrOffline() || game->GetGameMode() != MRV_GAME_MODE_ARENA || outOfBattle ||
        removed)
    {
        attackerRecords.clear();
        return;
    }
    UpdateStats();
    // Skills used here may add records; they are worked off in this call. A
    // bound keeps a skill that keeps answering itself from looping forever.
    for (int processed = 0; !attackerRecords.empty() && processed < 4096; ++processed)
    {
        const MRVATTACKERRECORD record = attackerRecords.front();
        attackerRecords.erase(attackerRecords.begin());
        for (uint32_t j = 0; j < skills.entries.GetCount(); ++j)
        {
            if (!IsLearnedActiveSkill(j))
                continue;
            const MRVSKILL* skill = skills.entries[j].skill;
            if (!(skill->triggers & record.type))
                continue;
            bool removeMode = false;
            if (record.type == MRV_SKILL_ON_HEALTH)
            {
                if (skill->cast_target != MRV_SKILL_TARGET_SELF || skill->cast_type != MRV_SKILL_CAST_SINGLE)
                    continue;
                const bool was = record.value < skill->on_health;
                const bool is = GetHpPercent() < skill->on_health;
                if (was == is)
                    continue;
                removeMode = was;
            }
            MRVUNIT* other = FromId(record.other);
            if (other && (other->outOfBattle || other->removed))
                other = nullptr;
            game->Net_SendOnEventSkills(j, this, record.ownHex, record.otherHex, removeMode, other);
            if (removeMode)
            {
                if (skill->game_effect)
                    EffectDelByName(skill->game_effect->name.GetText(), false);
            }
            else if (game->UseSkill(skill, this, record.ownHex, other, record.otherHex))
                SpentBattleSkill(j);
        }
    }
    attackerRecords.clear();
}

bool MRVUNIT::RunKillSkills(MRVUNIT* victim)
{
    UnitGame* game = GetUnitGame();
    UpdateStats();
    bool found = false;
    for (uint32_t j = 0; j < skills.entries.GetCount(); ++j)
    {
        if (!IsLearnedActiveSkill(j) || !(skills.entries[j].skill->triggers & MRV_SKILL_ON_KILL))
            continue;
        found = true;
        if (game && game->UseSkill(skills.entries[j].skill, this, hex, victim, -1))
            SpentBattleSkill(j);
    }
    return found;
}

// ---------------------------------------------------------------------------
// Item use

bool MRVUNIT::CanUseItem(MRVUNIT* user, MRVUNIT* payer, const MRVITEM* item, MRVUNIT* target, CString* message)
{
    auto fail = [message](const char* textId) {
        if (message)
            *message = TranslateText(textId, textId);
        return false;
    };
    if (!item || !user || !target)
        return fail("msg_cannot_use_item");
    if (item->type != MRV_ITEM_POTION && item->type != MRV_ITEM_RUNE)
        return fail("str_IsEquipment");
    UnitGame* game = GetUnitGame();
    const bool arena = game && game->GetGameMode() == MRV_GAME_MODE_ARENA;
    if (payer && arena && payer->GetUsePoints() < item->usage_cost)
        return fail("str_NotEnoughUsePoints");
    if (item->require_skill && !user->HasLearnedSkill(item->require_skill))
    {
        if (message)
        {
            const char* skillName =
                TranslateText(item->require_skill->name.GetText(), item->require_skill->name.GetText());
            message->Format(TranslateText("str_EquipmentRequire", "str_EquipmentRequire %s"), skillName);
        }
        return false;
    }
    const bool ally = strcasecmp(target->side.GetText(), user->side.GetText()) == 0;
    const MRVEFFECT* effect = item->game_effect;
    if (!effect)
        return true;
    if (effect->resurrect > 0 || !effect->resurrect_mode.IsEmpty())
    {
        if (target->hp > 0)
            return fail("msg_buff_alive");
        if (!ally)
            return fail("msg_InvalidTarget");
    }
    if (effect->durationUnit == MRV_DURATION_TURNS && target->mode != 1)
        return fail("str_ArenaOnlyItem");
    if (item->CanResurrect())
        return true;
    if ((ally && effect->debuff) || (!ally && effect->buff))
        return fail("msg_InvalidTarget");
    return true;
}

bool MRVUNIT::UseItem(const MRVITEM* item, MRVUNIT* target, MRVUNIT* payer, MRVUNIT* user, bool showAndSend)
{
    if (!item || !user)
        return false;
    UnitGame* game = GetUnitGame();
    CString message;
    auto failure = [&]() {
        if (game && game->IsLocalUnit(user->id))
        {
            game->PlayUnitVoice(user, 13, 1.0f);
            CString text = message;
            if (text.IsEmpty())
                text = item->game_effect && !item->game_effect->denyuseid.IsEmpty()
                           ? TranslateText(item->game_effect->denyuseid.GetText(),
                                           item->game_effect->denyuseid.GetText())
                           : TranslateText("msg_cannot_use_item", "msg_cannot_use_item");
            if (game->GetGameMode() == MRV_GAME_MODE_ARENA)
                game->ShowActionHint(text.GetText());
            else
                game->ShowMessageBox(TranslateText("str_error", "str_error"), text.GetText(), kOkBoxType);
        }
        return false;
    };
    if (!target || !CanUseItem(user, payer, item, target, &message))
        return failure();
    const bool arena = game && game->GetGameMode() == MRV_GAME_MODE_ARENA;
    if (game && !game->IsApplyingReceivedCommand() && !arena)
        game->Net_SendObjectsSync();
    if (item->game_effect)
    {
        MRVUNIT* active = game ? FromId(game->GetActiveUnitId()) : nullptr;
        if (!active)
            return failure();
        if (!target->EffectAdd(item->game_effect->name.GetText(), true, false, nullptr, -1, active->GetPlayside(),
                               nullptr))
            return failure();
    }
    if (showAndSend && !item->scene.IsEmpty())
        if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
            fx->PlayFx(target->id, "lighting", item->scene.GetText(), target->position);
    if (payer)
    {
        payer->RemoveItem(item->id.GetText(), 1);
        if (arena)
            payer->spentUp += payer->ClampUsePoints(item->usage_cost);
    }
    if (game && !game->IsApplyingReceivedCommand())
        game->Net_SendUseItem(user, payer, item->id.GetText(), target, showAndSend);
    if (item->type == MRV_ITEM_POTION)
        if (MRV_PLAYSIDE* side = SideOf(*target))
            side->AddStatistic(11, 1);
    return true;
}

bool MRVUNIT::UseItemByName(const char* itemName, MRVUNIT* target, MRVUNIT* payer, MRVUNIT* user, bool showAndSend)
{
    if (!items)
        return false;
    const MRVITEM* item = items->FindItem(itemName);
    if (!item)
    {
        LogError("MRVUNIT::UseItemByName : item '%s' not found", itemName ? itemName : "");
        return false;
    }
    return UseItem(item, target, payer, user, showAndSend);
}

namespace {
bool Heals(const MRVEFFECT* effect) { return effect && (effect->heal != 0 || effect->heal_per > 0); }
bool Resurrects(const MRVEFFECT* effect) { return effect && (effect->resurrect > 0 || !effect->resurrect_mode.IsEmpty()); }
} // namespace

// The inventory entries whose item's game effect passes the test.
int32_t MRVUNIT::CountInventoryItems(bool (*test)(const MRVEFFECT*))
{
    int32_t count = 0;
    if (items)
        for (uint32_t i = 0; i < inventory.GetCount(); ++i)
            if (const MRVUNITITEM* entry = GetItem(i))
                if (const MRVITEM* item = items->FindItem(entry->name.GetText()))
                    count += test(item->game_effect) ? 1 : 0;
    return count;
}

int32_t MRVUNIT::CountHealingItems()
{
    return CountInventoryItems(Heals);
}

void MRVUNIT::FindBestHealingItem(MRVUNIT* target, CString& out)
{
    out = CString();
    if (!items || !target)
        return;
    const int64_t maximum = target->GetMaxHp();
    const int64_t missing = maximum - target->hp;
    int64_t best = -1;
    for (uint32_t i = 0; i < inventory.GetCount(); ++i)
    {
        const MRVUNITITEM* entry = GetItem(i);
        const MRVITEM* item = entry ? items->FindItem(entry->name.GetText()) : nullptr;
        if (!item || !Heals(item->game_effect) || !CanUseItem(this, this, item, target, nullptr))
            continue;
        const int64_t expected = int64_t(item->game_effect->heal_per) * maximum / 100 + item->game_effect->heal;
        const int64_t miss = missing > expected ? missing - expected : expected - missing;
        if (best < 0 || miss < best)
        {
            best = miss;
            out = item->id;
        }
    }
}

int32_t MRVUNIT::CountResurrectItems()
{
    return CountInventoryItems(Resurrects);
}

void MRVUNIT::FindResurrectItem(MRVUNIT* target, CString& out)
{
    out = CString();
    if (!items || !target)
        return;
    for (uint32_t i = 0; i < inventory.GetCount(); ++i)
    {
        const MRVUNITITEM* entry = GetItem(i);
        const MRVITEM* item = entry ? items->FindItem(entry->name.GetText()) : nullptr;
        if (item && Resurrects(item->game_effect) && CanUseItem(this, this, item, target, nullptr))
        {
            out = item->id;
            return;
        }
    }
}
