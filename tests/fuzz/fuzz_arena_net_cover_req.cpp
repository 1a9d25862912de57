// Reads any input as the cover request (GMMRV_NM_COVER_REQ) applied in a
// network battle of four units: nothing crashes, a bad message is refused
// with a log line, and the arena keeps exactly its units.
#include "fuzz_arena_net_support.h"
#include "fuzz_registry.h"
#include "game/core/gmMRVUnitCheck.h"

#include <string>

namespace fuzz_arena_net_cover_req {

int TestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_arena_net::RunArenaMessage(
        data, size, GMMRV_NM_COVER_REQ, [](GMMRVCORE& core, const uint8_t* message, uint32_t size) {
            core.Net().Net_OnCoverReq(message, size);
        });
}

} // namespace fuzz_arena_net_cover_req

ZP_FUZZ_TARGET(fuzz_arena_net_cover_req)
