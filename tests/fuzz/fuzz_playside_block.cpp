// Reads the input as a network side block into a side with a small spell
// book, then writes the side (with lord and player type) and reads that
// block into a second side: the second side writes the same block. The
// block never renames a side to nothing it cannot write back, and no
// resource index outside the table reaches the record.
#include "fuzz_registry.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_playside_block {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void AddSpells(MRV_PLAYSIDE& side)
{
    side.spells.Add(MRVSIDESPELL{CString("fireball"), 0});
    side.spells.Add(MRVSIDESPELL{CString("Healing"), 0});
}

void Read(MRV_PLAYSIDE& side, const std::string& text)
{
    ZP_PARSER parser;
    AddPlaySideKeywords(parser);
    parser.SetText(text.c_str(), int32_t(text.size()));
    side.Load(parser);
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 16))
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GMMRVCORE core;

    MRV_PLAYSIDE first("empire");
    AddSpells(first);
    Read(first, text);
    Check(first.race == GetRaceIdByName(first.raceName.GetText()));
    // The name read may be any token; the copy is written under a plain one.
    first.SetName("elves");
    CString written;
    first.Save(written, false);

    MRV_PLAYSIDE second("neutral");
    AddSpells(second);
    Read(second, written.GetText());
    CString again;
    second.Save(again, false);
    Check(std::string(written.GetText()) == again.GetText());
    return 0;
}

} // namespace fuzz_playside_block

ZP_FUZZ_TARGET(fuzz_playside_block)
