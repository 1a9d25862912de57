// NUL bytes inside a text: each reads as a blank with a warning naming file
// and line, and reading goes on to the text's end.

#include "script/parser_test_util.h"
#include "support/temp_dir.h"

#include "kernel/zp_heap.h"
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"

#include <gtest/gtest.h>

namespace {
using namespace std::string_literals;

// Feeds texts holding NUL bytes to the parser from memory, through the compiler's loading of
// variables, and from a file with raw data in it. The first two tests walk the same three texts,
// and Blanked makes the twin whose reading shows what to expect. A LogCapture created before the
// reading collects the warnings, which are then counted beside the parser's own tally of read
// faults.
struct NulCase
{
    const char* where;
    std::string text;
    int32_t line;  // of the NUL in the file
};

// The s suffix matters: a plain literal would become a std::string that stops at the first NUL.
// Each text holds one NUL and, once that reads as a blank, sets the same a, b, c and s, so one
// list of values serves all three.
const NulCase kNulCases[] = {
    {"start of the file", "\0int a = 1;\r\nint b = 2;\r\nstring s = \"x y\";\r\nint c = 3;\r\n"s, 1},
    {"middle of a line", "int a = 1;\r\nint b\0 = 2;\r\nstring s = \"x y\";\r\nint c = 3;\r\n"s, 2},
    {"inside a string", "int a = 1;\r\nint b = 2;\r\nstring s = \"x\0y\";\r\nint c = 3;\r\n"s, 3},
};

std::string Blanked(std::string text)
{
    for (char& c : text)
        if (!c)
            c = ' ';
    return text;
}

TEST(NulBytes, TokenizerReadsEachAsABlankAndGoesOn)
{
    for (const NulCase& c : kNulCases)
    {
        ZP_PARSER expected(false);
        std::string blanked = Blanked(c.text);
        expected.SetText(blanked.c_str(), int32_t(blanked.size()));
        auto wanted = ScanAll(expected);

        LogCapture log;
        ZP_PARSER parser(false);
        parser.SetText(c.text.c_str(), int32_t(c.text.size()), "t.ini");
        parser.SetLineMode(true);
        auto tokens = ScanAll(parser);
        // Line feeds are skipped in line mode: compare the tokens that remain.
        std::erase_if(wanted, [](const ScannedToken& t) { return t.id == LINEFEED; });
        EXPECT_EQ(Ids(tokens), Ids(wanted)) << c.where;
        EXPECT_EQ(Texts(tokens), Texts(wanted)) << c.where;
        EXPECT_EQ(log.Count("[WW] t.ini(" + std::to_string(c.line) + ") : NUL byte skipped\r\n"), 1u)
            << c.where << ": " << log.Text();
        EXPECT_EQ(parser.GetReadFaults(), 1u) << c.where;
    }
}

TEST(NulBytes, SettingsAfterTheByteAreStillRead)
{
    TempDir dir;
    for (const NulCase& c : kNulCases)
    {
        LogCapture log;
        ZP_COMPILER compiler;
        std::string path = dir.Write("user.ini", c.text);
        ASSERT_TRUE(compiler.LoadVariables(path.c_str(), 0)) << c.where;
        ZP_GLOBAL_VARIABLES* table = &compiler.GetGlobals();
        const std::pair<const char*, const char*> values[] = {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"s", "x y"}};
        for (const auto& [name, value] : values)
        {
            ZP_SCRIPT_VALUE* variable = GetGlobalVariable(table, name);
            ASSERT_NE(variable, nullptr) << c.where << ": " << name;
            EXPECT_STREQ(variable->ToString().GetText(), value) << c.where << ": " << name;
        }
        // The line of the file itself, not of the preprocessed text.
        EXPECT_EQ(log.Count("[WW] " + path + "(" + std::to_string(c.line) + ") : NUL byte skipped\r\n"), 1u)
            << c.where << ": " << log.Text();
        EXPECT_FALSE(compiler.LastLoadReadWhole()) << c.where;

        // The same compiler loads the file again without the NUL: the flag speaks of the last load
        // alone.
        dir.Write("user.ini", Blanked(c.text));
        ASSERT_TRUE(compiler.LoadVariables(path.c_str(), 0));
        EXPECT_TRUE(compiler.LastLoadReadWhole()) << c.where;
    }
}

TEST(NulBytes, ManyGetOneWarningEachUpToALimit)
{
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "a\0"s;
    LogCapture log;
    ZP_PARSER parser(false);
    parser.SetText(text.c_str(), int32_t(text.size()), "wide.txt");
    EXPECT_EQ(ScanAll(parser).size(), 20u);
    // Only the warnings are limited; all 20 bytes still count as faults. The limit has to be below
    // 20 here, or the closing line would not appear.
    EXPECT_EQ(log.Count("NUL byte skipped"), size_t(PARSER_NUL_WARNINGS));
    EXPECT_EQ(log.Count("more NUL bytes follow"), 1u);
    EXPECT_EQ(parser.GetReadFaults(), 20u);
}

TEST(NulBytes, RawDataKeepsItsNulBytes)
{
    TempDir dir;
    // The bytes 03 00 00 00 give the length 3, lowest byte first, for a, NUL, b. These four NULs
    // are data, so only the one between y and z draws a warning.
    const std::string raw = "@ "s + "\x03\0\0\0"s + "a\0b"s;
    std::string path = dir.Write("scene.txt", "x " + raw + " y\0z"s);
    LogCapture log;
    ZP_PARSER parser(true);
    char* out = nullptr;
    ASSERT_TRUE(parser.LoadFile(path.c_str(), &out, true));
    std::string text(parser.GetTextStart(), parser.GetTextEnd());
    EXPECT_NE(text.find("x " + raw + " y z"), std::string::npos);
    EXPECT_EQ(log.Count("NUL byte skipped"), 1u) << log.Text();
    auto tokens = ScanAll(parser);
    // "#file", its name, ";", the line break, then the text's own tokens.
    ASSERT_EQ(tokens.size(), 8u);
    // Tokens 0 to 3 are the header, 4 is x, 5 the raw data, 6 y and 7 z; the @ and the length are
    // not tokens.
    EXPECT_EQ(tokens[5].id, RAWDATA);
    EXPECT_EQ(tokens[5].text, "a\0b"s);
    EXPECT_EQ(tokens[7].text, "z");
    MemFree(out);
}
} // namespace
