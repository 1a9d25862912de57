// Reads any input as a party pattern, through the parser as a pattern file
// and as an inline pattern, then resolves it over a few unit descriptions:
// every slot keeps its ranges and a resolution stays within a full party.
// The text after the input's first NUL byte is not used.
#include "base/crt_rand.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVPartyPattern.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_party_pattern {

namespace {

gmMRVUnitDescDatabase& Descs()
{
    static gmMRVUnitDescDatabase descs;
    static bool filled = false;
    if (!filled)
    {
        filled = true;
        const struct
        {
            const char* id;
            const char* side;
            int32_t unitClass;
            int32_t level;
            bool healer;
        } kDescs[] = {{"sword", "empire", MRV_UNIT_CLASS_MELEE, 1, false},
                      {"knight", "empire", MRV_UNIT_CLASS_MELEE, 6, false},
                      {"mage", "elves", MRV_UNIT_CLASS_CASTER, 3, false},
                      {"priest", "elves", MRV_UNIT_CLASS_CASTER, 2, true},
                      {"thief", "demons", MRV_UNIT_CLASS_ROGUE, 0, false}};
        for (const auto& k : kDescs)
        {
            auto* desc = new MRVUNITDESC();
            desc->id = k.id;
            desc->side = k.side;
            desc->unit_class = k.unitClass;
            desc->level = k.level;
            desc->healer = k.healer ? 1 : 0;
            descs.AddDesc(desc);
        }
    }
    return descs;
}

void Check(const MRVPARTYPATTERN& pattern)
{
    for (const MRVPARTYSLOT& slot : pattern.slots)
    {
        if (slot.count < 1 || slot.kind < 0 || slot.kind > 5)
            std::abort();
        if (slot.kind != 0 && (slot.min_level < 1 || slot.max_level < slot.min_level ||
                               (slot.level != -1 && slot.level < slot.min_level)))
            std::abort();
    }
    std::vector<MRVPARTYENTRY> out;
    ResolvePartyPattern(pattern, out, &Descs());
    if (out.size() > MRV_PARTY_PATTERN_MAX_ENTRIES)
        std::abort();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 4096)
        return 0;
    crt_srand(1);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string clean = text.substr(0, text.find('\0'));
    {
        ZP_PARSER parser(true);
        SFPartyParserInit(parser);
        parser.SetText(clean.c_str(), int32_t(clean.size()), CString("fuzz.party"));
        MRVPARTYPATTERN pattern;
        ReadPartyPattern(parser, pattern, &Descs());
        parser.SetText(nullptr, 0);
        Check(pattern);
    }
    MRVPARTYPATTERN inlinePattern;
    ParseInlinePartyPattern(clean.c_str(), "fuzz", inlinePattern, &Descs());
    Check(inlinePattern);
    return 0;
}

} // namespace fuzz_party_pattern

ZP_FUZZ_TARGET(fuzz_party_pattern)
