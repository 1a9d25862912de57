// The glow post effect per frame at 640 x 480 (gl where built in), the
// effect material's parameters for one draw, and a projected shadow baking
// 512 receiver triangles.

#include "bench_graphics_service.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_projected_shadow.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "platform/d3dx9/d3dx9_effect.h"
#include "shaders/zp_postfx.h"
#include "shaders/zpx_effect.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

void GlowPerFrame640x480(benchmark::State& state)
{
    BenchServiceOptions options;
    options.width = 640;
    options.height = 480;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        auto geometry = std::make_unique<ZP_GEOMETRY>();
        ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, geometry.get());
        geometry->postProcessGlow = 1;
        GLOBALSETTINGS params;
        graphics.GetRenderParams(params);
        params.postProcessGlow = 1;
        params.glowOffset = 0.5f;
        params.blurBurn = 1.0f;
        graphics.SetRenderParams(params, true);
        if (geometry->postProcessManager.effects.GetCount() == 0)
        {
            state.SkipWithError("the service has no glow effect");
            return;
        }
        ZPPostEffect* glow = geometry->postProcessManager.effects[0];
        IDirect3DTexture9* frame = nullptr;
        IDirect3DSurface9* depth = nullptr;
        geometry->GetFrameTarget(frame, depth);
        for (auto _ : state)
        {
            graphics.Process(1);
            benchmark::DoNotOptimize(glow->Render(frame, depth));
            graphics.Process(2);
        }
    });
}
BENCHMARK(GlowPerFrame640x480)->Unit(benchmark::kMillisecond);

void EffectParametersPerDraw(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        auto geometry = std::make_unique<ZP_GEOMETRY>();
        ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, geometry.get());
        graphics.RegisterXShaderClasses();
        auto* material = static_cast<ZPXShaderEffect*>(graphics.FindMaterialClass("xshader_dxeffect"));
        ID3DXEffect* effect = material ? material->GetEffect("test") : nullptr;
        if (!effect)
        {
            state.SkipWithError("the sample effect does not load");
            return;
        }
        for (auto _ : state)
            material->SetParameters(effect, nullptr);
    });
}
BENCHMARK(EffectParametersPerDraw);

void ProjectedShadowSetGeometry512(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS&) {
        auto geometry = std::make_unique<ZP_GEOMETRY>();
        ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, geometry.get());
        auto* shadow = static_cast<ZPProjectedShadow*>(geometry->AddProjectedShadow(ZPUID()));
        if (!shadow->Init(512))
        {
            state.SkipWithError("no vertex buffer");
            return;
        }
        std::vector<float> positions;
        for (int t = 0; t < 512; ++t)
        {
            const float x = float(t % 32), z = float(t / 32);
            for (float v : {x, 0.0f, z, x + 1.0f, 0.0f, z, x, 0.0f, z + 1.0f})
                positions.push_back(v);
        }
        OrientedBox box;
        box.SetMinMax(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
        ShadowGeometry g;
        g.positions = positions.data();
        g.triangleCount = 512;
        g.lightPosition = Vector3(16.0f, 10.0f, 8.0f);
        g.lightDirection = Vector3(0.0f, -1.0f, 0.2f);
        g.casterBox = &box;
        for (auto _ : state)
            shadow->SetGeometry(g);
        state.SetItemsProcessed(int64_t(state.iterations()) * 512);
    });
}
BENCHMARK(ProjectedShadowSetGeometry512);

} // namespace
