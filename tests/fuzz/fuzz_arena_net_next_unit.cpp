// Reads any input as the unit-state check (GMMRV_NM_ARENA_NEXT_UNIT)
// applied in a network battle of four units: nothing crashes, a bad message
// is refused with a log line, and the arena keeps exactly its units.
#include "fuzz_arena_net_support.h"
#include "fuzz_registry.h"
#include "game/core/gmMRVUnitCheck.h"
#include "net/zp_net_settings.h"

#include <string>

namespace fuzz_arena_net_next_unit {

int TestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_arena_net::RunArenaMessage(
        data, size, GMMRV_NM_ARENA_NEXT_UNIT, [](GMMRVCORE& core, const uint8_t* message, uint32_t size) {
            core.Net().Net_ProcessUnitDataCheck(message, size);
        });
}

} // namespace fuzz_arena_net_next_unit

ZP_FUZZ_TARGET(fuzz_arena_net_next_unit)
