// Trigger zones switched by the quest scripts: AI zones and their races.

#include "game/scene/gmMRVArenaScene.h"

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"

#include <strings.h>

namespace {

// The zones' race table, alphabetical; index 0 (no name) arms the stop.
const char* const kTriggerZoneRaces[] = {"", "dwarves", "elves", "empire", "legions", "neutrals", "undead"};

} // namespace

const MRVTRIGGERZONE& MRVTRIGGERZONE::GetEmpty()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const MRVTRIGGERZONE empty;
    return empty;
}

// Switches all zones with this name, ignoring case. False means only that there is no map; a name
// that matches no zone still gives true.
bool GMMRV_ARENA_SCENE::SetAIZoneActive(const char* zoneName, bool active)
{
    if (!GetHexmap())
        return false;
    HexGraph* nodes = GetGraph();
    for (MRVTRIGGERZONE& zone : TriggerZones)
    {
        if (strcasecmp(zone.name.GetText(), zoneName ? zoneName : "") != 0)
            continue;
        zone.kind = active ? 1 : 0;
        if (!active || !nodes)
            continue;
        // Hexes outside the graph are skipped, so a zone may list cells the graph does not have.
        for (int32_t hex : zone.hexes)
            if (hex >= 0 && uint32_t(hex) < nodes->GetNodes().GetCount())
                nodes->AddCellFlags(uint32_t(hex), HEXNODE_ZONE_BLOCK);
    }
    return true;
}

bool GMMRV_ARENA_SCENE::ChangeAIZoneRace(const char* raceName, bool add)
{
    int32_t race = -1;
    // The search starts at 1, so an empty name matches nothing; "Elves" gives 2.
    for (int32_t i = 1; i < 7; ++i)
        if (raceName && strcasecmp(raceName, kTriggerZoneRaces[i]) == 0)
            race = i;
    if (race < 0)
        return false;
    for (MRVTRIGGERZONE& zone : TriggerZones)
    {
        // The position found keeps the list free of doubles: adding a listed race or removing an
        // absent one changes nothing.
        int32_t at = -1;
        for (uint32_t i = 0; i < zone.races.GetCount(); ++i)
            if (zone.races[i] == race)
            {
                at = int32_t(i);
                break;
            }
        if (add && at < 0)
            zone.races.Add(race);
        else if (!add && at >= 0)
            zone.races.RemoveAt(uint32_t(at));
    }
    return true;
}
