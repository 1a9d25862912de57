// Reads any input as the "network_player" blocks of a saved game, writes
// every record read back and reads that again: the records must survive the
// round.
#include "fuzz_registry.h"
#include "game/scene/gmMRVPlaySideSetup.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_network_player {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    std::vector<PlaySideSetup> records;
    ReadNetworkPlayers(reinterpret_cast<const char*>(data), size, records);
    std::string text;
    for (const PlaySideSetup& record : records)
        WriteNetworkPlayer(record, text);
    // A quoted text read never holds a quote or a line break, so what was
    // read writes back into blocks that read again whole.
    std::vector<PlaySideSetup> again;
    if (!ReadNetworkPlayers(text.data(), text.size(), again) || again.size() != records.size())
        std::abort();
    for (size_t i = 0; i < records.size(); ++i)
        if (again[i].net_id != records[i].net_id || again[i].lord_type != records[i].lord_type ||
            !(again[i].name == records[i].name) || !(again[i].race == records[i].race))
            std::abort();
    return 0;
}

} // namespace fuzz_network_player

ZP_FUZZ_TARGET(fuzz_network_player)
