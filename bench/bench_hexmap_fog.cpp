// The hex map's fog stamps and ground picks on a 128 x 128 map: one stamp
// of radius 5 opening and one closing (each walks every cell), and a ray from
// a camera above the map to the ground under a screen point; on the device,
// a stamp drawn into the mask with the fog texture composed after it, and
// the mask drawn again from the history as after a device loss.
#include "bench_graphics_service.h"
#include "hexmap/zp_go_hexmap.h"

#include <benchmark/benchmark.h>

namespace {

constexpr uint32_t kSide = 128;

void StampFog128(benchmark::State& state)
{
    ZPHexmap map;
    map.SetSize(kSide, kSide);
    const uint32_t cell = 64 + 64 * kSide;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.StampFog(cell, 5, false, false));
        benchmark::DoNotOptimize(map.StampFog(cell, 5, true, false));
        map.fogHistory.clear();
        map.reveals.clear();
    }
}

void GroundRay128(benchmark::State& state)
{
    ZPHexmap map;
    map.SetSize(kSide, kSide);
    map.Rebuild();
    Vector3 centre;
    map.GetCellCenter(64 + 64 * kSide, centre);
    const Vector3 eye = centre + Vector3(-20.0f, 40.0f, -30.0f);
    const Vector3 far = centre + (centre - eye) * 10.0f;
    int32_t cell = -1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.CellUnderRay(eye, far, cell));
        benchmark::DoNotOptimize(cell);
    }
}

// The service on gl where it is built in, with the sample techniques.
BenchServiceOptions FogServiceOptions()
{
    BenchServiceOptions options;
    options.width = 64;
    options.height = 64;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    return options;
}

void FogReveal128(benchmark::State& state)
{
    WithGraphicsService(state, FogServiceOptions(), [&](ZP_GRAPHICS&) {
        ZPHexmap map;
        map.SetSize(kSide, kSide);
        if (!map.CreateFogTextures())
        {
            state.SkipWithError("the fog textures cannot be made");
            return;
        }
        map.UpdateFogTextures();
        const uint32_t cell = 64 + 64 * kSide;
        for (auto _ : state)
        {
            map.StampFog(cell, 5, false, true);
            benchmark::DoNotOptimize(map.DrawRevealSteps(false));
            map.ComposeFogTexture();
            map.fogHistory.clear();
        }
    });
}

void FogRedraw128(benchmark::State& state)
{
    WithGraphicsService(state, FogServiceOptions(), [&](ZP_GRAPHICS&) {
        ZPHexmap map;
        map.SetSize(kSide, kSide);
        if (!map.CreateFogTextures())
        {
            state.SkipWithError("the fog textures cannot be made");
            return;
        }
        // 64 stamps over the map, every eighth one closing.
        for (uint32_t i = 0; i < 64; ++i)
            map.StampFog((i * 2311u) % (kSide * kSide), 3 + i % 5, i % 8 == 7, true);
        map.reveals.clear();
        for (auto _ : state)
            benchmark::DoNotOptimize(map.RedrawFogMask());
    });
}

} // namespace

BENCHMARK(FogReveal128)->Name("Hexmap/FogReveal128")->Unit(benchmark::kMicrosecond);
BENCHMARK(FogRedraw128)->Name("Hexmap/FogRedraw128")->Unit(benchmark::kMicrosecond);
BENCHMARK(StampFog128)->Name("Hexmap/StampFog128")->Unit(benchmark::kMicrosecond);
BENCHMARK(GroundRay128)->Name("Hexmap/GroundRay128")->Unit(benchmark::kMicrosecond);
