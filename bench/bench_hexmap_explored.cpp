// The hex map's explored marks: the per-frame pass over 1,000 records, with
// every unit alive, and with every other unit gone (its mark is dropped).
#include "hexmap/zp_go_hexmap.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t kRecords = 1000;
constexpr uint32_t kExploredMapSide = 128;

struct ExploredMap
{
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    std::vector<int> units = std::vector<int>(kRecords);
    std::vector<ZPUID> ids;
    ZPHexmap map;

    ExploredMap()
    {
        map.SetSize(kExploredMapSide, kExploredMapSide);
        for (uint32_t i = 0; i < kRecords; ++i)
            ids.push_back(registry.Add(&units[i], 0x7E));
    }
    // One record per unit, each on a cell of its own.
    void Mark()
    {
        map.exploredRecords.SetSize(0);
        for (ZPHexCell& c : map.cells)
            c.explored = 0;
        for (uint32_t i = 0; i < kRecords; ++i)
            map.MarkCellExplored(ids[i], int32_t(i * 13 % (kExploredMapSide * kExploredMapSide)));
    }
};

void ExpireExploredAlive1000(benchmark::State& state)
{
    ExploredMap m;
    m.Mark();
    for (auto _ : state)
    {
        m.map.ExpireExploredCells();
        benchmark::DoNotOptimize(m.map.exploredRecords.GetCount());
    }
}

void ExpireExploredHalfGone1000(benchmark::State& state)
{
    ExploredMap m;
    for (uint32_t i = 1; i < kRecords; i += 2)
        m.registry.Remove(m.ids[i]);
    for (auto _ : state)
    {
        state.PauseTiming();
        m.Mark();
        state.ResumeTiming();
        // A record moved into a freed place waits for the next pass, so
        // the pass runs until the marks settle.
        while (m.map.exploredRecords.GetCount() > kRecords / 2)
            m.map.ExpireExploredCells();
        benchmark::DoNotOptimize(m.map.exploredRecords.GetCount());
    }
}

} // namespace

BENCHMARK(ExpireExploredAlive1000)->Name("Hexmap/ExpireExplored1000")->Unit(benchmark::kMicrosecond);
BENCHMARK(ExpireExploredHalfGone1000)->Name("Hexmap/ExpireExplored1000HalfGone")->Unit(benchmark::kMicrosecond);
