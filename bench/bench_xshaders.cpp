// Xshader graphs: linking a graph of 30 blocks into its two texts; loading
// an xshader's ten variants compiled against served from the shader cache;
// the per-draw Begin and End of a 12-block graph beside one technique's
// begin and end; the per-draw constants of a lit, textured 15-block graph;
// and the texts of a 30-block graph of textures and products.

#include "bench_graphics_service.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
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

// Thirteen textures along one coordinate set multiplied in a chain, with the
// mesh, transform and two roots: 30 blocks.
std::string TexturedChainGraph()
{
    std::string text = "block ZPXSBlockMesh Mesh\nout Position = Transform Position\n";
    for (int i = 0; i < 13; ++i)
        text += "out Uv0 = T" + std::to_string(i) + " Uv\n";
    text += "block ZPXSBlockTransform Transform\nout ScreenPosition = Position Position\n"
            "block ZPXSBlockPosition Position\nblock ZPXSBlockPixel Pixel\n";
    for (int i = 0; i < 13; ++i)
    {
        const std::string n = std::to_string(i);
        text += "block ZPXSBlockTexture T" + n + "\nfloat register = " + std::to_string(i % 8) + "\nout Color = M" +
                n + " Arg1\nblock ZPXSBlockMultiple M" + n + "\nout Result = " +
                (i + 1 < 13 ? "M" + std::to_string(i + 1) + " Arg0\n" : std::string("Pixel Color\n"));
    }
    return text;
}

// A lit, textured graph of 15 blocks: a base and a detail texture, a normal
// map, pixel lighting with a highlight, the ambient colour, the planar light
// map and the projected light map.
const char kLitTextured15[] =
    "block ZPXSBlockMesh Mesh\nout Position = Transform Position\nout Normal = Transform Normal\n"
    "out Tangent = Transform Tangent\nout Binormal = Transform Binormal\nout Uv0 = Base Uv\nout Uv0 = Bumps Uv\n"
    "out Uv1 = Detail Uv\nout Uv1 = Proj Uv\n"
    "block ZPXSBlockTransform Transform\nout ScreenPosition = Position Position\nout Normal = Bumps Normal\n"
    "out Tangent = Bumps Tangent\nout Binormal = Bumps Binormal\nout Position = LightMap Position\n"
    "block ZPXSBlockPosition Position\nblock ZPXSBlockPixel Pixel\n"
    "block ZPXSBlockTexture Base\nout Color = Light DiffuseColor\nout Alpha = Alpha Alpha\n"
    "block ZPXSBlockTexture Detail\nfloat register = 2\nout Color = Inv Arg0\n"
    "block ZPXSBlockNormalMap Bumps\nfloat register = 1\nout Normal = Light Normal\n"
    "block ZPXSBlockPixelLighting Light\nfloat Specular = 1\nout Color = Sum Arg0\n"
    "block ZPXSBlockAmbientColor Ambient\nout PSColor = Sum Arg1\n"
    "block ZPXSBlockAdd Sum\nout Result = Mul Arg0\n"
    "block ZPXSBlockInvert Inv\nout Invert = Mul Arg1\n"
    "block ZPXSBlockPlanarUv LightMap\nout Color = Mul Arg2\n"
    "block ZPXSBlockTexProjector Proj\nfloat register = 4\nout Color = Mul Arg3\n"
    "block ZPXSBlockMultiple Mul\nout Result = Alpha Color\n"
    "block ZPXSBlockSetAlpha Alpha\nout Color = Pixel Color\n";

// The geometry service as the lit blocks ask it: one main light.
class LitGeometry : public ZP_GEOMETRY
{
public:
    ZPLight* GetMainLight() override { return &sun; }
    ZPLight sun{nullptr};
};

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

void XShaderText30TextureBlocks(benchmark::State& state)
{
    ZP_XSHADER_MANAGER manager;
    const std::string text = TexturedChainGraph();
    ZPXShaderParams params;
    bool extension = false;
    std::unique_ptr<ZPModelShader> model;
    std::unique_ptr<ZPXShaderGraph> graph(
        manager.ParseXShaderGraph("system\\xshader\\chain30.xshader", text.c_str(), params, extension, model));
    if (graph->Blocks.GetCount() != 30 || !graph->PixelText)
    {
        state.SkipWithError("the graph did not link");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(GenerateHlslText(*graph));
}
BENCHMARK(XShaderText30TextureBlocks);

// The constants and textures of every block before one draw, the point-light
// variant with a main light.
void XShaderSetConstantsLit15Blocks(benchmark::State& state)
{
    BenchServiceOptions options;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    options.backend = "null";
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        auto* manager = static_cast<ZP_XSHADER_MANAGER*>(graphics.GetXShaderManager());
        LitGeometry geometry;
        ZP_GEOMETRY* before = g_geometry;
        g_geometry = &geometry;
        ZPXShaderParams params;
        params.Lp = 1;
        bool extension = false;
        std::unique_ptr<ZPModelShader> model;
        std::unique_ptr<ZPXShaderGraph> graph(manager ? manager->ParseXShaderGraph("system\\xshader\\lit15.xshader",
                                                                                    kLitTextured15, params, extension,
                                                                                    model)
                                                      : nullptr);
        if (!graph || graph->Blocks.GetCount() != 15 || !graph->VertexShader || !graph->PixelShader)
            state.SkipWithError("the 15-block graph did not build");
        else
        {
            manager->GetParams()->Lp = 1;
            for (auto _ : state)
                for (ZPXSBlock* block : graph->Blocks)
                    block->SetConstants(manager);
        }
        graph.reset();
        g_geometry = before;
    });
}
BENCHMARK(XShaderSetConstantsLit15Blocks);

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
