#include "bench_graphics_service.h"

#include "files/zp_io_service.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/window/win_window.h"
#include "script/zp_compiler.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

LRESULT BenchWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

void DropServiceLine(const char*, size_t, void*) {}

} // namespace

void WithGraphicsService(benchmark::State& state, const BenchServiceOptions& options,
                         const std::function<void(ZP_GRAPHICS&)>& body)
{
    const char* backend = options.backend ? options.backend : IsD3DBackendRegistered("gl") ? "gl" : "null";
    if (!IsD3DBackendRegistered(backend) || !WinPlatformInit())
    {
        state.SkipWithError("no Direct3D back end or window layer");
        return;
    }
    SetD3DBackend(backend);
    LogSetSink(DropServiceLine, nullptr);
    {
        ZP_COMPILER compiler;
        ZP_CPU kernel(&compiler);
        LogSetFile("");
        ScopedGlobal<ZP_CPU> useKernel(g_kernel, &kernel);
        std::unique_ptr<ZP_IO_SERVICE> files;
        if (options.dataFolder)
            files = std::make_unique<ZP_IO_SERVICE>(options.dataFolder);
        ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, files ? files.get() : g_ioService);
        kernel.CreateScriptVariable("gScreenSizeX", "int", 1, 0);
        kernel.CreateScriptVariable("gScreenSizeY", "int", 1, 0);
        kernel.SetIntVar("gScreenSizeX", options.width);
        kernel.SetIntVar("gScreenSizeY", options.height);
        WNDCLASSA windowClass;
        windowClass.lpfnWndProc = BenchWindowProc;
        windowClass.lpszClassName = "zpbench graphics";
        RegisterClassA(&windowClass);
        // The window has the screen the service will take: the size asked,
        // cut to the desktop (which may be smaller headless), as the game
        // makes its own, so the frame fills it one to one.
        int width = options.width;
        int height = options.height;
        if (GetSystemMetrics(SM_CXSCREEN) > 0)
            width = std::min(width, GetSystemMetrics(SM_CXSCREEN));
        if (GetSystemMetrics(SM_CYSCREEN) > 0)
            height = std::min(height, GetSystemMetrics(SM_CYSCREEN));
        HWND window = CreateWindowExA(0, "zpbench graphics", "zpbench", WS_POPUP, 0, 0, width, height);
        kernel.SetWindow(window);
        {
            ZP_GRAPHICS graphics;
            // Start-up lists the technique files in the program folder, as
            // the game does from its own.
            char here[4096] = {};
            const bool entered = options.dataFolder && getcwd(here, sizeof here) && chdir(options.dataFolder) == 0;
            const bool started = graphics.Init();
            if (entered && chdir(here) != 0)
                state.SkipWithError("cannot return to the working folder");
            if (!started)
                state.SkipWithError("the graphics service does not start");
            else
            {
                // The window is cut to the desktop, which may be smaller headless.
                state.SetLabel(std::string(backend) + " " + std::to_string(graphics.GetScreenWidth()) + "x" +
                               std::to_string(graphics.GetScreenHeight()));
                body(graphics);
            }
        }
        DestroyWindow(window);
    }
    WinPlatformShutdown();
    LogSetSink(nullptr, nullptr);
}
