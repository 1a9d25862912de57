// Reading values and moving around: GetInt/GetFloat, the unget history, line
// mode, SkipBlock, saved states and the message format.

#include "script/parser_test_util.h"

#include <climits>
#include <string>
#include <gtest/gtest.h>

namespace {
// Runs small texts through a ZP_PARSER and checks what the reading calls return, where the read
// position stands and what is logged. The number tests are tables whose rows hold a text, its
// value and the warning due, if there is one. The later tests step back through the history, count
// lines, skip blocks and switch texts, and several compare the position with an offset into the
// text.
struct IntCase
{
    const char* text;
    int32_t value;
    const char* warning;  // null: no warning
};

TEST(ParserValues, GetIntRules)
{
    // 0xFFFFFFFF fills all 32 bits and so reads as -1, while a decimal that is too large stops at
    // INT_MAX. The sign is joined before the conversion, or -2147483648 would end at -2147483647.
    // ax10 is read as hexadecimal too: the digit a gives 10 and the x ends the number.
    const IntCase cases[] = {
        {"42", 42, nullptr},
        {"-5", -5, nullptr},
        {"0x1F", 31, nullptr},
        {"0X1f", 31, nullptr},
        {"0xFFFFFFFF", -1, nullptr},
        {"0x", 0, nullptr},
        // A minus is folded only into a decimal text.
        {"- 0x1F", 0, nullptr},
        // The hexadecimal reading does not look at the id.
        {"\"0x10\"", 16, nullptr},
        {"ax10", 10, nullptr},
        {"-2147483648", INT_MIN, nullptr},
        {"99999999999", INT_MAX, nullptr},
        {"1.5", 0, "[WW] v.txt(1) : token '1.5' is not a integer number.\r\n"},
        {"abc", 0, "[WW] v.txt(1) : token 'abc' is not a integer number.\r\n"},
        {"- abc", 0, "[WW] v.txt(1) : token 'abc' is not a integer number.\r\n"},
        {"", 0, "[WW] v.txt(1) : token '' is not a integer number.\r\n"},
    };
    for (const IntCase& c : cases)
    {
        LogCapture log;
        ZP_PARSER parser(false);
        parser.SetText(c.text, -1, "v.txt");
        EXPECT_EQ(parser.GetInt(), c.value) << c.text;
        EXPECT_EQ(log.Text(), c.warning ? c.warning : "") << c.text;
    }
}

struct FloatCase
{
    const char* text;
    float value;
    bool warns;
};

TEST(ParserValues, GetFloatRules)
{
    // 1.2.3 is one real-number token, and its reading stops at the second point. 1.5f is a plain
    // word and is refused, and so is a quoted 1.5, though GetInt takes a quoted 0x10.
    const FloatCase cases[] = {
        {"1.5", 1.5f, false},   {"-2.25", -2.25f, false}, {"3", 3.0f, false},    {"-3", -3.0f, false},
        {"1.2.3", 1.2f, false}, {"7.", 7.0f, false},      {"0x10", 16.0f, false}, {"1.5f", 0.0f, true},
        {"x", 0.0f, true},      {"- x", 0.0f, true},      {"\"1.5\"", 0.0f, true},
    };
    for (const FloatCase& c : cases)
    {
        LogCapture log;
        ZP_PARSER parser(false);
        parser.SetText(c.text, -1);
        EXPECT_FLOAT_EQ(parser.GetFloat(), c.value) << c.text;
        EXPECT_EQ(log.Count("is not a real number\r\n"), c.warns ? 1u : 0u) << c.text << log.Text();
    }
}

TEST(ParserValues, ExponentNumbersAreOneTokenOnlyWhereTurnedOn)
{
    // Ids in the strings: 3 is UNKNOWN, 8 NUMBER, 10 FLOAT_NUMBER, 23 MINUS, 24 PLUS and 31 COMMA.
    // With the setting on, 1e-3 is one token 10; off, it falls apart into the word 1e, a minus and
    // 3. A leading minus stays a token of its own either way.
    struct Case
    {
        const char* text;
        // The tokens with exponent numbers on, "id:text" joined by blanks.
        const char* on;
        const char* off;
    } cases[] = {
        {"1e3", "10:1e3", "3:1e3"},
        {"1e-3 7", "10:1e-3 8:7", "3:1e 23:- 8:3 8:7"},
        {"2.5E+2,", "10:2.5E+2 31:,", "3:2.5E 24:+ 8:2 31:,"},
        {"-1e-3", "23:- 10:1e-3", "23:- 3:1e 23:- 8:3"},
        // No digit after the sign, a hexadecimal word, a word that is no
        // number, two points: never one number.
        {"1e-x", "3:1e 23:- 3:x", "3:1e 23:- 3:x"},
        {"0x1e-3", "8:0x1e 23:- 8:3", "8:0x1e 23:- 8:3"},
        {"e-3", "3:e 23:- 8:3", "3:e 23:- 8:3"},
        {"1.2.3e-3", "3:1.2.3e 23:- 8:3", "3:1.2.3e 23:- 8:3"},
    };
    for (const Case& c : cases)
        for (bool on : {true, false})
        {
            ZP_PARSER parser(false);
            parser.SetExponentNumbers(on);
            parser.SetText(c.text, -1);
            std::string got;
            for (const ScannedToken& t : ScanAll(parser))
                got += (got.empty() ? "" : " ") + std::to_string(t.id) + ":" + t.text;
            EXPECT_EQ(got, on ? c.on : c.off) << c.text << (on ? " on" : " off");
        }
}

TEST(ParserValues, ExponentNumbersReadWholeAndOutOfRangeRealsAreRefused)
{
    // The limits are those of a float: 1e39 and the long number, about 3.4e41, lie above its
    // largest value of about 3.4e38 and give 0 with a warning. 1e-50 is too small and becomes 0
    // without one.
    const FloatCase cases[] = {
        {"1e3", 1000.0f, false},  {"-1e-3", -0.001f, false},     {"2.5E+2", 250.0f, false},
        {"1e39", 0.0f, true},     {"-1e39", 0.0f, true},         {"1e-50", 0.0f, false},
        {"340282366920938463463374607431768211456000.0", 0.0f, true},
    };
    for (const FloatCase& c : cases)
    {
        LogCapture log;
        ZP_PARSER parser(false);
        parser.SetExponentNumbers(true);
        parser.SetText(c.text, -1);
        EXPECT_FLOAT_EQ(parser.GetFloat(), c.value) << c.text;
        // Reaching the end shows that the number was taken whole, and that a refused one is
        // consumed too.
        EXPECT_EQ(parser.GetToken(), TOKEN_END) << c.text;
        EXPECT_EQ(log.Count("is not a finite real number\r\n"), c.warns ? 1u : 0u) << c.text << log.Text();
    }
}

TEST(ParserValues, WrongNumberStaysConsumed)
{
    LogCapture log;
    ZP_PARSER parser(false);
    parser.SetText("name 5", -1);
    // GetInt uses up the word although it fails, so a caller who wants to read it another way must
    // call UngetToken first.
    EXPECT_EQ(parser.GetInt(), 0);
    EXPECT_EQ(parser.GetInt(), 5);
    EXPECT_EQ(parser.GetToken(), TOKEN_END);
}

TEST(ParserValues, GetStringReturnsAnyTokensText)
{
    ZP_PARSER parser(false);
    parser.SetText("\"a b\" word { 12", -1);
    EXPECT_STREQ(parser.GetString(), "a b");
    EXPECT_STREQ(parser.GetString(), "word");
    EXPECT_STREQ(parser.GetString(), "{");
    EXPECT_STREQ(parser.GetString(), "12");
    EXPECT_STREQ(parser.GetString(), "");
}

TEST(ParserHistory, SixteenStepsBackAfterSeventeenTokens)
{
    ZP_PARSER parser(false);
    const char* text = "t0 t1 t2 t3 t4 t5 t6 t7 t8 t9 t10 t11 t12 t13 t14 t15 t16";
    parser.SetText(text, -1);
    for (int i = 0; i < 17; ++i)
        parser.GetToken();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(parser.UngetToken()) << i;
    // The history holds 16 entries, so the first of the 17 has been pushed out. An entry is the
    // start of its token: t1 begins at offset 3, after t0 and a blank.
    EXPECT_FALSE(parser.UngetToken());
    // The oldest entry left is the second token.
    EXPECT_EQ(parser.GetPosition(), text + 3);
    EXPECT_STREQ(parser.GetString(), "t1");
}

TEST(ParserHistory, UngetKeepsTokenTextAndIdButMovesBack)
{
    ZP_PARSER parser(false);
    parser.SetText("alpha beta", -1);
    parser.GetToken();
    parser.GetToken();
    EXPECT_TRUE(parser.UngetToken());
    // Stepping back moves only the read position; the text and id of the last token stay until the
    // next read.
    EXPECT_STREQ(parser.GetTokenText(), "beta");
    EXPECT_EQ(parser.GetLastToken(), UNKNOWN);
    EXPECT_STREQ(parser.GetString(), "beta");
}

TEST(ParserLineMode, CountsLineFeedsAndCommentLines)
{
    ZP_PARSER parser(false);
    parser.SetLineMode(true);
    parser.SetText("a\r\nb\n\n/* x\r\ny */ c // d\n\"s\nt\" e", -1);
    struct Step
    {
        const char* text;
        int32_t line;
        int32_t skipped;
    };
    const Step steps[] = {{"a", 1, 0}, {"b", 2, 1}, {"c", 5, 3}, {"s\nt", 6, 1}, {"e", 6, 0}};
    for (const Step& s : steps)
    {
        parser.GetToken();
        EXPECT_STREQ(parser.GetTokenText(), s.text);
        EXPECT_EQ(parser.GetLineNumber(), s.line) << s.text;
        EXPECT_EQ(parser.GetLineCount(), s.skipped) << s.text;
    }
}

TEST(ParserLineMode, SecondStepBackLandsOnTheSkippedLineFeed)
{
    ZP_PARSER parser(false);
    parser.SetLineMode(true);
    const char* text = "a\n// c\nb";
    parser.SetText(text, -1);
    parser.GetToken();
    parser.GetToken();
    ASSERT_TRUE(parser.UngetToken());
    // Offset 7 is b and offset 6 the line feed. A skipped line feed takes a history entry, so two
    // steps back in line mode need not reach the token before.
    EXPECT_EQ(parser.GetPosition(), text + 7);
    ASSERT_TRUE(parser.UngetToken());
    EXPECT_EQ(parser.GetPosition(), text + 6);  // the line feed after the comment
}

TEST(ParserLineMode, OffLeavesTheLineNumberAlone)
{
    ZP_PARSER parser(false);
    parser.SetText("a\nb\nc", -1);
    ScanAll(parser);
    EXPECT_EQ(parser.GetLineNumber(), 1);
}

TEST(ParserSkipBlock, FindsTheMatchingBrace)
{
    ZP_PARSER parser(false);
    const char* text = "{ a { b } c } d";
    parser.SetText(text, -1);
    const char* start = nullptr;
    const char* end = nullptr;
    ASSERT_TRUE(parser.SkipBlock(start, end));
    // The range leaves out both outer braces: offset 1 is just past the first, and offset 12 is
    // the last one itself. The inner pair at 4 and 8 is matched and passed over.
    EXPECT_EQ(start, text + 1);
    EXPECT_EQ(end, text + 12);
    EXPECT_STREQ(parser.GetString(), "d");
}

TEST(ParserSkipBlock, NoBlockPutsTheTokenBack)
{
    ZP_PARSER parser(false);
    parser.SetText("x { }", -1);
    const char* start = nullptr;
    const char* end = nullptr;
    EXPECT_FALSE(parser.SkipBlock(start, end));
    EXPECT_EQ(start, nullptr);
    EXPECT_STREQ(parser.GetString(), "x");
}

TEST(ParserSkipBlock, TextEndingInsideTheBlockEndsIt)
{
    ZP_PARSER parser(false);
    const char* text = "{ a { b";
    parser.SetText(text, -1);
    const char* start = nullptr;
    const char* end = nullptr;
    EXPECT_TRUE(parser.SkipBlock(start, end));
    // A block that is never closed still succeeds, and its end is the end of the text, offset 7.
    EXPECT_EQ(end, text + 7);
}

TEST(ParserState, PushReadsAnotherTextAndPopContinues)
{
    ZP_PARSER parser(false);
    parser.SetText("a b c", -1, "outer.txt");
    parser.GetToken();
    parser.PushState();
    EXPECT_STREQ(parser.GetTokenText(), "");
    parser.SetText("x y", -1, "inner.txt");
    EXPECT_STREQ(parser.GetString(), "x");
    EXPECT_STREQ(parser.GetString(), "y");
    ASSERT_TRUE(parser.PopState());
    EXPECT_STREQ(parser.GetTokenText(), "a");
    EXPECT_STREQ(parser.GetString(), "b");
    EXPECT_TRUE(parser.UngetToken());
    // The history comes back with the state: the first step back undoes b, the second undoes a,
    // which was read before PushState.
    EXPECT_TRUE(parser.UngetToken());
    EXPECT_STREQ(parser.GetString(), "a");
    // File name and line number are not part of the saved state.
    EXPECT_EQ(parser.GetFileName(), "inner.txt");
}

TEST(ParserState, PopWithNothingSavedIsAnInternalError)
{
    LogCapture log;
    ZP_PARSER parser(false);
    parser.SetText("a b", -1);
    parser.GetToken();
    EXPECT_FALSE(parser.PopState());
    EXPECT_EQ(log.Text(), "[EE] ERROR: zp_parser, 2293\r\n");
    EXPECT_STREQ(parser.GetString(), "b");
}

TEST(ParserState, SavedStatesAreFreedWithTheParser)
{
    // Run under the sanitizer build: a leaked token buffer is reported there.
    ZP_PARSER parser(false);
    // A token is read before each PushState, so that both times there is a token text to save.
    // Nothing pops the two states, which leaves them to the parser's destructor.
    parser.SetText("a", -1);
    parser.GetToken();
    parser.PushState();
    parser.SetText("b", -1);
    parser.GetToken();
    parser.PushState();
}

TEST(ParserMessages, PrefixFileAndLineAndCutAt1024Bytes)
{
    LogCapture log;
    ZP_PARSER parser(false);
    parser.Warning("w %d", 1);
    parser.SetText("a", -1, "dir\\file.txt");
    parser.SetLineNumber(7);
    parser.Error("e %s", "x");
    EXPECT_EQ(log.Text(), "[WW] <unspecified>(1) : w 1\r\n[EE] dir\\file.txt(7) : e x\r\n");

    log.Clear();
    std::string longText(2000, 'z');
    parser.Warning("%s", longText.c_str());
    std::string expected = "[WW] dir\\file.txt(7) : ";
    // The cut leaves 1023 characters plus the end mark, not counting the 5 of the level tag. Name,
    // line and separators take 23 - 5 = 18 here, which leaves 1005 z; the line break is added
    // after the cut.
    expected += std::string(1023 - (expected.size() - 5), 'z');
    EXPECT_EQ(log.Text(), expected + "\r\n");
}

TEST(ParserMessages, UnrecognizedTokenOnlyForWordsAndFormatKeywords)
{
    LogCapture log;
    ZP_PARSER parser(false);
    parser.AddKeyword(50, "thing", "THING");
    parser.SetText("thing { word 5", -1, "u.txt");
    for (int i = 0; i < 4; ++i)
    {
        parser.GetToken();
        // Id 50 is registered by the test itself and warns just as an unknown word does; the
        // standard { and the number 5 pass in silence.
        parser.ErrorUnrecognizedToken();
    }
    EXPECT_EQ(log.Text(), "[WW] u.txt(1) : unrecognized token 'thing'\r\n[WW] u.txt(1) : unrecognized token 'word'\r\n");
}

TEST(ParserMessages, AHundredPerTextThenOneLineForTheRest)
{
    LogCapture log;
    ZP_PARSER parser(false);
    parser.SetText("a", -1, "broken.txt");
    for (int i = 0; i < 250; ++i)
        parser.Warning("bad %d", i);
    parser.Error("bad error");
    // Warnings and errors share one count: 0 to 99 are logged, and the closing line stands for the
    // other 150 warnings and the error.
    EXPECT_EQ(log.Count("[WW] broken.txt(1) : bad "), 100u) << log.Text();
    EXPECT_TRUE(log.Contains("[WW] broken.txt(1) : bad 99\r\n"));
    EXPECT_FALSE(log.Contains("bad 100"));
    EXPECT_FALSE(log.Contains("bad error"));
    EXPECT_EQ(log.Count("[EE] broken.txt(1) : more than 100 warnings and errors; the rest are not logged\r\n"), 1u);
    // The next text starts its count again.
    log.Clear();
    parser.SetText("b", -1, "next.txt");
    parser.Error("first");
    EXPECT_EQ(log.Text(), "[EE] next.txt(1) : first\r\n");
}
} // namespace
