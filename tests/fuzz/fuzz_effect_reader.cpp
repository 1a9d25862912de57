// Reads any input as an effect profile file, as the effect manager does, then
// derives every profile's flags, category and description. Every profile
// keeps its classification within its ranges, and an instant effect is never
// periodic. "main.effect" is the whole input; see fuzz_input_files.h.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVEffectManager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>

namespace fuzz_effect_reader {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    FuzzInputFiles files("main.effect", data, size);
    gmMRVEffectManager manager;
    ScopedGlobal<gmMRVEffectManager> use(g_effectManager, &manager);
    ZP_PARSER parser(true);
    gmMRVEffectManager::SFInitEffectManagerParser(parser);
    parser.SetLineMode(true);
    char* text = nullptr;
    if (parser.LoadFile("main.effect", &text, true))
        manager.ReadEffectValues(parser);
    if (text)
        MemFree(text);
    for (uint32_t i = 0; i < manager.GetProfileCount(); ++i)
    {
        MRVEFFECT& profile = *manager.GetProfile(i);
        gmMRVEffectManager::ComputeFlags(profile);
        gmMRVEffectManager::ComputeCategory(profile);
        if (profile.category < 0 || profile.category > 20 || profile.kind < 0 || profile.kind > 27)
            std::abort();
        if (profile.durationValue == 0 && (profile.periodic || profile.changesStats))
            std::abort();
        if (profile.element < -1 || profile.element > 9)
            std::abort();
        CString description;
        MRVEFFECT::BuildDescription(description, profile, 0);
        manager.GetDescriptionText(profile.name.GetText());
    }
    return 0;
}

} // namespace fuzz_effect_reader

ZP_FUZZ_TARGET(fuzz_effect_reader)
