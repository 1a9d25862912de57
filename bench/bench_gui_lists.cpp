// The lists: adding 10,000 rows to a list box, drawing a list of 10,000 rows
// scrolled to the middle on the null device, and a tree of 5,000 items
// measured and drawn.

#include "bench_gui_support.h"

#include "gui/zp_wndlist.h"
#include "gui/zp_wndtree.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> RowTexts(int32_t count)
{
    std::vector<std::string> texts;
    texts.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        texts.push_back("Row number " + std::to_string(i));
    return texts;
}

void GuiListAdd10000Rows(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GuiManager gui;
    ScopedGlobal<IGUI> useGui(g_gui, &gui);
    const std::vector<std::string> texts = RowTexts(10000);
    const int32_t list = gui.CreateWindow("list", "", 0, 0, 0, 400, 300, 0);
    for (auto _ : state)
    {
        for (const std::string& t : texts)
            gui.SendMessageByIndex(list, 1000, reinterpret_cast<intptr_t>(t.c_str()), 0);
        state.PauseTiming();
        gui.SendMessageByIndex(list, 1008, 0, 0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    gui.Shutdown();
}
BENCHMARK(GuiListAdd10000Rows);

void GuiListDraw10000RowsMiddle(benchmark::State& state)
{
    WithGuiOnNullDevice(state, [&](GuiManager& gui) {
        const std::vector<std::string> texts = RowTexts(10000);
        const int32_t list = gui.CreateWindow("list", "", 0, 0, 0, 400, 300, 0);
        gui.SendMessageByIndex(list, 1020, 3, 0);
        for (const std::string& t : texts)
            gui.SendMessageByIndex(list, 1000, reinterpret_cast<intptr_t>(t.c_str()), 0);
        gui.SendMessageByIndex(list, 1027, 5000, 0);
        for (auto _ : state)
            gui.SendMessageByIndex(list, WNDMSG_DRAW, 0, 0);
    });
}
BENCHMARK(GuiListDraw10000RowsMiddle);

void GuiTree5000ItemsMeasureAndDraw(benchmark::State& state)
{
    WithGuiOnNullDevice(state, [&](GuiManager& gui) {
        const int32_t tree = gui.CreateWindow("tree", "", 0, 0, 0, 400, 600, 0);
        gui.SendMessageByIndex(tree, 9305, 4, 0);
        // 50 branches of 99 leaves, every branch expanded.
        for (int32_t b = 0; b < 50; ++b)
        {
            const std::string name = "Branch " + std::to_string(b);
            const intptr_t item = gui.SendMessageByIndex(tree, 9301, reinterpret_cast<intptr_t>(name.c_str()), 0);
            const int32_t key = b + 1;
            gui.SendMessageByIndex(tree, 9309, reinterpret_cast<intptr_t>(&key), item);
            gui.SendMessageByIndex(tree, 9322, reinterpret_cast<intptr_t>(&key), 1);
            for (int32_t l = 0; l < 99; ++l)
            {
                const std::string leaf = "Leaf " + std::to_string(l);
                gui.SendMessageByIndex(tree, 9301, reinterpret_cast<intptr_t>(leaf.c_str()),
                                       reinterpret_cast<intptr_t>(&key));
            }
        }
        auto* view = static_cast<ZPWNDTREE*>(gui.GetWindowPtrByIndex(tree));
        for (auto _ : state)
        {
            view->Measure();
            gui.SendMessageByIndex(tree, WNDMSG_DRAW, 0, 0);
        }
        state.SetItemsProcessed(state.iterations() * 5000);
    });
}
BENCHMARK(GuiTree5000ItemsMeasureAndDraw);

} // namespace
