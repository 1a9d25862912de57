// The world map's view in the game core: the sides' visibility on a map of
// the sample mission's size (20 x 14) with ten units that all moved since
// the last update (bound: 0.5 ms an update), and the minimap composed on
// the gl back end (Mesa llvmpipe headless) with the sample techniques.
#include "bench_graphics_service.h"
#include "kit/core_trace.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// A core over a hand-set 20 x 14 map with ten units of three sides; the
// ids go to a registry of its own unless one is there (a started graphics
// service's textures are listed in the kernel's).
struct ViewWorld
{
    ViewWorld() : useIds(g_objectRegistry, g_objectRegistry ? g_objectRegistry : &ids)
    {
        map.SetSize(20, 14);
        core.worldScene.hexmap = &map;
        core.worldScene.InitPlaySides();
        core.worldScene.FindPlaySide("empire")->playerType = 1;
        core.worldScene.CurrentSide = "empire";
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        const char* const sides[] = {"empire", "legions", "neutral"};
        for (int32_t i = 0; i < 10; ++i)
        {
            auto* unit = new MRVUNIT();
            unit->unitId = ("bench_view_" + std::to_string(i)).c_str();
            unit->hp = 10;
            core.worldScene.AddUnit(unit->id, 0, sides[i % 3], (i * 29) % 280, false);
            units.push_back(unit->id);
        }
    }
    ~ViewWorld()
    {
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
    }
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds;
    GMMRVCORE core;
    ZPHexmap map;
    std::vector<ZPUID> units;
};

void BM_CoreSideVisibilityTenMovedUnits(benchmark::State& state)
{
    ViewWorld world;
    int32_t step = 0;
    for (auto _ : state)
    {
        // Every unit stands on another hex than at the last update.
        for (size_t i = 0; i < world.units.size(); ++i)
            if (MRVUNIT* unit = MRVUNIT::FromId(world.units[i]))
                unit->hex = int32_t((i * 29 + size_t(step)) % 280);
        ++step;
        world.core.World().UpdateSideVisibility("empire", false);
        TraceOf(world.core).ClearRecords();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CoreSideVisibilityTenMovedUnits)->Unit(benchmark::kMicrosecond);

void BM_CoreMinimapCompose(benchmark::State& state)
{
    BenchServiceOptions options;
    options.width = 256;
    options.height = 256;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    WithGraphicsService(state, options, [&state](ZP_GRAPHICS&) {
        ViewWorld world;
        ZP_GEOMETRY geometry;
        ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
        world.core.World().UpdateSideVisibility("empire", true);
        world.core.View().Minimap().minimapMode = 2;
        for (auto _ : state)
        {
            world.core.View().Minimap().minimapRedraw = true;
            world.core.View().UpdateMinimap(false);
        }
        state.counters["drawn"] = world.core.View().Minimap().minimapTextureValid ? 1.0 : 0.0;
        world.core.View().ReleaseMinimapTextures(true);
        world.map.ReleaseMinimapTextures();
    });
}
BENCHMARK(BM_CoreMinimapCompose)->Unit(benchmark::kMillisecond);

} // namespace
