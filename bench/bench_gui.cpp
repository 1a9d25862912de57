// The GUI manager without a graphics service: a whole frame step over 2,000
// windows (100 top-level windows of 19 children each) with the cursor moving,
// and one send through a modal group of eight windows while the game core
// exists (the routed path every screen message takes).

#include "bench_gui_support.h"

#include "gui/gui_manager.h"
#include "game/core/gmMRVCore.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

namespace {

struct GuiBench
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    ZP_INPUT input;
    ScopedGlobal<ZP_INPUT> useInput{g_input, &input};
    GuiManager gui;
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    CursorDisplay display;
    GuiBench()
    {
        gui.SetDisplay(&display);
        gui.RegisterInputActions();
    }
    ~GuiBench() { gui.Shutdown(); }
};

void GuiFrameOf2000Windows(benchmark::State& state)
{
    GuiBench bench;
    for (int top = 0; top < 100; ++top)
    {
        int32_t x = (top % 10) * 120, y = (top / 10) * 100;
        int32_t parent = bench.gui.CreateWindow("zpwnd", "", 0, x, y, 110, 90, 0);
        for (int child = 0; child < 19; ++child)
            bench.gui.CreateWindow("zpwnd", "", 0, (child % 5) * 20, (child / 5) * 20, 18, 18, parent);
    }
    int step = 0;
    for (auto _ : state)
    {
        bench.display.x = (step * 37) % 1200;
        bench.display.y = (step * 53) % 1000;
        ++step;
        bench.gui.Update();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GuiFrameOf2000Windows);

void GuiSendThroughModalGroup(benchmark::State& state)
{
    GuiBench bench;
    GMMRVCORE core;
    GuiIndexes group;
    for (int i = 0; i < 8; ++i)
        group.Add(bench.gui.CreateWindow("zpwnd", "", 0, i * 100, 0, 90, 90, 0));
    int32_t outside = bench.gui.CreateWindow("zpwnd", "", 0, 0, 500, 50, 50, 0);
    bench.gui.PushModalGroupByIndexes(1, &group);
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.gui.SendMessageByIndex(outside, WNDMSG_MOUSEMOVE, 45, 45));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GuiSendThroughModalGroup);

} // namespace
