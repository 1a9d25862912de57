// Reads any input as a scheme file, as the description database does: every
// slot's weights stay between 0 and 1 and add up to 1 when any is set.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_heap.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cmath>
#include <cstdlib>

namespace fuzz_unit_scheme_reader {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    FuzzInputFiles files("main.scheme", data, size);
    gmMRVUnitDescDatabase db;
    ZP_PARSER parser(true);
    parser.AddKeyword(50, "scheme", "SCHEME_OPEN");
    parser.AddKeyword(51, "dex", "SCHEME_DEX");
    parser.AddKeyword(52, "int", "SCHEME_INT");
    parser.AddKeyword(53, "str", "SCHEME_STR");
    parser.AddKeyword(54, "agi", "SCHEME_AGI");
    parser.AddKeyword(55, "vit", "SCHEME_VIT");
    parser.SetLineMode(true);
    char* text = nullptr;
    int32_t values[5] = {0, 0, 0, 0, 0};
    if (parser.LoadFile("main.scheme", &text, true))
        db.ReadSchemeText(parser, "main.scheme", values);
    if (text)
        MemFree(text);
    for (int32_t slot = 0; slot < MRV_UNIT_SCHEME_COUNT; ++slot)
    {
        const MRVUNITSCHEME& s = db.GetSchemeSlot(slot);
        const float w[5] = {s.dex, s.intel, s.str, s.agi, s.vit};
        float sum = 0.0f;
        for (float v : w)
        {
            if (!(v >= 0.0f && v <= 1.0f))
                std::abort();
            sum += v;
        }
        if (sum != 0.0f && std::fabs(sum - 1.0f) > 1e-4f)
            std::abort();
    }
    return 0;
}

} // namespace fuzz_unit_scheme_reader

ZP_FUZZ_TARGET(fuzz_unit_scheme_reader)
