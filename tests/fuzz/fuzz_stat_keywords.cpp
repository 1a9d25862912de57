// Reads any input as stat, modifier and flag keywords with their values, the
// way every profile reader does. What the writers make of the block reads
// back to the same block.
#include "fuzz_registry.h"
#include "game/units/gmMRVStats.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace fuzz_stat_keywords {

namespace {

MRVSTATS ReadBlock(const char* text, int32_t length)
{
    ZP_PARSER parser;
    int32_t next = MRVSTATS::RegisterStatKeywords(parser, 50);
    next = MRVSTATS::RegisterModKeywords(parser, next);
    MRVSTATS::RegisterFlagKeywords(parser, next);
    parser.SetText(text, length);
    MRVSTATS stats = MRVSTATS::Zero();
    for (int i = 0; i < 1000000; ++i)
    {
        int32_t token = parser.GetToken();
        if (token == TOKEN_END || token == END_OF_DATA)
            break;
        if (!stats.ReadStat(parser, token) && !stats.ReadMod(parser, token))
            stats.ReadFlag(token);
    }
    return stats;
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > (1u << 20))
        return 0;
    std::vector<char> text(data, data + size);
    text.push_back(0);
    MRVSTATS stats = ReadBlock(text.data(), int32_t(size));
    CString written("");
    MRVSTATS::WriteStats(written, stats);
    MRVSTATS::WriteMods(written, stats);
    MRVSTATS::WriteFlags(written, stats);
    MRVSTATS again = ReadBlock(written.GetText(), -1);
    if (std::memcmp(stats.stats, again.stats, sizeof stats.stats) != 0 ||
        std::memcmp(stats.mods, again.mods, sizeof stats.mods) != 0 ||
        std::memcmp(stats.flags, again.flags, sizeof stats.flags) != 0)
        std::abort();
    for (int32_t s = 0; s < MRV_STAT_COUNT; ++s)
    {
        int32_t value = stats.GetDerived(s);
        if (value < StatFormulaTable[s].min || value > StatFormulaTable[s].max)
            std::abort();
    }
    for (int32_t e = 0; e < MRV_ELEMENT_COUNT; ++e)
    {
        int32_t resistance = MRVSTATS::GetResistance(e, stats);
        if (resistance < -100 || resistance > 75)
            std::abort();
    }
    CString dump;
    MRVSTATS::Print(dump, stats);
    return 0;
}

} // namespace fuzz_stat_keywords

ZP_FUZZ_TARGET(fuzz_stat_keywords)
