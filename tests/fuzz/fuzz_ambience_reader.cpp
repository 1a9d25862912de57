// Reads any input as an ambience configuration (a service without a device
// makes no sounds), then gives the groups weights drawn from the input: every
// target stays within 0..1.
#include "fuzz_registry.h"
#include "fuzz_sound_input.h"
#include "sound/zp_sound_ambience.h"
#include "sound/zp_sound_service.h"
#include "support/log_capture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace fuzz_ambience_reader {

using namespace fuzz_sound;

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static Folder folder("in.ambience");
    static SoundService service;
    folder.Write(data, size);
    AmbientSoundConfig config;
    Check(ReadAmbientSoundConfig(service, config, "in.ambience"));
    for (const AmbientSoundGroup* group : config.groups)
        for (const ZPUID& sound : group->sounds)
            Check(sound.IsNull());
    std::vector<AmbienceWeight> weights;
    for (size_t at = 0; at + 8 <= size && weights.size() < 64; at += 8)
    {
        AmbienceWeight weight;
        std::memcpy(&weight.group, data + at, 4);
        std::memcpy(&weight.weight, data + at + 4, 4);
        if (!std::isfinite(weight.weight))
            weight.weight = 0;
        weights.push_back(weight);
    }
    ComputeAmbienceTargets(config, weights.data(), int32_t(weights.size()));
    for (AmbientSoundGroup* group : config.groups)
    {
        Check(group->target >= 0 && group->target <= 1);
        config.Step(service, 0.1f);
        Check(!std::isnan(group->current));
    }
    return 0;
}

} // namespace fuzz_ambience_reader

ZP_FUZZ_TARGET(fuzz_ambience_reader)
