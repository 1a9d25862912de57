// The save text of a world map of the sample mission's size (20 x 14, six
// sides, ten units) after ten turns: writing it (GMMRVCORE::SaveGameToBuffer)
// and the loader's up-front check of the whole text. Bound: 50 ms each.
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kit/core_trace.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds a small world map, plays ten turn starts on it and uses the result to time writing the
// save text and checking it. Both benchmarks build the same kind of world; the check writes its
// text once, before the loop, and then reads that one string again and again. The registry is
// declared before the core, so ids can be resolved for as long as the core lives.
struct SaveWorld
{
    SaveWorld()
    {
        map.SetSize(20, 14);
        core.worldScene.hexmap = &map;
        core.worldScene.InitPlaySides();
        core.worldScene.FindPlaySide("empire")->playerType = 1;
        core.worldScene.PlayerSide = "empire";
        core.worldScene.CurrentSide = "empire";
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        core.gameType = 1;
        const char* const sides[] = {"empire", "legions", "neutral"};
        for (int32_t i = 0; i < 10; ++i)
        {
            auto* unit = new MRVUNIT();
            unit->unitId = ("bench_save_" + std::to_string(i)).c_str();
            unit->hp = 10;
            // Hexes are 29 apart, from 0 to 261, so no two units share one. The sides take turns,
            // giving empire four units and the others three each.
            core.worldScene.AddUnit(unit->id, 0, sides[i % 3], (i * 29) % 280, false);
        }
        for (int32_t turn = 0; turn < 10; ++turn)
            core.Turns().StartTurn(false);
        // Drops what the ten set-up turns left in the trace, so that the timed part starts with
        // empty lists.
        TraceOf(core).ClearRecords();
        TraceOf(core).ClearScriptEvents();
    }
    ~SaveWorld()
    {
        core.worldScene.Clear();
        // The map is destroyed before the core, which must not keep a pointer to it.
        core.worldScene.hexmap = nullptr;
    }
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    ZPHexmap map;
};

void BM_CoreSaveGameToBufferSampleSize(benchmark::State& state)
{
    SaveWorld world;
    size_t bytes = 0;
    for (auto _ : state)
    {
        // A new string each time, so growing the buffer is part of the measured cost.
        std::string text;
        world.core.Saves().SaveGameToBuffer(text, "bench.dat", false);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_CoreSaveGameToBufferSampleSize)->Unit(benchmark::kMicrosecond);

void BM_CoreCheckSaveTextSampleSize(benchmark::State& state)
{
    SaveWorld world;
    std::string text;
    world.core.Saves().SaveGameToBuffer(text, "bench.dat", false);
    for (auto _ : state)
    {
        std::string reason;
        benchmark::DoNotOptimize(CoreSaves::CheckSaveText(text.data(), text.size(), reason));
    }
    // Counts the whole text for each pass, which lets the library report a throughput.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CoreCheckSaveTextSampleSize)->Unit(benchmark::kMicrosecond);

} // namespace
