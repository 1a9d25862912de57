// The sides' view of the world map: the ground each side has explored and
// the areas its units and towns see now, and the fade of those areas over
// time, and the areas a script or a spell opens or closes for the local
// player. The hex map draws its fog from the viewer's sight sources and the
// ground the viewer explored.

#include "game/core/world/gmMRVCoreWorldMap.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The sight radius every town gives its owner, in hexes.
constexpr int32_t kTownSightRadius = 10;
// The radius the two parties of a network battle are seen with by the side
// acting for the neutrals.
constexpr int32_t kBattlePartySightRadius = 3;

bool UnitLivesOrLeadsLivingParty(const MRVUNIT& unit)
{
    if (unit.hp > 0)
        return true;
    for (const ZPUID& memberId : unit.partyMembers)
        if (const MRVUNIT* member = MRVUNIT::FromId(memberId); member && member->hp > 0)
            return true;
    return false;
}

bool UnitInsideObject(const MRVUNIT& unit) { return unit.insideFlag || unit.IsInside(); }

// The unit's sight: the derived view radius (formula plus own stat, within
// the formula's range).
int32_t UnitSightRadius(MRVUNIT& unit)
{
    unit.UpdateStats();
    return std::max(0, unit.stats.GetViewRadius());
}

MRVVIEWSOURCE MakeSightSource(const ZPUID& id, int32_t hex, int32_t radius)
{
    MRVVIEWSOURCE source;
    source.source = id;
    source.hex = hex;
    source.radius = radius;
    source.previousRadius = radius;
    source.active = 1;
    source.visibility = 1.0f;
    return source;
}

bool NamesEqualNoCase(const char* a, const char* b) { return TextEqualNoCase(a, b); }

} // namespace

bool CoreWorldMap::RevealForSide(MRV_PLAYSIDE& side, int32_t hex, int32_t radius, bool hide)
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map || hex < 0 || uint32_t(hex) >= map->GetCellCount() || radius < 0)
        return false;
    return side.RevealArea(hex, radius, hide, map->width);
}

void CoreWorldMap::ShowRevealedArea(int32_t hex, int32_t radius, bool hidden)
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map || hex < 0 || uint32_t(hex) >= map->GetCellCount())
        return;
    map->UpdateMinimap(hex, radius, hidden);
    // The explored ground is the mask the fog is drawn over.
    map->StampFog(uint32_t(hex), uint32_t(std::max(radius, 0)), hidden, false);
}

void CoreWorldMap::SendLightHistoryArea(const MRV_PLAYSIDE& side, int32_t hex, int32_t radius, bool hidden)
{
    core.Listener().OnNetSendLightHistoryArea(side, hex, radius, hidden);
    if (hex >= 0 && radius >= 0)
        core.Net().Net_SendLightHistoryArea(side, uint32_t(hex), uint32_t(radius), hidden ? 1 : 0);
}

void CoreWorldMap::UpdateSideVisibility(const char* sideName, bool force, bool explore)
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map)
        return;
    const char* viewerName = sideName ? sideName : "";
    const bool sendToPeers = core.networkGame != 0 && core.Net_IsLocalTurn();
    MRV_PLAYSIDE* viewer = core.GetPlaysideByRaceName(viewerName);
    const bool viewerLocal = viewer && core.IsLocalSide(viewer);

    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        if (MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i))
            side->BeginViewUpdate();
    bool changed = false;
    bool revealed = false;

    // Units. The hexes they stand on now are kept for the next update; a
    // unit that left the map leaves the list with it.
    std::unordered_map<uint32_t, int32_t> hexesNow;
    const CDynamicArray<ZPUID> units = core.worldScene.Units;
    for (const ZPUID& unitId : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || UnitInsideObject(*unit) || !UnitLivesOrLeadsLivingParty(*unit))
            continue;
        // Moved: a hex other than the one it was last seen on, or placed
        // anew; or its sight changed with its stats.
        auto known = sightHexes.find(unit->id.serial);
        bool moved = known == sightHexes.end() || known->second != unit->hex || unit->viewRefresh;
        unit->viewRefresh = false;
        hexesNow[unit->id.serial] = unit->hex;
        if (moved)
            changed = true;
        const int32_t radius = UnitSightRadius(*unit);
        if (explore && (moved || force))
        {
            revealed = true;
            MRV_PLAYSIDE* own = core.GetPlaysideByRaceName(unit->side.GetText());
            if (own && RevealForSide(*own, unit->hex, radius, false))
            {
                if (sendToPeers)
                    SendLightHistoryArea(*own, unit->hex, radius, false);
                // The unit's side name must match exactly, letter case
                // included.
                if (viewerLocal && unit->side == viewerName)
                    ShowRevealedArea(unit->hex, radius, false);
            }
        }
        // A unit off the map sees nothing there.
        MRV_PLAYSIDE* sceneSide = core.worldScene.FindPlaySide(unit->side.GetText());
        if (sceneSide && sceneSide->playerType != 0 && unit->hex >= 0 && uint32_t(unit->hex) < map->GetCellCount())
            sceneSide->AddViewSource(MakeSightSource(unit->id, unit->hex, radius));
    }
    sightHexes = std::move(hexesNow);

    // The start-battle screen of a network game: the side acting for the
    // neutrals sees both parties.
    if (core.gameMode == MRV_GAME_MODE_START_BATTLE && core.networkGame != 0 && core.neutralsController &&
        core.neutralsController->playerType == 1)
    {
        const MRVUNIT* attacker = MRVUNIT::FromId(core.Battle().battleAttacker);
        const MRVUNIT* defender = MRVUNIT::FromId(core.Battle().battleDefender);
        auto isNeutral = [this](const MRVUNIT* unit) {
            const MRV_PLAYSIDE* side = unit ? core.GetPlaysideByRaceName(unit->side.GetText()) : nullptr;
            return side && side->race == MRV_RACE_NEUTRAL;
        };
        if (isNeutral(attacker) || isNeutral(defender))
        {
            changed = true;
            for (const MRVUNIT* party : {attacker, defender})
                if (party)
                    core.neutralsController->AddViewSource(
                        MakeSightSource(party->id, party->hex, kBattlePartySightRadius));
        }
    }

    // Towns explore on every update; what they see is mostly known already.
    for (const ZPUID& townId : core.worldScene.Towns)
    {
        const MRVTOWN* town = MRVTOWN::FromId(townId);
        if (!town)
            continue;
        MRV_PLAYSIDE* owner = core.GetPlaysideByRaceName(town->side.GetText());
        if (explore && owner && RevealForSide(*owner, town->hex, kTownSightRadius, false))
        {
            revealed = true;
            if (sendToPeers)
                SendLightHistoryArea(*owner, town->hex, kTownSightRadius, false);
            if (viewerLocal && NamesEqualNoCase(town->side.GetText(), viewerName))
                ShowRevealedArea(town->hex, kTownSightRadius, false);
        }
        MRV_PLAYSIDE* sceneSide = core.worldScene.FindPlaySide(town->side.GetText());
        if (sceneSide && sceneSide->playerType != 0 && town->hex >= 0 && uint32_t(town->hex) < map->GetCellCount())
            sceneSide->AddViewSource(MakeSightSource(townId, town->hex, kTownSightRadius));
    }

    // An area a script opened counts as seen while its timer runs.
    if (fogTimer > 0.0f && viewer && fogHex >= 0 && uint32_t(fogHex) < map->GetCellCount())
        viewer->AddViewSource(MakeSightSource(core.worldScene.HexmapId, fogHex, fogRadius));

    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        if (MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i))
            side->ApplyRadiusChanges();

    const bool viewerHuman = viewer && viewer->playerType == 1 && viewerLocal;
    bool faded = false;
    if (changed)
    {
        core.worldScene.UpdateUnitsInFog();
        faded = true;
    }
    if (!viewerHuman)
        return;
    if (revealed || force)
    {
        if (!faded)
            core.worldScene.UpdateUnitsInFog();
        if (uint32_t(visibilityUpdateCount) > 3u)
        {
            map->UpdateMinimapBlocks();
            visibilityUpdateCount = 0;
        }
        else
            ++visibilityUpdateCount;
    }
}

void CoreWorldMap::ShowExploredGround(const MRV_PLAYSIDE& side)
{
    // Stamp order. A closed area moves the side's stamp on and takes the new
    // stamp itself, so at one stamp it came before the areas explored after
    // it.
    std::vector<std::pair<uint32_t, const MRVREVEALEDAREA*>> areas;
    for (const auto& [hex, area] : side.revealedAreas)
        areas.emplace_back(hex, &area);
    std::stable_sort(areas.begin(), areas.end(), [](const auto& a, const auto& b) {
        if (a.second->stamp != b.second->stamp)
            return a.second->stamp < b.second->stamp;
        return a.second->replacing > b.second->replacing;
    });
    for (const auto& [hex, area] : areas)
        if (hex <= uint32_t(INT32_MAX))
            ShowRevealedArea(int32_t(hex), area->radius, area->replacing != 0);
}

void CoreWorldMap::AdvanceFogAndSight()
{
    const float t = core.frameStep;
    if (fogTimer > 0.0f)
        fogTimer = std::max(0.0f, fogTimer - t);
    MRV_PLAYSIDE* viewer = core.networkGame != 0 ? core.GetPlayerPlayside() : core.GetActivePlayside();
    ZPHexmap* map = core.worldScene.GetHexmap();
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
    {
        MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i);
        if (!side || !side->UpdateViewFade(t))
            continue;
        if (map && side == viewer && core.IsLocalSide(viewer) && viewer->playerType == 1)
            CopySightToHexmap(*side);
    }
}

void CoreWorldMap::CopySightToHexmap(const MRV_PLAYSIDE& side)
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map)
        return;
    CDynamicArray<HexSideViewSource> sources;
    for (const MRVVIEWSOURCE& s : side.viewSources)
    {
        HexSideViewSource& out = sources.AddNew();
        out.source = s.source;
        out.hex = s.hex;
        out.radius = s.radius;
        out.previousRadius = s.previousRadius;
        out.active = s.active;
        out.visibility = s.visibility;
    }
    map->CopyViewSources(sources);
    core.worldScene.UpdateUnitsInFog();
}

void CoreWorldMap::OpenFog(int32_t hex, int32_t radius)
{
    core.Listener().OnOpenFog(hex, radius);
    ZPHexmap* map = core.worldScene.GetHexmap();
    MRV_PLAYSIDE* player = core.GetPlayerPlayside();
    if (!map || hex < 0 || uint32_t(hex) >= map->GetCellCount() || radius < 0 || !player)
        return;
    if (RevealForSide(*player, hex, radius, false))
    {
        ShowRevealedArea(hex, radius, false);
        if (core.Net_IsLocalTurn())
            SendLightHistoryArea(*player, hex, radius, false);
    }
    fogTimer = 30.0f;
    fogHex = hex;
    fogRadius = radius;
    core.worldScene.UpdateUnitsInFog();
    core.View().UpdateMinimap(false);
}

void CoreWorldMap::CloseFog(int32_t hex, int32_t radius)
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    MRV_PLAYSIDE* player = core.GetPlayerPlayside();
    if (!map || hex < 0 || uint32_t(hex) >= map->GetCellCount() || radius < 0 || !player)
        return;
    if (RevealForSide(*player, hex, radius, true))
    {
        ShowRevealedArea(hex, radius, true);
        if (core.Net_IsLocalTurn())
            SendLightHistoryArea(*player, hex, radius, true);
    }
    // Only the hex ends the scripted opening; its radius is not compared.
    if (fogHex == hex)
        fogTimer = 0.0f;
    core.worldScene.UpdateUnitsInFog();
    core.View().UpdateMinimap(false);
}

bool CoreWorldMap::IsHexMinimapHidden(int32_t hex) const
{
    const ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map)
        return false;
    // A hex beyond the map reads as a new cell: hidden.
    if (hex < 0 || uint32_t(hex) >= map->GetCellCount())
        return true;
    return map->GetCell(uint32_t(hex)).minimapHidden != 0;
}
