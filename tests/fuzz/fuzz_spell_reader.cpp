// Reads any input as a spell file, as the spell database does, links it and
// asks every price. "main.spell" is the whole input; see fuzz_input_files.h.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>

namespace fuzz_spell_reader {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    FuzzInputFiles files("main.spell", data, size);
    gmMRVEffectManager effects;
    gmMRVSpellDatabase db;
    db.SetEffects(&effects);
    ZP_PARSER parser(true);
    RegisterSpellKeywords(parser);
    parser.SetLineMode(true);
    if (ReadSpellProfile("main.spell", db, parser) != (db.GetCount() == 1))
        std::abort();
    db.LinkSpells();
    if (const MRVSPELL* spell = db.GetSpell(0))
    {
        if (spell->target < 0 || spell->target > 3 || spell->kind == 2 || spell->kind < 0 || spell->kind > 5)
            std::abort();
        for (int32_t kind = -1; kind <= 3; ++kind)
            for (int32_t r = -1; r <= 8; ++r)
                for (bool full : {false, true})
                {
                    int32_t cost = MRVSPELLCOST::Get(r, *spell, kind, full);
                    if ((r < 0 || r > 7 || kind < 0 || kind > 2) && cost)
                        std::abort();
                }
    }
    return 0;
}

} // namespace fuzz_spell_reader

ZP_FUZZ_TARGET(fuzz_spell_reader)
