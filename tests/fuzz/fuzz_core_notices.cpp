// Reads any input as a notice of the transport taken by the game core's
// notice handler: the first byte picks the notice id (timer and clock syncs,
// the start notices, the battle notices, the game state, a join request, the
// lobby notices) and whether a network game runs, the rest is the notice with
// its size field set to its length as the transport delivers it. Nothing is
// read past its end; a sync never sets a timer to a value it did not carry,
// and a timer or the game clock never takes a value that is no number.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "game/core/gmMRVCore.h"
#include "support/log_capture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace fuzz_core_notices {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static const uint32_t kIds[] = {9988, 9989, 9990, 9991, 9992, 9993, 9994, 9995, 9996, 9997,
                                    126,  129,  100,  101,  102,  109,  110,  131,  105};
    if (size < 2 || size > 65536)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> message(data + 1, data + size);
    if (message.size() < 8)
        return 0;
    const uint32_t type = kIds[(mode & 0x7F) % (sizeof kIds / sizeof kIds[0])];
    StoreU32LE(message.data(), type);
    StoreU32LE(message.data() + 4, uint32_t(message.size()));
    static std::unique_ptr<GMMRVCORE> core = std::make_unique<GMMRVCORE>();
    core->networkGame = (mode & 0x80) ? 1 : 0;
    core->Net().netFatalBoxOpen = true;
    const float turnBefore = core->Turns().turnTimeLeft;
    core->Net().Net_HandleMessage(type, message.data());
    if (!std::isfinite(core->Turns().turnTimeLeft) || !std::isfinite(core->Net().netClock.gameClock))
        std::abort();
    if (type == 9995 && std::memcmp(&core->Turns().turnTimeLeft, &turnBefore, sizeof turnBefore) != 0)
    {
        // Only a whole sync of the turn timer sets it, to the value it carried.
        if (message.size() < 48 || LoadU32LE(message.data() + 44) != 0)
            std::abort();
        float value = 0.0f;
        std::memcpy(&value, message.data() + 40, sizeof value);
        if (std::memcmp(&value, &core->Turns().turnTimeLeft, sizeof value) != 0)
            std::abort();
    }
    return 0;
}

} // namespace fuzz_core_notices

ZP_FUZZ_TARGET(fuzz_core_notices)
