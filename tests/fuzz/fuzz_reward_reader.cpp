// Reads any input as a reward file through the reward parser and, from the
// same text, as an inline reward; both readings agree, every range is
// ordered, and rolls stay inside the ranges. The text after the input's
// first NUL byte is not used.
#include "fuzz_registry.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVRewardDatabase.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_reward_reader {

namespace {

// The three items are made on the first call and shared by all later inputs. The second has type 1
// and the third is a proxy.
gmMRVItemDatabase& Items()
{
    static gmMRVItemDatabase items;
    static bool filled = false;
    if (!filled)
    {
        filled = true;
        const char* ids[] = {"sword", "mail", "proxy_weapon"};
        for (int32_t i = 0; i < 3; ++i)
        {
            auto* item = new MRVITEM;
            item->id = ids[i];
            item->type = i == 1 ? 1 : 0;
            item->level = 1;
            item->proxy = i == 2;
            items.AddItem(item);
        }
    }
    return items;
}

bool InRange(int64_t value, const MRVREWARDRANGE& range) { return value >= range.min && value <= range.max; }

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    ScopedGlobal<gmMRVItemDatabase> use(g_itemDatabase, &Items());
    std::string text(reinterpret_cast<const char*>(data), size);
    // SetText gets a length but ParseInlineReward a bare C string, so the cut at the first NUL
    // gives both the same characters. Without a NUL, find returns npos and substr keeps
    // everything.
    text = text.substr(0, text.find('\0'));
    MRVREWARD fromFile;
    ZP_PARSER parser;
    SFRewardParserInit(parser);
    parser.SetLineMode(true);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("main.reward"));
    ReadRewardProfile(parser, fromFile);
    MRVREWARD inlined;
    ParseInlineReward(text.c_str(), inlined);
    if (inlined.entries.GetCount() != fromFile.entries.GetCount() || !(inlined.id == fromFile.id))
        std::abort();
    for (const MRVREWARDENTRY& entry : fromFile.entries)
    {
        for (const MRVREWARDRANGE& range : entry.resources)
            if (range.min > range.max)
                std::abort();
        // More than 64 items in one entry ends the input without a roll. The ranges in that
        // entry's resources are already checked by then; later entries are not looked at.
        if (entry.items.GetCount() > 64)
            return 0;
    }
    MRVREWARDRESULT result;
    if (fromFile.Roll(result) != !fromFile.entries.IsEmpty())
        std::abort();
    // With a single entry it is known whose ranges the rolled amounts must fit.
    if (fromFile.entries.GetCount() == 1)
    {
        const MRVREWARDENTRY& entry = fromFile.entries[0];
        // Slots 0 and 1 are checked only when any_resource is 0 to 0, slots 3 to 7 only when
        // any_mana is, and slot 2 always. With any_resource 0 to 5 and any_mana 0 to 0, slots 2 to
        // 7 are checked.
        for (int32_t r = 0; r < 8; ++r)
            if (r >= 2 || (!entry.any_resource.min && !entry.any_resource.max))
                if (r < 3 || (!entry.any_mana.min && !entry.any_mana.max))
                    if (!InRange(result.resources[r], entry.resources[r]))
                        std::abort();
    }
    return 0;
}

} // namespace fuzz_reward_reader

ZP_FUZZ_TARGET(fuzz_reward_reader)
