// Reads any bytes as a computer-opponent scenario: the reader answers with a
// parsed text or a "LINE: why" error, and what it accepts lies inside the
// grid it read.

#include "fuzz_registry.h"
#include "ai/zptool_ai_scenario_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_ai_scenario {

namespace {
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
    AiScenarioText text;
    std::string error;
    const bool ok = ParseAiScenario(std::string(reinterpret_cast<const char*>(data), size), text, error);
    if (!ok)
    {
        Check(!error.empty() && error.find(": ") != std::string::npos);
        return 0;
    }
    Check(text.width >= 3 && text.width <= 256 && text.height >= 3 && text.height <= 256);
    const int32_t cells = int32_t(text.width * text.height);
    for (int32_t hex : text.blocked)
        Check(hex >= 0 && hex < cells);
    for (const AiScenarioUnitLine& unit : text.units)
        Check(unit.hex >= 0 && unit.hex < cells && unit.wound >= 0 && unit.line > 0);
    for (const AiScenarioItemLine& item : text.items)
        Check(item.count >= 1 && item.count <= 10 && !item.unit.empty() && item.line > 0);
    for (const AiScenarioTownLine& town : text.towns)
        Check(town.hex >= 0 && town.hex < cells && town.entrance >= -1 && town.entrance < cells);
    for (const AiScenarioObjectLine& object : text.objects)
        Check(object.hex >= 0 && object.hex < cells && object.entrance >= -1 && object.entrance < cells);
    return 0;
}

} // namespace fuzz_ai_scenario

ZP_FUZZ_TARGET(fuzz_ai_scenario)
