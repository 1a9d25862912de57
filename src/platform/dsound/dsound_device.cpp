// The DirectSound objects: device, primary and secondary buffers, their 3-D
// interfaces and the listener, over the back end the device was made with.
#include "platform/dsound/dsound_internal.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Callers pass apply through ValidApply first, so "now" in the record stands for DS3D_IMMEDIATE
// and not for some unknown value.
const char* ApplyName(DWORD apply)
{
    return apply == DS3D_DEFERRED ? "deferred" : "now";
}

bool ValidApply(DWORD apply)
{
    return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED;
}

// Refuses NaN and both infinities, which would otherwise be stored and handed on to the back end.
bool ValidFloat(float value)
{
    return std::isfinite(value);
}

// PCM 8 or 16 bits, 1 or 2 channels, 100 Hz to 200 kHz, block align and
// average rate consistent.
bool ValidPcm(const WAVEFORMATEX& format)
{
    if (format.wFormatTag != WAVE_FORMAT_PCM)
        return false;
    if (format.nChannels < 1 || format.nChannels > 2)
        return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)
        return false;
    if (format.nSamplesPerSec < 100 || format.nSamplesPerSec > 200000)
        return false;
    // The tests above leave 1 or 2 channels of 8 or 16 bits, so the block align that passes is 1,
    // 2 or 4. It is never zero, and the cursor arithmetic of DsBuffer divides by it.
    return format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

// The 3-D setters of buffers and the listener: the arguments checked, then
// the call noted. False when an argument is invalid.
bool NoteCall(DsDeviceState& state, const char* call, const DSVECTOR& value, bool, DWORD apply)
{
    // The unnamed bool is the range flag of the float overload, present here so that SetParameter
    // can call either overload with the same arguments. A vector has no range of its own, only
    // finite components.
    if (!ValidApply(apply) || !ValidFloat(value.x) || !ValidFloat(value.y) || !ValidFloat(value.z))
        return false;
    state.Note("%s %g %g %g %s", call, value.x, value.y, value.z, ApplyName(apply));
    return true;
}

bool NoteCall(DsDeviceState& state, const char* call, float value, bool inRange, DWORD apply)
{
    // Nothing is noted for a refused call, so the record of these setters holds accepted calls
    // only.
    if (!ValidApply(apply) || !ValidFloat(value) || !inRange)
        return false;
    state.Note("%s %g %s", call, value, ApplyName(apply));
    return true;
}

// The steps of a 3-D setter that stores one value (inRange: a float's own
// rule): under the layer's lock the call is checked and noted, the value
// stored in the parameters, then applied now or left for the commit.
template <class Object, class Parameters, class Value>
HRESULT SetParameter(Object& object, Value Parameters::*field, const char* call, const Value& value, bool inRange,
                     DWORD apply)
{
    // The lock spans check, store and apply, so the clock thread cannot run the back end between
    // the stored value and its effect.
    Guard guard(DsLayerLock());
    if (!NoteCall(object.Device(), call, value, inRange, apply))
        return DSERR_INVALIDPARAM;
    // The member pointer picks the field, which lets one body serve both DS3DBUFFER and
    // DS3DLISTENER. Object has to supply Device, Parameters and Changed.
    object.Parameters().*field = value;
    return object.Changed(apply);
}

// Declared ahead because the two 3-D classes keep a reference to their owner. Those of their
// methods that use it are defined after DsBuffer, where the type is complete.
class DsBuffer;

// Holds no settings itself: it is a member of its DsBuffer, works on that buffer's voice and
// forwards its reference counting there.
class DsBuffer3D final : public IDirectSound3DBuffer
{
public:
    explicit DsBuffer3D(DsBuffer& owner) : m_owner(owner) {}
    HRESULT QueryInterface(const DSIID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetAllParameters(DS3DBUFFER* parameters) override;
    HRESULT GetMode(DWORD* mode) override;
    HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override;
    HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) override;
    HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) override;
    HRESULT SetMaxDistance(float distance, DWORD apply) override;
    HRESULT SetMinDistance(float distance, DWORD apply) override;
    HRESULT SetMode(DWORD mode, DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;
    // What the setters work on: the buffer's device and its parameters as set.
    DsDeviceState& Device();
    DS3DBUFFER& Parameters();
    // Applies the change now or leaves it for the commit.
    HRESULT Changed(DWORD apply);

private:
    DsBuffer& m_owner;
};

// The listener as a face of the primary buffer. Its settings live in the device state, so they
// outlast the buffer it was reached through and are shared by every primary buffer of the device.
class DsListener final : public IDirectSound3DListener
{
public:
    explicit DsListener(DsBuffer& owner) : m_owner(owner) {}
    HRESULT QueryInterface(const DSIID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetAllParameters(DS3DLISTENER* parameters) override;
    HRESULT SetDistanceFactor(float factor, DWORD apply) override;
    HRESULT SetDopplerFactor(float factor, DWORD apply) override;
    HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                           DWORD apply) override;
    HRESULT SetPosition(float x, float y, float z, DWORD apply) override;
    HRESULT SetRolloffFactor(float factor, DWORD apply) override;
    HRESULT SetVelocity(float x, float y, float z, DWORD apply) override;
    HRESULT CommitDeferredSettings() override;
    // What the setters work on: the device and the listener's parameters as set.
    DsDeviceState& Device();
    DS3DLISTENER& Parameters();
    // Applies the change now (to the listener and every 3-D buffer) or leaves
    // it for the commit.
    HRESULT Changed(DWORD apply);

private:
    // Gives both sets of listener values: "set" is what the setters wrote last, "applied" is what
    // the back end was given.
    DsListenerState& State();
    DsBuffer& m_owner;
};

// Serves as both primary and secondary buffer, told apart by m_primary. A secondary buffer
// registers its voice with the device state and is played by the back end; a primary one carries a
// format and a volume and gives access to the listener.
class DsBuffer final : public IDirectSoundBuffer
{
public:
    // The two 3-D members only store the reference to this object here, so it does not matter that
    // the buffer is still being built.
    DsBuffer(std::shared_ptr<DsDeviceState> state, bool primary, DWORD flags)
        : m_state(std::move(state)), m_primary(primary), m_3d(*this), m_listener(*this)
    {
        m_voice.flags = flags;
        m_voice.set = DsDefaultBuffer3D();
        // Both copies start out equal, so a first apply before any 3-D setter already works with
        // the defaults.
        m_voice.applied = m_voice.set;
    }

    HRESULT QueryInterface(const DSIID& iid, void** out) override
    {
        Guard guard(DsLayerLock());
        if (!out)
            return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (iid == IID_IDirectSoundBuffer)
        {
            AddRef();
            *out = static_cast<IDirectSoundBuffer*>(this);
            return DS_OK;
        }
        // The 3-D buffer interface exists only on secondary buffers and the listener only on
        // primary ones, each only with DSBCAPS_CTRL3D. Other combinations end in DSERR_NOINTERFACE
        // with *out null.
        if (iid == IID_IDirectSound3DBuffer && !m_primary && m_voice.Is3D())
        {
            AddRef();
            *out = static_cast<IDirectSound3DBuffer*>(&m_3d);
            return DS_OK;
        }
        if (iid == IID_IDirectSound3DListener && m_primary && m_voice.Is3D())
        {
            AddRef();
            *out = static_cast<IDirectSound3DListener*>(&m_listener);
            return DS_OK;
        }
        return DSERR_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        // The atomic decrement needs no lock: a single caller sees the count reach zero, and only
        // that one goes on to tear the buffer down.
        uint32_t left = --m_refs;
        if (left != 0)
            return left;
        // A second reference holds the device state past the delete below. If this buffer had the
        // last one, the state's destructor would join the clock thread while this thread holds the
        // lock which that thread waits for, and neither could go on.
        std::shared_ptr<DsDeviceState> keep = m_state;
        {
            Guard guard(DsLayerLock());
            if (!m_primary)
            {
                // The back end must let go of the voice before its memory disappears. A voice that
                // is not playing may still have a source, hence the second test.
                if (m_voice.playing || m_voice.source)
                    keep->backend->Halt(m_voice);
                auto& voices = keep->voices;
                for (size_t i = 0; i < voices.size(); ++i)
                    if (voices[i] == &m_voice)
                    {
                        // The list holds raw pointers into the buffers, so an entry left behind
                        // would dangle at the next Pump or Advance. A voice is entered once, so
                        // the search can stop here.
                        voices.erase(voices.begin() + long(i));
                        break;
                    }
            }
            // Still under the lock, so that no other thread is working with the voice while it
            // goes.
            delete this;
        }
        // The device state may go now, outside the lock its clock thread takes.
        keep.reset();
        return 0;
    }

    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override
    {
        Guard guard(DsLayerLock());
        if (m_primary)
            return DSERR_INVALIDCALL;
        // Lets the back end bring the voices up to date before the playing flag and the cursor are
        // read.
        m_state->backend->Pump(m_state->voices);
        // While the sound plays, the back end knows the position; otherwise the stored cursor is
        // the answer.
        uint32_t play = m_voice.playing ? m_state->backend->Cursor(m_voice) : m_voice.cursor;
        if (playCursor)
            *playCursor = play;
        // The lead is 10 ms, cut to whole frames: 22050 Hz 16-bit mono has 44100 bytes a second,
        // so 441 bytes become 440. The sum is taken in 64 bits and wrapped: play 900 in a
        // 1000-byte buffer gives (900 + 440) % 1000 = 340. A stopped buffer has no lead.
        if (writeCursor)
        {
            // Writing is safe a few milliseconds ahead of the play cursor.
            uint32_t ahead = m_voice.playing ? m_voice.format.nAvgBytesPerSec / 100 / m_voice.format.nBlockAlign *
                                                   m_voice.format.nBlockAlign
                                             : 0;
            uint32_t size = m_voice.Size();
            *writeCursor = size ? uint32_t((uint64_t(play) + ahead) % size) : 0;
        }
        return DS_OK;
    }
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override
    {
        Guard guard(DsLayerLock());
        // 18 is the sum of the record's fields, 2 + 2 + 4 + 4 + 2 + 2 + 2. Passing a null format
        // with sizeWritten is the way to ask for the size alone.
        if (sizeWritten)
            *sizeWritten = 18;
        if (!format)
            return sizeWritten ? DS_OK : DSERR_INVALIDPARAM;
        if (sizeAllocated < 18)
            return DSERR_INVALIDPARAM;
        *format = m_voice.format;
        return DS_OK;
    }
    HRESULT GetVolume(LONG* volume) override
    {
        Guard guard(DsLayerLock());
        if (!volume)
            return DSERR_INVALIDPARAM;
        if (!(m_voice.flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        *volume = m_voice.volume;
        return DS_OK;
    }
    HRESULT GetStatus(DWORD* status) override
    {
        Guard guard(DsLayerLock());
        if (!status)
            return DSERR_INVALIDPARAM;
        // The primary buffer counts as playing and looping at all times, whatever Play and Stop
        // were called with.
        if (m_primary)
        {
            *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
            return DS_OK;
        }
        m_state->backend->Pump(m_state->voices);
        DWORD value = DSBSTATUS_LOCSOFTWARE;
        if (m_voice.playing)
            value |= DSBSTATUS_PLAYING | (m_voice.looping ? DSBSTATUS_LOOPING : 0);
        // The lost bit is added independently of the others, so a caller can find out that Restore
        // is needed without trying a Lock.
        if (m_voice.lost)
            value |= DSBSTATUS_BUFFERLOST;
        *status = value;
        return DS_OK;
    }
    HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                 DWORD flags) override
    {
        Guard guard(DsLayerLock());
        // Primary samples cannot be reached at any cooperative level.
        if (m_primary)
            return DSERR_PRIOLEVELNEEDED;
        if (!audio1 || !bytes1)
            return DSERR_INVALIDPARAM;
        if (m_voice.lost)
            return DSERR_BUFFERLOST;
        auto size = uint32_t(m_voice.bytes->size());
        if (flags & DSBLOCK_FROMWRITECURSOR)
        {
            // Despite its name this variable receives the write cursor, the second result. The
            // nested call takes the layer's lock again, which works because the mutex is
            // recursive.
            DWORD play = 0;
            GetCurrentPosition(nullptr, &play);
            offset = play;
        }
        if (flags & DSBLOCK_ENTIREBUFFER)
            bytes = size;
        // Runs after the flags have replaced offset and bytes, so it covers those values too. An
        // offset at the very end is refused, as it would give an empty first span.
        if (offset >= size || bytes == 0 || bytes > size)
            return DSERR_INVALIDPARAM;
        uint8_t* data = m_voice.bytes->data();
        // The first span stops at the buffer's end and the rest goes into the second. In 1000
        // bytes, offset 900 with 300 bytes gives 100 bytes at 900 and 200 at the start.
        DWORD first = bytes < size - offset ? bytes : size - offset;
        *audio1 = data + offset;
        *bytes1 = first;
        if (audio2)
            *audio2 = first < bytes ? data : nullptr;
        // A caller that passes no bytes2 can lock only a range that does not wrap. Otherwise the
        // call fails, even though the first span has been filled in already.
        if (bytes2)
            *bytes2 = bytes - first;
        else if (first < bytes)
            return DSERR_INVALIDPARAM;
        m_state->Note("buffer.Lock %u %u", unsigned(offset), unsigned(bytes));
        return DS_OK;
    }
    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        Guard guard(DsLayerLock());
        // Noted before the tests below, so the record also shows attempts on a lost buffer.
        m_state->Note("buffer.Play%s", (flags & DSBPLAY_LOOPING) ? " loop" : "");
        if (m_primary)
            return DS_OK;
        if (m_voice.lost)
            return DSERR_BUFFERLOST;
        m_voice.looping = (flags & DSBPLAY_LOOPING) != 0;
        m_voice.playing = true;
        // The flags are set first because the voice is all that Start is given to work from.
        // Playback goes on from the stored cursor; Play does not rewind.
        m_state->backend->Start(m_voice);
        return DS_OK;
    }
    HRESULT SetCurrentPosition(DWORD position) override
    {
        Guard guard(DsLayerLock());
        if (m_primary)
            return DSERR_INVALIDCALL;
        // The position must lie inside the buffer. Its exact end is refused rather than wrapped to
        // 0.
        if (position >= m_voice.bytes->size())
            return DSERR_INVALIDPARAM;
        m_state->Note("buffer.SetCurrentPosition %u", unsigned(position));
        // Cut down to the start of a frame, so that channels and sample bytes stay in step: with a
        // block align of 4, position 1003 becomes 1000. The record above keeps the number as
        // asked.
        position -= position % m_voice.format.nBlockAlign;
        bool wasPlaying = m_voice.playing;
        // A playing sound is halted, moved and started again, with the cursor stored in between.
        // wasPlaying is remembered beforehand, so the decision to restart does not depend on what
        // Halt does to the voice.
        if (wasPlaying)
            m_state->backend->Halt(m_voice);
        m_voice.cursor = position;
        if (wasPlaying)
            m_state->backend->Start(m_voice);
        return DS_OK;
    }
    HRESULT SetFormat(const WAVEFORMATEX* format) override
    {
        Guard guard(DsLayerLock());
        if (!m_primary)
            return DSERR_INVALIDCALL;
        // A null format and an unusable one get the same answer, and the old format stays in
        // place.
        if (!format || !ValidPcm(*format))
            return DSERR_BADFORMAT;
        m_state->Note("primary.SetFormat %u %u %u", unsigned(format->nChannels), unsigned(format->nSamplesPerSec),
                      unsigned(format->wBitsPerSample));
        // Copied, so the caller's record need not outlive the call. GetFormat returns this value.
        m_voice.format = *format;
        return DS_OK;
    }
    HRESULT SetVolume(LONG volume) override
    {
        Guard guard(DsLayerLock());
        // Tested ahead of the range, so a buffer without volume control gives this answer for any
        // number.
        if (!(m_voice.flags & DSBCAPS_CTRLVOLUME))
            return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        m_state->Note("buffer.SetVolume %d", int(volume));
        m_voice.volume = volume;
        // The primary buffer is not among the back end's voices, so its volume is just stored.
        if (!m_primary)
            m_state->backend->Apply(m_voice, m_state->listener);
        return DS_OK;
    }
    HRESULT Stop() override
    {
        Guard guard(DsLayerLock());
        m_state->Note("buffer.Stop");
        if (m_primary)
            return DS_OK;
        // Halt comes before the flag is cleared, so the back end still sees the voice as it was
        // playing. Stopping a stopped buffer succeeds and changes nothing.
        if (m_voice.playing)
            m_state->backend->Halt(m_voice);
        m_voice.playing = false;
        return DS_OK;
    }
    HRESULT Unlock(void* audio1, DWORD, void*, DWORD) override
    {
        Guard guard(DsLayerLock());
        // Lock hands out the buffer's own memory, so there is nothing to copy back; a null first
        // span is all that is refused.
        if (m_primary || !audio1)
            return DSERR_INVALIDPARAM;
        return DS_OK;
    }
    HRESULT Restore() override
    {
        Guard guard(DsLayerLock());
        m_state->Note("buffer.Restore");
        // A reference to the device's own copy of the options, so the countdown carries over from
        // call to call and is shared by all its buffers. With restoreFailures at 2, two calls fail
        // and the third succeeds.
        DsFaults& faults = m_state->options.faults;
        if (faults.restoreFailures > 0)
        {
            --faults.restoreFailures;
            return faults.restoreFailure;
        }
        // Only the mark is cleared: the bytes are left as they are and playback does not resume
        // until Play.
        m_voice.lost = false;
        return DS_OK;
    }

    // Secondary buffers: sizes and format are checked by the device.
    void SetupSecondary(const WAVEFORMATEX& format, std::shared_ptr<std::vector<uint8_t>> bytes)
    {
        m_voice.format = format;
        // The bytes may be shared with the buffer this one was duplicated from; the last owner
        // frees them.
        m_voice.bytes = std::move(bytes);
        // From here on the clock thread can reach the voice, so this comes last, after format and
        // bytes are in place. The callers hold the layer's lock.
        m_state->voices.push_back(&m_voice);
    }
    // A primary buffer gets a few bytes of its own and is not entered in the voice list.
    void SetupPrimary() { m_voice.bytes = std::make_shared<std::vector<uint8_t>>(DSBSIZE_MIN); }

    DsVoice& Voice() { return m_voice; }
    DsDeviceState& State() { return *m_state; }
    bool IsPrimary() const { return m_primary; }

private:
    // Private, so a buffer can neither live on the stack nor be deleted from outside; Release is
    // the one way out.
    ~DsBuffer() override = default;

    // Shared with the device and its other buffers, so a buffer goes on working after the device
    // object has been released.
    std::shared_ptr<DsDeviceState> m_state;
    bool m_primary;
    // The first reference belongs to the caller of CreateSoundBuffer or DuplicateSoundBuffer.
    std::atomic<uint32_t> m_refs{1};
    DsVoice m_voice;
    DsBuffer3D m_3d;
    DsListener m_listener;
};

// DsBuffer3D

HRESULT DsBuffer3D::QueryInterface(const DSIID& iid, void** out)
{
    // The owner answers for all its interfaces, so the buffer can also be reached back from its
    // 3-D interface.
    return m_owner.QueryInterface(iid, out);
}
uint32_t DsBuffer3D::AddRef()
{
    return m_owner.AddRef();
}
uint32_t DsBuffer3D::Release()
{
    return m_owner.Release();
}

DsDeviceState& DsBuffer3D::Device()
{
    return m_owner.State();
}

DS3DBUFFER& DsBuffer3D::Parameters()
{
    return m_owner.Voice().set;
}

// Callers hold the layer's lock and have already written to "set". A deferred change leaves
// "applied" alone, so until the commit the back end keeps working with the old values.
HRESULT DsBuffer3D::Changed(DWORD apply)
{
    DsVoice& voice = m_owner.Voice();
    if (apply == DS3D_DEFERRED)
    {
        voice.pending = true;
        return DS_OK;
    }
    // The whole record is copied, so an immediate change also brings in earlier deferred changes
    // of this buffer. A deferred SetPosition followed by an immediate SetVelocity applies both.
    voice.applied = voice.set;
    voice.pending = false;
    m_owner.State().backend->Apply(voice, m_owner.State().listener);
    return DS_OK;
}

HRESULT DsBuffer3D::GetAllParameters(DS3DBUFFER* parameters)
{
    Guard guard(DsLayerLock());
    // The caller's dwSize is checked before anything is written. What comes back are the values as
    // set, including deferred ones that are not applied yet.
    if (!parameters || parameters->dwSize != sizeof(DS3DBUFFER))
        return DSERR_INVALIDPARAM;
    *parameters = m_owner.Voice().set;
    return DS_OK;
}

HRESULT DsBuffer3D::GetMode(DWORD* mode)
{
    Guard guard(DsLayerLock());
    if (!mode)
        return DSERR_INVALIDPARAM;
    *mode = m_owner.Voice().set.dwMode;
    return DS_OK;
}

HRESULT DsBuffer3D::SetConeAngles(DWORD inside, DWORD outside, DWORD apply)
{
    Guard guard(DsLayerLock());
    // Whole degrees with the inside cone no wider than the outside one: 90 and 180 pass, 180 and
    // 90 do not. The angles are unsigned, so a negative number arrives as a huge one and is
    // refused.
    if (!ValidApply(apply) || inside > 360 || outside > 360 || inside > outside)
        return DSERR_INVALIDPARAM;
    m_owner.State().Note("3d.SetConeAngles %u %u %s", unsigned(inside), unsigned(outside), ApplyName(apply));
    // Both angles are stored before the one Changed call, so the back end never sees a new inside
    // angle with an old outside one.
    m_owner.Voice().set.dwInsideConeAngle = inside;
    m_owner.Voice().set.dwOutsideConeAngle = outside;
    return Changed(apply);
}

HRESULT DsBuffer3D::SetConeOrientation(float x, float y, float z, DWORD apply)
{
    return SetParameter(*this, &DS3DBUFFER::vConeOrientation, "3d.SetConeOrientation", DSVECTOR{x, y, z}, true, apply);
}

HRESULT DsBuffer3D::SetConeOutsideVolume(LONG volume, DWORD apply)
{
    Guard guard(DsLayerLock());
    // The same range as a buffer's own volume, in hundredths of a decibel.
    if (!ValidApply(apply) || volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
        return DSERR_INVALIDPARAM;
    m_owner.State().Note("3d.SetConeOutsideVolume %d %s", int(volume), ApplyName(apply));
    m_owner.Voice().set.lConeOutsideVolume = volume;
    return Changed(apply);
}

HRESULT DsBuffer3D::SetMaxDistance(float distance, DWORD apply)
{
    // Zero and negative distances are refused, and the stored distance then stays as it was.
    return SetParameter(*this, &DS3DBUFFER::flMaxDistance, "3d.SetMaxDistance", distance, distance > 0, apply);
}

HRESULT DsBuffer3D::SetMinDistance(float distance, DWORD apply)
{
    return SetParameter(*this, &DS3DBUFFER::flMinDistance, "3d.SetMinDistance", distance, distance > 0, apply);
}

HRESULT DsBuffer3D::SetMode(DWORD mode, DWORD apply)
{
    Guard guard(DsLayerLock());
    // The modes are the consecutive values 0 to 2, so one upper bound covers them.
    if (!ValidApply(apply) || mode > DS3DMODE_DISABLE)
        return DSERR_INVALIDPARAM;
    m_owner.State().Note("3d.SetMode %u %s", unsigned(mode), ApplyName(apply));
    m_owner.Voice().set.dwMode = mode;
    return Changed(apply);
}

HRESULT DsBuffer3D::SetPosition(float x, float y, float z, DWORD apply)
{
    return SetParameter(*this, &DS3DBUFFER::vPosition, "3d.SetPosition", DSVECTOR{x, y, z}, true, apply);
}

HRESULT DsBuffer3D::SetVelocity(float x, float y, float z, DWORD apply)
{
    return SetParameter(*this, &DS3DBUFFER::vVelocity, "3d.SetVelocity", DSVECTOR{x, y, z}, true, apply);
}

// DsListener

HRESULT DsListener::QueryInterface(const DSIID& iid, void** out)
{
    return m_owner.QueryInterface(iid, out);
}
uint32_t DsListener::AddRef()
{
    return m_owner.AddRef();
}
uint32_t DsListener::Release()
{
    return m_owner.Release();
}

DsListenerState& DsListener::State()
{
    return m_owner.State().listener;
}

DsDeviceState& DsListener::Device()
{
    return m_owner.State();
}

DS3DLISTENER& DsListener::Parameters()
{
    return State().set;
}

// Deferred listener changes need no pending mark, because the commit copies the listener's
// settings in any case.
HRESULT DsListener::Changed(DWORD apply)
{
    if (apply == DS3D_DEFERRED)
        return DS_OK;
    DsDeviceState& device = m_owner.State();
    device.listener.applied = device.listener.set;
    device.backend->ApplyListener(device.listener);
    // What a 3-D voice sounds like depends on the listener, so each is applied again. Their own
    // deferred settings stay waiting, as voice->applied is not touched here.
    for (DsVoice* voice : device.voices)
        if (voice->Is3D())
            device.backend->Apply(*voice, device.listener);
    return DS_OK;
}

HRESULT DsListener::GetAllParameters(DS3DLISTENER* parameters)
{
    Guard guard(DsLayerLock());
    if (!parameters || parameters->dwSize != sizeof(DS3DLISTENER))
        return DSERR_INVALIDPARAM;
    *parameters = State().set;
    return DS_OK;
}

HRESULT DsListener::SetDistanceFactor(float factor, DWORD apply)
{
    return SetParameter(*this, &DS3DLISTENER::flDistanceFactor, "listener.SetDistanceFactor", factor,
                        factor > 0, apply);
}

HRESULT DsListener::SetDopplerFactor(float factor, DWORD apply)
{
    // Both ends are allowed: 0 and 10 pass, 10.5 and -1 are refused. The rolloff factor keeps the
    // same range.
    return SetParameter(*this, &DS3DLISTENER::flDopplerFactor, "listener.SetDopplerFactor", factor,
                        factor >= 0 && factor <= 10, apply);
}

HRESULT DsListener::SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                   DWORD apply)
{
    Guard guard(DsLayerLock());
    // All six numbers are checked before either vector is stored, so a bad one leaves the old
    // orientation whole.
    for (float value : {frontX, frontY, frontZ, topX, topY, topZ})
        if (!ValidFloat(value))
            return DSERR_INVALIDPARAM;
    if (!ValidApply(apply))
        return DSERR_INVALIDPARAM;
    m_owner.State().Note("listener.SetOrientation %g %g %g %g %g %g %s", frontX, frontY, frontZ, topX, topY, topZ,
                         ApplyName(apply));
    // Front and top are stored together ahead of a single Changed, so the back end does not get a
    // new front with an old top.
    State().set.vOrientFront = {frontX, frontY, frontZ};
    State().set.vOrientTop = {topX, topY, topZ};
    return Changed(apply);
}

HRESULT DsListener::SetPosition(float x, float y, float z, DWORD apply)
{
    return SetParameter(*this, &DS3DLISTENER::vPosition, "listener.SetPosition", DSVECTOR{x, y, z}, true, apply);
}

HRESULT DsListener::SetRolloffFactor(float factor, DWORD apply)
{
    return SetParameter(*this, &DS3DLISTENER::flRolloffFactor, "listener.SetRolloffFactor", factor,
                        factor >= 0 && factor <= 10, apply);
}

HRESULT DsListener::SetVelocity(float x, float y, float z, DWORD apply)
{
    return SetParameter(*this, &DS3DLISTENER::vVelocity, "listener.SetVelocity", DSVECTOR{x, y, z}, true, apply);
}

HRESULT DsListener::CommitDeferredSettings()
{
    Guard guard(DsLayerLock());
    DsDeviceState& device = m_owner.State();
    device.Note("listener.CommitDeferredSettings");
    // The listener goes first, so that the voices applied below already meet its new values.
    device.listener.applied = device.listener.set;
    device.backend->ApplyListener(device.listener);
    for (DsVoice* voice : device.voices)
    {
        if (!voice->Is3D())
            continue;
        // Unlike Changed, this takes over each voice's own settings as well. It does so for voices
        // without a pending mark too, for which the copy changes nothing.
        voice->applied = voice->set;
        voice->pending = false;
        device.backend->Apply(*voice, device.listener);
    }
    return DS_OK;
}

// The device.

class DsDevice final : public IDirectSound8
{
public:
    explicit DsDevice(std::shared_ptr<DsDeviceState> state) : m_state(std::move(state)) {}

    HRESULT QueryInterface(const DSIID&, void** out) override
    {
        // The device offers no further interfaces, so every request fails, with a given out
        // pointer set to null.
        if (out)
            *out = nullptr;
        return DSERR_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        uint32_t left = --m_refs;
        if (left != 0)
            return left;
        // Moved out first, so the state outlives the delete and goes without the layer's lock
        // being held; its destructor joins a thread that takes that lock. Buffers still alive hold
        // the state themselves, so it may also stay.
        std::shared_ptr<DsDeviceState> keep = std::move(m_state);
        delete this;
        keep.reset();
        return 0;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, void* outer) override
    {
        Guard guard(DsLayerLock());
        // Fails before *buffer is cleared. The later failures all leave it null.
        if (!buffer || !description || description->dwSize != DSBUFFERDESC_SIZE)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer)
            return DSERR_NOAGGREGATION;
        DWORD flags = description->dwFlags;
        // Noted before the checks that follow, so refused requests show up in the record too.
        m_state->Note("device.CreateSoundBuffer flags 0x%x bytes %u", unsigned(flags),
                      unsigned(description->dwBufferBytes));
        if (flags & DSBCAPS_PRIMARYBUFFER)
            return CreatePrimary(*description, buffer);
        // A secondary buffer needs a successful SetCooperativeLevel first; CreatePrimary makes the
        // same test.
        if (!m_cooperative)
            return DSERR_UNINITIALIZED;
        if (!description->lpwfxFormat || !ValidPcm(*description->lpwfxFormat))
            return DSERR_BADFORMAT;
        const WAVEFORMATEX& format = *description->lpwfxFormat;
        // A 3-D sound comes from one point, so it has to be mono.
        if ((flags & DSBCAPS_CTRL3D) && format.nChannels != 1)
            return DSERR_INVALIDPARAM;
        if ((flags & DSBCAPS_MUTE3DATMAXDISTANCE) && !(flags & DSBCAPS_CTRL3D))
            return DSERR_INVALIDPARAM;
        DWORD bytes = description->dwBufferBytes;
        if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        auto data = std::make_shared<std::vector<uint8_t>>();
        try
        {
            // Fills the buffer with silence: 8-bit PCM is unsigned with its middle at 0x80, 16-bit
            // PCM is signed with its middle at 0. The size can reach 268435455 bytes, so running
            // out of memory is answered with a result instead of an exception.
            data->assign(bytes, format.wBitsPerSample == 8 ? 0x80 : 0);
        }
        catch (const std::bad_alloc&)
        {
            return DSERR_OUTOFMEMORY;
        }
        auto* created = new DsBuffer(m_state, false, flags);
        created->SetupSecondary(format, std::move(data));
        *buffer = created;
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) override
    {
        Guard guard(DsLayerLock());
        if (!duplicate)
            return DSERR_INVALIDPARAM;
        *duplicate = nullptr;
        auto* source = dynamic_cast<DsBuffer*>(original);
        // A null or foreign pointer fails the cast, and a buffer of another device is refused
        // because its voice belongs to a different back end.
        if (!source || source->IsPrimary() || &source->State() != m_state.get())
            return DSERR_INVALIDPARAM;
        m_state->Note("device.DuplicateSoundBuffer");
        const DsVoice& from = source->Voice();
        auto* created = new DsBuffer(m_state, false, from.flags);
        // Passes on the shared pointer, not a copy of the bytes, so data written through a Lock of
        // either buffer is there for both. Cursor and play state start fresh in the new voice.
        created->SetupSecondary(from.format, from.bytes);
        created->Voice().volume = from.volume;
        created->Voice().set = from.set;
        created->Voice().applied = from.applied;
        *duplicate = created;
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(void*, DWORD level) override
    {
        Guard guard(DsLayerLock());
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        m_state->Note("device.SetCooperativeLevel %u", unsigned(level));
        // The injected failure leaves m_cooperative as it was, so after a failed first call no
        // buffer can be made.
        if (m_state->options.faults.failCooperativeLevel)
            return DSERR_ALLOCATED;
        m_cooperative = true;
        return DS_OK;
    }

    DsDeviceState& State() { return *m_state; }

private:
    ~DsDevice() override = default;

    HRESULT CreatePrimary(const DSBUFFERDESC& description, IDirectSoundBuffer** buffer)
    {
        const DsFaults& faults = m_state->options.faults;
        if (!m_cooperative)
            return DSERR_UNINITIALIZED;
        // A primary buffer takes no size or format at creation; its format is set later with
        // SetFormat.
        if (description.dwBufferBytes != 0 || description.lpwfxFormat)
            return DSERR_INVALIDPARAM;
        if (faults.failPrimary || ((description.dwFlags & DSBCAPS_CTRL3D) && faults.failPrimary3D))
            return DSERR_CONTROLUNAVAIL;
        // Volume control is added whatever the caller asked for, so SetVolume and GetVolume work
        // on any primary buffer.
        auto* created = new DsBuffer(m_state, true, description.dwFlags | DSBCAPS_CTRLVOLUME);
        created->SetupPrimary();
        m_state->primaryHas3D = (description.dwFlags & DSBCAPS_CTRL3D) != 0;
        *buffer = created;
        return DS_OK;
    }

    std::shared_ptr<DsDeviceState> m_state;
    std::atomic<uint32_t> m_refs{1};
    bool m_cooperative = false;
};

// Null for a null pointer and for a device of some other class, which lets the helper functions
// below answer such pointers quietly.
DsDevice* LayerDevice(IDirectSound8* device)
{
    return device ? dynamic_cast<DsDevice*>(device) : nullptr;
}

bool HasDisplay()
{
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as missing.
    return (x && *x) || (wayland && *wayland);
}

} // namespace

std::recursive_mutex& DsLayerLock()
{
    // One lock for all devices, built on first use. It has to be recursive: Lock calls
    // GetCurrentPosition, and both take it.
    static std::recursive_mutex s_lock;
    return s_lock;
}

DsOptions& DsNextDeviceOptions()
{
    static DsOptions s_options;
    return s_options;
}

DS3DBUFFER DsDefaultBuffer3D()
{
    DS3DBUFFER record;
    record.dwSize = sizeof(DS3DBUFFER);
    record.dwInsideConeAngle = DS3D_DEFAULTCONEANGLE;
    record.dwOutsideConeAngle = DS3D_DEFAULTCONEANGLE;
    // The cone points along positive z, which is forward in left-handed coordinates, like the
    // listener's default front.
    record.vConeOrientation = {0, 0, 1};
    record.lConeOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    record.flMinDistance = DS3D_DEFAULTMINDISTANCE;
    record.flMaxDistance = DS3D_DEFAULTMAXDISTANCE;
    record.dwMode = DS3DMODE_NORMAL;
    return record;
}

DS3DLISTENER DsDefaultListener()
{
    DS3DLISTENER record;
    record.dwSize = sizeof(DS3DLISTENER);
    record.vOrientFront = {0, 0, 1};
    record.vOrientTop = {0, 1, 0};
    record.flDistanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    record.flRolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    record.flDopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
    return record;
}

float DsGainOf(LONG volume)
{
    if (volume <= DSBVOLUME_MIN)
        return 0.0f;
    // Hundredths of a decibel to a linear factor, with 2000 units for each power of ten: 0 gives
    // 1, -600 about 0.5, -2000 gives 0.1. The lowest volume would come out as 0.00001, so it is
    // made true silence above.
    return float(std::pow(10.0, double(volume) / 2000.0));
}

DsDeviceState::DsDeviceState(std::unique_ptr<DsBackend> backendIn, const DsOptions& optionsIn)
    : backend(std::move(backendIn)), options(optionsIn)
{
    listener.set = DsDefaultListener();
    listener.applied = listener.set;
    // Uses the member, as the parameter is empty after the move. The back end thus has listener
    // values before the first voice plays.
    backend->ApplyListener(listener);
}

DsDeviceState::~DsDeviceState()
{
    // A stepped device never started a thread, so there is nothing to stop.
    if (m_thread.joinable())
    {
        {
            std::lock_guard<std::mutex> lock(m_wakeLock);
            // Set under the wake lock, so the change cannot slip in between the thread's test of
            // m_stop and its wait.
            m_stop = true;
        }
        m_wake.notify_all();
        // Joined before the layer's lock is taken below, because the thread needs that lock to
        // finish its last round. Whoever drops the last reference must not hold it either.
        m_thread.join();
    }
    Guard guard(DsLayerLock());
    backend.reset();
}

void DsDeviceState::Note(const char* format, ...)
{
    // Left early when nothing is recorded, so an ordinary device does not pay for formatting.
    if (!options.recordCalls)
        return;
    char line[256];
    va_list args;
    va_start(args, format);
    // A line longer than 255 characters is cut, not overrun. Callers hold the layer's lock, which
    // guards the list of calls.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    calls.emplace_back(line);
}

bool DsDeviceState::Step(uint32_t milliseconds, std::vector<int16_t>* mix)
{
    if (!options.steppedClock)
        return false;
    // At 44100 Hz, 5 ms are 220.5 frames: this step moves 220 and keeps 0.5, the next one reaches
    // 221. Without the carried rest, many short steps would fall behind one long step.
    double exact = double(milliseconds) * DS_MIX_RATE / 1000.0 + stepRest;
    auto frames = uint32_t(exact);
    stepRest = exact - frames;
    // In slices, so a long step does not need a long mix buffer.
    constexpr uint32_t kSlice = 4096;
    std::vector<int16_t> scratch;
    while (frames > 0)
    {
        uint32_t n = frames < kSlice ? frames : kSlice;
        int16_t* out = nullptr;
        if (mix)
        {
            size_t at = mix->size();
            // Two samples a frame, left and right. The pointer is taken after the resize, which
            // may move the vector's memory, and is valid for this slice only.
            mix->resize(at + 2 * size_t(n));
            out = mix->data() + at;
        }
        backend->Advance(voices, n, out);
        frames -= n;
    }
    return true;
}

void DsDeviceState::StartClockThread()
{
    m_thread = std::thread([this] { ClockThread(); });
}

void DsDeviceState::ClockThread()
{
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    double rest = 0;
    // Held except while waiting, so the destructor can set m_stop only between rounds. The order
    // is wake lock first, then the layer's lock.
    std::unique_lock<std::mutex> wait(m_wakeLock);
    while (!m_stop)
    {
        // An early wake-up does no harm, since the frames are counted from the clock and not from
        // the 5 ms asked for.
        m_wake.wait_for(wait, std::chrono::milliseconds(5));
        if (m_stop)
            break;
        auto now = Clock::now();
        double exact = std::chrono::duration<double>(now - last).count() * DS_MIX_RATE + rest;
        // Moved on before the limit below, so time beyond it is dropped and not made up in later
        // rounds.
        last = now;
        // A stalled process does not make up more than 100 ms.
        if (exact > DS_MIX_RATE / 10)
            exact = DS_MIX_RATE / 10;
        auto frames = uint32_t(exact);
        rest = exact - frames;
        Guard guard(DsLayerLock());
        // A back end that needs a clock is driven by the elapsed frames; one that keeps its own
        // time is only looked after.
        if (backend->NeedsClock())
            backend->Advance(voices, frames, nullptr);
        else
            backend->Pump(voices);
    }
}

bool operator==(const DSIID& a, const DSIID& b)
{
    // The eight bytes of data4 are compared as a block; a match in data1 alone would not be
    // enough.
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

// The three interface ids differ only in the last digits of data1. The extern declarations in the
// header make these constants visible to other sources.
const DSIID IID_IDirectSound3DBuffer = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const DSIID IID_IDirectSound3DListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const DSIID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const DSIID DS3DALG_NO_VIRTUALIZATION = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};

void DsSettleEnvironment()
{
    Guard guard(DsLayerLock());
    // Follows the choice DsCreateDevice will make from the same options, so the two switches must
    // be kept in step.
    switch (DsNextDeviceOptions().backend)
    {
    case DsBackendKind::Card:
        DsSettleOpenAlEnvironment(false);
        break;
    case DsBackendKind::Loopback:
        DsSettleOpenAlEnvironment(true);
        break;
    case DsBackendKind::Automatic:
        // With a display a card is tried first, so the loopback settings are made only without
        // one.
        DsSettleOpenAlEnvironment(!HasDisplay());
        break;
    case DsBackendKind::Recording:
        break;
    }
}

HRESULT DirectSoundCreate8(const DSIID* device, IDirectSound8** out, void* outer)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    // Only the default device exists here, asked for by a null pointer or the null GUID.
    if (device && !(*device == DSIID()))
        return DSERR_NODRIVER;
    // The options go by value, so the device counts down its own copy of the faults and the next
    // device starts with the full counts.
    return DsCreateDevice(DsNextDeviceOptions(), out);
}

HRESULT DsCreateDevice(DsOptions options, IDirectSound8** out)
{
    if (!out)
        return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (options.faults.failCreate)
        return DSERR_NODRIVER;
    Guard guard(DsLayerLock());
    std::unique_ptr<DsBackend> backend;
    switch (options.backend)
    {
    case DsBackendKind::Recording:
        backend = DsMakeRecordingBackend();
        break;
    case DsBackendKind::Card:
        backend = DsMakeOpenAlBackend(false);
        break;
    case DsBackendKind::Loopback:
        backend = DsMakeOpenAlBackend(true);
        break;
    case DsBackendKind::Automatic:
        if (HasDisplay())
            backend = DsMakeOpenAlBackend(false);
        // Reached both without a display and when the card gave no back end, so the loopback
        // device is the last resort in either case.
        if (!backend)
            backend = DsMakeOpenAlBackend(true);
        // Stepping needs a back end that waits for its clock.
        options.steppedClock = false;
        break;
    }
    if (!backend)
        return DSERR_NODRIVER;
    // The recording back end moves by DsStep alone, whatever the caller chose, and a card keeps
    // its own time. Both settings must be final before the state below copies the options, as Step
    // reads them from there.
    if (options.backend == DsBackendKind::Recording)
        options.steppedClock = true;
    if (options.backend == DsBackendKind::Card)
        options.steppedClock = false;
    bool realTime = !options.steppedClock;
    auto state = std::make_shared<DsDeviceState>(std::move(backend), options);
    // The thread's first round waits for the layer's lock, which this function holds until the
    // device is complete.
    if (realTime)
        state->StartClockThread();
    *out = new DsDevice(std::move(state));
    return DS_OK;
}

const char* DsBackendName(IDirectSound8* device)
{
    DsDevice* layer = LayerDevice(device);
    return layer ? layer->State().backend->Name() : nullptr;
}

bool DsStep(IDirectSound8* device, uint32_t milliseconds, std::vector<int16_t>* mix)
{
    Guard guard(DsLayerLock());
    DsDevice* layer = LayerDevice(device);
    // A null or foreign device gives false without a step; so does a device in real time, through
    // Step itself.
    return layer && layer->State().Step(milliseconds, mix);
}

std::vector<std::string> DsTakeCalls(IDirectSound8* device)
{
    Guard guard(DsLayerLock());
    DsDevice* layer = LayerDevice(device);
    std::vector<std::string> calls;
    // Swapping with an empty list hands over the lines and clears the record in one move.
    if (layer)
        calls.swap(layer->State().calls);
    return calls;
}

void DsLoseBuffers(IDirectSound8* device)
{
    Guard guard(DsLayerLock());
    DsDevice* layer = LayerDevice(device);
    if (!layer)
        return;
    for (DsVoice* voice : layer->State().voices)
    {
        // Halted while still marked as playing, the same order as in Stop. Lock and Play then
        // answer DSERR_BUFFERLOST until Restore.
        if (voice->playing)
            layer->State().backend->Halt(*voice);
        voice->playing = false;
        voice->lost = true;
    }
}

uint32_t DsPlayingCount(IDirectSound8* device)
{
    Guard guard(DsLayerLock());
    DsDevice* layer = LayerDevice(device);
    if (!layer)
        return 0;
    // Brings the voices up to date first, so the count rests on the back end's latest state.
    layer->State().backend->Pump(layer->State().voices);
    uint32_t count = 0;
    for (DsVoice* voice : layer->State().voices)
        count += voice->playing ? 1 : 0;
    return count;
}
