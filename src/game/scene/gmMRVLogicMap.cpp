// The logic map's layers and the per-hex owners taken from the painted land
// (the land-kind table is the hex map's).

#include "game/scene/gmMRVLogicMap.h"

#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_config.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <cstring>
#include <strings.h>

namespace {

const char* const kRaceNames[] = {"neutral", "empire", "elves", "legions", "dwarves", "undead"};

} // namespace

int32_t RaceIdFromName(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < 6; ++i)
        if (strcasecmp(name, kRaceNames[i]) == 0)
            return i;
    return strcasecmp(name, "demons") == 0 ? 3 : -1;
}

const char* RaceNameFromId(int32_t race)
{
    return race >= 0 && race < 6 ? kRaceNames[race] : "neutral";
}

int32_t GMMRV_LOGIC_MAP::FindLandKindByName(const char* name)
{
    return GameLandKinds::FindLandKindByName(name);
}

int32_t GMMRV_LOGIC_MAP::LandLayerToRace(int32_t kind)
{
    return GameLandKinds::LandLayerToRace(kind);
}

int32_t GMMRV_LOGIC_MAP::RaceToLandLayer(int32_t race)
{
    return GameLandKinds::RaceToLandLayer(race);
}

GMMRV_LOGIC_MAP::GMMRV_LOGIC_MAP() = default;
GMMRV_LOGIC_MAP::~GMMRV_LOGIC_MAP() = default;

void GMMRV_LOGIC_MAP::Reset()
{
    hexmapId = ZPUID();
    hexmap = nullptr;
    layers.clear();
    spare.RemoveAll();
    owner.RemoveAll();
    best.RemoveAll();
    width = height = hexCount = 0;
    sources.clear();
}

bool GMMRV_LOGIC_MAP::AttachHexmap(ZPHexmap* map)
{
    if (!map)
    {
        Reset();
        return false;
    }
    hexmapId = map->uid;
    hexmap = map;
    width = int32_t(map->width);
    height = int32_t(map->height);
    hexCount = width * height;
    spare.RemoveAll();
    owner.RemoveAll();
    best.RemoveAll();
    for (int32_t hex = 0; hex < hexCount; ++hex)
    {
        spare.Add(0);
        const int32_t kind = uint32_t(hex) < map->GetCellCount() ? map->GetCell(uint32_t(hex)).paintSet : 0;
        owner.Add(uint8_t(LandLayerToRace(kind)));
        best.Add(255);
    }
    return true;
}

MRVRACELAYER* GMMRV_LOGIC_MAP::GetRaceLayer(const char* raceName)
{
    const int32_t race = RaceIdFromName(raceName);
    if (race < 0)
        return nullptr;
    for (const auto& layer : layers)
        if (layer->race == race)
            return layer.get();
    auto layer = std::make_unique<MRVRACELAYER>();
    layer->race = race;
    for (int32_t hex = 0; hex < hexCount; ++hex)
        layer->strength.Add(255);
    layers.push_back(std::move(layer));
    return layers.back().get();
}

void GMMRV_LOGIC_MAP::CreateRaceLayers()
{
    neutralColour = 0xFF000000u;
    const struct
    {
        const char* name;
        uint32_t colour;
    } colours[] = {{"neutral", 0xFF000000u}, {"empire", 0xFF00FF00u},  {"elves", 0xFFFFFF00u},
                   {"demons", 0xFFFF0000u},  {"dwarves", 0xFFFFFFFFu}, {"undead", 0xFF00FF00u}};
    for (const auto& entry : colours)
        if (MRVRACELAYER* layer = GetRaceLayer(entry.name))
            layer->colour = entry.colour;
}

const char* GMMRV_LOGIC_MAP::GetHexOwner(int32_t hex) const
{
    if (hex < 0 || hex >= hexCount || uint32_t(hex) >= owner.GetCount())
        return "neutral";
    return RaceNameFromId(owner[uint32_t(hex)]);
}

bool GMMRV_LOGIC_MAP::AddLandSource(const ZPUID& id)
{
    MRVUNIT* unit = MRVUNIT::FromId(id);
    MRVTOWN* town = unit ? nullptr : MRVTOWN::FromId(id);
    if (!unit && !town && !(g_objectRegistry && g_objectRegistry->IsValid(id)))
        return false;
    for (MRVLANDSOURCE& source : sources)
        if (source.id == id)
            source.active = false;
    if (!unit && !town)
        return true;
    MRVLANDSOURCE source;
    source.id = id;
    const MRVRACELAYER* layer = GetRaceLayer(unit ? unit->side.GetText() : town->owner.GetText());
    source.race = layer ? layer->race : 0;
    source.hex = unit ? unit->hex : town->hex;
    source.radius = TownIntSetting(unit ? "GuardStartLandRadius" : "TownStartLandRadius", 3);
    if (source.radius < 0)
        source.radius = 0;
    if (unit)
        for (MRVLANDSOURCE& other : sources)
            if (other.hex == source.hex && !(g_objectRegistry && g_objectRegistry->IsValid(other.id)))
                other.active = false;
    sources.push_back(source);
    return true;
}

bool GMMRV_LOGIC_MAP::HasLandSource(const ZPUID& id) const
{
    for (const MRVLANDSOURCE& source : sources)
        if (source.active && source.id == id)
            return true;
    return false;
}

int32_t GMMRV_LOGIC_MAP::GetLandRadius(const ZPUID& id) const
{
    for (const MRVLANDSOURCE& source : sources)
        if (source.active && source.id == id)
            return source.radius;
    return 0;
}

bool GMMRV_LOGIC_MAP::SetLandRadius(const ZPUID& id, int32_t radius)
{
    for (MRVLANDSOURCE& source : sources)
        if (source.active && source.id == id)
            return source.radius = radius, true;
    return false;
}
