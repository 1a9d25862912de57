// Frames decoded and shown per second by the graphics service's video player,
// 640 x 480 wmv2 at 640 x 480, on each path (the stream into one texture, the
// planes into A8 textures and the YCrCb program), on the registered back end
// (gl on Mesa llvmpipe where it is there, else null). Each iteration is one
// service frame whose video frame is due.

#include "bench_graphics_service.h"
#include "files/zp_io_service.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_video_player.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kit/clip_writer.h"
#include "platform/video/video_clock.h"
#include "platform/window/win_window.h"
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// A 640 x 480 clip of 50 frames at 25 fps under both names, written once into
// a temporary folder that goes away with the process.
char s_folder[] = "/tmp/zpbench_vplayer_XXXXXX";
std::string s_stream;
std::string s_planes;
std::string s_system;

void RemoveClips()
{
    std::remove(s_stream.c_str());
    std::remove(s_planes.c_str());
    unlink(s_system.c_str());
    rmdir(s_folder);
}

bool MakeClips()
{
    static const bool s_made = [] {
        if (!mkdtemp(s_folder))
            return false;
        s_stream = std::string(s_folder) + "/bench.wmv";
        s_planes = std::string(s_folder) + "/bench.bik";
        // The stream's vertex program comes from the sample data's shaders.
        s_system = std::string(s_folder) + "/System";
        std::atexit(RemoveClips);
        ClipSpec spec;
        spec.width = 640;
        spec.height = 480;
        spec.frames = 50;
        std::string error;
        return symlink(ZP_SOURCE_DIR "/data/System", s_system.c_str()) == 0 && WriteClip(s_stream, spec, error) &&
               WriteClip(s_planes, spec, error);
    }();
    return s_made;
}

void PlayFrames(benchmark::State& state, bool planes)
{
    if (!MakeClips())
    {
        state.SkipWithError("no clip");
        return;
    }
    BenchServiceOptions options;
    options.width = 640;
    options.height = 480;
    // The clips' folder is the program folder: the file service reads no
    // name outside the game's folders.
    options.dataFolder = s_folder;
    WithGraphicsService(state, options, [&](ZP_GRAPHICS& graphics) {
        SteppedVideoClock clock;
        VideoPlayer& player = *graphics.GetVideoPlayer();
        const std::string& clip = planes ? s_planes : s_stream;
        int64_t shown = 0;
        player.SetClock(&clock);
        bool playing = graphics.PlayVideoWithCallback(clip.c_str(), nullptr, nullptr, nullptr);
        uint32_t last = player.GetFrameNumber();
        for (auto _ : state)
        {
            if (!playing)
                break;
            // One frame's time, so the next video frame is due.
            clock.Advance(40000);
            graphics.Process(1);
            graphics.Process(2);
            uint32_t frame = player.GetFrameNumber();
            shown += frame != last ? 1 : 0;
            last = frame;
            if (!graphics.IsVideoActive())
            {
                state.PauseTiming();
                playing = graphics.PlayVideoWithCallback(clip.c_str(), nullptr, nullptr, nullptr);
                last = player.GetFrameNumber();
                state.ResumeTiming();
            }
        }
        if (!playing)
            state.SkipWithError("the video does not play");
        graphics.StopVideo();
        player.SetClock(nullptr);
        state.counters["frames/s"] = benchmark::Counter(double(shown), benchmark::Counter::kIsRate);
        state.SetLabel(std::string(IsD3DBackendRegistered("gl") ? "gl" : "null") + (planes ? " planes" : " stream"));
    });
}

void VideoPlayerStream640x480(benchmark::State& state)
{
    PlayFrames(state, false);
}

void VideoPlayerPlanes640x480(benchmark::State& state)
{
    PlayFrames(state, true);
}

} // namespace

BENCHMARK(VideoPlayerStream640x480)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VideoPlayerPlanes640x480)->Unit(benchmark::kMillisecond)->UseRealTime();
