// The keyword tables of the profile and unit block readers: each keyword described by one
// row, registered with its row's token, and every keyword a reader registers
// of its own (the stat, modifier and flag names aside) in its table.
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "support/keyword_table_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace profile_keyword_tables {

// One reader's keyword table under test. The name goes into failure messages, rows returns the
// table, and registerKeywords fills a parser the way the reader does.
struct Family
{
    const char* name;
    std::vector<KeywordWord> (*rows)();
    void (*registerKeywords)(ZP_PARSER& parser);
    // Picks the registered tokens that must have a row. A registered word whose token this refuses
    // is not reported as missing, which is how the stat, modifier and flag names stay out of the
    // check.
    std::function<bool(int32_t)> ownToken;
};

// Puts one fault on each line, so an empty string means no faults and a failed comparison prints
// the whole list at once.
std::string Joined(const std::vector<std::string>& faults)
{
    std::string all;
    for (const std::string& fault : faults)
        all += fault + "\n";
    return all;
}

TEST(ProfileKeywordTables, EveryKeywordHasOneRowAndEveryRowIsRegistered)
{
    // The ranges are half open. For unit descriptions tokens 127 and 190 need a row, while 128 to
    // 189 do not.
    const Family families[] = {
        {"effects", &GetEffectKeywords, &gmMRVEffectManager::SFInitEffectManagerParser,
         [](int32_t id) {
             // Effects have own keywords on both sides of the stat names, so a band in the middle
             // is left out rather than everything above a limit.
             return id >= FIRST_FORMAT_KEYWORD && (id < EFFECT_TOKEN_FIRST_STAT || id >= EFFECT_TOKEN_TOWNDEF);
         }},
        {"unit descriptions", &GetUnitDescKeywords, &RegisterUnitDescKeywords,
         [](int32_t id) { return id >= FIRST_FORMAT_KEYWORD && (id < 128 || id >= 190); }},
        {"items", &GetItemKeywords, &RegisterItemKeywords,
         [](int32_t id) { return id >= FIRST_FORMAT_KEYWORD && id < ITEM_TOKEN_FIRST_BANNER; }},
        {"skills and grids", &GetSkillKeywords, &gmMRVSkillDatabase::SFSkillParserInit,
         [](int32_t id) { return id >= FIRST_FORMAT_KEYWORD && id < SKILL_TOKEN_FIRST_STAT; }},
        {"spells", &GetSpellKeywords, &RegisterSpellKeywords, [](int32_t id) { return id >= FIRST_FORMAT_KEYWORD; }},
        {"map objects", &GetMapObjectKeywords, &gmMRVMapObjectDatabase::RegisterKeywords,
         [](int32_t id) { return id >= FIRST_FORMAT_KEYWORD; }},
        {"unit blocks", &GetUnitBlockKeywords, &SFLoadGameParserInit,
         [](int32_t id) { return id >= FIRST_FORMAT_KEYWORD; }},
    };
    for (const Family& family : families)
    {
        // A fresh parser for each family keeps one reader's words from shadowing those of the next
        // or hiding a missing registration.
        ZP_PARSER parser;
        family.registerKeywords(parser);
        const std::vector<KeywordWord> rows = family.rows();
        // An empty table beside a registration that adds nothing would show no faults, so rows are
        // required separately.
        EXPECT_FALSE(rows.empty()) << family.name;
        EXPECT_EQ(Joined(KeywordTableFaults(rows, parser, family.ownToken)), "") << family.name;
    }
}

// The check itself: a shared token, a shadowed word and a registered word
// without a row are each reported.
TEST(ProfileKeywordTables, TheCheckFindsSharedTokensShadowedWordsAndMissingRows)
{
    ZP_PARSER parser;
    parser.AddKeyword(60, "alpha", "ALPHA");
    parser.AddKeyword(61, "beta", "BETA");
    parser.AddKeyword(62, "gamma", "GAMMA");
    // The word is already taken by token 60, and lookup keeps giving 60, which makes this second
    // entry unreachable.
    parser.AddKeyword(63, "alpha", "ALPHA_AGAIN");
    KeywordWord alpha{60, "alpha", "ALPHA", KeywordValue::Int, 0};
    KeywordWord beta{61, "beta", "BETA", KeywordValue::Text, 0};
    KeywordWord betaAgain{61, "beta2", "BETA", KeywordValue::Flag, 0};
    KeywordWord shadowed{63, "alpha", "ALPHA_AGAIN", KeywordValue::Int, 0};
    const auto own = [](int32_t id) { return id >= 60; };
    EXPECT_EQ(Joined(KeywordTableFaults({alpha, beta}, parser, own)), "registered 'gamma' has no row\n");
    // The predicate refuses all tokens here, so gamma goes unreported and just the two faults of
    // the betaAgain row remain.
    EXPECT_EQ(Joined(KeywordTableFaults({alpha, beta, betaAgain}, parser, [](int32_t) { return false; })),
              "token 61 is read by two rows (beta2)\n'beta2' is not registered\n");
    EXPECT_EQ(Joined(KeywordTableFaults({shadowed}, parser, [](int32_t) { return false; })),
              "'alpha' reads as token 60, its row says 63\n");
}

} // namespace profile_keyword_tables
