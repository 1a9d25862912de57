// Widgets: drawing 200 push buttons and 200 static texts on the null device,
// and ShowTooltip while the cursor moves over 100 windows with tooltips.

#include "bench_gui_support.h"

#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

void GuiDraw200ButtonsAnd200Texts(benchmark::State& state)
{
    WithGuiOnNullDevice(state, [&](GuiManager& gui) {
        for (int i = 0; i < 200; ++i)
        {
            // Twenty columns of 60 and rows of 100: i = 21 lands at x 60, y 100. The text sits 50
            // below its button and ends at 90, so rows do not overlap.
            const int32_t x = (i % 20) * 60, y = (i / 20) * 100;
            int32_t b = gui.CreateWindow("button", "Press", 0x2, x, y, 58, 40, 0);
            if (i % 2)
                gui.SendMessageByIndex(b, 4000, 1, 0);
            gui.CreateWindow("text", ("Label " + std::to_string(i)).c_str(), 0, x, y + 50, 58, 40, 0);
        }
        // The windows are made once before this loop, so their creation is not timed.
        for (auto _ : state)
            gui.DrawWindows();
        // 400 is the 200 buttons plus the 200 texts; change it together with the loop above.
        state.SetItemsProcessed(state.iterations() * 400);
    });
}
BENCHMARK(GuiDraw200ButtonsAnd200Texts);

void GuiShowTooltipOver100Windows(benchmark::State& state)
{
    GuiOnCursorDisplay bench;
    GuiManager& gui = bench.gui;
    std::vector<int32_t> windows;
    for (int i = 0; i < 100; ++i)
    {
        int32_t w = gui.CreateWindow("button", "", 0, (i % 10) * 120, (i / 10) * 100, 110, 90, 0);
        gui.SetTooltipByIndex(w, ("Tip " + std::to_string(i % 7)).c_str());
        windows.push_back(w);
    }
    size_t step = 0;
    for (auto _ : state)
    {
        // k takes step before the increment and the x offset takes it after: the first pass has k
        // = 0 and x = 0 + 55 + 1 = 56. Offsets of 0 to 4 from the middle keep the cursor inside
        // the 110 wide window.
        const size_t k = step++ % windows.size();
        bench.display.x = int32_t(k % 10) * 120 + 55 + int32_t(step % 5);
        bench.display.y = int32_t(k / 10) * 100 + 45;
        gui.Update();
        gui.ShowTooltip(windows[k], 1, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
    gui.Shutdown();
}
BENCHMARK(GuiShowTooltipOver100Windows);

} // namespace
