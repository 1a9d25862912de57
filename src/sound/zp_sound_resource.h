#pragma once
// Sound objects: the base SoundResource with the volume fade every sound
// shares and the flags by which the sound service deletes objects, and the
// two wave classes, SoundPCM (a plain DirectSound buffer) and SoundPCM3D (a
// buffer with its 3-D interface). The sound service owns every object.

#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "platform/dsound/dsound.h"
#include "sound/zp_axis_thresholds.h"

#include <cstdint>

class AliasSound;
class WaveFileReader;

// Sound types as GetType answers them.
constexpr int32_t SOUND_TYPE_BASE = 0;
constexpr int32_t SOUND_TYPE_PCM = 1;
constexpr int32_t SOUND_TYPE_PCM3D = 2;
constexpr int32_t SOUND_TYPE_OGG = 3;
constexpr int32_t SOUND_TYPE_ALIAS = 4;

// The description of a sound's buffer of bytes in format.
DSBUFFERDESC SoundBufferDescription(DWORD flags, uint32_t bytes, const WAVEFORMATEX& format);
// A buffer's volume through the service's volume law: 0 with no buffer or
// when the buffer cannot say.
float SoundBufferVolume(IDirectSoundBuffer* buffer);
// Sets it through the law; the DirectX error line on failure, nothing with
// no buffer.
void SetSoundBufferVolume(IDirectSoundBuffer* buffer, float volume);

class SoundResource
{
public:
    SoundResource();
    virtual ~SoundResource();
    SoundResource(const SoundResource&) = delete;
    SoundResource& operator=(const SoundResource&) = delete;

    virtual bool Load(const char* path);
    virtual bool Play(bool loop);
    virtual bool PlayEx(uint32_t flags, float volume);
    virtual void Stop();
    virtual void SetVolume(float volume);
    virtual float GetVolume();
    virtual void Unload();
    virtual void MarkOneShot();
    virtual void SetPosition(float x, float y, float z);
    virtual void SetVelocity(float x, float y, float z);
    virtual void SetConeOrientation(float x, float y, float z);
    virtual void SetCone(int32_t insideAngle, int32_t outsideAngle, int32_t outsideVolume);
    virtual void SetMinDistance(float distance);
    virtual void SetMaxDistance(float distance);
    virtual void SetMode(int32_t mode);
    virtual const char* GetName();
    virtual void SetPositionThreshold(float x, float y, float z);
    virtual void SetVelocityThreshold(float threshold);
    virtual void SetConeThreshold(float x, float y, float z);
    virtual int32_t GetMode();
    virtual void Reserved1(int32_t);
    virtual void Reserved2(int32_t);
    virtual void SetOwner(AliasSound* owner);
    virtual bool IsStopped();
    virtual bool StartFade(double target, double duration);
    virtual bool OnVolumeSet();
    // The fade step; alive, when given, is set to whether the sound still
    // plays (true here).
    virtual void Update(float dt, bool* alive);
    virtual bool CopyFrom(SoundResource* other);
    virtual IDirectSoundBuffer* GetBuffer();
    virtual int32_t GetType();

    // A private copy of the text; null frees the name.
    void SetName(const char* name);
    // The folder becomes the text before the last backslash and the path is
    // cut there; with no backslash the folder is empty.
    void SetFolder(char* path);
    const char* GetFolder() const { return m_folder.GetText(); }

    // Service bookkeeping.
    ZPUID id;
    SoundResource* previous = nullptr;
    SoundResource* next = nullptr;
    bool loopFlag = false;
    bool released = false;
    bool oneShot = false;
    bool stopped = false;
    bool pausedMark = false;

    bool IsFading() const { return m_fading; }
    double GetFadeTarget() const { return m_fadeTarget; }

protected:
    AliasSound* m_owner = nullptr;
    CString m_folder;
    double m_fadeTarget = 0;
    double m_fadeCurrent = 0;
    double m_fadeDelta = 0;
    double m_fadeDuration = 0;
    bool m_fading = false;
    char* m_name = nullptr;
};

// A wave file in a plain DirectSound buffer.
class SoundPCM : public SoundResource
{
public:
    SoundPCM() = default;
    ~SoundPCM() override;

    bool Load(const char* path) override;
    bool Play(bool loop) override;
    bool PlayEx(uint32_t flags, float volume) override;
    void Stop() override;
    void SetVolume(float volume) override;
    float GetVolume() override;
    void Unload() override;
    void MarkOneShot() override;
    bool IsStopped() override;
    void Update(float dt, bool* alive) override;
    bool CopyFrom(SoundResource* other) override;
    IDirectSoundBuffer* GetBuffer() override { return m_buffer; }
    int32_t GetType() override { return SOUND_TYPE_PCM; }

    virtual bool FillBuffer(WaveFileReader& reader);
    virtual bool RestoreBuffer(bool* restored);

    uint32_t GetDataSize() const { return m_dataSize; }
    bool IsPlaying() const { return m_playing; }

protected:
    // The steps both wave classes load with: the name kept, the wave opened
    // and checked (mono first where asked, then PCM), a device there to make
    // the buffer on. The reader stays open on success.
    bool OpenWave(WaveFileReader& reader, const char* path, bool monoOnly);
    // The device's duplicate of other's buffer becomes this one's, with
    // other's data size when it is a wave: the DirectX error line on failure.
    bool DuplicateBuffer(SoundResource* other);
    void ReleaseBuffer();

    float m_volume = 0;
    bool m_playing = false;
    IDirectSoundBuffer* m_buffer = nullptr;
    uint32_t m_dataSize = 0;
};

// A mono wave file in a DirectSound 3-D buffer. Positions are mirrored in x.
class SoundPCM3D : public SoundPCM
{
public:
    SoundPCM3D();
    ~SoundPCM3D() override;

    bool Load(const char* path) override;
    void Unload() override;
    void SetPosition(float x, float y, float z) override;
    void SetVelocity(float x, float y, float z) override;
    void SetConeOrientation(float x, float y, float z) override;
    void SetCone(int32_t insideAngle, int32_t outsideAngle, int32_t outsideVolume) override;
    void SetMinDistance(float distance) override;
    void SetMaxDistance(float distance) override;
    void SetMode(int32_t mode) override;
    void SetPositionThreshold(float x, float y, float z) override;
    void SetVelocityThreshold(float threshold) override;
    void SetConeThreshold(float x, float y, float z) override;
    void Update(float dt, bool* alive) override;
    bool CopyFrom(SoundResource* other) override;
    int32_t GetType() override { return SOUND_TYPE_PCM3D; }

    const DS3DBUFFER& GetParameters() const { return m_parameters; }

private:
    void Release3D();
    // Takes the 3-D interface and its parameters from the buffer.
    bool Attach3D(const char* path, bool logDirectX);

    IDirectSound3DBuffer* m_buffer3D = nullptr;
    DS3DBUFFER m_parameters;
    AxisThresholds m_positionThreshold;
    AxisThresholds m_coneThreshold;
    float m_velocityThreshold = 0;
};
