// Part of the fuzz program, so every target runs with it. The clocks the
// engine would read are fixed before the first input, so what an input does
// never depends on how fast the machine runs it (a folder listing trusted or
// checked again, a loading screen redrawn or not): the same seed gives the
// same run. So are the random bytes the libraries below the engine ask the C
// library for, and the sound device a target makes on the way (the graphics
// service asks for the sound service) is the recording one, which starts no
// threads: OpenAL's mixer and the layer's clock thread would take blocks from
// the heap whenever they ran.
#include "files/zp_background_load.h"
#include "platform/dsound/dsound_control.h"
#include "platform/win32/path_resolver.h"

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace {

struct FixedClocks
{
    FixedClocks()
    {
        SetPathListingClock([]() -> time_t { return 0; });
        SetLoadingClock([]() -> uint32_t { return 0; });
        DsNextDeviceOptions().backend = DsBackendKind::Recording;
        DsNextDeviceOptions().steppedClock = true;
    }
};

const FixedClocks s_fixedClocks;

} // namespace

// The sanitizer's heap hands the pages it holds free back to the system on a
// timer (every five seconds by default); a page taken again after that reads
// as zeros, one taken before still holds what its last owner wrote. A decoder
// that reads bytes it never wrote (the undecoded rows of a damaged frame) would
// then feed different values into the target's comparisons, and so into
// libFuzzer's next mutations, depending on how fast the machine ran the inputs
// before. Free pages stay with the heap. The thread-local blocks of libraries
// loaded at run time are not tracked, as in the test programs (their main).
extern "C" const char* __asan_default_options()
{
    return "allocator_release_to_os_interval_ms=-1:intercept_tls_get_addr=0";
}

// The XML parser under fontconfig salts its hash tables with these bytes for
// every file it reads, and the salt decides the order in which it frees their
// entries, which moves the addresses the heap hands out later. The program
// exports this definition (see CMakeLists.txt), so the libraries it loads
// take it in place of the C library's.
extern "C" void arc4random_buf(void* buffer, size_t length)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(0x5A ^ i);
}

// FFmpeg's codec library brings in a SIMD library whose start-up measures the
// resolution of the CPU's timer, keeping as many samples on the heap as the
// measurement happens to need: a number that changes from run to run, and with
// it the addresses the heap hands out afterwards. Its start-up calls the
// measurement through the dynamic linker, so the program's definition, exported
// (see CMakeLists.txt), answers instead: one tick, and no samples.
namespace hwy::platform {
uint64_t TimerResolution()
{
    return 1;
}
} // namespace hwy::platform
