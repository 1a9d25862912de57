// The battle turn queue: 10,000 turns of a 40-unit arena queue, each acting
// unit (the queue's first) moving on with the decrement 10, so that extra
// turns, ends of turn and the next cycle's placements all come up.
#include "base/crt_rand.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void BM_SceneAdvanceTurnQueue40x10000(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    core.unitDescDatabase = &descs;
    core.gameMode = MRV_GAME_MODE_ARENA;
    std::vector<std::unique_ptr<MRVUNIT>> units;
    GMMRV_ARENA_SCENE& arena = core.arenaScene;
    for (int32_t i = 0; i < 40; ++i)
    {
        // Initiatives 20..98 in steps of 2, with some equal pairs.
        const std::string id = "queue_" + std::to_string(i);
        auto* desc = new MRVUNITDESC();
        desc->id = id.c_str();
        desc->stats = MRVSTATS();
        desc->stats.stats[MRV_STAT_HP] = 20;
        desc->stats.stats[MRV_STAT_INI] = 20 + (i / 2) * 4;
        descs.AddDesc(desc);
        ZPUID made;
        core.CreateUnit(id.c_str(), made, false, true, false);
        units.emplace_back(MRVUNIT::FromId(made));
        units.back()->SetArenaMode(1);
        arena.Units.Add(made);
    }
    size_t turns = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        crt_srand(1);
        for (const std::unique_ptr<MRVUNIT>& unit : units)
        {
            unit->iniPenalty = 0;
            unit->arenaCounters[1] = 0;
        }
        RANDOM battle("battle");
        battle.Sync(5);
        arena.SortUnitsByInitiative(battle);
        state.ResumeTiming();
        for (int32_t turn = 0; turn < 10000; ++turn)
            arena.AdvanceTurnQueue(arena.Units[0], 10);
        turns += 10000;
    }
    benchmark::DoNotOptimize(turns);
    state.SetItemsProcessed(int64_t(turns));
    arena.Units.RemoveAll();
    units.clear();
    descs.Clear();
}
BENCHMARK(BM_SceneAdvanceTurnQueue40x10000)->Unit(benchmark::kMillisecond);

} // namespace
