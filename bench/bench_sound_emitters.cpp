// Sound emitters: one frame's listener update of 200 emitters, half of them
// tracks of 50 points, against the same number of plain position hand-overs
// to their alias sounds.
#include "kernel/zp_globals.h"
#include "objects/scenery/zp_go_sound.h"
#include "sound/zp_alias_sound.h"
#include "sound/zp_sound_service.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int kEmitters = 200;
constexpr int kTrackPoints = 50;

struct EmitterField
{
    EmitterField()
    {
        for (int i = 0; i < kEmitters; ++i)
        {
            auto emitter = std::make_unique<ZPGoSound>(nullptr);
            emitter->SetPosition(Vector3(float(i % 20) * 10.0f, 0.0f, float(i / 20) * 10.0f));
            emitter->SetMinDistance(5.0f);
            emitter->SetMaxDistance(40.0f);
            if (i % 2)
            {
                emitter->SetType(SOUND_EMITTER_TRACK);
                emitter->SetTrackType(i % 4 == 1 ? SOUND_TRACK_NEAREST : SOUND_TRACK_WEIGHTED);
                for (int p = 0; p < kTrackPoints; ++p)
                    emitter->AddTrackPoint(Vector3(float(p) * 4.0f, std::sin(float(p)) * 3.0f, float(i)));
            }
            emitters.push_back(std::move(emitter));
        }
    }
    // The service only holds the alias sounds: nothing plays.
    SoundService service;
    ScopedGlobal<SoundService> useService{g_soundService, &service};
    std::vector<std::unique_ptr<ZPGoSound>> emitters;
};

// The listener walks a circle; every step hands every emitter a new place.
Vector3 ListenerAt(int64_t frame)
{
    const float angle = float(frame % 360) * 0.0174533f;
    return Vector3(100.0f + 60.0f * std::cos(angle), 2.0f, 100.0f + 60.0f * std::sin(angle));
}

void EmitterListenerUpdate(benchmark::State& state)
{
    EmitterField field;
    int64_t frame = 0;
    for (auto _ : state)
    {
        const Vector3 listener = ListenerAt(frame++);
        for (auto& emitter : field.emitters)
            ZPGoSound::UpdateFromListener(emitter.get(), listener);
    }
    benchmark::DoNotOptimize(field.emitters.front()->GetSoundPosition());
    state.SetItemsProcessed(state.iterations() * kEmitters);
}
BENCHMARK(EmitterListenerUpdate);

void AliasPlainSetPosition(benchmark::State& state)
{
    EmitterField field;
    int64_t frame = 0;
    for (auto _ : state)
    {
        const Vector3 listener = ListenerAt(frame++);
        for (auto& emitter : field.emitters)
            emitter->GetAlias()->SetPosition(listener.x, listener.y, listener.z);
    }
    benchmark::DoNotOptimize(field.emitters.front()->GetAlias()->GetPlacement());
    state.SetItemsProcessed(state.iterations() * kEmitters);
}
BENCHMARK(AliasPlainSetPosition);

} // namespace
