// Linked into every fuzz target. The clocks the engine would read are fixed
// before the first input, so what an input does never depends on how fast the
// machine runs it (a folder listing trusted or checked again, a loading
// screen redrawn or not): the same seed gives the same run.
#include "files/zp_background_load.h"
#include "platform/win32/path_resolver.h"

#include <cstdint>
#include <ctime>

namespace {

struct FixedClocks
{
    FixedClocks()
    {
        SetPathListingClock([]() -> time_t { return 0; });
        SetLoadingClock([]() -> uint32_t { return 0; });
    }
};

const FixedClocks s_fixedClocks;

} // namespace
