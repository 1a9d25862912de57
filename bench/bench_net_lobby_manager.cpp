// The lobby manager's frame in a started three-player lobby on the hub: each
// machine's receive step, its notices offered to the lobby list and the
// manager, and the manager's update with its session's step (pings,
// connection checks). Bound: 0.2 ms per frame of all three.

#include "bench_net_hub.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct BenchMachine : net_bench::Machine
{
    std::unique_ptr<LobbyManager> ownManager;
};

void BM_LobbyManagerFrameOfAStartedThreePlayerLobby(benchmark::State& state)
{
    SteamNetHub hub;
    std::vector<std::unique_ptr<BenchMachine>> owned;
    std::vector<net_bench::Machine*> machines;
    const uint64_t ids[] = {0x0110000100000011ull, 0x0110000100000022ull, 0x0110000100000033ull};
    for (uint64_t id : ids)
    {
        auto m = std::make_unique<BenchMachine>();
        net_bench::Join(hub, *m, id);
        m->ownManager = std::make_unique<LobbyManager>(&m->net, net_bench::Host(*m));
        m->ownManager->Maps() = {net_bench::Map()};
        m->manager = m->ownManager.get();
        machines.push_back(m.get());
        owned.push_back(std::move(m));
    }
    if (!net_bench::StartLobby(machines, "zpbench_lobby_manager"))
    {
        state.SkipWithError("the lobby did not start");
        return;
    }
    for (auto _ : state)
        net_bench::LobbyFrame(machines);
    for (net_bench::Machine* m : machines)
        m->manager->LeaveLobby();
}
BENCHMARK(BM_LobbyManagerFrameOfAStartedThreePlayerLobby)->Unit(benchmark::kMicrosecond);

} // namespace
