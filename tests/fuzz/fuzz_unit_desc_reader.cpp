// Reads any input as a unit description, as the description database does,
// with a sample item and skill grid. "main.char" is the whole input; see
// fuzz_input_files.h.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>

namespace fuzz_unit_desc_reader {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    FuzzInputFiles files("main.char", data, size);
    gmMRVSkillDatabase skills;
    skills.AddGrid("grid");
    gmMRVItemDatabase items;
    auto* item = new MRVITEM;
    item->id = "sword";
    items.AddItem(item);
    gmMRVUnitDescDatabase db;
    db.SetServices(&items, &skills);
    ZP_PARSER parser(true);
    RegisterUnitDescKeywords(parser);
    parser.SetLineMode(true);
    ReadUnitDescription("main.char", db, parser);
    const MRVUNITDESC* d = db.GetDesc(0);
    if (db.GetCount() != 1 || !d)
        std::abort();
    if (d->level < 1 || d->upgrade_level < d->level || uint32_t(d->level_cap) < uint32_t(d->level))
        std::abort();
    if (d->unit_scene.GetCount() > 1 || d->unit_scene_arena.GetCount() > 1)
        std::abort();
    for (uint32_t i = 0; i < d->geus.GetCount(); ++i)
    {
        if (d->geus[i].event < 1 || d->geus[i].event > 16)
            std::abort();
        for (uint32_t j = 0; j < i; ++j)
            if (d->geus[j].event == d->geus[i].event)
                std::abort();
    }
    if (!d->landguardian && (d->guardian_level != -1 || !d->next_guardian_id.IsEmpty()))
        std::abort();
    db.Find(d->id.GetText());
    return 0;
}

} // namespace fuzz_unit_desc_reader

ZP_FUZZ_TARGET(fuzz_unit_desc_reader)
