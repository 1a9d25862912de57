// The stat block: formulas, clamps, resistances, keywords and the dump.
#include "game/units/gmMRVStats.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One value for StatBlock to set, named by its keyword.
struct Set
{
    const char* name;
    int32_t value;
};

// A default block with stats and modifiers set by name ("mod17" is the
// unnamed modifier).
MRVSTATS StatBlock(const std::vector<Set>& sets)
{
    // The block starts from the defaults and not from zero, so vit 1, hp_vit_mod 1 and the
    // resistance factor of 100 also count unless a case sets them.
    MRVSTATS stats;
    for (const Set& s : sets)
    {
        // This modifier has an empty name that FindMod cannot find, so it needs a stand-alone test
        // before the lookups.
        if (std::string(s.name) == "mod17")
            stats.mods[MRV_MOD_RESIST_FACTOR] = s.value;
        else if (int32_t stat = MRVSTATS::FindStat(s.name); stat >= 0)
            stats.stats[stat] = s.value;
        else if (int32_t mod = MRVSTATS::FindMod(s.name); mod >= 0)
            stats.mods[mod] = s.value;
        else
            ADD_FAILURE() << "no stat or modifier " << s.name;
    }
    // A misspelt name fails the test above, since otherwise the case would quietly check the
    // defaults.
    return stats;
}

// A derived value is the sum of stat times modifier over the formula's pairs, plus a base, divided
// by 100, then added to the stat itself and clamped to the stat's range. For hp that is (300 * 10
// + 50 * 20) / 100 + 5 = 45. For ini, with its base of 800, it is (800 + 100 * 10 + 50 * 4) / 100
// + 5 = 25.
TEST(MRVStats, DerivedValuesFollowTheFormulaTable)
{
    struct Case
    {
        const char* what;
        std::vector<Set> sets;
        int32_t stat;
        int32_t derived;
    };
    // Resistances work differently: res is added to the magic ones except divine, def to the
    // physical ones, and the result is held between -100 and 75. Modifier 17 is a percentage on
    // res, so 50 at 50 gives 25. In the row with huge str the product is 3000000000, more than the
    // 2147483647 a signed 32-bit value can hold, so the sum needs a wider type to end at the upper
    // limit.
    const std::vector<Case> cases = {
        {"hp 0 and no vit/str is the minimum 1", {{"vit", 0}}, MRV_STAT_HP, 1},
        {"hp from vit and str", {{"vit", 300}, {"hp_vit_mod", 10}, {"str", 50}, {"hp_str_mod", 20}, {"hp", 5}},
         MRV_STAT_HP, 45},
        {"hp at most 65536", {{"hp", 70000}}, MRV_STAT_HP, 65536},
        {"ini base 800/100 raised to 10", {}, MRV_STAT_INI, 10},
        {"ini from spd and dex", {{"spd", 100}, {"ini_spd_mod", 10}, {"dex", 50}, {"ini_dex_mod", 4}, {"ini", 5}},
         MRV_STAT_INI, 25},
        {"ini at most 100", {{"ini", 500}}, MRV_STAT_INI, 100},
        {"dmg from str and agi", {{"str", 250}, {"dmg_str_mod", 10}, {"agi", 30}, {"dmg_agi_mod", 10}},
         MRV_STAT_DMG, 28},
        {"dmg never below 0", {{"dmg", -5}}, MRV_STAT_DMG, 0},
        {"mov uses mov_mod for str and dex", {{"str", 100}, {"dex", 100}, {"mov_mod", 2}}, MRV_STAT_MOV, 4},
        {"reserve at most 4", {{"reserve", 9}}, MRV_STAT_RESERVE, 4},
        {"zone_radius at most 3", {{"zone_radius", 7}}, MRV_STAT_ZONE_RADIUS, 3},
        {"atck_range at least 1", {}, MRV_STAT_ATCK_RANGE, 1},
        {"discount at most 75", {{"discount", 90}}, MRV_STAT_DISCOUNT, 75},
        {"recovery may be negative", {{"recovery", -40}}, MRV_STAT_RECOVERY, -40},
        {"a sum of -150 truncates to -1", {{"bonusexp", 0}, {"dex", -150}, {"bonusexp_mod", 1}}, MRV_STAT_BONUSEXP,
         -1},
        {"res adds to fire", {{"res", 20}}, MRV_STAT_RES_FIRE, 20},
        {"res does not add to divine", {{"res", 20}}, MRV_STAT_RES_DIVINE, 0},
        {"def adds to slash", {{"def", 30}, {"res_slash", 10}}, MRV_STAT_RES_SLASH, 40},
        {"def does not add to fire", {{"def", 30}}, MRV_STAT_RES_FIRE, 0},
        {"resistance at most 75", {{"res", 200}}, MRV_STAT_RES_EARTH, 75},
        {"resistance at least -100", {{"def", -300}}, MRV_STAT_RES_BLUNT, -100},
        {"modifier 17 at 0 switches res off", {{"res", 50}, {"mod17", 0}}, MRV_STAT_RES_MIND, 0},
        {"modifier 17 at 50 halves res", {{"res", 50}, {"mod17", 50}}, MRV_STAT_RES_WATER, 25},
        // The 32-bit products of the formula would wrap to a negative value.
        {"huge str clamps hp at the top", {{"str", 30000000}, {"hp_str_mod", 100}}, MRV_STAT_HP, 65536},
        {"huge stat plus formula stays clamped", {{"dmg", 2147483647}, {"str", 1000}, {"dmg_str_mod", 100}},
         MRV_STAT_DMG, 2147483647},
        {"stat out of the table", {}, 36, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatBlock(c.sets).GetDerived(c.stat), c.derived) << c.what;
}

// Division drops the fraction on both sides of zero: -150 / 100 gives -1 and not -2, and 199 / 100
// gives 1. Eval returns the formula's part alone, without adding a stat's own value or clamping.
TEST(MRVStats, EvalTruncatesTowardZero)
{
    MRVSTATFORMULA formula;
    formula.count = 1;
    formula.pairs[0] = {MRV_STAT_STR, MRV_MOD_DMG_STR};
    MRVSTATS stats = StatBlock({{"str", -150}, {"dmg_str_mod", 1}});
    EXPECT_EQ(MRVSTATFORMULA::Eval(formula, stats), -1);
    stats.stats[MRV_STAT_STR] = 199;
    EXPECT_EQ(MRVSTATFORMULA::Eval(formula, stats), 1);
}

// The chances have their own upper limits on top of the stat's range: 50 for ini and crit, 75 for
// flee. A crit of 12 is below its limit and passes unchanged.
TEST(MRVStats, DefaultsAndChances)
{
    MRVSTATS stats;
    EXPECT_EQ(stats.stats[MRV_STAT_VIT], 1);
    EXPECT_EQ(stats.stats[MRV_STAT_AP], 1);
    EXPECT_EQ(stats.stats[MRV_STAT_VIEWRADIUS], 10);
    EXPECT_EQ(stats.mods[MRV_MOD_HP_VIT], 1);
    EXPECT_EQ(stats.mods[MRV_MOD_RESIST_FACTOR], 100);
    EXPECT_EQ(stats.MovWMLimit, -1);
    EXPECT_EQ(stats.GetIniChance(), 20);
    EXPECT_EQ(StatBlock({{"ini", 30}}).GetIniChance(), 50);
    EXPECT_EQ(StatBlock({{"crit", 80}}).GetCritChance(), 50);
    EXPECT_EQ(StatBlock({{"crit", 12}}).GetCritChance(), 12);
    EXPECT_EQ(StatBlock({{"flee", 80}}).GetFleeChance(), 75);
    // Zero() is not the default block: vit and the resistance factor are 0 too. With that factor
    // at 0, res adds nothing to the resistances until it is set.
    MRVSTATS zero = MRVSTATS::Zero();
    EXPECT_EQ(zero.stats[MRV_STAT_VIT], 0);
    EXPECT_EQ(zero.mods[MRV_MOD_RESIST_FACTOR], 0);
}

// The limit is compared as an unsigned number, so a negative one is huge and does not limit: -1 is
// 4294967295 and -2 is 4294967294, both above 12. A limit of 0 is a real one and stops the
// movement altogether.
TEST(MRVStats, MovWMLimitComparesUnsigned)
{
    MRVSTATS stats = StatBlock({{"movwm", 12}});
    EXPECT_EQ(stats.GetMovWM(), 12);
    stats.MovWMLimit = 0;
    EXPECT_EQ(stats.GetMovWM(), 0);
    stats.MovWMLimit = 5;
    EXPECT_EQ(stats.GetMovWM(), 5);
    stats.MovWMLimit = -2;
    EXPECT_EQ(stats.GetMovWM(), 12);
}

TEST(MRVStats, ResistanceAppliesTheIgnoreBytes)
{
    struct Case
    {
        const char* what;
        std::vector<Set> sets;
        // Points to the byte to set for the case; null sets none.
        uint8_t MRVSTATS::*ignore;
        int32_t element;
        int32_t expected;
    };
    // IgnoreRes and IgnoreNRes act on the magic elements, IgnoreDef and IgnoreNDef on slash,
    // pierce and blunt. The plain byte turns a positive resistance into 0, the N byte a negative
    // one; the other sign is left as it is. The bytes work on the final value, so a blunt
    // resistance that comes from def alone is zeroed as well. Elements outside 0 to 9 have a
    // resistance of 0.
    const std::vector<Case> cases = {
        {"plain fire", {{"res_fire", 30}}, nullptr, MRV_ELEMENT_FIRE, 30},
        {"IgnoreRes zeroes positive fire", {{"res_fire", 30}}, &MRVSTATS::IgnoreRes, MRV_ELEMENT_FIRE, 0},
        {"IgnoreRes keeps negative fire", {{"res_fire", -30}}, &MRVSTATS::IgnoreRes, MRV_ELEMENT_FIRE, -30},
        {"IgnoreNRes zeroes negative fire", {{"res_fire", -30}}, &MRVSTATS::IgnoreNRes, MRV_ELEMENT_FIRE, 0},
        {"IgnoreDef leaves magic", {{"res_fire", 30}}, &MRVSTATS::IgnoreDef, MRV_ELEMENT_FIRE, 30},
        {"IgnoreNDef zeroes negative slash", {{"res_slash", -20}}, &MRVSTATS::IgnoreNDef, MRV_ELEMENT_SLASH, 0},
        {"IgnoreDef zeroes positive blunt from def", {{"def", 20}}, &MRVSTATS::IgnoreDef, MRV_ELEMENT_BLUNT, 0},
        {"IgnoreRes leaves physical", {{"def", 20}}, &MRVSTATS::IgnoreRes, MRV_ELEMENT_PIERCE, 20},
        {"clamped before the bytes", {{"res", -500}}, nullptr, MRV_ELEMENT_MIND, -100},
        {"element -1", {{"res", 50}}, nullptr, -1, 0},
        {"element 10", {{"res", 50}}, nullptr, 10, 0},
    };
    for (const Case& c : cases)
    {
        MRVSTATS stats = StatBlock(c.sets);
        if (c.ignore)
            stats.*c.ignore = 1;
        EXPECT_EQ(MRVSTATS::GetResistance(c.element, stats), c.expected) << c.what;
    }
}

// Lookups ignore case but need the whole word, so "res_fir" finds nothing. The empty word gives -1
// although modifier 17 has an empty name. The getters answer an index outside their table with a
// blank entry whose id is 0, so the caller can use the result without a null check.
TEST(MRVStats, NamesAndLookups)
{
    EXPECT_EQ(MRVSTATS::FindStat("RES_Fire"), MRV_STAT_RES_FIRE);
    EXPECT_EQ(MRVSTATS::FindStat("res_fir"), -1);
    EXPECT_EQ(MRVSTATS::FindStat(nullptr), -1);
    EXPECT_EQ(MRVSTATS::FindMod("BonusExp_Mod"), MRV_MOD_BONUSEXP);
    EXPECT_EQ(MRVSTATS::FindMod(""), -1);
    EXPECT_STREQ(MRVSTATS::GetStatName(35).name.GetText(), "res_blunt");
    EXPECT_STREQ(MRVSTATS::GetStatName(36).name.GetText(), "");
    EXPECT_STREQ(MRVSTATS::GetModName(17).name.GetText(), "");
    EXPECT_STREQ(MRVSTATS::GetFlagName(7).name.GetText(), "shops_disabled");
    EXPECT_STREQ(MRVSTATS::GetFlagName(8).name.GetText(), "");
    EXPECT_EQ(MRVSTATS::GetFlagName(-1).id, 0);
}

// Reads a text of stat, modifier and flag keywords into a zero block.
MRVSTATS ReadBlock(const std::string& text, int32_t firstId)
{
    ZP_PARSER parser;
    // The ids run on without gaps: 36 stats, 17 modifiers and 8 flags, so a first id of 300 gives
    // 336, 353 and 361 as the next free ones. Modifier 17 has no keyword and takes no id.
    // Registering also stores the first ids in MRVSTATS for all blocks, and the Read methods use
    // them to turn a token into an index, so it must come before reading.
    int32_t next = MRVSTATS::RegisterStatKeywords(parser, firstId);
    EXPECT_EQ(next, firstId + 36);
    next = MRVSTATS::RegisterModKeywords(parser, next);
    EXPECT_EQ(next, firstId + 53);
    EXPECT_EQ(MRVSTATS::RegisterFlagKeywords(parser, next), firstId + 61);
    parser.SetText(text.c_str(), -1);
    MRVSTATS stats = MRVSTATS::Zero();
    // Each token is offered to the stats, then the modifiers, then the flags, and a reader that
    // takes a stat or modifier also reads the value behind it. Tokens that none of them takes,
    // such as the semicolons, are dropped.
    for (int32_t t = parser.GetToken(); t != TOKEN_END && t != END_OF_DATA; t = parser.GetToken())
        if (!stats.ReadStat(parser, t) && !stats.ReadMod(parser, t))
            stats.ReadFlag(t);
    return stats;
}

std::string Written(const MRVSTATS& stats)
{
    CString text("");
    MRVSTATS::WriteStats(text, stats);
    MRVSTATS::WriteMods(text, stats);
    MRVSTATS::WriteFlags(text, stats);
    return text.GetText();
}

// A repeated keyword overwrites the earlier value, so str ends as 6, and numbers may be
// hexadecimal: 0x10 is 16. Writing leaves out what is 0 and follows the table order, in a form
// that can be read again.
TEST(MRVStats, KeywordsReadAndWriteBack)
{
    MRVSTATS stats = ReadBlock("str 5; HP 0x10; res_blunt -7; str 6; cover_mod 3; immune_push; shops_disabled;", 300);
    EXPECT_EQ(stats.stats[MRV_STAT_STR], 6);
    EXPECT_EQ(stats.stats[MRV_STAT_HP], 16);
    EXPECT_EQ(stats.stats[MRV_STAT_RES_BLUNT], -7);
    EXPECT_EQ(stats.mods[MRV_MOD_COVER], 3);
    EXPECT_EQ(stats.flags[MRV_FLAG_IMMUNE_PUSH], 1);
    EXPECT_EQ(stats.flags[MRV_FLAG_SHOPS_DISABLED], 1);
    std::string text = Written(stats);
    EXPECT_EQ(text, " str 6; hp 16; res_blunt -7; cover_mod 3; immune_push; shops_disabled;");
    // Read back at other ids: the same block.
    MRVSTATS again = ReadBlock(text, 77);
    EXPECT_EQ(Written(again), text);
    // The second ReadBlock has replaced the ids of the first: 77 + 36 = 113 for the modifiers and
    // 113 + 17 = 130 for the flags.
    EXPECT_EQ(MRVSTATS::GetFirstStatId(), 77);
    EXPECT_EQ(MRVSTATS::GetFirstModId(), 113);
    EXPECT_EQ(MRVSTATS::GetFirstFlagId(), 130);
}

// The ranges are 100 to 135 for stats, 136 to 152 for modifiers and 153 to 160 for flags. The ids
// tried here lie just outside them or are negative, apart from 160, which is the last flag: 160 -
// 153 = 7.
TEST(MRVStats, TokensOutsideTheRangesAreNotRead)
{
    ZP_PARSER parser;
    MRVSTATS::RegisterStatKeywords(parser, 100);
    MRVSTATS::RegisterModKeywords(parser, 136);
    MRVSTATS::RegisterFlagKeywords(parser, 153);
    MRVSTATS stats = MRVSTATS::Zero();
    EXPECT_FALSE(stats.ReadStat(parser, 99));
    EXPECT_FALSE(stats.ReadStat(parser, 136));
    EXPECT_FALSE(stats.ReadMod(parser, 153));
    EXPECT_FALSE(stats.ReadFlag(161));
    EXPECT_FALSE(stats.ReadFlag(-5));
    EXPECT_TRUE(stats.ReadFlag(160));
    EXPECT_EQ(stats.flags[7], 1);
}

TEST(MRVStats, NonNumberValueWarnsAndReadsZero)
{
    LogCapture log;
    MRVSTATS stats = ReadBlock("str lots;", 200);
    EXPECT_EQ(stats.stats[MRV_STAT_STR], 0);
    EXPECT_TRUE(log.Contains("[WW] ")) << log.Text();
}

// Zero entries are left out while the non-zero defaults, such as vit 1, are listed. The resistance
// factor is set to 0 here, so it does not show among the modifiers. The limit is different and is
// printed even at 0, because 0 is a limit that has an effect.
TEST(MRVStats, PrintDumpsEverythingOnOneLine)
{
    MRVSTATS stats;
    stats.stats[MRV_STAT_STR] = 4;
    stats.mods[MRV_MOD_RESIST_FACTOR] = 0;
    stats.flags[MRV_FLAG_IMMUNE_MORPH] = 1;
    stats.Paralize = 1;
    stats.IgnoreNRes = 1;
    stats.MovWMLimit = 7;
    CString text("");
    MRVSTATS::Print(text, stats);
    EXPECT_STREQ(text.GetText(), "Stats: str 4; vit 1; ap 1; viewradius 10;Mods: hp_vit_mod 1;Flags: immune_morph; "
                                 "Paralize; IgnoreNRes; MovWMLimit 7;");
    CString plain("");
    MRVSTATS::Print(plain, MRVSTATS::Zero());
    EXPECT_STREQ(plain.GetText(), "Stats:Mods:Flags: MovWMLimit 0;");
}

// Words match in any case, and "Melee" is a second word for slash, 7. "none", an unknown word, an
// empty one and null all give -1.
TEST(MRVElements, WordsAndIds)
{
    struct Case
    {
        const char* word;
        int32_t id;
    };
    const Case cases[] = {{"FIRE", 3},  {"Melee", 7},   {"none", -1},  {"", -1},     {nullptr, -1},
                          {"lava", -1}, {"earth", 0},   {"Death", 4},  {"mind", 5},  {"divine", 6},
                          {"blunt", 9}, {"PIERCE", 8},  {"slash", 7},  {"air", 1},   {"water", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(GetElementId(c.word), c.id) << (c.word ? c.word : "(null)");
    EXPECT_STREQ(GetElementName(7), "slash");
    EXPECT_STREQ(GetElementName(-1), "none");
    EXPECT_STREQ(GetElementName(10), "");
    EXPECT_STREQ(GetElementName(-2), "");
    // Each id from -1 to 9 must survive the way to its name and back. For 7 that works because the
    // name is "slash" and not the second word.
    for (int32_t id = -1; id <= 9; ++id)
        EXPECT_EQ(GetElementId(GetElementName(id)), id);
}

} // namespace
