#pragma once
// Machines of the network benchmarks on the in-process hub: each a hub user
// with its transport, the notices it received, its own clock and a lobby
// chooser, beside a lobby manager that the benchmark owns (alone or in a
// game core). A lobby frame of every machine, and the start of a lobby of all
// of them through their choosers.

#include "base/binary_io.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace net_bench {

struct Machine
{
    std::unique_ptr<SteamNetHubUser> user;
    ZP_NET_STEAM net;
    std::vector<std::vector<uint8_t>> inbox;
    uint32_t clock = 0;
    // The benchmark's manager of this machine.
    LobbyManager* manager = nullptr;
    std::unique_ptr<LobbyChooser> chooser;
};

// The inbox the transport's notices go to while a machine receives.
inline std::vector<std::vector<uint8_t>>* s_inbox = nullptr;

inline void Collect(uint32_t, const uint8_t* message)
{
    if (s_inbox)
        s_inbox->emplace_back(message, message + LoadU32LE(message + 4));
}

// The map every machine's manager knows.
inline LobbyMapEntry Map()
{
    LobbyMapEntry map;
    map.id = "vale";
    map.path = "resources/vale.scene";
    map.races = {1, 2, 3};
    return map;
}

// The machine as the hub's user id, its transport up and collecting.
inline void Join(SteamNetHub& hub, Machine& m, uint64_t id)
{
    m.user = hub.AddUser(id, "bench");
    m.net.SetBackend(m.user.get());
    m.net.SetMessageCallback(&Collect);
    m.net.Init();
}

// The host of the machine's manager: one identity everywhere, the machine's
// clock.
inline LobbyManagerHost Host(Machine& m)
{
    LobbyManagerHost host;
    host.localIdentity = [] { return std::string("same"); };
    Machine* self = &m;
    host.clockMs = [self] { return self->clock; };
    return host;
}

// The transport's receive step into the machine's inbox.
inline void Receive(Machine& m)
{
    s_inbox = &m.inbox;
    m.net.Process(2);
    s_inbox = nullptr;
}

// One lobby frame of every machine: its notices offered to the lobby list,
// the manager and the chooser, then the manager's update and the chooser's
// step.
inline void LobbyFrame(const std::vector<Machine*>& machines)
{
    for (Machine* m : machines)
    {
        Receive(*m);
        LobbyManager& manager = *m->manager;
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

// The first machine opens a lobby on the map, the others join it, until
// every chooser is finished (5000 frames at most); the choosers are gone
// after a start. False when the lobby did not start.
inline bool StartLobby(const std::vector<Machine*>& machines, const std::string& name)
{
    const std::string bookmark = "/tmp/" + name + "_" + std::to_string(getpid()) + ".txt";
    machines[0]->chooser = std::make_unique<LobbyChooser>(*machines[0]->manager, Map().id, bookmark);
    for (int i = 0; i < 20; ++i)
        LobbyFrame(machines);
    for (size_t i = 1; i < machines.size(); ++i)
        machines[i]->chooser = std::make_unique<LobbyChooser>(*machines[i]->manager, uint64_t(0), bookmark);
    bool started = false;
    for (int i = 0; i < 5000 && !started; ++i)
    {
        LobbyFrame(machines);
        started = true;
        for (Machine* m : machines)
            started = started && m->chooser->IsFinished();
    }
    std::remove(bookmark.c_str());
    if (started)
        for (Machine* m : machines)
            m->chooser.reset();
    return started;
}

} // namespace net_bench
