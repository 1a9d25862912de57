// Editors: writing the text of a 500-block node graph, and drawing the
// node-graph editor with 200 linked blocks on the null device.

#include "bench_gui_support.h"

#include "gui/gui_manager.h"
#include "gui/zp_wndnodes.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// A chain of blocks, each with one input fed by the previous block's output
// and a float parameter; the last has order 1, so every block is written.
void BuildChain(GuiManager& gui, int32_t window, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const std::string name = "block" + std::to_string(i);
        auto* b = reinterpret_cast<NodeBlock*>(
            gui.SendMessageByIndex(window, NODES_NEW_BLOCK, reinterpret_cast<intptr_t>(name.c_str()), 0));
        gui.SendMessageByIndex(window, NODES_SET_POS, (i % 10) * 160, (i / 10) * 90);
        gui.SendMessageByIndex(window, NODES_ADD_OUTPUT, reinterpret_cast<intptr_t>(&b->uid),
                               reinterpret_cast<intptr_t>("rgb"));
        gui.SendMessageByIndex(window, NODES_ADD_INPUT, reinterpret_cast<intptr_t>(&b->uid),
                               reinterpret_cast<intptr_t>("color"));
        NodeParam p;
        p.name = "alpha";
        p.values[0] = float(i);
        gui.SendMessageByIndex(window, NODES_ADD_PARAM, reinterpret_cast<intptr_t>(&b->uid),
                               reinterpret_cast<intptr_t>(&p));
        if (i + 1 < count)
        {
            NodeLinkNames link{"rgb", ("block" + std::to_string(i + 1)).c_str(), "color"};
            gui.SendMessageByIndex(window, NODES_ADD_LINK, 0, reinterpret_cast<intptr_t>(&link));
        }
        else
            gui.SendMessageByIndex(window, NODES_SET_ORDER, reinterpret_cast<intptr_t>(&b->uid), 1);
    }
    gui.SendMessageByIndex(window, NODES_RESOLVE, 0, 0);
}

void GuiWriteNodeGraphOf500Blocks(benchmark::State& state)
{
    GuiOnCursorDisplay bench;
    GuiManager& gui = bench.gui;
    const int32_t window = gui.CreateWindow("nodes", "", 0, 0, 0, 1280, 1024, 0);
    BuildChain(gui, window, 500);
    for (auto _ : state)
    {
        char* text = nullptr;
        uint32_t length = 0;
        gui.SendMessageByIndex(window, NODES_WRITE, reinterpret_cast<intptr_t>(&text),
                               reinterpret_cast<intptr_t>(&length));
        benchmark::DoNotOptimize(length);
        std::free(text);
    }
    state.SetItemsProcessed(state.iterations() * 500);
    gui.Shutdown();
}
BENCHMARK(GuiWriteNodeGraphOf500Blocks);

void GuiDrawNodeEditorWith200Blocks(benchmark::State& state)
{
    WithGuiOnNullDevice(state, [&](GuiManager& gui) {
        const int32_t window = gui.CreateWindow("nodes", "", 0, 0, 0, 1280, 1024, 0);
        BuildChain(gui, window, 200);
        for (auto _ : state)
            gui.DrawWindows();
        state.SetItemsProcessed(state.iterations() * 200);
    });
}
BENCHMARK(GuiDrawNodeEditorWith200Blocks);

} // namespace
