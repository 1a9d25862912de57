// Magic on the world map: a side's spell cast on a hex or a unit, with its
// effect, its summon, the charge and the count of casts.

#include "game/core/gmMRVCore.h"

#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_translate.h"

#include <string>

namespace {

// The unit flag word's bit of a unit no magic reaches.
constexpr int32_t kUnitImmuneToMagic = 0x20;

} // namespace

int32_t GetWorldSpellCharge(int32_t lordType, int32_t cost)
{
    if (lordType != 0)
        return cost;
    // 70 % rounded to a multiple of 5.
    const int64_t c = cost;
    return int32_t((c - c * 30 / 100 + 4) / 5 * 5);
}

void GMMRVCORE::ShowSpellRefusal(const char* textId)
{
    Record("ShowStatusLine", TranslateText(textId, textId));
}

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
    CString summon = spell->summon;
    if (summon.IsEmpty() && effect)
        summon = effect->summon;
    if (!summon.IsEmpty() && !target && hex >= 0)
    {
        ZPUID made;
        const float facing[3] = {0.0f, 0.0f, 0.0f};
        SummonWorldUnit(summon.GetText(), sideName.c_str(), hex, facing, made, true, ZPUID());
    }
    // The charge: nothing refused above is paid.
    for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
    {
        const int32_t pay = GetWorldSpellCharge(side->lordType, spell->costs[0][r]);
        if (pay != 0)
            side->AddResource(GetResourceName(r), -pay);
    }
    if (IndexOfUid(changedSides, side->id) < 0)
        changedSides.Add(side->id);
    const bool hidden = hex >= 0 && worldScene.IsHexHidden(hex);
    if (!hidden)
        Record("PlaySpellFx", std::string(spell->id.GetText()) + " " + std::to_string(hex));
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
