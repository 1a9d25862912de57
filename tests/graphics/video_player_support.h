#pragma once
// The video player inside the graphics service on the null device: clips the
// test writes, a stepped decoder clock, the game core that records "Video
// Complete", a GUI that records message 7014, keys the test holds down, and
// frames run until the video ends.

#include "graphics/graphics_test_support.h"
#include "graphics/zp_video_player.h"

#include "gui/gui_manager.h"
#include "game/core/gmMRVCore.h"
#include "kernel/zp_input.h"
#include "kit/clip_writer.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "platform/video/video_clock.h"
#include "support/temp_dir.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace graphics_test {

struct Notice
{
    int32_t code;
    int32_t a;
    int32_t b;
    int32_t zero;
    bool operator==(const Notice& other) const
    {
        return code == other.code && a == other.a && b == other.b && zero == other.zero;
    }
};

class RecordingGui : public GuiManager
{
public:
    // Run after each update of the GUI: what the test draws as the GUI.
    std::function<void()> onUpdate;
    void Update() override
    {
        GuiManager::Update();
        if (onUpdate)
            onUpdate();
    }
    struct Sent
    {
        int32_t window;
        uint32_t message;
        int32_t param;
        Notice record;
    };
    std::vector<Sent> sent;
    intptr_t SendMessageByIndex(int32_t window, uint32_t message, intptr_t param, intptr_t record) override
    {
        const auto* notification = reinterpret_cast<const VideoNotification*>(record);
        sent.push_back({window, message, int32_t(param),
                        {notification->code, notification->a, notification->b, notification->zero}});
        return 1;
    }
};

// Keys the test holds down; everything else is up.
class HeldKeys : public ZP_INPUT
{
public:
    std::set<int32_t> down;
    int16_t IsKeyDown(int32_t key, bool, bool) override { return down.count(key) ? int16_t(0x8000) : 0; }
};

class VideoPlayerTest : public GraphicsTest
{
protected:
    VideoPlayerTest();
    ~VideoPlayerTest() override;
    void SetUp() override;

    // A clip of the test's folder: 160 x 96, 12 frames at 25 fps unless given.
    std::string Clip(const std::string& name, int width = 160, int height = 96, int frames = 12);
    // The same clip bytes under another name (a ".bik" name plays them on
    // the plane path).
    std::string CopyAs(const std::string& from, const std::string& name);

    VideoPlayer& Player() { return *graphics->GetVideoPlayer(); }
    NullD3DControls& Controls() { return *GetNullD3DControls(graphics->GetDevice()); }
    // One frame of the service (phases 1 and 2) and 40 ms of decoder time.
    void Frame();
    // Frames until the video stops, at most limit; the frames it took.
    int RunToEnd(int limit = 400);
    // "Video Complete" events the game core received, by their file names.
    std::vector<std::string> Completions() const;

    static void Record(void* user, int32_t code, const VideoNotification* record);

    TempDir dir;
    // Once the service runs, the files the player may open are those of the
    // test's folder, its program folder.
    std::unique_ptr<ZP_IO_SERVICE> videoFiles;
    std::unique_ptr<ScopedGlobal<ZP_IO_SERVICE>> useVideoFiles;
    SteppedVideoClock clock;
    GMMRVCORE core;
    RecordingGui gui;
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    HeldKeys keys;
    ScopedGlobal<ZP_INPUT> useInput{g_input, &keys};
    std::vector<Notice> notices;
};

} // namespace graphics_test
