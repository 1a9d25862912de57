#pragma once
// SoundService: the engine's single sound service, a kernel service created by
// the class name "SoundService". It owns the DirectSound device, the primary
// buffer and the 3-D listener, every sound object (created by file name,
// addressed by ZPUID kind 64), the category volumes, the fades, the enabled
// switch and the listener that follows the camera. Its update runs in the
// kernel's phase-4 pass at most every 20 ms.

#include "kernel/zp_globals.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_mel.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"
#include "platform/dsound/dsound.h"
#include "sound/zp_axis_thresholds.h"

#include <cstdint>
#include <vector>

class SoundService;
class SoundResource;
class AliasSound;
class SoundAlias;
struct SoundAliasEntry;
class AmbientSoundConfig;
struct AmbienceWeight;

// Object-id kind of sound objects.
constexpr uint32_t SOUND_UID_KIND = 64;
// File types of GetFileType.
constexpr int32_t SOUND_FILE_NONE = 0;
constexpr int32_t SOUND_FILE_WAVE = 1;
constexpr int32_t SOUND_FILE_OGG = 2;
constexpr int32_t SOUND_FILE_ALIAS = 3;

// The multimedia timer of the update (milliseconds); tests and tools step
// their own. Null restores the system's.
using SoundClock = uint32_t (*)();
void SetSoundClock(SoundClock clock);
uint32_t SoundClockNow();

// The C library generator of the sound code (values 0..32767): the engine's
// classic rand unless a test or tool puts its own in place (null restores it).
using SoundRandomSource = int (*)();
void SetSoundRandom(SoundRandomSource source);
int SoundRand();

// The live sound object of an id of the service, or null.
SoundResource* SoundFromId(const ZPUID& id);

// Text for the debugger alone (standard error here).
void SoundDebuggerOutput(const char* text);

// Debug line of the sound code: formatted into a 4092-character buffer and
// traced; a null format traces "null".
void SoundDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "SoundService DirectX Error: '%s'\n" with DirectX's text of the result.
void SoundDirectXError(HRESULT result);

// The volume law: linear volume 0..1 to DirectSound attenuation (hundredths
// of a decibel, -10000..0, always even) and back.
int32_t SoundVolumeToAttenuation(float volume);
float SoundAttenuationToVolume(int32_t attenuation);

// The same through the running service (g_soundService); with none, as a
// service that is on and at full volume.
int32_t ServiceVolumeToAttenuation(float volume);
float ServiceAttenuationToVolume(int32_t attenuation);
bool SoundServiceEnabled();
float ServiceMusicVolume();
// What a video player asks of the running service: false without one, else
// whether sound is on, the master volume and the service's device.
bool QueryServiceForVideo(bool& enabled, float& volume, IDirectSound8*& device);

struct AmbientLayer
{
    float coefficient = 1.0f;
    bool playing = true;
    CString name;
    ZPUID sound;
};

// Starts making the sound device on a thread of its own (with the device
// options of this moment), so that it opens while the window does; the next
// SoundService::Init takes it, as it would have made it there. Without this
// call Init makes its device itself.
void StartOpeningSoundDevice();
// Waits for and releases a device started early that no service took (a
// start that ended before its services).
void DiscardEarlySoundDevice();

class SoundService : public ZP_MEL_SERVICE
{
public:
    SoundService();
    ~SoundService() override;

    int32_t Process(int32_t pass) override;
    uint32_t GetFlags() override { return 9; }
    bool Init() override;

    virtual ZPUID CreateSound(const char* path, bool is3D);
    virtual AliasSound* CreateAliasSound();
    virtual void ReleaseSound(const ZPUID& id);
    virtual bool PlayOnce(const char* path, float factor);
    virtual void PlayFile(const char* path, float factor, bool oneShot, bool absolute);
    virtual void PauseAll();
    virtual void ResumeAll();
    virtual void FadeAll(float target, float duration);
    virtual void FadeMusicSilenceOthers(float target, float duration);
    virtual void FadeMusic(float target, float duration);
    virtual void FadeEffects(float target, float duration);
    virtual void SetEnabled(bool enabled);
    virtual bool IsEnabled();
    virtual SoundResource* FindSound(const char* name);
    virtual void SetMusicVolume(float volume);
    virtual float GetMusicVolume();
    virtual void SetSoundVolume(float volume);
    virtual float GetSoundVolume();
    virtual bool SetAmbientLayerCoeff(int32_t layer, float coefficient);
    virtual void SetAmbientVolume(float volume);
    virtual float GetAmbientLayerCoeff(int32_t layer);
    virtual float GetAmbientVolume();
    virtual void SetVoiceVolume(float volume);
    virtual float GetVoiceVolume();
    virtual void SetListenerPosition(float x, float y, float z);
    virtual void SetListenerVelocity(float x, float y, float z);
    virtual void SetListenerOrientation(float frontX, float frontY, float frontZ, float topX, float topY,
                                        float topZ);
    virtual void SetDistanceFactor(float factor);
    virtual void SetRolloffFactor(float factor);
    virtual void SetDopplerFactor(float factor);
    virtual void SetListenerPositionThreshold(float x, float y, float z);
    virtual void SetListenerVelocityThreshold(float threshold);
    virtual void SetListenerOrientationThreshold(float x, float y, float z);
    virtual Vector3 GetListenerPosition();
    virtual void SetTrackCamera(bool track);
    virtual ZPUID CreateAmbience(const char* path);
    virtual void ReleaseAmbience(const ZPUID& id);
    virtual int32_t FindAmbienceGroup(const ZPUID& id, const char* name);
    virtual void SetAmbienceWeights(const ZPUID& id, const AmbienceWeight* weights, int32_t count);
    virtual bool SetAmbientLayerPlaying(int32_t layer, bool playing);
    virtual bool SetAmbientLayerSound(int32_t layer, const ZPUID& id);
    virtual bool SetAmbientLayerName(int32_t layer, const char* name);
    virtual bool GetAmbientLayerSound(int32_t layer, ZPUID* id);
    virtual const char* GetAmbientLayerName(int32_t layer);
    virtual int32_t VolumeToAttenuation(float volume);
    virtual float AttenuationToVolume(int32_t attenuation);
    virtual bool ParseAliasFile(const char* path, const char* nameForMessages);
    virtual bool WriteAliasFile(SoundAlias* alias);
    virtual bool LoadAliasFiles(const char* folder);
    virtual SoundAlias* CreateAlias(const char* soundPath);
    virtual SoundAlias* DuplicateAlias(SoundAlias* alias, const char* soundPath);
    virtual bool RemoveAlias(SoundAlias* alias);
    virtual void ClearAliases();
    virtual SoundAlias* FindAliasByKey(const char* key);
    virtual SoundAlias* FindAliasByName(const char* name);
    virtual SoundAlias* FindAliasByFile(const char* path);
    virtual bool PlayAliasRecord(SoundAlias* alias, float factor, bool oneShot);
    virtual bool PlayAlias(const char* key, float factor, bool oneShot);
    virtual bool PlayAliasFromFile(const char* path, float factor, bool oneShot);
    virtual char* MakeAliasKey(const char* path);
    virtual char* AliasKeyToPath(const char* key);
    virtual SoundAliasEntry* AddAliasEntry(SoundAlias* alias, const char* soundFile);
    virtual bool RemoveAliasEntryByFile(SoundAlias* alias, const char* file);
    virtual bool RemoveAliasEntryAt(SoundAlias* alias, int32_t index);
    virtual int32_t GetAliasEntryCount(SoundAlias* alias);
    virtual SoundAliasEntry* GetAliasEntry(SoundAlias* alias, int32_t index);
    virtual SoundAliasEntry* FindAliasEntryByFile(SoundAlias* alias, const char* file);
    virtual SoundAliasEntry* GetRandomAliasEntry(SoundAlias* alias);
    virtual SoundAliasEntry* ChooseAliasEntry(SoundAlias* alias);
    virtual void SetMusicDecodeMode(bool decodeAtLoad);
    virtual void ReleaseAllMusic();

    // Plain members.
    static int32_t GetFileType(const char* path);
    // What the hex map's ambient land sounds read: whether sound is on, the
    // master volume (the sound volume, as videos take it) and the factor of
    // ambient channel 0..2 (0 for other channels).
    bool IsSoundOn() { return IsEnabled(); }
    float GetMasterVolume() { return GetSoundVolume(); }
    float GetChannelVolume(int32_t channel) { return GetAmbientLayerCoeff(channel); }
    SoundResource* Create(const char* path, bool is3D);

    // The camera the listener follows: the graphics service hands its view
    // matrix over whenever it changes (row-vector convention).
    void SetCameraView(const Matrix4& view);

    // Runs the music reload (every type-3 object recreated and restarted).
    void ReloadMusic();

    IDirectSound8* GetDevice() const { return m_device; }
    IDirectSound3DListener* GetListener() const { return m_listener; }
    bool HasDevice() const { return !m_noDevice && m_device; }
    bool Has3D() const { return !m_no3D; }
    float GetFadePeriod() const { return m_fadePeriod; }
    bool GetDecodeAtLoad() const { return m_decodeAtLoad; }
    const DS3DLISTENER& GetListenerParameters() const { return m_listenerParameters; }
    SoundResource* GetFirstSound() const { return m_head; }
    uint32_t GetSoundCount() const;
    // The alias registry and the ambience configurations, in their order.
    const std::vector<SoundAlias*>& GetAliases() const { return m_aliases; }
    const std::vector<AmbientSoundConfig*>& GetAmbience() const { return m_ambience; }
    AmbientSoundConfig* FindAmbience(const ZPUID& id);

private:
    bool CreatePrimaryBuffer();
    void ReadSettings();
    bool IsSilencedNow() const;
    void Link(SoundResource* sound);
    void Unlink(SoundResource* sound);
    void FollowCamera();
    void StepAmbience();
    template <class Step>
    void ForEachSound(Step step);
    // The steps every fade shares: nothing without a device, the service's
    // period for a negative duration, each sound marked when it ends silent,
    // then step(sound, duration).
    template <class Step>
    void FadeEach(float target, float duration, Step step);

    IDirectSound8* m_device = nullptr;
    IDirectSoundBuffer* m_primary = nullptr;
    IDirectSound3DListener* m_listener = nullptr;
    DS3DLISTENER m_listenerParameters;
    bool m_noDevice = false;
    bool m_no3D = false;
    bool m_trackCamera = true;
    AxisThresholds m_positionThreshold;
    AxisThresholds m_orientationThreshold;
    float m_velocityThreshold = 0;
    float m_recordedPosition[3] = {0, 0, 0};
    Vector3 m_cameraPosition;
    Vector3 m_cameraVelocity;
    Vector3 m_cameraFront;
    Vector3 m_cameraTop;
    Matrix4 m_cameraView;
    bool m_hasCamera = false;
    SoundResource* m_head = nullptr;
    SoundResource* m_walkNext = nullptr;
    float m_musicVolume = 1.0f;
    float m_soundVolume = 1.0f;
    float m_voiceVolume = 1.0f;
    float m_ambientVolume = 1.0f;
    float m_fadePeriod = 1.0f;
    bool m_enabled = true;
    uint32_t m_lastUpdate = 0;
    AmbientLayer m_layers[3];
    bool m_decodeAtLoad = true;
    bool m_settingsRead = false;
    std::vector<SoundAlias*> m_aliases;
    std::vector<AmbientSoundConfig*> m_ambience;
};
