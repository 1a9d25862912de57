// Particle systems: one update and the quads of 10,000 live particles,
// against a loop that writes the same particles as instance records for a
// plain instanced draw (no camera-facing corners, no tracks); and the ribbon
// geometry of trail lines behind 500 particles.
#include "kernel/math/zp_matrix.h"
#include "objects/effects/zp_go_line.h"
#include "objects/effects/zp_go_particles.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kBenchParticles = 10000;

std::unique_ptr<ZPParticlesSystem> MakeFullSystem()
{
    auto system = std::make_unique<ZPParticlesSystem>(nullptr);
    system->SetPsFlags(PS_CONTINUOUS | PS_VOLUME_X | PS_RANDOM_DIRECTION | PS_GRAVITY | PS_RANDOM_SPIN);
    system->directionRandomizer = Vector3(0.2f, 0.2f, 0.2f);
    system->SetSpinRandomizer(1.0f);
    system->SetLife(100.0f);
    system->SetNumber(kBenchParticles);
    system->SetEmissionSpeed(1.0e6f);
    system->ResampleTracks();
    // One long step fills every record.
    system->Update(float(kBenchParticles) * 1.0e-6f + 1.0e-4f);
    // Then a steady rate, whose births find every record taken.
    system->SetEmissionSpeed(600.0f);
    return system;
}

Matrix4 BenchView()
{
    Matrix4 view;
    MatrixLookAt(view, Vector3(0.0f, 5.0f, -30.0f), Vector3(), Vector3(0.0f, 1.0f, 0.0f));
    return view;
}

void ParticlesUpdateAndFill(benchmark::State& state)
{
    std::unique_ptr<ZPParticlesSystem> system = MakeFullSystem();
    const Matrix4 view = BenchView();
    for (auto _ : state)
    {
        system->Update(1.0f / 60.0f);
        system->FillVertices(view);
        benchmark::DoNotOptimize(system->GetStagingVertices().data());
    }
    state.counters["drawn"] = double(system->GetDrawnCount());
}
BENCHMARK(ParticlesUpdateAndFill)->Unit(benchmark::kMicrosecond);

// The baseline: the same particles moved by their speed and written as one
// instance record each (position, size, colour, cell) for an instanced draw.
void ParticlesInstancedBaseline(benchmark::State& state)
{
    std::unique_ptr<ZPParticlesSystem> system = MakeFullSystem();
    std::vector<ParticleRecord> records = system->GetRecords();
    struct Instance
    {
        float x, y, z, size;
        uint32_t colour;
        float u, v;
    };
    std::vector<Instance> instances(records.size());
    const float dt = 1.0f / 60.0f;
    for (auto _ : state)
    {
        size_t k = 0;
        for (ParticleRecord& r : records)
        {
            if (!r.alive)
                continue;
            r.position += r.direction * (r.speed * dt);
            instances[k++] = {r.position.x, r.position.y, r.position.z, r.size, r.colour, 0.0f, 0.0f};
        }
        benchmark::DoNotOptimize(instances.data());
    }
}
BENCHMARK(ParticlesInstancedBaseline)->Unit(benchmark::kMicrosecond);

// Ribbons behind 500 particles of 20 points each, rebuilt into one list.
void ParticleTrailsBuild(benchmark::State& state)
{
    ZPGoLine trail(nullptr);
    for (int n = 0; n < 500; ++n)
    {
        ParticleLine line;
        for (int j = 0; j < 20; ++j)
        {
            line.points.push_back({Vector3(float(n), float(j) * 0.3f, 0.0f), Vector3(1, 0, 0), Vector3(-1, 0, 0),
                                   0.3f, 1.0f});
            line.sides.push_back({float(n) + 0.3f, float(j) * 0.3f, 0.0f, 0.0f, 0.0f});
            line.sides.push_back({float(n) - 0.3f, float(j) * 0.3f, 0.0f, 0.0f, 0.0f});
        }
        trail.lines.push_back(line);
    }
    for (auto _ : state)
    {
        trail.BuildGeometry();
        benchmark::DoNotOptimize(trail.GetTriangles().data());
    }
    state.counters["triangles"] = double(trail.GetTriangleCount());
}
BENCHMARK(ParticleTrailsBuild)->Unit(benchmark::kMicrosecond);

} // namespace
