// Ogg Vorbis decoding whole and streamed, the alias choice, and mixing many
// random emitters through the sound service.
#include "bench_wave.h"

#include "files/zp_io_service.h"
#include "base/binary_io.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/dsound/dsound_control.h"
#include "base/crt_rand.h"
#include "script/zp_compiler.h"
#include "sound/zp_alias_sound.h"
#include "sound/zp_sound_alias.h"
#include "sound/zp_sound_ogg.h"
#include "sound/zp_sound_service.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void Discard(const char*, size_t, void*) {}

// The time handed to the sound service, in milliseconds. It stands still until MixEmitters adds 20
// before a step, the same 20 that DsStep is given, so the service's clock and the mixed sound move
// together.
uint32_t s_now = 0;
uint32_t BenchClock()
{
    return s_now;
}

// A kernel, the file service over a program folder and a sound service on
// the stepped loopback device, for one benchmark.
class SoundRig
{
public:
    // The kernel and file service are already installed as globals when this body runs, and the
    // clock is set before the service is created. A failed Init or a missing device leaves ok
    // false, which the benchmarks that need sound test first.
    explicit SoundRig(const std::string& programFolder)
        : m_files(programFolder.c_str()), m_useFiles(g_ioService, &m_files)
    {
        LogSetSink(&Discard, nullptr);
        SetSoundClock(&BenchClock);
        DsOptions options;
        options.backend = DsBackendKind::Loopback;
        options.steppedClock = true;
        // The options hold for the rest of the constructor, so the service has to be created and
        // initialised before it ends to get the stepped loopback device.
        DsScopedOptions scoped(options);
        service = std::make_unique<SoundService>();
        ok = service->Init() && service->GetDevice();
    }
    ~SoundRig()
    {
        // The service is the first member and would otherwise be destroyed last, after the kernel
        // and file service it worked with. Resetting it here ends it while they and the clock are
        // still in place.
        service.reset();
        SetSoundClock(nullptr);
        LogSetSink(nullptr, nullptr);
    }

    std::unique_ptr<SoundService> service;
    bool ok = false;

private:
    ZP_COMPILER m_compiler;
    ZP_CPU m_kernel{&m_compiler};
    ScopedGlobal<ZP_CPU> m_useKernel{g_kernel, &m_kernel};
    ZP_IO_SERVICE m_files;
    ScopedGlobal<ZP_IO_SERVICE> m_useFiles;
};

std::string MusicFolder()
{
    return std::string(ZP_SOURCE_DIR) + "/data/Resources/Sounds/Music";
}

void DecodeThemeWhole(benchmark::State& state)
{
    SoundRig rig(MusicFolder());
    if (!rig.ok)
        state.SkipWithError("no sound device");
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        // The object lives for one iteration, so each pass pays for opening, decoding and freeing
        // the file again.
        SoundOgg sound;
        if (!sound.Load("theme.ogg"))
        {
            // Inside a benchmark loop SkipWithError does not leave the loop by itself, hence the
            // break.
            state.SkipWithError("theme.ogg does not load");
            break;
        }
        bytes += sound.GetDataSize();
    }
    state.SetBytesProcessed(int64_t(bytes));
}

// The whole file through the ring: each half copied out lets the decoder
// fill 128 more blocks.
void DecodeThemeStreamed(benchmark::State& state)
{
    SoundRig rig(MusicFolder());
    if (!rig.ok)
        state.SkipWithError("no sound device");
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        SoundOggStream stream;
        if (!stream.Load("theme.ogg"))
        {
            state.SkipWithError("theme.ogg does not load");
            break;
        }
        bool first = true;
        while (!stream.IsEndOfStream())
        {
            stream.Refill(first ? SoundOggStream::Region::FirstHalf : SoundOggStream::Region::SecondHalf);
            first = !first;
            // The end is tested between rounds, so the last round makes its full 128 calls even if
            // the stream runs out partway.
            for (int i = 0; i < 128; ++i)
                stream.DecodeBlock();
        }
        bytes += stream.GetDecodedBytes();
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void ChooseAliasEntries(benchmark::State& state)
{
    // rig.ok is not tested here: the service object exists either way and nothing is played.
    SoundRig rig(".");
    SoundService& service = *rig.service;
    SoundAlias* alias = service.CreateAlias("bench.wav");
    // The weights add up to 100, and the last entry has weight 0.
    const int32_t weights[] = {10, 30, 5, 55, 0};
    for (int32_t weight : weights)
        service.AddAliasEntry(alias, "x.wav")->weight = weight;
    // A fixed seed makes choices drawn from crt_rand repeat from run to run.
    crt_srand(1);
    for (auto _ : state)
    {
        for (int i = 0; i < 1000000; ++i)
            benchmark::DoNotOptimize(service.ChooseAliasEntry(alias));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}

// 32 emitters, each with a looping sub-sound, placed around the listener:
// one second of service updates and mixing.
void MixEmitters(benchmark::State& state)
{
    // The process id keeps two runs at the same time out of each other's folder.
    std::string folder = std::filesystem::temp_directory_path().string() + "/zpbench_emitters_" +
                         std::to_string(::getpid());
    std::filesystem::create_directories(folder + "/x");
    {
        std::vector<int16_t> tone(44100);
        // One second at 300 Hz is 300 whole periods, so the loop joins without a jump.
        for (uint32_t f = 0; f < 44100; ++f)
            tone[f] = int16_t(8000 * std::sin(2 * M_PI * 300 * f / 44100.0));
        WriteMonoWave(folder + "/x/tone.wav", 44100, tone);
    }
    {
        // The inner block destroys the rig before the folder is removed.
        SoundRig rig(folder);
        if (!rig.ok)
            state.SkipWithError("no sound device");
        SoundService& service = *rig.service;
        char folderText[] = "x\\any";
        for (int i = 0; i < 32 && rig.ok; ++i)
        {
            AliasSound* emitter = service.CreateAliasSound();
            emitter->SetFolder(folderText);
            // SetFolder gets a writable buffer, so the text is put back for the next emitter
            // whatever the call did to it.
            std::strcpy(folderText, "x\\any");
            emitter->Load("tone");
            emitter->loop = true;
            // The emitters stand on a circle of radius 10: i = 8 gives a quarter turn, about (0,
            // 0, 10).
            double angle = 2 * M_PI * i / 32;
            emitter->SetPosition(float(10 * std::cos(angle)), 0, float(10 * std::sin(angle)));
            if (!emitter->Play(true))
                state.SkipWithError("an emitter does not play");
        }
        std::vector<int16_t> mix;
        // Room for one second of stereo at 44100 Hz plus a little more; clear() keeps it, so the
        // timed loop need not grow the buffer.
        mix.reserve(2 * 44100 + 64);
        for (auto _ : state)
        {
            mix.clear();
            // 50 steps of 20 ms make the second.
            for (int step = 0; step < 50; ++step)
            {
                s_now += 20;
                service.Process(4);
                DsStep(service.GetDevice(), 20, &mix);
            }
            benchmark::DoNotOptimize(mix.data());
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace

BENCHMARK(DecodeThemeWhole)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeThemeStreamed)->Unit(benchmark::kMillisecond);
BENCHMARK(ChooseAliasEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(MixEmitters)->Unit(benchmark::kMillisecond);
