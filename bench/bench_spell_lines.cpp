// Spell lines: the rebuild of a three-trajectory helix at 100 segments a
// second, and fifty lines drawn in one plain draw each against one line of
// fifty times the trajectories (the same triangles) in a single draw.
#include "bench_graphics_service.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_go_line2.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// A line of helices from (0, 0, 0) to (6, 0, 0) at 4 units a second: 150
// segments each, 300 triangles a helix.
std::unique_ptr<ZPGoLine2> MakeHelixLine(int32_t helices = 3)
{
    auto line = std::make_unique<ZPGoLine2>(nullptr);
    line->speed = 4.0f;
    line->trajectoryCount = helices;
    const Vector3 from(6.0f, 0.0f, 0.0f), to;
    line->ProcessCommandValue(LINE_COMMAND_FROM, &from);
    line->ProcessCommandValue(LINE_COMMAND_TO, &to);
    return line;
}

void SpellLineRebuildHelix(benchmark::State& state)
{
    std::unique_ptr<ZPGoLine2> line = MakeHelixLine();
    for (auto _ : state)
    {
        line->Rebuild(false);
        benchmark::DoNotOptimize(line->GetVertices().data());
    }
    state.counters["triangles"] = double(line->GetWrittenTriangles());
}
BENCHMARK(SpellLineRebuildHelix)->Unit(benchmark::kMicrosecond);

void SpellLinesDraw(benchmark::State& state)
{
    const bool oneDraw = state.range(0) == 0;
    WithGraphicsService(state, NullServiceOptions(ZP_SOURCE_DIR "/data"), [&](ZP_GRAPHICS& graphics) {
        std::vector<std::unique_ptr<ZPGoLine2>> lines;
        for (int i = 0; i < (oneDraw ? 1 : 50); ++i)
        {
            lines.push_back(MakeHelixLine(oneDraw ? 150 : 3));
            lines.back()->Rebuild(false);
        }
        for (auto _ : state)
        {
            graphics.Process(1);
            for (auto& line : lines)
                line->Render();
            graphics.Process(2);
        }
    });
}
BENCHMARK(SpellLinesDraw)->Arg(1)->ArgName("fifty_lines")->Unit(benchmark::kMicrosecond);
BENCHMARK(SpellLinesDraw)->Arg(0)->ArgName("one_line_of_fifty")->Unit(benchmark::kMicrosecond);

} // namespace
