// zptool tokens / preprocess on small files.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

namespace {
// Runs zptool with the temporary folder as working folder, so the files go by their bare names in
// arguments, tokens and messages.
class ZpToolTokens : public ::testing::Test
{
protected:
    // Returns standard output; the exit code and standard error are handed out only to callers
    // that pass a pointer.
    std::string Run(const std::string& args, int* code = nullptr, std::string* err = nullptr)
    {
        ToolResult r = RunZptool(args, "", m_dir.Path());
        if (code)
            *code = r.code;
        if (err)
            *err = r.err;
        return r.out;
    }
    TempDir m_dir;
};

TEST_F(ZpToolTokens, OneLinePerTokenInLineMode)
{
    // The doubled backslash puts a backslash and a t into the file, not a tab. The token keeps
    // both characters, and the printer doubles the backslash.
    m_dir.Write("a.txt", "obj { // note\r\n  size -5;\r\n  #include \"b.txt\"\r\n  name \"t\\tx\";\r\n}");
    m_dir.Write("b.txt", "#define W 0x1F\r\nw W 1.5;");
    int code = -1;
    std::string err;
    // The listed keywords get the types 50 and 51 in list order; name is not listed and stays a
    // plain word of type 3.
    std::string out = Run("tokens --keywords obj,size a.txt", &code, &err);
    EXPECT_EQ(code, 0) << err;
    EXPECT_EQ(out,
              "34\t#file\t1\n9\ta.txt\t1\n4\t;\t1\n"
              "50\tobj\t2\n6\t{\t2\n"
              "51\tsize\t3\n23\t-\t3\n8\t5\t3\n4\t;\t3\n"
              "34\t#file\t5\n9\tb.txt\t5\n4\t;\t5\n"
              "45\t#define\t6\n3\tW\t6\n8\t0x1F\t6\n"
              "3\tw\t7\n8\t0x1F\t7\n10\t1.5\t7\n4\t;\t7\n"
              "34\t#file\t8\n9\ta.txt\t8\n4\t;\t8\n"
              "3\tname\t10\n9\tt\\\\tx\t10\n4\t;\t10\n"
              "7\t}\t11\n"
              "0\t\t11\n");
    EXPECT_EQ(err, "");
}

TEST_F(ZpToolTokens, AllShowsCommentsAndLineFeedsAndEscapesBytes)
{
    m_dir.Write("a.txt", std::string("x // c\t\xC3\xA9\n'q\"' ;", 17));
    std::string out = Run("tokens --all a.txt");
    // Here the comment appears as type 5 and line feeds as type 36. A tab and bytes beyond ASCII
    // print as escapes, which keeps one token on one row.
    EXPECT_EQ(out,
              "34\t#file\t1\n9\ta.txt\t1\n4\t;\t1\n36\t\t1\n"
              "3\tx\t2\n5\t c\\t\\xC3\\xA9\t2\n36\t\t2\n"
              "9\tq\"\t3\n4\t;\t3\n0\t\t3\n");
}

TEST_F(ZpToolTokens, PreprocessPrintsTheTextTheTokenizerGets)
{
    m_dir.Write("a.txt", "#define N 4\r\nv N;\r\n#include \"b.txt\"\r\nend");
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    m_dir.Write("b.txt", std::string("@ \x02\0\0\0\0N", 8));
    int code = -1;
    std::string out = Run("preprocess a.txt", &code);
    EXPECT_EQ(code, 0);
    // The N inside the raw data block is data, not a macro use.
    EXPECT_EQ(out, "#file \"a.txt\";\r\n#define N 4\r\nv 4;\r\n\r\n#file \"b.txt\";\r\n" +
                       std::string("@ \x02\0\0\0\0N", 8) + "\r\n#file \"a.txt\";\r\n\r\nend");
}

TEST_F(ZpToolTokens, FailuresGoToStderrWithExitCode1)
{
    // The include name lacks its quotes, which makes the command fail although the message is only
    // marked as a warning.
    m_dir.Write("bad.txt", "#include nothing");
    struct Case
    {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"tokens missing.txt", "[EE] missing.txt : file not found"},
        {"preprocess missing.txt", "[EE] missing.txt : file not found"},
        {"tokens bad.txt", "[WW] bad.txt(1) : bad include name"},
        {"tokens", "usage: zptool tokens"},
        {"preprocess", "usage: zptool preprocess"},
        {"tokens --bogus a.txt", "usage: zptool tokens"},
    };
    for (const Case& c : cases)
    {
        int code = -1;
        std::string err;
        std::string out = Run(c.args, &code, &err);
        EXPECT_EQ(code, 1) << c.args;
        EXPECT_EQ(out, "") << c.args;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.args << ": " << err;
    }
}
} // namespace
