// The sound layer and service: mixing many playing 3-D sources on the
// loopback device, and creating many sounds that share one loaded wave.
#include "bench_wave.h"

#include "files/zp_io_service.h"
#include "base/binary_io.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/dsound/dsound_control.h"
#include "script/zp_compiler.h"
#include "sound/zp_sound_service.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kRate = 44100;

DsOptions SteppedLoopback()
{
    DsOptions options;
    options.backend = DsBackendKind::Loopback;
    options.steppedClock = true;
    return options;
}

// One second of mixing with that many looping mono sources around the
// listener.
void MixThreeDSources(benchmark::State& state)
{
    DsScopedOptions scoped(SteppedLoopback());
    IDirectSound8* device = nullptr;
    if (DirectSoundCreate8(nullptr, &device, nullptr) != DS_OK)
    {
        state.SkipWithError("no loopback device");
        return;
    }
    device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE);
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 1;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 2;
    format.nAvgBytesPerSec = kRate * 2;
    DSBUFFERDESC description;
    description.dwSize = DSBUFFERDESC_SIZE;
    description.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_MUTE3DATMAXDISTANCE;
    description.dwBufferBytes = kRate * 2;
    description.lpwfxFormat = &format;
    std::vector<IDirectSoundBuffer*> buffers;
    std::vector<IDirectSound3DBuffer*> positions;
    auto sources = int(state.range(0));
    for (int i = 0; i < sources; ++i)
    {
        IDirectSoundBuffer* buffer = nullptr;
        if (device->CreateSoundBuffer(&description, &buffer, nullptr) != DS_OK)
            break;
        void* audio = nullptr;
        DWORD bytes = 0;
        buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
        auto* samples = static_cast<int16_t*>(audio);
        for (uint32_t f = 0; f < kRate; ++f)
            samples[f] = int16_t(8000 * std::sin(2 * M_PI * (200 + 10 * i) * f / kRate));
        buffer->Unlock(audio, bytes, nullptr, 0);
        void* query = nullptr;
        buffer->QueryInterface(IID_IDirectSound3DBuffer, &query);
        auto* at = static_cast<IDirectSound3DBuffer*>(query);
        double angle = 2 * M_PI * i / sources;
        at->SetPosition(float(5 * std::cos(angle)), 0, float(5 * std::sin(angle)), DS3D_IMMEDIATE);
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(buffer);
        positions.push_back(at);
    }
    if (int(buffers.size()) != sources)
        state.SkipWithError("not enough sources");
    std::vector<int16_t> mix;
    mix.reserve(2 * kRate + 64);
    for (auto _ : state)
    {
        mix.clear();
        DsStep(device, 1000, &mix);
        benchmark::DoNotOptimize(mix.data());
    }
    for (IDirectSound3DBuffer* at : positions)
        at->Release();
    for (IDirectSoundBuffer* buffer : buffers)
        buffer->Release();
    device->Release();
}

void Discard(const char*, size_t, void*) {}

uint32_t s_now = 0;
uint32_t SoundBenchClock()
{
    return s_now;
}

std::string TempWave()
{
    char pattern[] = "/tmp/zpbench_sound_XXXXXX";
    if (!mkdtemp(pattern))
        return "";
    std::string folder = pattern;
    if (!WriteMonoWave(folder + "/beep.wav", kRate, std::vector<int16_t>(kRate)))
        return "";
    return folder;
}

// Every sound after the first of a file duplicates its buffer instead of
// reading the file again.
void CreateSoundsOfOneWave(benchmark::State& state)
{
    LogSetSink(&Discard, nullptr);
    std::string folder = TempWave();
    if (folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        ZP_COMPILER compiler;
        ZP_CPU kernel(&compiler);
        ScopedGlobal<ZP_CPU> useKernel(g_kernel, &kernel);
        ZP_IO_SERVICE files(folder.c_str());
        ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
        SetSoundClock(&SoundBenchClock);
        DsScopedOptions scoped(SteppedLoopback());
        SoundService service;
        if (!service.Init() || !service.GetDevice())
            state.SkipWithError("no sound device");
        ZPUID original = service.CreateSound("beep.wav", false);
        std::vector<ZPUID> ids(1000);
        for (auto _ : state)
        {
            for (ZPUID& id : ids)
                id = service.CreateSound("beep.wav", false);
            state.PauseTiming();
            if (ids.back().IsNull() || service.GetSoundCount() != ids.size() + 1)
                state.SkipWithError("a sound was not made");
            for (const ZPUID& id : ids)
                service.ReleaseSound(id);
            s_now += 20;
            service.Process(4);
            state.ResumeTiming();
        }
        service.ReleaseSound(original);
        SetSoundClock(nullptr);
    }
    LogSetSink(nullptr, nullptr);
    unlink((folder + "/beep.wav").c_str());
    rmdir(folder.c_str());
}

} // namespace

BENCHMARK(MixThreeDSources)->Arg(8)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(CreateSoundsOfOneWave)->Unit(benchmark::kMillisecond);
