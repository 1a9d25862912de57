// Reads any input as the voice-over and as the interface sound profile, as
// the game core does. "main.ini" is the whole input; see fuzz_input_files.h.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVGameEventUnitSoundDatabase.h"
#include "support/log_capture.h"

#include <cstdlib>

namespace fuzz_unit_event_sounds {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    FuzzInputFiles files("main.ini", data, size);
    CDynamicArray<MRVVOICEOVERRECORD> voice;
    CDynamicArray<MRVGEISRECORD> geis;
    if (!gmMRVGameEventUnitSoundDatabase::LoadVoiceOver("main.ini", voice) ||
        !gmMRVGameEventUnitSoundDatabase::LoadGeisInfo("main.ini", geis))
        std::abort();
    for (const MRVVOICEOVERRECORD& r : voice)
        if (r.event < 1 || r.event > 16)
            std::abort();
    for (const MRVGEISRECORD& r : geis)
        if (r.event < 1 || r.event > MRV_GEIS_EVENT_COUNT ||
            gmMRVGameEventUnitSoundDatabase::Find(r.event, geis) == nullptr)
            std::abort();
    return 0;
}

} // namespace fuzz_unit_event_sounds

ZP_FUZZ_TARGET(fuzz_unit_event_sounds)
