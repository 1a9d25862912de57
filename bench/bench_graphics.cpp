// The graphics service: a state change the cache filters, and a whole empty
// frame (clear, GUI step, present) at 1280 x 720 on the registered back end
// (gl on Mesa llvmpipe where it is there, else null).

#include "bench_graphics_service.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/window/win_window.h"
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>
#include <string>
#include <thread>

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

// Each frame is finished before the next one starts, as bench/peers/gl_peer.c
// finishes its own (glFinish): headless, a present shows nothing and waits
// for nothing, so without it frames would only pile up in the driver's queue.
// On another back end an event query stands in.
// The service starts on the sample data, so a frame begins and ends the
// techniques of the game's own files.
void EmptyFrame(benchmark::State& state)
{
    BenchServiceOptions options;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        IDirect3DDevice9* device = graphics.GetDevice();
        const bool gl = FinishGlDevice(device);
        IDirect3DQuery9* finished = nullptr;
        if (gl || FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &finished)))
            finished = nullptr;
        for (auto _ : state)
        {
            graphics.Process(1);
            graphics.Process(2);
            if (gl)
                FinishGlDevice(device);
            else if (finished && SUCCEEDED(finished->Issue(D3DISSUE_END)))
                while (finished->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE)
                    std::this_thread::yield();
        }
        if (finished)
            finished->Release();
    });
}

} // namespace

BENCHMARK(CachedRenderState);
BENCHMARK(EmptyFrame)->Unit(benchmark::kMicrosecond);
