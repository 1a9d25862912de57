// One arena frame of the core with 16 idle units: two human sides of eight,
// the first unit's turn waiting for its player's input (bound: 200 us).
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Sets up two sides of eight units in an arena, makes the first unit active and times battle
// updates in which nobody acts. Each unit gets its own desc and is held both by a local owning
// vector and, by id, in the arena's list. After each update the state and the active unit are
// compared with the start, since a turn that moved on would measure other work.
void BM_CoreArenaFrame16IdleUnits(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    core.unitDescDatabase = &descs;
    for (const char* side : {"empire", "elves"})
        if (MRV_PLAYSIDE* playside = core.worldScene.GetOrAddPlaySide(side))
            playside->playerType = 1;
    core.gameMode = MRV_GAME_MODE_ARENA;
    GMMRV_ARENA_SCENE& arena = core.arenaScene;
    arena.PlayerBannerSide = "empire";
    arena.EnemyBannerSide = "elves";
    std::vector<std::unique_ptr<MRVUNIT>> units;
    for (int32_t i = 0; i < 16; ++i)
    {
        const std::string id = "idle_" + std::to_string(i);
        auto* desc = new MRVUNITDESC();
        desc->id = id.c_str();
        desc->stats = MRVSTATS();
        desc->stats.stats[MRV_STAT_HP] = 30;
        // Values run from 20 for the first unit to 35 for the last, so no two units tie.
        desc->stats.stats[MRV_STAT_INI] = 20 + i;
        descs.AddDesc(desc);
        ZPUID made;
        core.CreateUnit(id.c_str(), made, false, true, false);
        units.emplace_back(MRVUNIT::FromId(made));
        units.back()->SetSide(i < 8 ? "empire" : "elves");
        units.back()->SetArenaMode(1);
        arena.Units.Add(made);
    }
    arena.SetActiveUnitId(arena.Units[0]);
    core.Battle().arenaState = 2;
    core.frameStep = 0.02f;
    for (auto _ : state)
    {
        core.Battle().UpdateArenaBattle();
        if (core.Battle().arenaState != 2 || arena.GetActiveUnit() != units[0]->id)
        {
            // Leaving by break rather than return keeps the clean-up below running.
            state.SkipWithError("the idle turn moved on");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    // The arena's ids go first, then the units they name, then the descs the units were created
    // from.
    arena.Units.RemoveAll();
    units.clear();
    descs.Clear();
}
BENCHMARK(BM_CoreArenaFrame16IdleUnits)->Unit(benchmark::kMicrosecond);

} // namespace
