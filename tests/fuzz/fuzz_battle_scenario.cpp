// Reads any bytes as a battle scenario: the reader answers with a parsed
// scenario or a "FILE:LINE: why" error, and what it accepts keeps its
// numbers inside the reader's bounds.

#include "fuzz_registry.h"
#include "ai/zptool_ai_battle_scenario.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_battle_scenario {

namespace {
// Aborts rather than using assert, so a broken rule still stops the run in builds that define
// NDEBUG.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    BattleScenario scenario;
    std::string error;
    // The string is built with an explicit length, so NUL bytes in the input reach the reader
    // instead of ending the text.
    const bool ok =
        ParseBattleScenario(std::string(reinterpret_cast<const char*>(data), size), "f.battle", scenario, error);
    if (!ok)
    {
        // The prefix is nine characters long, so the search starts at the line number: in
        // "f.battle:3: why" it finds ": " at index 10.
        Check(error.compare(0, 9, "f.battle:") == 0 && error.find(": ", 9) != std::string::npos);
        return 0;
    }
    Check(!scenario.arena.empty() && scenario.arena.find_first_of(" \t\r\n\v\f") == std::string::npos &&
          scenario.arenaLine > 0);
    for (const BattleScenarioFighter& fighter : scenario.fighters)
    {
        Check(!fighter.name.empty() && !fighter.side.empty() && fighter.line > 0);
        // A fighter's hex may be -1, unlike a zone's hexes below, which start at 0; the upper
        // bound 1048576 is itself allowed.
        Check(fighter.hex >= -1 && fighter.hex <= (1 << 20) && fighter.wound >= 0 && fighter.wound <= (1 << 20));
        bool knownSide = false;
        // A fighter may not name a side that is absent from the scenario's own list.
        for (const auto& side : scenario.sides)
            knownSide = knownSide || side.first == fighter.side;
        Check(knownSide);
        for (const auto& [item, count] : fighter.items)
            Check(!item.empty() && count >= 1 && count <= 1000);
    }
    for (const BattleScenarioZone& zone : scenario.zones)
    {
        Check(zone.name == "sn_melee" || zone.name == "sn_magic" || zone.name == "sn_range");
        Check(!zone.hexes.empty() && zone.line > 0);
        for (int32_t hex : zone.hexes)
            Check(hex >= 0 && hex <= (1 << 20));
    }
    return 0;
}

} // namespace fuzz_battle_scenario

ZP_FUZZ_TARGET(fuzz_battle_scenario)
