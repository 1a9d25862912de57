// Damaged and cut clips end the video as its end would: no crash, no hang.
#include "platform/video/bink.h"
#include "platform/video/plane_decoder.h"
#include "platform/video/video_stream.h"
#include "video_clips.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds broken video files and checks that both playing paths, VideoStream and the Bink calls,
// either refuse them with an error or reach an end. Some files are a good clip changed by one of
// the Damages; others are put together from 32-bit values, low byte first, with a well-formed
// header around meaningless frames. The playing loops have step limits, so a decoder that keeps
// returning frames fails a check and does not run on forever. The last tests cover files that must
// be refused on opening.
void Put32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// A first-generation Bink file of 32 x 32 at 10 fps whose frames hold bytes
// that are no valid picture: header, frame index (bit 0 marks a key frame),
// then the frames.
std::string BinkWithDamagedFrames(uint32_t frames, uint32_t width = 32, uint32_t height = 32)
{
    // The header is the four-byte mark and ten 32-bit values, 44 bytes. With five frames the index
    // takes 6 * 4 bytes, so the first frame starts at 68 and the file is 1068 bytes long.
    const uint32_t header = 44, frameBytes = 200;
    uint32_t first = header + (frames + 1) * 4;
    uint32_t size = first + frames * frameBytes;
    std::string out = "BIKi";
    for (uint32_t value : {size - 8, frames, frameBytes, frames, width, height, 10u, 1u, 0u, 0u})
        Put32(out, value);
    // One entry more than there are frames: the last gives the end of the file. Offsets are
    // multiples of four, which leaves bit 0 free for the key mark, so the first entry of a
    // five-frame file is 69.
    for (uint32_t i = 0; i <= frames; ++i)
        Put32(out, (first + i * frameBytes) | (i == 0 ? 1u : 0u));
    // The product wraps at 32 bits and its top byte is used, so the bytes look random but are the
    // same on each run.
    for (uint32_t i = 0; i < frames * frameBytes; ++i)
        out += char((i * 2654435761u) >> 24);
    return out;
}

struct Damage
{
    const char* name;
    std::function<void(std::string&)> apply;
};

std::vector<Damage> Damages()
{
    auto cut = [](double part) { return [part](std::string& b) { b.resize(size_t(double(b.size()) * part)); }; };
    // Captures by value, because the returned functions outlive these parameters. The run of bytes
    // stops at the end of the file, so filling never makes it longer.
    auto fill = [](double from, size_t count, char value) {
        return [=](std::string& b) {
            size_t at = size_t(double(b.size()) * from);
            for (size_t i = at; i < b.size() && i < at + count; ++i)
                b[i] = value;
        };
    };
    // The header-only case takes the smaller of the two sizes, since resize would otherwise pad a
    // shorter file with zeros.
    return {
        {"cut at 3/4", cut(0.75)},
        {"cut at half", cut(0.5)},
        {"cut at a tenth", cut(0.1)},
        {"header only", [](std::string& b) { b.resize(std::min<size_t>(b.size(), 700)); }},
        {"ones in the middle", fill(0.4, 3000, char(0xFF))},
        {"zeros in the middle", fill(0.5, 4000, 0)},
        {"zeros over the header", fill(0.0, 200, 0)},
        {"every 97th byte flipped",
         [](std::string& b) {
             // Starts at byte 1000, so the beginning of the file stays whole and the damage falls
             // on what follows.
             for (size_t i = 1000; i < b.size(); i += 97)
                 b[i] = char(~b[i]);
         }},
    };
}

} // namespace

TEST(VideoDamaged, BothDecodersEndDamagedClipsCleanly)
{
    TempDir dir;
    ClipSpec spec = SmallClip();
    std::string good = ReadWholeFile(MakeClip(dir, "good.wmv", spec));
    ASSERT_FALSE(good.empty());
    for (const Damage& damage : Damages())
    {
        SCOPED_TRACE(damage.name);
        // Each damage works on a fresh copy, so that they do not add up.
        std::string bytes = good;
        damage.apply(bytes);
        std::string path = dir.Write("damaged.bik", bytes);

        VideoStream stream(nullptr);
        if (stream.Open(path) && stream.CreateSurface(D3DFMT_X8R8G8B8) && stream.Run())
        {
            int shown = 0;
            VideoStreamResult result;
            // If the limit of 1000 is what ends the loop, the result is still Ok and the check for
            // the end of the stream fails.
            while ((result = stream.Update()) == VideoStreamResult::Ok && shown < 1000)
                ++shown;
            EXPECT_EQ(result, VideoStreamResult::EndOfStream);
            EXPECT_LE(shown, spec.frames + 1);
        }
        else
            EXPECT_FALSE(stream.Error().empty());

        HBINK video = BinkOpen(path.c_str(), 0);
        if (!video)
        {
            EXPECT_STRNE(BinkGetError(), "");
            continue;
        }
        int steps = 0;
        while (steps++ < 1000)
        {
            // The result is ignored on purpose of the check: even when a frame fails to decode,
            // stepping on must reach the end.
            BinkDoFrame(video);
            if (video->frameNum >= video->frames)
                break;
            BinkNextFrame(video);
        }
        EXPECT_LT(steps, 1000) << "the video ends";
        // The frame count is read after playing, and damage must not have raised it past the
        // clip's 12 frames plus one.
        EXPECT_EQ(video->frameNum, video->frames);
        EXPECT_LE(video->frames, uint32_t(spec.frames + 1));
        BinkClose(video);
    }
}

TEST(VideoDamaged, CutClipEndsAtItsLastWholeFrame)
{
    TempDir dir;
    ClipSpec spec = SmallClip();
    spec.frames = 40;
    std::string bytes = ReadWholeFile(MakeClip(dir, "good.wmv", spec));
    bytes.resize(bytes.size() / 2);
    std::string path = dir.Write("cut.wmv", bytes);
    PlaneDecoder decoder(nullptr);
    ASSERT_TRUE(decoder.Open(path)) << decoder.Error();
    // Kept from before decoding, because the count may drop once the cut is reached.
    uint32_t claimed = decoder.FrameCount();
    while (decoder.DoFrame() && decoder.FrameNumber() < decoder.FrameCount())
        decoder.NextFrame();
    EXPECT_GT(decoder.FrameNumber(), 5u);
    EXPECT_LT(decoder.FrameNumber(), uint32_t(spec.frames));
    // At the cut the count has come down to the frame reached, so a caller that compares the two
    // sees a normal end.
    EXPECT_EQ(decoder.FrameCount(), decoder.FrameNumber());
    EXPECT_LE(decoder.FrameCount(), claimed);
    // Asking again after the end must not bring the video back to life.
    EXPECT_FALSE(decoder.DoFrame() && decoder.FrameNumber() < decoder.FrameCount());
}

TEST(VideoDamaged, BinkFileWithBrokenFramesOpensByItsHeaderAndEnds)
{
    TempDir dir;
    std::string path = dir.Write("broken.bik", BinkWithDamagedFrames(5));
    HBINK video = BinkOpen(path.c_str(), 0);
    ASSERT_NE(video, nullptr) << BinkGetError();
    EXPECT_EQ(video->width, 32u);
    EXPECT_EQ(video->height, 32u);
    EXPECT_EQ(video->frameRate / video->frameRateDiv, 10u);
    EXPECT_EQ(video->frames, 5u);
    int steps = 0;
    // A nonzero result on an early frame would stop the loop there and leave frameNum short of
    // frames, so the broken frames must still count as done.
    while (steps++ < 100 && BinkDoFrame(video) == 0 && video->frameNum < video->frames)
        BinkNextFrame(video);
    EXPECT_LT(steps, 100);
    EXPECT_EQ(video->frameNum, video->frames);
    BinkClose(video);

    VideoStream stream(nullptr);
    ASSERT_TRUE(stream.Open(path) && stream.CreateSurface(D3DFMT_X8R8G8B8) && stream.Run()) << stream.Error();
    int shown = 0;
    while (shown < 100 && stream.Update() == VideoStreamResult::Ok)
        ++shown;
    EXPECT_LE(shown, 5);
    // The loop above has already used up the first end result; a further call must give it again.
    EXPECT_EQ(stream.Update(), VideoStreamResult::EndOfStream);
}

TEST(VideoDamaged, PlaylistsFileListsAndOversizedFramesAreRefused)
{
    TempDir dir;
    MakeClip(dir, "clip.wmv");
    // The named clip would be found from here.
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    // The first two are text files that name a playable clip. The others have the same well-formed
    // layout as the 32 x 32 file that opens, so only their sizes can be the reason for refusal;
    // 4097 x 16 is refused although its area is small.
    struct Case
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"playlist.bik", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nclip.wmv\n#EXT-X-ENDLIST\n"},
        {"list.bik", "ffconcat version 1.0\nfile 'clip.wmv'\n"},
        {"huge.bik", BinkWithDamagedFrames(2, 65535, 65535)},
        {"wide.bik", BinkWithDamagedFrames(2, 4097, 16)},
        {"flat.bik", BinkWithDamagedFrames(2, 16, 0)},
    };
    for (const Case& c : cases)
    {
        std::string path = dir.Write(c.name, c.bytes);
        EXPECT_EQ(BinkOpen(path.c_str(), 0), nullptr) << c.name;
        EXPECT_STRNE(BinkGetError(), "") << c.name;
        VideoStream stream(nullptr);
        EXPECT_FALSE(stream.Open(path)) << c.name;
    }
}

TEST(VideoDamaged, PipeUnderAVideoNameIsRefusedAtOnce)
{
    TempDir dir;
    std::string path = dir.File("intro.bik");
    // Opening a pipe to read normally waits for a writer, and none ever comes here, so the kind of
    // file has to be checked before a blocking open.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(BinkOpen(path.c_str(), 0), nullptr);
    EXPECT_STREQ(BinkGetError(), "not a regular file");
    VideoStream stream(nullptr);
    EXPECT_FALSE(stream.Open(path));
    EXPECT_EQ(stream.Error(), "not a regular file");
}
