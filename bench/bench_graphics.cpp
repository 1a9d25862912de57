// The graphics service: a state change the cache filters, and a whole empty
// frame (clear, GUI step, present) at 1280 x 720 on the registered back end
// (gl on Mesa llvmpipe where it is there, else null).

#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_window.h"
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

void CachedRenderState(benchmark::State& state)
{
    ZP_GRAPHICS graphics;
    graphics.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    uint32_t value = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(graphics.SetRenderState(D3DRS_ALPHABLENDENABLE, 1));
        benchmark::DoNotOptimize(graphics.SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW));
        benchmark::DoNotOptimize(graphics.GetRenderStateCached(D3DRS_ZFUNC, value));
    }
    state.SetItemsProcessed(state.iterations() * 3);
}

LRESULT BenchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

void DropLine(const char*, size_t, void*) {}

void EmptyFrame(benchmark::State& state)
{
    const char* backend = IsD3DBackendRegistered("gl") ? "gl" : "null";
    if (!IsD3DBackendRegistered(backend) || !WinPlatformInit())
    {
        state.SkipWithError("no Direct3D back end or window layer");
        return;
    }
    SetD3DBackend(backend);
    LogSetSink(DropLine, nullptr);
    {
        ZP_COMPILER compiler;
        ZP_CPU kernel(&compiler);
        LogSetFile("");
        ScopedGlobal<ZP_CPU> useKernel(g_kernel, &kernel);
        kernel.CreateScriptVariable("gScreenSizeX", "int", 1, 0);
        kernel.CreateScriptVariable("gScreenSizeY", "int", 1, 0);
        kernel.SetIntVar("gScreenSizeX", 1280);
        kernel.SetIntVar("gScreenSizeY", 720);
        WNDCLASSA windowClass;
        windowClass.lpfnWndProc = BenchWindowProc;
        windowClass.lpszClassName = "zpbench graphics";
        RegisterClassA(&windowClass);
        HWND window = CreateWindowExA(0, "zpbench graphics", "zpbench", WS_POPUP, 0, 0, 1280, 720);
        kernel.SetWindow(window);
        {
            ZP_GRAPHICS graphics;
            if (!graphics.Init())
                state.SkipWithError("the graphics service does not start");
            else
                for (auto _ : state)
                {
                    graphics.Process(1);
                    graphics.Process(2);
                }
            // The window is cut to the desktop, which may be smaller headless.
            state.SetLabel(std::string(backend) + " " + std::to_string(graphics.GetScreenWidth()) + "x" +
                           std::to_string(graphics.GetScreenHeight()));
        }
        DestroyWindow(window);
    }
    WinPlatformShutdown();
    LogSetSink(nullptr, nullptr);
}

} // namespace

BENCHMARK(CachedRenderState);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);
