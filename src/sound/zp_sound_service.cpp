/*
 * Opens the DirectSound device and primary buffer, makes sounds from files or from sounds already
 * loaded, and keeps them in one doubly linked list, newest first. Callers hold ids, which
 * SoundFromId turns back into objects, while the list owns the objects. Process is the heartbeat:
 * at least 20 ms apart, it steps the ambience and the sounds, deletes released ones, follows the
 * camera and commits the deferred listener settings. Walks over the list share the cursor
 * m_walkNext, which Unlink moves on, so a step may remove sounds. An early device must be started
 * before Init, which takes it over; Init reads the settings only once the device and primary
 * buffer are ready.
 */
#include "sound/zp_sound_service.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "platform/dsound/dsound_control.h"
#include "platform/win32/win_time.h"
#include "base/crt_rand.h"
#include "sound/zp_alias_sound.h"
#include "sound/zp_sound_alias.h"
#include "sound/zp_sound_ambience.h"
#include "sound/zp_sound_ogg.h"
#include "sound/zp_sound_resource.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <strings.h>
#include <system_error>
#include <thread>

namespace {

// A device being made ahead of the service by StartOpeningSoundDevice.
struct EarlySoundDevice
{
    std::thread thread;
    bool started = false;
    // The answer while no thread has written one, so an unfinished opening reads as a missing
    // driver.
    HRESULT result = DSERR_NODRIVER;
    IDirectSound8* device = nullptr;
};

// Never destroyed: a process that exits while the thread runs must not end
// in a joinable thread's destructor.
EarlySoundDevice& s_early = *new EarlySoundDevice;

// The device made early when one was started, else a new one.
HRESULT CreateSoundDevice(IDirectSound8** device)
{
    // With nothing started early the device is made here, on the calling thread.
    if (!s_early.started)
        return DirectSoundCreate8(nullptr, device, nullptr);
    // The thread writes result and device without a lock, so both may be read only after the join.
    // This blocks until the device has been made or has failed.
    s_early.thread.join();
    s_early.started = false;
    *device = s_early.device;
    // Ownership passes to the caller. With started cleared as well, a second call makes a new
    // device instead of handing out this one twice.
    s_early.device = nullptr;
    return s_early.result;
}

SoundClock s_clock = nullptr;
SoundRandomSource s_random = nullptr;

constexpr float kAmbientDefaults = 1.0f;
// Indexed like m_layers: ReadSettings reads the coefficients under these names and the destructor
// writes them back, so the order must match the layers.
const char* const kLayerSettings[3] = {"fAmbientTerrainCoeff", "fAmbientMapObjectCoeff", "fAmbientTownCoeff"};

float Clamp01(float value)
{
    return value < 0 ? 0 : (value > 1 ? 1 : value);
}

// The setting's value, or missing when there is no kernel or it does not know the name. A stored 0
// counts as found and is returned as 0.
float FloatSetting(const char* name, float missing)
{
    bool found = false;
    float value = g_kernel ? g_kernel->GetFloatVar(name, &found) : 0.0f;
    return found ? value : missing;
}

int32_t IntSetting(const char* name, int32_t missing)
{
    bool found = false;
    int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
    return found ? value : missing;
}

// The text after the last dot of the last path component, or null.
const char* Extension(const char* path)
{
    // A separator forgets the dots before it, so a dotted folder does not count: "a.b\c" gives
    // null and "a.b\c.ogg" gives "ogg". A name that ends in a dot gives an empty text, not null.
    const char* dot = nullptr;
    for (const char* p = path; *p; ++p)
    {
        if (*p == '.')
            dot = p;
        else if (*p == '\\' || *p == '/')
            dot = nullptr;
    }
    return dot ? dot + 1 : nullptr;
}

bool IsAliasPath(const char* path)
{
    const char* extension = Extension(path);
    return extension && strcasecmp(extension, "alias") == 0;
}

SoundResource* Resolve(const ZPUID& id)
{
    return SoundFromId(id);
}

} // namespace

// Null for a null id, an id of another kind, no kernel, or an object no longer valid. The kind is
// tested before the cast, since the registry also holds objects that are not sounds.
SoundResource* SoundFromId(const ZPUID& id)
{
    if (id.IsNull() || id.kind != SOUND_UID_KIND || !g_kernel || !g_kernel->IsObjectValid(id))
        return nullptr;
    // Through the kernel's table that registered it: a tool may put another
    // table in the global place for its own objects.
    return static_cast<SoundResource*>(g_kernel->GetObjectRegistry().Resolve(id));
}

void SetSoundRandom(SoundRandomSource source)
{
    s_random = source;
}

int SoundRand()
{
    return s_random ? s_random() : crt_rand();
}

void SoundDebuggerOutput(const char* text)
{
    if (text)
        std::fputs(text, stderr);
}

void SetSoundClock(SoundClock clock)
{
    s_clock = clock;
}

// Milliseconds, from the clock set by SetSoundClock or, when that is null, from the system's tick
// count.
uint32_t SoundClockNow()
{
    return s_clock ? s_clock() : GetTickCount();
}

void SoundDebug(const char* format, ...)
{
    if (!format)
    {
        if (g_kernel)
            g_kernel->Trace("null");
        else
            LogTrace("null");
        return;
    }
    // Longer messages are cut to 4091 characters and the closing zero.
    char line[4092];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished line goes through "%s", so a percent sign in it, from a file name for instance,
    // is not read as a format again.
    if (g_kernel)
        g_kernel->Trace("%s", line);
    else
        LogTrace("%s", line);
}

void SoundDirectXError(HRESULT result)
{
    SoundDebug("SoundService DirectX Error: '%s'\n", DXGetErrorStringA(result));
}

// Construction and shutdown

SoundService::SoundService()
{
    m_listenerParameters.dwSize = sizeof(DS3DLISTENER);
    m_lastUpdate = SoundClockNow();
    g_soundService = this;
    LoadAliasFiles("resources\\characters");
    bool found = false;
    int32_t mode = g_kernel ? g_kernel->GetIntVar("lMusicDecodeMode", &found) : 1;
    // Music is decoded at load when the setting is missing or is exactly 1; any other stored value
    // selects the stream class in Create.
    m_decodeAtLoad = !found || mode == 1;
}

// Tears down in order of dependence: the sounds go before the listener and primary buffer, and the
// device goes last, as the buffers were made on it.
SoundService::~SoundService()
{
    // Coefficients that were never read from the settings are not written
    // over them.
    if (g_kernel && m_settingsRead)
        for (int layer = 0; layer < 3; ++layer)
            g_kernel->SetFloatVar(kLayerSettings[layer], m_layers[layer].coefficient);
    ClearAliases();
    // The configurations' sounds go with the list below.
    for (AmbientSoundConfig* config : m_ambience)
    {
        if (g_kernel)
            g_kernel->UnregisterObject(config->id);
        delete config;
    }
    m_ambience.clear();
    while (m_head)
    {
        SoundResource* sound = m_head;
        // Unlinked first, so that the head has already moved on when the object is freed and the
        // loop comes to its end.
        Unlink(sound);
        delete sound;
    }
    if (m_listener)
        m_listener->Release();
    m_listener = nullptr;
    if (m_primary)
        m_primary->Release();
    m_primary = nullptr;
    if (m_device)
    {
        // The global pointer is cleared only if it still names this service's device; another one
        // put there since is left alone. g_soundService is treated the same way below.
        if (g_soundDevice == m_device)
            g_soundDevice = nullptr;
        m_device->Release();
    }
    m_device = nullptr;
    for (AmbientLayer& layer : m_layers)
        layer.name = CString();
    if (g_soundService == this)
        g_soundService = nullptr;
}

void StartOpeningSoundDevice()
{
    // An earlier opening is finished and its device released first: assigning to a std::thread
    // that is still joinable would end the process.
    DiscardEarlySoundDevice();
    // The environment is settled here: the thread must not change it while
    // this one reads it.
    DsSettleEnvironment();
    s_early.result = DSERR_NODRIVER;
    s_early.device = nullptr;
    try
    {
        // With the options of this moment, as Init would have taken them.
        s_early.thread = std::thread([options = DsNextDeviceOptions()] {
            s_early.result = DsCreateDevice(options, &s_early.device);
        });
        s_early.started = true;
    }
    catch (const std::system_error&)
    {
        // No thread: Init makes the device itself.
        s_early.started = false;
    }
}

// Joins the thread, so it can wait as long as the device takes to open. Does nothing when none was
// started.
void DiscardEarlySoundDevice()
{
    IDirectSound8* device = nullptr;
    if (!s_early.started)
        return;
    CreateSoundDevice(&device);
    if (device)
        device->Release();
}

// A machine without a sound device is not an error: the answer is true and m_noDevice is set, so
// the game runs on in silence. False means that a device was there but could not be set up; the
// destructor still releases what was made.
bool SoundService::Init()
{
    if (DsFailed(CreateSoundDevice(&m_device)) || !m_device)
    {
        m_device = nullptr;
        m_noDevice = true;
        return true;
    }
    g_soundDevice = m_device;
    if (const char* backend = DsBackendName(m_device))
        SoundDebug("SoundService: sound device on the %s back end", backend);
    HRESULT result = m_device->SetCooperativeLevel(g_kernel ? g_kernel->GetWindow() : nullptr, DSSCL_EXCLUSIVE);
    if (DsFailed(result))
    {
        SoundDirectXError(result);
        return false;
    }
    if (!CreatePrimaryBuffer())
        return false;
    // Reached only with a working device. In the other cases m_settingsRead stays false, and the
    // destructor leaves the stored layer coefficients as they are.
    ReadSettings();
    return true;
}

// Asks for a primary buffer with 3-D control and, if refused, for a plain one. In the second case
// there is no listener, and the listener setters that need one return at once.
bool SoundService::CreatePrimaryBuffer()
{
    DSBUFFERDESC description;
    description.dwSize = DSBUFFERDESC_SIZE;
    description.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    HRESULT result = m_device->CreateSoundBuffer(&description, &m_primary, nullptr);
    if (DsFailed(result))
    {
        SoundDebug("DSBCAPS_CTRL3D : failed");
        m_no3D = true;
        description.dwFlags = DSBCAPS_PRIMARYBUFFER;
        result = m_device->CreateSoundBuffer(&description, &m_primary, nullptr);
        if (DsFailed(result))
        {
            m_primary = nullptr;
            SoundDirectXError(result);
            return false;
        }
    }
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    // The sizes must agree with the fields above: 2 channels of 16 bits make a 4-byte frame, and
    // 44100 frames a second make 176400 bytes a second.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 44100 * 4;
    format.cbSize = 0;
    result = m_primary->SetFormat(&format);
    if (DsFailed(result))
    {
        SoundDirectXError(result);
        return false;
    }
    if (m_no3D)
        return true;
    // QueryInterface gives a reference of its own, which is why the destructor releases the
    // listener as well as the primary buffer.
    void* query = nullptr;
    result = m_primary->QueryInterface(IID_IDirectSound3DListener, &query);
    if (DsFailed(result))
    {
        SoundDirectXError(result);
        return false;
    }
    m_listener = static_cast<IDirectSound3DListener*>(query);
    // DirectSound reads dwSize to learn which structure it is to fill, so it must be set before
    // the call.
    m_listenerParameters.dwSize = sizeof(DS3DLISTENER);
    result = m_listener->GetAllParameters(&m_listenerParameters);
    if (DsFailed(result))
    {
        SoundDirectXError(result);
        return false;
    }
    return true;
}

void SoundService::ReadSettings()
{
    SetSoundVolume(FloatSetting("fSoundVolume", 1.0f));
    SetAmbientVolume(FloatSetting("fAmbientVolume", 1.0f));
    SetMusicVolume(FloatSetting("fMusicVolume", 1.0f));
    SetVoiceVolume(FloatSetting("fVoiceVolume", 1.0f));
    // The setting is the reverse of the switch: a missing value or 0 enables sound, and anything
    // else disables it and pauses the list.
    SetEnabled(IntSetting("bNoSound", 0) == 0);
    m_fadePeriod = FloatSetting("fSoundFadePeriod", 1.0f);
    for (int layer = 0; layer < 3; ++layer)
        m_layers[layer].coefficient = FloatSetting(kLayerSettings[layer], kAmbientDefaults);
    m_settingsRead = true;
}

// The list

void SoundService::Link(SoundResource* sound)
{
    // New sounds go to the front. A walk already under way has passed that place, so it does not
    // visit sounds linked by its own steps.
    sound->previous = nullptr;
    sound->next = m_head;
    if (m_head)
        m_head->previous = sound;
    m_head = sound;
}

void SoundService::Unlink(SoundResource* sound)
{
    // If the sound being removed is the one a running walk would visit next, the walk is moved
    // past it. Without this it would go on into freed memory.
    if (m_walkNext == sound)
        m_walkNext = sound->next;
    if (sound->previous)
        sound->previous->next = sound->next;
    else if (m_head == sound)
        m_head = sound->next;
    if (sound->next)
        sound->next->previous = sound->previous;
    sound->previous = nullptr;
    sound->next = nullptr;
}

// Calls step for the sounds in the list. The next sound is noted before the call, so step may
// unlink and delete the sound it is given, and the cursor of an outer walk is put back at the end.
// An exception from step skips that last line, so a caller that catches one must clear m_walkNext.
template <class Step>
void SoundService::ForEachSound(Step step)
{
    SoundResource* saved = m_walkNext;
    for (SoundResource* sound = m_head; sound; sound = m_walkNext)
    {
        m_walkNext = sound->next;
        step(sound);
    }
    m_walkNext = saved;
}

uint32_t SoundService::GetSoundCount() const
{
    uint32_t count = 0;
    for (SoundResource* sound = m_head; sound; sound = sound->next)
        ++count;
    return count;
}

bool SoundService::IsSilencedNow() const
{
    return g_kernel && g_kernel->unseenSimulation;
}

// Creation

int32_t SoundService::GetFileType(const char* path)
{
    // Only a null path has no type. A path with no extension or an unknown one counts as a wave,
    // so "shot" and "shot.xyz" are both tried as wave files.
    if (!path)
        return SOUND_FILE_NONE;
    const char* extension = Extension(path);
    if (!extension)
        return SOUND_FILE_WAVE;
    if (strcasecmp(extension, "wav") == 0)
        return SOUND_FILE_WAVE;
    if (strcasecmp(extension, "ogg") == 0)
        return SOUND_FILE_OGG;
    if (strcasecmp(extension, "alias") == 0)
        return SOUND_FILE_ALIAS;
    return SOUND_FILE_WAVE;
}

// Makes a sound for path, or returns null with no device, during an unseen simulation, or when
// loading fails. A sound in the list under the same name is copied rather than read from disk
// again; only when there is none is the file loaded.
SoundResource* SoundService::Create(const char* path, bool is3D)
{
    if (!HasDevice() || IsSilencedNow())
        return nullptr;
    if (!path)
    {
        SoundDebug("invalid sound file name: null");
        return nullptr;
    }
    CString expanded;
    if (g_kernel)
        g_kernel->ExpandVariables(expanded, path);
    else
        expanded = path;
    // Two names are tried, the expanded path and a copy that SelectLanguage may change. Both the
    // search and the loading take the expanded path first.
    CString fallback(expanded.GetText());
    if (g_kernel)
        g_kernel->SelectLanguage(fallback, nullptr);

    SoundResource* existing = FindSound(expanded.GetText());
    if (!existing)
        existing = FindSound(fallback.GetText());
    if (existing)
    {
        switch (existing->GetType())
        {
        case SOUND_TYPE_PCM:
        case SOUND_TYPE_PCM3D: {
            // The class follows is3D and not the class of the sound copied from. The cast gives
            // both branches of the choice one type.
            SoundResource* sound = is3D ? static_cast<SoundResource*>(new SoundPCM3D) : new SoundPCM;
            if (g_kernel)
                sound->id = g_kernel->RegisterObject(sound, SOUND_UID_KIND);
            sound->CopyFrom(existing);
            sound->SetName(path);
            Link(sound);
            return sound;
        }
        case SOUND_TYPE_OGG:
            // Music is not duplicated: the caller gets the object already in the list, so a volume
            // change or release through one holder reaches the others too.
            SoundDebug("SoundService::Create() ogg file already loaded: %s\n", path);
            return existing;
        case SOUND_TYPE_ALIAS: {
            auto* set = new SoundAliasSet;
            if (g_kernel)
                set->id = g_kernel->RegisterObject(set, SOUND_UID_KIND);
            set->CopyFrom(existing);
            set->SetName(path);
            Link(set);
            return set;
        }
        default:
            SoundDebug("SoundService::Create() unknown or wrong sound file format: %s\n", path);
            return nullptr;
        }
    }

    SoundResource* sound = nullptr;
    int32_t type = GetFileType(path);
    switch (type)
    {
    case SOUND_FILE_WAVE:
        sound = is3D ? static_cast<SoundResource*>(new SoundPCM3D) : new SoundPCM;
        break;
    case SOUND_FILE_OGG:
        sound = m_decodeAtLoad ? static_cast<SoundResource*>(new SoundOgg) : new SoundOggStream;
        break;
    case SOUND_FILE_ALIAS:
        sound = new SoundAliasSet;
        break;
    default:
        SoundDebug("unknown sound file format: %s", path);
        return nullptr;
    }
    // The second Load runs only if the first fails.
    if (!sound || (!sound->Load(expanded.GetText()) && !sound->Load(fallback.GetText())))
    {
        // The object is not yet linked or registered, so a plain delete is enough here.
        delete sound;
        if (g_kernel)
            g_kernel->Error("can't load sound file: %s\n", path);
        return nullptr;
    }
    sound->SetVolume(type == SOUND_FILE_OGG ? m_musicVolume : m_soundVolume);
    Link(sound);
    if (g_kernel)
        sound->id = g_kernel->RegisterObject(sound, SOUND_UID_KIND);
    return sound;
}

// The null id means failure. Without a kernel nothing is registered, so the id cannot be resolved
// later even though the sound is in the list.
ZPUID SoundService::CreateSound(const char* path, bool is3D)
{
    SoundResource* sound = Create(path, is3D);
    return sound ? sound->id : ZPUID();
}

// The sound is linked but not registered, so callers work with the pointer. It takes the effects
// volume of this moment; SetSoundVolume does not go back to it.
AliasSound* SoundService::CreateAliasSound()
{
    auto* sound = new AliasSound;
    sound->volumeFactor = m_soundVolume;
    Link(sound);
    return sound;
}

// Nothing is unlinked or deleted here; that is left to Process, once the sound is marked released.
// An id that no longer resolves is ignored.
void SoundService::ReleaseSound(const ZPUID& id)
{
    if (SoundResource* sound = Resolve(id))
        sound->Unload();
}

// The newest sound of that name, ignoring case. Released ones are passed over, because Process may
// delete them at its next step.
SoundResource* SoundService::FindSound(const char* name)
{
    if (!HasDevice() || !name)
        return nullptr;
    for (SoundResource* sound = m_head; sound; sound = sound->next)
    {
        const char* own = sound->GetName();
        if (!sound->released && own && strcasecmp(own, name) == 0)
            return sound;
    }
    return nullptr;
}

// Playing

bool SoundService::PlayOnce(const char* path, float factor)
{
    if (IsSilencedNow() || !m_enabled || !path)
        return false;
    if (IsAliasPath(path))
        return PlayAliasFromFile(path, factor, true);
    // Goes through Create even if the file is already in the list, so a wave gets an object of its
    // own for this playing. PlayFile instead reuses the sound it finds.
    SoundResource* sound = Resolve(CreateSound(path, false));
    if (!sound)
        return false;
    sound->SetVolume(m_soundVolume * factor);
    sound->Play(false);
    sound->MarkOneShot();
    return true;
}

void SoundService::PlayFile(const char* path, float factor, bool oneShot, bool absolute)
{
    if (IsSilencedNow() || !m_enabled || !path)
        return;
    if (IsAliasPath(path))
    {
        PlayAliasFromFile(path, factor, oneShot);
        return;
    }
    SoundResource* sound = FindSound(path);
    if (!sound)
        sound = Resolve(CreateSound(path, false));
    if (!sound)
        return;
    // With an effects volume of 0.5 and a factor of 0.5 the sound is set to 0.25, or to 0.5 when
    // absolute leaves the effects volume out.
    sound->SetVolume((absolute ? 1.0f : m_soundVolume) * factor);
    if (m_enabled)
        sound->Play(false);
    if (oneShot)
        sound->MarkOneShot();
}

// The update

int32_t SoundService::Process(int32_t pass)
{
    if (!HasDevice() || pass != 4)
        return 0;
    try
    {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. A call that comes too soon leaves m_lastUpdate alone, so time adds up: with calls
        // 12 ms apart the first returns and the second steps 24 ms, a dt of 0.024.
        uint32_t elapsed = SoundClockNow() - m_lastUpdate;
        if (elapsed < 20)
            return 0;
        m_lastUpdate = SoundClockNow();
        StepAmbience();
        float dt = float(elapsed) * 0.001f;
        for (SoundResource* sound = m_head; sound; sound = m_walkNext)
        {
            // Noted before Update, which may lead to other sounds being removed; Unlink keeps the
            // cursor valid.
            m_walkNext = sound->next;
            // Only a released one-shot is asked whether it still plays, since only its deletion
            // waits for the end.
            bool watch = sound->released && sound->oneShot;
            bool alive = true;
            sound->Update(dt, watch ? &alive : nullptr);
            // A released sound goes at once unless it is a one-shot, which stays until Update
            // clears alive. One that is released during this very Update was not watched, so alive
            // is still true and it waits for a later pass.
            if (sound->released && (!sound->oneShot || !alive))
            {
                Unlink(sound);
                delete sound;
            }
        }
        m_walkNext = nullptr;
        if (m_trackCamera && m_hasCamera)
            FollowCamera();
        // Sends the listener changes made with DS3D_DEFERRED together, so position-dependent
        // mixing is worked out once for the step.
        if (m_listener)
            m_listener->CommitDeferredSettings();
    }
    catch (...)
    {
        // The exception left the walk halfway; a cursor left behind could name a sound deleted
        // later.
        m_walkNext = nullptr;
    }
    return 0;
}

// Only stores the view. The listener follows at the next Process step, and not before a first view
// has been given.
void SoundService::SetCameraView(const Matrix4& view)
{
    m_cameraView = view;
    m_hasCamera = true;
}

void SoundService::FollowCamera()
{
    const Matrix4& v = m_cameraView;
    Vector3 r1 = v.GetRow(0);
    Vector3 r2 = v.GetRow(1);
    Vector3 r3 = v.GetRow(2);
    Vector3 t = v.GetRow(3);
    // Undoes the view's translation by projecting it on the first three rows, which holds for a
    // view without scale. With no rotation and a last row of (0, 0, 5) the camera stands at (0, 0,
    // -5).
    Vector3 position(-Vec3Dot(t, r1), -Vec3Dot(t, r2), -Vec3Dot(t, r3));
    if (!(position == m_cameraPosition))
        SetListenerPosition(position.x, position.y, position.z);
    // The distance moved since the last call, so it must be taken before m_cameraPosition is
    // overwritten. When a moving camera halts, the change to zero is passed on too.
    Vector3 velocity = position - m_cameraPosition;
    if (!(r3 == m_cameraFront) || !(r2 == m_cameraTop))
        SetListenerOrientation(r3.x, r3.y, r3.z, r2.x, r2.y, r2.z);
    if (!(velocity == m_cameraVelocity))
        SetListenerVelocity(velocity.x, velocity.y, velocity.z);
    m_cameraPosition = position;
    m_cameraVelocity = velocity;
    m_cameraFront = r3;
    m_cameraTop = r2;
}

// Pausing and fades

void SoundService::PauseAll()
{
    if (!HasDevice())
        return;
    ForEachSound([](SoundResource* sound) {
        // The mark must be read before Stop, so that it tells of sounds already stopped before the
        // pause; ResumeAll leaves those silent.
        sound->pausedMark = sound->stopped;
        sound->Stop();
    });
}

void SoundService::ResumeAll()
{
    if (!HasDevice())
        return;
    ForEachSound([](SoundResource* sound) {
        if (!sound->pausedMark)
            sound->Play(sound->loopFlag);
    });
}

namespace {

// Step 1 of every fade: silent or stopped sounds are not resumed later.
void MarkSilent(SoundResource* sound, float target)
{
    // Applies only to fades towards silence: with a target of 0 a stopped sound is marked, with
    // 0.5 no mark changes. The mark is what ResumeAll tests.
    if (target < 1e-5f && (sound->GetVolume() < 1e-5f || sound->IsStopped()))
        sound->pausedMark = true;
}

// The fade of one kind of sound, music (ogg streams) or the effects: set at
// once for a duration near zero, else faded; the other kind is left alone.
auto FadeOfKind(bool music, float target)
{
    // Both values are captured by copy, because the returned step runs after this function's
    // parameters are gone.
    return [music, target](SoundResource* sound, float duration) {
        if ((sound->GetType() == SOUND_TYPE_OGG) != music)
            return;
        if (duration < 1e-5f)
            sound->SetVolume(target);
        else
            sound->StartFade(target, duration);
    };
}

} // namespace

template <class Step>
void SoundService::FadeEach(float target, float duration, Step step)
{
    if (!HasDevice())
        return;
    // A negative duration asks for the period from the settings; 0 is a real value and means no
    // fade time.
    if (duration < 0)
        duration = m_fadePeriod;
    ForEachSound([&](SoundResource* sound) {
        // The mark is set before the step runs, since the step in FadeAll skips marked sounds.
        MarkSilent(sound, target);
        step(sound, duration);
    });
}

void SoundService::FadeAll(float target, float duration)
{
    FadeEach(target, duration, [target](SoundResource* sound, float period) {
        if (!sound->pausedMark && !sound->IsStopped())
            sound->StartFade(target, period);
    });
}

// Only music takes the duration; the rest are set to volume 0 at once.
void SoundService::FadeMusicSilenceOthers(float target, float duration)
{
    FadeEach(target, duration, [target](SoundResource* sound, float period) {
        if (sound->GetType() == SOUND_TYPE_OGG)
            sound->StartFade(target, period);
        else
            sound->SetVolume(0.0f);
    });
}

void SoundService::FadeMusic(float target, float duration)
{
    FadeEach(target, duration, FadeOfKind(true, target));
}

void SoundService::FadeEffects(float target, float duration)
{
    FadeEach(target, duration, FadeOfKind(false, target));
}

// Switches and volumes

void SoundService::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    // Enabling does not start anything again: sounds paused here wait for ResumeAll or a new Play.
    if (!enabled)
        PauseAll();
}

bool SoundService::IsEnabled()
{
    return m_enabled;
}

// Takes effect on music already in the list, unlike SetSoundVolume, whose value is used when a
// sound is next created or played.
void SoundService::SetMusicVolume(float volume)
{
    m_musicVolume = Clamp01(volume);
    ForEachSound([&](SoundResource* sound) {
        if (sound->GetType() == SOUND_TYPE_OGG)
            sound->SetVolume(m_musicVolume);
    });
}

float SoundService::GetMusicVolume()
{
    return m_musicVolume;
}

void SoundService::SetSoundVolume(float volume)
{
    m_soundVolume = Clamp01(volume);
}

float SoundService::GetSoundVolume()
{
    return m_soundVolume;
}

void SoundService::SetAmbientVolume(float volume)
{
    m_ambientVolume = Clamp01(volume);
}

float SoundService::GetAmbientVolume()
{
    return m_ambientVolume;
}

void SoundService::SetVoiceVolume(float volume)
{
    m_voiceVolume = Clamp01(volume);
}

float SoundService::GetVoiceVolume()
{
    return m_voiceVolume;
}

int32_t SoundService::VolumeToAttenuation(float volume)
{
    return SoundVolumeToAttenuation(volume);
}

float SoundService::AttenuationToVolume(int32_t attenuation)
{
    return SoundAttenuationToVolume(attenuation);
}

// Hundredths of a decibel, from 0 at full volume down to DSBVOLUME_MIN. Very small volumes are
// answered before the logarithm, which has no finite value at 0.
int32_t SoundVolumeToAttenuation(float volume)
{
    if (volume > 1.0f)
        return 0;
    if (volume < 0.0f || volume <= 1e-10f)
        return DSBVOLUME_MIN;
    // In single precision, as the law is defined: log10 of 0.1f is then
    // exactly -1.
    auto attenuation = int32_t(1000.0f * std::log10(volume)) * 2;
    return attenuation < DSBVOLUME_MIN ? DSBVOLUME_MIN : attenuation;
}

// The inverse of the law: 0 gives 1, -2000 gives 0.1 and -602 gives about 0.5, the small
// difference coming from the cut to whole numbers.
float SoundAttenuationToVolume(int32_t attenuation)
{
    double volume = std::pow(10.0, double(attenuation) / 2000.0);
    return volume < 1e-10 ? 0.0f : float(volume);
}

int32_t ServiceVolumeToAttenuation(float volume)
{
    // Without a service the answer is 0, no attenuation, which matches the full volume that the
    // opposite function gives in that case.
    return g_soundService ? g_soundService->VolumeToAttenuation(volume) : 0;
}

float ServiceAttenuationToVolume(int32_t attenuation)
{
    return g_soundService ? g_soundService->AttenuationToVolume(attenuation) : 1.0f;
}

bool SoundServiceEnabled()
{
    return !g_soundService || g_soundService->IsEnabled();
}

float ServiceMusicVolume()
{
    return g_soundService ? g_soundService->GetMusicVolume() : 1.0f;
}

// On false the three outputs are left untouched, so the caller must not read them unless it set
// them itself.
bool QueryServiceForVideo(bool& enabled, float& volume, IDirectSound8*& device)
{
    if (!g_soundService)
        return false;
    enabled = g_soundService->IsEnabled();
    volume = g_soundService->GetSoundVolume();
    device = g_soundService->GetDevice();
    return true;
}

// The listener

void SoundService::SetListenerPosition(float x, float y, float z)
{
    if (!m_listener)
        return;
    // The record holds x mirrored, so it is turned back before it is compared with the caller's x.
    float rx = -m_recordedPosition[0];
    float ry = m_recordedPosition[1];
    float rz = m_recordedPosition[2];
    if (m_positionThreshold.Passed(x - rx, y - ry, z - rz))
    {
        m_recordedPosition[0] = -x;
        m_recordedPosition[1] = y;
        m_recordedPosition[2] = z;
    }
}

void SoundService::SetListenerVelocity(float x, float y, float z)
{
    if (!m_listener)
        return;
    DSVECTOR& stored = m_listenerParameters.vVelocity;
    float dx = x - stored.x;
    float dy = y - stored.y;
    float dz = z - stored.z;
    // Compares squares to spare a root: with a threshold of 0.5 a change of (0.3, 0.3, 0) gives
    // 0.18, under 0.25, and is dropped. The stored value moves only when a change passes, so small
    // changes add up until they do.
    if (dx * dx + dy * dy + dz * dz > m_velocityThreshold * m_velocityThreshold)
    {
        stored = {x, y, z};
        m_listener->SetVelocity(x, y, z, DS3D_DEFERRED);
    }
}

void SoundService::SetListenerOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                          float topZ)
{
    if (!m_listener)
        return;
    m_listener->SetOrientation(-frontX, frontY, frontZ, topX, topY, topZ, DS3D_DEFERRED);
}

void SoundService::SetDistanceFactor(float factor)
{
    if (!m_listener)
        return;
    // Deferred, so it is heard only after the commit in Process; the Doppler factor below is
    // applied at once.
    m_listener->SetDistanceFactor(factor, DS3D_DEFERRED);
    m_listenerParameters.flDistanceFactor = factor;
}

void SoundService::SetRolloffFactor(float factor)
{
    if (!m_listener)
        return;
    m_listener->SetRolloffFactor(factor, DS3D_DEFERRED);
    m_listenerParameters.flRolloffFactor = factor;
}

void SoundService::SetDopplerFactor(float factor)
{
    if (!m_listener)
        return;
    m_listener->SetDopplerFactor(factor, DS3D_IMMEDIATE);
    m_listenerParameters.flDopplerFactor = factor;
}

void SoundService::SetListenerPositionThreshold(float x, float y, float z)
{
    m_positionThreshold.Set(x, y, z);
}

void SoundService::SetListenerVelocityThreshold(float threshold)
{
    m_velocityThreshold = threshold;
}

void SoundService::SetListenerOrientationThreshold(float x, float y, float z)
{
    m_orientationThreshold.Set(x, y, z);
}

Vector3 SoundService::GetListenerPosition()
{
    return {m_recordedPosition[0], m_recordedPosition[1], m_recordedPosition[2]};
}

void SoundService::SetTrackCamera(bool track)
{
    m_trackCamera = track;
}

// Music

void SoundService::SetMusicDecodeMode(bool decodeAtLoad)
{
    // Setting the mode it already has must not reload the music.
    if (decodeAtLoad == m_decodeAtLoad)
        return;
    m_decodeAtLoad = decodeAtLoad;
    ReloadMusic();
}

void SoundService::ReloadMusic()
{
    if (!HasDevice())
        return;
    try
    {
        ForEachSound([&](SoundResource* sound) {
            if (sound->GetType() != SOUND_TYPE_OGG)
                return;
            // A copy, because the name belongs to the sound deleted below and is needed after it.
            CString name(sound->GetName());
            bool loop = sound->loopFlag;
            sound->Stop();
            // The old sound must leave the list before Create, whose search would otherwise find
            // it and return it instead of loading it in the new mode.
            Unlink(sound);
            delete sound;
            SoundResource* again = Create(name.GetText(), false);
            // If the file cannot be loaded again, this piece of music is gone and the walk goes on
            // with the next.
            if (again)
            {
                again->SetVolume(m_musicVolume);
                again->Play(loop);
            }
        });
    }
    catch (...)
    {
        m_walkNext = nullptr;
    }
}

void SoundService::ReleaseAllMusic()
{
    ForEachSound([&](SoundResource* sound) {
        if (sound->GetType() != SOUND_TYPE_OGG)
            return;
        sound->Stop();
        // Deleted on the spot rather than marked released for Process, so pointers to the music
        // are dead when this returns.
        Unlink(sound);
        delete sound;
    });
}

ZP_MEL_REGISTER_CLASS(SoundService, "SoundService");
