// The sculpted terrain's brushes on 4 x 4 blocks of 16 x 16 cells with their
// draw batches built: a sculpt stroke of radius 8 across a block corner (four
// blocks changed, their seams stitched and their batches refilled), and
// vertex painting that rebuilds the batches of the blocks it changes.
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include <benchmark/benchmark.h>

namespace {

void BuildPmsBatches(ZPProgressiveMesh& mesh)
{
    for (auto& block : mesh.blocks)
    {
        block->RebuildBatches();
        block->BuildAllBatchGeometry();
    }
}

void BM_PmsSculptStroke(benchmark::State& state)
{
    ZPProgressiveMesh mesh(nullptr);
    BuildPmsBatches(mesh);
    float x = 12.0f;
    for (auto _ : state)
    {
        // Ten steps of one stroke, moving a cell a step across the corner
        // of blocks 5, 6, 9 and 10.
        for (int k = 0; k < 10; ++k)
            mesh.Sculpt(x + float(k), 32.0f, {0.0f, 1.0f, 0.0f}, 8.0f, 0.01f, PMS_SCULPT_PLAIN);
        benchmark::DoNotOptimize(mesh.Block(5)->batches.front()->vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_PmsSculptStroke)->Unit(benchmark::kMicrosecond);

void BM_PmsPaintVerticesWithRebuild(benchmark::State& state)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.AddTexture("grass.tga");
    mesh.AddTexture("rock.tga");
    BuildPmsBatches(mesh);
    int value = 1;
    for (auto _ : state)
    {
        // Alternating values, so every call changes the vertices and every
        // changed block rebuilds its batches.
        mesh.PaintTexture(value, 32.0f, 32.0f, 8.0f);
        value = 3 - value;
        benchmark::DoNotOptimize(mesh.Block(10)->batches.data());
    }
}
BENCHMARK(BM_PmsPaintVerticesWithRebuild)->Unit(benchmark::kMicrosecond);

} // namespace
