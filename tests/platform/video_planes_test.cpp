// The plane decoder through the video library's calls: buffers, frames,
// frame clock, pause, changed rectangles.
#include "platform/video/bink.h"
#include "platform/video/video_clock.h"
#include "video_clips.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// Later opened videos keep time by a stepped clock while it lives.
struct ScopedVideoClock
{
    // The constructor body runs once the clock exists and the destructor body before it goes, so
    // the library holds a pointer to a live clock. Tests declare this object before the video's
    // Closer, so the video is closed while the clock is still installed.
    SteppedVideoClock clock;
    ScopedVideoClock() { SetPlaneDecoderClock(&clock); }
    ~ScopedVideoClock() { SetPlaneDecoderClock(nullptr); }
};

// The caller's side of the frame buffers: memory for every set and plane.
struct Buffers
{
    BinkFrameBuffers description;
    // The vectors own the pixels and the description holds raw addresses into them. Resizing one
    // after the constructor would leave the library writing to freed memory.
    std::vector<uint8_t> memory[kBinkBufferSets][BINK_PLANE_COUNT];

    explicit Buffers(HBINK video)
    {
        // The sizes, the set count and the alpha flag come from the library, so this call must
        // precede the loop that allocates by them.
        BinkGetFrameBuffersInfo(video, &description);
        for (int set = 0; set < description.setCount; ++set)
            for (int plane = 0; plane < BINK_PLANE_COUNT; ++plane)
            {
                // Luma and alpha have one sample per pixel. The two colour planes use the smaller
                // chroma size.
                bool luma = plane == BINK_PLANE_Y || plane == BINK_PLANE_A;
                // A video without alpha gets no memory for that plane, so At must not be asked for
                // it.
                if (plane == BINK_PLANE_A && !description.hasAlpha)
                    continue;
                uint32_t w = luma ? description.lumaWidth : description.chromaWidth;
                uint32_t h = luma ? description.lumaHeight : description.chromaHeight;
                memory[set][plane].assign(size_t(w) * h, 0);
                description.sets[set].planes[plane].address = memory[set][plane].data();
                // Rows are packed with pitch equal to width: a 176 x 112 luma plane takes 19712
                // bytes, and row 1 starts at byte 176.
                description.sets[set].planes[plane].pitch = w;
            }
        // Registration comes last, when the addresses and pitches are filled in. The tests later
        // read currentSet from this same description without fetching it again, so it must stay in
        // place while frames are decoded.
        BinkRegisterFrameBuffers(video, &description);
    }

    int At(BinkPlane plane, uint32_t x, uint32_t y) const
    {
        // Looking up the current set on each call makes the same coordinates read the newest frame
        // after every BinkDoFrame.
        const BinkPlaneBuffer& buffer = description.sets[description.currentSet].planes[plane];
        return buffer.address[size_t(y) * buffer.pitch + x];
    }
    ::testing::AssertionResult Is(uint32_t x, uint32_t y, ClipColour colour) const
    {
        // One chroma sample covers 2 x 2 pixels, so the luma position is halved: pixel (4, 92) is
        // checked against chroma sample (2, 46).
        return SameYuv(At(BINK_PLANE_Y, x, y), At(BINK_PLANE_CR, x / 2, y / 2), At(BINK_PLANE_CB, x / 2, y / 2),
                       colour);
    }
};

// Closes the video on each way out of a test, including the early return of a failed ASSERT. It is
// created after the null check, so it holds an opened video.
struct Closer
{
    HBINK video;
    ~Closer() { BinkClose(video); }
};

} // namespace

TEST(VideoPlanes, DecodesEveryFrameIntoAlternatingBufferSets)
{
    TempDir dir;
    ClipSpec spec = SmallClip();
    BinkSetIOSize(0x1004000);
    HBINK video = BinkOpen(MakeClip(dir, "intro.wmv", spec).c_str(), 0x1004400);
    BinkSetIOSize(64 * 1024);
    ASSERT_NE(video, nullptr) << BinkGetError();
    Closer closer{video};
    EXPECT_EQ(video->width, uint32_t(spec.width));
    EXPECT_EQ(video->height, uint32_t(spec.height));
    EXPECT_EQ(video->frames, uint32_t(spec.frames));
    EXPECT_EQ(video->frameNum, 0u);
    // The rate is a fraction. Dividing as double keeps a remainder that integer division would
    // drop and so let a rate slightly above 25 pass.
    EXPECT_EQ(double(video->frameRate) / video->frameRateDiv, 25.0);

    Buffers buffers(video);
    EXPECT_EQ(buffers.description.setCount, kBinkBufferSets);
    // Buffers may be larger than the picture because the luma width is rounded to a multiple of
    // 16, so picture and buffer sizes are checked separately.
    EXPECT_EQ(buffers.description.lumaWidth % 16, 0u);
    EXPECT_GE(buffers.description.lumaWidth, uint32_t(spec.width));
    EXPECT_GE(buffers.description.lumaHeight, uint32_t(spec.height));
    EXPECT_EQ(buffers.description.chromaWidth, buffers.description.lumaWidth / 2);
    EXPECT_EQ(buffers.description.chromaHeight, buffers.description.lumaHeight / 2);
    EXPECT_EQ(buffers.description.hasAlpha, 0);

    // Rows above the split change colour with each frame and rows below it stay the same. One
    // sample from each part shows both new and retained pixels.
    int split = ClipChangingRows(spec.height);
    // The count starts at 1 because frameNum tells how many frames are decoded, while sets and
    // clip colours count from 0. Frame 1 therefore expects set 0 and colour 0.
    for (uint32_t frame = 1;; ++frame)
    {
        ASSERT_EQ(BinkDoFrame(video), 0) << frame;
        ASSERT_EQ(video->frameNum, frame);
        EXPECT_EQ(buffers.description.currentSet, int32_t((frame - 1) % kBinkBufferSets));
        EXPECT_TRUE(buffers.Is(uint32_t(spec.width / 2), uint32_t(split / 2), ClipFrameColour(frame - 1))) << frame;
        EXPECT_TRUE(buffers.Is(4, uint32_t(spec.height - 4), kClipStill)) << frame;
        // Leaving before BinkNextFrame keeps the step past the last frame out of the loop, so that
        // it can be tested by itself below.
        if (video->frameNum >= video->frames)
            break;
        BinkNextFrame(video);
    }
    EXPECT_EQ(video->frameNum, uint32_t(spec.frames));
    // The last frame stays: no step past the end, decoding it again is no new frame.
    BinkNextFrame(video);
    EXPECT_EQ(BinkDoFrame(video), 0);
    EXPECT_EQ(video->frameNum, uint32_t(spec.frames));
    EXPECT_TRUE(buffers.Is(4, 4, ClipFrameColour(uint32_t(spec.frames - 1))));
}

TEST(VideoPlanes, PaddingRepeatsTheLastColumnAndRow)
{
    TempDir dir;
    ClipSpec spec = SmallClip();
    spec.width = 168; // buffers are 176 wide
    spec.height = 100; // and 112 high
    HBINK video = BinkOpen(MakeClip(dir, "odd.wmv", spec).c_str(), 0);
    ASSERT_NE(video, nullptr) << BinkGetError();
    Closer closer{video};
    Buffers buffers(video);
    ASSERT_EQ(buffers.description.lumaWidth, 176u);
    ASSERT_EQ(buffers.description.lumaHeight, 112u);
    ASSERT_EQ(BinkDoFrame(video), 0);
    // Column 167 is the last of the picture and 175 the last of the buffer. Equal values show that
    // the eight columns between were filled from the picture's edge.
    EXPECT_EQ(buffers.At(BINK_PLANE_Y, 175, 0), buffers.At(BINK_PLANE_Y, 167, 0));
    EXPECT_EQ(buffers.At(BINK_PLANE_Y, 0, 111), buffers.At(BINK_PLANE_Y, 0, 99));
    // These are chroma coordinates: the picture covers 84 x 50 samples of an 88 x 56 plane, so the
    // corner (87, 55) repeats (83, 49) in both directions.
    EXPECT_EQ(buffers.At(BINK_PLANE_CR, 87, 55), buffers.At(BINK_PLANE_CR, 83, 49));
}

TEST(VideoPlanes, WaitFollowsTheFrameRateAndShouldSkipWhenBehind)
{
    ScopedVideoClock time;
    TempDir dir;
    HBINK video = BinkOpen(MakeClip(dir, "clip.wmv").c_str(), 0);
    ASSERT_NE(video, nullptr) << BinkGetError();
    Closer closer{video};
    EXPECT_EQ(BinkWait(video), 0) << "the first frame is due at once";
    ASSERT_EQ(BinkDoFrame(video), 0);
    EXPECT_EQ(BinkShouldSkip(video), 0);
    BinkNextFrame(video);
    // No time has passed since frame 1, so the result is nonzero, meaning wait. At 25 frames a
    // second the next frame is due after 40000 microseconds; the two advances below stop one short
    // of that and then reach it.
    EXPECT_NE(BinkWait(video), 0);
    time.clock.Advance(39999);
    EXPECT_NE(BinkWait(video), 0);
    time.clock.Advance(1);
    EXPECT_EQ(BinkWait(video), 0);
    ASSERT_EQ(BinkDoFrame(video), 0);
    EXPECT_EQ(BinkShouldSkip(video), 0) << "frame 3 is not due yet";
    // At 120 ms frame 3 (due at 80 ms) is late and frame 4 is due: one skip
    // brings decoding to frame 3, whose follower is not a whole frame late.
    time.clock.Advance(80000);
    EXPECT_NE(BinkShouldSkip(video), 0);
    int skipped = 0;
    // Each pass steps and decodes, as a player catching up would. At 120 ms the loop ends on frame
    // 3, since frame 4 is due at that very moment and is 0 ms late.
    while (BinkShouldSkip(video))
    {
        BinkNextFrame(video);
        ASSERT_EQ(BinkDoFrame(video), 0);
        ++skipped;
    }
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(video->frameNum, 3u);
    BinkNextFrame(video);
    // Frame 4 is due at 3 x 40 = 120 ms, which the clock already shows.
    EXPECT_EQ(BinkWait(video), 0);
}

TEST(VideoPlanes, PauseHoldsTheFrameClock)
{
    ScopedVideoClock time;
    TempDir dir;
    HBINK video = BinkOpen(MakeClip(dir, "clip.wmv").c_str(), 0);
    ASSERT_NE(video, nullptr) << BinkGetError();
    Closer closer{video};
    ASSERT_EQ(BinkDoFrame(video), 0);
    BinkNextFrame(video);
    time.clock.Advance(10000);
    // BinkPause returns the resulting state, so pausing gives 1 and resuming gives 0.
    EXPECT_EQ(BinkPause(video, 1), 1);
    EXPECT_EQ(video->paused, 1);
    // Five seconds are 125 frame times. If the pause let them count, the checks below would find a
    // frame due and a skip wanted.
    time.clock.Advance(5000000);
    EXPECT_NE(BinkWait(video), 0) << "paused videos never have a frame due";
    EXPECT_EQ(BinkShouldSkip(video), 0);
    EXPECT_EQ(BinkPause(video, 0), 0);
    EXPECT_EQ(video->paused, 0);
    // 10 ms of the frame had passed before the pause: 30 ms are left.
    EXPECT_NE(BinkWait(video), 0);
    time.clock.Advance(30000);
    EXPECT_EQ(BinkWait(video), 0);
    ASSERT_EQ(BinkDoFrame(video), 0);
    EXPECT_EQ(video->frameNum, 2u);
}

TEST(VideoPlanes, ChangedRectanglesCoverWhatChanged)
{
    TempDir dir;
    ClipSpec spec = SmallClip();
    HBINK video = BinkOpen(MakeClip(dir, "clip.wmv", spec).c_str(), 0);
    ASSERT_NE(video, nullptr) << BinkGetError();
    Closer closer{video};
    Buffers buffers(video);
    EXPECT_EQ(BinkGetRects(video, 0), 0) << "nothing decoded yet";
    ASSERT_EQ(BinkDoFrame(video), 0);
    // The first frame has no predecessor to compare with, so one rectangle covers the picture at
    // its own size, without the buffer's padding.
    ASSERT_EQ(BinkGetRects(video, 0), 1);
    EXPECT_EQ(video->rects[0].left, 0);
    EXPECT_EQ(video->rects[0].top, 0);
    EXPECT_EQ(video->rects[0].right, spec.width);
    EXPECT_EQ(video->rects[0].bottom, spec.height);
    // Asking for the rectangles uses them up: a second call for the same decoded frame reports
    // none.
    EXPECT_EQ(BinkGetRects(video, 0), 0) << "the same frame again";

    int split = ClipChangingRows(spec.height);
    BinkNextFrame(video);
    ASSERT_EQ(BinkDoFrame(video), 0);
    int count = BinkGetRects(video, 0);
    ASSERT_GE(count, 1);
    ASSERT_LE(count, kBinkMaxRects);
    LONG covered = 0;
    for (int i = 0; i < count; ++i)
    {
        const RECT& r = video->rects[i];
        // For coordinates of zero or more each remainder is 0 or 1, so the sum is 0 just when all
        // four are even.
        EXPECT_EQ(r.left % 2 + r.top % 2 + r.right % 2 + r.bottom % 2, 0) << "even, so chroma halves them";
        EXPECT_LT(r.left, r.right);
        EXPECT_LT(r.top, r.bottom);
        // A rectangle may reach up to 16 rows past the split, which leaves room for changes being
        // found in blocks.
        EXPECT_LE(r.bottom, split + 16) << "the grey part stays";
        // Just a rectangle that starts at the top left and spans the full width counts. If the
        // coloured part were reported in narrower pieces, covered would stay 0 and the last check
        // would fail.
        if (r.top == 0 && r.left == 0 && r.right == spec.width)
            covered = r.bottom;
    }
    EXPECT_GE(covered, split) << "the whole coloured part changed";
}

TEST(VideoPlanes, ClipUnderAnotherNameOpensByContent)
{
    TempDir dir;
    std::string clip = MakeClip(dir, "clip.wmv");
    std::string renamed = dir.File("Intro.bik");
    // The bytes stay those of a Windows Media clip and just the name changes, so a successful open
    // can't have relied on the extension.
    ASSERT_EQ(std::rename(clip.c_str(), renamed.c_str()), 0);
    HBINK video = BinkOpen(renamed.c_str(), 0);
    ASSERT_NE(video, nullptr) << BinkGetError();
    Closer closer{video};
    EXPECT_EQ(BinkDoFrame(video), 0);

    struct Case
    {
        std::string path;
    } failures[] = {{dir.Write("text.bik", "BIKi but only four bytes of it")},
                    {dir.Write("empty.bik", "")},
                    {dir.File("missing.bik")},
                    {dir.Path()},
                    {""}};
    for (const Case& c : failures)
    {
        // A failed open gives null and leaves a text in BinkGetError. The cases include a file
        // with the wrong contents, an empty file, a missing one and a folder.
        EXPECT_EQ(BinkOpen(c.path.c_str(), 0), nullptr) << c.path;
        EXPECT_STRNE(BinkGetError(), "") << c.path;
    }
    EXPECT_EQ(BinkOpen(nullptr, 0), nullptr);
}

TEST(VideoPlanes, CallsOnNoVideoDoNothing)
{
    BinkFrameBuffers buffers;
    BinkGetFrameBuffersInfo(nullptr, &buffers);
    BinkRegisterFrameBuffers(nullptr, &buffers);
    // The result 1 differs from the 0 of a decoded frame, so a loop that runs while BinkDoFrame
    // gives 0 ends at once without a video.
    EXPECT_EQ(BinkDoFrame(nullptr), 1);
    BinkNextFrame(nullptr);
    // Nonzero means wait, so a caller polling for a due frame finds none.
    EXPECT_NE(BinkWait(nullptr), 0);
    EXPECT_EQ(BinkShouldSkip(nullptr), 0);
    EXPECT_EQ(BinkPause(nullptr, 1), 0);
    EXPECT_EQ(BinkGetRects(nullptr, 0), 0);
    BinkSetVolume(nullptr, 0, 32768);
    BinkClose(nullptr);
}
