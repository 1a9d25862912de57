// The technique bracket against the state setters alone: "default" begun and
// ended again and again (every state a memo hit), a technique of ten states
// that change each time (Technique/TenStates/engine) beside its floor, the
// same ten states set and put back through the setters
// (Technique/TenStates/floor), and a technique found by name against an id
// kept from one lookup.

#include "bench_graphics_service.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_technique_manager.h"

#include <benchmark/benchmark.h>
#include <string>
#include <vector>

namespace {

// Seven render states, two texture stage states and one sampler state, so the technique touches
// each of the three kinds that the floor benchmark saves and sets.
const char kTenStates[] = "zenable = false\nzwriteenable = false\nalphablendenable = true\nsrcblend = srcalpha\n"
                          "destblend = invsrcalpha\ncullmode = none\nfogenable = true\n"
                          "colorop [0] = selectarg1\nalphaop [0] = selectarg1\nminfilter [0] = d3dtexf_point\n";

BenchServiceOptions DataOptions()
{
    BenchServiceOptions options;
    options.dataFolder = ZP_SOURCE_DIR "/data";
    return options;
}

// Loads the text as a technique named "ten_states" and returns its id. The callers do this once,
// outside their timed loops, so parsing is not measured.
int32_t MakeTenStates(ZP_GRAPHICS& graphics)
{
    const std::string text = kTenStates;
    return graphics.GetTechniqueManager().LoadTechniqueText(-1, "ten_states", text.data(), uint32_t(text.size()));
}

void TechniqueDefaultBeginEnd(benchmark::State& state)
{
    WithGraphicsService(state, DataOptions(), [&](ZP_GRAPHICS& graphics) {
        // The name is looked up once; the loop then passes a null name and the id.
        const int32_t id = graphics.FindTechnique("default");
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(graphics.BeginTechnique(nullptr, id));
            graphics.EndTechnique(nullptr, id);
        }
    });
}
BENCHMARK(TechniqueDefaultBeginEnd);

// Each end puts the earlier values back, so the next begin has ten real changes to make again.
// Without the end, later begins would find the states already set.
void TechniqueTenStatesBeginEnd(benchmark::State& state)
{
    WithGraphicsService(state, DataOptions(), [&](ZP_GRAPHICS& graphics) {
        const int32_t id = MakeTenStates(graphics);
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(graphics.BeginTechnique(nullptr, id));
            graphics.EndTechnique(nullptr, id);
        }
    });
}
BENCHMARK(TechniqueTenStatesBeginEnd)->Name("Technique/TenStates/engine");

// The same ten states set and put back through the setters, the values the
// technique's begin and end would give them.
void TechniqueTenStatesBySetters(benchmark::State& state)
{
    WithGraphicsService(state, DataOptions(), [&](ZP_GRAPHICS& graphics) {
        // The technique is only read here and not begun, so the device still has its earlier
        // values when they are collected below.
        const ZPTechnique& technique = graphics.GetTechniqueManager().Get(MakeTenStates(graphics));
        struct Saved
        {
            // One setter call and its undoing: set is the technique's value, back the one found
            // before it. Render states have no stage and store 0 there.
            uint32_t stage, type, set, back;
        };
        std::vector<Saved> render, stage, sampler;
        for (const ZPTechniqueState& s : technique.RenderStates)
        {
            // Starting from 0 keeps back defined even if the getter writes nothing. The values are
            // read before the timed loop, so the loop holds setter calls and no reads.
            uint32_t back = 0;
            graphics.GetRenderStateCached(s.State, back);
            render.push_back({0, s.State, s.Value, back});
        }
        for (const ZPTechniqueStageState& s : technique.StageStates)
        {
            uint32_t back = 0;
            graphics.GetTextureStageStateCached(s.Stage, s.Type, back);
            stage.push_back({s.Stage, s.Type, s.Value, back});
        }
        for (const ZPTechniqueStageState& s : technique.SamplerStates)
        {
            uint32_t back = 0;
            graphics.GetSamplerStateCached(s.Stage, s.Type, back);
            sampler.push_back({s.Stage, s.Type, s.Value, back});
        }
        // Twenty setter calls per iteration, ten to set and ten to put back. As the last ten
        // restore the starting values, each iteration begins from the same state and its first ten
        // calls are changes again.
        for (auto _ : state)
        {
            for (const Saved& s : render)
                graphics.SetRenderState(s.type, s.set);
            for (const Saved& s : stage)
                graphics.SetTextureStageState(s.stage, s.type, s.set);
            for (const Saved& s : sampler)
                graphics.SetSamplerState(s.stage, s.type, s.set);
            for (const Saved& s : render)
                graphics.SetRenderState(s.type, s.back);
            for (const Saved& s : stage)
                graphics.SetTextureStageState(s.stage, s.type, s.back);
            for (const Saved& s : sampler)
                graphics.SetSamplerState(s.stage, s.type, s.back);
        }
    });
}
// The shared Technique/TenStates prefix puts this next to the engine case; the difference between
// the two is what the bracket itself costs.
BENCHMARK(TechniqueTenStatesBySetters)->Name("Technique/TenStates/floor");

void TechniqueBeginByName(benchmark::State& state)
{
    WithGraphicsService(state, DataOptions(), [&](ZP_GRAPHICS& graphics) {
        for (auto _ : state)
        {
            // Both calls get the name with id -1, so neither is handed an id kept from before.
            benchmark::DoNotOptimize(graphics.BeginTechnique("interface_nofiltering", -1));
            graphics.EndTechnique("interface_nofiltering", -1);
        }
    });
}
BENCHMARK(TechniqueBeginByName);

// The same technique as TechniqueBeginByName, with the lookup moved out of the loop. The gap
// between the two is the price of using names.
void TechniqueBeginByKeptId(benchmark::State& state)
{
    WithGraphicsService(state, DataOptions(), [&](ZP_GRAPHICS& graphics) {
        const int32_t id = graphics.FindTechnique("interface_nofiltering");
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(graphics.BeginTechnique(nullptr, id));
            graphics.EndTechnique(nullptr, id);
        }
    });
}
BENCHMARK(TechniqueBeginByKeptId);

// The lookup alone, to hold against that gap.
void TechniqueFindByName(benchmark::State& state)
{
    WithGraphicsService(state, DataOptions(), [&](ZP_GRAPHICS& graphics) {
        for (auto _ : state)
            benchmark::DoNotOptimize(graphics.FindTechnique("interface_nofiltering"));
    });
}
BENCHMARK(TechniqueFindByName);

} // namespace
