// Reads any input as a unit's save block, as the rest of a battle line and
// as a battle-parameter text, over a small game with one description and one
// item: nothing crashes, a loaded party keeps its limits and its units write
// their block again.
#include "fuzz_registry.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_unit_block {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 4096)
        return 0;
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GMMRVCORE core;
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    auto* item = new MRVITEM();
    item->id = "sword";
    item->type = MRV_ITEM_WEAPON;
    items.AddItem(item);
    auto* desc = new MRVUNITDESC();
    desc->id = "knight";
    desc->stats.stats[MRV_STAT_HP] = 30;
    descs.AddDesc(desc);
    descs.SetServices(&items, nullptr);
    core.unitDescDatabase = &descs;
    core.itemDatabase = &items;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string clean = text.substr(0, text.find('\0'));
    if (MRVUNIT* unit = LoadUnitFromText(clean.c_str(), "fuzz"))
    {
        if (unit->partyMembers.GetCount() > 7 || unit->reserve.GetCount() > 4)
            std::abort();
        std::string again;
        unit->WriteUnit(again, false, true, false);
        unit->WriteUnit(again, true, true, false);
        unit->WriteArenaUnit(again);
        ZP_PARSER parser;
        SFLoadGameParserInit(parser);
        parser.SetText(clean.c_str(), int32_t(clean.size()), CString("fuzz"));
        unit->ReadArenaUnitLine(parser);
        parser.SetText(nullptr, 0);
        ParseBattleParameters(clean.c_str(), unit);
        delete unit;
    }
    MRVUNIT plain;
    ParseBattleParameters(clean.c_str(), &plain);
    items.Clear();
    descs.Clear();
    return 0;
}

} // namespace fuzz_unit_block

ZP_FUZZ_TARGET(fuzz_unit_block)
