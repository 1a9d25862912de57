// Scanning text: token ids and texts of small inputs, keywords, comments,
// strings and line breaks.

#include "script/parser_test_util.h"

#include <gtest/gtest.h>

#include <deque>

namespace {
// Checks how text is cut into tokens and which id each one gets. ScanTable runs lists of small
// texts through ScanAll and compares the ids and, where given, the texts. The remaining tests
// cover what a table row cannot show: long words, the reads after a broken token, and keywords
// added or removed before SetText. Line mode stays off, so comments and line feeds come back as
// tokens and the expected lists name them.
struct ScanCase
{
    const char* text;
    std::vector<int32_t> ids;
    std::vector<std::string> texts;  // empty: not checked
};

// GoogleTest finds this by name for the parameter type and prints the text of a failed case
// instead of the bytes of the struct. It has to stay in the namespace of ScanCase to be found.
void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class ScanTable : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(ScanTable, GivesTheseTokens)
{
    const ScanCase& c = GetParam();
    ZP_PARSER parser(false);
    parser.SetText(c.text, -1);
    auto tokens = ScanAll(parser);
    EXPECT_EQ(Ids(tokens), c.ids);
    if (!c.texts.empty())
    {
        EXPECT_EQ(Texts(tokens), c.texts);
    }
}

// A leading sign is a token of its own, and the longest operator wins: +++ is ++ then +. A point
// keeps a word together, as in a.b, but x.first is cut after .f. Byte 0x01 parts words, while 0x7F
// belongs to one. Some literals are split in two because a \x escape takes in every hexadecimal
// digit that follows it.
const ScanCase kWordCases[] = {
    {"a.b", {UNKNOWN}, {"a.b"}},
    {"a-b", {UNKNOWN, MINUS, UNKNOWN}, {"a", "-", "b"}},
    {"x.first", {UNKNOWN, UNKNOWN}, {"x.f", "irst"}},
    {"1.5f", {UNKNOWN}, {"1.5f"}},
    {"1.5 f", {FLOAT_NUMBER, UNKNOWN}, {"1.5", "f"}},
    {".5", {DOT, NUMBER}, {".", "5"}},
    {"-5", {MINUS, NUMBER}, {"-", "5"}},
    {"1.2.3", {FLOAT_NUMBER}, {"1.2.3"}},
    {"1.", {FLOAT_NUMBER}, {"1."}},
    {"0x", {NUMBER}, {"0x"}},
    {"0x1F 0X1f", {NUMBER, NUMBER}, {"0x1F", "0X1f"}},
    {"0x1G 12ab", {UNKNOWN, UNKNOWN}, {}},
    {"007", {NUMBER}, {"007"}},
    {"a==b", {UNKNOWN, BOOL_EQUAL, UNKNOWN}, {}},
    {"a=b", {UNKNOWN, EQUAL, UNKNOWN}, {}},
    {"a>=b<=c!=d", {UNKNOWN, GREATER_OR_EQUAL, UNKNOWN, LESSER_OR_EQUAL, UNKNOWN, NOT_EQUAL, UNKNOWN}, {}},
    {"a>b<c", {UNKNOWN, GREATER, UNKNOWN, LESSER, UNKNOWN}, {}},
    {"x+=1 y-=2 z*=3 w/=4", {UNKNOWN, INCADD, NUMBER, UNKNOWN, DECADD, NUMBER, UNKNOWN, MULTIPLYEQ, NUMBER,
                             UNKNOWN, DIVIDEEQ, NUMBER}, {}},
    {"i++ j-- k+l*m/n", {UNKNOWN, INC, UNKNOWN, DEC, UNKNOWN, PLUS, UNKNOWN, MULTIPLY, UNKNOWN, DIVIDE, UNKNOWN}, {}},
    {"+++", {INC, PLUS}, {"++", "+"}},
    {"a&&b a&b", {UNKNOWN, BOOL_AND, UNKNOWN, UNKNOWN, AND, UNKNOWN}, {}},
    // The vertical bar is a word byte: "||" is BOOL_OR only standing apart.
    {"a||b", {UNKNOWN}, {"a||b"}},
    {"a || b", {UNKNOWN, BOOL_OR, UNKNOWN}, {}},
    {"!a", {BOOL_NEG, UNKNOWN}, {}},
    {"f(x,y)[2]^3%4", {UNKNOWN, OPEN_BRACKET, UNKNOWN, COMMA, UNKNOWN, CLOSE_BRACKET, SQ_OPEN_BRACKET, NUMBER,
                       SQ_CLOSE_BRACKET, POWER, NUMBER, MODUL, NUMBER}, {}},
    {"{a:b}", {BLOCK_IN, UNKNOWN, LABEL, UNKNOWN, BLOCK_OUT}, {}},
    {"a;b", {UNKNOWN, SEPARATOR, UNKNOWN}, {"a", ";", "b"}},
    {"$abc $", {TOKEN_DOLLAR_WORD, TOKEN_DOLLAR_WORD}, {"$abc", "$"}},
    {"$12", {TOKEN_DOLLAR_WORD}, {"$12"}},
    {"it's", {UNKNOWN}, {"it's"}},
    {"a#b@c~d?e\\f`g", {UNKNOWN}, {"a#b@c~d?e\\f`g"}},
    // Without the preprocessor flag directives and "@" are plain words.
    {"#include #file @", {UNKNOWN, UNKNOWN, UNKNOWN}, {}},
    // Bytes above 0x7F continue a word but are skipped in front of one.
    {"caf\xC3\xA9 \xC3\xA9t\xC3\xA9", {UNKNOWN, UNKNOWN}, {"caf\xC3\xA9", "t\xC3\xA9"}},
    {"a\x01" "b\x7f", {UNKNOWN, UNKNOWN}, {"a", "b\x7f"}},
    {"\xEF\xBB\xBF" "abc", {UNKNOWN}, {"abc"}},
    {"", {}, {}},
    {"  \t ", {}, {}},
};
INSTANTIATE_TEST_SUITE_P(Words, ScanTable, ::testing::ValuesIn(kWordCases));

const ScanCase kQuoteAndCommentCases[] = {
    {"\"s t\" 'q r'", {STRING, STRING}, {"s t", "q r"}},
    {"\"a\\n\"", {STRING}, {"a\\n"}},  // no escapes
    {"\"it's\" 'say \"x\"'", {STRING, STRING}, {"it's", "say \"x\""}},
    {"a\"b\"", {UNKNOWN, STRING}, {"a", "b"}},
    {"\"\"", {STRING}, {""}},
    {"/\"x", {UNKNOWN, UNKNOWN}, {"\"", "x"}},
    {"// c\nx", {COMMENT, LINEFEED, UNKNOWN}, {" c", "", "x"}},
    {"a// c", {UNKNOWN, COMMENT}, {"a", " c"}},
    {"/* a\n b */x", {COMMENT, UNKNOWN}, {" a\n b ", "x"}},
    {"/**/", {COMMENT}, {""}},
    {"a\r\nb\n\rc", {UNKNOWN, LINEFEED, UNKNOWN, LINEFEED, UNKNOWN}, {}},
    {"a\n\nb\r\rc", {UNKNOWN, LINEFEED, LINEFEED, UNKNOWN, LINEFEED, LINEFEED, UNKNOWN}, {}},
    {"\"abc", {INVALID_TOKEN}, {"abc"}},
    {"'abc", {INVALID_TOKEN}, {"abc"}},
    {"/* abc", {END_OF_DATA}, {" abc"}},
    {"\"0123456789012345678901234567890123456789", {INVALID_TOKEN}, {"01234567890123456789012345678901"}},
};
INSTANTIATE_TEST_SUITE_P(QuotesAndComments, ScanTable, ::testing::ValuesIn(kQuoteAndCommentCases));

TEST(Tokenizer, PreprocessorFlagAddsDirectiveKeywords)
{
    ZP_PARSER parser(true);
    parser.SetText("#include #file #define #ifndef #endif #INCLUDE", -1);
    EXPECT_EQ(Ids(ScanAll(parser)),
              (std::vector<int32_t>{FILE_INCLUDE, SRC_FILE_NAME, DEFINE, IFNDEF, ENDIF, FILE_INCLUDE}));
    ZP_PARSER plain(false);
    EXPECT_EQ(plain.FindKeyword("#include"), -1);
    // The flag brings six keywords, one more than the five different words scanned above; #INCLUDE
    // is no extra one, since case is ignored.
    EXPECT_EQ(plain.GetKeywordCount() + 6, parser.GetKeywordCount());
}

TEST(Tokenizer, TokenTextGrowsForLongWords)
{
    std::string longWord(1000, 'w');
    std::string text = "a " + longWord + " b";
    ZP_PARSER parser(false);
    parser.SetText(text.c_str(), -1);
    auto tokens = ScanAll(parser);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[1].text, longWord);
    EXPECT_EQ(tokens[2].text, "b");
}

TEST(Tokenizer, WordsOfEveryShortLengthKeepTheirText)
{
    // Longest first, so that a shorter word that kept bytes of the one
    // before, or lost its end mark, shows.
    std::vector<std::string> words;
    std::string text;
    for (size_t length = 33; length >= 1; --length)
    {
        std::string word;
        // Neighbouring words differ at every place: the one of 33 letters starts with h, o and the
        // one of 32 with g, n. A byte left over from the longer word therefore cannot pass for the
        // right one.
        for (size_t i = 0; i < length; ++i)
            word += char('a' + (i * 7 + length) % 26);
        words.push_back(word);
        text += word + " ";
    }
    ZP_PARSER parser(false);
    parser.SetText(text.c_str(), -1);
    for (const std::string& word : words)
    {
        ASSERT_EQ(parser.GetToken(), UNKNOWN) << word;
        EXPECT_STREQ(parser.GetTokenText(), word.c_str());
        EXPECT_EQ(parser.GetTokenLength(), word.size());
    }
    EXPECT_EQ(parser.GetToken(), TOKEN_END);
}

TEST(Tokenizer, NoTextReadsAsEnd)
{
    ZP_PARSER parser(false);
    EXPECT_EQ(parser.GetToken(), TOKEN_END);
    EXPECT_STREQ(parser.GetString(), "");
    // The two reads without a text leave no history entry, so there is nothing to step back to.
    EXPECT_FALSE(parser.UngetToken());
}

TEST(Tokenizer, BrokenTokensWarnOnceAndEndTheText)
{
    struct Case
    {
        const char* text;
        // END_OF_DATA is a token of its own and not TOKEN_END, which is 0; the end comes with the
        // next read.
        int32_t id;
        const char* warning;
    };
    const Case cases[] = {
        {"x \"abc", INVALID_TOKEN, "[WW] f.txt(1) : unterminated string\r\n"},
        {"x 'abc", INVALID_TOKEN, "[WW] f.txt(1) : unterminated string\r\n"},
        {"x /* abc", END_OF_DATA, "[WW] f.txt(1) : unterminated comment\r\n"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ZP_PARSER parser(false);
        parser.SetText(c.text, -1, "f.txt");
        EXPECT_EQ(parser.GetToken(), UNKNOWN);
        EXPECT_EQ(parser.GetToken(), c.id) << c.text;
        EXPECT_EQ(parser.GetToken(), TOKEN_END) << c.text;
        EXPECT_EQ(parser.GetToken(), TOKEN_END) << c.text;
        // Comparing the whole log shows that the repeated reads at the end add no second warning.
        EXPECT_EQ(log.Text(), c.warning);
    }
}

TEST(Keywords, FirstRegistrationWinsAndCaseIsIgnored)
{
    ZP_PARSER parser(false);
    uint32_t standard = parser.GetKeywordCount();
    parser.AddKeyword(50, "object", "OBJECT");
    parser.AddKeyword(51, "OBJECT", "OTHER");
    parser.AddKeyword(60, "{", "MY_BLOCK");
    parser.AddKeyword(52, "$var", "VAR");
    parser.AddKeyword(53, "12", "TWELVE");
    parser.AddKeyword(54, "x.y", "XY");
    // Four of the six are new: the second object differs only in case, and { is a standard word
    // already. Keywords go before numbers and $ words, so 12 gives 53 while 13 is a NUMBER.
    EXPECT_EQ(parser.GetKeywordCount(), standard + 4);
    parser.SetText("Object OBJECT object { $VAR 12 X.Y 13", -1);
    EXPECT_EQ(Ids(ScanAll(parser)), (std::vector<int32_t>{50, 50, 50, BLOCK_IN, 52, 53, 54, NUMBER}));

    int32_t index = parser.FindKeyword("OBJECT");
    ASSERT_GE(index, 0);
    EXPECT_EQ(parser.GetKeyword(uint32_t(index)).id, 50);
    EXPECT_STREQ(parser.GetKeyword(uint32_t(index)).tokenName, "OBJECT");
    EXPECT_EQ(parser.FindKeyword("nothing"), -1);
    EXPECT_EQ(parser.FindKeyword(nullptr), -1);
}

TEST(Keywords, HundredsOfWordsEachFindTheirOwnId)
{
    // More words than buckets, so buckets hold several; the parser keeps
    // the callers' texts, which outlive it.
    std::deque<std::string> words;
    ZP_PARSER parser(false);
    std::string text;
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 700; ++i)
    {
        // Appending to a deque leaves the earlier strings where they are, so the pointers given to
        // AddKeyword stay valid; a vector would move its strings as it grows.
        words.push_back("kw" + std::to_string(i));
        parser.AddKeyword(1000 + i, words.back().c_str(), "KW");
        // Even numbers are written in capitals, to be found in spite of their case. The kx word
        // after each is a near miss that must stay UNKNOWN.
        text += (i % 2 ? words.back() : "KW" + std::to_string(i)) + " kx" + std::to_string(i) + " ";
        expected.push_back(1000 + i);
        expected.push_back(UNKNOWN);
    }
    parser.SetText(text.c_str(), -1);
    std::vector<int32_t> ids;
    // ScanAll stops at 1000 tokens, and there are 1400 here. The size check ends the loop at one
    // too many, so a parser that never reaches the end fails the test instead of hanging it.
    for (int32_t id = parser.GetToken(); id != TOKEN_END && ids.size() <= expected.size(); id = parser.GetToken())
        ids.push_back(id);
    EXPECT_EQ(ids, expected);
    // Indices follow the order of registration.
    EXPECT_EQ(parser.FindKeyword("kw699") - parser.FindKeyword("kw0"), 699);
}

TEST(Keywords, ResetRemovesTheStandardWordsToo)
{
    ZP_PARSER parser(false);
    parser.AddKeyword(50, "object", "OBJECT");
    parser.Reset();
    EXPECT_EQ(parser.GetKeywordCount(), 0u);
    parser.SetText("{ object ;", -1);
    // The semicolon is still a SEPARATOR with no keywords left, so its id does not depend on the
    // table, whereas { falls back to a plain word.
    EXPECT_EQ(Ids(ScanAll(parser)), (std::vector<int32_t>{UNKNOWN, UNKNOWN, SEPARATOR}));
    parser.AddStandardKeywords();
    parser.SetText("{ object", -1);
    EXPECT_EQ(Ids(ScanAll(parser)), (std::vector<int32_t>{BLOCK_IN, UNKNOWN}));
}

TEST(Keywords, SameIdForSeveralWords)
{
    ZP_PARSER parser(false);
    parser.AddKeyword(70, "yes", "YES");
    parser.AddKeyword(70, "on", "ON");
    parser.SetText("yes on", -1);
    EXPECT_EQ(Ids(ScanAll(parser)), (std::vector<int32_t>{70, 70}));
}

TEST(Keywords, TokenNamesListEndsAtDefine)
{
    EXPECT_STREQ(GetTokenName(END_OF_DATA), "END_OF_DATA");
    EXPECT_STREQ(GetTokenName(STRING), "STRING");
    EXPECT_STREQ(GetTokenName(BOOL_OR), "BOOL_OR");
    EXPECT_STREQ(GetTokenName(DEFINE), "DEFINE");
    EXPECT_EQ(GetTokenName(RAWDATA), nullptr);
    EXPECT_EQ(GetTokenName(0), nullptr);
    // Null means that the id has no name in the list, as with 50, which these tests give to words
    // of their own. Callers must check for it before printing.
    EXPECT_EQ(GetTokenName(50), nullptr);
}
} // namespace
