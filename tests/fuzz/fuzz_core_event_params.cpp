// Reads the input as the text of a camera shake (first byte even) or a grass
// wave (odd), the rest up to its first NUL being the text: through the
// parameter reader and through the core's event handler. A text that does
// not parse leaves the parameters as they were; one that parses gives the
// same parameters when read again.
#include "fuzz_registry.h"
#include "game/core/gmMRVCore.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_core_event_params {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool SameParams(const CoreEventParams& a, const CoreEventParams& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size == 0 || size > (1u << 16))
        return 0;
    const bool grassWave = (data[0] & 1) != 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GMMRVCORE core;

    CoreEventParams start;
    start.amplitude = 2.0f;
    start.time = 3.0f;
    start.radius = 4.0f;
    start.speed = 5.0f;
    CoreEventParams params = start;
    if (!core.ParseEventParams(text.c_str(), grassWave, params))
        Check(SameParams(params, start));
    else
    {
        CoreEventParams again = start;
        Check(core.ParseEventParams(text.c_str(), grassWave, again));
        Check(SameParams(params, again));
    }

    // The same text as the kernel's event, in both game modes that act on it.
    for (int32_t mode : {MRV_GAME_MODE_WORLD_MAP, MRV_GAME_MODE_ARENA})
    {
        core.gameMode = mode;
        if (grassWave)
        {
            auto pack = PackMessage("vs", Vector3{1.0f, 0.0f, 1.0f}, text.c_str());
            MESSAGE message(pack.Args());
            core.OnEvent("grasswave", message);
        }
        else
        {
            auto pack = PackMessage("ss", "", text.c_str());
            MESSAGE message(pack.Args());
            core.OnEvent("cam_shake", message);
        }
    }
    return 0;
}

} // namespace fuzz_core_event_params

ZP_FUZZ_TARGET(fuzz_core_event_params)
