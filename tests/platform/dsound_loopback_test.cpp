// The DirectSound layer on OpenAL's loopback device: what a buffer sounds
// like in the mix.
#include "dsound_loopback_device.h"
#include "platform/dsound/dsound_control.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Plays generated sine waves through a loopback device and judges the layer by the samples that
// come out. The fixture makes the device, buffers and listener and releases them all at the end,
// so tests keep plain pointers. A typical test makes a buffer, starts it, steps the clock to
// collect a stretch of mix and measures its peaks. Every step moves time on, so the order and
// length of the steps decide which part of a sound is measured.
constexpr uint32_t kRate = 44100;

// Peaks as fractions of full scale, from 0 to 1.
struct Levels
{
    double left = 0;
    double right = 0;
};

// Peak of each channel over the mix.
Levels Peaks(const std::vector<int16_t>& mix)
{
    Levels peaks;
    // The mix is interleaved, left sample first. The bound skips an unpaired last sample, and an
    // empty mix gives zero for both sides.
    for (size_t i = 0; i + 1 < mix.size(); i += 2)
    {
        peaks.left = std::max(peaks.left, std::fabs(mix[i] / 32768.0));
        peaks.right = std::max(peaks.right, std::fabs(mix[i + 1] / 32768.0));
    }
    return peaks;
}

// Owns every interface the tests obtain through its helpers. Helpers that return a pointer check
// with EXPECT, since ASSERT works only in functions returning void.
class DsLoopback : public ::testing::Test
{
protected:
    DsLoopback() : device(CreateLoopbackDevice(DSSCL_EXCLUSIVE)) {}
    ~DsLoopback() override
    {
        // Buffers and their 3-D interfaces go first, then the listener and the primary buffer it
        // came from, and the device last.
        for (IDsUnknown* object : objects)
            object->Release();
        if (listener)
            listener->Release();
        if (primary)
            primary->Release();
        if (device)
            device->Release();
    }

    // A buffer of a 16-bit sine (channel 1 at 1.5 times the frequency).
    IDirectSoundBuffer* Sine(uint16_t channels, DWORD flags, double amplitude, uint32_t frames = kRate)
    {
        WAVEFORMATEX format;
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = channels;
        format.nSamplesPerSec = kRate;
        format.wBitsPerSample = 16;
        format.nBlockAlign = uint16_t(2 * channels);
        format.nAvgBytesPerSec = kRate * format.nBlockAlign;
        DSBUFFERDESC description;
        description.dwSize = DSBUFFERDESC_SIZE;
        description.dwFlags = flags;
        description.dwBufferBytes = frames * format.nBlockAlign;
        description.lpwfxFormat = &format;
        IDirectSoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DS_OK);
        if (!buffer)
            return nullptr;
        // Registered before the samples are written, so it is released whatever happens below.
        objects.push_back(buffer);
        void* audio = nullptr;
        DWORD bytes = 0;
        // With the entire-buffer flag the size argument is ignored, so zero will do; the real size
        // comes back in bytes.
        EXPECT_EQ(buffer->Lock(0, 0, &audio, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK);
        auto* samples = static_cast<int16_t*>(audio);
        // 440 Hz fits whole cycles into both lengths used here, 440 in a second and 44 in a tenth,
        // so a looped buffer joins without a jump.
        for (uint32_t f = 0; f < frames; ++f)
            for (uint16_t c = 0; c < channels; ++c)
                samples[f * channels + c] =
                    int16_t(std::lround(amplitude * 32767 * std::sin(2 * M_PI * 440 * (c ? 1.5 : 1.0) * f / kRate)));
        buffer->Unlock(audio, bytes, nullptr, 0);
        return buffer;
    }
    // The queried interface carries its own reference, which is handed to the fixture like the
    // buffer's.
    IDirectSound3DBuffer* ThreeD(IDirectSoundBuffer* buffer)
    {
        void* query = nullptr;
        EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound3DBuffer, &query), DS_OK);
        auto* interface3D = static_cast<IDirectSound3DBuffer*>(query);
        if (interface3D)
            objects.push_back(interface3D);
        return interface3D;
    }
    void MakeListener()
    {
        DSBUFFERDESC description;
        description.dwSize = DSBUFFERDESC_SIZE;
        description.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
        ASSERT_EQ(device->CreateSoundBuffer(&description, &primary, nullptr), DS_OK);
        void* query = nullptr;
        ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &query), DS_OK);
        listener = static_cast<IDirectSound3DListener*>(query);
    }
    // Steps the clock and returns what was mixed meanwhile. Tests also call it just to let time
    // pass and drop the result.
    std::vector<int16_t> Mix(uint32_t ms)
    {
        std::vector<int16_t> mix;
        EXPECT_TRUE(DsStep(device, ms, &mix));
        return mix;
    }

    IDirectSound8* device = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    IDirectSound3DListener* listener = nullptr;
    // Anything a test obtains outside the helpers, such as a duplicate, must be added here to be
    // released.
    std::vector<IDsUnknown*> objects;
};

} // namespace

TEST_F(DsLoopback, MonoBufferSoundsOnBothSidesAtItsGain)
{
    // The level checks mean nothing on another back end, so stop at once if it is not this one.
    ASSERT_STREQ(DsBackendName(device), "loopback");
    IDirectSoundBuffer* buffer = Sine(1, DSBCAPS_CTRLVOLUME, 0.5);
    ASSERT_EQ(buffer->SetVolume(-602), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    Levels peaks = Peaks(Mix(200));
    // -602 is -6.02 dB, a gain of about 0.5, and 0.5 * 0.5 = 0.25.
    EXPECT_NEAR(peaks.left, 0.25, 0.005);
    EXPECT_NEAR(peaks.right, 0.25, 0.005);
}

TEST_F(DsLoopback, StereoBufferKeepsItsChannels)
{
    IDirectSoundBuffer* buffer = Sine(2, DSBCAPS_CTRLVOLUME, 0.5);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    std::vector<int16_t> mix = Mix(100);
    // Left carries 440 Hz, right 660 Hz: count rising zero crossings.
    int crossings[2] = {0, 0};
    // Compares each sample with the one two places back, which belongs to the same channel; hence
    // the start at 2, with i % 2 naming the channel.
    for (size_t i = 2; i + 1 < mix.size(); ++i)
        if (mix[i - 2] < 0 && mix[i] >= 0)
            ++crossings[i % 2];
    // In 100 ms, 440 Hz rises through zero 44 times and 660 Hz 66 times. The margin of 2 covers
    // the ends of the stretch.
    EXPECT_NEAR(crossings[0], 44, 2);
    EXPECT_NEAR(crossings[1], 66, 2);
    Levels peaks = Peaks(mix);
    EXPECT_NEAR(peaks.left, 0.5, 0.005);
}

TEST_F(DsLoopback, ThreeDBufferSoundsOnItsSideAndFallsOffWithDistance)
{
    MakeListener();
    IDirectSoundBuffer* buffer = Sine(1, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 0.5);
    IDirectSound3DBuffer* at = ThreeD(buffer);
    ASSERT_NE(at, nullptr);
    // DirectSound's x points right.
    ASSERT_EQ(at->SetPosition(4, 0, 0, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Levels right = Peaks(Mix(100));
    // At distance 4 with the default minimum distance of 1 the gain is 1/4, so 0.5 becomes 0.125.
    EXPECT_NEAR(right.right, 0.125, 0.01);
    EXPECT_LT(right.left, 0.01);
    // Deferred: nothing moves until the commit.
    ASSERT_EQ(at->SetPosition(-4, 0, 0, DS3D_DEFERRED), DS_OK);
    Levels still = Peaks(Mix(100));
    EXPECT_GT(still.right, 0.1);
    ASSERT_EQ(listener->CommitDeferredSettings(), DS_OK);
    // Dropped, because a peak is a maximum: any remainder of the old position would spoil the next
    // measurement.
    Mix(50);
    Levels left = Peaks(Mix(100));
    EXPECT_NEAR(left.left, 0.125, 0.01);
    EXPECT_LT(left.right, 0.01);
}

TEST_F(DsLoopback, ThreeDBufferBeyondMaxDistanceIsSilentWhenMuted)
{
    MakeListener();
    IDirectSoundBuffer* muted =
        Sine(1, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_MUTE3DATMAXDISTANCE, 0.5);
    IDirectSound3DBuffer* at = ThreeD(muted);
    ASSERT_EQ(at->SetMaxDistance(10, DS3D_IMMEDIATE), DS_OK);
    // Distance 20 is twice the maximum of 10 set above, so the mute flag must take effect.
    ASSERT_EQ(at->SetPosition(0, 0, 20, DS3D_IMMEDIATE), DS_OK);
    ASSERT_EQ(muted->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // Silent but for the output's dither.
    Levels peaks = Peaks(Mix(100));
    EXPECT_LT(peaks.left, 0.001);
    EXPECT_LT(peaks.right, 0.001);
    // Inside the maximum it sounds, clamped at 1/10 of the gain there.
    ASSERT_EQ(at->SetPosition(0, 0, 9.5f, DS3D_IMMEDIATE), DS_OK);
    Mix(50);
    peaks = Peaks(Mix(100));
    // 0.5 / 9.5 is about 0.053 before it is shared between the two sides, so 0.02 tells sound from
    // silence with room to spare.
    EXPECT_GT(peaks.left, 0.02);
}

TEST_F(DsLoopback, LoopingBufferWrapsAndOneShotEnds)
{
    // A tenth of a second is 4410 frames, or 8820 bytes.
    IDirectSoundBuffer* loop = Sine(1, DSBCAPS_CTRLVOLUME, 0.5, kRate / 10);
    IDirectSoundBuffer* once = Sine(1, DSBCAPS_CTRLVOLUME, 0.5, kRate / 10);
    ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    ASSERT_EQ(once->Play(0, 0, 0), DS_OK);
    Mix(250);
    DWORD status = 0;
    ASSERT_EQ(loop->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    ASSERT_EQ(once->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
    // 250 ms into a 100 ms loop: the cursor is near 50 ms.
    DWORD play = 0;
    ASSERT_EQ(loop->GetCurrentPosition(&play, nullptr), DS_OK);
    // Dividing by 2 turns bytes into frames, and dividing by the rate gives seconds.
    EXPECT_NEAR(double(play) / 2 / kRate, 0.05, 0.03);
    Levels peaks = Peaks(Mix(100));
    // The one-shot has ended, so only one sine is left; both together would come near 1.0.
    EXPECT_NEAR(peaks.left, 0.5, 0.01);
}

TEST_F(DsLoopback, WritingIntoAPlayingBufferIsHeardFurtherOn)
{
    IDirectSoundBuffer* buffer = Sine(1, DSBCAPS_CTRLVOLUME, 0.5);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    Mix(100);
    // Silence the second half while it plays the first.
    void* a1 = nullptr;
    void* a2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // The offset is in bytes: 44100 bytes are 22050 frames, or 500 ms into the sound. The range
    // ends exactly at the buffer's end, so there is no second part to clear.
    ASSERT_EQ(buffer->Lock(kRate, kRate, &a1, &n1, &a2, &n2, 0), DS_OK);
    std::memset(a1, 0, n1);
    buffer->Unlock(a1, n1, a2, n2);
    Mix(300);
    // Covers 400 to 500 ms, the last stretch before the silenced half.
    Levels first = Peaks(Mix(100));
    EXPECT_GT(first.left, 0.4);
    // Skips 500 to 600 ms, leaving a margin around the edge for audio that was already queued.
    Mix(100);
    Levels second = Peaks(Mix(300));
    EXPECT_LT(second.left, 0.001);
}

TEST_F(DsLoopback, DuplicatesShareBytesAndPlayOnTheirOwn)
{
    IDirectSoundBuffer* original = Sine(1, DSBCAPS_CTRLVOLUME, 0.25);
    IDirectSoundBuffer* copy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(original, &copy), DS_OK);
    objects.push_back(copy);
    ASSERT_EQ(original->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
    // Two equal buffers in phase add up.
    Levels peaks = Peaks(Mix(100));
    EXPECT_NEAR(peaks.left, 0.5, 0.01);
    ASSERT_EQ(original->Stop(), DS_OK);
    DWORD status = 0;
    ASSERT_EQ(copy->GetStatus(&status), DS_OK);
    // Stopping the original must leave the duplicate running.
    EXPECT_NE(status & DSBSTATUS_PLAYING, 0u);
}

TEST_F(DsLoopback, StopKeepsThePositionAndPlayGoesOnFromIt)
{
    IDirectSoundBuffer* buffer = Sine(1, DSBCAPS_CTRLVOLUME, 0.5);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    Mix(200);
    ASSERT_EQ(buffer->Stop(), DS_OK);
    DWORD stopped = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&stopped, nullptr), DS_OK);
    EXPECT_NEAR(double(stopped) / 2 / kRate, 0.2, 0.01);
    // The clock runs on while the buffer is stopped, and the cursor must stay exactly where it
    // was.
    Mix(200);
    DWORD later = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&later, nullptr), DS_OK);
    EXPECT_EQ(later, stopped);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    Mix(100);
    ASSERT_EQ(buffer->GetCurrentPosition(&later, nullptr), DS_OK);
    // 200 ms before the stop plus 100 ms after it; the 200 ms spent stopped do not count.
    EXPECT_NEAR(double(later) / 2 / kRate, 0.3, 0.01);
}
