// Magic on the world map: a side's spell cast on a hex or a unit, with its
// effect, its summon, the charge and the count of casts.

#include "game/core/gmMRVCore.h"

#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_translate.h"

#include <string>

namespace {

// The unit flag word's bit of a unit no magic reaches.
constexpr int32_t kUnitImmuneToMagic = 0x20;

} // namespace

// What a side pays for one resource of a spell: lord type 0 gets the reduced price, the others pay
// in full.
int32_t GetWorldSpellCharge(int32_t lordType, int32_t cost)
{
    if (lordType != 0)
        return cost;
    // 70 % rounded to a multiple of 5.
    const int64_t c = cost;
    // Adding 4 before the whole division rounds up: cost 50 gives 35 + 4 = 39, then 7 * 5 = 35,
    // while cost 25 gives 18 + 4 = 22, then 4 * 5 = 20. Cost 0 stays 0. The 64-bit type keeps c *
    // 30 from overflowing.
    return int32_t((c - c * 30 / 100 + 4) / 5 * 5);
}

void GMMRVCORE::ShowSpellRefusal(const char* textId)
{
    Record("ShowStatusLine", TranslateText(textId, textId));
}

// Casts for the active side. The tests that return false all come before the first change to the
// side, the target or the map, so a refused cast costs nothing and is not counted.
bool GMMRVCORE::CastSpellOnMap(int32_t hex, const MRVSPELL* spell, MRVUNIT* target)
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
    MRV_PLAYSIDE* side = GetActivePlayside();
    if (!spell || !side)
        return false;
    // With a unit as target its own hex replaces the one passed in, so the sight test and the
    // records below use the unit's place.
    if (target)
        hex = target->hex;
    const std::string sideName = side->raceName.GetText();
    const MRVEFFECT* effect = spell->game_effect;
    if (effect && target)
    {
        Net_SendObjectsSync();
        Record("Net_SendAddEffect", std::string(target->unitId.GetText()) + " " + effect->name.GetText());
        target->EffectAdd(effect->name.GetText(), true, false, nullptr, 1, side, nullptr);
    }
    // The spell's own summon goes first; the effect's is used only when the spell names none.
    CString summon = spell->summon;
    if (summon.IsEmpty() && effect)
        summon = effect->summon;
    // A summon needs a valid hex and no target unit. With a target, the effect alone is applied.
    if (!summon.IsEmpty() && !target && hex >= 0)
    {
        ZPUID made;
        const float facing[3] = {0.0f, 0.0f, 0.0f};
        SummonWorldUnit(summon.GetText(), sideName.c_str(), hex, facing, made, true, ZPUID());
    }
    // The charge: nothing refused above is paid.
    for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
    {
        // The discount is worked out for each resource apart, so a spell costing 50 of one and 25
        // of another takes 35 and 20 from a side of lord type 0.
        const int32_t pay = GetWorldSpellCharge(side->lordType, spell->costs[0][r]);
        if (pay != 0)
            side->AddResource(GetResourceName(r), -pay);
    }
    // The side is listed once, however many spells it casts.
    if (IndexOfUid(changedSides, side->id) < 0)
        changedSides.Add(side->id);
    // A hex below 0 counts as not hidden, so a cast without a place still records its effect.
    const bool hidden = hex >= 0 && worldScene.IsHexHidden(hex);
    if (!hidden)
        Record("PlaySpellFx", std::string(spell->id.GetText()) + " " + std::to_string(hex));
    // The count must be settled before lastSpellCastTurn is overwritten below. Casts in turns 4, 4
    // and 5 give the counts 1, 2 and 1.
    if (side->lastSpellCastTurn == turnNumber)
        ++side->castsInTurn;
    else
        side->castsInTurn = 1;
    side->lastSpellCastTurn = turnNumber;
    ResetTargeting();
    CleanupDeadUnits();
    side->AddStatistic(10, 1);
    Record("CastSpellOnMap", std::string(spell->id.GetText()) + " " + sideName + " " + std::to_string(hex) + " " +
                                 (target ? target->unitId.GetText() : "-"));
    return true;
}

// Casts a skill of the active unit on another unit. The paying and acting side is found from the
// caster, not from the active side as in CastSpellOnMap, and no resources are charged.
bool GMMRVCORE::CastSpellOnUnit(MRVUNIT* target, const MRVSKILL* skill)
{
    MRVUNIT* caster = MRVUNIT::FromId(worldScene.GetActiveUnit());
    if (!caster || !skill || !target)
        return false;
    if ((target->hexmapFlag & kUnitImmuneToMagic) != 0)
    {
        ShowSpellRefusal("msg_TargetImmuneMagic");
        return false;
    }
    MRV_PLAYSIDE* side = worldScene.FindPlaySide(caster->side.GetText());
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
        // The resist roll is made once and its result goes both into the record and into
        // ApplyEffectOrResist, so the two cannot disagree. A second roll would also draw another
        // random number.
        const bool resisted = target->RollResist(effect, skill, random);
        Net_SendObjectsSync();
        Record("Net_SendAddEffect", std::string(target->unitId.GetText()) + " " + effect->name.GetText() +
                                        (resisted ? " resisted" : ""));
        target->ApplyEffectOrResist(effect, true, skill, caster, 1, side, resisted);
    }
    if (!skill->target_fx.IsEmpty())
        Record("PlaySkillFx", std::string(skill->target_fx.GetText()) + " " + target->unitId.GetText());
    caster->UpdateStats();
    // SpentBattleSkill takes an index, so the skill is looked up by name in the caster's own list.
    // If it is not there, nothing is spent. A resisted cast spends the skill as well.
    const int32_t index = MRVUNIT::FindSkill(caster->skills, skill->name.GetText());
    if (index >= 0)
        caster->SpentBattleSkill(uint32_t(index));
    ResetTargeting();
    CleanupDeadUnits();
    Record("CastSpellOnUnit", std::string(skill->id.GetText()) + " " + caster->unitId.GetText() + " " +
                                  target->unitId.GetText());
    return true;
}
