// Game widgets: drawing a frame of 40 unit portraits on the null device, and
// building a skill grid of 60 skills from a unit.

#include "bench_graphics_service.h"

#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "graphics/zp_graphics.h"
#include "gui/game/zp_wndkvgrid.h"
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void GuiDraw40Portraits(benchmark::State& state)
{
    BenchServiceOptions options;
    options.backend = "null";
    options.width = 1280;
    options.height = 1024;
    WithGraphicsService(state, options, [&](ZP_GRAPHICS&) {
        ObjectRegistry ids;
        ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
        std::vector<std::unique_ptr<MRVUNIT>> units;
        {
            GuiManager gui;
            ScopedGlobal<IGUI> useGui(g_gui, &gui);
            GraphicsGuiDisplay display;
            gui.SetDisplay(&display);
            for (int i = 0; i < 40; ++i)
            {
                units.push_back(std::make_unique<MRVUNIT>());
                MRVUNIT& u = *units.back();
                u.name = ("Unit " + std::to_string(i)).c_str();
                u.hp = 10 + i;
                u.maxHp = 60;
                u.level = 1 + i % 9;
                const int32_t w = gui.CreateWindow("uniticon3", "", 0, (i % 10) * 70, (i / 10) * 140, 64, 128, 0);
                gui.SendMessageByIndex(w, 9624, (i % 3 == 0) ? 0x1103 : 0x3, 0);
                gui.SendMessageByIndex(w, 10203, reinterpret_cast<intptr_t>(&u.id), 0);
            }
            for (auto _ : state)
                gui.DrawWindows();
            state.SetItemsProcessed(state.iterations() * 40);
            gui.Shutdown();
        }
        units.clear();
    });
}
BENCHMARK(GuiDraw40Portraits);

void SkillGridBuildFromUnit60(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    std::vector<std::unique_ptr<MRVSKILL>> skills;
    MRVSKILLGRID grid;
    grid.start_x = 0;
    grid.start_y = 3;
    for (int i = 0; i < 60; ++i)
    {
        skills.push_back(std::make_unique<MRVSKILL>());
        skills.back()->name = ("Skill " + std::to_string(i)).c_str();
        MRVSKILLGRIDCELL cell;
        cell.skill = skills.back().get();
        cell.x = 1 + i % 12;
        cell.y = i / 12;
        cell.cost = i % 4 ? 1 : 0;
        grid.cells.Add(cell);
    }
    MRVUNIT unit;
    unit.SetSkillGrid(&grid);
    ZPWNDKVGRID window;
    for (auto _ : state)
    {
        window.BuildFromUnit(unit.id);
        benchmark::DoNotOptimize(window.outline.GetCount());
    }
    state.SetItemsProcessed(state.iterations() * 60);
}
BENCHMARK(SkillGridBuildFromUnit60);

} // namespace
