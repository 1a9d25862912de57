// The arena check of a network battle applied to 20 units: the received
// order (the local list reversed), the five values, the active unit and the
// checksums of the units' save texts (bound: 0.5 ms).
#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVUnitCheck.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void DropUnitCheckLog(const char*, size_t, void*) {}

void BM_CoreUnitDataCheck20Units(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    core.unitDescDatabase = &descs;
    core.gameMode = MRV_GAME_MODE_ARENA;
    core.networkGame = 1;
    core.localTurn = false;
    GMMRV_ARENA_SCENE& arena = core.arenaScene;
    std::vector<std::unique_ptr<MRVUNIT>> units;
    for (int32_t i = 0; i < 20; ++i)
    {
        const std::string id = "check_" + std::to_string(i);
        auto* desc = new MRVUNITDESC();
        desc->id = id.c_str();
        desc->stats = MRVSTATS();
        desc->stats.stats[MRV_STAT_HP] = 30;
        descs.AddDesc(desc);
        ZPUID made;
        core.CreateUnit(id.c_str(), made, false, true, false);
        units.emplace_back(MRVUNIT::FromId(made));
        units.back()->SetSide(i < 10 ? "empire" : "elves");
        units.back()->networkId = i + 1;
        units.back()->SetArenaMode(1);
        arena.Units.Add(made);
    }
    std::vector<UnitCheckRecord> records;
    for (int32_t i = 19; i >= 0; --i)
        records.push_back(MakeUnitCheckRecord(*units[size_t(i)], nullptr));
    LogSetSink(&DropUnitCheckLog, nullptr);
    for (auto _ : state)
    {
        core.Net().Net_OnUnitDataCheck(5, 1, uint32_t(records.size()), records.data());
        if (arena.GetActiveUnit() != units[4]->id)
        {
            state.SkipWithError("the active unit was not set");
            break;
        }
    }
    LogSetSink(nullptr, nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()));
    arena.SetActiveUnitId(ZPUID());
    arena.Units.RemoveAll();
    units.clear();
    descs.Clear();
}
BENCHMARK(BM_CoreUnitDataCheck20Units)->Unit(benchmark::kMicrosecond);

} // namespace
