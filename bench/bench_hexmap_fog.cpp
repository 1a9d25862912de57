// The hex map's fog stamps and ground picks on a 128 x 128 map: one stamp
// of radius 5 opening and one closing (each walks every cell), and a ray from
// a camera above the map to the ground under a screen point.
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

} // namespace

BENCHMARK(StampFog128)->Name("Hexmap/StampFog128")->Unit(benchmark::kMicrosecond);
BENCHMARK(GroundRay128)->Name("Hexmap/GroundRay128")->Unit(benchmark::kMicrosecond);
