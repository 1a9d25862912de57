#pragma once
// What the DirectSound layer offers beyond DirectSound: the back end the next
// DirectSoundCreate8 uses, a clock that tests and tools step themselves, the
// record of calls, and injected failures.

#include "platform/dsound/dsound.h"

#include <cstdint>
#include <string>
#include <vector>

enum class DsBackendKind
{
    // A sound card when a display is there and one opens, else the loopback
    // device in real time.
    Automatic,
    // OpenAL's default playback device.
    Card,
    // OpenAL's loopback device: the layer renders the mix itself, 44100 Hz
    // 16-bit stereo.
    Loopback,
    // No audio at all: play cursors move with the clock; for unit tests.
    Recording,
};

// Failures the next device shows (every count is used up by the calls).
struct DsFaults
{
    bool failCreate = false;
    bool failCooperativeLevel = false;
    // CreateSoundBuffer of a primary buffer with DSBCAPS_CTRL3D fails.
    bool failPrimary3D = false;
    // Every primary buffer fails.
    bool failPrimary = false;
    // Restore answers restoreFailure this many times before it succeeds.
    int32_t restoreFailures = 0;
    HRESULT restoreFailure = DSERR_BUFFERLOST;
};

struct DsOptions
{
    DsBackendKind backend = DsBackendKind::Automatic;
    // True: time moves only through DsStep (loopback and recording). False:
    // a thread of the layer keeps the device going in real time.
    bool steppedClock = false;
    // Every call on the device, its buffers and its listener is written down.
    bool recordCalls = false;
    DsFaults faults;
};

// The options the next DirectSoundCreate8 takes.
DsOptions& DsNextDeviceOptions();

// DirectSoundCreate8 of the default device with the given options in place
// of the next device's (for a device made on another thread).
HRESULT DsCreateDevice(DsOptions options, IDirectSound8** out);

// Makes the environment settings the next DirectSoundCreate8 would make
// (OpenAL's driver list for a start on the loopback device), so that the
// device can then be made on another thread while this one goes on reading
// the environment.
void DsSettleEnvironment();

// Puts options in place for a scope (tests, tools).
class DsScopedOptions
{
public:
    explicit DsScopedOptions(const DsOptions& options) : m_previous(DsNextDeviceOptions())
    {
        DsNextDeviceOptions() = options;
    }
    ~DsScopedOptions() { DsNextDeviceOptions() = m_previous; }
    DsScopedOptions(const DsScopedOptions&) = delete;
    DsScopedOptions& operator=(const DsScopedOptions&) = delete;

private:
    DsOptions m_previous;
};

// "card", "loopback" or "recording" of a device of this layer; null for any
// other pointer.
const char* DsBackendName(IDirectSound8* device);

// Moves a stepped clock on by that many milliseconds (frames at 44100 Hz,
// rounded down, the rest carried to the next step). On the loopback device
// the interleaved 16-bit stereo mix of the step is appended to mix when
// given. False for a device that keeps real time or is not of this layer.
bool DsStep(IDirectSound8* device, uint32_t milliseconds, std::vector<int16_t>* mix = nullptr);

// The calls recorded so far, one line each ("3d.SetPosition -1 0 0 now"),
// and forgetting them.
std::vector<std::string> DsTakeCalls(IDirectSound8* device);

// Marks every secondary buffer of the device lost, as when another program
// takes the sound card; Restore brings them back (with the faults above).
void DsLoseBuffers(IDirectSound8* device);

// Playing secondary buffers of the device.
uint32_t DsPlayingCount(IDirectSound8* device);
