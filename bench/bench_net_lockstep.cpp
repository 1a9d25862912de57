// The lockstep of a network game: a receiving core applying 10,000 recorded
// unit commands (moves of 200 registered units) in one run of its queue
// (bound: 1 s), and an objects sync of 200 changed units written by the
// acting core.
#include "base/binary_io.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Members are destroyed in reverse order, so the registry, the databases and the globals set to
// them are declared before the core that uses them.
struct LockstepBenchWorld
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    gmMRVSkillDatabase skills;
    ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    std::unique_ptr<GMMRVCORE> core;

    LockstepBenchWorld(bool acting)
    {
        descs.SetServices(&items, &skills);
        auto* desc = new MRVUNITDESC();
        desc->id = "fighter";
        descs.AddDesc(desc);
        core = std::make_unique<GMMRVCORE>();
        core->unitDescDatabase = &descs;
        core->itemDatabase = &items;
        core->networkGame = 1;
        core->localTurn = acting;
        for (int32_t i = 0; i < 200; ++i)
        {
            ZPUID made;
            if (!core->CreateUnit("fighter", made, false, true, false))
                break;
            // Odd indices go to legions and even ones to empire, 100 units each when all are made.
            MRVUNIT::FromId(made)->SetSide(i % 2 ? "legions" : "empire");
            core->worldScene.Units.Add(made);
        }
        // Registration waits until the units are in the scene's list, because the move commands
        // address them by number, 1 to 200.
        core->Net().Net_RegisterMapObjects();
    }
    ~LockstepBenchWorld()
    {
        // A copy, because the scene's list is emptied before the units are deleted. The units go
        // while the registry still stands, since FromId has to turn their ids into pointers.
        const CDynamicArray<ZPUID> units = core->worldScene.Units;
        core->worldScene.Units.RemoveAll();
        for (const ZPUID& id : units)
            delete MRVUNIT::FromId(id);
        core.reset();
    }
};

void BM_LockstepApply10000UnitCommands(benchmark::State& state)
{
    LockstepBenchWorld world(false);
    // The recorded stream: moves of the 200 units in turn.
    std::vector<std::vector<uint8_t>> stream;
    for (uint32_t i = 0; i < 10000; ++i)
    {
        std::vector<uint8_t> m(60, 0);
        StoreU32LE(m.data(), GMMRV_NM_UNIT_CMD_ID);
        StoreU32LE(m.data() + 4, 60);
        StoreU32LE(m.data() + 32, i + 1);
        StoreU32LE(m.data() + 40, UNIT_CMD_MOVE);
        // Unit numbers start over after 200: i = 199 gives 200 and i = 200 gives 1 again.
        StoreU32LE(m.data() + 44, 1 + i % 200);
        // 200 is not a multiple of 97, so successive moves of one unit differ: unit 1 gets 0 at i
        // = 0 and 6 at i = 200.
        StoreU32LE(m.data() + 56, i % 97);
        stream.push_back(std::move(m));
    }
    NetMessageQueue queue;
    world.core->Net().netQueue = &queue;
    for (auto _ : state)
    {
        // Filling the queue stays out of the measured time. The loop below runs until the queue is
        // empty, so each pass starts from the same 10,000 messages.
        state.PauseTiming();
        for (const std::vector<uint8_t>& m : stream)
            queue.Append(m.data());
        state.ResumeTiming();
        // A move ends the frame's run (result 1): one run per command.
        while (!queue.IsEmpty())
            world.core->Net().Net_ProcessGameMessages();
    }
    // The queue is declared after the world and so is destroyed first; the core must drop its
    // pointer before that.
    world.core->Net().netQueue = nullptr;
    // Shows 1 if the core is still in a network game after the run, 0 if applying the stream ended
    // it.
    state.counters["alive"] = world.core->networkGame != 0 ? 1 : 0;
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_LockstepApply10000UnitCommands)->Unit(benchmark::kMillisecond);

uint64_t s_lockstepSyncMessages = 0;

void BM_LockstepObjectsSync200Units(benchmark::State& state)
{
    LockstepBenchWorld world(true);
    // The library may call this function several times while it settles the iteration count, so
    // the total restarts to match this call's iterations.
    s_lockstepSyncMessages = 0;
    world.core->Net().netSendGameMessage = [](GMMRVCORE&, const uint8_t*) { ++s_lockstepSyncMessages; };
    for (auto _ : state)
    {
        // All units are marked again before each sync, so that every sync has the full set to
        // write.
        for (const ZPUID& id : world.core->worldScene.Units)
            world.core->Net_MarkObjectChanged(id);
        world.core->Net_SendObjectsSync();
    }
    world.core->Net().netSendGameMessage = nullptr;
    // One message per unit and sync.
    state.counters["messages_per_sync"] = double(s_lockstepSyncMessages) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_LockstepObjectsSync200Units)->Unit(benchmark::kMillisecond);

} // namespace
