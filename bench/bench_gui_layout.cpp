// Layout scripts and the standard window: building a 300-window layout beside
// only tokenizing its text with the GUI keywords, and drawing 200 framed
// standard windows (caption, border, close icon, scroll bar with buttons) on
// the null device.

#include "bench_gui_support.h"

#include "graphics/zp_graphics.h"
#include "gui/gui_layout.h"
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// 30 panels of 9 children each, written as a layout.
std::string LayoutOf300Windows()
{
    std::string text;
    for (int panel = 0; panel < 30; ++panel)
    {
        text += "window\n{\n\tclass \"zpwnd\";\n\tsid \"ID_PANEL_" + std::to_string(panel) + "\";\n\tpos " +
                std::to_string((panel % 6) * 200) + ", " + std::to_string((panel / 6) * 200) +
                ", 190, 190;\n\tbackcolor 0xFF304050;\n\tnoparent;\n\tmakewindow;\n";
        for (int child = 0; child < 9; ++child)
            text += "\twindow { class \"zpwnd\"; pos " + std::to_string((child % 3) * 60) + ", " +
                    std::to_string((child / 3) * 60) + ", 56, 56; title \"Item\"; snap_left; }\n";
        text += "}\n";
    }
    return text;
}

void GuiLayoutBuild300Windows(benchmark::State& state)
{
    GuiOnCursorDisplay bench; // the cursor stays at 0, 0
    GuiManager& gui = bench.gui;
    const std::string text = LayoutOf300Windows();
    for (auto _ : state)
    {
        GuiIndexes out;
        gui.SetLayoutRect(RECT{});
        gui.ParseLayoutTextAndBuild(text.c_str(), &out, nullptr, 0, 0);
        benchmark::DoNotOptimize(out.GetCount());
        state.PauseTiming();
        gui.Shutdown();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(GuiLayoutBuild300Windows);

void GuiLayoutTokenize300Windows(benchmark::State& state)
{
    ZP_PARSER parser(true);
    parser.SetLineMode(true);
    SFGui(&parser);
    const std::string text = LayoutOf300Windows();
    for (auto _ : state)
    {
        parser.SetText(text.c_str(), int32_t(text.size()));
        int32_t tokens = 0;
        while (parser.GetToken() != TOKEN_END)
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(GuiLayoutTokenize300Windows);

void GuiDraw200FramedWindows(benchmark::State& state)
{
    WithGuiOnNullDevice(state, [&](GuiManager& gui) {
        for (int i = 0; i < 200; ++i)
        {
            int32_t w = gui.CreateWindow("zpwndstd", "Panel", 0x1 | 0x2 | 0x8, (i % 20) * 60, (i / 20) * 100, 58,
                                         96, 0);
            gui.SendMessageByIndex(w, WNDMSG_SETVSCROLL, 1, 0);
            gui.SendMessageByIndex(w, WNDMSG_SETVSCROLLBUTTONS, 1, 0);
            gui.SetWindowPosByIndex(w, (i % 20) * 60, (i / 20) * 100, 58, 96, 1);
        }
        for (auto _ : state)
            gui.DrawWindows();
        state.SetItemsProcessed(state.iterations() * 200);
    });
}
BENCHMARK(GuiDraw200FramedWindows);

} // namespace
