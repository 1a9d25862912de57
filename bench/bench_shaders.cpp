// Shaders and streams on the null device: binding a vertex program that uses
// ten standard constants (every bind uploads them), a compile through the
// shader library against the same request served by its cache, the scan of
// 100 KB of source for constant names, and LockIndexStream /
// FlushIndexStream pairs of 64 triangles through the graphics service.

#include "graphics/zp_graphics.h"
#include "graphics/zp_graphics_shaders.h"
#include "graphics/zp_shader_cache.h"
#include "graphics/zp_standard_constants.h"
#include "bench_null_textures.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "platform/d3dx9/d3dx9_shader.h"
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void DropShaderLine(const char*, size_t, void*) {}

const char kTenConstants[] = R"(float4x4 mWorld;
float4x4 mView;
float4x4 mProj;
float4x4 mFixedTransform;
float4 vColor;
float4 vCamPos;
float4 vCamDir;
float4 vHelper;
float4 vUVScroll;
float4 vUVScale;
struct VS_OUTPUT { float4 pos : POSITION; float4 color : COLOR0; float2 uv : TEXCOORD0; };
VS_OUTPUT vs_main(float4 pos : POSITION, float2 uv : TEXCOORD0)
{
    VS_OUTPUT o;
    float4 p = mul(mul(mul(pos, mWorld), mView), mProj);
    o.pos = mul(p, mFixedTransform);
    o.color = vColor + vCamPos * vCamDir.x + vHelper;
    o.uv = uv * vUVScale.xy + vUVScroll.xy;
    return o;
}
)";

void BindProgramWithTenConstants(benchmark::State& state)
{
    LogSetSink(DropShaderLine, nullptr);
    IDirect3D9* d3d = CreateNullDirect3D9();
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = 64;
    parameters.BackBufferHeight = 64;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.Windowed = TRUE;
    IDirect3DDevice9* device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device);
    {
        ZP_SHADER_LIBRARY library(std::make_unique<ZP_SHADER_CACHE>(std::string(), false));
        library.InitFragmentLinker(device);
        ShaderProgram* program =
            library.CompileProgram(std::string(kTenConstants, sizeof kTenConstants), "bench.fx", "", true);
        if (!program || program->GetConstantIds().size() != 10)
            state.SkipWithError("the program does not compile with its ten constants");
        else
        {
            Matrix4 m;
            for (const char* name : {"mWorld", "mView", "mProj", "mFixedTransform"})
                StoreStandardShaderConstant(FindStandardShaderConstant(name), ZPShaderValue::Matrix(m));
            for (const char* name : {"vColor", "vCamPos", "vCamDir", "vHelper", "vUVScroll", "vUVScale"})
                StoreStandardShaderConstant(FindStandardShaderConstant(name), ZPShaderValue::Vector(1, 2, 3, 4));
            for (auto _ : state)
                library.BindVertexProgram(program);
            state.SetItemsProcessed(state.iterations());
            library.BindVertexProgram(nullptr);
        }
        if (program)
            program->Release();
    }
    ResetStandardShaderConstants();
    device->Release();
    d3d->Release();
    LogSetSink(nullptr, nullptr);
}

// Arg 0: the cache is off and every request compiles; arg 1: the cache,
// filled by the first request, serves every later one (the source text is
// compared whole each time, as at a start).
void CompileAgainstCacheHit(benchmark::State& state)
{
    LogSetSink(DropShaderLine, nullptr);
    {
        NullBenchDevice null;
        bool cached = state.range(0) != 0;
        ZP_SHADER_LIBRARY library(std::make_unique<ZP_SHADER_CACHE>(std::string(), cached));
        library.SetDevice(null.device);
        ComputeConstantHashes();
        const std::string text(kTenConstants, sizeof kTenConstants);
        bool ok = true;
        for (auto _ : state)
        {
            ID3DXConstantTable* table = nullptr;
            std::vector<int32_t> ids;
            IDirect3DVertexShader9* shader = nullptr;
            ok = library.CompileWithCache(text, "bench.fx", "A,B 2", "bench.fx", true, false, &table, &ids, &shader,
                                          nullptr) &&
                 ok;
            if (shader)
                shader->Release();
            if (table)
                table->Release();
        }
        const ShaderCompileCounts& counts = library.GetCompileCounts();
        if (!ok || (cached && counts.compiled != 1) || (!cached && counts.cacheHits != 0))
            state.SkipWithError("the compiles did not go as the case wants");
        state.SetLabel(cached ? "cache hit" : "compiled");
        state.SetItemsProcessed(state.iterations());
    }
    LogSetSink(nullptr, nullptr);
}

void ScanConstantNamesOf100KB(benchmark::State& state)
{
    ComputeConstantHashes();
    std::string text;
    while (text.size() < 100 * 1024)
        text += kTenConstants;
    text.push_back('\0');
    size_t found = 0;
    for (auto _ : state)
    {
        std::vector<int32_t> ids = ScanConstantNames(text.data(), text.size());
        found = ids.size();
        benchmark::DoNotOptimize(ids.data());
    }
    if (found != 10)
        state.SkipWithError("the scan does not find the ten constants");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void IndexStreamLockFlush(benchmark::State& state)
{
    if (!IsD3DBackendRegistered("null"))
    {
        state.SkipWithError("no null back end");
        return;
    }
    SetD3DBackend("null");
    LogSetSink(DropShaderLine, nullptr);
    {
        ZP_COMPILER compiler;
        ZP_CPU kernel(&compiler);
        LogSetFile("");
        ScopedGlobal<ZP_CPU> useKernel(g_kernel, &kernel);
        ZP_GRAPHICS graphics;
        if (!graphics.Init())
            state.SkipWithError("the graphics service does not start");
        else
        {
            IDirect3DVertexBuffer9* vertices = nullptr;
            graphics.CreateVertexBuffer(3 * 28, 0, 0, D3DPOOL_MANAGED, vertices, __FILE__, __LINE__);
            graphics.GetDevice()->SetStreamSource(0, vertices, 0, 28);
            graphics.SetVertexDecl(2);
            for (auto _ : state)
            {
                uint32_t* indices = graphics.LockIndexStream(64);
                if (indices)
                    std::memset(indices, 0, 64 * 12);
                graphics.FlushIndexStream(3);
            }
            state.SetItemsProcessed(state.iterations());
            graphics.ReleaseVertexBuffer(vertices);
        }
    }
    LogSetSink(nullptr, nullptr);
}

} // namespace

BENCHMARK(BindProgramWithTenConstants);
BENCHMARK(CompileAgainstCacheHit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ScanConstantNamesOf100KB)->Unit(benchmark::kMicrosecond);
BENCHMARK(IndexStreamLockFlush);
