// Small world-map services: resources added to a side, neutral towns handed
// to the race of their land, the zone names of a hex and the side whose turn
// it is.

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVLogicMap.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgrid.h"
#include "hexmap/zp_hexmap_worldgrid.h"
#include "kernel/zp_globals.h"

#include <cmath>
#include <strings.h>

bool GMMRVCORE::AddResourceToSide(const char* sideName, int32_t index, int32_t amount)
{
    if (!sideName || index < 0 || index >= int32_t(MRV_RESOURCE_COUNT))
        return false;
    MRV_PLAYSIDE* side = worldScene.FindPlaySide(sideName);
    if (!side)
        return false;
    if (!side->AddResource(side->resources[index].name.GetText(), amount))
        return false;
    if (Net_IsLocalTurn())
        Net_MarkObjectChanged(side->id);
    return true;
}

bool GMMRVCORE::AddResource(const char* sideName, const char* resource, int32_t amount)
{
    if (!sideName || !resource)
        return false;
    MRV_PLAYSIDE* side = worldScene.FindPlaySide(sideName);
    if (!side || !side->AddResource(resource, amount))
        return false;
    if (Net_IsLocalTurn())
        Net_MarkObjectChanged(side->id);
    return true;
}

bool GMMRVCORE::AssignNeutralTownsByLand()
{
    const ZPHexmap* map = worldScene.GetHexmap();
    if (!map)
        return false;
    const CDynamicArray<ZPUID> towns = worldScene.Towns;
    for (const ZPUID& townId : towns)
    {
        MRVTOWN* town = MRVTOWN::FromId(townId);
        if (!town || !town->side.EqualNoCase("neutral") || !town->garrison.IsEmpty() ||
            town->leader.GetObject() != nullptr)
            continue;
        if (town->hex < 0 || uint32_t(town->hex) >= map->GetCellCount())
            continue;
        const int32_t kind = map->GetCell(uint32_t(town->hex)).paintSet;
        if (kind < 0 || uint32_t(kind) >= HEX_PAINT_SET_COUNT)
            continue;
        const char* owner = GetRaceName(GMMRV_LOGIC_MAP::LandLayerToRace(kind));
        town->SetSide(owner && *owner ? owner : nullptr);
    }
    return true;
}

bool GMMRVCORE::GetHexZoneNames(int32_t hex, CDynamicArray<CString>& out) const
{
    const GMMRV_ARENA_SCENE* scene = gameMode == MRV_GAME_MODE_WORLD_MAP ? &worldScene
                                     : gameMode == MRV_GAME_MODE_ARENA   ? &arenaScene
                                                                         : nullptr;
    const ZPHexmap* map = scene ? scene->GetHexmap() : nullptr;
    if (!map || hex < 0 || uint32_t(hex) >= map->GetCellCount())
        return false;
    const ZPHexCell& cell = map->GetCell(uint32_t(hex));
    int32_t type = cell.objectType;
    if (type == -1)
        type = cell.coveringType;
    const auto& types = map->config.objectTypes;
    if (type < 0 || uint32_t(type) >= types.GetCount())
        return false;
    out = types[uint32_t(type)].battleParams;
    return !out.IsEmpty();
}

bool GMMRVCORE::IsHexInZone(int32_t hex, const char* zone) const
{
    if (!zone)
        return false;
    CDynamicArray<CString> names;
    if (!GetHexZoneNames(hex, names))
        return false;
    for (const CString& name : names)
        if (name.EqualNoCase(zone))
            return true;
    return false;
}

MRV_PLAYSIDE* GMMRVCORE::GetCurrentPlayside() const { return worldScene.FindPlaySide(worldScene.CurrentSide.GetText()); }
