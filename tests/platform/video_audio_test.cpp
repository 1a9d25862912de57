// The decoders' audio: resampled to the output format and scaled by the volume.
#include "platform/video/bink.h"
#include "platform/video/media_source.h"
#include "platform/video/video_stream.h"
#include "video_clips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Records the audio that decoded clips send to their output and measures its loudness, pitch and
// pauses. The library calls reach a RecordingSink through the registered sound system, which finds
// its target in the shared s_recording; the stream test hands its sink over directly. For the
// first path s_recording must be set before a video opens and stay valid until that video is
// closed.
struct Recording
{
    std::vector<int16_t> samples;
    std::vector<bool> pauses;
};

class RecordingSink final : public VideoAudioSink
{
public:
    explicit RecordingSink(Recording& into) : m_into(into) {}
    void WriteAudio(const int16_t* samples, size_t frames) override
    {
        // A frame holds one sample for each channel, so the count is frames times channels.
        m_into.samples.insert(m_into.samples.end(), samples, samples + frames * kVideoAudioChannels);
    }
    void SetPaused(bool paused) override { m_into.pauses.push_back(paused); }

private:
    // Only a reference is kept, so the Recording must outlive the sink.
    Recording& m_into;
};

// OpenOutput dereferences this without a check, so it may be null only while no recording system
// is registered.
Recording* s_recording = nullptr;

class RecordingSystem final : public BinkSoundSystem
{
public:
    std::unique_ptr<VideoAudioSink> OpenOutput() override { return std::make_unique<RecordingSink>(*s_recording); }
};

BinkSoundSystem* OpenRecording(uintptr_t)
{
    return new RecordingSystem;
}

// Registering this takes the recording system out of use before s_recording is cleared.
BinkSoundSystem* OpenNothing(uintptr_t)
{
    return nullptr;
}

double Rms(const std::vector<int16_t>& samples)
{
    // Summing in double keeps a long clip's squares from overflowing; no samples count as silence.
    double sum = 0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}

// Rising zero crossings of the left channel per second.
double Frequency(const std::vector<int16_t>& samples)
{
    // Left and right samples alternate, so frame i has its left sample at i * 2. A tone's cycle
    // rises through zero once: 440 rises in kVideoAudioRate frames give 440.
    size_t crossings = 0;
    size_t frames = samples.size() / 2;
    for (size_t i = 1; i < frames; ++i)
        if (samples[(i - 1) * 2] < 0 && samples[i * 2] >= 0)
            ++crossings;
    return frames ? double(crossings) * kVideoAudioRate / double(frames) : 0.0;
}

// Plays a whole clip through the library calls at a volume and records its audio.
Recording PlayAtVolume(const std::string& path, int32_t volume)
{
    Recording recording;
    s_recording = &recording;
    EXPECT_EQ(BinkSetSoundSystem(OpenRecording, 0), 1);
    HBINK video = BinkOpen(path.c_str(), 0);
    EXPECT_NE(video, nullptr) << BinkGetError();
    if (video)
    {
        BinkSetVolume(video, 0, volume);
        // Each frame is decoded before the position is tested, so the last one is decoded too but
        // not stepped past.
        while (BinkDoFrame(video) == 0 && video->frameNum < video->frames)
            BinkNextFrame(video);
        // Closing comes before the system is swapped and the pointer cleared, so nothing can still
        // write to the recording.
        BinkClose(video);
    }
    BinkSetSoundSystem(OpenNothing, 0);
    s_recording = nullptr;
    return recording;
}

} // namespace

TEST(VideoAudio, VolumeScalesTheToneFromSilenceToFull)
{
    TempDir dir;
    ClipSpec spec = SmallClip();
    // 25 frames at 25 fps make one second of tone.
    spec.frames = 25;
    std::string path = MakeClip(dir, "tone.wmv", spec);

    Recording full = PlayAtVolume(path, int32_t(1.0 * 32768));
    // Most of the second of audio arrives while the frames are decoded.
    EXPECT_GT(full.samples.size(), size_t(kVideoAudioRate) * kVideoAudioChannels / 2);
    // A sine's RMS is its peak divided by the root of two: a peak of half scale, 16383.5, gives
    // about 11585.
    EXPECT_NEAR(Rms(full.samples), 0.5 * 32767 / std::sqrt(2.0), 2500.0);
    EXPECT_NEAR(Frequency(full.samples), 440.0, 20.0);

    Recording half = PlayAtVolume(path, int32_t(0.5 * 32768));
    // Volume changes the samples' values, not their number; even silence is written out in full.
    EXPECT_EQ(half.samples.size(), full.samples.size());
    EXPECT_NEAR(Rms(half.samples) / Rms(full.samples), 0.5, 0.01);

    Recording silent = PlayAtVolume(path, int32_t(0.0 * 32768));
    EXPECT_EQ(silent.samples.size(), full.samples.size());
    EXPECT_EQ(Rms(silent.samples), 0.0);
}

TEST(VideoAudio, PauseReachesTheOutput)
{
    TempDir dir;
    std::string path = MakeClip(dir, "tone.wmv");
    Recording recording;
    s_recording = &recording;
    ASSERT_EQ(BinkSetSoundSystem(OpenRecording, 0), 1);
    HBINK video = BinkOpen(path.c_str(), 0);
    ASSERT_NE(video, nullptr);
    // The repeated pause must not reach the sink, which is told only of changes: one true, then
    // one false.
    BinkPause(video, 1);
    BinkPause(video, 1);
    BinkPause(video, 0);
    BinkClose(video);
    EXPECT_EQ(BinkSetSoundSystem(OpenNothing, 0), 0);
    s_recording = nullptr;
    EXPECT_EQ(recording.pauses, (std::vector<bool>{true, false}));
}

TEST(VideoAudio, StreamAudioFlowsOnlyWhileRunning)
{
    TempDir dir;
    std::string path = MakeClip(dir, "tone.wmv");
    Recording recording;
    // Declared after the recording and before the stream, so the stream is destroyed first and the
    // recording last.
    RecordingSink sink(recording);
    VideoStream stream(nullptr);
    ASSERT_TRUE(stream.Open(path));
    stream.SetAudioSink(&sink);
    ASSERT_TRUE(stream.CreateSurface(D3DFMT_X8R8G8B8));
    ASSERT_TRUE(stream.Run());
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(stream.Update(), VideoStreamResult::Ok);
    size_t running = recording.samples.size();
    EXPECT_GT(running, 0u);
    EXPECT_GT(Rms(recording.samples), 5000.0);
    // The first Run reports no pause state; only Stop and the Run after it do.
    EXPECT_TRUE(recording.pauses.empty());
    stream.Stop();
    EXPECT_EQ(recording.pauses, (std::vector<bool>{true}));
    ASSERT_TRUE(stream.Run());
    EXPECT_EQ(recording.pauses, (std::vector<bool>{true, false}));
    while (stream.Update() == VideoStreamResult::Ok)
    {
    }
    EXPECT_GT(recording.samples.size(), running);
}
