// Video audio through the DirectSound layer's loopback device.
#include "dsound_loopback_device.h"
#include "platform/dsound/dsound_control.h"
#include "platform/video/bink.h"
#include "platform/video/video_sound.h"
#include "video_clips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class VideoSound : public ::testing::Test
{
protected:
    VideoSound() : device(CreateLoopbackDevice(DSSCL_PRIORITY)) {}
    ~VideoSound() override
    {
        // The library was given the device as a plain integer, so it is detached before the device
        // is released and can't open sound on a freed one.
        BinkSetSoundSystem(nullptr, 0);
        if (device)
            device->Release();
    }

    // Plays the clip through the library calls, 40 ms of mix per frame, and
    // half a second more after the last frame.
    std::vector<int16_t> Play(const std::string& path, int32_t volume)
    {
        std::vector<int16_t> mix;
        // Play returns a value, and gtest's ASSERT macros work just in void functions. Hence the
        // EXPECT checks and the explicit return on a null video.
        EXPECT_EQ(BinkSetSoundSystem(BinkOpenDirectSound, reinterpret_cast<uintptr_t>(device)), 1) << BinkGetError();
        HBINK video = BinkOpen(path.c_str(), 0);
        EXPECT_NE(video, nullptr) << BinkGetError();
        if (!video)
            return mix;
        EXPECT_NE(video->sound, nullptr);
        BinkSetVolume(video, 0, volume);
        while (BinkDoFrame(video) == 0)
        {
            // At 25 frames a second a frame lasts 40 ms, so the mix advances in step with the
            // pictures.
            EXPECT_TRUE(DsStep(device, 40, &mix));
            if (video->frameNum >= video->frames)
                break;
            BinkNextFrame(video);
        }
        EXPECT_EQ(DsPlayingCount(device), 1u);
        // Sound still buffered after the last frame runs out here, so the mix ends in silence.
        // MixFrequency and the limits of the tests allow for that.
        EXPECT_TRUE(DsStep(device, 500, &mix));
        BinkClose(video);
        EXPECT_EQ(DsPlayingCount(device), 0u);
        return mix;
    }

    IDirectSound8* device = nullptr;
};

// Samples are squared as double, so long mixes don't overflow. The samples 3 and 4 give the root
// of 25 / 2, about 3.54; an empty mix gives 0 instead of dividing by zero.
double MixRms(const std::vector<int16_t>& mix)
{
    double sum = 0;
    for (int16_t s : mix)
        sum += double(s) * s;
    return mix.empty() ? 0.0 : std::sqrt(sum / double(mix.size()));
}

// Counts stereo frames by their left sample. The bound i + 1 leaves out a trailing sample without
// a partner.
size_t LoudFrames(const std::vector<int16_t>& mix)
{
    size_t loud = 0;
    for (size_t i = 0; i + 1 < mix.size(); i += 2)
        loud += std::abs(mix[i]) > 8000 ? 1 : 0;
    return loud;
}

// The loopback mix carries a dither of a step or two.
bool Silent(const std::vector<int16_t>& mix)
{
    // An empty mix passes as silent, which is why the volume test checks first that its mix has
    // samples.
    for (int16_t s : mix)
        if (std::abs(s) > 4)
            return false;
    return true;
}

// Rises from clearly below to clearly above zero, per second of sound on the
// left channel.
double MixFrequency(const std::vector<int16_t>& mix)
{
    // A rise counts when the signal goes below -2000 and then above 2000, so jitter around zero
    // adds none. Dividing by the sounding frames alone keeps silence from lowering the result: 440
    // rises in one second's worth of sounding frames give 440.
    size_t rises = 0, sounding = 0;
    bool low = false;
    for (size_t i = 0; i + 1 < mix.size(); i += 2)
    {
        sounding += std::abs(mix[i]) > 4 ? 1 : 0;
        if (mix[i] < -2000)
            low = true;
        else if (low && mix[i] > 2000)
        {
            low = false;
            ++rises;
        }
    }
    return sounding ? double(rises) * kVideoAudioRate / double(sounding) : 0.0;
}

} // namespace

TEST_F(VideoSound, FullVolumeToneReachesTheMixAndVolumeZeroIsSilent)
{
    ASSERT_NE(device, nullptr);
    TempDir dir;
    ClipSpec spec = SmallClip();
    // 25 frames make one second of clip, so with Play's extra half second the mix lasts 1.5
    // seconds.
    spec.frames = 25;
    std::string path = MakeClip(dir, "tone.wmv", spec);

    std::vector<int16_t> full = Play(path, int32_t(1.0 * 32768));
    // About a second of a 440 Hz tone at half scale.
    EXPECT_GT(LoudFrames(full), size_t(kVideoAudioRate) / 4);
    // A sine at half scale has an RMS of about 11600. Spread over 1.5 seconds, of which one
    // sounds, that is about 9500, well above the limit.
    EXPECT_GT(MixRms(full), 6000.0);
    EXPECT_NEAR(MixFrequency(full), 440.0, 25.0);

    std::vector<int16_t> silent = Play(path, int32_t(0.0 * 32768));
    EXPECT_FALSE(silent.empty());
    EXPECT_TRUE(Silent(silent));
}

TEST_F(VideoSound, PausedVideoStopsItsBuffer)
{
    ASSERT_NE(device, nullptr);
    TempDir dir;
    std::string path = MakeClip(dir, "tone.wmv");
    ASSERT_EQ(BinkSetSoundSystem(BinkOpenDirectSound, reinterpret_cast<uintptr_t>(device)), 1);
    HBINK video = BinkOpen(path.c_str(), 0);
    ASSERT_NE(video, nullptr) << BinkGetError();
    // The first audio packets come a few frames in.
    for (int frame = 0; frame < 6; ++frame)
    {
        ASSERT_EQ(BinkDoFrame(video), 0);
        BinkNextFrame(video);
    }
    EXPECT_EQ(DsPlayingCount(device), 1u);
    BinkPause(video, 1);
    // Stopping the buffer matters, since a looping one would go on playing its old contents during
    // the pause. The 200 ms mixed below must be silent.
    EXPECT_EQ(DsPlayingCount(device), 0u);
    std::vector<int16_t> mix;
    EXPECT_TRUE(DsStep(device, 200, &mix));
    EXPECT_TRUE(Silent(mix));
    BinkPause(video, 0);
    EXPECT_EQ(DsPlayingCount(device), 1u);
    BinkClose(video);
}

TEST_F(VideoSound, AudioRunsOnAfterTheBufferRanDry)
{
    ASSERT_NE(device, nullptr);
    std::string error;
    std::unique_ptr<VideoSoundOutput> output = VideoSoundOutput::Open(device, error);
    ASSERT_NE(output, nullptr) << error;
    // A tenth of a second in stereo: the frame count times two samples. WriteAudio takes frames,
    // so the calls below pass half the vector's size.
    std::vector<int16_t> tone(size_t(kVideoAudioRate / 10) * 2);
    for (size_t i = 0; i < tone.size() / 2; ++i)
        tone[i * 2] = tone[i * 2 + 1] = int16_t(16000 * std::sin(2 * M_PI * 440 * double(i) / kVideoAudioRate));
    output->WriteAudio(tone.data(), tone.size() / 2);
    std::vector<int16_t> mix;
    EXPECT_TRUE(DsStep(device, 600, &mix));
    // Past its 100 ms the buffer plays silence, not the tone again.
    std::vector<int16_t> tail(mix.begin() + kVideoAudioRate / 5 * 2, mix.end());
    // The tail starts at 200 ms, twice the length of the tone, which leaves 100 ms for output
    // delay before silence is required.
    EXPECT_TRUE(Silent(tail));
    mix.clear();
    output->WriteAudio(tone.data(), tone.size() / 2);
    EXPECT_TRUE(DsStep(device, 100, &mix));
    // The limit is 25 ms worth of loud frames within 100 ms. It tolerates a short delay but fails
    // if the new audio waits for the buffer to come round.
    EXPECT_GT(LoudFrames(mix), size_t(kVideoAudioRate) / 40) << "new audio plays at once";
}

TEST(VideoSoundSystem, FailedDeviceLeavesVideosSilentWithAReason)
{
    DsOptions options;
    options.backend = DsBackendKind::Recording;
    options.faults.failCreate = true;
    DsScopedOptions scoped(options);
    // No ready device is passed, so one must be created, and the fault set above makes that fail.
    // The error text must name the failing call.
    EXPECT_EQ(BinkSetSoundSystem(BinkOpenDirectSound, 0), 0);
    EXPECT_NE(std::string(BinkGetError()).find("DirectSoundCreate8"), std::string::npos) << BinkGetError();
    TempDir dir;
    HBINK video = BinkOpen(MakeClip(dir, "tone.wmv").c_str(), 0);
    ASSERT_NE(video, nullptr);
    // Without a sound system the video still opens and decodes; its sound pointer is just null.
    EXPECT_EQ(video->sound, nullptr);
    EXPECT_EQ(BinkDoFrame(video), 0);
    BinkClose(video);
}
