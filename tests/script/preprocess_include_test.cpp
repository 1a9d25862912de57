// Where "#include" may read from: beside the including file, then the
// program folder; never outside the program folder, the user folder and the
// folder of the file the load started from.

#include "script/parser_test_util.h"
#include "support/temp_dir.h"

#include "kernel/zp_heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Checks which files an include may pull in, using real files in a temporary folder that is also
// the working folder. A test writes its files through m_dir, Load preprocesses the root one with a
// new parser and returns the text or <failed>, and the test searches that result and the captured
// log. The user folder is set by a free function and not on the parser, so TearDown clears it
// before the next test.
class IncludeFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_here.Ok());
    }
    void TearDown() override
    {
        SetIncludeUserFolder("");
    }

    // The preprocessed text without its header lines, or "<failed>".
    std::string Load(const std::string& name)
    {
        ZP_PARSER parser(true);
        char* text = nullptr;
        if (!parser.LoadFile(name.c_str(), &text, false))
        {
            EXPECT_EQ(text, nullptr);
            return "<failed>";
        }
        std::string result(text);
        // LoadFile hands the text over to the caller, who frees it with MemFree; on failure the
        // pointer stays null and there is nothing to free.
        MemFree(text);
        return result;
    }

    // This has to be declared before m_here, which is built from its path; on the way out m_here
    // is destroyed first, while m_dir still exists.
    TempDir m_dir;
    WorkingFolder m_here{m_dir.Path()};
};

TEST_F(IncludeFolders, NamesThatLeaveTheAllowedFoldersAreRefused)
{
    // The second entry puts two backslashes between the parts, the third one, and the fourth a
    // slash, so the same climb is tried in each spelling.
    const char* const refused[] = {
        "/etc/passwd",
        "..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\..\\\\etc\\\\passwd",
        "..\\..\\..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd",
        "../../../../../../../../../../etc/passwd",
        "/proc/self/environ",
    };
    for (const char* name : refused)
    {
        for (const char* root : {"a.txt", "sub/a.txt"})
        {
            m_dir.Write(root, std::string("before\n#include \"") + name + "\"\nafter\n");
            LogCapture log;
            EXPECT_EQ(Load(root), "<failed>") << root << " including " << name;
            EXPECT_EQ(log.Count("[WW] " + std::string(root) + "(2) : cant include file '"), 1u)
                << root << " including " << name << ": " << log.Text();
            EXPECT_NE(log.Text().find("; refused"), std::string::npos) << log.Text();
            // On Unix systems /etc/passwd usually starts with this word; none of a refused file's
            // content may show up in the log.
            EXPECT_EQ(log.Text().find("root:"), std::string::npos);
        }
    }
}

TEST_F(IncludeFolders, AClimbThatStaysInsideIsFollowed)
{
    m_dir.Write("common.inc", "shared");
    m_dir.Write("sub/inner.inc", "inner");
    // From sub, the second name goes up, into sub, up and into sub again, and so ends at the same
    // inner.inc.
    m_dir.Write("sub/a.txt", "#include \"inner.inc\"\n#include \"..\\sub\\..\\sub\\inner.inc\"\n");
    m_dir.Write("b.txt", "#include \"sub/../common.inc\"\n");
    EXPECT_NE(Load("sub/a.txt").find("inner"), std::string::npos);
    EXPECT_NE(Load("b.txt").find("shared"), std::string::npos);
}

TEST_F(IncludeFolders, ANameNotBesideTheIncludingFileIsTakenFromTheProgramFolder)
{
    // Engine names are relative to the working folder; the user folder lets
    // the load reach it from the file's own folder.
    m_dir.Write("common.inc", "from the program folder");
    m_dir.Write("sub/a.txt", "#include \"common.inc\"\n");
    LogCapture log;
    EXPECT_EQ(Load("sub/a.txt"), "<failed>");
    EXPECT_NE(log.Text().find("common.inc : outside the program folder"), std::string::npos) << log.Text();

    SetIncludeUserFolder(m_dir.Path().c_str());
    log.Clear();
    std::string text = Load("sub/a.txt");
    // After the included text another #file line names sub/a.txt again, so that what follows is
    // not taken for part of common.inc.
    EXPECT_NE(text.find("#file \"common.inc\";\r\nfrom the program folder\r\n#file \"sub/a.txt\";"),
              std::string::npos)
        << text;
    EXPECT_EQ(log.Text().find("[EE]"), std::string::npos) << log.Text();

    // Beside the including file comes first.
    m_dir.Write("sub/common.inc", "beside");
    EXPECT_NE(Load("sub/a.txt").find("#file \"sub\\common.inc\";\r\nbeside"), std::string::npos);
}

TEST_F(IncludeFolders, AMissingIncludeIsReportedOnce)
{
    m_dir.Write("a.txt", "#include \"none.inc\"\n");
    LogCapture log;
    EXPECT_EQ(Load("a.txt"), "<failed>");
    // Beside the file and the program folder are the same place here, yet the missing file is
    // reported once.
    EXPECT_EQ(log.Count("none.inc : file not found"), 1u) << log.Text();
    EXPECT_EQ(log.Count("[WW] a.txt(1) : cant include file 'none.inc'"), 1u) << log.Text();
}

TEST_F(IncludeFolders, AFileThatIncludesItselfIsTakenOnceAndSaidOtherRepeatsAreSilent)
{
    struct Case
    {
        const char* root;
        const char* marker; // a word of one file, which must appear once
        const char* line;   // the one "includes itself" line, naming the files between
    } cases[] = {
        {"self.txt", "body_self", "self.txt : includes itself; the include is skipped"},
        {"upper.txt", "body_upper", "UPPER.TXT : includes itself; the include is skipped"},
        {"ring_a.txt", "body_ring_b", "Ring_A.txt : includes itself through ring_b.txt; the include is skipped"},
        {"diamond.txt", "body_shared", nullptr},
    };
    m_dir.Write("self.txt", "body_self\n#include \"self.txt\"\n");
    // Another case, the same file.
    m_dir.Write("upper.txt", "#include \"UPPER.TXT\"\nbody_upper\n");
    m_dir.Write("ring_a.txt", "#include \"ring_b.txt\"\n");
    m_dir.Write("ring_b.txt", "body_ring_b\n#include \"Ring_A.txt\"\n");
    // shared.inc is asked for three times, twice in other capitals: through left.inc, through
    // right.inc and directly. It is taken once, and as it does not include itself, nothing is
    // logged.
    m_dir.Write("diamond.txt", "#include \"left.inc\"\n#include \"right.inc\"\n#include \"Shared.inc\"\n");
    m_dir.Write("left.inc", "#include \"shared.inc\"\n");
    m_dir.Write("right.inc", "#include \"SHARED.inc\"\n");
    m_dir.Write("shared.inc", "body_shared\n");
    for (const Case& c : cases)
    {
        LogCapture log;
        std::string text = Load(c.root);
        size_t seen = 0;
        // No file name contains a body_ word, so the #file lines cannot add to the count.
        for (size_t at = text.find(c.marker); at != std::string::npos; at = text.find(c.marker, at + 1))
            ++seen;
        EXPECT_EQ(seen, 1u) << c.root << ": " << text;
        EXPECT_EQ(log.Count("includes itself"), c.line ? 1u : 0u) << c.root << ": " << log.Text();
        if (c.line)
        {
            EXPECT_EQ(log.Count(c.line), 1u) << c.root << ": " << log.Text();
        }
    }
}
} // namespace
