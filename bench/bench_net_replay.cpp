// Replays: a replay file of 100,000 numbered game messages loaded into a
// replay lobby (the header, the players info and every message checked and
// queued).

#include "base/binary_io.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_replay.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// 100,000 messages of 40 to 136 bytes: bound 0.3 s.
void BM_NetReplayLoadHundredThousandMessages(benchmark::State& state)
{
    LobbyMapEntry map;
    map.id = "mp_sample";
    map.races = {1, 2, 5};
    const MapCatalogueList catalogue{map};
    // The header's map value is formatted from the same entry the catalogue holds, so the lobby
    // can match the two.
    std::vector<uint8_t> file =
        BuildReplayHeader("Start time : 17-12-2026 02:00:00", MapCatalogue::FormatMapValue(map), 1);
    NetPlayersInfo info;
    for (const char* side : {"empire", "elves", "undead"})
    {
        NetPlayerRecord player;
        player.side = side;
        // The record is not in the list yet, so size plus one gives the ids 1, 2 and 3.
        player.playerId = info.records.size() + 1;
        info.records.push_back(player);
    }
    std::vector<uint8_t> players;
    if (!BuildPlayersInfo(players, info))
    {
        state.SkipWithError("no players info");
        return;
    }
    file.insert(file.end(), players.begin(), players.end());
    for (uint32_t n = 1; n <= 100000; ++n)
    {
        // Sizes cycle every 25 messages in steps of four: n = 24 gives 136 bytes, n = 25 gives 40
        // again. The average is 88, or 8.8 million bytes for all messages.
        const uint32_t size = 40 + 4 * (n % 25);
        // The fill covers the whole message first; type, size and number are then written over it.
        std::vector<uint8_t> message(size, uint8_t(n));
        StoreU32LE(message.data(), 11000);
        StoreU32LE(message.data() + 4, size);
        StoreU32LE(message.data() + 32, n);
        file.insert(file.end(), message.begin(), message.end());
    }
    for (auto _ : state)
    {
        // A fresh lobby for each pass, so the queue count checked below covers this load alone.
        ReplayLobby lobby(&catalogue);
        if (!lobby.LoadReplayBytes(file.data(), file.size()) ||
            lobby.GetRoom().stream.processing.GetCount() != 100000)
            state.SkipWithError("the replay did not load whole");
        benchmark::DoNotOptimize(lobby.LastSequence());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}
BENCHMARK(BM_NetReplayLoadHundredThousandMessages)->Unit(benchmark::kMillisecond);

} // namespace
