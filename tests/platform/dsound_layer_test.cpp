// The DirectSound layer's calls, records and results (recording back end).
#include "platform/dsound/dsound_control.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Drives the sound layer through its public calls on a back end that records them, and checks
// result codes, read-back values and the call log. The fixture holds one device and one current
// buffer, and every test goes through that pair. A cooperative level has to be set before a
// secondary buffer can be created, so the tests set it first or use the helper that does. Time
// moves when a test steps the clock, and taking the call log also empties it, so a test can
// isolate the calls of a single step.
class DsRecording : public ::testing::Test
{
protected:
    // The scoped options live until the end of this constructor, so the device has to be created
    // inside it. The check is EXPECT because gtest's fatal ASSERT returns from the function, which
    // a constructor does not allow.
    DsRecording()
    {
        DsOptions options;
        options.backend = DsBackendKind::Recording;
        options.recordCalls = true;
        DsScopedOptions scoped(options);
        EXPECT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    }
    // Either pointer may be null when a creation failed or a test made no buffer. The buffer goes
    // before the device that made it.
    ~DsRecording() override
    {
        if (buffer)
            buffer->Release();
        if (device)
            device->Release();
    }
    // Fills a PCM format at 22050 Hz and replaces the fixture's buffer, so a test can call it
    // repeatedly without releasing anything. The block size is derived: mono at 16 bits gives 1 *
    // 16 / 8 = 2 bytes per frame and 44100 bytes per second. The result is returned unchecked
    // because many tests expect a refusal.
    HRESULT Create(DWORD flags, uint16_t channels, DWORD bytes, uint16_t bits = 16)
    {
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = channels;
        format.nSamplesPerSec = 22050;
        format.wBitsPerSample = bits;
        format.nBlockAlign = uint16_t(channels * bits / 8);
        format.nAvgBytesPerSec = 22050 * format.nBlockAlign;
        DSBUFFERDESC description;
        description.dwSize = DSBUFFERDESC_SIZE;
        description.dwFlags = flags;
        description.dwBufferBytes = bytes;
        description.lpwfxFormat = &format;
        if (buffer)
            buffer->Release();
        // Cleared before the new attempt, so that a refused creation does not leave the released
        // pointer for the destructor to release again.
        buffer = nullptr;
        return device->CreateSoundBuffer(&description, &buffer, nullptr);
    }

    // A mono buffer with 3-D control on a device at priority level, and its
    // 3-D interface (the caller releases it).
    IDirectSound3DBuffer* Create3D()
    {
        // The level must come first, or the creation below is refused. These are EXPECT checks
        // because ASSERT needs a function returning void; callers test the result for null
        // instead.
        EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
        EXPECT_EQ(Create(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 1, 1000), DS_OK);
        void* query = nullptr;
        if (!buffer || buffer->QueryInterface(IID_IDirectSound3DBuffer, &query) != DS_OK)
            return nullptr;
        return static_cast<IDirectSound3DBuffer*>(query);
    }

    WAVEFORMATEX format;
    IDirectSound8* device = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
};

} // namespace

TEST(DsErrors, ErrorTextsNameTheResult)
{
    EXPECT_STREQ(DXGetErrorStringA(DS_OK), "DS_OK");
    EXPECT_STREQ(DXGetErrorStringA(DSERR_BUFFERLOST), "DSERR_BUFFERLOST");
    EXPECT_STREQ(DXGetErrorStringA(DSERR_INVALIDPARAM), "DSERR_INVALIDPARAM");
    EXPECT_STREQ(DXGetErrorStringA(DSERR_NODRIVER), "DSERR_NODRIVER");
    // The value is written as unsigned and cast because it lies above the positive range of a
    // signed 32-bit result. A code without a name gets the fixed text.
    EXPECT_STREQ(DXGetErrorStringA(static_cast<HRESULT>(0x80001234u)), "Unknown");
}

TEST_F(DsRecording, SecondaryBuffersNeedTheCooperativeLevelAndASoundFormat)
{
    // Must stay ahead of SetCooperativeLevel: the same request succeeds two lines further down, so
    // only the missing level explains the error.
    EXPECT_EQ(Create(DSBCAPS_CTRLVOLUME, 1, 1000), DSERR_UNINITIALIZED);
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE), DS_OK);
    EXPECT_EQ(Create(DSBCAPS_CTRLVOLUME, 1, 1000), DS_OK);
    EXPECT_EQ(Create(DSBCAPS_CTRLVOLUME, 3, 1000), DSERR_BADFORMAT);
    EXPECT_EQ(Create(DSBCAPS_CTRLVOLUME, 1, 1000, 24), DSERR_BADFORMAT);
    // Two bytes are exactly one 16-bit mono frame, so this is refused for being too small and not
    // for splitting a frame.
    EXPECT_EQ(Create(DSBCAPS_CTRLVOLUME, 1, 2), DSERR_INVALIDPARAM);
    // 3-D buffers are mono.
    EXPECT_EQ(Create(DSBCAPS_CTRL3D, 2, 1000), DSERR_INVALIDPARAM);
    EXPECT_EQ(Create(DSBCAPS_CTRL3D | DSBCAPS_MUTE3DATMAXDISTANCE, 1, 1000), DS_OK);
}

TEST_F(DsRecording, VolumeNeedsItsControlAndStaysInRange)
{
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    // No control flags at all, so even a volume that lies in range is refused on this buffer.
    ASSERT_EQ(Create(0, 1, 1000), DS_OK);
    EXPECT_EQ(buffer->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    ASSERT_EQ(Create(DSBCAPS_CTRLVOLUME, 1, 1000), DS_OK);
    // The two refused values sit one step outside the range -10000 to 0, in hundredths of a
    // decibel.
    EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetVolume(-602), DS_OK);
    LONG volume = 0;
    EXPECT_EQ(buffer->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, -602);
}

TEST_F(DsRecording, PlayCursorMovesWithTheSteppedClockAtTheBuffersRate)
{
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    // One second at 22050 Hz, 16-bit mono.
    ASSERT_EQ(Create(DSBCAPS_CTRLVOLUME, 1, 44100), DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    ASSERT_TRUE(DsStep(device, 500));
    DWORD play = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, nullptr), DS_OK);
    // The cursor counts bytes: 0.5 s * 22050 frames * 2 bytes = 22050.
    EXPECT_EQ(play, 22050u);
    // The clock now stands at 1100 ms, past the 1000 ms the buffer lasts. Play was called without
    // the looping flag, so the buffer must have stopped by itself.
    ASSERT_TRUE(DsStep(device, 600));
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
}

TEST_F(DsRecording, LockWrapsAtTheEndOfTheBuffer)
{
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    ASSERT_EQ(Create(DSBCAPS_CTRLVOLUME, 1, 100), DS_OK);
    void* a1 = nullptr;
    void* a2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // 80 + 40 runs 20 bytes past the end of 100, so the lock comes back as bytes 80 to 99 and then
    // bytes 0 to 19.
    ASSERT_EQ(buffer->Lock(80, 40, &a1, &n1, &a2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 20u);
    EXPECT_EQ(n2, 20u);
    // The second part starts at the buffer's first byte, so the two pointers differ by the lock's
    // offset.
    EXPECT_EQ(static_cast<char*>(a1) - static_cast<char*>(a2), 80);
    // Offset 100 is the first one outside the buffer. The next call starts inside but asks for one
    // byte more than the buffer holds.
    EXPECT_EQ(buffer->Lock(100, 4, &a1, &n1, &a2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->Lock(0, 101, &a1, &n1, &a2, &n2, 0), DSERR_INVALIDPARAM);
}

TEST_F(DsRecording, DeferredSettingsWaitForTheCommit)
{
    IDirectSound3DBuffer* at = Create3D();
    ASSERT_NE(at, nullptr);
    void* query = nullptr;
    DS3DBUFFER parameters;
    // The caller states the structure's size before the call, as DirectX structures of this kind
    // require.
    parameters.dwSize = sizeof parameters;
    ASSERT_EQ(at->GetAllParameters(&parameters), DS_OK);
    EXPECT_EQ(parameters.flMinDistance, 1.0f);
    EXPECT_EQ(parameters.dwInsideConeAngle, 360u);
    EXPECT_EQ(parameters.dwMode, DS3DMODE_NORMAL);
    EXPECT_EQ(at->SetMode(5, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    // An inside cone wider than the outside one (200 against 100) is refused, even when deferred.
    EXPECT_EQ(at->SetConeAngles(200, 100, DS3D_DEFERRED), DSERR_INVALIDPARAM);
    EXPECT_EQ(at->SetPosition(1, 2, 3, DS3D_DEFERRED), DS_OK);
    at->Release();
    std::vector<std::string> calls = DsTakeCalls(device);
    ASSERT_FALSE(calls.empty());
    // Only the last entry is compared, since the log may also hold the calls that set up the
    // buffer. The position must be noted together with its deferred flag.
    EXPECT_EQ(calls.back(), "3d.SetPosition 1 2 3 deferred");
    // A primary buffer without 3-D control gives no listener.
    IDirectSoundBuffer* primary = nullptr;
    DSBUFFERDESC description;
    description.dwSize = DSBUFFERDESC_SIZE;
    description.dwFlags = DSBCAPS_PRIMARYBUFFER;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &primary, nullptr), DS_OK);
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &query), DSERR_NOINTERFACE);
    primary->Release();
}

// Each 3-D setter of a buffer and of the listener: a value out of its range,
// not finite, or an unknown apply flag is refused and leaves the parameters
// and the call record alone; a valid call is noted and changes its own
// parameter only.
TEST_F(DsRecording, ThreeDSettersChangeTheirOwnParameterOrNothing)
{
    IDirectSound3DBuffer* at = Create3D();
    ASSERT_NE(at, nullptr);
    void* query = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    DSBUFFERDESC description;
    description.dwSize = DSBUFFERDESC_SIZE;
    description.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    ASSERT_EQ(device->CreateSoundBuffer(&description, &primary, nullptr), DS_OK);
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &query), DS_OK);
    auto* listener = static_cast<IDirectSound3DListener*>(query);

    // Joins the values with single spaces, so 0.5, 0, -1 becomes "0.5 0 -1". The call log writes
    // numbers in the same form, which lets one expected string check both the parameter and the
    // log.
    auto text = [](std::initializer_list<float> values) {
        std::string out;
        for (float value : values)
            out += (out.empty() ? "" : " ") + testing::PrintToString(value);
        return out;
    };
    // Takes a snapshot of the buffer's and the listener's parameters together, so a setter that
    // touches the wrong object shows up as well. As text, a stored NaN can also be compared, which
    // it could not be as a float.
    auto parameters = [&] {
        DS3DBUFFER b;
        b.dwSize = sizeof b;
        EXPECT_EQ(at->GetAllParameters(&b), DS_OK);
        DS3DLISTENER l;
        l.dwSize = sizeof l;
        EXPECT_EQ(listener->GetAllParameters(&l), DS_OK);
        return std::map<std::string, std::string>{
            {"3d.cone", text({b.vConeOrientation.x, b.vConeOrientation.y, b.vConeOrientation.z})},
            {"3d.max", text({b.flMaxDistance})},
            {"3d.min", text({b.flMinDistance})},
            {"3d.position", text({b.vPosition.x, b.vPosition.y, b.vPosition.z})},
            {"3d.velocity", text({b.vVelocity.x, b.vVelocity.y, b.vVelocity.z})},
            {"listener.distance", text({l.flDistanceFactor})},
            {"listener.doppler", text({l.flDopplerFactor})},
            {"listener.position", text({l.vPosition.x, l.vPosition.y, l.vPosition.z})},
            {"listener.rolloff", text({l.flRolloffFactor})},
            {"listener.velocity", text({l.vVelocity.x, l.vVelocity.y, l.vVelocity.z})},
        };
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* call;
        // Takes the value under test and the apply flag; the lambda fixes the other components.
        std::function<HRESULT(float, DWORD)> set;
        // Key into the snapshot map for the one entry the setter may change.
        const char* parameter;
        float good;
        std::string stored; // and noted
        float bad;
    };
    // Several pairs mark a limit: a Doppler factor of 10 is accepted and 10.5 refused, a rolloff
    // of 0 is accepted and -0.5 refused. The lambdas capture the interfaces by reference, so these
    // must stay unreleased until the loop is done.
    const Case cases[] = {
        {"3d.SetConeOrientation", [&](float v, DWORD a) { return at->SetConeOrientation(v, 0, -1, a); }, "3d.cone",
         0.5f, "0.5 0 -1", nan},
        {"3d.SetMaxDistance", [&](float v, DWORD a) { return at->SetMaxDistance(v, a); }, "3d.max", 7, "7", 0},
        {"3d.SetMinDistance", [&](float v, DWORD a) { return at->SetMinDistance(v, a); }, "3d.min", 2.5f, "2.5", -1},
        {"3d.SetPosition", [&](float v, DWORD a) { return at->SetPosition(v, 2, 3, a); }, "3d.position", 4, "4 2 3",
         inf},
        {"3d.SetVelocity", [&](float v, DWORD a) { return at->SetVelocity(1, v, 3, a); }, "3d.velocity", -5,
         "1 -5 3", -inf},
        {"listener.SetDistanceFactor", [&](float v, DWORD a) { return listener->SetDistanceFactor(v, a); },
         "listener.distance", 3, "3", 0},
        {"listener.SetDopplerFactor", [&](float v, DWORD a) { return listener->SetDopplerFactor(v, a); },
         "listener.doppler", 10, "10", 10.5f},
        {"listener.SetPosition", [&](float v, DWORD a) { return listener->SetPosition(1, 2, v, a); },
         "listener.position", 6, "1 2 6", nan},
        {"listener.SetRolloffFactor", [&](float v, DWORD a) { return listener->SetRolloffFactor(v, a); },
         "listener.rolloff", 0, "0", -0.5f},
        {"listener.SetVelocity", [&](float v, DWORD a) { return listener->SetVelocity(v, 0, 0, a); },
         "listener.velocity", 9, "9 0 0", inf},
    };
    for (const Case& c : cases)
    {
        auto before = parameters();
        // Empties the log, so that the comparisons below see this case's calls alone.
        DsTakeCalls(device);
        EXPECT_EQ(c.set(c.bad, DS3D_DEFERRED), DSERR_INVALIDPARAM) << c.call;
        // The value is good here; only the apply flag 7 is wrong.
        EXPECT_EQ(c.set(c.good, 7), DSERR_INVALIDPARAM) << c.call;
        EXPECT_EQ(parameters(), before) << c.call;
        EXPECT_EQ(DsTakeCalls(device), std::vector<std::string>{}) << c.call;
        ASSERT_EQ(c.set(c.good, DS3D_DEFERRED), DS_OK) << c.call;
        // The expected map is the old one with a single entry replaced, so any other change fails.
        // No commit follows: a deferred value must already be visible when the parameters are read
        // back.
        before[c.parameter] = c.stored;
        EXPECT_EQ(parameters(), before) << c.call;
        EXPECT_EQ(DsTakeCalls(device), std::vector<std::string>{std::string(c.call) + " " + c.stored + " deferred"});
    }
    listener->Release();
    primary->Release();
    at->Release();
}
