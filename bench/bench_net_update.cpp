// The game core's network step of a running three-player game on the hub:
// each machine's receive step with its notices through the core's notice
// handler, then Net_Update (the lobby manager and session, the waiting and
// connection watch, the ordered queue, the timers, the acting machine's
// objects sync and timer syncs). Bound: 0.2 ms per frame of all three.

#include "bench_net_hub.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "net/zp_net_lobby.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct UpdateBenchMachine : net_bench::Machine
{
    // Made after the transport, gone before it.
    std::unique_ptr<GMMRVCORE> core;
};

// The game's frame: the notices through the core, then its network step.
void GameFrame(std::vector<std::unique_ptr<UpdateBenchMachine>>& machines)
{
    for (auto& m : machines)
    {
        net_bench::Receive(*m);
        for (const auto& message : m->inbox)
            m->core->Net().Net_HandleMessage(LoadU32LE(message.data()), message.data());
        m->inbox.clear();
        m->clock += 16;
        m->core->frameStep = 0.016f;
        m->core->Net().Net_Update();
    }
}

void BM_NetUpdateOfARunningThreePlayerGame(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    gmMRVSkillDatabase skills;
    ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    descs.SetServices(&items, &skills);
    auto* desc = new MRVUNITDESC();
    desc->id = "fighter";
    descs.AddDesc(desc);

    SteamNetHub hub;
    std::vector<std::unique_ptr<UpdateBenchMachine>> machines;
    std::vector<net_bench::Machine*> hubMachines;
    const uint64_t userIds[] = {0x0110000100000041ull, 0x0110000100000052ull, 0x0110000100000063ull};
    for (uint64_t id : userIds)
    {
        auto m = std::make_unique<UpdateBenchMachine>();
        net_bench::Join(hub, *m, id);
        m->core = std::make_unique<GMMRVCORE>();
        m->core->unitDescDatabase = &descs;
        m->core->itemDatabase = &items;
        m->core->Net().m_netService = &m->net;
        m->core->Net().lobbyManager = std::make_unique<LobbyManager>(&m->net, net_bench::Host(*m));
        m->core->Net().lobbyManager->Maps() = {net_bench::Map()};
        m->manager = m->core->Net().lobbyManager.get();
        hubMachines.push_back(m.get());
        machines.push_back(std::move(m));
    }
    if (!net_bench::StartLobby(hubMachines, "zpbench_net_update"))
    {
        state.SkipWithError("the lobby did not start");
        return;
    }

    // The running game on every machine: the three sides of the session,
    // 30 registered units each, the first side acting with its turn timer.
    for (auto& m : machines)
    {
        GMMRVCORE& core = *m->core;
        MissionLobby* session = core.Net().lobbyManager->GetMissionLobby();
        if (!session)
        {
            state.SkipWithError("no mission lobby");
            return;
        }
        core.networkGame = 1;
        core.Net().netMissionStarting = true;
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        core.Turns().worldTurnTimeLimit = 600.0f;
        core.Turns().turnTimeLeft = 600.0f;
        for (const LobbySide& record : session->GetGameSetup().sides)
            if (MRV_PLAYSIDE* side = core.worldScene.GetOrAddPlaySide(record.side.c_str()))
                side->playerType = record.playerId == core.Net().Net_LocalId() ? 1 : IsValidNetId(record.playerId) ? 2 : 0;
        if (!session->GetGameSetup().sides.empty())
            core.worldScene.CurrentSide = session->GetGameSetup().sides[0].side.c_str();
        for (int32_t i = 0; i < 30; ++i)
        {
            ZPUID made;
            if (!core.CreateUnit("fighter", made, false, true, false))
                break;
            MRVUNIT::FromId(made)->SetSide(i % 2 ? "legions" : "empire");
            core.worldScene.Units.Add(made);
        }
        core.Net().Net_RegisterMapObjects();
    }
    for (int i = 0; i < 10; ++i)
        GameFrame(machines);
    for (auto _ : state)
        GameFrame(machines);

    for (auto& m : machines)
    {
        m->core->Net().lobbyManager->LeaveLobby();
        const CDynamicArray<ZPUID> units = m->core->worldScene.Units;
        m->core->worldScene.Units.RemoveAll();
        for (const ZPUID& id : units)
            delete MRVUNIT::FromId(id);
        m->core->Net().m_netService = nullptr;
        m->core.reset();
    }
}
BENCHMARK(BM_NetUpdateOfARunningThreePlayerGame)->Unit(benchmark::kMicrosecond);

} // namespace
