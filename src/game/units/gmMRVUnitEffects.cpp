// The effects on a unit: adding, removing and ticking effect instances, the
// stopped and paralysed states, resist rolls and leaving the battle; and what
// an instance does to its target (gmMRVEffectObject.h).
#include "game/units/gmMRVFXManager.h"
#include "game/units/zp_unit_game.h"
#include "game/units/zp_unit_map.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVUnitSettings.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"

#include <strings.h>
#include <vector>

namespace {

// A profile counts as resurrecting through either a positive number or a non-empty mode string.
// CanReceiveEffect, RollResist and ApplyEffectOrResist use this to let such an effect through to a
// dead unit.
bool IsResurrecting(const MRVEFFECT* profile)
{
    return profile && (profile->resurrect > 0 || !profile->resurrect_mode.IsEmpty());
}

// Without a running game the world map font is used, so callers need no check of their own.
const char* EffectMessageFont()
{
    UnitGame* game = GetUnitGame();
    return (game && game->GetGameMode() == MRV_GAME_MODE_ARENA ? BattleMessageSettings::ArenaBattleMessageFont
                                        : BattleMessageSettings::WorldmapBattleMessageFont)
        .GetText();
}

void ShowEffectMessageOver(const MRVUNIT& unit, const char* textId, int32_t colour)
{
    UnitGame* game = GetUnitGame();
    // Colours are kept as signed integers, where an opaque alpha byte makes them negative; the
    // cast restores the plain bit pattern.
    if (game && game->CanShowBattleMessage())
        game->ShowBattleMessage(EffectMessageFont(), uint32_t(colour), unit.position, TranslateText(textId, textId));
}

// The message colours of effect texts.
constexpr int32_t kEffectSucceededColour = int32_t(0xFF4080FFu);
constexpr int32_t kEffectFailedColour = int32_t(0xFFFF4040u);
// A unit that leaves the battle fades out over this time.
constexpr float kLeaveBattleFadeSeconds = 1.5f;

} // namespace

// ---------------------------------------------------------------------------
// The effects array

CDynamicArray<const MRVEFFECT*> MRVUNIT::GetEffectProfiles() const
{
    // Dangling ids are skipped, so positions here need not match those in the effects array. A
    // live instance without a profile still adds a null entry, which is why the callers test each
    // pointer.
    CDynamicArray<const MRVEFFECT*> out;
    for (const ZPUID& effectId : effects)
        if (const MRVEFFECTOBJECT* effect = MRVEFFECTOBJECT::FromId(effectId))
            out.Add(effect->profile);
    return out;
}

MRVSTATSEFFECT* MRVUNIT::GetEffect(uint32_t index) const
{
    return index < effects.GetCount() ? MRVSTATSEFFECT::FromId(effects[index]) : nullptr;
}

// Compares profile pointers, not names, unlike EffectDelByName.
bool MRVUNIT::HasEffectProfile(const MRVEFFECT* profile) const
{
    for (const ZPUID& effectId : effects)
        if (const MRVEFFECTOBJECT* effect = MRVEFFECTOBJECT::FromId(effectId))
            if (effect->profile == profile)
                return true;
    return false;
}

bool MRVUNIT::CanReceiveEffect(const MRVEFFECT* profile) const
{
    if (!profile)
        return false;
    // Death blocks an effect in mode 1 alone; in mode 0 a unit with no hit points still takes it.
    // RollResist and ApplyEffectOrResist repeat this condition, so a change here has to be made
    // there too.
    return !(hp == 0 && mode == 1 && !IsResurrecting(profile));
}

// The instance is tied to this unit as its target but is not yet in the effects array. The caller
// must either add its id there or delete the instance, or nothing on the unit will refer to it.
MRVSTATSEFFECT* MRVUNIT::CreateEffectInstance(const char* effectName)
{
    if (!g_effectManager)
        return nullptr;
    MRVSTATSEFFECT* effect = MRVSTATSEFFECT::FromId(g_effectManager->CreateEffect(effectName));
    if (effect)
        effect->target = id;
    return effect;
}

// The bare way to attach an instance: it neither calls Apply nor removes earlier copies of a
// non-stackable profile. EffectAddImpl does both.
MRVSTATSEFFECT* MRVUNIT::AddEffectInstance(const char* effectName)
{
    MRVSTATSEFFECT* effect = CreateEffectInstance(effectName);
    if (!effect)
        return nullptr;
    effects.Add(effect->id);
    statsDirty = true;
    UpdateStoppedFlag();
    return effect;
}

namespace {
// Drops the ids that no longer name a live instance.
void DropDangling(CDynamicArray<ZPUID>& ids)
{
    // Walking from the end keeps the entries still to be visited in place when one is removed.
    for (uint32_t i = ids.GetCount(); i-- > 0;)
        if (!MRVEFFECTOBJECT::FromId(ids[i]))
            ids.RemoveAt(i);
}

void DeleteInstance(const ZPUID& effectId)
{
    if (g_effectManager)
        g_effectManager->DeleteEffect(effectId);
}
} // namespace

bool MRVUNIT::EffectAdd(const char* effectName, bool fx, bool party, MRVUNIT* caster, int32_t value,
                        const MRV_PLAYSIDE* casterSide, const MRVSKILL* skill)
{
    // An unknown name or a missing manager gives a null profile, which EffectAddImpl answers with
    // false.
    const MRVEFFECT* profile = g_effectManager ? g_effectManager->FindProfile(effectName) : nullptr;
    return EffectAddImpl(this, profile, fx, party, caster, value, casterSide, skill, nullptr);
}

// Both arguments must be read before the effects change, since the rule compares them with the
// state afterwards. Callers are EffectAddImpl in the arena and EndArenaTurnEffects.
void MRVUNIT::ApplyTurnOrderRule(int32_t ini0, const ZPUID& notedMorph)
{
    UnitGame* game = GetUnitGame();
    if (!game)
        return;
    // A new or different replacement enters the queue in this unit's stead with a change of 0, and
    // a morph that has ended puts the unit itself back with 0. Otherwise initiative decides: 12
    // before and 9 now passes -3, or -1 if arenaDone is set, and an unchanged value leaves the
    // queue alone.
    const bool morphNow = !morphReplacement.IsNull();
    if (morphNow && morphReplacement != notedMorph)
        game->UpdateTurnQueueForUnit(morphReplacement, 0);
    else if (!morphNow && !notedMorph.IsNull())
        game->UpdateTurnQueueForUnit(id, 0);
    else
    {
        const int32_t ini = GetInitiative();
        if (ini != ini0)
            game->UpdateTurnQueueForUnit(id, arenaDone ? -1 : ini - ini0);
    }
}

// The result tells whether the effect was processed, not whether it altered anything; that goes to
// changedOut. The anchor is the unit that messages appear over and that records the curse or
// blessing. For party members it is the unit that passed the effect on.
bool MRVUNIT::EffectAddImpl(MRVUNIT* anchor, const MRVEFFECT* profile, bool fx, bool party, MRVUNIT* caster,
                            int32_t value, const MRV_PLAYSIDE* casterSide, const MRVSKILL* skill, bool* changedOut)
{
    UnitGame* game = GetUnitGame();
    if (!game || !profile || !CanReceiveEffect(profile))
        return false;
    // Nobody sees what happens to another side's unit in the fog.
    if (mode == 0 && !game->IsLocalUnit(id) && game->WorldMap().IsHexHidden(hex))
        fx = false;
    DropDangling(effects);
    // Life, initiative and morph are noted before Apply can touch them, because the end of the
    // method compares against these values.
    bool alive0 = hp > 0;
    const int32_t ini0 = GetInitiative();
    const ZPUID notedMorph = morphReplacement;
    MRVSTATSEFFECT* effect = CreateEffectInstance(profile->name.GetText());
    if (!effect)
        return false;
    LogTrace("MRVUNIT::EffectAddImpl : effect '%s' on '%s' by '%s'", profile->name.GetText(), unitId.GetText(),
             caster ? caster->unitId.GetText() : "(null)");
    if (caster)
    {
        effect->caster = caster->id;
        effect->sourceSideName = caster->side;
    }
    else if (casterSide)
        effect->sourceSideName = casterSide->raceName;
    // Instances are collected and deleted late, since the new one may itself be on the list and is
    // still needed for Apply, messages and fx. Replaced copies leave the effects array at once, so
    // they no longer count while the new effect is applied.
    std::vector<ZPUID> toDelete;
    if (!profile->stackable)
        for (uint32_t i = effects.GetCount(); i-- > 0;)
            if (const MRVEFFECTOBJECT* other = MRVEFFECTOBJECT::FromId(effects[i]))
                if (other->profile == profile)
                {
                    toDelete.push_back(effects[i]);
                    effects.RemoveAt(i);
                }
    // An effect with duration 0 and one that morphs do their work in Apply and never enter the
    // array. All others stay on the unit.
    if (profile->durationValue == 0 || profile->morphProfiles.GetCount() != 0)
        toDelete.push_back(effect->id);
    else
        effects.Add(effect->id);
    statsDirty = true;
    // The flag stays up through Apply, the spread to the party and the deletion of instances. A
    // kill noted in killPending meanwhile is carried out after it drops.
    applyingEffect = true;
    bool changed = effect->Apply(&random, skill, value);
    // A lasting effect that grants a skill counts as a change whatever Apply reports, so its fx is
    // still played and changedOut is true.
    if (profile->durationValue != 0 && profile->morphProfiles.GetCount() == 0 && !profile->add_skill.IsEmpty())
        changed = true;
    statsDirty = true;
    if (fx && anchor)
        effect->ShowMessages(anchor->position);
    // On the world map the effect spreads to party and reserve. The ids are copied first, so that
    // applying the effect cannot disturb the loop, and the nested calls pass party as false, which
    // stops the spread after one level. They also pass fx as false, so messages and fx are not
    // repeated for each member.
    if (party && game->GetGameMode() == MRV_GAME_MODE_WORLD_MAP && !profile->for_single_unit)
    {
        std::vector<ZPUID> members;
        for (const ZPUID& member : partyMembers)
            members.push_back(member);
        for (const ZPUID& member : reserve)
            members.push_back(member);
        for (const ZPUID& member : members)
            if (MRVUNIT* unit = FromId(member))
                if (unit != this)
                    unit->EffectAddImpl(this, profile, false, false, caster, value, casterSide, skill, nullptr);
    }
    if (fx && changed)
        effect->PlayFx();
    // Debuff is tested first, so a profile with both flags is recorded as a curse. Skills with a
    // bit of the self-trigger mask leave no record, and without a caster the hex is -1.
    if (anchor && !(skill && (skill->triggers & MRV_SKILL_SELF_TRIGGER_MASK)))
    {
        if (profile->debuff)
            anchor->AddAttackerRecord(caster, MRV_SKILL_ON_CURSED, caster ? caster->hex : -1);
        else if (profile->buff)
            anchor->AddAttackerRecord(caster, MRV_SKILL_ON_BLESSED, caster ? caster->hex : -1);
    }
    for (const ZPUID& gone : toDelete)
        DeleteInstance(gone);
    UpdateStoppedFlag();
    applyingEffect = false;
    // Clearing alive0 after this kill keeps the arena check below from calling Kill a second time.
    if (killPending)
    {
        killPending = false;
        Kill();
        alive0 = false;
    }
    if (game->GetGameMode() == MRV_GAME_MODE_ARENA)
    {
        if (alive0 && hp == 0)
            Kill();
        else
            ApplyTurnOrderRule(ini0, notedMorph);
    }
    if (changedOut)
        *changedOut = changed;
    return true;
}

// A false result can still change the unit: an id without a live instance is taken out of the
// array before returning.
bool MRVUNIT::EffectDel(uint32_t index, bool party)
{
    if (index >= effects.GetCount())
        return false;
    const ZPUID effectId = effects[index];
    MRVEFFECTOBJECT* effect = MRVEFFECTOBJECT::FromId(effectId);
    if (!effect)
    {
        effects.RemoveAt(index);
        return false;
    }
    const MRVEFFECT* profile = effect->profile;
    const CString name = profile ? profile->name : CString();
    LogTrace("MRVUNIT::EffectDel : effect '%s' from '%s'", name.GetText(), unitId.GetText());
    UnitGame* game = GetUnitGame();
    if (party && game && game->GetGameMode() == MRV_GAME_MODE_WORLD_MAP && profile && !profile->for_single_unit)
        for (const ZPUID& member : partyMembers)
            if (MRVUNIT* unit = FromId(member))
                if (unit != this)
                    unit->EffectDelByName(name.GetText(), false);
    // The entry goes before the instance, whose removal may reach this unit.
    const int found = IndexOfUid(effects, effectId);
    // The position is searched afresh instead of reusing index, as the party calls above may have
    // shifted the array. If the entry has already gone, the instance is deleted all the same.
    if (found >= 0)
        effects.RemoveAt(uint32_t(found));
    DeleteInstance(effectId);
    statsDirty = true;
    UpdateStoppedFlag();
    return true;
}

// Ignores case and removes the first match only, so three stacked copies need three calls. A null
// name is treated as an empty one.
bool MRVUNIT::EffectDelByName(const char* effectName, bool party)
{
    const char* wanted = effectName ? effectName : "";
    for (uint32_t i = 0; i < effects.GetCount(); ++i)
        if (const MRVEFFECTOBJECT* effect = MRVEFFECTOBJECT::FromId(effects[i]))
            if (effect->profile && strcasecmp(effect->profile->name.GetText(), wanted) == 0)
                return EffectDel(i, party);
    return false;
}

void MRVUNIT::EffectDelAll(bool all)
{
    for (uint32_t i = effects.GetCount(); i-- > 0;)
    {
        // EffectDel may take out more than one entry, which can leave i beyond the end.
        if (i >= effects.GetCount())
            continue;
        const MRVEFFECTOBJECT* effect = MRVEFFECTOBJECT::FromId(effects[i]);
        if (!effect)
        {
            effects.RemoveAt(i);
            continue;
        }
        const MRVEFFECT* profile = effect->profile;
        // Without the all flag, what survives is an effect not measured in turns whose duration is
        // zero or negative. A duration of -1 in days stays, while 3 days is removed.
        if (all || !profile || profile->durationUnit == MRV_DURATION_TURNS || profile->durationValue > 0)
            EffectDel(i, false);
    }
    statsDirty = true;
    UpdateStoppedFlag();
}

// The index stands still after a removal because the next entry slides into its place. Only a
// count of exactly 0 is expired, so an effect with a negative count stays until something else
// removes it.
void MRVUNIT::RemoveExpiredEffects()
{
    for (uint32_t i = 0; i < effects.GetCount();)
    {
        const MRVEFFECTOBJECT* effect = MRVEFFECTOBJECT::FromId(effects[i]);
        if (!effect)
            effects.RemoveAt(i);
        else if (effect->remaining == 0 || (effect->profile && effect->profile->remove_immediately))
            EffectDel(i, false);
        else
            ++i;
    }
}

// Effects measured in turns go whatever their remaining count. Those measured otherwise are kept,
// even at 0, for RemoveExpiredEffects to handle.
void MRVUNIT::RemoveTurnEffects()
{
    for (uint32_t i = 0; i < effects.GetCount();)
    {
        const MRVEFFECTOBJECT* effect = MRVEFFECTOBJECT::FromId(effects[i]);
        if (!effect)
            effects.RemoveAt(i);
        else if (effect->profile && effect->profile->durationUnit == MRV_DURATION_TURNS)
        {
            // The id is copied because RemoveAt takes away the entry it is read from, and the
            // instance is deleted after that.
            const ZPUID gone = effects[i];
            effects.RemoveAt(i);
            DeleteInstance(gone);
        }
        else
            ++i;
    }
    statsDirty = true;
    UpdateStoppedFlag();
}

// ---------------------------------------------------------------------------
// Ticks

void MRVUNIT::TickArenaEffects()
{
    if (mode != 1)
        return;
    const bool alive0 = hp > 0;
    // A tick may add or remove effects, so the loop runs over a copy. Each id is checked against
    // the live array too, which skips effects removed by an earlier tick; effects added during the
    // pass are not ticked in it.
    const CDynamicArray<ZPUID> ids = effects;
    for (const ZPUID& effectId : ids)
    {
        MRVSTATSEFFECT* effect = MRVSTATSEFFECT::FromId(effectId);
        if (!effect || IndexOfUid(effects, effectId) < 0)
            continue;
        effect->Tick();
        statsDirty = true;
        // The instance is looked up again since its own tick may have deleted it. The count stops
        // at 0 here and the effect stays attached; EndArenaTurnEffects takes it off later.
        if ((effect = MRVSTATSEFFECT::FromId(effectId)) != nullptr && effect->profile &&
            effect->profile->durationUnit == MRV_DURATION_TURNS && effect->remaining > 0)
            --effect->remaining;
    }
    if (alive0 && hp == 0)
        Kill();
}

// Expire is called on each effect still held, whatever its remaining count, and the expired ones
// are removed afterwards. If the unit dies from this, Kill takes over and both the removal and the
// turn order update are skipped.
void MRVUNIT::EndArenaTurnEffects()
{
    const bool alive0 = hp > 0;
    const int32_t ini0 = GetInitiative();
    const ZPUID notedMorph = morphReplacement;
    const CDynamicArray<ZPUID> ids = effects;
    for (const ZPUID& effectId : ids)
        if (MRVSTATSEFFECT* effect = MRVSTATSEFFECT::FromId(effectId))
            if (IndexOfUid(effects, effectId) >= 0)
            {
                effect->Expire();
                statsDirty = true;
            }
    if (alive0 && hp == 0)
    {
        Kill();
        return;
    }
    RemoveExpiredEffects();
    ApplyTurnOrderRule(ini0, notedMorph);
}

void MRVUNIT::EndSideTurnEffects()
{
    for (const ZPUID& effectId : effects)
        if (MRVEFFECTOBJECT* effect = MRVEFFECTOBJECT::FromId(effectId))
        {
            if (!effect->profile)
                continue;
            // Turn effects end here at once, while debuffs in other units lose one: a debuff with
            // 2 left drops to 1 now and is removed at the next call. Other effects measured in
            // days are counted down in StartSideTurnEffects instead.
            if (effect->profile->durationUnit == MRV_DURATION_TURNS)
                effect->remaining = 0;
            else if (effect->profile->debuff && effect->remaining >= 1)
                --effect->remaining;
        }
    RemoveExpiredEffects();
}

void MRVUNIT::StartSideTurnEffects()
{
    if (mode != 0)
        return;
    const CDynamicArray<ZPUID> ids = effects;
    for (const ZPUID& effectId : ids)
    {
        MRVSTATSEFFECT* effect = MRVSTATSEFFECT::FromId(effectId);
        if (!effect || IndexOfUid(effects, effectId) < 0)
            continue;
        // A true result ends the whole pass: later effects do not tick, and neither the countdown
        // nor the removal of expired effects takes place.
        if (effect->Tick())
            return;
        statsDirty = true;
        // Debuffs are left out because EndSideTurnEffects counts them down; including them here
        // would make them run out twice as fast.
        if ((effect = MRVSTATSEFFECT::FromId(effectId)) != nullptr && effect->profile &&
            effect->profile->durationUnit == MRV_DURATION_DAYS && !effect->profile->debuff && effect->remaining >= 1)
            --effect->remaining;
    }
    RemoveExpiredEffects();
}

// ---------------------------------------------------------------------------
// Stopped, paralysed, resisted

void MRVUNIT::UpdateStoppedFlag()
{
    // The flag is rebuilt from scratch, so with two stopping effects the removal of one leaves the
    // unit stopped. It is a cached value and has to be refreshed after each change to the effects
    // array.
    stopped = false;
    for (const MRVEFFECT* profile : GetEffectProfiles())
        if (profile && profile->stop)
            stopped = true;
}

bool MRVUNIT::IsParalysed()
{
    // The stats must be current before Paralize is read. A stopping effect counts as paralysis
    // too, even if the stats do not show it.
    UpdateStats();
    if (stats.Paralize)
        return true;
    for (const MRVEFFECT* profile : GetEffectProfiles())
        if (profile && profile->stop)
            return true;
    return false;
}

bool MRVUNIT::RollResist(const MRVEFFECT* profile, const MRVSKILL* skill, RANDOM& stream)
{
    if (!profile || (hp == 0 && mode == 1 && !IsResurrecting(profile)))
        return false;
    // These cases return before a number is drawn, so they leave the random stream where it was.
    // Adding a draw here would shift every later roll from the same stream.
    if (!skill || skill->self_effect == profile || skill->element == -1)
        return false;
    // Scales the draw to a percentage. A draw of 16384 gives 50 and needs a resistance of at least
    // 51; a draw of 0 gives 0 and needs at least 1, so a resistance of 0 does not resist.
    const int64_t draw = int64_t(stream.Next()) * 100 / 32768;
    UpdateStats();
    return MRVSTATS::GetResistance(skill->element, stats) >= draw + 1;
}

// The roll is made beforehand and handed in as resisted. A resisted effect also returns true, so
// the result means that the effect was dealt with, not that it took hold.
bool MRVUNIT::ApplyEffectOrResist(const MRVEFFECT* profile, bool fx, const MRVSKILL* skill, MRVUNIT* caster,
                                  int32_t value, const MRV_PLAYSIDE* casterSide, bool resisted)
{
    if (!profile || (hp == 0 && mode == 1 && !IsResurrecting(profile)))
        return false;
    if (!resisted)
        return EffectAdd(profile->name.GetText(), fx, true, caster, value, casterSide, skill);
    // The start fx of a resisted effect is played only if the skill asks for it; otherwise a null
    // profile leaves just the text.
    ShowResisted(fx && skill && skill->play_effect_fx_anyway ? profile : nullptr);
    return true;
}

void MRVUNIT::ShowResisted(const MRVEFFECT* profile)
{
    if (profile)
        PlayEffectStartFx(profile);
    ShowEffectMessageOver(*this, "msg_Resisted", BattleMessageSettings::DefaultBattleMessageColor);
}

void MRVUNIT::PlayEffectStartFx(const MRVEFFECT* profile)
{
    if (profile && !profile->fx_start.IsEmpty())
        if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
            fx->PlayFx(id, "lighting", profile->fx_start.GetText(), position);
}

// ---------------------------------------------------------------------------
// Leaving the battle, passing

bool MRVUNIT::LeaveBattle(const MRVEFFECT* profile)
{
    // With a profile given, its own flag decides; with null, one held effect with end_out_battle
    // is enough. If neither holds, nothing about the unit is changed.
    if (profile ? !profile->end_out_battle : [this] {
            for (const MRVEFFECT* p : GetEffectProfiles())
                if (p && p->end_out_battle)
                    return false;
            return true;
        }())
        return false;
    outOfBattle = true;
    arenaTurnDone = true;
    attackerRecords.clear();
    // Spends the action points that are left, as far as the clamp allows. The state pushed next
    // depends on whether any remain, so this has to come first.
    spentAp += ClampApChange(GetActionPoints());
    if (GetActionPoints() == 0)
    {
        ResetStates(true);
        PushState(MRV_STATE_FINISHED, -1);
    }
    else
        PushState(MRV_STATE_IDLE, -1);
    FadeTo(true, 0, kLeaveBattleFadeSeconds, false);
    if (UnitGame* game = GetUnitGame())
        game->ReportUnitFadeOut(*this, kLeaveBattleFadeSeconds);
    ShowEffectMessageOver(*this, "buble_retreated",
                          BattleMessageSettings::DebuffBattleMessageColor ? BattleMessageSettings::DebuffBattleMessageColor
                                                                 : BattleMessageSettings::DefaultBattleMessageColor);
    if (UnitGame* game = GetUnitGame())
        game->Tell(ArenaUnitPanelChanged{});
    return false;
}

// The outOfBattle test keeps a unit from leaving twice, as the effect that caused it may still be
// attached. LeaveBattle gets null and finds the same effect again by its own scan.
bool MRVUNIT::CheckEndOutBattle()
{
    if (outOfBattle)
        return false;
    for (const MRVEFFECT* p : GetEffectProfiles())
        if (p && p->end_out_battle)
        {
            LeaveBattle(nullptr);
            return true;
        }
    return false;
}

void MRVUNIT::RemoveFinishedEffects()
{
    RemoveTurnEffects();
    RemoveExpiredEffects();
}

namespace {
// A replay sends nothing, even when it is one of a network game.
void SendPass(const MRVUNIT& unit)
{
    UnitGame* game = GetUnitGame();
    if (game && game->IsNetworkGame() && !game->IsReplay())
        game->Net_SendUnitPass(unit);
}
} // namespace

void MRVUNIT::Pass()
{
    ResetStates(true);
    PushState(MRV_STATE_FINISHED, -1);
    spentAp += ClampApChange(GetActionPoints());
    // The state is tested after FINISHED has been pushed, so it is the new state that decides
    // whether the remaining move points are spent. The first argument picks the pool: 1 for the
    // arena, 0 for the world map.
    if (!IsOrderedState())
        SpendMovePoints(mode == 1 ? 1 : 0, GetRemainingMovePoints());
    SendPass(*this);
}

void MRVUNIT::EndOutBattle()
{
    // The effect is added to this unit alone, without fx and without a caster. The rest follows
    // Pass, except that move points are not touched.
    EffectAdd("Arena_EndOutBattle", false, false, nullptr, -1, nullptr, nullptr);
    spentAp += ClampApChange(GetActionPoints());
    ResetStates(true);
    PushState(MRV_STATE_FINISHED, -1);
    SendPass(*this);
    // A pass alone would leave the unit in the battle elsewhere: the others
    // take the retreat itself.
    if (UnitGame* game = GetUnitGame(); game && game->IsNetworkGame() && !game->IsReplay())
        game->Net_SendUnitRetreat(this);
}

// Ends the unit's activity like Pass, but spends no action or move points here and sends no
// message itself.
void MRVUNIT::Defend()
{
    defending = true;
    if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
        AddFx(fx->PlayFxOnUnit(this, nullptr, nullptr, "lighting",
                               "Resources\\FX\\Arena_FX\\Physical_Damage\\Defend\\fx_attack_defend.scene", false,
                               false));
    ResetStates(true);
    PushState(MRV_STATE_FINISHED, -1);
}

// ---------------------------------------------------------------------------
// Usefulness

namespace {
// The buff argument chooses which kind to look for; profiles marked dontdispell do not count.
bool HasDispellable(MRVUNIT& unit, bool buff)
{
    for (const MRVEFFECT* profile : unit.GetEffectProfiles())
        if (profile && !profile->dontdispell && (buff ? profile->buff : profile->debuff))
            return true;
    return false;
}
} // namespace

// The tests run in order and the first one that decides ends the method, so their order is part of
// the rule. Some only answer yes and otherwise fall through, while damage, teleport_target, doppel
// and steal give the final answer either way.
bool MRVEFFECT::IsUsefulFor(const MRVEFFECT* profile, MRVUNIT* unit)
{
    if (!profile || !unit)
        return false;
    const MRVEFFECT& p = *profile;
    MRVUNIT& u = *unit;
    u.UpdateStats();
    const uint8_t* flags = u.stats.flags;
    if ((p.push && !flags[MRV_FLAG_IMMUNE_PUSH]) || p.attack_pow || p.shadowstep || p.battleout)
        return true;
    // Each change is negated and run through the unit's own clamp. A result of 0 means the unit's
    // points cannot move in that direction, so that part alone does not make the effect useful.
    if ((p.c_cover && u.ClampCoverPoints(-p.c_cover)) || (p.c_mov && u.ClampMoveSpend(1, -p.c_mov)) ||
        (p.c_movwm && u.ClampMoveSpend(0, -p.c_movwm)) || (p.c_ini && u.ClampIniChange(-p.c_ini)) ||
        (p.c_ap && u.ClampApChange(-p.c_ap)) || (p.c_up && u.ClampUsePoints(-p.c_up)))
        return true;
    if (p.teleport && !flags[MRV_FLAG_IMMUNE_TELEPORT])
        return true;
    if ((p.damage || p.damage_per) && u.hp > 0)
    {
        // A percentage takes precedence over a fixed amount. With 20 percent of 150 hit points raw
        // is 30, and a resistance of 40 leaves 60 * 30 / 100 = 18, which is useful. Integer
        // division can reduce small hits to nothing: raw 1 at the same resistance gives 0.
        const int64_t raw = p.damage_per ? int64_t(p.damage_per) * u.GetMaxHp() / 100 : p.damage;
        if (raw == 0)
            return false;
        const int64_t loss = (100 - int64_t(MRVSTATS::GetResistance(p.element, u.stats))) * raw / 100;
        return loss > 0;
    }
    if (p.exp)
        return true;
    if (p.morphProfiles.GetCount() && u.desc && !flags[MRV_FLAG_IMMUNE_MORPH])
    {
        // IgnoreRes cancels a positive mind resistance but leaves a negative one as it is. The
        // morph needs a resistance below 99 and a leadership cost from 1 to the number of morph
        // profiles: with three profiles, a unit of cost 4 cannot be morphed.
        int32_t mind = u.stats.GetDerived(MRV_STAT_RES_MIND);
        if (mind > 0 && u.stats.IgnoreRes)
            mind = 0;
        const int32_t cost = u.desc->leadership_cost;
        if (mind < 99 && cost >= 1 && uint32_t(cost) <= p.morphProfiles.GetCount())
            return true;
    }
    if (p.teleport_target)
        return !flags[MRV_FLAG_IMMUNE_TELEPORT];
    if (p.doppel)
        return !flags[MRV_FLAG_IMMUNE_DOPEL] && !(u.desc && u.desc->leadership_cost > 1);
    if ((p.banish && u.summon) || !p.summon.IsEmpty())
        return true;
    if (p.stop)
        return true;
    if (p.steal)
        return u.leader && u.inventory.GetCount() != 0;
    // Duels, fog, skills and resources skip this block and are useful to a leader alone, through
    // the last return.
    if (!p.duel && !p.openfog && !p.getskills && !p.resource_gold && !p.resource_stone &&
        p.resourceItems.GetCount() == 0)
    {
        if ((p.dispell && HasDispellable(u, true)) || (p.dispel_buffs && HasDispellable(u, true)) ||
            (p.dispel_debuffs && HasDispellable(u, false)))
            return true;
        const bool resurrects = p.resurrect || !p.resurrect_mode.IsEmpty();
        if (resurrects)
        {
            // A dead unit settles the matter. A living one gets past this point only if it is
            // local, and then a healing part can still make the effect useful.
            if (u.hp == 0)
                return true;
            UnitGame* game = GetUnitGame();
            if (!game || !game->IsLocalUnit(u.id))
                return false;
        }
        if (p.heal || p.heal_per)
            return u.hp > 0 && u.hp < u.GetMaxHp();
        // An effect with no dispelling or resurrecting part that reaches this point is useful by
        // default. One that has such a part has found nothing to work on.
        return !(p.dispell || p.dispel_buffs || p.dispel_debuffs || resurrects);
    }
    return u.leader;
}

// Stops at the first unit that gains something, trying the leader first, then the party, then the
// reserve. The leader is skipped in the lists, as it has already been tested.
bool MRVEFFECT::IsUsefulForParty(const MRVEFFECT* profile, MRVUNIT* leader)
{
    if (!leader)
        return false;
    if (IsUsefulFor(profile, leader))
        return true;
    for (const CDynamicArray<ZPUID>* list : {&leader->partyMembers, &leader->reserve})
        for (const ZPUID& member : *list)
            if (MRVUNIT* unit = MRVUNIT::FromId(member))
                if (unit != leader && IsUsefulFor(profile, unit))
                    return true;
    return false;
}
