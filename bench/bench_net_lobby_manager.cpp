// The lobby manager's frame in a started three-player lobby on the hub: each
// machine's receive step, its notices offered to the lobby list and the
// manager, and the manager's update with its session's step (pings,
// connection checks). Bound: 0.2 ms per frame of all three.

#include "base/binary_io.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct BenchInbox
{
    std::vector<std::vector<uint8_t>> messages;
};
BenchInbox* s_benchInbox = nullptr;

void BenchCollect(uint32_t, const uint8_t* message)
{
    if (s_benchInbox)
        s_benchInbox->messages.emplace_back(message, message + LoadU32LE(message + 4));
}

struct BenchMachine
{
    std::unique_ptr<SteamNetHubUser> user;
    ZP_NET_STEAM net;
    BenchInbox inbox;
    uint32_t clock = 0;
    std::unique_ptr<LobbyManager> manager;
    std::unique_ptr<LobbyChooser> chooser;
};

void Frame(std::vector<std::unique_ptr<BenchMachine>>& machines)
{
    for (auto& m : machines)
    {
        s_benchInbox = &m->inbox;
        m->net.Process(2);
        s_benchInbox = nullptr;
        for (const auto& message : m->inbox.messages)
        {
            const uint32_t type = LoadU32LE(message.data());
            if (!OnLobbyListMessage(m->net, message.data(), m->manager->GetLobbyList()))
                m->manager->OnMessage(type, message.data());
            if (m->chooser)
                m->chooser->OnMessage(type, message.data());
        }
        m->inbox.messages.clear();
        m->clock += 16;
        m->manager->Update();
        if (m->chooser)
            m->chooser->Run(0.016f);
    }
}

void BM_LobbyManagerFrameOfAStartedThreePlayerLobby(benchmark::State& state)
{
    SteamNetHub hub;
    std::vector<std::unique_ptr<BenchMachine>> machines;
    LobbyMapEntry map;
    map.id = "vale";
    map.path = "resources/vale.scene";
    map.races = {1, 2, 3};
    const uint64_t ids[] = {0x0110000100000011ull, 0x0110000100000022ull, 0x0110000100000033ull};
    for (uint64_t id : ids)
    {
        auto m = std::make_unique<BenchMachine>();
        m->user = hub.AddUser(id, "bench");
        m->net.SetBackend(m->user.get());
        m->net.SetMessageCallback(&BenchCollect);
        m->net.Init();
        BenchMachine* self = m.get();
        LobbyManagerHost host;
        host.localIdentity = [] { return std::string("same"); };
        host.clockMs = [self] { return self->clock; };
        m->manager = std::make_unique<LobbyManager>(&m->net, host);
        m->manager->Maps() = {map};
        machines.push_back(std::move(m));
    }
    const std::string bookmark = "/tmp/zpbench_lobby_manager_" + std::to_string(getpid()) + ".txt";
    machines[0]->chooser = std::make_unique<LobbyChooser>(*machines[0]->manager, std::string("vale"), bookmark);
    for (int i = 0; i < 20; ++i)
        Frame(machines);
    for (size_t i = 1; i < machines.size(); ++i)
        machines[i]->chooser = std::make_unique<LobbyChooser>(*machines[i]->manager, uint64_t(0), bookmark);
    bool started = false;
    for (int i = 0; i < 5000 && !started; ++i)
    {
        Frame(machines);
        started = true;
        for (auto& m : machines)
            started = started && m->chooser->IsFinished();
    }
    std::remove(bookmark.c_str());
    if (!started)
    {
        state.SkipWithError("the lobby did not start");
        return;
    }
    for (auto& m : machines)
        m->chooser.reset();
    for (auto _ : state)
        Frame(machines);
    for (auto& m : machines)
        m->manager->LeaveLobby();
}
BENCHMARK(BM_LobbyManagerFrameOfAStartedThreePlayerLobby)->Unit(benchmark::kMicrosecond);

} // namespace
