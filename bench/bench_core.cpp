// The game core's frame on the world map with nothing to do: no screens, no
// units, no services; what every frame costs before the game adds to it.
#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kit/core_trace.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CoreEmptyWorldMapFrame(benchmark::State& state)
{
    // The game's screens are off the list while the frame runs.
    GMMRV_INTERFACE* const gameScreens = GMMRV_INTERFACE::GetFirst();
    GMMRV_INTERFACE::SetFirst(nullptr);
    {
        ObjectRegistry ids;
        ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
        GMMRVCORE core;
        core.SetGameMode(MRV_GAME_MODE_WORLD_MAP);
        for (auto _ : state)
            benchmark::DoNotOptimize(core.Update(0));
        state.counters["records"] = double(TraceOf(core).GetRecords().size());
        state.SetItemsProcessed(state.iterations());
    }
    GMMRV_INTERFACE::SetFirst(gameScreens);
}
BENCHMARK(BM_CoreEmptyWorldMapFrame);

} // namespace
