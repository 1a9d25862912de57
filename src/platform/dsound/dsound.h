/*
 * Sets out the constants, records and abstract interfaces through which a caller makes and drives
 * sound. Control starts at DirectSoundCreate8; its device must be given a cooperative level before
 * it makes a primary or secondary buffer. A secondary buffer is then filled through Lock, started
 * with Play and, if made with DSBCAPS_CTRL3D, asked through QueryInterface for its 3-D interface,
 * while the primary buffer hands out the listener in the same way. The 3-D setters take effect at
 * once or wait for the listener's CommitDeferredSettings. Results come back as HRESULT values, and
 * objects live by reference count.
 */
#pragma once
// Our stand-in for DirectSound 8: the device, primary and secondary buffers,
// duplicated buffers, 3-D buffers and the 3-D listener, with DirectSound's
// flags, records, results and left-handed coordinates. Secondary buffers keep
// their bytes here and play through OpenAL Soft (dsound_control.h chooses the
// back end). Below the kernel: it includes no kernel header.

#include "platform/win32/win_types.h"

#include <cstdint>

using HRESULT = int32_t;

// A result is judged by its sign: codes with the top bit set are negative in 32 bits.
// DS_NO_VIRTUALIZATION lies above zero, so a comparison with DS_OK alone would take that success
// for a failure.
constexpr bool DsSucceeded(HRESULT result)
{
    return result >= 0;
}
constexpr bool DsFailed(HRESULT result)
{
    return result < 0;
}

// Interface ids. A zero id is the null GUID.
struct DSIID
{
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};
// Compares all 16 bytes by value. DirectSoundCreate8 uses it against a default-built DSIID to
// recognise the null GUID.
bool operator==(const DSIID& a, const DSIID& b);

extern const DSIID IID_IDirectSound3DBuffer;
extern const DSIID IID_IDirectSound3DListener;
extern const DSIID IID_IDirectSoundBuffer;
extern const DSIID DS3DALG_NO_VIRTUALIZATION;

// Results.
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DS_NO_VIRTUALIZATION = 0x0878000A;
// The cast brings the unsigned literal into the signed type: 0x8878000A turns negative, while
// 0x0878000A above, the same number without its top bit, stays positive.
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082u);
constexpr HRESULT DSERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x887800A0u);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);
constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DSERR_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DSERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x887800B4u);
constexpr HRESULT DSERR_DS8_REQUIRED = static_cast<HRESULT>(0x887800BEu);
constexpr HRESULT DSERR_SENDLOOP = static_cast<HRESULT>(0x887800C8u);
constexpr HRESULT DSERR_BADSENDBUFFERGUID = static_cast<HRESULT>(0x887800D2u);
constexpr HRESULT DSERR_FXUNAVAILABLE = static_cast<HRESULT>(0x887800DCu);
constexpr HRESULT DSERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x88781161u);

// DirectX's error text of a result: its name ("DSERR_BUFFERLOST"), or
// "Unknown" for a code this layer does not know.
const char* DXGetErrorStringA(HRESULT result);

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
// The highest level accepted. SetCooperativeLevel tests the range 1 to 4, so the four values have
// to stay consecutive.
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer capabilities.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x4;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
// A secondary buffer with this flag must be mono, and it needs the flag to give out its 3-D
// interface. On a primary buffer the flag opens the listener instead.
constexpr DWORD DSBCAPS_CTRL3D = 0x10;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
// Without it SetVolume and GetVolume answer DSERR_CONTROLUNAVAIL. The device adds it to a primary
// buffer by itself.
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr DWORD DSBCAPS_CTRLFX = 0x200;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x4000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
// Accepted only together with DSBCAPS_CTRL3D.
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;
constexpr DWORD DSBCAPS_LOCDEFER = 0x40000;

// Buffer status.
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;
constexpr DWORD DSBSTATUS_LOCHARDWARE = 0x8;
constexpr DWORD DSBSTATUS_LOCSOFTWARE = 0x10;
constexpr DWORD DSBSTATUS_TERMINATED = 0x20;

constexpr DWORD DSBPLAY_LOOPING = 0x1;
constexpr DWORD DSBPLAY_LOCHARDWARE = 0x2;
constexpr DWORD DSBPLAY_LOCSOFTWARE = 0x4;
// Lock then ignores its offset argument and begins at the write cursor.
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
// Lock then ignores its byte count and takes the buffer's whole size, still beginning at the
// offset.
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;

// Volumes count hundredths of a decibel: -2000 is a gain of 0.1, and this lowest value is treated
// as silence.
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
// Both size limits are themselves allowed for a secondary buffer; a primary buffer must ask for 0
// bytes.
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

// 3-D settings.
constexpr DWORD DS3D_IMMEDIATE = 0;
// The value is stored and can be read back, but does not reach the sound until a commit or a later
// immediate change of the same object.
constexpr DWORD DS3D_DEFERRED = 1;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;
constexpr float DS3D_DEFAULTMINDISTANCE = 1.0f;
constexpr float DS3D_DEFAULTMAXDISTANCE = 1000000000.0f;
// An inside cone of the full circle covers every direction, so the outside volume has no effect
// until the angles are narrowed.
constexpr DWORD DS3D_DEFAULTCONEANGLE = 360;
constexpr LONG DS3D_DEFAULTCONEOUTSIDEVOLUME = 0;
constexpr float DS3D_DEFAULTDISTANCEFACTOR = 1.0f;
constexpr float DS3D_DEFAULTROLLOFFFACTOR = 1.0f;
constexpr float DS3D_DEFAULTDOPPLERFACTOR = 1.0f;

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;

struct WAVEFORMATEX
{
    WORD wFormatTag = 0;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    // Channels times bits divided by 8: 2 channels of 16 bits give 4. A format that breaks this is
    // refused.
    WORD nBlockAlign = 0;
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;
};

// The DirectSound 8 description; dwSize is DSBUFFERDESC_SIZE as the 32-bit
// platform counts it.
constexpr DWORD DSBUFFERDESC_SIZE = 36;
// Four DWORDs, a 4-byte pointer and a 16-byte id make 36. With 8-byte pointers sizeof gives 40,
// which CreateSoundBuffer refuses, so dwSize must come from the constant.
struct DSBUFFERDESC
{
    DWORD dwSize = 0;
    DWORD dwFlags = 0;
    DWORD dwBufferBytes = 0;
    DWORD dwReserved = 0;
    const WAVEFORMATEX* lpwfxFormat = nullptr;
    DSIID guid3DAlgorithm;
};

struct DSVECTOR
{
    float x = 0;
    float y = 0;
    float z = 0;
};

// The caller sets dwSize to the record's size before GetAllParameters; any other value is refused.
struct DS3DBUFFER
{
    DWORD dwSize = 0;
    DSVECTOR vPosition;
    DSVECTOR vVelocity;
    DWORD dwInsideConeAngle = 0;
    DWORD dwOutsideConeAngle = 0;
    DSVECTOR vConeOrientation;
    LONG lConeOutsideVolume = 0;
    float flMinDistance = 0;
    float flMaxDistance = 0;
    DWORD dwMode = 0;
};
static_assert(sizeof(DS3DBUFFER) == 64, "DS3DBUFFER is a 64-byte record");

struct DS3DLISTENER
{
    DWORD dwSize = 0;
    DSVECTOR vPosition;
    DSVECTOR vVelocity;
    DSVECTOR vOrientFront;
    DSVECTOR vOrientTop;
    float flDistanceFactor = 0;
    float flRolloffFactor = 0;
    float flDopplerFactor = 0;
};
static_assert(sizeof(DS3DLISTENER) == 64, "DS3DLISTENER is a 64-byte record");

// Objects start with one reference, owned by whoever created them, and a successful QueryInterface
// adds one. Each of them is given back with Release.
class IDsUnknown
{
public:
    virtual HRESULT QueryInterface(const DSIID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Protected, so that an object cannot be deleted through an interface pointer and ends through
    // Release.
    virtual ~IDsUnknown() = default;
};

class IDirectSoundBuffer : public IDsUnknown
{
public:
    virtual HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) = 0;
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) = 0;
    virtual HRESULT GetVolume(LONG* volume) = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // The range may wrap past the buffer's end, so it comes back as two spans; the second is null
    // with 0 bytes when the first holds everything.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                         DWORD flags) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT SetVolume(LONG volume) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) = 0;
    virtual HRESULT Restore() = 0;
};

// Shares the reference count of the buffer it came from, so holding this pointer keeps the buffer
// alive.
class IDirectSound3DBuffer : public IDsUnknown
{
public:
    virtual HRESULT GetAllParameters(DS3DBUFFER* parameters) = 0;
    virtual HRESULT GetMode(DWORD* mode) = 0;
    virtual HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply) = 0;
    virtual HRESULT SetConeOrientation(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetConeOutsideVolume(LONG volume, DWORD apply) = 0;
    virtual HRESULT SetMaxDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMinDistance(float distance, DWORD apply) = 0;
    virtual HRESULT SetMode(DWORD mode, DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
};

class IDirectSound3DListener : public IDsUnknown
{
public:
    virtual HRESULT GetAllParameters(DS3DLISTENER* parameters) = 0;
    virtual HRESULT SetDistanceFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetDopplerFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetOrientation(float frontX, float frontY, float frontZ, float topX, float topY, float topZ,
                                   DWORD apply) = 0;
    virtual HRESULT SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT SetRolloffFactor(float factor, DWORD apply) = 0;
    virtual HRESULT SetVelocity(float x, float y, float z, DWORD apply) = 0;
    // Applies the waiting settings of the listener and of the device's 3-D buffers in one go, so
    // that they change together.
    virtual HRESULT CommitDeferredSettings() = 0;
};

class IDirectSound8 : public IDsUnknown
{
public:
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                      void* outer) = 0;
    // The duplicate plays the same sample memory as the original but has its own cursor, volume
    // and 3-D settings.
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** duplicate) = 0;
    virtual HRESULT SetCooperativeLevel(void* window, DWORD level) = 0;
};

// The default playback device (device null) on the back end that
// dsound_control.h selects.
HRESULT DirectSoundCreate8(const DSIID* device, IDirectSound8** out, void* outer);
