// 2D drawing of the graphics service at 1280 x 720 on the registered back end
// (gl on Mesa llvmpipe where it is there, else null): 1,000 quads clipped
// against a rectangle, one batch of 10,000 sprites filled and drawn, and
// whole frames of the "2d" scene (frames per second as items per second).

#include "bench_graphics_service.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/window/win_window.h"
#include "script/zp_compiler.h"
#include "gfx/zptool_gfx_2d_scene.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <string>

namespace {

// Runs body with a started service at 1280 x 720; reports why it cannot.
void WithService(benchmark::State& state, const std::function<void(ZP_GRAPHICS&)>& body)
{
    WithGraphicsService(state, BenchServiceOptions{}, body);
}

void ClippedQuads(benchmark::State& state)
{
    WithService(state, [&](ZP_GRAPHICS& graphics) {
        graphics.ClipRectPush(RECT{100, 100, 700, 500});
        for (auto _ : state)
        {
            for (int i = 0; i < 1000; ++i)
            {
                float x = float((i * 37) % 800);
                float y = float((i * 53) % 600);
                const float rect[4] = {x, y, x + 64.0f, y + 48.0f};
                graphics.DrawTexturedQuad(rect, 0xffffffffu, nullptr);
            }
        }
        graphics.ClipRectPop();
        state.SetItemsProcessed(state.iterations() * 1000);
    });
}

void SpriteBatch10000(benchmark::State& state)
{
    WithService(state, [&](ZP_GRAPHICS& graphics) {
        int32_t batch = graphics.NewFontBuffer();
        if (batch < 0)
        {
            state.SkipWithError("no font buffer");
            return;
        }
        for (auto _ : state)
        {
            graphics.ClearSpriteBatch(batch);
            for (int i = 0; i < 10000; ++i)
            {
                float x = float((i * 13) % 1200) + 0.3f;
                float y = float((i * 7) % 680) + 0.6f;
                const float rect[4] = {x, y, x + 16.2f, y + 16.4f};
                graphics.AddSpriteToBatch(batch, rect, 0xffffffffu, nullptr);
            }
            graphics.DrawSpriteBatch(batch, nullptr, false);
        }
        graphics.ReleaseFontBuffer(batch);
        state.SetItemsProcessed(state.iterations() * 10000);
    });
}

// Frames per second of the 2d scene (reported as items per second).
void Scene2DFrame(benchmark::State& state)
{
    WithService(state, [&](ZP_GRAPHICS& graphics) {
        // The first frame compiles the programs the scene uses.
        graphics.Process(1);
        Draw2DScene(graphics);
        graphics.Process(2);
        for (auto _ : state)
        {
            graphics.Process(1);
            if (!Draw2DScene(graphics))
            {
                state.SkipWithError("the 2d scene cannot be drawn");
                break;
            }
            graphics.Process(2);
        }
        state.SetItemsProcessed(state.iterations());
    });
}

} // namespace

BENCHMARK(ClippedQuads)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpriteBatch10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Scene2DFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
