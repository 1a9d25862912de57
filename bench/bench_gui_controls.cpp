// Value controls: a panel stack of 20 sample panels laid out at every message
// it gets, and drawing 100 sliders (step, range and styled) on the null device.

#include "bench_gui_support.h"

#include "gui/zp_wndscroll.h"

namespace {

void GuiPanelStackOf20PanelsPerMessage(benchmark::State& state)
{
    WithGuiOnNullDevice(
        state,
        [&](GuiManager& gui) {
            int32_t stack = gui.CreateWindow("scroll", "", 0, 100, 100, 320, 800, 0);
            for (int i = 0; i < 20; ++i)
            {
                gui.SendMessageByIndex(stack, 9401, reinterpret_cast<intptr_t>(i % 2 ? "System\\Gui\\panel_b.rs"
                                                                                      : "System\\Gui\\panel_a.rs"),
                                       0);
                gui.SendMessageByIndex(stack, 9403, i, i % 3 != 0);
            }
            if (gui.SendMessageByIndex(stack, 9404, 0, 0) != 20)
            {
                state.SkipWithError("the sample panels did not load");
                return;
            }
            for (auto _ : state)
                benchmark::DoNotOptimize(gui.SendMessageByIndex(stack, 9406, 0, 0));
            state.SetItemsProcessed(state.iterations() * 20);
        },
        ZP_SOURCE_DIR "/data");
}
BENCHMARK(GuiPanelStackOf20PanelsPerMessage);

void GuiDraw100Sliders(benchmark::State& state)
{
    WithGuiOnNullDevice(state, [&](GuiManager& gui) {
        const char* const classes[3] = {"slider", "slider2", "slider3"};
        for (int i = 0; i < 100; ++i)
        {
            const int32_t x = (i % 4) * 300 + 40, y = (i / 4) * 40 + 10;
            int32_t s = gui.CreateWindow(classes[i % 3], "", 0, x, y, 240, 20, 0);
            gui.SendMessageByIndex(s, 5000, i % 3 == 2 ? 0 : 12, 100);
            gui.SendMessageByIndex(s, i % 3 == 2 ? 4015 : 5001, i % 10, 0);
        }
        for (auto _ : state)
            gui.DrawWindows();
        state.SetItemsProcessed(state.iterations() * 100);
    });
}
BENCHMARK(GuiDraw100Sliders);

} // namespace
