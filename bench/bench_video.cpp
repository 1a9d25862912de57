// Frames decoded per second by each video decoder, 640 x 480 wmv2, with no
// frame clock (every frame is due at once) and no audio output.
#include "kit/clip_writer.h"
#include "platform/video/plane_decoder.h"
#include "platform/video/video_stream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A 640 x 480 clip of 100 frames, written once into a temporary folder that
// goes away with the process.
char s_folder[] = "/tmp/zpbench_video_XXXXXX";
char s_clip[sizeof(s_folder) + 16] = "";

void RemoveBenchClip()
{
    std::remove(s_clip);
    rmdir(s_folder);
}

const char* BenchClip()
{
    static const bool s_made = [] {
        if (!mkdtemp(s_folder))
            return false;
        std::snprintf(s_clip, sizeof(s_clip), "%s/bench.wmv", s_folder);
        std::atexit(RemoveBenchClip);
        ClipSpec spec;
        spec.width = 640;
        spec.height = 480;
        spec.frames = 100;
        std::string error;
        return WriteClip(s_clip, spec, error);
    }();
    return s_made ? s_clip : "";
}

void StreamDecoder640x480(benchmark::State& state)
{
    VideoStream stream(nullptr);
    auto open = [&] { return stream.Open(BenchClip()) && stream.CreateSurface(D3DFMT_X8R8G8B8) && stream.Run(); };
    if (!open())
    {
        state.SkipWithError("the clip cannot be made or opened");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state)
    {
        if (stream.Update() != VideoStreamResult::Ok)
        {
            state.PauseTiming();
            open();
            state.ResumeTiming();
            continue;
        }
        ++frames;
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void PlaneDecoder640x480(benchmark::State& state)
{
    PlaneDecoder decoder(nullptr);
    if (!decoder.Open(BenchClip()))
    {
        state.SkipWithError("the clip cannot be made or opened");
        return;
    }
    BinkFrameBuffers buffers;
    decoder.GetFrameBuffersInfo(buffers);
    std::vector<uint8_t> memory[kBinkBufferSets][3];
    for (int set = 0; set < buffers.setCount; ++set)
        for (int plane = 0; plane < 3; ++plane)
        {
            uint32_t w = plane == BINK_PLANE_Y ? buffers.lumaWidth : buffers.chromaWidth;
            uint32_t h = plane == BINK_PLANE_Y ? buffers.lumaHeight : buffers.chromaHeight;
            memory[set][plane].resize(size_t(w) * h);
            buffers.sets[set].planes[plane].address = memory[set][plane].data();
            buffers.sets[set].planes[plane].pitch = w;
        }
    decoder.RegisterFrameBuffers(&buffers);
    RECT rects[kBinkMaxRects];
    int64_t frames = 0;
    for (auto _ : state)
    {
        if (!decoder.DoFrame() || decoder.FrameNumber() >= decoder.FrameCount())
        {
            state.PauseTiming();
            decoder.Open(BenchClip());
            decoder.RegisterFrameBuffers(&buffers);
            state.ResumeTiming();
            continue;
        }
        benchmark::DoNotOptimize(decoder.GetRects(rects, kBinkMaxRects));
        decoder.NextFrame();
        ++frames;
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(StreamDecoder640x480)->Unit(benchmark::kMillisecond);
BENCHMARK(PlaneDecoder640x480)->Unit(benchmark::kMillisecond);
