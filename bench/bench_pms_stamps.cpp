// The sculpted terrain's stamp tool and lightmaps: one stamp tool step on
// 4 x 4 blocks of 16 x 16 cells with two levels (a stamp placed and erased
// in turn, so that every step changes its four cells), and the layer-blend
// bake of 16 block lightmaps of 512 x 512 texels beside a plain fill of as
// many texels.
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A stamp of block size 16 whose one variant holds a 2048 x 2048 height
// atlas and a 512 x 512 lightmap atlas, already loaded.
void AddBenchStamp(ZPProgressiveMesh& mesh)
{
    auto stamp = std::make_unique<Stamp>();
    stamp->index = 0;
    stamp->blockSize = 16;
    stamp->height = 4.0f;
    auto variant = std::make_unique<StampVariant>();
    variant->heightImage.assign(2048 * 2048, 40000);
    variant->heightWidth = variant->heightHeight = 2048;
    variant->lightmapImage.assign(512 * 512, 0xFF806040u);
    variant->lightmapWidth = variant->lightmapHeight = 512;
    stamp->variants.push_back(std::move(variant));
    mesh.stamps.push_back(std::move(stamp));
    mesh.currentStamp = 0;
    mesh.stampImageWidth = mesh.stampImageHeight = 2048;
}

void BM_PmsStampToolStep(benchmark::State& state)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.AddLevel();
    mesh.SetLevel(1, false, false);
    mesh.AllocLightmapBuffers(mesh.lightmapSize);
    AddBenchStamp(mesh);
    bool erase = false;
    for (auto _ : state)
    {
        mesh.ApplyStampTool(32.0f, 32.0f, erase);
        erase = !erase;
        benchmark::DoNotOptimize(mesh.Block(5)->lightmapPixels.data());
    }
}
BENCHMARK(BM_PmsStampToolStep)->Unit(benchmark::kMillisecond);

// 16 blocks of 16 x 16 cells, lightmap size 32: 512 x 512 texels a block,
// paint values in stripes so that every other cell blends two layers.
void StripedLightmappedTerrain(ZPProgressiveMesh& mesh)
{
    mesh.AllocLightmapBuffers(32);
    for (auto& block : mesh.blocks)
    {
        ZPPmsBlockSubdivision& level = *block->Active();
        for (uint32_t v = 0; v < level.VertexCount(); ++v)
            level.paint[v] = uint8_t((v % level.vertsX) / 2 % 2);
    }
}

void BM_PmsBakeLayerBlends(benchmark::State& state)
{
    ZPProgressiveMesh mesh(nullptr);
    StripedLightmappedTerrain(mesh);
    for (auto _ : state)
    {
        mesh.BakeLayerBlends();
        benchmark::DoNotOptimize(mesh.Block(15)->lightmapPixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 16 * 512 * 512);
}
BENCHMARK(BM_PmsBakeLayerBlends)->Unit(benchmark::kMillisecond);

void BM_PmsFillLightmapsAsMany(benchmark::State& state)
{
    ZPProgressiveMesh mesh(nullptr);
    StripedLightmappedTerrain(mesh);
    uint32_t colour = 0xFF000000u;
    for (auto _ : state)
    {
        mesh.FillLightmapBuffers(colour++);
        benchmark::DoNotOptimize(mesh.Block(15)->lightmapPixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 16 * 512 * 512);
}
BENCHMARK(BM_PmsFillLightmapsAsMany)->Unit(benchmark::kMillisecond);

} // namespace
