// The loading screen and the screen overlays: the overlay pass of a frame
// with 200 overlays, and one redraw of the loading screen as the file service
// asks for it during a long load, on the registered back end (gl on Mesa
// llvmpipe where it is there, else null).

#include "bench_graphics_service.h"
#include "files/zp_background_load.h"
#include "files/zp_io_service.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/window/win_window.h"
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

// Runs body with a started graphics service at 1280 x 720.
template <class Body>
void WithGraphics(benchmark::State& state, Body body)
{
    WithGraphicsService(state, BenchServiceOptions{}, [&](ZP_GRAPHICS& graphics) {
        body(graphics);
        state.SetLabel(IsD3DBackendRegistered("gl") ? "gl" : "null");
    });
}

void OverlayPass(benchmark::State& state)
{
    WithGraphics(state, [&](ZP_GRAPHICS& graphics) {
        const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        for (int32_t i = 0; i < 200; ++i)
        {
            ZPUID id;
            int32_t x = (i % 20) * 60;
            int32_t y = (i / 20) * 60;
            graphics.CreateOverlay(id, RECT{x, y, x + 50, y + 50}, nullptr, uv, false);
            graphics.SetOverlayColor(id, 0xff000000u | uint32_t(i * 0x010203));
            graphics.SetOverlayAngle(id, float(i) * 0.01f);
            graphics.SetOverlayPivot(id, x + 25, y + 25);
            graphics.SetOverlayTechnique(id, i % 2 ? "interface" : "default");
        }
        graphics.BeginScene();
        // The first pass makes the back end's programs for the states used.
        graphics.DrawOverlays();
        for (auto _ : state)
            graphics.DrawOverlays();
        graphics.EndScene();
        state.SetItemsProcessed(state.iterations() * 200);
    });
}

uint32_t s_benchNow = 0;
uint32_t BenchClock()
{
    return s_benchNow;
}

// Draws the service's own loading screen, as the game's screens do.
struct ServiceLoadingScreen final : ZPLoadingScreen
{
    void Draw() override
    {
        if (g_graphics)
            g_graphics->DrawLoadingScreen(1.0f);
    }
};

void LoadingRedraw(benchmark::State& state)
{
    WithGraphics(state, [&](ZP_GRAPHICS& graphics) {
        ZP_IO_SERVICE service;
        ServiceLoadingScreen screen;
        service.SetLoadingScreen(&screen);
        SetLoadingClock(BenchClock);
        graphics.ShowLoadingScreen(0.0f);
        graphics.UpdateLoadingFade();
        s_benchNow += 100;
        service.UpdateLoadingScreen();
        for (auto _ : state)
        {
            // Every call is 100 ms after the last: each one redraws.
            s_benchNow += 100;
            service.UpdateLoadingScreen();
        }
        SetLoadingClock(nullptr);
        service.SetLoadingScreen(nullptr);
    });
}

} // namespace

BENCHMARK(OverlayPass);
BENCHMARK(LoadingRedraw)->Unit(benchmark::kMicrosecond);
