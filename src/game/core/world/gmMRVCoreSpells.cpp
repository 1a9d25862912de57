// Magic on the world map: a side's spell cast on a hex or a unit, with its
// effect, its summon, the reveal, the charge, its visual effect that the
// world map waits for, its hint and the count of casts.

#include "game/core/world/gmMRVCoreWorldMap.h"

#include "game/core/gmMRVCore.h"

#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_log.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_lobby.h"

#include <algorithm>
#include <string>

namespace {

// The unit flag word's bit of a unit no magic reaches.
constexpr int32_t kUnitImmuneToMagic = 0x20;
// The FX name under which spell and skill effects play.
const char* const kSpellFxName = "lighting";

// The effect of the scene at the position for the object, or null when
// there is no manager or no scene is named.
MRVFXOBJECT* PlayCastFx(const CString& scene, const ZPUID& object, const float (&position)[3])
{
    GMMRVFXMANAGER* manager = GMMRVFXMANAGER::Get();
    if (!manager || scene.IsEmpty())
        return nullptr;
    return manager->PlayFx(object, kSpellFxName, scene.GetText(), position);
}

} // namespace

int32_t GetWorldSpellCharge(int32_t lordType, int32_t cost)
{
    if (lordType != 0)
        return cost;
    // 70 % rounded to a multiple of 5.
    const int64_t c = cost;
    return int32_t((c - c * 30 / 100 + 4) / 5 * 5);
}

void CoreWorldMap::ShowSpellRefusal(const char* textId)
{
    core.ShowStatusLine(TranslateText(textId, textId));
}

bool CoreWorldMap::CastSpellOnMap(int32_t hex, const MRVSPELL* spell, MRVUNIT* target)
{
    if (target && (target->hexmapFlag & kUnitImmuneToMagic) != 0)
    {
        ShowSpellRefusal("msg_TargetImmuneMagic");
        return false;
    }
    // A spell for an ally or an enemy needs a unit.
    if (!target && spell && (spell->target == 1 || spell->target == 2))
    {
        ShowSpellRefusal("msg_InvalidTarget");
        return false;
    }
    MRV_PLAYSIDE* side = core.GetActivePlayside();
    if (!spell || !side)
        return false;
    if (target)
        hex = target->hex;
    float position[3] = {0.0f, 0.0f, 0.0f};
    if (target)
        std::copy(target->position, target->position + 3, position);
    else if (hex >= 0)
    {
        const Vector3 centre = core.worldScene.GetHexCenter(hex);
        position[0] = centre.x;
        position[1] = centre.y;
        position[2] = centre.z;
    }
    const std::string sideName = side->raceName.GetText();
    const MRVEFFECT* effect = spell->game_effect;
    if (effect && target)
    {
        core.Net_SendObjectsSync();
        core.Listener().OnSendSpellEffect(*target, effect->name.GetText(), false);
        core.Net().Net_SendAddEffect(target, nullptr, RaceIndexOfKey(sideName), nullptr, effect->name.GetText(), false,
                                     1, 0);
        target->EffectAdd(effect->name.GetText(), true, false, nullptr, 1, side, nullptr);
    }
    CString summon = spell->summon;
    if (summon.IsEmpty() && effect)
        summon = effect->summon;
    if (!summon.IsEmpty() && !target && hex >= 0)
    {
        ZPUID made;
        const float facing[3] = {0.0f, 0.0f, 0.0f};
        core.SummonWorldUnit(summon.GetText(), sideName.c_str(), hex, facing, made, true, ZPUID());
    }
    if (core.IsLocalSide(side) && effect && effect->openfog > 0 && hex >= 0)
        RevealAroundCast(hex, effect->openfog);
    // The charge: nothing refused above is paid.
    for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
    {
        const int32_t pay = GetWorldSpellCharge(side->lordType, spell->costs[0][r]);
        if (pay != 0)
            side->AddResource(GetResourceName(r), -pay);
    }
    if (IndexOfUid(core.changedSides, side->id) < 0)
        core.changedSides.Add(side->id);
    const bool hidden = hex >= 0 && core.worldScene.IsHexHidden(hex);
    MRVFXOBJECT* fx = nullptr;
    if (!hidden)
    {
        if (spellShortFx)
            fx = PlayCastFx(spell->scene_crop, target ? target->id : ZPUID(), position);
        if (!fx)
            fx = PlayCastFx(spell->scene, target ? target->id : ZPUID(), position);
    }
    if (side->lastSpellCastTurn == core.turnNumber)
        ++side->castsInTurn;
    else
        side->castsInTurn = 1;
    side->lastSpellCastTurn = core.turnNumber;
    core.ResetTargeting();
    if (!hidden && effect)
        ShowSpellHint(*effect, target, position);
    core.CleanupDeadUnits();
    // The removal of the dead ends every earlier wait ("UpdateUnitsToMap"):
    // the wait for this cast's own effect starts after it.
    if (fx)
        SetSpellFx(fx->GetId(), true);
    side->AddStatistic(10, 1);
    core.Listener().OnCastSpellOnMap(spell->id.GetText(), sideName.c_str(), hex, target);
    return true;
}

bool CoreWorldMap::CastSpellOnUnit(MRVUNIT* target, const MRVSKILL* skill)
{
    MRVUNIT* caster = MRVUNIT::FromId(core.worldScene.GetActiveUnit());
    if (!caster || !skill || !target)
        return false;
    if ((target->hexmapFlag & kUnitImmuneToMagic) != 0)
    {
        ShowSpellRefusal("msg_TargetImmuneMagic");
        return false;
    }
    MRV_PLAYSIDE* side = core.worldScene.FindPlaySide(caster->side.GetText());
    if (!side)
        return false;
    if (skill->cast_target == MRV_SKILL_TARGET_FRIENDLY && !target->side.EqualNoCase(caster->side.GetText()))
    {
        ShowSpellRefusal("msg_spellenemy");
        return false;
    }
    if (skill->cast_target == MRV_SKILL_TARGET_ENEMY && target->side == caster->side)
    {
        ShowSpellRefusal("msg_spellally");
        return false;
    }
    if (const MRVEFFECT* effect = skill->game_effect)
    {
        const bool resisted = target->RollResist(effect, skill, core.random);
        core.Net_SendObjectsSync();
        core.Listener().OnSendSpellEffect(*target, effect->name.GetText(), resisted);
        core.Net().Net_SendAddEffect(target, caster, RaceIndexOfKey(side->raceName.GetText()), skill->name.GetText(),
                                     effect->name.GetText(), resisted, 1, 0);
        target->ApplyEffectOrResist(effect, true, skill, caster, 1, side, resisted);
    }
    const float at[3] = {target->position[0], target->position[1], target->position[2]};
    MRVFXOBJECT* fx = PlayCastFx(skill->target_fx, target->id, at);
    caster->UpdateStats();
    const int32_t index = MRVUNIT::FindSkill(caster->skills, skill->name.GetText());
    if (index >= 0)
        caster->SpentBattleSkill(uint32_t(index));
    core.ResetTargeting();
    core.CleanupDeadUnits();
    if (fx)
        SetSpellFx(fx->GetId(), true);
    core.Listener().OnCastSpellOnUnit(skill->id.GetText(), *caster, *target);
    return true;
}

void CoreWorldMap::SetSpellFx(const ZPUID& fx, bool wait)
{
    spellFxUid = fx;
    spellFxWait = wait;
}

bool CoreWorldMap::IsSpellFxPlaying() const
{
    if (!spellFxWait)
        return false;
    MRVFXOBJECT* fx = MRVFXOBJECT::FromId(spellFxUid);
    return fx && !fx->IsDone();
}

void CoreWorldMap::ShowSpellHint(const MRVEFFECT& effect, const MRVUNIT* target, const float (&position)[3])
{
    if (effect.bubbleText.IsEmpty())
        return;
    MRVEFFECT_DESC_PARAM values(&effect, target);
    CString text;
    ExpandTextTemplate(text, effect.bubbleText, &values);
    if (text.IsEmpty())
        return;
    // The world map's action hint: over the target in the map's font, in the
    // colour of a harmful or a helpful effect.
    const int32_t colour =
        effect.debuff ? BattleMessageSettings::DebuffBattleMessageColor : BattleMessageSettings::BuffBattleMessageColor;
    core.ShowBattleMessage(BattleMessageSettings::WorldmapBattleMessageFont.GetText(), uint32_t(colour), position,
                           text.GetText());
}

void CoreWorldMap::RevealAroundCast(int32_t hex, int32_t radius)
{
    // The one place a cast opens the fog: the local player's, for a while.
    OpenFog(hex, radius);
}

bool CoreWorldMap::BeginSpellCast(const char* spellName, const MRVUNIT* caster)
{
    core.mapTargetingMode = 0;
    core.chosenSkill = nullptr;
    core.chosenSpell = nullptr;
    core.pendingTarget = ZPUID();
    if (!spellName)
        return false;
    const gmMRVSpellDatabase* spells = core.databases ? &core.databases->Spells() : nullptr;
    core.chosenSpell = spells ? spells->FindSpell(spellName) : nullptr;
    if (!core.chosenSpell)
    {
        LogError("spell \"%s\" not found", spellName);
        return false;
    }
    core.pendingTarget = caster ? caster->id : ZPUID();
    core.mapTargetingMode = 1;
    return true;
}

const char* CoreWorldMap::SpellTargetPrompt(int32_t targetKind, const MRVUNIT* unit) const
{
    if (targetKind != 1 && targetKind != 2)
        return nullptr;
    if (!unit)
        return targetKind == 1 ? "msg_SelectFriendlySingle" : "msg_SelectEnemySingle";
    if (unit->IsInside())
        return "msg_spelltargetintown";
    const bool ownSide = unit->side.EqualNoCase(core.GetActiveSideName());
    if (targetKind == 1)
        return ownSide ? "" : "msg_spellenemy";
    return ownSide ? "msg_spellally" : "";
}
