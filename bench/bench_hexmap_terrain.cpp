// The hex map's meshes: the full rebuild of a 128 x 128 map with objects on
// the null device (terrain blocks, collision, borders and shore groups), and
// the map's device resources made again once the shaders are compiled.
#include "bench_graphics_service.h"

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "graphics/zp_graphics.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr uint32_t kSide = 128;

const char* kConfig = "paintset dwarves { paintset_texture \"d.t\" }\n"
                      "hexmap_object \"rock\" { pass }\n"
                      "hexmap_object \"bridge\" { keep_land_nodes }\n";

// Bands of every land kind, a rock on every 11th cell and a bridge on every 13th.
void MakeMap(ZPHexmap& map)
{
    std::string text = kConfig;
    ReadHexmapIni(map.config, text.c_str(), int32_t(text.size()), "hexmap.ini");
    map.config.paintSets[5].raisedGround = 1;
    map.SetSize(kSide, kSide);
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
    {
        ZPHexCell& c = map.cells[i];
        c.paintSet = int32_t((i % kSide / 16 + i / kSide / 32) % 6);
        if (i % 11 == 0)
            c.objectType = 0;
        else if (i % 13 == 0)
            c.objectType = 1;
    }
}

void HexmapRebuild128(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(), [&](ZP_GRAPHICS&) {
        ZPHexmap map;
        MakeMap(map);
        for (auto _ : state)
        {
            map.Rebuild();
            benchmark::DoNotOptimize(map.terrain.get());
        }
    });
}

void HexmapDeviceResourcesWarm(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS&) {
        ZPHexmap map;
        // Compiled once; every round then takes the programs from the cache.
        HexDeviceResources warm;
        if (!warm.Create())
        {
            state.SkipWithError("the device resources cannot be made");
            return;
        }
        for (auto _ : state)
            benchmark::DoNotOptimize(map.CreateDeviceResources());
    });
}

} // namespace

BENCHMARK(HexmapRebuild128)->Name("Hexmap/Rebuild128")->Unit(benchmark::kMillisecond);
BENCHMARK(HexmapDeviceResourcesWarm)->Name("Hexmap/CreateDeviceResourcesWarm")->Unit(benchmark::kMicrosecond);
