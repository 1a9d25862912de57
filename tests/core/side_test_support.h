#pragma once
// A game core with sides for the side, turn and control tests: the units'
// small world (object registry, core, databases), sides added to the world
// map by race name, living units placed on it, and the script events the
// core sent as "name|p1|p2|value" lines.
#include "units/unit_test_support.h"
#include "kit/core_trace.h"

#include <string>
#include <vector>

namespace side_test {

struct SideWorld : UnitWorld
{
    SideWorld() { AddDesc("walker"); }

    MRV_PLAYSIDE& Side(const char* name, int32_t playerType)
    {
        MRV_PLAYSIDE* side = core.worldScene.GetOrAddPlaySide(name);
        side->playerType = playerType;
        return *side;
    }
    // A living unit of the side placed on the world map.
    MRVUNIT& Place(const char* side)
    {
        MRVUNIT& unit = Make("walker");
        unit.SetSide(side);
        unit.hp = 10;
        core.worldScene.AddUnit(unit.id);
        return unit;
    }
    std::vector<std::string> Events()
    {
        std::vector<std::string> lines;
        for (const ScriptEventRecord& e : TraceOf(core).GetScriptEvents())
            lines.push_back(std::string(e.eventName.GetText()) + "|" + e.first.GetText() + "|" + e.second.GetText() +
                            "|" + std::to_string(e.value));
        TraceOf(core).ClearScriptEvents();
        return lines;
    }
    // The events of that name only.
    std::vector<std::string> Events(const std::string& name)
    {
        std::vector<std::string> named;
        for (const std::string& line : Events())
            if (line.compare(0, name.size() + 1, name + "|") == 0)
                named.push_back(line);
        return named;
    }
};

} // namespace side_test
