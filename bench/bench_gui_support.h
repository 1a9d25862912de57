#pragma once
// What the GUI benchmarks share: a display whose cursor the benchmark moves,
// and a GUI manager drawing through the graphics service on the null device.

#include "bench_graphics_service.h"

#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <functional>

// A 1280 x 1024 screen with the cursor where the benchmark puts it; draws
// nothing.
class CursorDisplay final : public GuiDisplay
{
public:
    int32_t x = 0, y = 0;
    Transform transform;
    void GetScreenRect(RECT& out) override { out = RECT{0, 0, 1280, 1024}; }
    void GetCursorPixels(int32_t& cx, int32_t& cy) override
    {
        cx = x;
        cy = y;
    }
    void SetGuiScaling(bool on, float scale) override
    {
        transform = Transform{on, on ? scale : 1.0f, on ? scale : 1.0f};
    }
    Transform Get2DTransform() override { return transform; }
    void Set2DTransform(const Transform& t) override { transform = t; }
    void SetTextureLoadOption(int32_t) override {}
    int32_t BeginTechnique(const char*) override { return 0; }
    void EndTechnique(const char*, int32_t) override {}
    void SetLinearFiltering() override {}
    void BeginScene() override {}
    void EndScene() override {}
    void ResetCursorTexture(const char*) override {}
};

// A GUI manager with its own ids, set as g_gui, on a CursorDisplay and no
// device.
struct GuiOnCursorDisplay
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GuiManager gui;
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    CursorDisplay display;
    GuiOnCursorDisplay() { gui.SetDisplay(&display); }
};

// Runs body with a GUI manager (its own ids, set as g_gui) that draws through
// a 1280 x 1024 graphics service on the null device, and shuts it down after;
// the service has a file service over dataFolder when given.
inline void WithGuiOnNullDevice(benchmark::State& state, const std::function<void(GuiManager&)>& body,
                                const char* dataFolder = nullptr)
{
    BenchServiceOptions options;
    options.backend = "null";
    options.width = 1280;
    options.height = 1024;
    options.dataFolder = dataFolder;
    WithGraphicsService(state, options, [&](ZP_GRAPHICS&) {
        ObjectRegistry ids;
        ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
        GuiManager gui;
        ScopedGlobal<IGUI> useGui(g_gui, &gui);
        GraphicsGuiDisplay display;
        gui.SetDisplay(&display);
        body(gui);
        gui.Shutdown();
    });
}
