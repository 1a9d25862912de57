// The stream decoder: frames in a render target's format at the file's pace.
#include "platform/video/video_clock.h"
#include "platform/video/video_stream.h"
#include "video_clips.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Gives the address of a 4-byte pixel inside the stream's surface, or null if the surface can't be
// locked. The callers read it before the next Update, which may put another frame there.
const uint8_t* Pixel(const VideoStream& stream, int x, int y)
{
    const uint8_t* bits = nullptr;
    int pitch = 0;
    if (!stream.LockSurface(bits, pitch))
        return nullptr;
    return bits + size_t(y) * size_t(pitch) + size_t(x) * 4;
}

// The order matters: a surface needs an open stream, and Update needs both a surface and a running
// stream. The first failure ends the chain.
bool OpenRunning(VideoStream& stream, const std::string& path)
{
    return stream.Open(path) && stream.CreateSurface(D3DFMT_X8R8G8B8) && stream.Run();
}

// A running stream of a clip on a clock the test moves itself.
class PacedStream : public ::testing::Test
{
protected:
    // Makes the clip of spec, opens it and runs; with firstFrame, the first
    // frame is shown too.
    void Start(bool firstFrame = true)
    {
        // The clip is made here and not in the constructor, so a test can change spec before
        // calling Start.
        path = MakeClip(dir, "clip.wmv", spec);
        // A failed ASSERT leaves just this helper. Tests wrap the call in ASSERT_NO_FATAL_FAILURE
        // so that they stop too.
        ASSERT_TRUE(OpenRunning(stream, path)) << stream.Error();
        if (firstFrame)
        {
            ASSERT_EQ(stream.Update(), VideoStreamResult::Ok);
        }
    }

    TempDir dir;
    ClipSpec spec = SmallClip();
    std::string path;
    SteppedVideoClock clock;
    // Members are destroyed in reverse order, so the stream goes first, while its clock and the
    // folder with its file still exist.
    VideoStream stream{&clock};
};

} // namespace

TEST(VideoStream, DecodesEveryFrameWithItsColourThenEndsOnce)
{
    TempDir dir;
    ClipSpec spec = SmallClip();
    std::string path = MakeClip(dir, "clip.wmv", spec);
    VideoStream stream(nullptr);
    ASSERT_TRUE(stream.Open(path)) << stream.Error();
    VideoStreamFormat format;
    ASSERT_TRUE(stream.GetFormat(format));
    EXPECT_EQ(format.width, spec.width);
    EXPECT_EQ(format.height, spec.height);
    EXPECT_EQ(format.frameCount, uint32_t(spec.frames));
    EXPECT_EQ(double(format.rateNum) / format.rateDen, 25.0);
    EXPECT_TRUE(format.hasAudio);
    ASSERT_TRUE(stream.CreateSurface(D3DFMT_A8R8G8B8));
    ASSERT_TRUE(stream.Run());

    int split = ClipChangingRows(spec.height);
    uint32_t shown = 0;
    VideoStreamResult result;
    while ((result = stream.Update()) == VideoStreamResult::Ok)
    {
        ++shown;
        // FrameNumber counts from 1 and the clip's colours from 0, hence shown - 1 in the colour
        // check.
        ASSERT_EQ(stream.FrameNumber(), shown);
        EXPECT_TRUE(SameColour(Pixel(stream, spec.width / 2, split / 2), ClipFrameColour(shown - 1))) << shown;
        EXPECT_TRUE(SameColour(Pixel(stream, 3, spec.height - 4), kClipStill)) << shown;
        // In memory the format's bytes run blue, green, red, alpha, so index 3 is alpha, and it
        // must be opaque.
        EXPECT_EQ(Pixel(stream, 0, 0)[3], 0xFF);
        // Ends the test if a decoder goes on giving frames past the clip's length, which would
        // otherwise loop for ever.
        ASSERT_LE(shown, uint32_t(spec.frames));
    }
    EXPECT_EQ(result, VideoStreamResult::EndOfStream);
    EXPECT_EQ(shown, uint32_t(spec.frames));
    // The end is a lasting state: further updates repeat it and don't start over.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stream.Update(), VideoStreamResult::EndOfStream);
    EXPECT_EQ(stream.DroppedFrames(), 0u);
}

TEST(VideoStream, SurfaceIsMadeOnlyInThe32BitFormats)
{
    TempDir dir;
    std::string path = MakeClip(dir, "clip.wmv");
    struct Case
    {
        D3DFORMAT format;
        bool made;
    } cases[] = {{D3DFMT_A8R8G8B8, true}, {D3DFMT_X8R8G8B8, true}, {D3DFMT_R5G6B5, false},
                 {D3DFMT_A8, false},      {D3DFMT_DXT1, false},     {D3DFMT_UNKNOWN, false}};
    for (const Case& c : cases)
    {
        VideoStream stream(nullptr);
        ASSERT_TRUE(stream.Open(path));
        EXPECT_EQ(stream.CreateSurface(c.format), c.made) << c.format;
        // Run succeeds even when no surface was made, so the Update below is what shows whether
        // the refused format left the stream without one.
        ASSERT_TRUE(stream.Run());
        EXPECT_EQ(stream.Update() == VideoStreamResult::Ok, c.made) << c.format;
    }
    VideoStream closed(nullptr);
    EXPECT_FALSE(closed.CreateSurface(D3DFMT_X8R8G8B8));
    EXPECT_EQ(closed.Update(), VideoStreamResult::NotOpen);
}

TEST(VideoStream, UpdateBeforeSurfaceOrRunFails)
{
    TempDir dir;
    std::string path = MakeClip(dir, "clip.wmv");
    VideoStream stream(nullptr);
    ASSERT_TRUE(stream.Open(path));
    // Both the surface and Run are still lacking here. The missing surface is reported first, and
    // NotRunning comes once there is one.
    EXPECT_EQ(stream.Update(), VideoStreamResult::NoSurface);
    ASSERT_TRUE(stream.CreateSurface(D3DFMT_X8R8G8B8));
    EXPECT_EQ(stream.Update(), VideoStreamResult::NotRunning);
    ASSERT_TRUE(stream.Run());
    EXPECT_EQ(stream.Update(), VideoStreamResult::Ok);
}

TEST_F(PacedStream, UpdateWaitsUntilEachFrameIsDue)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Start has already shown frame 1, which is due at once and costs no waiting.
    EXPECT_EQ(clock.Waited(), 0u);
    for (int frame = 2; frame <= spec.frames; ++frame)
    {
        uint64_t before = clock.Waited();
        ASSERT_EQ(stream.Update(), VideoStreamResult::Ok);
        // The stepped clock adds up the time it is asked to wait. The difference shows exactly one
        // frame time of 40 ms for this update.
        EXPECT_EQ(clock.Waited() - before, 40000u) << frame;
        EXPECT_EQ(stream.FrameNumber(), uint32_t(frame));
    }
    EXPECT_EQ(stream.Update(), VideoStreamResult::EndOfStream);
}

TEST_F(PacedStream, LateFramesAreDroppedForTheNewestDueOne)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // Frames 2 to 6 are due 40 to 200 ms after the start.
    clock.Advance(200000);
    ASSERT_EQ(stream.Update(), VideoStreamResult::Ok);
    // Frame n is due at (n - 1) x 40 ms, so at 200 ms frame 6 is the newest due. Frames 2 to 5 are
    // passed over, which gives the 4 drops below.
    EXPECT_EQ(stream.FrameNumber(), 6u);
    EXPECT_EQ(stream.DroppedFrames(), 4u);
    EXPECT_TRUE(SameColour(Pixel(stream, 8, 8), ClipFrameColour(5)));
    // Far past the end: the last frame is still shown once, then the end.
    clock.Advance(10000000);
    ASSERT_EQ(stream.Update(), VideoStreamResult::Ok);
    EXPECT_EQ(stream.FrameNumber(), uint32_t(spec.frames));
    EXPECT_EQ(stream.Update(), VideoStreamResult::EndOfStream);
}

TEST_F(PacedStream, StopFreezesTheStreamAndRunGoesOnFromThere)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(stream.Update(), VideoStreamResult::Ok);
    // Frame 2 is on the surface at this point. Update must now refuse to go on until Run is called
    // again.
    stream.Stop();
    EXPECT_FALSE(stream.IsRunning());
    EXPECT_EQ(stream.Update(), VideoStreamResult::NotRunning);
    clock.Advance(5000000);
    ASSERT_TRUE(stream.Run());
    uint64_t before = clock.Waited();
    ASSERT_EQ(stream.Update(), VideoStreamResult::Ok);
    // The stopped time does not count: frame 3 is one frame after frame 2.
    EXPECT_EQ(stream.FrameNumber(), 3u);
    // Had the five stopped seconds counted, frame 3 would be long overdue: no wait would be needed
    // and later frames would be dropped to catch up.
    EXPECT_EQ(clock.Waited() - before, 40000u);
    EXPECT_EQ(stream.DroppedFrames(), 0u);
}

TEST(VideoStream, OpensByContentNotByName)
{
    TempDir dir;
    std::string clip = MakeClip(dir, "clip.wmv");
    std::string renamed = dir.File("clip.bik");
    ASSERT_EQ(std::rename(clip.c_str(), renamed.c_str()), 0);
    VideoStream stream(nullptr);
    ASSERT_TRUE(OpenRunning(stream, renamed)) << stream.Error();
    EXPECT_EQ(stream.Update(), VideoStreamResult::Ok);

    std::string text = dir.Write("notes.wmv", "these are not moving pictures\n");
    EXPECT_FALSE(stream.Open(text));
    EXPECT_FALSE(stream.Error().empty());
    // The stream was open and running before this attempt. A failed Open doesn't fall back to the
    // earlier clip but leaves the stream closed.
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(stream.Open(dir.File("missing.wmv")));
    EXPECT_FALSE(stream.Open(dir.Path()));
}

TEST_F(PacedStream, AJumpInTheFileTimesCostsOneFrameTime)
{
    // After frame 3 the times in the file jump ahead by 3,600,000 ms, which is one hour.
    spec.gapAfter = 3;
    spec.gapMs = 3600 * 1000;
    ASSERT_NO_FATAL_FAILURE(Start(false));
    uint32_t shown = 0;
    while (stream.Update() == VideoStreamResult::Ok)
        ++shown;
    EXPECT_EQ(shown, uint32_t(spec.frames));
    // Each frame after the first costs 40000 microseconds, the one behind the jump included.
    // Following the file's times would add an hour of waiting.
    EXPECT_EQ(clock.Waited(), uint64_t(spec.frames - 1) * 40000u);
    EXPECT_EQ(stream.DroppedFrames(), 0u);
}

TEST_F(PacedStream, CopyFrameGivesTheSurfacesPixelsIntoRowsOfAnyPitch)
{
    Start(false);
    std::vector<uint8_t> rows;
    // The vector is still empty, so the call has to refuse before it writes through the pointer.
    EXPECT_FALSE(stream.CopyFrame(rows.data(), 0)) << "no frame before the first update";
    for (int frame = 0; frame < 2; ++frame)
    {
        ASSERT_EQ(stream.Update(), VideoStreamResult::Ok);
        // A wider pitch, as a texture's lock has; the bytes past each row stay.
        int pitch = spec.width * 4 + 12;
        // Refilling before each copy wipes the previous frame's pixels, so a match can't come from
        // an earlier pass.
        rows.assign(size_t(pitch) * size_t(spec.height), 0xAB);
        ASSERT_TRUE(stream.CopyFrame(rows.data(), pitch));
        const uint8_t* bits = nullptr;
        int surfacePitch = 0;
        ASSERT_TRUE(stream.LockSurface(bits, surfacePitch));
        for (int y = 0; y < spec.height; ++y)
        {
            const uint8_t* row = rows.data() + size_t(y) * size_t(pitch);
            // Just the visible spec.width * 4 bytes are compared, each row found by its own
            // buffer's pitch, because the two pitches may differ.
            ASSERT_EQ(std::vector<uint8_t>(row, row + spec.width * 4),
                      std::vector<uint8_t>(bits + size_t(y) * size_t(surfacePitch),
                                           bits + size_t(y) * size_t(surfacePitch) + spec.width * 4))
                << "frame " << frame << " row " << y;
            // The first byte past the row still holds the filler, so the copy didn't run on into
            // the padding.
            EXPECT_EQ(row[spec.width * 4], 0xAB);
        }
    }
}
