#pragma once
// Ambience: configurations of looping sound groups whose volumes move toward
// weighted targets in every service update. (The three ambient layers are
// plain members of the sound service.)

#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class SoundService;

// Keyword ids of the ambience configuration format.
constexpr int32_t AMBIENCE_TOKEN_ASOUND = 51;
constexpr int32_t AMBIENCE_TOKEN_FILE = 52;

// One weighted reference to a group.
struct AmbienceWeight
{
    int32_t group = 0;
    float weight = 0;
};

struct AmbientSoundGroup
{
    CString name;
    std::vector<ZPUID> sounds;
    float target = 0;
    float current = 0;
};

class AmbientSoundConfig
{
public:
    AmbientSoundConfig() = default;
    ~AmbientSoundConfig();
    AmbientSoundConfig(const AmbientSoundConfig&) = delete;
    AmbientSoundConfig& operator=(const AmbientSoundConfig&) = delete;

    // Moves every group's volume one step toward its target and gives it to
    // the group's live sounds.
    void Step(SoundService& service, float step);

    ZPUID id;
    std::vector<AmbientSoundGroup*> groups;
};

// Reads a configuration file into config, creating and starting its sounds
// through the service.
bool ReadAmbientSoundConfig(SoundService& service, AmbientSoundConfig& config, const char* path);

// The targets the weights give (what SetAmbienceWeights stores): every group
// starts at 0; each pair adds (1 - |w|) + 0.3 to its group; then target / N
// x 2, at most 1 and at least 0. With no pairs every target is 0.
void ComputeAmbienceTargets(AmbientSoundConfig& config, const AmbienceWeight* weights, int32_t count);
