// Reads any input as the cover-unit message (GMMRV_NM_ARENA_COVER_UNIT):
// nothing crashes and a bad message is refused.
#include "fuzz_arena_net_support.h"
#include "fuzz_registry.h"
#include "game/core/gmMRVUnitCheck.h"

#include <string>

namespace fuzz_arena_net_cover_unit {

int TestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_arena_net::RunArenaMessage(
        data, size, GMMRV_NM_ARENA_COVER_UNIT, [](GMMRVCORE& core, const uint8_t* message, uint32_t size) {
            (void)core;
            int32_t id = 0;
            std::string reason;
            ReadArenaCoverUnit(message, size, id, reason);
        });
}

} // namespace fuzz_arena_net_cover_unit

ZP_FUZZ_TARGET(fuzz_arena_net_cover_unit)
