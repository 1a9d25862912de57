// The sky objects: one frame of a sun over a small scene (its occlusion ray
// through the scene, six flares, the halo and 32 streaks), and rain of
// 10,000 lines through its shader against a plain line-list draw of the same
// lines.
#include "bench_graphics_service.h"
#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "objects/effects/zp_go_rain.h"
#include "objects/effects/zp_go_sun.h"
#include "scene/zp_scene.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kSkyBenchScene =
    "goclass \"ZPMesh\" \"crate 1\" \n{\n\tfile \"box\" 0\n\tcoords -2,0,5,0,0,0\n\tdwflags 1\n}\n"
    "goclass \"ZPMesh\" \"crate 2\" \n{\n\tfile \"box\" 0\n\tcoords 2,0,5,0,0,0\n\tdwflags 1\n}\n"
    "SUN \"sky sun\" \n{\n\tcoords 1,3,12,0,0,0\n"
    "\tflareelement 0.9 0.25 0.12 0 0 1 1\n\tflareelement 0.7 0.45 0.06 0 0 1 1\n"
    "\tflareelement 0.8 0.6 0.18 0 0 1 1\n\tflareelement 0.6 0.8 0.09 0 0 1 1\n"
    "\tflareelement 1 1 0.25 0 0 1 1\n\tflareelement 0.5 1.2 0.14 0 0 1 1\n}\n";

void SunFrame(benchmark::State& state)
{
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        LogSetSink([](const char*, size_t, void*) {}, nullptr);
        {
            ObjectRegistry registry;
            ScopedGlobal<ObjectRegistry> useRegistry(g_objectRegistry, &registry);
            ZP_GEOMETRY geometry;
            ScopedGlobal<ZP_GEOMETRY> useGeometry(g_geometry, &geometry);
            ZP_SCENE scene;
            scene.Start();
            const std::string text = kSkyBenchScene;
            scene.LoadSceneText(text.c_str(), int32_t(text.size()), "sky.scene");
            ZPUID id;
            scene.FindObject(id, "sky sun", ZPUID());
            auto* sun = static_cast<ZPGoSun*>(ZPIGObject::FromUid(id));
            graphics.SetCameraLookAt(Vector3(0, 1, -5), Vector3(0, 2, 10), Vector3(0, 1, 0));
            if (!sun || sun->streaks.GetCount() != 32)
                state.SkipWithError("no sun with 32 streaks");
            else
                for (auto _ : state)
                {
                    graphics.Process(1);
                    sun->Render();
                    graphics.Process(2);
                    benchmark::DoNotOptimize(sun->visibility);
                }
            scene.Shutdown();
            ZPRenderable::GetSceneList().SetSize(0);
            ZPRenderable::GetChangedList().SetSize(0);
        }
        LogSetSink(nullptr, nullptr);
    });
}
BENCHMARK(SunFrame)->Unit(benchmark::kMicrosecond);

constexpr uint32_t kRainLines = 10000;

void RainDraw(benchmark::State& state)
{
    const bool shader = state.range(0) == 1;
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        graphics.SetCameraLookAt(Vector3(0, 1, -5), Vector3(0, 1, 10), Vector3(0, 1, 0));
        ZPGoRain rain(nullptr);
        rain.lineCount = kRainLines;
        rain.Rebuild();
        // The same lines as plain pairs of points.
        std::vector<uint8_t> bytes(kRainLines * 2 * ZPGoRain::kVertexBytes);
        crt_srand(1);
        ZPGoRain::BuildLines(kRainLines, rain.speedMin, rain.speedMax, rain.lengthMin, rain.lengthMax,
                             rain.lineAlpha, bytes.data());
        std::vector<float> lines(kRainLines * 6);
        for (uint32_t i = 0; i < 2 * kRainLines; ++i)
            std::memcpy(&lines[3 * i], &bytes[i * ZPGoRain::kVertexBytes], 12);
        for (auto _ : state)
        {
            graphics.Process(1);
            if (shader)
                rain.Render();
            else
                graphics.DrawLineList3D(lines.data(), kRainLines, 0x80FFFFFFu);
            graphics.Process(2);
        }
        state.counters["lines"] = double(shader ? rain.linesDrawn : kRainLines);
    });
}
BENCHMARK(RainDraw)->Arg(1)->ArgName("rain_shader")->Unit(benchmark::kMicrosecond);
BENCHMARK(RainDraw)->Arg(0)->ArgName("plain_line_list")->Unit(benchmark::kMicrosecond);

} // namespace
