// Reads any input as one of the transport's, the lobby's or the game's messages through
// the catalogue reader: nothing crashes, a refused message gives a reason and
// no fields, a read one gives its type line and one line per field.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "net/zp_net_catalogue.h"
#include "support/log_capture.h"

#include <cstdlib>

namespace fuzz_net_message {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 65536)
        return 0;
    std::vector<std::string> lines;
    std::string reason;
    if (!ReadNetMessage(data, uint32_t(size), lines, reason))
    {
        if (reason.empty() || !lines.empty())
            std::abort();
        return 0;
    }
    const uint32_t id = LoadU32LE(data);
    const NetMessageEntry* entry = id == 11000 ? FindNetMessage(id, LoadU32LE(data + 40)) : FindNetMessage(id);
    if (!entry || lines.size() != entry->fields.size() + 1)
        std::abort();
    return 0;
}

} // namespace fuzz_net_message

ZP_FUZZ_TARGET(fuzz_net_message)
