// The game core's network step of a running three-player game on the hub:
// each machine's receive step with its notices through the core's notice
// handler, then Net_Update (the lobby manager and session, the waiting and
// connection watch, the ordered queue, the timers, the acting machine's
// objects sync and timer syncs). Bound: 0.2 ms per frame of all three.

#include "base/binary_io.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "net/zp_net_lobby.h"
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

std::vector<std::vector<uint8_t>>* s_updateInbox = nullptr;

void UpdateBenchCollect(uint32_t, const uint8_t* message)
{
    if (s_updateInbox)
        s_updateInbox->emplace_back(message, message + LoadU32LE(message + 4));
}

struct UpdateBenchMachine
{
    std::unique_ptr<SteamNetHubUser> user;
    ZP_NET_STEAM net;
    std::vector<std::vector<uint8_t>> inbox;
    uint32_t clock = 0;
    std::unique_ptr<LobbyChooser> chooser;
    // Made after the transport, gone before it.
    std::unique_ptr<GMMRVCORE> core;
};

// The lobby's frame before the game: the managers and choosers alone.
void LobbyFrame(std::vector<std::unique_ptr<UpdateBenchMachine>>& machines)
{
    for (auto& m : machines)
    {
        s_updateInbox = &m->inbox;
        m->net.Process(2);
        s_updateInbox = nullptr;
        LobbyManager& manager = *m->core->lobbyManager;
        for (const auto& message : m->inbox)
        {
            const uint32_t type = LoadU32LE(message.data());
            if (!OnLobbyListMessage(m->net, message.data(), manager.GetLobbyList()))
                manager.OnMessage(type, message.data());
            if (m->chooser)
                m->chooser->OnMessage(type, message.data());
        }
        m->inbox.clear();
        m->clock += 16;
        manager.Update();
        if (m->chooser)
            m->chooser->Run(0.016f);
    }
}

// The game's frame: the notices through the core, then its network step.
void GameFrame(std::vector<std::unique_ptr<UpdateBenchMachine>>& machines)
{
    for (auto& m : machines)
    {
        s_updateInbox = &m->inbox;
        m->net.Process(2);
        s_updateInbox = nullptr;
        for (const auto& message : m->inbox)
            m->core->Net_HandleMessage(LoadU32LE(message.data()), message.data());
        m->inbox.clear();
        m->clock += 16;
        m->core->frameStep = 0.016f;
        m->core->Net_Update();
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
    LobbyMapEntry map;
    map.id = "vale";
    map.path = "resources/vale.scene";
    map.races = {1, 2, 3};
    const uint64_t userIds[] = {0x0110000100000041ull, 0x0110000100000052ull, 0x0110000100000063ull};
    for (uint64_t id : userIds)
    {
        auto m = std::make_unique<UpdateBenchMachine>();
        m->user = hub.AddUser(id, "bench");
        m->net.SetBackend(m->user.get());
        m->net.SetMessageCallback(&UpdateBenchCollect);
        m->net.Init();
        m->core = std::make_unique<GMMRVCORE>();
        m->core->unitDescDatabase = &descs;
        m->core->itemDatabase = &items;
        m->core->m_netService = &m->net;
        UpdateBenchMachine* self = m.get();
        LobbyManagerHost host;
        host.localIdentity = [] { return std::string("same"); };
        host.clockMs = [self] { return self->clock; };
        m->core->lobbyManager = std::make_unique<LobbyManager>(&m->net, host);
        m->core->lobbyManager->Maps() = {map};
        machines.push_back(std::move(m));
    }
    const std::string bookmark = "/tmp/zpbench_net_update_" + std::to_string(getpid()) + ".txt";
    machines[0]->chooser =
        std::make_unique<LobbyChooser>(*machines[0]->core->lobbyManager, std::string("vale"), bookmark);
    for (int i = 0; i < 20; ++i)
        LobbyFrame(machines);
    for (size_t i = 1; i < machines.size(); ++i)
        machines[i]->chooser = std::make_unique<LobbyChooser>(*machines[i]->core->lobbyManager, uint64_t(0), bookmark);
    bool started = false;
    for (int i = 0; i < 5000 && !started; ++i)
    {
        LobbyFrame(machines);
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

    // The running game on every machine: the three sides of the session,
    // 30 registered units each, the first side acting with its turn timer.
    for (auto& m : machines)
    {
        m->chooser.reset();
        GMMRVCORE& core = *m->core;
        MissionLobby* session = core.lobbyManager->GetMissionLobby();
        if (!session)
        {
            state.SkipWithError("no mission lobby");
            return;
        }
        core.networkGame = 1;
        core.netMissionStarting = true;
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        core.worldTurnTimeLimit = 600.0f;
        core.turnTimeLeft = 600.0f;
        for (const LobbySide& record : session->GetGameSetup().sides)
            if (MRV_PLAYSIDE* side = core.worldScene.GetOrAddPlaySide(record.side.c_str()))
                side->playerType = record.playerId == core.Net_LocalId() ? 1 : IsValidNetId(record.playerId) ? 2 : 0;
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
        core.Net_RegisterMapObjects();
    }
    for (int i = 0; i < 10; ++i)
        GameFrame(machines);
    for (auto _ : state)
        GameFrame(machines);

    for (auto& m : machines)
    {
        m->core->lobbyManager->LeaveLobby();
        const CDynamicArray<ZPUID> units = m->core->worldScene.Units;
        m->core->worldScene.Units.RemoveAll();
        for (const ZPUID& id : units)
            delete MRVUNIT::FromId(id);
        m->core->m_netService = nullptr;
        m->core.reset();
    }
}
BENCHMARK(BM_NetUpdateOfARunningThreePlayerGame)->Unit(benchmark::kMicrosecond);

} // namespace
