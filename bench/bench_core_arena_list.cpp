// The arena list "system\DEDOziziVi.ini" of the sample data read into the
// core's tables (CoreBattle::ReadArenaList): arenas, music, loading pictures,
// daytime lighting, difficulty rows. Bound: 2 ms a read.
#include "files/zp_io_service.h"
#include "game/core/gmMRVCore.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_CoreReadSampleArenaList(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    ZP_IO_SERVICE files{(std::string(ZP_SOURCE_DIR) + "/data").c_str()};
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    GMMRVCORE core;
    for (auto _ : state)
    {
        // The appending tables start empty, as in the core's one read.
        core.playSideIcons.clear();
        core.Battle().battleMusic.clear();
        core.Battle().arenaSplashes.clear();
        if (!core.Battle().ReadArenaList("system\\DEDOziziVi.ini"))
        {
            state.SkipWithError("the sample arena list does not read");
            break;
        }
    }
    state.counters["arenas"] = double(core.Battle().arenaList.size());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoreReadSampleArenaList)->Unit(benchmark::kMicrosecond);

} // namespace
