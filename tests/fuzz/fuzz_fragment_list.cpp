// Reads the input as a ".fr" fragment list. Any text gives a list of ids;
// reading it again gives the same list, and the list written back as "id"
// lines reads as itself.

#include "fuzz_registry.h"
#include "kernel/zp_log.h"
#include "shaders/zp_fragment_manager.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_fragment_list {

namespace {

void Quiet(const char*, size_t, void*) {}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    // The reader is linear in the text; a bounded file keeps it fast.
    if (size > 1 << 14)
        return 0;
    LogSetSink(&Quiet, nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<int32_t> ids = ReadFragmentIds(text.c_str(), text.size(), "system\\fragment\\fuzz.fr");
    if (ReadFragmentIds(text.c_str(), text.size(), "system\\fragment\\fuzz.fr") != ids)
        std::abort();
    std::string written;
    for (int32_t id : ids)
        written += "id " + std::to_string(id) + "\n";
    if (ReadFragmentIds(written.c_str(), written.size(), "system\\fragment\\written.fr") != ids)
        std::abort();
    return 0;
}

} // namespace fuzz_fragment_list

ZP_FUZZ_TARGET(fuzz_fragment_list)
