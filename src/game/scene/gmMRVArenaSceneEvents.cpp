// The scene's script events as the core posts them, the listeners among the
// map's quests, and the trigger zones a unit stands in.

#include "game/scene/gmMRVArenaScene.h"

#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_log.h"

#include <strings.h>

namespace {

// A quest's parameter matches the one asked for: the same text (any case);
// with wildcards also a "*" asked for, and a quest's empty or "any"
// parameter. Without wildcards only "Kill Unit" takes an empty second
// parameter for any.
bool EventParamMatches(const CString& questParam, const char* asked, bool wildcards, bool emptyMatches)
{
    const char* a = asked ? asked : "";
    if (wildcards && (strcmp(a, "*") == 0 || questParam.IsEmpty() || questParam.EqualNoCase("any")))
        return true;
    if (emptyMatches && questParam.IsEmpty())
        return true;
    return questParam.EqualNoCase(a);
}

int32_t IndexOfValue(const CDynamicArray<int32_t>& list, int32_t value)
{
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (list[i] == value)
            return int32_t(i);
    return -1;
}

const char* const kZoneRaces[] = {"", "dwarves", "elves", "empire", "legions", "neutrals", "undead"};

} // namespace

void GMMRV_ARENA_SCENE::PostEvent(const char* name, const char* param1, const char* param2, int32_t param3)
{
    MRVSCRIPTEVENT& event = Events.AddNew();
    event.name = name ? name : "";
    event.param1 = param1 ? param1 : "";
    event.param2 = param2 ? param2 : "";
    event.param3 = param3;
    event.serial = ++EventSerial;
    LogTrace("Script event %s (%s, %s, %d)", event.name.GetText(), event.param1.GetText(), event.param2.GetText(),
             param3);
}

bool GMMRV_ARENA_SCENE::HasEventListener(const char* name, const char* param1, const char* param2, int32_t,
                                         bool wildcards) const
{
    const ZPHexmap* map = GetHexmap();
    if (!map || !name)
        return false;
    for (const HexmapQuest& quest : map->quests)
    {
        // Status 0 is a quest still waiting for its trigger.
        if (quest.status != 0 || !quest.triggerEvent.EqualNoCase(name))
            continue;
        const bool killUnit = strcasecmp(name, "Kill Unit") == 0;
        if (EventParamMatches(quest.parameters[0], param1, wildcards, false) &&
            EventParamMatches(quest.parameters[1], param2, wildcards, killUnit))
            return true;
    }
    return false;
}

bool GMMRV_ARENA_SCENE::FindTriggersAtUnit(const MRVUNIT* unit, CDynamicArray<CString>& out)
{
    out.RemoveAll();
    if (!unit || unit->summon)
        return false;
    for (const MRVTRIGGERZONE& zone : TriggerZones)
    {
        if (IndexOfValue(zone.hexes, unit->hex) < 0)
            continue;
        if (zone.kind == 1 && IndexOfValue(zone.races, 0) >= 0)
        {
            int32_t race = 7;
            for (int32_t i = 1; i < 7; ++i)
                if (unit->side.EqualNoCase(kZoneRaces[i]))
                    race = i;
            if (IndexOfValue(zone.races, race) >= 0)
                for (const ZPUID& id : Units)
                {
                    MRVUNIT* other = MRVUNIT::FromId(id);
                    if (!other || !other->side.EqualNoCase(unit->side.GetText()) || other->hp <= 0 ||
                        other->path.GetCount() == 0)
                        continue;
                    other->ClearPath();
                    other->PopState();
                    other->PushState(0, -1);
                }
        }
        out.Add(zone.name);
    }
    return out.GetCount() != 0;
}
