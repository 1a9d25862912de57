/*
 * Sets up the graphics service on the null device with a clock the test steps, and gathers what
 * the video player reports. SetUp starts the service and only then swaps in the file service of
 * the test's folder. Frame runs both phases and moves the clock on, RunToEnd repeats that, and
 * Completions and Record collect the events and notifications to compare.
 */
#include "graphics/video_player_support.h"
#include "kit/core_trace.h"

namespace graphics_test {

VideoPlayerTest::VideoPlayerTest()
{
    kernel.CreateScriptVariable("bNoVideo", "int", 1, 0);
    kernel.CreateScriptVariable("sLanguage", "string", 1, 0);
    kernel.CreateScriptVariable("sDefaultLanguage", "string", 1, 0);
    // Current and default language differ, so a clip that exists only in English has to be found
    // by falling back.
    kernel.SetStringVar("sLanguage", "German");
    kernel.SetStringVar("sDefaultLanguage", "English");
    // Frames present only to a main window; the null device needs no real one.
    kernel.SetWindow(reinterpret_cast<void*>(uintptr_t(0x1000)));
}

VideoPlayerTest::~VideoPlayerTest()
{
    // A video still open keeps time by this fixture's clock: the service
    // goes first.
    if (graphics)
        graphics->GetVideoPlayer()->SetClock(nullptr);
    // Done in this body, while the clock, keys, GUI and core the service uses are still alive;
    // members are destroyed after it. The pointer is cleared because the base destructor runs
    // later still.
    delete graphics;
    graphics = nullptr;
}

void VideoPlayerTest::SetUp()
{
    ASSERT_TRUE(SetD3DBackend("null"));
    ASSERT_TRUE(StartService());
    videoFiles = std::make_unique<ZP_IO_SERVICE>(dir.Path().c_str());
    // Declared after videoFiles, so it is destroyed first and the global is put back before that
    // service is freed.
    useVideoFiles = std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, videoFiles.get());
    Player().SetClock(&clock);
}

std::string VideoPlayerTest::Clip(const std::string& name, int width, int height, int frames)
{
    ClipSpec spec;
    spec.width = width;
    spec.height = height;
    spec.frames = frames;
    // 25 frames a second make 40 ms a frame, the step Frame takes, so one call of Frame is worth
    // one frame of the clip.
    spec.rateNum = 25;
    spec.rateDen = 1;
    std::string path = dir.Write(name, "");
    std::string error;
    // ASSERT would need a function that returns void, so a failed write is recorded and the path
    // is returned all the same.
    EXPECT_TRUE(WriteClip(path, spec, error)) << error;
    return path;
}

std::string VideoPlayerTest::CopyAs(const std::string& from, const std::string& name)
{
    return dir.Write(name, ReadWholeFile(from));
}

// The clock counts microseconds and moves after both phases, so the first call after a play still
// runs at time zero.
void VideoPlayerTest::Frame()
{
    graphics->Process(1);
    graphics->Process(2);
    clock.Advance(40000);
}

// A result equal to limit may mean the video never stopped; a video that is not playing gives 0.
int VideoPlayerTest::RunToEnd(int limit)
{
    int frames = 0;
    while (Player().IsPlaying() && frames < limit)
    {
        Frame();
        ++frames;
    }
    return frames;
}

// Any other event in the trace fails the test here. The list grows until the trace is cleared, so
// tests that play several clips clear it in between.
std::vector<std::string> VideoPlayerTest::Completions() const
{
    std::vector<std::string> out;
    const CDynamicArray<ScriptEventRecord>& events = TraceOf(core).GetScriptEvents();
    for (uint32_t i = 0; i < events.GetCount(); ++i)
    {
        EXPECT_STREQ(events[i].eventName.GetText(), "Video Complete");
        EXPECT_STREQ(events[i].first.GetText(), "");
        EXPECT_EQ(events[i].value, 0);
        out.push_back(events[i].second.GetText());
    }
    return out;
}

// The user pointer is the fixture itself. The fields are copied, so nothing refers to the record
// after the call.
void VideoPlayerTest::Record(void* user, int32_t code, const VideoNotification* record)
{
    EXPECT_EQ(record->code, code);
    static_cast<VideoPlayerTest*>(user)->notices.push_back({record->code, record->a, record->b, record->zero});
}

} // namespace graphics_test
