// zptool stats, elements and netcmd: the stat block's derived values, the
// crit and evasion roll, the damage element words and the unit command
// messages.
#include "zptool.h"
#include "zptool_units_data.h"

#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnitSettings.h"
#include "kernel/zp_random.h"
#include "net/zp_net_page_pool.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// A stat or modifier by name ("mod17" is the unnamed one), set to the value.
bool SetStatValue(MRVSTATS& stats, const std::string& assignment)
{
    // The name ends at the first '=', and everything after it must parse as one whole number.
    // "A=1=2" therefore hands "1=2" to the integer parser.
    size_t equals = assignment.find('=');
    // A word without '=' and a word that starts with '=' both fail here, so the lookups below get
    // a name of at least one character.
    if (equals == std::string::npos || equals == 0)
        return false;
    std::string name = assignment.substr(0, equals);
    int32_t value = 0;
    if (!ToolParseInt(assignment.substr(equals + 1), INT32_MIN, INT32_MAX, value))
        return false;
    // Stats are searched before modifiers, so a name found in both tables sets the stat. The
    // literal "mod17" comes last, because that modifier has no name for FindMod to match.
    if (int32_t stat = MRVSTATS::FindStat(name.c_str()); stat >= 0)
        stats.stats[stat] = value;
    else if (int32_t mod = MRVSTATS::FindMod(name.c_str()); mod >= 0)
        stats.mods[mod] = value;
    else if (strcasecmp(name.c_str(), "mod17") == 0)
        stats.mods[MRV_MOD_RESIST_FACTOR] = value;
    else
        return false;
    return true;
}

// The eight flags by name, and the five state bytes.
bool SetFlag(MRVSTATS& stats, const std::string& name)
{
    // The index is shared by StatFlagNameTable and stats.flags, so the two must keep the same
    // order. Names match in any letter case, and a match sets the flag to 1; there is no form that
    // clears one.
    for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT; ++i)
        if (strcasecmp(StatFlagNameTable[i].name.GetText(), name.c_str()) == 0)
        {
            stats.flags[i] = 1;
            return true;
        }
    // Pointers to members let the five separate byte fields share one loop with a name beside
    // each. A further state byte needs just one more row here.
    struct
    {
        const char* name;
        uint8_t MRVSTATS::*field;
    } const states[] = {{"Paralize", &MRVSTATS::Paralize},
                        {"IgnoreDef", &MRVSTATS::IgnoreDef},
                        {"IgnoreRes", &MRVSTATS::IgnoreRes},
                        {"IgnoreNDef", &MRVSTATS::IgnoreNDef},
                        {"IgnoreNRes", &MRVSTATS::IgnoreNRes}};
    for (const auto& state : states)
        if (strcasecmp(state.name, name.c_str()) == 0)
        {
            stats.*state.field = 1;
            return true;
        }
    return false;
}

// Fills a default stat block from the command line, then prints each stat's raw value beside its
// derived one. All assignments and flags are applied before the first printed line, so a bad word
// ends the command without partial output.
int Derive(const UnitsOptions& options)
{
    MRVSTATS stats;
    // Word 0 is the verb "derive" itself, so the assignments start at 1. They apply in order, and
    // a stat that is named twice keeps its last value.
    for (size_t i = 1; i < options.words.size(); ++i)
        if (!SetStatValue(stats, options.words[i]))
            return ToolFail("'%s' is not NAME=VALUE of a stat or modifier", options.words[i].c_str());
    for (const std::string& flag : options.flags)
        if (!SetFlag(stats, flag))
            return ToolFail("no flag '%s'", flag.c_str());
    // The parser writes straight into MovWMLimit; without the option the block keeps its default
    // limit.
    if (options.hasMovwmLimit && !ToolParseInt(options.movwmLimit, INT32_MIN, INT32_MAX, stats.MovWMLimit))
        return ToolFail("bad limit '%s'", options.movwmLimit.c_str());
    for (int32_t s = 0; s < MRV_STAT_COUNT; ++s)
        std::printf("stat %s %d %d\n", StatNameTable[s].name.GetText(), stats.stats[s], stats.GetDerived(s));
    std::printf("movwm %d\n", stats.GetMovWM());
    std::printf("chances ini %d crit %d flee %d\n", stats.GetIniChance(), stats.GetCritChance(),
                stats.GetFleeChance());
    for (int32_t e = 0; e < MRV_ELEMENT_COUNT; ++e)
        std::printf("resist %s %d\n", GetElementName(e), MRVSTATS::GetResistance(e, stats));
    CString dump;
    MRVSTATS::Print(dump, stats);
    std::printf("print %s\n", dump.GetText());
    return 0;
}

// Rolls with two blocks that differ from their defaults in one stat each: the attacker's crit and
// the target's flee. Without a seed the chances alone are printed, and with one the outcome and
// two draws follow.
int Roll(const UnitsOptions& options)
{
    MRVSTATS attacker;
    MRVSTATS target;
    uint32_t seed = 0;
    // The one word allowed is "roll"; any stray word gives the usage text.
    if (!options.hasCrit || !options.hasFlee || options.words.size() != 1)
        return ToolUsage("stats");
    if (!ToolParseInt(options.crit, INT32_MIN, INT32_MAX, attacker.stats[MRV_STAT_CRIT]) ||
        !ToolParseInt(options.flee, INT32_MIN, INT32_MAX, target.stats[MRV_STAT_FLEE]))
        return ToolFail("crit and flee are whole numbers");
    if (options.hasSeed && !ToolParseDecimal(options.seed, 0, UINT32_MAX, seed))
        return ToolFail("bad seed '%s'", options.seed.c_str());
    // Opened before the calculation so that the program folder's settings and the --set overrides
    // are in force when CalcCritAndFlee runs.
    UnitsData session;
    if (!session.Open(options))
        return 1;
    bool crit = false;
    bool flee = false;
    int32_t critChance = 0;
    int32_t fleeChance = 0;
    RANDOM stream("zptool");
    stream.Sync(seed);
    CalcCritAndFlee(attacker, target, options.hasSeed ? &stream : nullptr, crit, flee, critChance, fleeChance);
    std::printf("chance crit %d flee %d\n", critChance, fleeChance);
    if (options.hasSeed)
    {
        // A second generator synced to the same seed lists the first two numbers of the sequence
        // without drawing from the stream that was given to the roll.
        RANDOM again("zptool draws");
        again.Sync(seed);
        uint32_t first = again.Next();
        uint32_t second = again.Next();
        std::printf("draws %u %u crit %d flee %d\n", first, second, crit ? 1 : 0, flee ? 1 : 0);
    }
    return 0;
}

// Parsing starts at argument 0, so the verb lands in words[0] and options may stand before or
// after it. For example "derive A=5 --flag Paralize" gives the words "derive" and "A=5" and the
// flag "Paralize".
int StatsCommand(const ZpToolArgs& args)
{
    UnitsOptions options;
    if (args.empty() || !ParseUnitsOptions(args, 0, options) || options.words.empty())
        return ToolUsage("stats");
    if (options.words[0] == "derive")
        return Derive(options);
    if (options.words[0] == "roll")
        return Roll(options);
    return ToolUsage("stats");
}

int ElementsCommand(const ZpToolArgs& args)
{
    if (args.empty())
    {
        // Starts at MRV_ELEMENT_NONE, so the entry for no element is listed too; the resistance
        // loop in Derive starts at 0.
        for (int32_t e = MRV_ELEMENT_NONE; e < MRV_ELEMENT_COUNT; ++e)
            std::printf("%d %s\n", e, GetElementName(e));
        return 0;
    }
    if (args.size() == 2 && args[0] == "id")
    {
        std::printf("%d\n", GetElementId(args[1].c_str()));
        return 0;
    }
    return ToolUsage("elements");
}

int NetcmdCommand(const ZpToolArgs& args)
{
    static const struct
    {
        const char* name;
        uint32_t subCommand;
    } kCommands[] = {{"PROCESSPATH", UNIT_CMD_PROCESSPATH},
                     {"ACTION_COMPLETE", UNIT_CMD_ACTION_COMPLETE},
                     {"PROCESSATTACK", UNIT_CMD_PROCESSATTACK},
                     {"RETREAT", UNIT_CMD_RETREAT}};
    if (args.size() != 1)
        return ToolUsage("netcmd");
    // Names must match exactly, letter case included, unlike the stat and flag names above.
    for (const auto& command : kCommands)
        if (args[0] == command.name)
        {
            // The pool is declared before the page it supplies and lives until the return, so the
            // page's bytes can be read throughout the dump.
            NetPagePool pool;
            NetPage* page = CreateUnitCmdMessage(pool, command.subCommand);
            // The size is asked for with the same subcommand that built the page, and it bounds
            // the dump below.
            uint32_t size = GetUnitCmdMessageSize(command.subCommand);
            std::printf("size %u\n", size);
            // The space goes before each byte but the first, so the line has no trailing blank:
            // the bytes 1 and 10 print as "01 0a".
            for (uint32_t i = 0; i < size; ++i)
                std::printf(i ? " %02x" : "%02x", page->data[i]);
            std::printf("\n");
            return 0;
        }
    return ToolUsage("netcmd");
}

} // namespace

namespace {
// These rows carry no handler of their own; the group registration below names StatsCommand, which
// picks the verb from the words. The elements and netcmd tables do the reverse, with a handler in
// the row and none for the group.
const ZpToolVerb kStatsVerbs[] = {
    {"derive", "[NAME=V]... [--flag NAME]... [--movwm-limit N]", "the stat block's derived values", nullptr,
     "mod17: the unnamed modifier"},
    {"roll", "--crit C --flee F [--seed S] [--program DIR] [--set NAME=VALUE]...",
     "the crit and evasion roll: chances and draws", nullptr},
};
const ZpToolVerb kElementsVerbs[] = {
    {"", "[id WORD]", "the damage elements with their ids, or the id of one word", ElementsCommand},
};
const ZpToolVerb kNetcmdVerbs[] = {
    {"", "PROCESSPATH|ACTION_COMPLETE|PROCESSATTACK|RETREAT", "a unit command message", NetcmdCommand},
};
} // namespace

ZPTOOL_GROUP("stats", "the stat block and its rolls", kStatsVerbs, StatsCommand);
ZPTOOL_GROUP("elements", "the damage element words", kElementsVerbs, nullptr);
ZPTOOL_GROUP("netcmd", "the unit command messages", kNetcmdVerbs, nullptr);
