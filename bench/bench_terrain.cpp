// The sculpted terrain's detail levels on 4 x 4 blocks of 16 x 16 cells: two
// levels added, and a coarse edit carried up to the finest level, beside a
// plain copy of as many vertices; and the sample terrain's scene block read.
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_pmsblock_subdivision.h"

#include "script/zp_parser.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void BM_TerrainAddTwoLevels(benchmark::State& state)
{
    for (auto _ : state)
    {
        ZPProgressiveMesh mesh(nullptr);
        mesh.AddLevel();
        mesh.AddLevel();
        benchmark::DoNotOptimize(mesh.Block(15)->Level(2)->positions.data());
    }
}
BENCHMARK(BM_TerrainAddTwoLevels)->Unit(benchmark::kMillisecond);

void BM_TerrainPropagate(benchmark::State& state)
{
    ZPProgressiveMesh mesh(nullptr);
    mesh.AddLevel();
    mesh.AddLevel();
    for (auto _ : state)
    {
        for (auto& block : mesh.blocks)
        {
            block->Level(0)->positions[40].y += 0.01f;
            block->Level(1)->PropagateFrom(block->Level(0));
            block->Level(2)->PropagateFrom(block->Level(1));
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TerrainPropagate)->Unit(benchmark::kMillisecond);

// As many vertices as the two finer levels hold, copied plainly.
void BM_TerrainPlainVertexCopy(benchmark::State& state)
{
    const size_t count = 16 * (33 * 33 + 65 * 65);
    std::vector<Vector3> from(count), to(count);
    for (auto _ : state)
    {
        to = from;
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_TerrainPlainVertexCopy)->Unit(benchmark::kMillisecond);

void BM_TerrainReadSampleBlock(benchmark::State& state)
{
    std::ifstream in(std::string(ZP_SOURCE_DIR) + "/data/Resources/Maps/Terrain/sculpt_small.scene", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string scene = s.str();
    const std::string head = "\"ZPProgressiveMesh\"";
    const size_t at = scene.find(head);
    if (at == std::string::npos)
    {
        state.SkipWithError("the sample terrain scene is missing");
        return;
    }
    // The terrain's block without the stamp line, whose file the benchmark
    // does not serve.
    std::string block = scene.substr(at + head.size());
    const size_t stamp = block.find("\tstamp \"");
    if (stamp != std::string::npos)
        block.erase(stamp, block.find("\r\n", block.find("stampdeformmode", stamp)) + 2 - stamp);
    for (auto _ : state)
    {
        ZPProgressiveMesh mesh(nullptr);
        ZP_PARSER parser(true);
        mesh.RegisterKeywords(parser);
        parser.SetText(block.c_str(), int32_t(block.size()));
        parser.SetLineMode(true);
        CDynamicArray<GoLinkRecord> links;
        mesh.ReadFromScript(ZPUID(), parser, links, nullptr);
        benchmark::DoNotOptimize(mesh.blocks.data());
    }
}
BENCHMARK(BM_TerrainReadSampleBlock)->Unit(benchmark::kMillisecond);

} // namespace
