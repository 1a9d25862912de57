// "#define" macros: the table itself, definition values and expansion.

#include "script/parser_test_util.h"
#include "support/temp_dir.h"

#include "kernel/zp_heap.h"

#include <gtest/gtest.h>

namespace {
// Tries the macro table by itself, then through whole loads of small files. Define and Find return
// a handle that SetValue takes, while GetValue goes by name and falls back to a default. The
// Macros fixture's Run writes m.txt, loads it and returns the output behind the marker line. The
// tests compare that output with the source, or ask the parser's table after the load. Definition
// lines are collected but also stay in the output.
TEST(MacroTable, HandlesAddressBucketAndIndex)
{
    ZP_MACRO_TABLE table;
    EXPECT_EQ(table.Find("A"), ZP_MACRO_TABLE::NO_MACRO);
    int32_t a = table.Define("A", "one.txt");
    ASSERT_NE(a, ZP_MACRO_TABLE::NO_MACRO);
    EXPECT_EQ(table.Find("A"), a);
    EXPECT_EQ(table.Find("a"), ZP_MACRO_TABLE::NO_MACRO);
    EXPECT_STREQ(table.GetValue("A", "dflt"), "");
    EXPECT_TRUE(table.SetValue(a, "red"));
    EXPECT_STREQ(table.GetValue("A", "dflt"), "red");
    EXPECT_STREQ(table.GetValue("B", "dflt"), "dflt");
    EXPECT_FALSE(table.SetValue(a + 1, "x"));
    EXPECT_FALSE(table.SetValue(127 << 16, "x"));
    EXPECT_FALSE(table.SetValue(-1, "x"));
    EXPECT_EQ(table.Define(nullptr, "f"), ZP_MACRO_TABLE::NO_MACRO);

    LogCapture log;
    EXPECT_EQ(table.Define("A", "two.txt"), a);
    EXPECT_EQ(log.Text(), "[WW] two.txt: macro 'A' is already defined in file 'one.txt'\r\n");
    table.Clear();
    EXPECT_EQ(table.Find("A"), ZP_MACRO_TABLE::NO_MACRO);
}

class Macros : public ::testing::Test
{
protected:
    // Preprocesses one file holding the text; returns the result without its
    // header line.
    std::string Run(const std::string& text, ZP_PARSER& parser)
    {
        std::string path = m_dir.Write("m.txt", text);
        char* out = nullptr;
        // Passing false leaves the parser's reading where it was, but its macro table is filled
        // all the same, and callers look into it afterwards.
        if (!parser.LoadFile(path.c_str(), &out, false))
            return "<failed>";
        std::string result(out);
        MemFree(out);
        std::string header = "#file \"" + path + "\";\r\n";
        // Confirms the marker before the same number of characters is cut off below.
        EXPECT_EQ(result.compare(0, header.size(), header), 0);
        return result.substr(header.size());
    }
    TempDir m_dir;
};

TEST_F(Macros, DefinitionValues)
{
    struct Case
    {
        const char* text;
        const char* value;
    };
    // A quoted string wins over loose text around it, and a braced value ends at its closing
    // brace. Otherwise the value runs to the line end or a comment, with the blanks at both ends
    // removed. As with includes, a definition inside a comment still counts.
    const Case cases[] = {
        {"#define A 5\n", "5"},
        {"#define A  x y  // c\n", "x y"},
        {"#define A\t\tv w\r\nnext", "v w"},
        {"#define A \"str ing\"\n", "str ing"},
        {"#define A junk \"str\" more\n", "str"},
        {"#define A\n", ""},
        {"#define A", ""},
        {"#define A {1, 2} /* c */ x\n", "{1, 2}"},
        {"x // #define A 'q'\n", "q"},
    };
    for (const Case& c : cases)
    {
        ZP_PARSER parser(true);
        Run(c.text, parser);
        EXPECT_STREQ(parser.GetMacros().GetValue("A", "<none>"), c.value) << c.text;
    }
}

TEST_F(Macros, ReadersLineModeDoesNotChangeDirectives)
{
    // A parser kept in line mode would never see the line end of a definition.
    ZP_PARSER parser(true);
    parser.SetLineMode(true);
    EXPECT_EQ(Run("#define A 1\n#define B 2\nA B", parser), "#define A 1\n#define B 2\n1 2");
    EXPECT_STREQ(parser.GetMacros().GetValue("A", "<none>"), "1");
}

TEST_F(Macros, ExpansionRules)
{
    struct Case
    {
        const char* text;
        const char* result;
    };
    // Definition lines come out unchanged: "#define A B" keeps its B although B is a macro as
    // well.
    const Case cases[] = {
        // Words only: not in strings, not in other words, case matters.
        {"#define N 7\nN n \"N\" N2 {N}", "#define N 7\n7 n \"N\" N2 {7}"},
        // A value is not scanned again.
        {"#define A B\n#define B 1\nA B", "#define A B\n#define B 1\nB 1"},
        // Registered keywords and numbers never expand.
        {"#define object 1\n#define 5 six\nobject 5", "#define object 1\n#define 5 six\nobject 5"},
        // Conditions are kept but not evaluated.
        {"#ifndef X\n#define X 1\n#endif\nX", "#ifndef X\n#define X 1\n#endif\n1"},
        {"#define E\n[E]", "#define E\n[]"},
    };
    for (const Case& c : cases)
    {
        ZP_PARSER parser(true);
        // Makes "object" a keyword of this parser, so the word is no longer a candidate for
        // expansion.
        parser.AddKeyword(50, "object", "OBJECT");
        EXPECT_EQ(Run(c.text, parser), c.result) << c.text;
    }
}

TEST_F(Macros, RedefinitionWarnsAndTakesTheNewValue)
{
    ZP_PARSER parser(true);
    LogCapture log;
    std::string result = Run("#define C 1\n#define C 2\nC", parser);
    // Both definition lines remain, and the use takes the later value.
    EXPECT_EQ(result, "#define C 1\n#define C 2\n2");
    std::string path = m_dir.File("m.txt");
    EXPECT_EQ(log.Text(), "[WW] " + path + ": macro 'C' is already defined in file '" + path + "'\r\n");
}

TEST_F(Macros, EveryLoadStartsWithAnEmptyTable)
{
    ZP_PARSER parser(true);
    Run("#define K 1\n", parser);
    EXPECT_NE(parser.GetMacros().Find("K"), ZP_MACRO_TABLE::NO_MACRO);
    // Overwrites the same m.txt, now without the definition, and loads it with the same parser.
    Run("K\n", parser);
    EXPECT_EQ(parser.GetMacros().Find("K"), ZP_MACRO_TABLE::NO_MACRO);
}

TEST_F(Macros, DefinitionsOfTheWholeTreeApplyEverywhere)
{
    m_dir.Write("colors.txt", "#define RED 0xFF0000\n");
    ZP_PARSER parser(true);
    // The first RED stands before the include that defines it, so the definitions of the whole
    // tree must be collected before any text is expanded.
    std::string result = Run("RED\n#include \"colors.txt\";\nRED", parser);
    std::string innerName = m_dir.File("colors.txt");
    // The marker of an included file has backslashes, while the outer file keeps the name exactly
    // as it was passed to LoadFile.
    for (char& c : innerName)
        if (c == '/')
            c = '\\';
    std::string outerName = m_dir.File("m.txt");
    EXPECT_EQ(result, "0xFF0000\n\r\n#file \"" + innerName + "\";\r\n#define RED 0xFF0000\n\r\n#file \"" +
                          outerName + "\";\r\n\n0xFF0000");
}

TEST_F(Macros, WithoutThePreprocessorFlagDirectivesAreWords)
{
    ZP_PARSER parser(false);
    // The definition is collected, and even its own line is expanded.
    EXPECT_EQ(Run("#define V 4\nV", parser), "#define 4 4\n4");
}
} // namespace
