#pragma once
// Inside the DirectSound layer: the state of a secondary buffer as the back
// ends see it, the back-end interface and the device state they share.

#include "platform/dsound/dsound_control.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One lock for the whole layer: OpenAL's current context is process-wide.
std::recursive_mutex& DsLayerLock();

// A piece of a buffer queued on an OpenAL source.
struct DsChunk
{
    uint32_t start = 0;
    uint32_t size = 0;
    uint32_t alBuffer = 0;
};

// A secondary buffer's state. Duplicates share the bytes.
struct DsVoice
{
    std::shared_ptr<std::vector<uint8_t>> bytes;
    WAVEFORMATEX format;
    DWORD flags = 0;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    // Play position in bytes, a whole number of blocks.
    uint32_t cursor = 0;
    LONG volume = 0;
    // Set: as the last calls left them; applied: what sounds (deferred
    // settings move from one to the other at CommitDeferredSettings).
    DS3DBUFFER set;
    DS3DBUFFER applied;
    bool pending = false;
    // Back-end state.
    uint32_t source = 0;
    std::deque<DsChunk> queue;
    std::vector<uint32_t> spare;
    uint32_t feed = 0;
    double frameRest = 0;

    // The bytes that play: whole blocks only.
    uint32_t Size() const
    {
        auto all = uint32_t(bytes->size());
        return format.nBlockAlign ? all - all % format.nBlockAlign : all;
    }
    bool Is3D() const { return (flags & DSBCAPS_CTRL3D) != 0; }
};

struct DsListenerState
{
    DS3DLISTENER set;
    DS3DLISTENER applied;
};

// The default 3-D records.
DS3DBUFFER DsDefaultBuffer3D();
DS3DLISTENER DsDefaultListener();

class DsBackend
{
public:
    virtual ~DsBackend() = default;
    virtual const char* Name() const = 0;
    // The voice starts from its cursor, or goes on when it already plays.
    virtual void Start(DsVoice& voice) = 0;
    // Stops sounding; the cursor keeps the position reached.
    virtual void Halt(DsVoice& voice) = 0;
    // Volume or applied 3-D settings changed.
    virtual void Apply(DsVoice& voice, const DsListenerState& listener) = 0;
    virtual void ApplyListener(const DsListenerState& listener) = 0;
    // The play cursor as it stands now.
    virtual uint32_t Cursor(DsVoice& voice) = 0;
    // Keeps queues filled and notices voices that ended.
    virtual void Pump(std::vector<DsVoice*>& voices) = 0;
    // Moves time on by that many frames at 44100 Hz; the loopback device
    // writes its mix there (2 x frames samples) when mix is not null.
    virtual void Advance(std::vector<DsVoice*>& voices, uint32_t frames, int16_t* mix) = 0;
    // True when the device needs Advance to move (a loopback device).
    virtual bool NeedsClock() const = 0;
};

std::unique_ptr<DsBackend> DsMakeRecordingBackend();
// Null when OpenAL cannot open that device.
std::unique_ptr<DsBackend> DsMakeOpenAlBackend(bool loopback);
// OpenAL probes its system back ends once, at its first call: the
// environment it reads then, set for a first device of the given kind.
void DsSettleOpenAlEnvironment(bool loopback);

constexpr uint32_t DS_MIX_RATE = 44100;

// The linear gain of a DirectSound volume (hundredths of a decibel).
float DsGainOf(LONG volume);

// Shared by the device object, its buffers and its listener.
class DsDeviceState
{
public:
    DsDeviceState(std::unique_ptr<DsBackend> backend, const DsOptions& options);
    ~DsDeviceState();

    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Steps a stepped clock; real-time devices refuse.
    bool Step(uint32_t milliseconds, std::vector<int16_t>* mix);
    void StartClockThread();

    std::unique_ptr<DsBackend> backend;
    DsOptions options;
    std::vector<DsVoice*> voices;
    DsListenerState listener;
    bool primaryHas3D = false;
    std::vector<std::string> calls;
    double stepRest = 0;

private:
    void ClockThread();

    std::thread m_thread;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_stop = false;
};
