// zptool video place|play: where the plane path puts a video on a screen, and
// a video played headless through the graphics service's video player, frame
// by frame, with its log lines, notifications, script events and pictures of
// the frames it shows.
#include "zptool_video_play.h"
#include "kit/core_trace.h"

#include "zptool_png.h"
#include "zptool_engine.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_video_player.h"
#include "game/core/gmMRVCore.h"
#include "kernel/zp_globals.h"
#include "sound/zp_sound_service.h"
#include "platform/video/video_clock.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Decoder time that passes in each service frame.
constexpr uint64_t kFrameStepMicroseconds = 10000;
// Service frames a play runs at most without --frames.
constexpr int32_t kMostFrames = 200000;

int RunPlace(const ZpToolArgs& args)
{
    int32_t screenW = 0, screenH = 0, videoW = 0, videoH = 0;
    bool screen = false, video = false;
    for (size_t i = 1; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "--screen")
            screen = ToolParsePair(args[i + 1], "x", 1, 16384, screenW, screenH);
        else if (args[i] == "--video")
            video = ToolParsePair(args[i + 1], "x", 1, 16384, videoW, videoH);
        else
            return ToolUsage("video");
    }
    if (!screen || !video || args.size() != 5)
        return ToolUsage("video");
    VideoPlacement placement = PlaceVideo(RECT{0, 0, screenW, screenH}, videoW, videoH);
    std::printf("scale %g %g offset %g %g\n", double(placement.scaleX), double(placement.scaleY),
                double(placement.offsetX), double(placement.offsetY));
    return 0;
}

// ---------------------------------------------------------------------------
// Playing

struct PlayOptions
{
    std::string name;
    std::string program = "data";
    std::string backend;
    std::string outDir;
    std::string documents;
    int32_t width = 1280;
    int32_t height = 720;
    int32_t frames = kMostFrames;
    int32_t every = 0;
    bool inScene = false;
    bool filtered = false;
};

bool ParsePlay(const ZpToolArgs& args, PlayOptions& options)
{
    if (args.size() < 2)
        return false;
    options.name = args[1];
    for (size_t i = 2; i < args.size(); ++i)
    {
        const std::string& option = args[i];
        if (option == "--in-scene")
        {
            options.inScene = true;
            continue;
        }
        if (option == "--filtered")
        {
            options.filtered = true;
            continue;
        }
        if (i + 1 >= args.size())
            return false;
        const std::string& value = args[++i];
        bool ok = true;
        if (option == "--program")
            options.program = value;
        else if (option == "--backend")
            ok = (options.backend = value) == "gl" || value == "null";
        else if (option == "--out-dir")
            options.outDir = value;
        else if (option == "--documents")
            options.documents = value;
        else if (option == "--size")
            ok = ToolParsePair(value, "x", 1, 16384, options.width, options.height);
        else if (option == "--frames")
            ok = ToolParseInt(value, 1, kMostFrames, options.frames);
        else if (option == "--every")
            ok = ToolParseInt(value, 1, 100000, options.every);
        else
            return false;
        if (!ok)
            return false;
    }
    return options.every == 0 ? options.outDir.empty() : !options.outDir.empty();
}

// Log lines and script events so far, in the order they came.
void PrintEvents(GMMRVCORE& core)
{
    ToolEngine::PrintLines();
    const CDynamicArray<ScriptEventRecord>& events = TraceOf(core).GetScriptEvents();
    for (uint32_t i = 0; i < events.GetCount(); ++i)
        std::printf("event %s %s\n", events[i].eventName.GetText(), events[i].second.GetText());
    TraceOf(core).ClearScriptEvents();
}

void Notified(void* core, int32_t code, const VideoNotification* record)
{
    PrintEvents(*static_cast<GMMRVCORE*>(core));
    std::printf("notify %d %d %d\n", code, record->a, record->b);
}

// The session's sound service, as the game hands it to the video player: a
// video sounds through the service's device rather than a second one.
const VideoSoundLink kSessionSound = {QueryServiceForVideo};

// The tool session whose video player runs on the command's clock.
class PlaySession : public ToolEngine
{
public:
    PlaySession() : ToolEngine("video") { SetVideoSoundLink(&kSessionSound); }
    ~PlaySession() override
    {
        if (HasGraphics())
            Graphics().GetVideoPlayer()->SetClock(nullptr);
        StopService();
        SetVideoSoundLink(nullptr);
    }

    bool Open(const PlayOptions& options)
    {
        if (!options.documents.empty())
            SetDocuments(options.documents);
        if (!OpenKernel(options.program))
            return false;
        SetScreen(options.width, options.height);
        return OpenService(options.backend, options.width, options.height);
    }
};

std::string AbsoluteOutDir(const std::string& path)
{
    char here[4096];
    if (!path.empty() && path[0] != '/' && getcwd(here, sizeof here))
        return std::string(here) + "/" + path;
    return path;
}

int RunPlay(const ZpToolArgs& args)
{
    PlayOptions options;
    if (!ParsePlay(args, options))
        return ToolUsage("video");
    std::string outDir = options.outDir.empty() ? std::string() : AbsoluteOutDir(options.outDir);
    PlaySession session;
    if (!session.Open(options))
        return 1;
    ZP_GRAPHICS& graphics = session.Graphics();
    VideoPlayer& player = *graphics.GetVideoPlayer();
    SteppedVideoClock clock;
    player.SetClock(&clock);
    if (options.inScene)
        graphics.SetVideoOwnsScreen(false);
    player.SetStretchOnProcessor(!options.filtered);
    GMMRVCORE core;
    ToolEngine::PrintLines();
    // The tool plays the file it is named, wherever it lies.
    VideoPlayer::AllowNamesOutsideTheGame(true);
    bool playing = graphics.PlayVideoWithCallback(options.name.c_str(), &Notified, &core, nullptr);
    PrintEvents(core);
    int32_t frames = 0;
    uint32_t startShown = player.GetShownFrames();
    uint32_t shown = 0;
    int failures = 0;
    while (playing && graphics.IsVideoActive() && frames < options.frames)
    {
        graphics.Process(1);
        graphics.Process(2);
        ++frames;
        clock.Advance(kFrameStepMicroseconds);
        // The back buffer keeps the last frame shown, also when it was the
        // video's last.
        uint32_t now = player.GetShownFrames() - startShown;
        if (now != shown)
        {
            shown = now;
            if (options.every > 0 && shown % uint32_t(options.every) == 0)
            {
                PngImage picture;
                char name[64];
                std::snprintf(name, sizeof name, "/frame_%04u.png", shown);
                if (!ReadBackBuffer(graphics.GetDevice(), picture) || !WriteToolPng(outDir + name, picture))
                    ++failures;
            }
        }
        PrintEvents(core);
    }
    bool ended = !graphics.IsVideoActive();
    graphics.StopVideo();
    PrintEvents(core);
    std::printf("frames %d shown %u %s\n", frames, shown, ended ? "ended" : "playing");
    if (failures > 0)
        return ToolFail("%d pictures could not be written", failures);
    return playing ? 0 : 1;
}

} // namespace

int RunVideoPlay(const ZpToolArgs& args)
{
    if (!args.empty() && args[0] == "place")
        return RunPlace(args);
    if (!args.empty() && args[0] == "play")
        return RunPlay(args);
    return ToolUsage("video");
}
