// The video player in the graphics service on the null device: which file a
// name plays, language fallbacks, bNoVideo, clips played to their end on both
// paths, texture sizes, placement, the skip keys, hold first frame, loop,
// pause and its notifications, damaged files, a lost device and what closing a
// plane video leaves in the state caches.

#include "graphics/video_player_support.h"
#include "kit/core_trace.h"

#include "platform/video/picture_stretch.h"
#include "support/log_capture.h"

#include <algorithm>
#include <cstdio>

using namespace graphics_test;

namespace {

bool EndsWith(const std::string& text, const std::string& tail)
{
    // The length is compared first; without that, a tail longer than the text would wrap the
    // subtraction to a huge position.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

// Copies of one clip under different names show which file is opened for the name asked. Files of
// earlier cases stay in the folder, so each case keeps to its own letter.
TEST_F(VideoPlayerTest, FileChoiceByWhatExists)
{
    struct Case
    {
        const char* files[2];
        const char* asked;
        int32_t kind;
        const char* plays;
    };
    // The exact name wins when it exists (b). Otherwise the other known extension is tried: a.bik
    // plays a.wmv, and with both present c.avi plays the .bik. A name without an extension finds
    // its .bik. The letter case does not matter, but the path keeps the spelling asked for
    // (E.WMV). With no file at all the path is still filled in.
    const Case cases[] = {
        {{"a.wmv", nullptr}, "a.bik", VIDEO_KIND_STREAM, "a.wmv"},
        {{"b.wmv", "b.bik"}, "b.wmv", VIDEO_KIND_STREAM, "b.wmv"},
        {{"c.wmv", "c.bik"}, "c.avi", VIDEO_KIND_BINK, "c.bik"},
        {{"d.bik", nullptr}, "d", VIDEO_KIND_BINK, "d.bik"},
        {{"e.wmv", nullptr}, "E.WMV", VIDEO_KIND_STREAM, "E.WMV"},
        {{nullptr, nullptr}, "f.wmv", VIDEO_KIND_NONE, "f.wmv"},
    };
    std::string source = Clip("source.wmv", 64, 48, 2);
    for (const Case& c : cases)
    {
        for (const char* file : c.files)
            if (file)
                CopyAs(source, file);
        bool played = Player().Play(dir.File(c.asked).c_str());
        EXPECT_EQ(played, c.kind != VIDEO_KIND_NONE) << c.asked;
        EXPECT_EQ(Player().IsPlaying(), played) << c.asked;
        EXPECT_EQ(Player().GetKind(), c.kind) << c.asked;
        EXPECT_TRUE(EndsWith(Player().GetExpandedPath(), c.plays)) << c.asked << " -> " << Player().GetExpandedPath();
        Player().Stop();
    }
}

// The current language is German, but the clip exists only under English. Both the variable and
// the folder written out have to end up at the English file.
TEST_F(VideoPlayerTest, MissingLanguageFallsBackToTheDefaultLanguage)
{
    std::string clip = Clip("Languages/English/intro.wmv", 64, 48, 2);
    struct Case
    {
        std::string asked;
    };
    const std::string root = dir.Path() + "/Languages/";
    // A reference to the language variable, and a folder named outright.
    const std::string names[] = {root + "$(sLanguage)/intro.wmv", root + "German/intro.wmv"};
    for (const std::string& name : names)
    {
        LogCapture log;
        ASSERT_TRUE(Player().Play(name.c_str())) << name;
        std::string played = Player().GetExpandedPath();
        EXPECT_NE(played.find("English"), std::string::npos) << played;
        EXPECT_EQ(played.find("German"), std::string::npos) << played;
        // The log names the file that was really opened, not the name that was asked for.
        EXPECT_TRUE(log.Contains("VideoPlayer: Play\t('" + played + "')")) << log.Text();
        Player().Stop();
    }
    // No language has it: nothing plays, and the game still hears of the end.
    TraceOf(core).ClearScriptEvents();
    // The event carries the bare file name, without the folders, even though no file was found.
    EXPECT_FALSE(Player().Play((root + "$(sLanguage)/outro.wmv").c_str()));
    EXPECT_EQ(Completions(), std::vector<std::string>{"outro.wmv"});
}

// With bNoVideo set, nothing starts and the call returns false, yet the core gets its event and
// the callback gets code 4 and then the usual end, code 2. Whoever waits for the video to finish
// can therefore go on at once.
TEST_F(VideoPlayerTest, NoVideoSettingCompletesAtOnce)
{
    std::string clip = Clip("logo.wmv", 64, 48, 2);
    SetInt("bNoVideo", 1);
    LogCapture log;
    EXPECT_FALSE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
    EXPECT_FALSE(graphics->IsVideoActive());
    EXPECT_EQ(Completions(), std::vector<std::string>{"logo.wmv"});
    EXPECT_EQ(notices, (std::vector<Notice>{{4, 0, 0, 0}, {2, 0, 0, 0}}));
    EXPECT_TRUE(log.Contains("VideoPlayer: Play\t('"));
}

TEST_F(VideoPlayerTest, StreamClipPlaysToItsEndOnce)
{
    std::string clip = Clip("intro.wmv");
    // Made before the play, so that it also holds the first Stop line, which the count of two
    // below includes.
    LogCapture log;
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
    EXPECT_TRUE(graphics->IsVideoActive());
    Controls().SetTraceEnabled(true);
    int frames = RunToEnd();
    EXPECT_FALSE(graphics->IsVideoActive());
    // Fewer than the limit proves that the video ended by itself and RunToEnd did not give up.
    EXPECT_LT(frames, 400);
    // Every frame of the clip was copied and drawn once; the frame after the
    // last one finds the end of the stream.
    EXPECT_EQ(Player().GetPresentedFrames(), 12u);
    EXPECT_EQ(Completions(), std::vector<std::string>{"intro.wmv"});
    EXPECT_EQ(notices, (std::vector<Notice>{{2, 0, 0, 0}}));
    // Once as the play begins (nothing to stop yet), once at the end.
    EXPECT_EQ(log.Count("VideoPlayer::Stop\t()"), 2u);
    // The texture goes away with the video, so a pointer to it must not be kept past the end.
    EXPECT_EQ(Player().GetStreamTexture(), nullptr);
}

// Asked for as "movie", the clip is found as movie.bik and takes the plane path. The completion
// event still carries the name as asked, without the extension.
TEST_F(VideoPlayerTest, PlaneClipPlaysToItsEndOnceAndPresentsItsOwnFrames)
{
    std::string clip = CopyAs(Clip("intro.wmv"), "movie.bik");
    ASSERT_TRUE(graphics->PlayVideoWithCallback(dir.File("movie").c_str(), &Record, this, nullptr));
    ASSERT_EQ(Player().GetKind(), VIDEO_KIND_BINK);
    Controls().SetTraceEnabled(true);
    RunToEnd();
    EXPECT_FALSE(graphics->IsVideoActive());
    EXPECT_EQ(Player().GetPresentedFrames(), 12u);
    EXPECT_EQ(Completions(), std::vector<std::string>{"movie"});
    EXPECT_EQ(notices, (std::vector<Notice>{{2, 0, 0, 0}}));
    std::vector<std::string> trace = Controls().TraceLines();
    // Searching backwards from position 0 can match only at the start, so this counts the lines
    // that begin with "Present(". Twelve in all means that the video presents its own frames and
    // the service adds none, not even in the frame that finds the end.
    size_t presents = std::count_if(trace.begin(), trace.end(),
                                    [](const std::string& line) { return line.rfind("Present(", 0) == 0; });
    EXPECT_EQ(presents, 12u);
}

// When the video does not own the screen, it is drawn as part of the service's frame, so its own
// count of presented frames stays 0 and the draw calls show its work instead.
TEST_F(VideoPlayerTest, PlaneClipInTheSceneDrawsEveryFrameUntilItsEnd)
{
    std::string clip = CopyAs(Clip("intro.wmv"), "movie.bik");
    graphics->SetVideoOwnsScreen(false);
    ASSERT_TRUE(graphics->PlayVideoForWindow(clip.c_str(), 9, 77, nullptr));
    unsigned drawsBefore = Controls().DrawCalls();
    int frames = RunToEnd();
    EXPECT_GE(frames, 12);
    // The service presents; the video draws once in each of its frames.
    EXPECT_EQ(Player().GetPresentedFrames(), 0u);
    EXPECT_GE(Controls().DrawCalls() - drawsBefore, unsigned(frames));
    EXPECT_EQ(Completions(), std::vector<std::string>{"movie.bik"});
    // The window given to the play gets one message, with the notification code both as the
    // parameter and in the record.
    ASSERT_EQ(gui.sent.size(), 1u);
    EXPECT_EQ(gui.sent[0].window, 9);
    EXPECT_EQ(gui.sent[0].message, 7014u);
    EXPECT_EQ(gui.sent[0].param, 2);
    EXPECT_EQ(gui.sent[0].record, (Notice{2, 0, 0, 0}));
}

// The texture side is the power of two strictly above the video's side: 160 gives 256 and 96 gives
// 128, but 512 gives 1024, not 512.
TEST_F(VideoPlayerTest, StreamTextureIsThePowerOfTwoAboveEachSide)
{
    struct Case
    {
        int width, height, textureWidth, textureHeight;
    };
    for (const Case& c : {Case{640, 480, 1024, 512}, Case{512, 512, 1024, 1024}, Case{160, 96, 256, 128}})
    {
        std::string clip = Clip("size.wmv", c.width, c.height, 1);
        ASSERT_TRUE(graphics->PlayVideoForWindow(clip.c_str(), 0, 0, nullptr));
        int32_t width = 0, height = 0;
        graphics->GetVideoTextureSize(width, height);
        EXPECT_EQ(width, c.textureWidth) << c.width;
        EXPECT_EQ(height, c.textureHeight) << c.height;
        D3DSURFACE_DESC desc = {};
        ASSERT_EQ(Player().GetStreamTexture()->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(int(desc.Width), c.textureWidth);
        // A texture of the managed pool lives through a device reset, so the stream need not make
        // it again.
        EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
        // The next round writes size.wmv again, so the video reading it has to be closed first.
        graphics->StopVideo();
    }
}

TEST_F(VideoPlayerTest, StreamQuadFitsTheScreenCentred)
{
    // 1024 x 768 screen, 640 x 480 video: scaled by 1.6 to fill it.
    std::string clip = Clip("wide.wmv", 320, 120, 1);
    ASSERT_TRUE(Player().Play(clip.c_str()));
    // Four corners of six floats each: x, y, 1, 1, u, v, in the order top left, bottom left, top
    // right, bottom right. The texture is 512 x 128 and the picture fills 320 x 120 of it, so u
    // and v end at 0.625 and 0.9375 to keep the unused texels off the screen.
    const float* quad = Player().GetQuad();
    // 320 x 120 in 1024 x 768: scale 3.2, 1024 x 384 at y 192.
    const float want[4][6] = {{0, 192, 1, 1, 0, 0},
                              {0, 576, 1, 1, 0, 120.0f / 128},
                              {1024, 192, 1, 1, 320.0f / 512, 0},
                              {1024, 576, 1, 1, 320.0f / 512, 120.0f / 128}};
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(quad[corner * 6 + i], want[corner][i]) << corner << "," << i;
}

// The width alone sets the scale, and the height may run over. 640 x 480 on 1280 x 720 is scaled
// by 2 to 960 lines, so the offset is (720 - 960) / 2 = -120 and the top and bottom are cut off.
// The offset is not rounded: 481 lines give 0.5.
TEST(VideoPlacement, PlaneVideoFillsTheWidthCentredVertically)
{
    struct Case
    {
        RECT target;
        int width, height;
        float scale, offsetY;
    };
    const Case cases[] = {
        {{0, 0, 1280, 720}, 640, 480, 2.0f, -120.0f},
        {{0, 0, 1024, 768}, 640, 480, 1.6f, 0.0f},
        {{0, 0, 800, 600}, 640, 360, 1.25f, 75.0f},
        {{0, 0, 640, 481}, 640, 480, 1.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        VideoPlacement placement = PlaceVideo(c.target, c.width, c.height);
        EXPECT_FLOAT_EQ(placement.scaleX, c.scale);
        EXPECT_FLOAT_EQ(placement.scaleY, c.scale);
        EXPECT_FLOAT_EQ(placement.offsetX, 0.0f);
        EXPECT_FLOAT_EQ(placement.offsetY, c.offsetY) << c.target.right << "x" << c.target.bottom;
    }
}

// 64 x 48 in a target 128 wide is scaled by 2 to 96 lines, and (200 - 96) / 2 = 52. Without a
// target the 1024 x 768 screen is used: scale 16, 768 lines, no offset.
TEST_F(VideoPlayerTest, PlaneVideoIsPlacedInTheTargetRectangle)
{
    std::string clip = CopyAs(Clip("intro.wmv", 64, 48, 2), "small.bik");
    RECT target = {0, 0, 128, 200};
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), nullptr, nullptr, &target));
    EXPECT_FLOAT_EQ(Player().GetPlacement().scaleX, 2.0f);
    EXPECT_FLOAT_EQ(Player().GetPlacement().offsetY, 52.0f);
    graphics->StopVideo();
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), nullptr, nullptr, nullptr));
    EXPECT_FLOAT_EQ(Player().GetPlacement().scaleX, 16.0f);
    EXPECT_FLOAT_EQ(Player().GetPlacement().offsetY, 0.0f);
}

// Calls CheckInput directly instead of running frames, so the time since the start is exactly what
// the case asks for.
TEST_F(VideoPlayerTest, SkipKeysStopOrPauseByTheRules)
{
    struct Case
    {
        const char* what;
        int32_t delay;
        uint64_t elapsedMs;
        bool loop;
        bool disabled;
        bool keysPause;
        int32_t key;
        bool playing;
        bool paused;
    };
    // The delay ends at its own value: 499 of 500 ms ignores the key and 500 accepts it. Looping
    // and disabled videos ignore it altogether. With keys set to pause, the same key pauses the
    // video instead of ending it.
    const Case cases[] = {
        {"space skips", 0, 0, false, false, false, 0x20, false, false},
        {"escape skips", 0, 0, false, false, false, 0x1B, false, false},
        {"left button skips", 0, 0, false, false, false, 0x01, false, false},
        {"other key", 0, 0, false, false, false, 0x0D, true, false},
        {"within the delay", 500, 499, false, false, false, 0x20, true, false},
        {"after the delay", 500, 500, false, false, false, 0x20, false, false},
        {"looping", 0, 0, true, false, false, 0x20, true, false},
        {"disabled", 0, 0, false, true, false, 0x20, true, false},
        {"keys pause", 0, 0, false, false, true, 0x1B, true, true},
    };
    std::string clip = Clip("skip.wmv", 64, 48, 4);
    for (const Case& c : cases)
    {
        graphics->SetVideoSkipDelay(c.delay);
        graphics->SetVideoKeysPause(c.keysPause);
        Player().SetLoop(c.loop);
        ASSERT_TRUE(Player().Play(clip.c_str())) << c.what;
        graphics->SetVideoSkipDisabled(c.disabled);
        // The cases give milliseconds, while the clock takes microseconds.
        clock.Advance(c.elapsedMs * 1000);
        keys.down = {c.key};
        Player().CheckInput();
        keys.down.clear();
        EXPECT_EQ(Player().IsPlaying(), c.playing) << c.what;
        EXPECT_EQ(Player().IsPaused(), c.paused) << c.what;
        // Loop is a setting of the player that lasts from one video to the next, so it is taken
        // back before the stop.
        Player().SetLoop(false);
        Player().Stop();
    }
}

// The key is read as held, not as newly pressed, so each check toggles: the first pauses (third
// value 1) and the second resumes (0). A test that wants one toggle must hold the key for one
// check only.
TEST_F(VideoPlayerTest, KeysPauseTogglesEachPressWithNotifications)
{
    std::string clip = Clip("skip.wmv", 64, 48, 4);
    graphics->SetVideoKeysPause(true);
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
    keys.down = {0x20};
    Player().CheckInput();
    Player().CheckInput();
    keys.down.clear();
    EXPECT_TRUE(graphics->IsVideoActive());
    EXPECT_EQ(notices, (std::vector<Notice>{{3, 0, 1, 0}, {3, 0, 0, 0}}));
}

// The pause set before any video does not carry over into the play: the first SetPaused(false)
// changes nothing and sends nothing. Setting the same state twice is also silent, which leaves one
// notification for each real change.
TEST_F(VideoPlayerTest, PauseNotifiesOnlyChanges)
{
    std::string clip = Clip("pause.wmv", 64, 48, 4);
    Player().SetPaused(true);
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
    Player().SetPaused(false);
    Player().SetPaused(true);
    Player().SetPaused(true);
    Player().SetPaused(false);
    EXPECT_EQ(notices, (std::vector<Notice>{{3, 0, 1, 0}, {3, 0, 0, 0}}));
}

TEST_F(VideoPlayerTest, ResumedStreamVideoGoesOnWhereItWas)
{
    std::string clip = Clip("resume.wmv", 64, 48, 8);
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
    Frame();
    Frame();
    uint32_t at = Player().GetFrameNumber();
    EXPECT_EQ(at, 2u);
    Player().SetPaused(true);
    // The clock runs on by 200 ms here, five frames of the clip. If the pause counted as playing
    // time, the video would jump ahead on resuming.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(Player().GetFrameNumber(), at);
    EXPECT_TRUE(graphics->IsVideoActive());
    Player().SetPaused(false);
    Frame();
    EXPECT_TRUE(graphics->IsVideoActive());
    EXPECT_EQ(Player().GetFrameNumber(), at + 1);
    RunToEnd();
    // A paused stream is still shown in each frame, so the five paused frames add to the eight of
    // the clip.
    EXPECT_EQ(Player().GetPresentedFrames(), 8u + 5u);
    EXPECT_EQ(notices, (std::vector<Notice>{{3, 0, 1, 0}, {3, 0, 0, 0}, {2, 0, 0, 0}}));
}

// The same pause on the plane path. The frame number has to stand still for 200 ms of clock time
// and move on after the resume; the checks leave room for the exact frame.
TEST_F(VideoPlayerTest, PausedPlaneVideoResumesWhereItWas)
{
    std::string clip = CopyAs(Clip("intro.wmv", 64, 48, 8), "p.bik");
    LogCapture log;
    ASSERT_TRUE(Player().Play(clip.c_str())) << log.Text();
    Frame();
    Frame();
    Frame();
    uint32_t at = Player().GetFrameNumber();
    EXPECT_GE(at, 2u);
    Player().SetPaused(true);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(Player().GetFrameNumber(), at);
    Player().SetPaused(false);
    Frame();
    Frame();
    EXPECT_GT(Player().GetFrameNumber(), at);
    RunToEnd();
    EXPECT_EQ(Completions(), std::vector<std::string>{"p.bik"});
}

TEST_F(VideoPlayerTest, HoldFirstFrameKeepsTheFirstFrameOnBothPaths)
{
    std::string stream = Clip("hold.wmv", 64, 48, 6);
    std::string planes = CopyAs(stream, "hold.bik");
    // This setting lasts from one play to the next, so it covers both rounds.
    graphics->SetVideoHoldFirstFrame(true);
    for (const std::string& clip : {stream, planes})
    {
        // Cleared in each round, so the check after the loop sees the notifications of the plane
        // video alone.
        notices.clear();
        ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr)) << clip;
        // Ten frames are 400 ms, longer than the whole clip of six frames (240 ms), so a video
        // that was not held would have ended.
        for (int i = 0; i < 10; ++i)
            Frame();
        EXPECT_TRUE(graphics->IsVideoActive()) << clip;
        EXPECT_EQ(Player().GetFrameNumber(), 1u) << clip;
        graphics->StopVideo();
    }
    // The stream pauses after its first shown frame; the plane video only
    // stops decoding.
    EXPECT_EQ(notices, (std::vector<Notice>{{2, 0, 0, 0}}));
}

// One frame is enough: the first picture is shown and the pause follows in that same frame, with
// its notification.
TEST_F(VideoPlayerTest, StreamHoldFirstFramePausesAfterItsFirstFrame)
{
    std::string clip = Clip("hold.wmv", 64, 48, 6);
    graphics->SetVideoHoldFirstFrame(true);
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
    Frame();
    EXPECT_TRUE(Player().IsPaused());
    EXPECT_EQ(notices, (std::vector<Notice>{{3, 0, 1, 0}}));
}

// Each round sends its own completion event to the game core, but the callback hears nothing while
// the video loops. It gets its one end notification when the video really stops.
TEST_F(VideoPlayerTest, LoopStartsTheVideoAgainAfterEachEnd)
{
    std::string clip = Clip("loop.wmv", 64, 48, 3);
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
    Player().SetLoop(true);
    int frames = 0;
    // The bound on frames keeps a loop that never completes from hanging the test.
    while (Completions().size() < 2 && frames < 100)
    {
        Frame();
        ++frames;
    }
    EXPECT_TRUE(graphics->IsVideoActive());
    EXPECT_EQ(Completions(), (std::vector<std::string>{"loop.wmv", "loop.wmv"}));
    // Each round shows the clip again from its start.
    Frame();
    EXPECT_LE(Player().GetFrameNumber(), 2u);
    EXPECT_GE(Player().GetFrameNumber(), 1u);
    EXPECT_TRUE(notices.empty());
    Player().SetLoop(false);
    graphics->StopVideo();
    EXPECT_FALSE(graphics->IsVideoActive());
    EXPECT_EQ(notices, (std::vector<Notice>{{2, 0, 0, 0}}));
}

// Half a file still opens, plays what is there and then ends as if the clip were over: one
// completion, one end notification and no pause.
TEST_F(VideoPlayerTest, CutFileEndsLikeItsEndOnBothPaths)
{
    std::string whole = ReadWholeFile(Clip("whole.wmv", 160, 96, 40));
    // Makes sure that half of the file is still a good 2000 bytes, enough for the play to start.
    ASSERT_GT(whole.size(), 4000u);
    std::string cut = dir.Write("cut.wmv", whole.substr(0, whole.size() / 2));
    std::string cutPlanes = dir.Write("cut.bik", whole.substr(0, whole.size() / 2));
    for (const std::string& clip : {cut, cutPlanes})
    {
        notices.clear();
        TraceOf(core).ClearScriptEvents();
        ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr)) << clip;
        int frames = RunToEnd();
        EXPECT_FALSE(graphics->IsVideoActive()) << clip;
        EXPECT_LT(frames, 200) << clip;
        EXPECT_EQ(Completions().size(), 1u) << clip;
        EXPECT_EQ(notices, (std::vector<Notice>{{2, 0, 0, 0}})) << clip;
    }
}

// The play fails, but the core and the window are told of the end just as after a video that ran,
// so a game that waits for either does not hang. The two paths log different lines.
TEST_F(VideoPlayerTest, GarbageFileFailsToStartAndStillCompletes)
{
    std::string junk = dir.Write("junk.wmv", std::string(3000, '\x5a'));
    LogCapture log;
    EXPECT_FALSE(graphics->PlayVideoForWindow(junk.c_str(), 4, 0, nullptr));
    EXPECT_TRUE(log.Contains("VideoPlayer error: Can't load\tvideo file '" + junk + "'")) << log.Text();
    EXPECT_EQ(Completions(), std::vector<std::string>{"junk.wmv"});
    ASSERT_EQ(gui.sent.size(), 1u);
    EXPECT_EQ(gui.sent[0].record, (Notice{2, 0, 0, 0}));

    std::string junkPlanes = dir.Write("junk.bik", std::string(3000, '\x5a'));
    // Empties the capture, so that the line checked next must come from the .bik file.
    log.Clear();
    EXPECT_FALSE(graphics->PlayVideoForWindow(junkPlanes.c_str(), 4, 0, nullptr));
    EXPECT_TRUE(log.Contains("VideoPlayer error: BinkOpen ('" + junkPlanes + "') failed. Bink error: '")) << log.Text();
}

// A clip that exists outside the game's folders, named by an absolute path or
// by one that climbs out: never opened, and the game still hears the end.
TEST_F(VideoPlayerTest, NamesThatLeaveTheGamesFoldersAreNotPlayed)
{
    TempDir outside;
    std::string source = Clip("source.wmv", 64, 48, 2);
    std::string elsewhere = outside.File("elsewhere.wmv");
    // Moves the clip out of the folder instead of copying it, so the game's folder holds none
    // under either name.
    ASSERT_EQ(std::rename(source.c_str(), elsewhere.c_str()), 0);
    // Enough steps up from the working folder to reach the root.
    std::string climb;
    // At the root, further steps up stay at the root, so 40 are enough for any likely depth.
    for (int i = 0; i < 40; ++i)
        climb += "..\\";
    // Drops the leading slash, since the steps up already end at the root.
    climb += elsewhere.substr(1);
    // The third name climbs one folder and goes down again. The two searches from the end keep the
    // last two parts of the path, so "/tmp/abc/elsewhere.wmv" gives "abc/elsewhere.wmv".
    const std::string names[] = {elsewhere, climb, dir.Path() + "/../" + elsewhere.substr(elsewhere.rfind('/', elsewhere.rfind('/') - 1) + 1),
                                 "..\\..\\..\\elsewhere.wmv"};
    for (const std::string& name : names)
    {
        LogCapture log;
        TraceOf(core).ClearScriptEvents();
        EXPECT_FALSE(Player().Play(name.c_str())) << name;
        EXPECT_FALSE(Player().IsPlaying()) << name;
        // The log line tells a refusal apart from a file that was merely not found, which would
        // also give false.
        EXPECT_TRUE(log.Contains("leads outside the game's folders; refused")) << name << "\n" << log.Text();
        EXPECT_EQ(Completions(), std::vector<std::string>{"elsewhere.wmv"}) << name;
    }
    // The same clip inside the folder plays.
    CopyAs(elsewhere, "inside.wmv");
    // The same bytes play from here, so the names were the reason for the refusals and not the
    // clip.
    EXPECT_TRUE(Player().Play(dir.File("inside.wmv").c_str()));
    Player().Stop();
}

// A lost device pauses the video once, however many frames pass. When the device reports that it
// can be reset, the video is stopped before the service goes on, which sends the end notification
// and the completion event.
TEST_F(VideoPlayerTest, LostDevicePausesTheVideoAndTheResetStopsIt)
{
    std::string clip = Clip("lost.wmv", 64, 48, 8);
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
    Frame();
    Controls().InjectCooperativeLevel(D3DERR_DEVICELOST);
    Frame();
    Frame();
    EXPECT_TRUE(Player().IsPaused());
    EXPECT_TRUE(graphics->IsVideoActive());
    Controls().InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
    Frame();
    EXPECT_FALSE(graphics->IsVideoActive());
    EXPECT_EQ(notices, (std::vector<Notice>{{3, 0, 1, 0}, {2, 0, 0, 0}}));
    EXPECT_EQ(Completions(), std::vector<std::string>{"lost.wmv"});
}

// After the video closes, the service's cache and the device must both hold the saved values. If
// the two disagreed, code that trusts the cache would work from a state the device does not have.
TEST_F(VideoPlayerTest, ClosingPlaneVideoRestoresSamplersThroughTheCaches)
{
    std::string clip = CopyAs(Clip("intro.wmv", 64, 48, 2), "close.bik");
    IDirect3DDevice9* device = graphics->GetDevice();
    const CDynamicArray<StageRecord>& saved = graphics->GetSavedStageStates();
    // The loop below indexes the records by stage, so there has to be one for each.
    ASSERT_EQ(saved.GetCount(), GRAPHICS_STAGES);
    // Stage 1 and 2 differ from their saved records in cache and device.
    graphics->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    graphics->SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    // Turned off here on purpose: finding it on in cache and device afterwards shows that closing
    // the video set it.
    graphics->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    ASSERT_TRUE(Player().Play(clip.c_str()));
    Frame();
    graphics->StopVideo();
    for (uint32_t stage = 0; stage < GRAPHICS_STAGES; ++stage)
        for (uint32_t type : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW, D3DSAMP_MINFILTER, D3DSAMP_MIPFILTER})
        {
            // The saved values are stored by slot, not by the Direct3D sampler type, so the type
            // is translated first.
            uint32_t want = saved[stage].values[SamplerSlot(type)];
            uint32_t cached = 0;
            DWORD onDevice = 0;
            ASSERT_EQ(graphics->GetSamplerStateCached(stage, type, cached), D3D_OK);
            ASSERT_EQ(device->GetSamplerState(stage, D3DSAMPLERSTATETYPE(type), &onDevice), D3D_OK);
            EXPECT_EQ(cached, want) << stage << " " << type;
            EXPECT_EQ(onDevice, want) << stage << " " << type;
        }
    uint32_t blend = 0;
    DWORD blendOnDevice = 0;
    ASSERT_EQ(graphics->GetRenderStateCached(D3DRS_ALPHABLENDENABLE, blend), 0);
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blendOnDevice);
    EXPECT_EQ(blend, 1u);
    EXPECT_EQ(blendOnDevice, 1u);
}

TEST_F(VideoPlayerTest, VideoTextureGoesOnStageZeroOnlyForAStream)
{
    std::string clip = Clip("tex.wmv", 64, 48, 3);
    IDirect3DDevice9* device = graphics->GetDevice();
    // GetTexture adds a reference, which is given back at once. The pointer returned is good for
    // comparing only.
    auto stageZero = [&] {
        IDirect3DBaseTexture9* texture = nullptr;
        device->GetTexture(0, &texture);
        if (texture)
            texture->Release();
        return texture;
    };
    // With no video there is no texture to set, so the call fails and leaves the stage empty.
    EXPECT_FALSE(graphics->SetVideoTexture());
    EXPECT_EQ(stageZero(), nullptr);
    ASSERT_TRUE(Player().Play(clip.c_str()));
    // Drawing the frame leaves the device's stage as the service records it.
    Frame();
    EXPECT_EQ(stageZero(), nullptr);
    EXPECT_TRUE(graphics->SetVideoTexture());
    EXPECT_EQ(stageZero(), Player().GetStreamTexture());
    Player().Stop();
    // The plane path has no single stream texture, so the call fails although a video is playing.
    // The stage is empty again too: the texture bound before the stop did not stay there.
    ASSERT_TRUE(Player().Play(CopyAs(clip, "tex.bik").c_str()));
    EXPECT_FALSE(graphics->SetVideoTexture());
    EXPECT_EQ(stageZero(), nullptr);
}

// The service hands out the player's own four floats, not a copy, as the equal pointers show.
TEST_F(VideoPlayerTest, UserRectangleIsFourZerosTheDeviceHandsOut)
{
    auto* rect = static_cast<float*>(graphics->GetVideoUserData());
    ASSERT_NE(rect, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rect[i], 0.0f);
    EXPECT_EQ(rect, Player().GetUserRect());
}

// Starting a video stops the one that runs, and that one completes under its own name before the
// new one takes over.
TEST_F(VideoPlayerTest, NewVideoEndsTheCurrentOneUnderItsOwnName)
{
    std::string first = Clip("first.wmv", 64, 48, 6);
    std::string second = Clip("second.wmv", 64, 48, 6);
    ASSERT_TRUE(graphics->PlayVideoWithCallback(first.c_str(), &Record, this, nullptr));
    // Even a looping video gives way to the next one.
    Player().SetLoop(true);
    Frame();
    ASSERT_TRUE(graphics->PlayVideoWithCallback(second.c_str(), &Record, this, nullptr));
    // Loop is still on from the first video; left so, the second would start again at its end and
    // RunToEnd would use up its limit.
    Player().SetLoop(false);
    EXPECT_TRUE(EndsWith(Player().GetExpandedPath(), "second.wmv"));
    EXPECT_EQ(Completions(), std::vector<std::string>{"first.wmv"});
    EXPECT_EQ(notices, (std::vector<Notice>{{2, 0, 0, 0}}));
    RunToEnd();
    EXPECT_EQ(Completions(), (std::vector<std::string>{"first.wmv", "second.wmv"}));
}

// The device goes straight to the state where it can be reset, so no pause is reported, only the
// end. The first log line shows that the reset went through, and the second check rules out the
// line that starts with a quoted text in its place.
TEST_F(VideoPlayerTest, PlaneVideoStopsBeforeTheResetSoTheResetSucceeds)
{
    std::string clip = CopyAs(Clip("intro.wmv", 64, 48, 8), "reset.bik");
    graphics->SetVideoOwnsScreen(false);
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
    Frame();
    LogCapture log;
    Controls().InjectCooperativeLevel(D3DERR_DEVICENOTRESET);
    Frame();
    EXPECT_FALSE(graphics->IsVideoActive());
    EXPECT_FALSE(graphics->IsDeviceLost());
    EXPECT_TRUE(log.Contains("ZP_GRAPHICS::ResetDevice - completed")) << log.Text();
    EXPECT_FALSE(log.Contains("ZP_GRAPHICS::ResetDevice - '")) << log.Text();
    EXPECT_EQ(notices, (std::vector<Notice>{{2, 0, 0, 0}}));
}

// Frame n runs at (n - 1) * 40 ms, so 200 ms are reached in the sixth; the bounds allow one frame
// either way. The clip lasts 1600 ms, so it cannot have ended by itself.
TEST_F(VideoPlayerTest, HeldSkipKeyEndsTheVideoInTheFrameAfterTheDelayOnBothPaths)
{
    std::string stream = Clip("skip.wmv", 64, 48, 40);
    std::string planes = CopyAs(stream, "skip.bik");
    graphics->SetVideoSkipDelay(200);
    for (const std::string& clip : {stream, planes})
    {
        TraceOf(core).ClearScriptEvents();
        ASSERT_TRUE(graphics->PlayVideoForWindow(clip.c_str(), 3, 0, nullptr)) << clip;
        keys.down = {0x1B};
        int frames = 0;
        while (graphics->IsVideoActive() && frames < 40)
        {
            Frame();
            ++frames;
        }
        keys.down.clear();
        // 40 ms a frame: the key counts from the frame where 200 ms have
        // passed since the start.
        EXPECT_FALSE(graphics->IsVideoActive()) << clip;
        EXPECT_GE(frames, 5) << clip;
        EXPECT_LE(frames, 7) << clip;
        EXPECT_EQ(Completions().size(), 1u) << clip;
    }
}

// The key goes through the service's own frame here, not a direct CheckInput. It is held for
// exactly one frame each time, because a held key toggles the pause at each check.
TEST_F(VideoPlayerTest, HeldPauseKeyTogglesInTheServiceFrames)
{
    std::string clip = Clip("keys.wmv", 64, 48, 40);
    graphics->SetVideoKeysPause(true);
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
    Frame();
    Frame();
    keys.down = {0x01};
    Frame();
    keys.down.clear();
    EXPECT_TRUE(graphics->IsVideoActive());
    EXPECT_EQ(notices, (std::vector<Notice>{{3, 0, 1, 0}}));
    uint32_t at = Player().GetFrameNumber();
    Frame();
    Frame();
    EXPECT_EQ(Player().GetFrameNumber(), at);
    keys.down = {0x20};
    Frame();
    keys.down.clear();
    Frame();
    EXPECT_GT(Player().GetFrameNumber(), at);
    EXPECT_EQ(notices, (std::vector<Notice>{{3, 0, 1, 0}, {3, 0, 0, 0}}));
}

TEST_F(VideoPlayerTest, StreamVideoOfAnotherSizeIsStretchedIntoItsPlaceOnTheScreen)
{
    // 1024 x 768 screen. A 320 x 120 video fills 1024 x 384 at y 192; one of
    // the screen's size, one drawn filtered or into the scene is not
    // stretched.
    struct Case
    {
        int width, height;
        bool filtered, inScene, stretched;
    };
    // The stretch surface exists only if all three conditions hold: the video's size differs from
    // the screen's, stretching on the processor is on, and the video owns the screen. The last
    // three cases each break one of them.
    const Case cases[] = {
        {320, 120, false, false, true},
        {320, 120, true, false, false},
        {320, 120, false, true, false},
        {1024, 768, false, false, false},
    };
    IDirect3DDevice9* device = graphics->GetDevice();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.filtered ? " filtered" : "")
                                        << (c.inScene ? " in the scene" : ""));
        Player().SetStretchOnProcessor(!c.filtered);
        graphics->SetVideoOwnsScreen(!c.inScene);
        std::string clip = Clip("stretch.wmv", c.width, c.height, 2);
        ASSERT_TRUE(Player().Play(clip.c_str()));
        IDirect3DSurface9* surface = Player().GetStretchSurface();
        ASSERT_EQ(surface != nullptr, c.stretched);
        Frame();
        if (c.stretched)
        {
            // The surface is the whole screen: the picture and the bars.
            D3DSURFACE_DESC desc = {};
            ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
            EXPECT_EQ(desc.Width, 1024u);
            EXPECT_EQ(desc.Height, 768u);
            // The screen shows the frame of the stream texture stretched.
            IDirect3DTexture9* texture = Player().GetStreamTexture();
            ASSERT_NE(texture, nullptr);
            D3DLOCKED_RECT picture = {};
            // Only the part of the texture that the picture fills is locked; 320 x 120 lies in a
            // 512 x 128 texture.
            RECT rect = {0, 0, c.width, c.height};
            ASSERT_EQ(texture->LockRect(0, &picture, &rect, D3DLOCK_READONLY), D3D_OK);
            std::vector<uint8_t> want(1024u * 384u * 4u);
            // The expected pixels come from the same stretch code, run on the frame in the stream
            // texture. The test therefore checks which frame is shown and where, not how the
            // stretch filters.
            PictureStretch stretch;
            ASSERT_TRUE(stretch.Prepare(c.width, c.height, Player().GetTextureWidth(), Player().GetTextureHeight(),
                                        1024, 384));
            stretch.Run(static_cast<const uint8_t*>(picture.pBits), picture.Pitch, want.data(), 1024 * 4);
            texture->UnlockRect(0);
            IDirect3DSurface9* back = nullptr;
            ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
            D3DSURFACE_DESC backDesc = {};
            back->GetDesc(&backDesc);
            IDirect3DSurface9* copy = nullptr;
            // The back buffer is copied to a system memory surface before it is read.
            // GetRenderTargetData needs the same size and format on both sides, hence the values
            // from backDesc.
            ASSERT_EQ(device->CreateOffscreenPlainSurface(backDesc.Width, backDesc.Height, backDesc.Format,
                                                          D3DPOOL_SYSTEMMEM, &copy, nullptr),
                      D3D_OK);
            EXPECT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
            back->Release();
            D3DLOCKED_RECT shown = {};
            ASSERT_EQ(copy->LockRect(&shown, nullptr, D3DLOCK_READONLY), D3D_OK);
            // Differences are added up and checked once, since a check for each of the 1.5 million
            // bytes would flood the output on a failure.
            int wrong = 0;
            bool lit = false;
            for (uint32_t y = 0; y < 384; ++y)
            {
                const uint8_t* row = static_cast<const uint8_t*>(shown.pBits) + size_t(y + 192) * size_t(shown.Pitch);
                for (uint32_t i = 0; i < 1024 * 4; ++i)
                {
                    wrong += row[i] != want[size_t(y) * 1024 * 4 + i];
                    // Skips every fourth byte, which is not colour. Without this check, two black
                    // pictures would agree and pass.
                    lit = lit || ((i & 3) != 3 && row[i] > 16);
                }
            }
            copy->UnlockRect();
            copy->Release();
            EXPECT_EQ(wrong, 0);
            EXPECT_TRUE(lit) << "the frame is not black";
        }
        graphics->StopVideo();
        // Stopping the video gives the surface up, so the pointer taken above is no longer to be
        // used.
        EXPECT_EQ(Player().GetStretchSurface(), nullptr);
    }
    Player().SetStretchOnProcessor(true);
    graphics->SetVideoOwnsScreen(true);
}

TEST_F(VideoPlayerTest, AStretchedVideoCoversTheScreenSoItsFramesAreNotClearedFirst)
{
    // A 320 x 120 video on the 1024 x 768 screen fills 1024 x 384 at y 192.
    // Stretched, its copy brings the bars in the back colour of the frame, so
    // its frames are not cleared; the frame it ends in is. Drawn filtered,
    // every frame is cleared. Either way the bars follow the back colour and
    // the frame after the video holds only it.
    IDirect3DDevice9* device = graphics->GetDevice();
    // ASSERT leaves only this lambda, not the test, so after a failure the pixels stay empty. That
    // is why the callers check the size before they index into them.
    auto screen = [&](std::vector<uint32_t>& pixels) {
        IDirect3DSurface9* back = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DSURFACE_DESC desc = {};
        back->GetDesc(&desc);
        ASSERT_EQ(desc.Width, 1024u);
        ASSERT_EQ(desc.Height, 768u);
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                      &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
        back->Release();
        D3DLOCKED_RECT shown = {};
        ASSERT_EQ(copy->LockRect(&shown, nullptr, D3DLOCK_READONLY), D3D_OK);
        pixels.resize(size_t(desc.Width) * desc.Height);
        for (uint32_t y = 0; y < desc.Height; ++y)
            for (uint32_t x = 0; x < desc.Width; ++x)
                pixels[size_t(y) * desc.Width + x] =
                    reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(shown.pBits) +
                                                      size_t(y) * size_t(shown.Pitch))[x] &
                    0xffffffu;
        copy->UnlockRect();
        copy->Release();
    };
    // Pixels of the bars and of the picture that are not the colour.
    auto count = [](const std::vector<uint32_t>& pixels, uint32_t colour, int top, int bottom) {
        int other = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < 1024; ++x)
                other += pixels[size_t(y) * 1024 + size_t(x)] != colour;
        return other;
    };
    auto clears = [&]() {
        std::vector<std::string> lines = Controls().TraceLines();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [](const std::string& line) { return line.rfind("Clear(", 0) == 0; }));
    };
    for (bool filtered : {false, true})
    {
        SCOPED_TRACE(filtered ? "filtered" : "stretched");
        Player().SetStretchOnProcessor(!filtered);
        graphics->SetBackColor(0xff102030u);
        std::string clip = Clip("cover.wmv", 320, 120, 4);
        ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
        Controls().SetTraceEnabled(true);
        // The back colour changes while the video plays, so bars that kept the colour of the first
        // frame would be caught by the second round.
        for (uint32_t colour : {0x102030u, 0x405060u})
        {
            graphics->SetBackColor(0xff000000u | colour);
            // Empties the trace, so that the clears counted below belong to this one frame.
            Controls().ClearTrace();
            Frame();
            ASSERT_TRUE(Player().IsPlaying());
            EXPECT_EQ(clears(), filtered ? 1 : 0);
            std::vector<uint32_t> pixels;
            screen(pixels);
            ASSERT_EQ(pixels.size(), 1024u * 768u);
            EXPECT_EQ(count(pixels, colour, 0, 192), 0);
            EXPECT_EQ(count(pixels, colour, 576, 768), 0);
            // The null device draws no quad: the filtered picture is not seen.
            if (!filtered)
            {
                EXPECT_GT(count(pixels, colour, 192, 576), 1024 * 384 / 2) << "the picture is shown";
            }
        }
        Controls().ClearTrace();
        int frames = RunToEnd();
        EXPECT_FALSE(Player().IsPlaying());
        // Filtered, each remaining frame is cleared. Stretched, only the frame in which the video
        // ends is, as no copy covers the screen any more.
        EXPECT_EQ(clears(), filtered ? frames : 1);
        std::vector<uint32_t> pixels;
        screen(pixels);
        ASSERT_EQ(pixels.size(), 1024u * 768u);
        // The whole screen is in the second back colour: nothing of the video's last picture is
        // left.
        EXPECT_EQ(count(pixels, 0x405060u, 0, 768), 0);
        Controls().SetTraceEnabled(false);
        graphics->StopVideo();
    }
    Player().SetStretchOnProcessor(true);
}

TEST_F(VideoPlayerTest, WhatTheGuiDrawsBeforeACoveringVideoShowsInItsBars)
{
    // The GUI fills a square in the top bar before the video's copy: the
    // frame is cleared first, the square stays (only the picture is copied
    // over the frame), and the frame the video ends in shows it too.
    IDirect3DDevice9* device = graphics->GetDevice();
    // Returns 0 when a step fails, which matches none of the colours expected below. The surfaces
    // start as null and are released only if they were made, so a failure halfway leaks nothing.
    auto pixel = [&](UINT x, UINT y) {
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        DWORD value = 0;
        if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK &&
            device->CreateOffscreenPlainSurface(1024, 768, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr) ==
                D3D_OK &&
            device->GetRenderTargetData(back, copy) == D3D_OK)
        {
            D3DLOCKED_RECT shown = {};
            if (copy->LockRect(&shown, nullptr, D3DLOCK_READONLY) == D3D_OK)
            {
                value = reinterpret_cast<const DWORD*>(static_cast<const uint8_t*>(shown.pBits) +
                                                       size_t(y) * size_t(shown.Pitch))[x] &
                        0xffffffu;
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        if (back)
            back->Release();
        return value;
    };
    const RECT square{16, 16, 80, 80};
    int fills = 0;
    // Runs after the GUI's update in each frame and draws into the render target of that moment.
    // GetRenderTarget adds a reference, so it is released again.
    gui.onUpdate = [&]() {
        IDirect3DSurface9* target = nullptr;
        if (device->GetRenderTarget(0, &target) == D3D_OK && target)
        {
            fills += device->ColorFill(target, &square, 0xff00c000u) == D3D_OK;
            target->Release();
        }
    };
    for (bool filtered : {false, true})
    {
        SCOPED_TRACE(filtered ? "filtered" : "stretched");
        Player().SetStretchOnProcessor(!filtered);
        graphics->SetBackColor(0xff102030u);
        std::string clip = Clip("gui.wmv", 320, 120, 4);
        ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
        // The frames of the round before went on counting, so the count starts again here.
        fills = 0;
        Frame();
        ASSERT_TRUE(Player().IsPlaying());
        EXPECT_EQ(fills, 1);
        EXPECT_EQ(pixel(20, 20), 0x00c000u) << "the GUI's square in the top bar";
        // (100, 20) lies in the same bar to the right of the square, and (20, 700) in the bottom
        // bar. Both show that the frame was cleared before the GUI drew.
        EXPECT_EQ(pixel(100, 20), 0x102030u) << "the rest of the bar in the back colour";
        EXPECT_EQ(pixel(20, 700), 0x102030u);
        if (!filtered)
        {
            EXPECT_NE(pixel(512, 384), 0x102030u) << "the picture is shown";
        }
        RunToEnd();
        EXPECT_FALSE(Player().IsPlaying());
        EXPECT_EQ(pixel(20, 20), 0x00c000u) << "the GUI's square in the frame the video ended in";
        // The middle of the screen is back in the back colour, so the picture is gone while the
        // GUI's square was drawn anew.
        EXPECT_EQ(pixel(512, 384), 0x102030u);
        graphics->StopVideo();
    }
    // The handler refers to locals of this test, so it has to go before they do.
    gui.onUpdate = nullptr;
    Player().SetStretchOnProcessor(true);
}

TEST_F(VideoPlayerTest, AVideoInATargetRectangleStaysInsideItAndLeavesTheGuiAround)
{
    // A 320 x 120 video in the rectangle (100, 100)-(740, 580) of the
    // 1024 x 768 screen: scaled by 2 to 640 x 240 at (100, 220). The GUI
    // fills the whole screen before the video each frame; around the
    // picture, inside the rectangle too, it stays.
    IDirect3DDevice9* device = graphics->GetDevice();
    auto pixel = [&](UINT x, UINT y) {
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        DWORD value = 0;
        if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK &&
            device->CreateOffscreenPlainSurface(1024, 768, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr) ==
                D3D_OK &&
            device->GetRenderTargetData(back, copy) == D3D_OK)
        {
            D3DLOCKED_RECT shown = {};
            if (copy->LockRect(&shown, nullptr, D3DLOCK_READONLY) == D3D_OK)
            {
                value = reinterpret_cast<const DWORD*>(static_cast<const uint8_t*>(shown.pBits) +
                                                       size_t(y) * size_t(shown.Pitch))[x] &
                        0xffffffu;
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        if (back)
            back->Release();
        return value;
    };
    // Fills the whole target, so any pixel that is not this green was drawn or cleared after the
    // GUI.
    gui.onUpdate = [&]() {
        IDirect3DSurface9* target = nullptr;
        if (device->GetRenderTarget(0, &target) == D3D_OK && target)
        {
            device->ColorFill(target, nullptr, 0xff00c000u);
            target->Release();
        }
    };
    const RECT place{100, 100, 740, 580};
    for (bool filtered : {false, true})
    {
        SCOPED_TRACE(filtered ? "filtered" : "stretched");
        Player().SetStretchOnProcessor(!filtered);
        std::string clip = Clip("inwindow.wmv", 320, 120, 4);
        ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, &place));
        // A video that does not cover the screen must not wipe or copy over what lies around it,
        // which the pixels below check.
        EXPECT_FALSE(Player().CoversScreen());
        const float* quad = Player().GetQuad();
        // The smaller of 640 / 320 = 2 and 480 / 120 = 4 is the scale. The picture is 240 lines
        // high, so it starts at 100 + (480 - 240) / 2 = 220 and ends at 460.
        const float corners[4][2] = {{100, 220}, {100, 460}, {740, 220}, {740, 460}};
        for (int corner = 0; corner < 4; ++corner)
        {
            EXPECT_FLOAT_EQ(quad[corner * 6 + 0], corners[corner][0]) << corner;
            EXPECT_FLOAT_EQ(quad[corner * 6 + 1], corners[corner][1]) << corner;
        }
        Frame();
        ASSERT_TRUE(Player().IsPlaying());
        EXPECT_EQ(pixel(50, 50), 0x00c000u) << "outside the rectangle";
        EXPECT_EQ(pixel(900, 700), 0x00c000u) << "outside the rectangle";
        EXPECT_EQ(pixel(400, 150), 0x00c000u) << "inside the rectangle, above the picture";
        EXPECT_EQ(pixel(400, 500), 0x00c000u) << "inside the rectangle, below the picture";
        // The null device draws no quads: the filtered picture is not seen.
        if (!filtered)
        {
            EXPECT_NE(pixel(420, 340), 0x00c000u) << "the picture is shown";
        }
        // 90 and 750 lie ten pixels outside the left and right edges, 100 and 740, at the height
        // of the picture.
        EXPECT_EQ(pixel(90, 340), 0x00c000u) << "left of the picture";
        EXPECT_EQ(pixel(750, 340), 0x00c000u) << "right of the picture";
        graphics->StopVideo();
    }
    // The handler captures this test's device by reference and must not be called once the test
    // has returned.
    gui.onUpdate = nullptr;
    Player().SetStretchOnProcessor(true);
}

// Unlike the placement that fills the width, this one takes the smaller scale, so neither side
// runs over. In the first case that is 384 / 480 = 0.8, giving 512 x 384 with x = 300 + (680 -
// 512) / 2 = 384.
TEST(VideoPlacement, AVideoInATargetRectangleIsFittedInsideItCentred)
{
    struct Case
    {
        RECT target;
        int width, height;
        int x, y, w, h;
    };
    const Case cases[] = {
        // The help window's video place at 1280 x 1024: 640 x 480 in 680 x 384.
        {{300, 56, 980, 440}, 640, 480, 384, 56, 512, 384},
        {{0, 0, 128, 200}, 64, 48, 0, 52, 128, 96},
        {{10, 20, 330, 140}, 320, 120, 10, 20, 320, 120},
        {{100, 100, 740, 580}, 320, 120, 100, 220, 640, 240},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.target.left << "," << c.target.top << " " << c.width << "x" << c.height);
        const VideoFit fit = FitVideoInside(c.target, c.width, c.height);
        EXPECT_EQ(fit.x, c.x);
        EXPECT_EQ(fit.y, c.y);
        EXPECT_EQ(fit.width, c.w);
        EXPECT_EQ(fit.height, c.h);
        // The same place as scale and offset: multiplied back by the video's size, it has to agree
        // with the whole-pixel rectangle.
        const VideoPlacement placement = PlaceVideoInside(c.target, c.width, c.height);
        EXPECT_FLOAT_EQ(placement.offsetX, float(c.x));
        EXPECT_FLOAT_EQ(placement.offsetY, float(c.y));
        EXPECT_FLOAT_EQ(placement.scaleX * float(c.width), float(c.w));
        EXPECT_FLOAT_EQ(placement.scaleY * float(c.height), float(c.h));
        // Inside the target.
        EXPECT_GE(fit.x, c.target.left);
        EXPECT_GE(fit.y, c.target.top);
        EXPECT_LE(fit.x + fit.width, c.target.right);
        EXPECT_LE(fit.y + fit.height, c.target.bottom);
    }
}

TEST_F(VideoPlayerTest, StretchedStreamVideoPlaysOnThroughAResetDrawnFiltered)
{
    // The stretch surface is of the default pool, which a reset needs empty:
    // a resolution change while the video plays lets it go, and the video
    // plays on to its end.
    std::string clip = Clip("reset.wmv", 160, 96, 6);
    ASSERT_TRUE(graphics->PlayVideoWithCallback(clip.c_str(), &Record, this, nullptr));
    Frame();
    ASSERT_NE(Player().GetStretchSurface(), nullptr);
    LogCapture log;
    // The request takes effect in the next frame, where the service resets the device.
    graphics->RequestResolutionChange();
    Frame();
    EXPECT_EQ(log.Count("ZP_GRAPHICS::ResetDevice - completed"), 1u);
    // The surface is let go and not made again, so the rest of the clip is drawn filtered from the
    // stream texture.
    EXPECT_EQ(Player().GetStretchSurface(), nullptr);
    EXPECT_TRUE(graphics->IsVideoActive());
    RunToEnd();
    // One frame before the change and five from then on: none is lost or shown twice through the
    // reset.
    EXPECT_EQ(Player().GetPresentedFrames(), 6u);
    EXPECT_EQ(Completions(), std::vector<std::string>{"reset.wmv"});
}
