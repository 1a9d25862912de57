// Reads any input as an item profile (banner blocks included), as the item
// database does, then links the descriptions, prices the item and resolves
// and picks among the profiles. "main.item" is the whole input; see
// fuzz_input_files.h.
#include "fuzz_input_files.h"
#include "fuzz_registry.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>

namespace fuzz_item_reader {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    FuzzInputFiles files("main.item", data, size);
    gmMRVEffectManager effects;
    gmMRVSkillDatabase skills;
    skills.AddSkill("strike");
    gmMRVItemDatabase db;
    db.SetServices(&effects, &skills);
    ZP_PARSER parser;
    RegisterItemKeywords(parser);
    // Twice: the second profile meets the first one's id.
    ReadItemProfile("main.item", db, parser);
    ReadItemProfile("main.item", db, parser);
    db.LinkItems();
    if (db.GetCount() != 2)
        std::abort();
    const MRVITEM& item = *db.ItemAt(0);
    for (const MRVITEMREPLACEMENT& r : item.replacements)
        if (r.body_part < 0 || r.body_part > 6 || r.set < -1 || r.set > 2)
            std::abort();
    if (item.banner)
        for (const BannerAction& action : item.banner->actions)
            if (action.target < 0 || action.target > BANNER_TARGET_UNKNOWN)
                std::abort();
    if (item.GetBuyPrice(30) < item.GetSellPrice() && item.gold_cost >= 0)
        std::abort();
    bool replaced = false;
    db.ResolveProxy(item.id.GetText(), replaced);
    CDynamicArray<int32_t> types;
    types.Add(item.type);
    const MRVITEM* picked = db.PickRandomItems(types, item.level, nullptr);
    if (picked && picked->story)
        std::abort();
    return 0;
}

} // namespace fuzz_item_reader

ZP_FUZZ_TARGET(fuzz_item_reader)
