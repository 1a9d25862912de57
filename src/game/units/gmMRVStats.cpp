// The stat block: name tables, formulas, derived values, keywords, readers and
// writers.
#include "game/units/gmMRVStats.h"

#include "script/zp_parser.h"

#include <cstdio>
#include <strings.h>

namespace {

// Keeps the tables of stat names and formulas, and computes, reads and prints stat blocks by them.
// A derived value is the block's own number plus a formula over other stats and modifiers, clamped
// to the stat's limits. The tables are filled during static initialization, and the getters,
// keyword registration and writers then share them. Registration stores the first id of each
// group, which ReadStat, ReadMod and ReadFlag need to turn a token into an array index, so it
// comes first; ReadKeyword is given its first id instead. The position of a name here is its index
// in the block.
constexpr const char* kStatNames[MRV_STAT_COUNT] = {
    "str",        "spd",        "dex",       "agi",       "vit",        "def",         "res",       "hp",
    "dmg",        "crit",       "flee",      "ini",       "mov",        "movwm",       "ap",        "up",
    "cover",      "leadership", "viewradius", "reserve",  "recovery",   "vampire",     "discount",  "bonusexp",
    "atck_range", "zone_radius", "res_earth", "res_air",  "res_water",  "res_fire",    "res_death", "res_mind",
    "res_divine", "res_slash",  "res_pierce", "res_blunt"};

// The last modifier has an empty name. Name lookup, keyword registration and the writers stop at
// MRV_STAT_NAMED_MOD_COUNT to leave it out, so it can't be set from a text.
constexpr const char* kModNames[MRV_STAT_MOD_COUNT] = {
    "dmg_str_mod",  "dmg_agi_mod", "crit_dex_mod",   "crit_vit_mod",  "flee_agi_mod", "flee_spd_mod",
    "hp_vit_mod",   "hp_str_mod",  "ini_spd_mod",    "ini_dex_mod",   "mov_mod",      "movwm_mod",
    "cover_mod",    "viewradius_mod", "recovery_mod", "discount_mod", "bonusexp_mod", ""};

constexpr const char* kFlagNames[MRV_STAT_FLAG_COUNT] = {
    "immune_phys_damage", "immune_cover", "immune_push",   "immune_teleport",
    "immune_morph",       "immune_dopel", "shop_stealing", "shops_disabled"};

// Same order as the "res_" names in kStatNames, because GetResistance adds the element to
// MRV_STAT_RES_EARTH.
constexpr const char* kElementNames[MRV_ELEMENT_COUNT] = {"earth", "air",    "water", "fire",   "death",
                                                          "mind",  "divine", "slash", "pierce", "blunt"};

// A negative stat means the pair isn't used. Pairs are packed from the front, so count tells how
// many entries Eval has to look at.
void SetFormula(int32_t stat, int32_t stat1, int32_t mod1, int32_t stat2, int32_t mod2, int32_t base, int32_t min,
                int32_t max)
{
    MRVSTATFORMULA& f = StatFormulaTable[stat];
    f.count = 0;
    if (stat1 >= 0)
        f.pairs[f.count++] = {stat1, mod1};
    if (stat2 >= 0)
        f.pairs[f.count++] = {stat2, mod2};
    f.base = base;
    f.min = min;
    f.max = max;
}

constexpr int32_t kNone = -1;
// Used where a formula has no limit of its own. GetDerived still clamps to these, which makes its
// result fit 32 bits.
constexpr int32_t kMin = INT32_MIN;
constexpr int32_t kMax = INT32_MAX;

// Ignores case and gives -1 for null or an unknown name. An empty name would match an empty table
// entry, so count must end before one.
int32_t FindName(const MRVSTATNAME* table, int32_t count, const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        if (strcasecmp(table[i].name.GetText(), name) == 0)
            return i;
    return -1;
}

// Ids run in table order, so token minus firstId is the array index. The result is the first free
// id, ready to be the next group's firstId.
int32_t RegisterNames(ZP_PARSER& parser, const MRVSTATNAME* table, int32_t count, int32_t firstId)
{
    for (int32_t i = 0; i < count; ++i)
        parser.AddKeyword(firstId + i, table[i].name.GetText(), table[i].name.GetText());
    return firstId + count;
}

// Whether the token lies in [first, first + count); a reader whose keywords
// were never registered (first -1) matches nothing.
bool InRange(int32_t token, int32_t first, int32_t count)
{
    // Compared in 64 bits, so first + count can't overflow near the top of the range.
    return first >= 0 && int64_t(token) >= first && int64_t(token) < int64_t(first) + count;
}

void AppendItem(CString& out, const char* format, const char* name, int32_t value)
{
    // An item longer than 63 characters is cut, not written past the buffer.
    char item[64];
    std::snprintf(item, sizeof item, format, name, value);
    out += item;
}

} // namespace

MRVSTATFORMULA StatFormulaTable[MRV_STAT_COUNT];
MRVSTATNAME StatNameTable[MRV_STAT_COUNT];
MRVSTATNAME StatModNameTable[MRV_STAT_MOD_COUNT];
MRVSTATNAME StatFlagNameTable[MRV_STAT_FLAG_COUNT];

// -1 means not registered, and InRange then matches nothing. The ids are shared by all blocks, so
// a new registration replaces them for every later read.
int32_t MRVSTATS::s_firstStatId = -1;
int32_t MRVSTATS::s_firstModId = -1;
int32_t MRVSTATS::s_firstFlagId = -1;

void ResetStatFormulas()
{
    for (MRVSTATFORMULA& f : StatFormulaTable)
        f = MRVSTATFORMULA();
}

// Weights and base count in hundredths, since Eval divides their sum by 100; min and max are in
// whole points. The loops over stats rely on the enum keeping each group together.
void InitStatFormulas()
{
    // The primary stats have no pairs and no base, so their derived value is the plain number.
    for (int32_t s = MRV_STAT_STR; s <= MRV_STAT_RES; ++s)
        SetFormula(s, kNone, 0, kNone, 0, 0, kMin, kMax);
    // The minimum of 1 matters for a default block: vit 1 times modifier 1 is 1, divided by 100
    // gives 0, and the clamp lifts it to 1.
    SetFormula(MRV_STAT_HP, MRV_STAT_VIT, MRV_MOD_HP_VIT, MRV_STAT_STR, MRV_MOD_HP_STR, 0, 1, 65536);
    SetFormula(MRV_STAT_DMG, MRV_STAT_STR, MRV_MOD_DMG_STR, MRV_STAT_AGI, MRV_MOD_DMG_AGI, 0, 0, kMax);
    SetFormula(MRV_STAT_CRIT, MRV_STAT_DEX, MRV_MOD_CRIT_DEX, MRV_STAT_VIT, MRV_MOD_CRIT_VIT, 0, 0, kMax);
    SetFormula(MRV_STAT_FLEE, MRV_STAT_AGI, MRV_MOD_FLEE_AGI, MRV_STAT_SPD, MRV_MOD_FLEE_SPD, 0, 0, kMax);
    // The base of 800 gives 8 points before spd and dex count, so a block with both at 0 and no
    // ini of its own ends at the minimum of 10.
    SetFormula(MRV_STAT_INI, MRV_STAT_SPD, MRV_MOD_INI_SPD, MRV_STAT_DEX, MRV_MOD_INI_DEX, 800, 10, 100);
    // One modifier weighs both stats: str 12 and dex 8 with mov_mod 10 give (120 + 80) / 100 = 2.
    SetFormula(MRV_STAT_MOV, MRV_STAT_STR, MRV_MOD_MOV, MRV_STAT_DEX, MRV_MOD_MOV, 0, 0, kMax);
    SetFormula(MRV_STAT_MOVWM, MRV_STAT_SPD, MRV_MOD_MOVWM, MRV_STAT_DEX, MRV_MOD_MOVWM, 0, 0, kMax);
    SetFormula(MRV_STAT_AP, kNone, 0, kNone, 0, 0, 0, kMax);
    SetFormula(MRV_STAT_UP, kNone, 0, kNone, 0, 0, 0, kMax);
    SetFormula(MRV_STAT_COVER, MRV_STAT_AGI, MRV_MOD_COVER, MRV_STAT_VIT, MRV_MOD_COVER, 0, 0, kMax);
    SetFormula(MRV_STAT_LEADERSHIP, kNone, 0, kNone, 0, 0, 0, kMax);
    SetFormula(MRV_STAT_VIEWRADIUS, MRV_STAT_AGI, MRV_MOD_VIEWRADIUS, MRV_STAT_STR, MRV_MOD_VIEWRADIUS, 0, 0, kMax);
    SetFormula(MRV_STAT_RESERVE, kNone, 0, kNone, 0, 0, 0, 4);
    SetFormula(MRV_STAT_RECOVERY, MRV_STAT_VIT, MRV_MOD_RECOVERY, MRV_STAT_SPD, MRV_MOD_RECOVERY, 0, kMin, kMax);
    SetFormula(MRV_STAT_VAMPIRE, kNone, 0, kNone, 0, 0, 0, kMax);
    SetFormula(MRV_STAT_DISCOUNT, MRV_STAT_STR, MRV_MOD_DISCOUNT, MRV_STAT_SPD, MRV_MOD_DISCOUNT, 0, kMin, 75);
    SetFormula(MRV_STAT_BONUSEXP, MRV_STAT_DEX, MRV_MOD_BONUSEXP, MRV_STAT_AGI, MRV_MOD_BONUSEXP, 0, kMin, kMax);
    SetFormula(MRV_STAT_ATCK_RANGE, kNone, 0, kNone, 0, 0, 1, kMax);
    SetFormula(MRV_STAT_ZONE_RADIUS, kNone, 0, kNone, 0, 0, 0, 3);
    // With the default factor of 100 the whole of res is added to each of these: res 60 and an own
    // value of 20 make 80, cut to 75. Divine below gets no such share, and the physical ones take
    // def instead.
    for (int32_t s = MRV_STAT_RES_EARTH; s <= MRV_STAT_RES_MIND; ++s)
        SetFormula(s, MRV_STAT_RES, MRV_MOD_RESIST_FACTOR, kNone, 0, 0, -100, 75);
    SetFormula(MRV_STAT_RES_DIVINE, kNone, 0, kNone, 0, 0, -100, 75);
    for (int32_t s = MRV_STAT_RES_SLASH; s <= MRV_STAT_RES_BLUNT; ++s)
        SetFormula(s, MRV_STAT_DEF, MRV_MOD_RESIST_FACTOR, kNone, 0, 0, -100, 75);
}

namespace {

// The tables are filled before main, in this order, before anything reads them.
struct StatTablesBuilder
{
    StatTablesBuilder()
    {
        for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
            StatNameTable[i] = {CString(kStatNames[i]), i};
        for (int32_t i = 0; i < MRV_STAT_MOD_COUNT; ++i)
            StatModNameTable[i] = {CString(kModNames[i]), i};
        for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT; ++i)
            StatFlagNameTable[i] = {CString(kFlagNames[i]), i};
        ResetStatFormulas();
        InitStatFormulas();
    }
};
// Objects in one source file are initialized in the order they are defined, so this must stay
// below the tables. Placed above them, their own constructors would run after the filling.
StatTablesBuilder s_statTablesBuilder;

} // namespace

const char* GetElementName(int32_t element)
{
    // No element has its own word, "none"; another id outside the table gives an empty string.
    if (element == MRV_ELEMENT_NONE)
        return "none";
    if (element < 0 || element >= MRV_ELEMENT_COUNT)
        return "";
    return kElementNames[element];
}

// Ignores case. Empty and unknown words both give MRV_ELEMENT_NONE, so a caller can't tell them
// apart. "melee" is a second word for slash.
int32_t GetElementId(const char* text)
{
    if (!text || !*text)
        return MRV_ELEMENT_NONE;
    static constexpr struct
    {
        const char* word;
        int32_t id;
    } kOrder[] = {{"earth", MRV_ELEMENT_EARTH}, {"air", MRV_ELEMENT_AIR},       {"water", MRV_ELEMENT_WATER},
                  {"fire", MRV_ELEMENT_FIRE},   {"mind", MRV_ELEMENT_MIND},     {"death", MRV_ELEMENT_DEATH},
                  {"divine", MRV_ELEMENT_DIVINE}, {"blunt", MRV_ELEMENT_BLUNT}, {"slash", MRV_ELEMENT_SLASH},
                  {"pierce", MRV_ELEMENT_PIERCE}, {"melee", MRV_ELEMENT_SLASH}};
    for (const auto& entry : kOrder)
        if (strcasecmp(text, entry.word) == 0)
            return entry.id;
    return MRV_ELEMENT_NONE;
}

int64_t MRVSTATFORMULA::Eval(const MRVSTATFORMULA& formula, const MRVSTATS& stats)
{
    // Two products of 32-bit values can reach 2^63 together: sum in 128 bits.
    __int128 sum = formula.base;
    uint32_t count = formula.count < 2 ? formula.count : 2;
    for (uint32_t i = 0; i < count; ++i)
    {
        const PAIR& pair = formula.pairs[i];
        // A pair with a bad index is left out of the sum, and the other pair still counts.
        if (pair.stat < 0 || pair.stat >= MRV_STAT_COUNT || pair.mod < 0 || pair.mod >= MRV_STAT_MOD_COUNT)
            continue;
        sum += int64_t(stats.stats[pair.stat]) * int64_t(stats.mods[pair.mod]);
    }
    // Divided once at the end, so fractions add up first: products of 50 and 50 give 1, not 0. The
    // division cuts towards zero, so -150 gives -1.
    return int64_t(sum / 100);
}

MRVSTATS::MRVSTATS(ZeroTag)
    : stats{}, mods{}, flags{}, Paralize(0), IgnoreDef(0), IgnoreRes(0), IgnoreNDef(0), IgnoreNRes(0), MovWMLimit(0)
{
}

// Starts from the all-zero block and sets only what differs. Zero() skips these values, so its
// resist factor is 0 and res and def add nothing to resistances there.
MRVSTATS::MRVSTATS() : MRVSTATS(ZeroTag{})
{
    stats[MRV_STAT_VIT] = 1;
    stats[MRV_STAT_AP] = 1;
    stats[MRV_STAT_VIEWRADIUS] = 10;
    mods[MRV_MOD_HP_VIT] = 1;
    mods[MRV_MOD_RESIST_FACTOR] = 100;
    // Read as unsigned in GetMovWM, -1 is the largest value and so no limit. In a Zero() block the
    // limit is 0, which holds the result at 0.
    MovWMLimit = -1;
}

MRVSTATS MRVSTATS::Zero() { return MRVSTATS(ZeroTag{}); }

// Own value plus formula, clamped: own dmg 5 with str 20 and dmg_str_mod 50 gives 5 + 1000 / 100 =
// 15. An unknown stat gives 0.
int32_t MRVSTATS::GetDerived(int32_t stat) const
{
    if (stat < 0 || stat >= MRV_STAT_COUNT)
        return 0;
    const MRVSTATFORMULA& formula = StatFormulaTable[stat];
    // Added in 64 bits and clamped before narrowing, so large inputs end at a limit and don't wrap
    // round.
    int64_t value = int64_t(stats[stat]) + MRVSTATFORMULA::Eval(formula, *this);
    if (value < formula.min)
        return formula.min;
    if (value > formula.max)
        return formula.max;
    return int32_t(value);
}

int32_t MRVSTATS::GetMovWM() const
{
    // The formula's minimum of 0 keeps the value from being negative, so only the limit uses the
    // unsigned wrap. A movwm of 5 under a limit of 3 gives 3.
    uint32_t movwm = uint32_t(GetDerived(MRV_STAT_MOVWM));
    uint32_t limit = uint32_t(MovWMLimit);
    return int32_t(movwm < limit ? movwm : limit);
}

int32_t MRVSTATS::GetFleeChance() const
{
    int32_t flee = GetFlee();
    return flee < 75 ? flee : 75;
}

int32_t MRVSTATS::GetCritChance() const
{
    int32_t crit = GetCrit();
    return crit < 50 ? crit : 50;
}

int32_t MRVSTATS::GetIniChance() const
{
    // Doubled in 64 bits so that a large value can't overflow before the cap: ini 20 gives 40, ini
    // 30 gives 50.
    int64_t chance = int64_t(GetIni()) * 2;
    return chance < 50 ? int32_t(chance) : 50;
}

int32_t MRVSTATS::GetResistance(int32_t element, const MRVSTATS& stats)
{
    if (element < 0 || element >= MRV_ELEMENT_COUNT)
        return 0;
    // Slash, pierce and blunt are physical and answer to the Def marks; the elements before them,
    // divine included, answer to the Res marks.
    bool physical = element >= MRV_ELEMENT_SLASH;
    int32_t value = stats.GetDerived(MRV_STAT_RES_EARTH + element);
    // The plain marks drop only a positive resistance and the N marks only a negative one: with
    // IgnoreDef a slash value of 40 becomes 0, while -20 stays until IgnoreNDef is set.
    if (value > 0 && (physical ? stats.IgnoreDef : stats.IgnoreRes))
        return 0;
    if (value < 0 && (physical ? stats.IgnoreNDef : stats.IgnoreNRes))
        return 0;
    return value;
}

int32_t MRVSTATS::FindStat(const char* name) { return FindName(StatNameTable, MRV_STAT_COUNT, name); }

int32_t MRVSTATS::FindMod(const char* name) { return FindName(StatModNameTable, MRV_STAT_NAMED_MOD_COUNT, name); }

namespace {
// One shared entry that lives on after the call, so the name getters can return a reference for a
// bad id too.
const MRVSTATNAME& EmptyName()
{
    static const MRVSTATNAME empty;
    return empty;
}
} // namespace

const MRVSTATNAME& MRVSTATS::GetStatName(int32_t id)
{
    return id >= 0 && id < MRV_STAT_COUNT ? StatNameTable[id] : EmptyName();
}

const MRVSTATNAME& MRVSTATS::GetModName(int32_t id)
{
    // The unnamed modifier counts as out of range here as well.
    return id >= 0 && id < MRV_STAT_NAMED_MOD_COUNT ? StatModNameTable[id] : EmptyName();
}

const MRVSTATNAME& MRVSTATS::GetFlagName(int32_t id)
{
    return id >= 0 && id < MRV_STAT_FLAG_COUNT ? StatFlagNameTable[id] : EmptyName();
}

// Remembers firstId for ReadStat and returns the id after the last stat: the 36 stats from 102 on
// use 102 to 137, and the result is 138.
int32_t MRVSTATS::RegisterStatKeywords(ZP_PARSER& parser, int32_t firstId)
{
    s_firstStatId = firstId;
    return RegisterNames(parser, StatNameTable, MRV_STAT_COUNT, firstId);
}

int32_t MRVSTATS::RegisterModKeywords(ZP_PARSER& parser, int32_t firstId)
{
    s_firstModId = firstId;
    return RegisterNames(parser, StatModNameTable, MRV_STAT_NAMED_MOD_COUNT, firstId);
}

int32_t MRVSTATS::RegisterFlagKeywords(ZP_PARSER& parser, int32_t firstId)
{
    s_firstFlagId = firstId;
    return RegisterNames(parser, StatFlagNameTable, MRV_STAT_FLAG_COUNT, firstId);
}

bool MRVSTATS::ReadStat(ZP_PARSER& parser, int32_t token)
{
    // A foreign token returns false before the parser is touched, so the caller can go on to try
    // ReadMod or ReadFlag with it.
    if (!InRange(token, s_firstStatId, MRV_STAT_COUNT))
        return false;
    stats[token - s_firstStatId] = parser.GetInt();
    return true;
}

bool MRVSTATS::ReadMod(ZP_PARSER& parser, int32_t token)
{
    if (!InRange(token, s_firstModId, MRV_STAT_NAMED_MOD_COUNT))
        return false;
    // Replaces the earlier value, so the last statement for a modifier counts.
    mods[token - s_firstModId] = parser.GetInt();
    return true;
}

// A flag has no argument: the word alone sets it, which is why no parser is needed. Text can't
// clear a flag.
bool MRVSTATS::ReadFlag(int32_t token)
{
    if (!InRange(token, s_firstFlagId, MRV_STAT_FLAG_COUNT))
        return false;
    flags[token - s_firstFlagId] = 1;
    return true;
}

// Works from the id given, not the stored ones. It needs stats, named modifiers and flags
// registered back to back in that order; a gap between the groups would shift the modifier and
// flag indexes.
bool MRVSTATS::ReadKeyword(ZP_PARSER& parser, int32_t token, int32_t firstStatId)
{
    const int32_t firstMod = firstStatId + MRV_STAT_COUNT;
    const int32_t firstFlag = firstMod + MRV_STAT_NAMED_MOD_COUNT;
    if (InRange(token, firstStatId, MRV_STAT_COUNT))
        stats[token - firstStatId] = parser.GetInt();
    else if (InRange(token, firstMod, MRV_STAT_NAMED_MOD_COUNT))
        mods[token - firstMod] = parser.GetInt();
    else if (InRange(token, firstFlag, MRV_STAT_FLAG_COUNT))
        flags[token - firstFlag] = 1;
    else
        return false;
    return true;
}

// Appends items such as " hp 12;" in the words the readers know. Zeros are left out, so a default
// block that reads the text back keeps its own value there, such as vit 1.
void MRVSTATS::WriteStats(CString& out, const MRVSTATS& stats)
{
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
        if (stats.stats[i] != 0)
            AppendItem(out, " %s %d;", StatNameTable[i].name.GetText(), stats.stats[i]);
}

void MRVSTATS::WriteMods(CString& out, const MRVSTATS& stats)
{
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        if (stats.mods[i] != 0)
            AppendItem(out, " %s %d;", StatModNameTable[i].name.GetText(), stats.mods[i]);
}

void MRVSTATS::WriteFlags(CString& out, const MRVSTATS& stats)
{
    for (int32_t i = 0; i < MRV_STAT_FLAG_COUNT; ++i)
        if (stats.flags[i])
            AppendItem(out, " %s;", StatFlagNameTable[i].name.GetText(), 0);
}

// Appends to out without clearing it. The section labels are written even when nothing follows
// them.
void MRVSTATS::Print(CString& out, const MRVSTATS& stats)
{
    out += "Stats:";
    WriteStats(out, stats);
    out += "Mods:";
    WriteMods(out, stats);
    out += "Flags:";
    WriteFlags(out, stats);
    if (stats.Paralize)
        out += " Paralize;";
    if (stats.IgnoreDef)
        out += " IgnoreDef;";
    if (stats.IgnoreRes)
        out += " IgnoreRes;";
    if (stats.IgnoreNDef)
        out += " IgnoreNDef;";
    if (stats.IgnoreNRes)
        out += " IgnoreNRes;";
    // Written whatever its value, as both 0 and -1 mean something in GetMovWM.
    char limit[64];
    std::snprintf(limit, sizeof limit, " MovWMLimit %d;", stats.MovWMLimit);
    out += limit;
}
