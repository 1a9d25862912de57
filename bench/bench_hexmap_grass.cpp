// The hex map's grass: binding the sample grass sets (texture batches and
// the blue-noise patterns of every density), and a wave over a 128 x 128 map
// of meadow, its cells already laid out.
#include "base/crt_rand.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_grass.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string SampleConfig()
{
    std::ifstream in(ZP_SOURCE_DIR "/data/Resources/Hexagons/hexmap.ini", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void SetGrassSetsSample(benchmark::State& state)
{
    const std::string config = SampleConfig();
    std::unique_ptr<ZPHexmap> map(new ZPHexmap());
    ReadHexmapIni(map->config, config.c_str(), int32_t(config.size()), "hexmap.ini");
    if (map->config.grassSets.IsEmpty())
    {
        state.SkipWithError("the sample hexmap.ini has no grass sets");
        return;
    }
    HexmapGrass grass;
    crt_srand(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(grass.SetGrassSets(&map->config.grassSets));
    state.counters["patterns"] = double(grass.GetPatterns().size());
}

void AddWave128(benchmark::State& state)
{
    const std::string config = SampleConfig();
    std::unique_ptr<ZPHexmap> map(new ZPHexmap());
    ReadHexmapIni(map->config, config.c_str(), int32_t(config.size()), "hexmap.ini");
    map->SetSize(128, 128);
    for (ZPHexCell& c : map->cells)
    {
        c.grassSet = 0;
        c.paintSet = 0;
    }
    HexmapGrass grass;
    crt_srand(1);
    grass.SetGrassSets(&map->config.grassSets);
    grass.SetMap(&map->config.objectTypes, map->height, map->width, map->hexSize, &map->cells);
    const float savedDistance = GrassVisibilityDistance;
    GrassVisibilityDistance = 14.0f;
    const Vector3 centre(144.0f, 0.0f, 166.0f);
    GrassView view;
    view.camera = Vector3(centre.x, 1.0f, centre.z);
    view.planeCount = 0;
    // The first wave lays its cells out.
    grass.AddWave(centre, 8.0f, 1.0f, 4.0f);
    uint32_t nodes = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The last wave's events fire, so the heaps stay small.
        grass.NewFrame(10.0f);
        grass.CellPass(view);
        state.ResumeTiming();
        nodes += grass.AddWave(centre, 8.0f, 1.0f, 4.0f);
    }
    GrassVisibilityDistance = savedDistance;
    state.counters["nodes"] = benchmark::Counter(double(nodes), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(SetGrassSetsSample)->Name("HexGrass/SetGrassSets/sample")->Unit(benchmark::kMillisecond);
BENCHMARK(AddWave128)->Name("HexGrass/AddWave128")->Unit(benchmark::kMicrosecond);
