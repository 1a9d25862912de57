// Shock waves and spheres: 100 shock waves of 8 rings at teselation 64
// stepped (rings updated, triangle lists rebuilt) and drawn each frame,
// against the same triangles drawn in one plain call; and 200 spell spheres
// stepped and drawn, one call each.
#include "bench_graphics_service.h"
#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "objects/effects/zp_go_shockwave.h"
#include "objects/effects/zp_go_sphere.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

constexpr int kWaves = 100;
constexpr int kSpheres = 200;

std::vector<std::unique_ptr<ZPGoShockWave>> MakeWaves()
{
    std::vector<std::unique_ptr<ZPGoShockWave>> waves;
    crt_srand(1);
    for (int i = 0; i < kWaves; ++i)
    {
        auto wave = std::make_unique<ZPGoShockWave>(nullptr);
        wave->SetRingCount(8);
        wave->SetTeselation(64);
        wave->timeResp = 0.0f;
        wave->age = 1000.0f;
        wave->SetPosition(Vector3(float(i % 10) * 3.0f, 0.0f, float(i / 10) * 3.0f));
        wave->Step(0.01f);
        waves.push_back(std::move(wave));
    }
    return waves;
}

// range 0: every wave stepped and drawn; range 1: the same triangles, built
// once, in one plain draw from memory.
void ShockWaveFrame(benchmark::State& state)
{
    const bool plain = state.range(0) == 1;
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        LogSetSink([](const char*, size_t, void*) {}, nullptr);
        {
            ObjectRegistry registry;
            ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
            graphics.SetCameraLookAt(Vector3(15, 20, -20), Vector3(15, 0, 15), Vector3(0, 1, 0));
            auto waves = MakeWaves();
            std::vector<ShockWaveVertex> all;
            for (const auto& wave : waves)
                all.insert(all.end(), wave->vertices.begin(), wave->vertices.end());
            if (all.size() != size_t(kWaves) * 8 * 64 * 6)
                state.SkipWithError("the waves have not their 8 rings of 64 segments");
            else
                for (auto _ : state)
                {
                    graphics.Process(1);
                    if (plain)
                    {
                        graphics.SetObjectTransform(IdentityMatrixStatic());
                        graphics.SetVertexDeclById(8);
                        graphics.DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(all.size() / 3), all.data(),
                                                 sizeof(ShockWaveVertex));
                    }
                    else
                        for (const auto& wave : waves)
                        {
                            wave->Step(1.0f / 60.0f);
                            wave->Render();
                        }
                    graphics.Process(2);
                }
            waves.clear();
        }
        LogSetSink(nullptr, nullptr);
    });
}
BENCHMARK(ShockWaveFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void SpheresFrame(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        LogSetSink([](const char*, size_t, void*) {}, nullptr);
        {
            ObjectRegistry registry;
            ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
            graphics.SetCameraLookAt(Vector3(15, 20, -20), Vector3(15, 0, 15), Vector3(0, 1, 0));
            ZPGoSphere sphere(nullptr);
            sphere.SetSphereCount(kSpheres);
            sphere.timeResp = 0.0f;
            sphere.dontDie = false;
            sphere.age = 1000.0f;
            for (int i = 0; i < kSpheres; ++i)
                sphere.Step(0.01f);
            if (sphere.AliveCount() != uint32_t(kSpheres) || sphere.primitiveCount == 0)
                state.SkipWithError("not every sphere was born");
            else
                for (auto _ : state)
                {
                    graphics.Process(1);
                    sphere.Step(1.0f / 60.0f);
                    sphere.Render();
                    graphics.Process(2);
                    benchmark::DoNotOptimize(sphere.drawnCount);
                }
        }
        LogSetSink(nullptr, nullptr);
    });
}
BENCHMARK(SpheresFrame)->Unit(benchmark::kMicrosecond);

} // namespace
