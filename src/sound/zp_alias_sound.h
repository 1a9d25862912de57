#pragma once
// AliasSound: the sound of a placed emitter. It holds sound files with
// weights, plays one chosen at random each time (a one-shot wave sound of the
// service, a sub-sound), can play again by itself after random pauses, and
// keeps its sub-sounds 3 units from the listener toward the emitter.

#include "kernel/zp_string.h"
#include "sound/zp_sound_resource.h"

#include <cstdint>
#include <vector>

class SoundService;

struct AliasSoundEntry
{
    CString file;
    CString folder;
    int32_t weight = 1;
};

class AliasSound : public SoundResource
{
public:
    AliasSound();
    ~AliasSound() override;

    bool Load(const char* file) override;
    bool Play(bool loop) override;
    void Stop() override;
    void SetVolume(float volume) override;
    float GetVolume() override { return m_volume; }
    void Unload() override;
    void MarkOneShot() override { Unload(); }
    void SetPosition(float x, float y, float z) override;
    void SetMode(int32_t mode) override { m_mode = mode; }
    void SetPositionThreshold(float x, float y, float z) override;
    int32_t GetMode() override { return m_mode; }
    void Update(float dt, bool* alive) override;
    int32_t GetType() override { return SOUND_TYPE_ALIAS; }

    // The file of an entry by index (null past the end); removing keeps the
    // order of the others.
    const char* GetEntryFile(int32_t index) const;
    bool RemoveEntry(int32_t index);
    // The entry Play would take for a draw r of the weighted choice.
    int32_t ChooseEntry(uint32_t r) const;
    // A sub-sound that goes away leaves the list.
    void ForgetSubSound(SoundResource* sound);

    const std::vector<SoundResource*>& GetSubSounds() const { return m_subSounds; }
    const float* GetPlacement() const { return m_placement; }
    double GetClock() const { return m_clock; }
    double GetNextPlayTime() const { return m_nextPlayTime; }

    // Read and written by the owner directly.
    int32_t nextWeight = 1;
    std::vector<AliasSoundEntry> entries;
    float volumeFactor = 1.0f;
    bool is3D = true;
    bool loop = false;
    bool repeat = false;
    float minimumPause = 0;
    float maximumPause = 0;

private:
    SoundService* m_service = nullptr;
    std::vector<SoundResource*> m_subSounds;
    float m_volume = 1.0f;
    float m_position[3] = {0, 0, 0};
    float m_placement[3] = {0, 0, 0};
    float m_threshold[3] = {0, 0, 0};
    double m_clock = 0;
    double m_nextPlayTime = 0;
    int32_t m_mode = 2;
};
