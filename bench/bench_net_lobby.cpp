// The mission lobby's numbered game messages: 10,000 of them arriving in a
// random order (fixed seed) and stored strictly in number order. Bound: 20 ms.

#include "base/binary_io.h"
#include "net/zp_net_lobby.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

void BM_LobbyTenThousandNumberedMessagesInRandomOrder(benchmark::State& state)
{
    std::vector<uint32_t> order(10000);
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i + 1;
    std::mt19937 random(136);
    std::shuffle(order.begin(), order.end(), random);
    uint8_t message[40] = {};
    StoreU32LE(message, 10014);
    StoreU32LE(message + 4, sizeof message);
    for (auto _ : state)
    {
        GameMessageStream stream;
        uint32_t taken = 0;
        for (uint32_t number : order)
        {
            StoreU32LE(message + 32, number);
            stream.Arrive(message);
            // Every peer has what was stored: the history stays short; the
            // game core takes what was stored each frame.
            stream.TrimHistory(stream.lastSequence);
            taken += stream.processing.GetCount();
            stream.processing.RemoveFront(stream.processing.GetCount());
        }
        if (stream.lastSequence != 10000 || taken != 10000)
            state.SkipWithError("messages were not stored in order");
        benchmark::DoNotOptimize(stream.lastSequence);
    }
}
BENCHMARK(BM_LobbyTenThousandNumberedMessagesInRandomOrder)->Unit(benchmark::kMillisecond);

} // namespace
