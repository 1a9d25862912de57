// The arena's hazard cells: the banners' effect zones whose effect would hurt
// a unit standing there.

#include "game/scene/gmMRVArenaBanner.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"

#include <algorithm>

namespace {

// Division drops the fraction and the result does not go below 0. A raw 40 at resistance 25 gives
// 30, at 120 gives 0, and at -50 grows to 60.
int64_t LessResistance(int64_t raw, int64_t resistance)
{
    const int64_t loss = (100 - resistance) * raw / 100;
    return loss < 0 ? 0 : loss;
}

} // namespace

int32_t GMMRV_ARENA_SCENE::EffectHitPointLoss(const MRVEFFECT& effect, MRVUNIT& unit)
{
    // Stats are refreshed first because both the resistance and the maximum hit points are read
    // from the unit.
    unit.UpdateStats();
    const int64_t resistance = MRVSTATS::GetResistance(effect.element, unit.stats);
    // A non-zero percentage replaces the flat damage: 10 percent of 250 hit points is 25.
    // Resistance is then applied to damage and curse separately, so each is rounded and floored by
    // itself.
    const int64_t damage = effect.damage_per ? int64_t(effect.damage_per) * unit.GetMaxHp() / 100 : effect.damage;
    const int64_t loss = LessResistance(damage, resistance) + LessResistance(effect.curse, resistance);
    return int32_t(std::min<int64_t>(loss, INT32_MAX));
}

int32_t GMMRV_ARENA_SCENE::EffectHitPointChange(const MRVEFFECT& effect, MRVUNIT& unit)
{
    const int64_t loss = EffectHitPointLoss(effect, unit);
    // A positive result means net healing. With heal 20, heal_per 10, 150 maximum hit points and
    // regen 5 the gain is 40, and a loss of 30 leaves 10.
    const int64_t gain = int64_t(effect.heal) + int64_t(effect.heal_per) * unit.GetMaxHp() / 100 + effect.regen;
    return int32_t(std::clamp<int64_t>(gain - loss, INT32_MIN, INT32_MAX));
}

void GMMRV_ARENA_SCENE::GetBannerEffectHexes(MRVUNIT* unit, CDynamicArray<uint32_t>& out) const
{
    out.RemoveAll();
    for (const ArenaBanner* banner : {PlayerBanner.get(), EnemyBanner.get()})
    {
        if (!banner)
            continue;
        CDynamicArray<int32_t> hexes;
        CDynamicArray<CString> effects;
        banner->ListFieldEffects(hexes, effects);
        // Hexes and effects are paired by index, so the walk ends with the shorter list.
        for (uint32_t i = 0; i < hexes.GetCount() && i < effects.GetCount(); ++i)
        {
            const MRVEFFECT* effect = g_effectManager ? g_effectManager->FindProfile(effects[i].GetText()) : nullptr;
            // A unit keeps only cells that leave it a net gain; without a unit each cell with a
            // known effect counts. A hex is listed again for each further effect that passes.
            if (!effect || (unit && EffectHitPointChange(*effect, *unit) <= 0))
                continue;
            out.Add(uint32_t(hexes[i]));
        }
    }
}

void GMMRV_ARENA_SCENE::GetHazardCells(MRVUNIT* unit, CDynamicArray<uint32_t>& out) const
{
    out.RemoveAll();
    const ZPHexmap* map = GetHexmap();
    if (!map)
        return;
    const ArenaBanner* banners[2] = {PlayerBanner.get(), EnemyBanner.get()};
    for (const ArenaBanner* banner : banners)
    {
        if (!banner)
            continue;
        CDynamicArray<int32_t> hexes;
        CDynamicArray<CString> effects;
        banner->ListFieldEffects(hexes, effects);
        for (uint32_t i = 0; i < hexes.GetCount() && i < effects.GetCount(); ++i)
        {
            const int32_t hex = hexes[i];
            // A hex is skipped only once it has been added, so a harmless first effect does not
            // hide a harmful second one on the same cell.
            if (hex < 0 || uint32_t(hex) >= map->GetCellCount() || out.Find(uint32_t(hex)) >= 0)
                continue;
            if (unit)
            {
                const MRVEFFECT* effect =
                    g_effectManager ? g_effectManager->FindProfile(effects[i].GetText()) : nullptr;
                // Healing is not weighed against the loss, so a cell can be a hazard here and
                // still be listed by GetBannerEffectHexes. Without a unit the effects are not
                // looked up and each zone cell on the map counts.
                if (!effect || EffectHitPointLoss(*effect, *unit) < 1)
                    continue;
            }
            out.Add(uint32_t(hex));
        }
    }
}
