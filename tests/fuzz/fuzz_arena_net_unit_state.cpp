// Reads any input as the cover answer (GMMRV_NM_ARENA_UNIT_STATE) applied
// on another machine and on the one that waits for it, in a network battle
// of four units: nothing crashes, a bad notice is refused with a log line,
// and the arena keeps exactly its units.
#include "fuzz_arena_net_support.h"
#include "fuzz_registry.h"
#include "game/core/gmMRVUnitCheck.h"

#include <string>

namespace fuzz_arena_net_unit_state {

int TestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_arena_net::RunArenaMessage(
        data, size, GMMRV_NM_ARENA_UNIT_STATE, [](GMMRVCORE& core, const uint8_t* message, uint32_t size) {
            core.Net().Net_OnArenaUnitState(message, size);
            core.coreFlags |= 0x100u;
            core.Net().Net_OnArenaUnitState(message, size);
        });
}

} // namespace fuzz_arena_net_unit_state

ZP_FUZZ_TARGET(fuzz_arena_net_unit_state)
