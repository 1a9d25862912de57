/*
 * Gives sounds a base class with do-nothing defaults, a name, a folder and timed volume fades, and
 * builds on it wave playback through plain and 3D DirectSound buffers. Load checks the file with
 * OpenWave, creates a buffer as large as the wave data and copies the data in with FillBuffer;
 * CopyFrom duplicates another sound's buffer instead of reading a file. Update moves a fade on
 * through the virtual SetVolume, which reports back to OnVolumeSet; a marker shared by all sounds
 * tells these steps from outside volume changes, which end the fade. The 3D class adds an
 * interface taken from the same buffer and keeps the last parameters sent, to skip small changes.
 */
#include "sound/zp_sound_resource.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "platform/win32/win_file.h"
#include "sound/zp_alias_sound.h"
#include "sound/zp_sound_service.h"
#include "sound/zp_wave_file_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Tells a SetVolume made by the fade step from one made by anybody else.
bool s_fadeMarker = false;

// A lost buffer is asked back this many times, 10 ms apart, before its
// restore counts as failed.
constexpr int kRestoreAttempts = 20;

} // namespace

// The result points at the caller's format instead of holding a copy, so format must stay alive
// until CreateSoundBuffer has used the description.
DSBUFFERDESC SoundBufferDescription(DWORD flags, uint32_t bytes, const WAVEFORMATEX& format)
{
    DSBUFFERDESC description;
    description.dwSize = DSBUFFERDESC_SIZE;
    description.dwFlags = flags;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = &format;
    return description;
}

// A missing buffer and a failed query both read as 0, so callers cannot tell them from silence.
float SoundBufferVolume(IDirectSoundBuffer* buffer)
{
    LONG attenuation = 0;
    if (!buffer || DsFailed(buffer->GetVolume(&attenuation)))
        return 0.0f;
    return ServiceAttenuationToVolume(int32_t(attenuation));
}

void SetSoundBufferVolume(IDirectSoundBuffer* buffer, float volume)
{
    if (!buffer)
        return;
    HRESULT result = buffer->SetVolume(ServiceVolumeToAttenuation(volume));
    if (DsFailed(result))
        SoundDirectXError(result);
}

// SoundResource

SoundResource::SoundResource() : m_folder("$(Sounds)") {}

// The owner is told first, so that it does not keep a pointer to a dead sound. The kernel may
// already be gone at shutdown, hence the test before unregistering the id.
SoundResource::~SoundResource()
{
    if (m_owner)
        m_owner->ForgetSubSound(this);
    m_owner = nullptr;
    SetName(nullptr);
    if (!id.IsNull() && g_kernel)
        g_kernel->UnregisterObject(id);
    id = ZPUID();
}

bool SoundResource::Load(const char*)
{
    return false;
}
bool SoundResource::Play(bool)
{
    return false;
}
bool SoundResource::PlayEx(uint32_t, float)
{
    return false;
}
void SoundResource::Stop() {}
void SoundResource::SetVolume(float) {}
float SoundResource::GetVolume()
{
    return 0.0f;
}
void SoundResource::Unload() {}
void SoundResource::MarkOneShot() {}
void SoundResource::SetPosition(float, float, float) {}
void SoundResource::SetVelocity(float, float, float) {}
void SoundResource::SetConeOrientation(float, float, float) {}
void SoundResource::SetCone(int32_t, int32_t, int32_t) {}
void SoundResource::SetMinDistance(float) {}
void SoundResource::SetMaxDistance(float) {}
void SoundResource::SetMode(int32_t) {}
const char* SoundResource::GetName()
{
    return m_name;
}
void SoundResource::SetPositionThreshold(float, float, float) {}
void SoundResource::SetVelocityThreshold(float) {}
void SoundResource::SetConeThreshold(float, float, float) {}
int32_t SoundResource::GetMode()
{
    return 0;
}
void SoundResource::Reserved1(int32_t) {}
void SoundResource::Reserved2(int32_t) {}
// The link does not own anything, but the destructor calls through it: the owner must outlive this
// sound or be reset with SetOwner(nullptr) first.
void SoundResource::SetOwner(AliasSound* owner)
{
    m_owner = owner;
}
bool SoundResource::IsStopped()
{
    return stopped;
}
bool SoundResource::CopyFrom(SoundResource*)
{
    return false;
}
IDirectSoundBuffer* SoundResource::GetBuffer()
{
    return nullptr;
}
int32_t SoundResource::GetType()
{
    return SOUND_TYPE_BASE;
}

// Keeps a private copy; null just clears the name. Pointers handed out earlier by GetName become
// invalid here.
void SoundResource::SetName(const char* name)
{
    std::free(m_name);
    m_name = nullptr;
    if (name)
        m_name = strdup(name);
}

// Writes into the caller's string: with "music\\boss.wav" both the folder and path itself end up
// as "music". Null or a path without a backslash gives an empty folder and leaves the string
// alone; forward slashes do not count as separators.
void SoundResource::SetFolder(char* path)
{
    if (!path)
    {
        m_folder = "";
        return;
    }
    char* slash = std::strrchr(path, '\\');
    if (!slash)
    {
        m_folder = "";
        return;
    }
    m_folder = CString(path, slash);
    *slash = 0;
}

// Clamps the target to 0..1 and starts from the volume the sound has now, replacing a fade already
// running. Only a negative duration is refused. Nothing is heard until Update makes the first
// step.
bool SoundResource::StartFade(double target, double duration)
{
    if (duration < 0)
        return false;
    target = target < 0 ? 0 : (target > 1 ? 1 : target);
    m_fadeTarget = target;
    m_fadeDuration = duration;
    m_fadeCurrent = GetVolume();
    m_fadeDelta = target - m_fadeCurrent;
    m_fading = true;
    return true;
}

// SetVolume implementations call this after changing the volume. With the marker set, the call
// comes from a fade step: the marker is used up and the fade goes on. Otherwise somebody else
// chose the volume, so the fade is dropped and its values are synchronised with GetVolume.
bool SoundResource::OnVolumeSet()
{
    if (s_fadeMarker)
    {
        s_fadeMarker = false;
        return m_fading;
    }
    m_fading = false;
    m_fadeTarget = m_fadeCurrent = GetVolume();
    return false;
}

void SoundResource::Update(float dt, bool* alive)
{
    if (alive)
        *alive = true;
    if (!m_fading)
        return;
    // Keeps the division below away from a duration of zero or nearly zero.
    if (m_fadeDuration < 1e-10)
    {
        m_fading = false;
        return;
    }
    // Each step adds the share of the whole change that fits dt. Fading from 1.0 to 0.0 over 2
    // seconds, a dt of 0.5 adds 0.5 / 2 * -1.0 = -0.25, so the first step sets 0.75.
    double v = double(dt) / m_fadeDuration * m_fadeDelta + m_fadeCurrent;
    s_fadeMarker = true;
    SetVolume(float(v));
    // A SetVolume that did not reach OnVolumeSet leaves the marker behind.
    s_fadeMarker = false;
    // The unrounded value is carried on, not the volume read back from the buffer, so that
    // conversion to whole attenuation units does not add up over many steps.
    m_fadeCurrent = v;
    // The comparison is strict: a step landing exactly on the target leaves the fade running, and
    // the next one overshoots and is corrected here. This final SetVolume runs without the marker,
    // so OnVolumeSet treats it as an outside change and ends the fade too.
    if ((m_fadeDelta > 0 && v > m_fadeTarget) || (m_fadeDelta < 0 && v < m_fadeTarget))
    {
        SetVolume(float(m_fadeTarget));
        m_fading = false;
    }
}

// SoundPCM

SoundPCM::~SoundPCM()
{
    // Playback ends before the reference is given up. In a 3D sound the derived destructor has
    // already released the 3D interface by now.
    if (m_buffer)
        m_buffer->Stop();
    pausedMark = true;
    SoundPCM::Unload();
}

void SoundPCM::ReleaseBuffer()
{
    if (m_buffer)
        m_buffer->Release();
    m_buffer = nullptr;
}

// Shared checks of both Load methods. The name is set first, so a refused file still leaves its
// name for messages. True also means that g_soundDevice exists, which the callers rely on without
// testing it again.
bool SoundPCM::OpenWave(WaveFileReader& reader, const char* path, bool monoOnly)
{
    SetName(path);
    if (!reader.OpenWave(path))
    {
        SoundDebug("wave file refused: %s (%s)", path ? path : "null", reader.Reason());
        return false;
    }
    if (reader.ChunkSize() == 0)
        return false;
    const WAVEFORMATEX& format = reader.Format();
    if (monoOnly && format.nChannels != 1)
    {
        SoundDebug("ERROR: SoundPCM3D works only with mono sound files, file: %s", path);
        return false;
    }
    if (format.wFormatTag != WAVE_FORMAT_PCM)
    {
        if (g_kernel)
            g_kernel->Warning("sound '%s' has unsupported format %d", path, int(format.wFormatTag));
        return false;
    }
    return g_soundDevice != nullptr;
}

bool SoundPCM::Load(const char* path)
{
    WaveFileReader reader;
    if (!OpenWave(reader, path, false))
        return false;
    const WAVEFORMATEX& format = reader.Format();
    DSBUFFERDESC description = SoundBufferDescription(DSBCAPS_CTRLVOLUME, reader.ChunkSize(), format);
    // The old reference must go before CreateSoundBuffer overwrites m_buffer, or it could never be
    // released.
    ReleaseBuffer();
    HRESULT result = g_soundDevice->CreateSoundBuffer(&description, &m_buffer, nullptr);
    if (DsFailed(result))
    {
        m_buffer = nullptr;
        SoundDirectXError(result);
        return false;
    }
    m_dataSize = reader.ChunkSize();
    FillBuffer(reader);
    m_volume = GetVolume();
    reader.Close();
    return true;
}

// Copies the wave data from its start, so the buffer must be at least m_dataSize bytes long and
// m_dataSize must be set before the call.
bool SoundPCM::FillBuffer(WaveFileReader& reader)
{
    if (!m_buffer)
        return false;
    bool restored = false;
    // Locking a lost buffer fails, so its memory is asked back first. Whether it was restored does
    // not matter here, as the contents are written anew anyway.
    RestoreBuffer(&restored);
    reader.Rewind();
    void* audio = nullptr;
    DWORD bytes = 0;
    HRESULT result = m_buffer->Lock(0, m_dataSize, &audio, &bytes, nullptr, nullptr, 0);
    if (DsFailed(result))
    {
        SoundDirectXError(result);
        return false;
    }
    uint32_t got = 0;
    bool read = reader.Read(bytes, audio, &got);
    if (got < bytes)
    {
        // What the file did not give stays silent.
        uint8_t silence = reader.Format().wBitsPerSample == 8 ? 0x80 : 0;
        // Unsigned 8-bit samples rest at 0x80, signed wider ones at 0. If 900 of 1000 bytes arrive
        // in an 8-bit file, the last 100 become 0x80; zeros there would be heard as a full
        // negative swing.
        std::memset(static_cast<uint8_t*>(audio) + got, silence, bytes - got);
    }
    if (!read)
    {
        SoundDebug("wave file read error: %s", GetName() ? GetName() : "");
        // A locked buffer has to be unlocked on the error path as well.
        m_buffer->Unlock(audio, bytes, nullptr, 0);
        return false;
    }
    if (got < m_dataSize)
        SoundDebug("wave file read error: %s (not all data readed)", GetName() ? GetName() : "");
    m_buffer->Unlock(audio, bytes, nullptr, 0);
    return true;
}

// True means the buffer memory is usable, whether or not it had been lost. Restore brings back the
// memory but not the samples, so a caller that sees restored set has to fill the buffer again.
// Without a buffer, restored is not written.
bool SoundPCM::RestoreBuffer(bool* restored)
{
    if (!m_buffer)
        return false;
    if (restored)
        *restored = false;
    DWORD status = 0;
    HRESULT result = m_buffer->GetStatus(&status);
    if (DsFailed(result))
    {
        SoundDirectXError(result);
        return false;
    }
    if (!(status & DSBSTATUS_BUFFERLOST))
        return true;
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt)
    {
        result = m_buffer->Restore();
        if (DsSucceeded(result))
        {
            if (restored)
                *restored = true;
            return true;
        }
        // Only a buffer that is still lost is worth waiting for; if it stays lost for all 20
        // attempts, the calling thread is held for about 200 ms.
        if (result == DSERR_BUFFERLOST)
            Sleep(10);
    }
    SoundDirectXError(result);
    return false;
}

bool SoundPCM::Play(bool loop)
{
    if (!m_buffer)
        return false;
    // With the sound service off the call counts as a success, but nothing starts and m_playing
    // keeps its value.
    if (!SoundServiceEnabled())
        return true;
    loopFlag = loop;
    // DirectSound resumes from the current position, so without this a sound played again would go
    // on where it stopped.
    m_buffer->SetCurrentPosition(0);
    HRESULT result = m_buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
    if (DsFailed(result))
    {
        SoundDirectXError(result);
        return false;
    }
    m_playing = true;
    // No marker is set here, so starting a sound ends its running fade and takes the buffer's
    // present volume as the new base.
    OnVolumeSet();
    return true;
}

// Bit 0 of flags asks for looping, bit 1 for one-shot marking. MarkOneShot clears loopFlag, but
// Play runs after it and stores its own choice, so flags of 3 give a marked sound that loops. The
// volume is set only if Play succeeds.
bool SoundPCM::PlayEx(uint32_t flags, float volume)
{
    if (flags & 2)
        MarkOneShot();
    if (!Play((flags & 1) != 0))
        return false;
    SetVolume(volume);
    return true;
}

void SoundPCM::Stop()
{
    if (m_buffer)
        m_buffer->Stop();
    pausedMark = true;
    m_playing = false;
}

void SoundPCM::SetVolume(float volume)
{
    // Unlike the Ogg sounds, a wave without its buffer keeps its old volume.
    if (!m_buffer)
        return;
    // The buffer has to change before OnVolumeSet is called, because that reads the volume back
    // through GetVolume.
    SetSoundBufferVolume(m_buffer, volume);
    m_volume = volume;
    OnVolumeSet();
}

float SoundPCM::GetVolume()
{
    return SoundBufferVolume(m_buffer);
}

// Runs the fade first, then narrows the base's answer: the sound is alive only while it was
// started and the buffer reports that it is playing. A failed status query counts as not alive.
void SoundPCM::Update(float dt, bool* alive)
{
    SoundResource::Update(dt, alive);
    if (!alive || !*alive)
        return;
    *alive = false;
    if (m_playing && m_buffer)
    {
        DWORD status = 0;
        if (DsSucceeded(m_buffer->GetStatus(&status)))
            *alive = (status & DSBSTATUS_PLAYING) != 0;
    }
}

// Also refreshes pausedMark. Without a buffer, or when the status query fails, the answer is
// false, so false does not prove that the sound is playing.
bool SoundPCM::IsStopped()
{
    if (!m_buffer)
        return false;
    if (!m_playing)
    {
        pausedMark = true;
        return true;
    }
    DWORD status = 0;
    HRESULT result = m_buffer->GetStatus(&status);
    if (DsFailed(result))
    {
        SoundDirectXError(result);
        return false;
    }
    pausedMark = !(status & DSBSTATUS_PLAYING);
    return pausedMark;
}

bool SoundPCM::CopyFrom(SoundResource* other)
{
    if (!other)
        return false;
    Unload();
    // Unload has just set this flag, so it must be cleared after that call, not before.
    released = false;
    return DuplicateBuffer(other);
}

// The duplicate shares sample memory with the source but has its own position and volume. It
// overwrites m_buffer, so callers release the old one first. The data size is taken over only from
// another wave sound.
bool SoundPCM::DuplicateBuffer(SoundResource* other)
{
    if (!g_soundDevice)
        return false;
    HRESULT result = g_soundDevice->DuplicateSoundBuffer(other->GetBuffer(), &m_buffer);
    if (DsFailed(result))
    {
        m_buffer = nullptr;
        SoundDirectXError(result);
        return false;
    }
    if (auto* wave = dynamic_cast<SoundPCM*>(other))
        m_dataSize = wave->m_dataSize;
    return true;
}

void SoundPCM::Unload()
{
    ReleaseBuffer();
    m_playing = false;
    released = true;
}

void SoundPCM::MarkOneShot()
{
    released = true;
    oneShot = true;
    loopFlag = false;
}

// SoundPCM3D

SoundPCM3D::SoundPCM3D()
{
    m_parameters.dwSize = sizeof(DS3DBUFFER);
}

// The 3D interface goes first; the base destructor then stops and releases the buffer it came
// from.
SoundPCM3D::~SoundPCM3D()
{
    Release3D();
    released = true;
}

void SoundPCM3D::Release3D()
{
    if (m_buffer3D)
        m_buffer3D->Release();
    m_buffer3D = nullptr;
}

// Needs a valid m_buffer. On failure both interfaces are released, so the sound is left without a
// buffer rather than half set up.
bool SoundPCM3D::Attach3D(const char* path, bool logDirectX)
{
    void* query = nullptr;
    HRESULT result = m_buffer->QueryInterface(IID_IDirectSound3DBuffer, &query);
    if (DsFailed(result))
    {
        if (logDirectX)
            SoundDirectXError(result);
        else
            SoundDebug("ERROR: QueryInterface failed, file: %s", path);
        ReleaseBuffer();
        return false;
    }
    m_buffer3D = static_cast<IDirectSound3DBuffer*>(query);
    m_parameters = DS3DBUFFER();
    m_parameters.dwSize = sizeof(DS3DBUFFER);
    // Loads the cache with the buffer's own values, so later threshold tests compare with what the
    // buffer really holds. Parameters set before this point are replaced.
    result = m_buffer3D->GetAllParameters(&m_parameters);
    if (DsFailed(result))
    {
        if (logDirectX)
            SoundDirectXError(result);
        else
            SoundDebug("ERROR: pBuffer3D->GetAllParameters");
        Release3D();
        ReleaseBuffer();
        return false;
    }
    return true;
}

// Mono is demanded because DirectSound does not spatialise buffers with more channels.
bool SoundPCM3D::Load(const char* path)
{
    WaveFileReader reader;
    if (!OpenWave(reader, path, true))
        return false;
    const WAVEFORMATEX& format = reader.Format();
    DSBUFFERDESC description = SoundBufferDescription(
        DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_LOCSOFTWARE | DSBCAPS_MUTE3DATMAXDISTANCE, reader.ChunkSize(),
        format);
    Release3D();
    ReleaseBuffer();
    if (DsFailed(g_soundDevice->CreateSoundBuffer(&description, &m_buffer, nullptr)))
    {
        m_buffer = nullptr;
        SoundDebug("ERROR: cannot create sound buffer for file: %s", path);
        return false;
    }
    if (!Attach3D(path, false))
        return false;
    m_dataSize = reader.ChunkSize();
    FillBuffer(reader);
    return true;
}

// Unlike the base version this keeps m_buffer and m_playing, and gives up only the 3D interface.
void SoundPCM3D::Unload()
{
    Release3D();
    released = true;
}

// X is negated before it is compared and stored, so the cache holds mirrored coordinates. The
// difference is taken from the last position sent, not the last one asked for, so slow movement
// adds up until it passes the threshold.
void SoundPCM3D::SetPosition(float x, float y, float z)
{
    float mirroredX = -x;
    DSVECTOR& stored = m_parameters.vPosition;
    if (m_positionThreshold.Passed(stored.x - mirroredX, stored.y - y, stored.z - z))
    {
        stored = {mirroredX, y, z};
        if (m_buffer3D)
            m_buffer3D->SetPosition(mirroredX, y, z, DS3D_IMMEDIATE);
    }
}

void SoundPCM3D::SetVelocity(float x, float y, float z)
{
    DSVECTOR& stored = m_parameters.vVelocity;
    float dx = stored.x - x;
    float dy = stored.y - y;
    float dz = stored.z - z;
    // Comparing squares avoids a square root. With a threshold of 2, a change of (1, 1, 1) gives
    // 3, not above 4, and is skipped; (2, 1, 0) gives 5 and is sent.
    if (dx * dx + dy * dy + dz * dz > m_velocityThreshold * m_velocityThreshold)
    {
        stored = {x, y, z};
        if (m_buffer3D)
            m_buffer3D->SetVelocity(x, y, z, DS3D_IMMEDIATE);
    }
}

void SoundPCM3D::SetConeOrientation(float x, float y, float z)
{
    DSVECTOR& stored = m_parameters.vConeOrientation;
    if (m_coneThreshold.Passed(stored.x - x, stored.y - y, stored.z - z))
    {
        stored = {x, y, z};
        if (m_buffer3D)
            m_buffer3D->SetConeOrientation(x, y, z, DS3D_IMMEDIATE);
    }
}

void SoundPCM3D::SetCone(int32_t insideAngle, int32_t outsideAngle, int32_t outsideVolume)
{
    m_parameters.dwInsideConeAngle = DWORD(insideAngle);
    m_parameters.dwOutsideConeAngle = DWORD(outsideAngle);
    m_parameters.lConeOutsideVolume = outsideVolume;
    if (!m_buffer3D)
        return;
    // Deferred settings wait for CommitDeferredSettings on the listener, so angles and volume take
    // effect together.
    m_buffer3D->SetConeAngles(DWORD(insideAngle), DWORD(outsideAngle), DS3D_DEFERRED);
    m_buffer3D->SetConeOutsideVolume(outsideVolume, DS3D_DEFERRED);
}

void SoundPCM3D::SetMinDistance(float distance)
{
    m_parameters.flMinDistance = distance;
    if (m_buffer3D)
        m_buffer3D->SetMinDistance(distance, DS3D_IMMEDIATE);
}

void SoundPCM3D::SetMaxDistance(float distance)
{
    m_parameters.flMaxDistance = distance;
    if (m_buffer3D)
        m_buffer3D->SetMaxDistance(distance, DS3D_IMMEDIATE);
}

// The numbering is not DirectSound's: 0 disables 3D processing and 2 is normal, the reverse of the
// DS3DMODE constants, so mode must not be passed through directly. Other values are ignored.
void SoundPCM3D::SetMode(int32_t mode)
{
    DWORD dsMode;
    if (mode == 2)
        dsMode = DS3DMODE_NORMAL;
    else if (mode == 0)
        dsMode = DS3DMODE_DISABLE;
    else if (mode == 1)
        dsMode = DS3DMODE_HEADRELATIVE;
    else
        return;
    if (m_parameters.dwMode == dsMode)
        return;
    if (m_buffer3D)
        m_buffer3D->SetMode(dsMode, DS3D_DEFERRED);
    m_parameters.dwMode = dsMode;
}

void SoundPCM3D::SetPositionThreshold(float x, float y, float z)
{
    m_positionThreshold.Set(x, y, z);
}

void SoundPCM3D::SetVelocityThreshold(float threshold)
{
    m_velocityThreshold = std::fabs(threshold);
}

void SoundPCM3D::SetConeThreshold(float x, float y, float z)
{
    m_coneThreshold.Set(x, y, z);
}

void SoundPCM3D::Update(float dt, bool* alive)
{
    SoundPCM::Update(dt, alive);
}

// A null source leaves this sound untouched. Otherwise the 3D interface and then the buffer are
// released, the source buffer is duplicated, and the copy gets a 3D interface and parameter cache
// of its own. The name is not copied; it serves only for messages.
bool SoundPCM3D::CopyFrom(SoundResource* other)
{
    if (!other)
        return false;
    Unload();
    // The buffer goes with the object in Unload; one replaced here goes now.
    ReleaseBuffer();
    released = false;
    if (!DuplicateBuffer(other))
        return false;
    return Attach3D(GetName() ? GetName() : "", true);
}
