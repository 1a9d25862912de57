// The scene's script events as the core posts them, the listeners among the
// map's quests, and the trigger zones a unit stands in.

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVQuest.h"

#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_log.h"

#include <memory>

namespace {

int32_t IndexOfValue(const CDynamicArray<int32_t>& list, int32_t value)
{
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (list[i] == value)
            return int32_t(i);
    return -1;
}

// The index is the race number used in a zone's race list. Index 0 is not compared with a side; a
// zone uses the number 0 as a switch instead.
const char* const kZoneRaces[] = {"", "dwarves", "elves", "empire", "legions", "neutrals", "undead"};

} // namespace

void GMMRV_ARENA_SCENE::PostEvent(const char* name, const char* param1, const char* param2, int32_t param3,
                                  const ZP_ATTRIBUTES* attributes)
{
    // The event is filled in place at the end of the queue. Null texts become empty strings, and
    // attributes are copied into an object of the event's own; a null or empty set leaves that
    // pointer unset.
    MRVSCRIPTEVENT& event = Events.AddNew();
    event.name = name ? name : "";
    event.param1 = param1 ? param1 : "";
    event.param2 = param2 ? param2 : "";
    event.param3 = param3;
    if (attributes && attributes->GetCount() > 0)
    {
        event.attributes = std::make_shared<ZP_ATTRIBUTES>();
        event.attributes->Copy(attributes);
    }
    // The counter is raised before use, so each event gets a number one above the last.
    event.serial = ++EventSerial;
    LogTrace("event [%04d] \"%s\"( \"%s\", \"%s\", %d )", event.serial, event.name.GetText(),
             event.param1.GetText(), event.param2.GetText(), param3);
}

bool GMMRV_ARENA_SCENE::HasEventListener(const char* name, const char* param1, const char* param2, int32_t param3,
                                         bool wildcards) const
{
    const ZPHexmap* map = GetHexmap();
    if (!map)
        return false;
    // This event is only a probe for matching: it is not queued and takes no serial.
    MRVSCRIPTEVENT event;
    event.name = name ? name : "";
    event.param1 = param1 ? param1 : "";
    event.param2 = param2 ? param2 : "";
    event.param3 = param3;
    for (const HexmapQuest& quest : map->quests)
    {
        if (quest.status == 0 || quest.state.finished)
            continue;
        // A quest in hold state 0 listens for its trigger and one in state 2 for the event it
        // waits on; in any other state it matches nothing.
        if (quest.state.holdState == 0 && QuestEventSpec::Trigger(quest).Matches(event, wildcards))
            return true;
        if (quest.state.holdState == 2 && QuestEventSpec(quest.state.waitEvent).Matches(event, wildcards))
            return true;
    }
    return false;
}

bool GMMRV_ARENA_SCENE::FindTriggersAtUnit(const MRVUNIT* unit, CDynamicArray<CString>& out)
{
    // The list is emptied even when the unit is null or a summon, so no names from an earlier call
    // remain.
    out.RemoveAll();
    if (!unit || unit->summon)
        return false;
    for (const MRVTRIGGERZONE& zone : TriggerZones)
    {
        if (IndexOfValue(zone.hexes, unit->hex) < 0)
            continue;
        // Number 0 in the race list of a kind 1 zone turns on the stopping of units below.
        if (zone.kind == 1 && IndexOfValue(zone.races, 0) >= 0)
        {
            // A side that matches no name keeps 7, so a zone can list 7 for all other sides;
            // "elves" gives 2.
            int32_t race = 7;
            for (int32_t i = 1; i < 7; ++i)
                if (unit->side.EqualNoCase(kZoneRaces[i]))
                    race = i;
            // When the race is listed, every living unit of that side with a path left is halted,
            // the entering unit included. With races 0 and 2, an elf stops all moving elves.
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
        // The zone is reported whether or not its race list matched.
        out.Add(zone.name);
    }
    return out.GetCount() != 0;
}
