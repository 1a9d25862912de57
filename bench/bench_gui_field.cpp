// The window field: one smooth-scroll step of a 20 x 20 field of children
// on the null device, and placing 400 cells by the free-cell search within
// 20 x 20 limits (GuiField/Place400Cells/engine) beside its floor: the same
// search over a plain grid of taken cells and the child window made straight
// through the GUI manager at its cell.

#include "bench_gui_support.h"

#include "gui/zp_wndfield.h"
#include "platform/win32/win_time.h"

#include <vector>

namespace {

// A clock that stands still: the scroll stays at its first step.
uint64_t StillClock()
{
    return 5000;
}

void FillField(GuiManager& gui, int32_t field, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        WindowsFieldCell cell;
        cell.uid = ZPUID(7, uint32_t(i), uint32_t(i), uint32_t(i));
        gui.SendMessageByIndex(field, FIELDMSG_ADDCELL, reinterpret_cast<intptr_t>(&cell), 1);
    }
}

void GuiFieldSmoothScrollStep20x20(benchmark::State& state)
{
    WithGuiOnNullDevice(state, [&](GuiManager& gui) {
        SetMillisecondClock(StillClock);
        const int32_t field = gui.CreateWindow("windowsfield", "", 0, 0, 0, 400, 400, 0);
        gui.SendMessageByIndex(field, FIELDMSG_SETLIMITS, 20, 20);
        gui.SendMessageByIndex(field, FIELDMSG_GRIDDIMENSION, 4, 4);
        FillField(gui, field, 400);
        gui.SendMessageByIndex(field, FIELDMSG_SCROLL, 3, 3);
        gui.SendMessageByIndex(field, WNDMSG_DRAW, 0, 0);   // the scroll starts
        for (auto _ : state)
            gui.SendMessageByIndex(field, WNDMSG_DRAW, 0, 0);
        state.SetItemsProcessed(state.iterations() * 400);
        SetMillisecondClock(nullptr);
    });
}
BENCHMARK(GuiFieldSmoothScrollStep20x20);

void GuiFieldPlace400Cells(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GuiManager gui;
    ScopedGlobal<IGUI> useGui(g_gui, &gui);
    const int32_t field = gui.CreateWindow("windowsfield", "", 0, 0, 0, 400, 400, 0);
    gui.SendMessageByIndex(field, FIELDMSG_SETFLAGS, 0, 0);
    gui.SendMessageByIndex(field, FIELDMSG_SETLIMITS, 20, 20);
    for (auto _ : state)
    {
        FillField(gui, field, 400);
        state.PauseTiming();
        gui.SendMessageByIndex(field, FIELDMSG_CLEAR, 0, 0);
        gui.Update();   // the destroyed children leave the window table
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 400);
    gui.Shutdown();
}
BENCHMARK(GuiFieldPlace400Cells)->Name("GuiField/Place400Cells/engine");

void GuiFieldPlace400CellsPlain(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GuiManager gui;
    ScopedGlobal<IGUI> useGui(g_gui, &gui);
    const int32_t field = gui.CreateWindow("windowsfield", "", 0, 0, 0, 400, 400, 0);
    constexpr int32_t kSide = 20, kCell = 32;
    std::vector<int32_t> children;
    for (auto _ : state)
    {
        bool taken[kSide][kSide] = {};
        for (int32_t i = 0; i < kSide * kSide; ++i)
        {
            // Column by column, the first free cell from the top.
            int32_t x = 0, y = 0;
            while (taken[x][y])
                if (++y == kSide)
                {
                    y = 0;
                    ++x;
                }
            taken[x][y] = true;
            const int32_t child =
                gui.CreateWindow("zpwndstd", "", WNDFLAG_DRAGGABLE, x * kCell, y * kCell, kCell, kCell, field);
            gui.ShowWindowByIndex(child, 0);
            children.push_back(child);
        }
        state.PauseTiming();
        for (int32_t child : children)
            gui.SendMessageByIndex(child, WNDMSG_DESTROY, 0, 0);
        children.clear();
        gui.Update();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 400);
    gui.Shutdown();
}
BENCHMARK(GuiFieldPlace400CellsPlain)->Name("GuiField/Place400Cells/floor");

} // namespace
