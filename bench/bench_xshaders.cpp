// Xshader graphs: linking a graph of 30 blocks into its two texts; loading
// an xshader's ten variants compiled against served from the shader cache;
// and the per-draw Begin and End of a 12-block graph beside one technique's
// begin and end.

#include "bench_graphics_service.h"

#include "graphics/zp_graphics.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_shaderlinker.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

// The mesh, transform and three roots, with the vertex colour faded through
// a chain of Normal blends: 5 + layers blocks.
std::string LayeredGraph(int layers)
{
    std::string text = "block ZPXSBlockMesh Mesh\nout Position = Transform Position\nout Diffuse = VertexColor Color\n"
                       "block ZPXSBlockTransform Transform\nout ScreenPosition = Position Position\n"
                       "block ZPXSBlockPosition Position\nblock ZPXSBlockVertexColor VertexColor\n";
    for (int i = 0; i < layers; ++i)
        text += "out Color = N" + std::to_string(i) + " UpLayer\nout Alpha = N" + std::to_string(i) + " Opacity\n";
    text += "out Color = N0 LowLayer\n";
    for (int i = 0; i < layers; ++i)
        text += "block ZPXSBlockNormal N" + std::to_string(i) + "\nout Result = " +
                (i + 1 < layers ? "N" + std::to_string(i + 1) + " LowLayer\n" : std::string("Pixel Color\n"));
    return text + "block ZPXSBlockPixel Pixel\n";
}

// A copy of the sample System folder with the layered graph beside the
// sample graphs; removed at the end.
struct ProgramCopy
{
    ProgramCopy()
    {
        namespace fs = std::filesystem;
        path = (fs::temp_directory_path() / ("zpbench_xshader_" + std::to_string(getpid()))).string();
        fs::remove_all(path);
        fs::create_directories(path);
        fs::copy(ZP_SOURCE_DIR "/data/System", path + "/System", fs::copy_options::recursive);
        std::ofstream(path + "/System/xshader/layers.xshader") << LayeredGraph(7);
    }
    ~ProgramCopy() { std::filesystem::remove_all(path); }
    std::string path;
};

void XShaderLink30Blocks(benchmark::State& state)
{
    // No service: the texts alone, no compile.
    ZP_XSHADER_MANAGER manager;
    const std::string text = LayeredGraph(25);
    ZPXShaderParams params;
    bool extension = false;
    std::unique_ptr<ZPModelShader> model;
    std::unique_ptr<ZPXShaderGraph> graph(
        manager.ParseXShaderGraph("system\\xshader\\layers30.xshader", text.c_str(), params, extension, model));
    if (graph->Blocks.GetCount() != 30 || !graph->PixelText)
    {
        state.SkipWithError("the graph did not link");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(GenerateHlslText(*graph));
}
BENCHMARK(XShaderLink30Blocks);

// Ten variants of the sample vertex-colour graph per iteration: compiled
// (each round under another file name, so its texts are new to the cache)
// or served from the cache (the same name every round).
void XShaderTenVariants(benchmark::State& state, bool cached)
{
    BenchServiceOptions options;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    options.backend = "null";
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        auto* manager = static_cast<ZP_XSHADER_MANAGER*>(graphics.GetXShaderManager());
        std::vector<char> text;
        if (!manager || !ReadXShaderFile("system\\xshader\\vertexcolor.xshader", text))
        {
            state.SkipWithError("no xshader manager or sample graph");
            return;
        }
        int round = 0;
        for (auto _ : state)
        {
            const std::string name = cached ? std::string("system\\xshader\\vertexcolor.xshader")
                                             : "round" + std::to_string(round++) + "\\vertexcolor.xshader";
            for (int32_t lp = 0; lp < 2; ++lp)
                for (int32_t wov = 0; wov < 5; ++wov)
                {
                    ZPXShaderParams params;
                    params.Lp = lp;
                    params.Wov = wov;
                    bool extension = false;
                    std::unique_ptr<ZPModelShader> model;
                    std::unique_ptr<ZPXShaderGraph> graph(
                        manager->ParseXShaderGraph(name.c_str(), text.data(), params, extension, model));
                    benchmark::DoNotOptimize(graph->VertexShader);
                }
        }
    });
}
BENCHMARK_CAPTURE(XShaderTenVariants, compiled, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(XShaderTenVariants, cached, true)->Unit(benchmark::kMillisecond);

void XShaderBeginEnd12Blocks(benchmark::State& state)
{
    ProgramCopy program;
    BenchServiceOptions options;
    options.dataFolder = program.path.c_str();
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        auto* manager = static_cast<ZP_XSHADER_MANAGER*>(graphics.GetXShaderManager());
        const ZPUID id = manager ? manager->LoadXShader("system\\xshader\\layers.xshader", nullptr) : ZPUID();
        const ZPXShader* shader = ResolveXShader(id);
        const ZPXShaderGraph* graph =
            shader && shader->Graphs.GetCount() ? ResolveXShaderGraph(shader->Graphs[0]) : nullptr;
        if (!graph || graph->Blocks.GetCount() != 12 || !graph->VertexShader || !graph->PixelShader)
        {
            state.SkipWithError("the 12-block graph did not build");
            return;
        }
        ZPXShaderParams params;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(manager->Begin(id, params, nullptr));
            manager->End(id);
        }
    });
}
BENCHMARK(XShaderBeginEnd12Blocks);

// The technique the render flags begin, alone, for comparison.
void XShaderFlagTechniqueBeginEnd(benchmark::State& state)
{
    BenchServiceOptions options;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        const int32_t id = graphics.FindTechnique("xshader_AlphaBlend");
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(graphics.BeginTechnique(nullptr, id));
            graphics.EndTechnique(nullptr, id);
        }
    });
}
BENCHMARK(XShaderFlagTechniqueBeginEnd);

} // namespace
