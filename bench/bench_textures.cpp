// Textures on the null device: a shared LoadTexture (name index, alias table
// and start-mip match), a glow filter of size 8 over 512 x 512 and the mip
// chain of a 1024 x 1024 texture.

#include "bench_null_textures.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "script/zp_compiler.h"
#include "kernel/zp_log.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

void DropTextureLine(const char*, size_t, void*) {}

// A kernel for object ids and a manager over a null device; no log lines.
struct TextureBench
{
    TextureBench()
    {
        LogSetSink(DropTextureLine, nullptr);
    }
    ~TextureBench()
    {
        textures.manager.reset();
        LogSetSink(nullptr, nullptr);
    }

    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    NullTextureDevice textures;
    ZP_TEXTURE_MANAGER* manager = textures.manager.get();
    IDirect3DDevice9* device = textures.device;
};

void SharedLoadTexture(benchmark::State& state)
{
    TextureBench bench;
    GENERAL_TEXTURE* held = bench.manager->LoadTexture("checker", nullptr, false, false);
    for (int i = 0; i < 200; ++i)
        bench.manager->CreateTexture(4, 1, 1, 1, false, false, false, false);
    for (auto _ : state)
    {
        GENERAL_TEXTURE* texture = bench.manager->LoadTexture("Checker", nullptr, false, false);
        benchmark::DoNotOptimize(texture);
        bench.manager->ReleaseTexture(texture);
    }
    bench.manager->ReleaseTexture(held);
}
BENCHMARK(SharedLoadTexture);

void GlowFilter512(benchmark::State& state)
{
    TextureBench bench;
    GENERAL_TEXTURE* texture = bench.manager->CreateTexture(5, 512, 512, 1, false, false, false, false);
    if (!texture)
    {
        state.SkipWithError("no texture");
        return;
    }
    texture->FillRGB(0x00406080u);
    for (auto _ : state)
        texture->Filter(8, 1);
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(GlowFilter512)->Unit(benchmark::kMillisecond);

void GenerateMipmaps1024(benchmark::State& state)
{
    TextureBench bench;
    GENERAL_TEXTURE* texture = bench.manager->CreateTexture(5, 1024, 1024, 11, false, false, false, false);
    if (!texture)
    {
        state.SkipWithError("no texture");
        return;
    }
    texture->FillRGB(0x00406080u);
    for (auto _ : state)
        benchmark::DoNotOptimize(texture->GenerateMipmaps(texture->MainHandle()));
    state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(GenerateMipmaps1024)->Unit(benchmark::kMillisecond);

} // namespace
