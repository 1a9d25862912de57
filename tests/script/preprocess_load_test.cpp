// LoadFile: include trees, "#file" marker lines, macros, scrambled files and
// bad input, with fixture files in a temporary folder.

#include "script/parser_test_util.h"
#include "support/temp_dir.h"

#include "kernel/zp_heap.h"
#include "kernel/zp_scramble.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Loads small files written to a temporary folder and compares the whole preprocessed text byte
// for byte. The expected text is put together from Header, the marker line that opens a file's
// text, and kBack, the line end put in front of a marker at each change of file. The Preprocess
// fixture makes the temporary folder the working folder, so the markers hold bare relative names.
// Its Load checks that the returned text and the parser's own text range agree. Cases that expect
// messages open a LogCapture before loading.
std::string Header(const std::string& name)
{
    return "#file \"" + name + "\";\r\n";
}

// Stands before the marker both on entering an included file and on coming back. Without it, a
// file with no final line end would run into the marker: "B" is followed by "\r\n" and only then
// by "#file".
const std::string kBack = "\r\n";

// Runs in the temporary folder, so that the tests name files as the engine
// does: relative to the working folder.
class Preprocess : public ::testing::Test
{
protected:
    // A fatal failure here skips the test body, so no relative name is looked up in the wrong
    // folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_here.Ok());
    }

    void Write(const std::string& name, const std::string& content) { m_dir.Write(name, content); }

    // The preprocessed text, or "<failed>".
    std::string Load(const char* name, ZP_PARSER* into = nullptr)
    {
        ZP_PARSER own(true);
        ZP_PARSER& parser = into ? *into : own;
        // Starts non-null, so the check below proves that a failed load sets the pointer to null
        // and does not merely leave it alone.
        char* text = reinterpret_cast<char*>(1);
        bool ok = parser.LoadFile(name, &text, true);
        if (!ok)
        {
            EXPECT_EQ(text, nullptr);
            return "<failed>";
        }
        // Built from the range and not from a zero-ended string, since raw data may contain zero
        // bytes.
        std::string result(parser.GetTextStart(), parser.GetTextEnd());
        EXPECT_EQ(std::string(text, result.size()), result);
        // A caller's parser goes on scanning this buffer after the return, so only the text of the
        // local parser can be freed here.
        if (!into)
            MemFree(text);
        else
            m_keep = text;
        return result;
    }

    // Runs after the test body, when the parsers local to it are gone and nothing reads the text
    // any more.
    ~Preprocess() override { MemFree(m_keep); }

    TempDir m_dir;
    // Must stay below m_dir: it takes its path from it, and so it is also destroyed first.
    WorkingFolder m_here{m_dir.Path()};
    char* m_keep = nullptr;
};

TEST_F(Preprocess, PlainTextGetsOnlyTheHeaderLine)
{
    Write("a.txt", "x y\n");
    ZP_PARSER parser(true);
    EXPECT_EQ(Load("a.txt", &parser), Header("a.txt") + "x y\n");
    EXPECT_EQ(parser.GetFileName(), "a.txt");
    // In line mode line ends are counted instead of returned, so three reads take "#file", the
    // name and ";", and the next one gives x.
    parser.SetLineMode(true);
    parser.GetToken();  // #file
    parser.GetToken();
    parser.GetToken();
    EXPECT_STREQ(parser.GetString(), "x");
    EXPECT_EQ(parser.GetLineNumber(), 2);
}

TEST_F(Preprocess, IncludeIsSplicedBetweenFileLines)
{
    Write("a.txt", "x\n#include \"b.txt\";\ny\n");
    Write("b.txt", "B\n");
    // The ";" after the name is swallowed but the line end behind it stays, which gives the "\n"
    // before y.
    EXPECT_EQ(Load("a.txt"), Header("a.txt") + "x\n" + kBack + Header("b.txt") + "B\n" + kBack +
                                 Header("a.txt") + "\ny\n");
}

TEST_F(Preprocess, TokenAfterTheNameIsKeptWhenNoSeparator)
{
    Write("a.txt", "#include \"b.txt\" z");
    Write("b.txt", "B");
    // The token after the name is read to look for a ";". Here it is z, so it goes into the
    // output, without the blank before it.
    EXPECT_EQ(Load("a.txt"), Header("a.txt") + kBack + Header("b.txt") + "B" + kBack + Header("a.txt") + "z");
}

TEST_F(Preprocess, EachFileIsInsertedOnce)
{
    Write("a.txt", "#include \"b.txt\"\n#include \"b.txt\"\nA");
    Write("b.txt", "#include \"a.txt\"\nB");
    // The file being loaded counts as inserted too, so b.txt cannot pull a.txt in again. A skipped
    // include leaves just its line end: one before B, and two before A for the two include lines
    // of a.txt.
    EXPECT_EQ(Load("a.txt"),
              Header("a.txt") + kBack + Header("b.txt") + "\nB" + kBack + Header("a.txt") + "\n\nA");
}

TEST_F(Preprocess, IncludedNamesFollowTheIncludingFilesFolder)
{
    Write("sub/c.txt", "#include \"d.txt\"\nC");
    Write("sub/d.txt", "D");
    Write("a.txt", "#include \"sub//c.txt\"");
    // d.txt is looked up beside sub\c.txt. The doubled slash shrinks to one separator, and markers
    // of included files use backslashes.
    EXPECT_EQ(Load("a.txt"), Header("a.txt") + kBack + Header("sub\\c.txt") + kBack + Header("sub\\d.txt") + "D" +
                                 kBack + Header("sub\\c.txt") + "\nC" + kBack + Header("a.txt"));
}

TEST_F(Preprocess, IncludeInsideACommentIsReadButNotInserted)
{
    Write("a.txt", "// #include \"b.txt\"\nx");
    Write("b.txt", "B");
    EXPECT_EQ(Load("a.txt"), Header("a.txt") + "// #include \"b.txt\"\nx");

    Write("c.txt", "/* #include \"missing.txt\" */ x");
    LogCapture log;
    // The name stands only inside the comment, so this failure shows that the file is really
    // opened.
    EXPECT_EQ(Load("c.txt"), "<failed>");
    EXPECT_NE(log.Text().find("[EE] missing.txt : file not found\r\n"), std::string::npos);
}

TEST_F(Preprocess, BadInputFailsTheWholeLoadWithFileAndLine)
{
    struct Case
    {
        const char* content;
        std::string log;
    };
    const Case cases[] = {
        {"x\n#include foo\n", "[WW] a.txt(2) : bad include name\r\n"},
        {"x\r\n\r\n#include", "[WW] a.txt(3) : bad include name\r\n"},
        {"a\n\n#include \"m.txt\"",
         "[EE] m.txt : file not found\r\n[WW] a.txt(3) : cant include file 'm.txt'\r\n"},
        {"#include \"bad.txt\"", "[WW] bad.txt(1) : bad include name\r\n"
                                 "[WW] a.txt(1) : cant include file 'bad.txt'\r\n"},
    };
    Write("bad.txt", "#include 12");
    for (const Case& c : cases)
    {
        Write("a.txt", c.content);
        LogCapture log;
        EXPECT_EQ(Load("a.txt"), "<failed>") << c.content;
        EXPECT_EQ(log.Text(), c.log) << c.content;
    }
}

TEST_F(Preprocess, MissingFileFails)
{
    LogCapture log;
    EXPECT_EQ(Load("nope.txt"), "<failed>");
    EXPECT_EQ(log.Text(), "[EE] nope.txt : file not found\r\n");
    ZP_PARSER parser(true);
    char* text = nullptr;
    EXPECT_FALSE(parser.LoadFile(nullptr, &text, true));
}

TEST_F(Preprocess, IncludeChainThatNeverRepeatsAFileStops)
{
    // f0 includes f1, which includes f2, and so on past the nesting limit.
    for (int i = 0; i < 40; ++i)
        Write("f" + std::to_string(i) + ".txt", "#include \"f" + std::to_string(i + 1) + ".txt\"\n");
    // Gives the chain a proper end, so the failure comes from the depth and not from a missing
    // file.
    Write("f40.txt", "end\n");
    LogCapture log;
    EXPECT_EQ(Load("f0.txt"), "<failed>");
    EXPECT_NE(log.Text().find("includes are nested too deep"), std::string::npos);
}

TEST_F(Preprocess, ANameThatGrowsButNamesTheSameFileIsTakenOnce)
{
    // "./a.txt" seen from ".\a.txt" is ".\.\a.txt": the name grows at every
    // level, the file stays the one that includes it.
    Write("a.txt", "body\n#include \"./a.txt\"\n");
    LogCapture log;
    // The skipped include adds no marker and the load still succeeds; the second "\n" is the end
    // of the include line.
    EXPECT_EQ(Load("a.txt"), Header("a.txt") + "body\n\n");
    EXPECT_EQ(log.Count("includes itself; the include is skipped"), 1u) << log.Text();
}

TEST_F(Preprocess, LongFileNamesKeepTheirWholeMarkerLine)
{
    // The name comes to 506 characters and its marker line to 517, while each folder or file name
    // stays below the 255 that common file systems allow.
    std::string folder(200, 'f');
    std::string name = folder + "/" + folder + "/" + std::string(100, 'n') + ".txt";
    Write(name, "L");
    Write("a.txt", "#include \"" + name + "\"");
    std::string engineName = folder + "\\" + folder + "\\" + std::string(100, 'n') + ".txt";
    EXPECT_EQ(Load("a.txt"), Header("a.txt") + kBack + Header(engineName) + "L" + kBack + Header("a.txt"));
}

TEST_F(Preprocess, OnlyAByteOrderMarkReadsAsAnEmptyFile)
{
    Write("bom.txt", "\xEF\xBB\xBF");
    Write("bomtext.txt", "\xEF\xBB\xBFx 1");
    LogCapture log;
    ZP_PARSER parser(true);
    Load("bom.txt", &parser);
    // All four tokens belong to the marker line; the mark itself yields none.
    EXPECT_EQ(Ids(ScanAll(parser)), (std::vector<int32_t>{SRC_FILE_NAME, STRING, SEPARATOR, LINEFEED}));
    ZP_PARSER other(true);
    Load("bomtext.txt", &other);
    EXPECT_EQ(Texts(ScanAll(other)), (std::vector<std::string>{"#file", "bomtext.txt", ";", "", "x", "1"}));
    EXPECT_EQ(log.Text(), "");
}

TEST_F(Preprocess, ScrambledFilesReadAsTheirPlainText)
{
    std::string plain = "#define V 3\nvalue V;\n";
    // The scrambled form is as long as the plain text plus its header.
    std::string block(plain.size() + SCRAMBLE_HEADER_SIZE, '\0');
    ASSERT_TRUE(ScrambleBlock(reinterpret_cast<const unsigned char*>(plain.data()), uint32_t(plain.size()), 77,
                              reinterpret_cast<unsigned char*>(block.data())));
    Write("s.txt", block);
    // No flag announces the scrambling: the load detects it, and macros are expanded in the
    // restored text.
    EXPECT_EQ(Load("s.txt"), Header("s.txt") + "#define V 3\nvalue 3;\n");
}

TEST_F(Preprocess, LoadWithoutSetTextOrFailingKeepsTheCallersReading)
{
    Write("a.txt", "other");
    ZP_PARSER parser(true);
    parser.SetLineMode(true);
    const char* text = "p\nq r";
    parser.SetText(text, -1, "mine.txt");
    EXPECT_STREQ(parser.GetString(), "p");
    EXPECT_STREQ(parser.GetString(), "q");

    char* out = nullptr;
    ASSERT_TRUE(parser.LoadFile("a.txt", &out, false));
    EXPECT_EQ(std::string(out), Header("a.txt") + "other");
    MemFree(out);
    LogCapture log;
    EXPECT_FALSE(parser.LoadFile("none.txt", &out, false));
    EXPECT_FALSE(parser.LoadFile("none.txt", &out, true));

    // The same pointer, not just equal text: the parser reads the caller's buffer in place.
    EXPECT_EQ(parser.GetTextStart(), text);
    EXPECT_EQ(parser.GetFileName(), "mine.txt");
    EXPECT_EQ(parser.GetLineNumber(), 2);
    EXPECT_STREQ(parser.GetTokenText(), "q");
    // The last token must survive as well: q can be put back and read again before r.
    EXPECT_TRUE(parser.UngetToken());
    EXPECT_STREQ(parser.GetString(), "q");
    EXPECT_STREQ(parser.GetString(), "r");
}

TEST_F(Preprocess, BrokenTokensWarnOnceWhenRead)
{
    Write("a.txt", "x\n\"open");
    LogCapture log;
    ZP_PARSER parser(true);
    Load("a.txt", &parser);
    EXPECT_EQ(log.Text(), "");
    parser.SetLineMode(true);
    ScanAll(parser);
    EXPECT_EQ(log.Text(), "[WW] a.txt(3) : unterminated string\r\n");
}

TEST_F(Preprocess, RawDataPassesThroughUnchanged)
{
    // The length is given because the data begins with a zero byte, where a plain literal would
    // end.
    std::string raw("\0Z\r\n\xff", 5);
    // The layout is "@ ", the size as four bytes with the lowest first (5, 0, 0, 0), then the
    // bytes. The Z among them must not turn into 9.
    std::string block = std::string("@ ") + char(raw.size()) + std::string(3, '\0') + raw;
    Write("a.txt", "#define Z 9\nZ " + block + " Z");
    ZP_PARSER parser(true);
    EXPECT_EQ(Load("a.txt", &parser), Header("a.txt") + "#define Z 9\n9 " + block + " 9");
    std::vector<ScannedToken> tokens = ScanAll(parser);
    // Four tokens for the marker line, four for the definition with its line end, then 9, the raw
    // data and 9.
    ASSERT_EQ(tokens.size(), 11u);
    EXPECT_EQ(tokens[9].id, RAWDATA);
    EXPECT_EQ(tokens[9].text, raw);
    EXPECT_EQ(tokens[10].text, "9");
}
} // namespace
