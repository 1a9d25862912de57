// Furnishing an arena field: the sample configuration's zones, objects and
// power nodes on a map of the sample arena's size (16 x 11, elves land) with
// three key cells, one seed per run.
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"

#include "kernel/zp_random.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened gives an empty string, which the benchmark takes as its sign to
// stop.
std::string SampleConfig()
{
    std::ifstream in(ZP_SOURCE_DIR "/data/Resources/Hexagons/hexmap.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void GenerateArenaFieldSample(benchmark::State& state)
{
    const std::string config = SampleConfig();
    if (config.empty())
    {
        state.SkipWithError("the sample hexmap.ini is missing");
        return;
    }
    CDynamicArray<uint32_t> key, kept;
    // On a map 16 wide these are column 1, row 1; column 14, row 1; and column 14, row 9.
    for (uint32_t c : {17u, 30u, 158u})
        key.Add(c);
    uint32_t seed = 1;
    size_t placed = 0;
    for (auto _ : state)
    {
        // Each pass needs a fresh map, since generating furnishes it; making and configuring it
        // stays outside the timing.
        state.PauseTiming();
        std::unique_ptr<ZPHexmap> map(new ZPHexmap());
        ReadHexmapIni(map->config, config.c_str(), int32_t(config.size()), "hexmap.ini");
        map->SetSize(16, 11);
        map->arenaFileName = "arena_back_land_elves_01_noon";
        map->RebuildCellLinks();
        RANDOM random("arena");
        // The seed starts at 1 on each call of the benchmark, so pass n always uses seed n.
        random.Sync(seed++);
        CDynamicArray<HexArenaPlacement> out;
        state.ResumeTiming();
        map->GenerateArenaField(random, out, key, kept, 3);
        placed += out.GetCount();
        state.PauseTiming();
        // Destroyed while the clock is stopped, so freeing the map is not measured.
        map.reset();
        state.ResumeTiming();
    }
    // Divides the total by the passes, giving the mean number of placements per field.
    state.counters["placed"] = benchmark::Counter(double(placed), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(GenerateArenaFieldSample)->Name("Hexmap/GenerateArenaField")->Unit(benchmark::kMicrosecond);
