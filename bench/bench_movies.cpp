// Movies and particle flows: reading a movie file of 10,000 frames (the
// header, its light and the frame data kept whole); one step of a particle
// flow of 5,000 slots, frame applied and quads written, against writing the
// same quads plainly (positions blended, one colour, no roll or shading).
#include "geometry/zp_geometry.h"
#include "kernel/math/zp_matrix.h"
#include "objects/effects/zp_go_movie.h"
#include "objects/effects/zp_go_particles_flow.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFlowSlots = 5000;

void MovieBenchU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void MovieBenchF32(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, 4);
    MovieBenchU32(out, v);
}

void MovieBenchText(std::vector<uint8_t>& out, const std::string& text)
{
    MovieBenchU32(out, uint32_t(text.size() + 1));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// A movie of n frames, each a key of its one object and the end of the frame.
std::vector<uint8_t> MovieBenchBytes(uint32_t frames)
{
    std::vector<uint8_t> out;
    MovieBenchU32(out, 11);
    MovieBenchU32(out, 0);
    MovieBenchU32(out, 2);
    MovieBenchText(out, "AnimationFrames");
    MovieBenchText(out, std::to_string(frames));
    MovieBenchText(out, "Fps");
    MovieBenchText(out, "30");
    MovieBenchU32(out, 12);
    MovieBenchU32(out, 0);
    for (uint32_t f = 0; f < frames; ++f)
    {
        MovieBenchU32(out, 0);
        MovieBenchU32(out, 2);
        MovieBenchU32(out, 28);
        for (float v : {0.0f, 0.0f, 0.0f, 1.0f, float(f), 0.0f, 0.0f})
            MovieBenchF32(out, v);
        MovieBenchU32(out, 0xFFFFFFFFu);
        MovieBenchU32(out, 255);
        MovieBenchU32(out, 0);
    }
    return out;
}

void MovieReadTenThousandFrames(benchmark::State& state)
{
    ZP_GEOMETRY geometry;
    const std::vector<uint8_t> bytes = MovieBenchBytes(10000);
    for (auto _ : state)
    {
        ZPGoMovie movie(&geometry);
        benchmark::DoNotOptimize(movie.ProcessBytes(bytes.data(), uint32_t(bytes.size()), "bench.movie"));
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(MovieReadTenThousandFrames)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> MovieBenchFlowFrame(float offset)
{
    std::vector<uint8_t> out;
    MovieBenchU32(out, kFlowSlots);
    for (uint32_t i = 0; i < kFlowSlots; ++i)
    {
        FlowRecord r;
        r.id = int32_t(i);
        r.position = Vector3(float(i % 100) + offset, float(i / 100), 0.0f);
        r.scale = Vector3(20.0f, 20.0f, 1.0f);
        r.roll = 0.01f;
        r.alive = true;
        r.phase = 0.5f;
        uint8_t bytes[FLOW_RECORD_BYTES];
        WriteFlowRecord(r, bytes);
        out.insert(out.end(), bytes, bytes + FLOW_RECORD_BYTES);
    }
    return out;
}

void FlowStepFiveThousandSlots(benchmark::State& state)
{
    ZPParticlesFlow flow(nullptr);
    flow.attributes.SetString("fps", "30");
    flow.attributes.SetString("maxparticle", std::to_string(kFlowSlots).c_str());
    flow.attributes.SetString("born", std::to_string(kFlowSlots).c_str());
    flow.LoadFromAttributes();
    const std::vector<uint8_t> frames[2] = {MovieBenchFlowFrame(0.0f), MovieBenchFlowFrame(0.5f)};
    std::vector<uint8_t> quads(size_t(kFlowSlots) * FLOW_QUAD_BYTES);
    Matrix4 camera;
    uint32_t drawn = 0, k = 0;
    flow.SetFrameRecords(frames[0].data(), uint32_t(frames[0].size()));
    for (auto _ : state)
    {
        const std::vector<uint8_t>& frame = frames[++k & 1];
        flow.SetFrameRecords(frame.data(), uint32_t(frame.size()));
        flow.Step(1.0f / 60.0f);
        drawn = flow.BuildQuads(quads.data(), camera);
        benchmark::DoNotOptimize(quads.data());
    }
    state.counters["drawn"] = double(drawn);
}
BENCHMARK(FlowStepFiveThousandSlots)->Unit(benchmark::kMicrosecond);

// The baseline: the same slots blended and written as six plain vertices.
void FlowPlainQuadsBaseline(benchmark::State& state)
{
    std::vector<FlowRecord> previous(kFlowSlots), current(kFlowSlots);
    for (uint32_t i = 0; i < kFlowSlots; ++i)
    {
        previous[i].position = Vector3(float(i % 100), float(i / 100), 0.0f);
        current[i].position = previous[i].position + Vector3(0.5f, 0.0f, 0.0f);
        previous[i].scale = current[i].scale = Vector3(20.0f, 20.0f, 1.0f);
    }
    struct Vertex
    {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    std::vector<Vertex> vertices(size_t(kFlowSlots) * 6);
    const float h = 0.5f;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kFlowSlots; ++i)
        {
            const Vector3 p = previous[i].position * (1.0f - h) + current[i].position * h;
            const float s = 0.005f * (previous[i].scale.x * (1.0f - h) + current[i].scale.x * h);
            const float corners[6][4] = {{-1, -1, 0, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1},
                                         {1, 1, 1, 1},   {1, -1, 1, 0}, {-1, -1, 0, 0}};
            for (int c = 0; c < 6; ++c)
                vertices[size_t(i) * 6 + size_t(c)] = {p.x + s * corners[c][0], p.y + s * corners[c][1], p.z,
                                                       0xFFFFFFFFu, corners[c][2], corners[c][3]};
        }
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(FlowPlainQuadsBaseline)->Unit(benchmark::kMicrosecond);

} // namespace
