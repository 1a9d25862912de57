/*
 * Checks the kernel log's lines from the format call to the sink and the file. The fixture's
 * capture collects finished lines, while tests that name a file attach it, write, detach it and
 * then read it back. Level tag, open contexts and message are composed into one line ending in
 * CRLF. The log is global state, so contexts pushed by hand must be popped and the file is
 * detached after each test.
 */
#include "kernel/zp_log.h"
#include "support/log_capture.h"
#include "kernel/zp_string.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
// LogPushContext() takes a va_list, so this wraps it for ordinary arguments. Nothing pops the
// context automatically, unlike ScopedLogContext.
void PushContext(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogPushContext(format, args);
    va_end(args);
}

class LogTest : public ::testing::Test
{
protected:
    void TearDown() override { LogSetFile(nullptr); }
    LogCapture captured;
};
} // namespace

// Contexts are written outermost first, between the level tag and the message, and are gone once
// their scope ends.
TEST_F(LogTest, LevelsAndContextsComposeOneCrLfLine)
{
    LogTrace("plain %d", 1);
    {
        ScopedLogContext a("%s", "A");
        ScopedLogContext b("%s", "B");
        LogError("x");
        LogWarning("w%s", "!");
    }
    LogTrace("after");
    EXPECT_EQ(captured.Text(), "[  ] plain 1\r\n[EE] A : B : x\r\n[WW] A : B : w!\r\n[  ] after\r\n");
}

// Eight contexts fit. The ninth push is dropped and not counted, so the first pop removes c8 and
// seven more empty the stack; a count that included c9 would leave c1 behind.
TEST_F(LogTest, NinthContextIsIgnoredAndPopRemovesTheEighth)
{
    for (int i = 1; i <= 9; ++i)
        PushContext("c%d", i);
    LogTrace("m");
    LogPopContext();
    LogTrace("n");
    for (int i = 0; i < 7; ++i)
        LogPopContext();
    LogPopContext(); // one too many: does nothing
    LogTrace("o");
    EXPECT_EQ(captured.Text(),
              "[  ] c1 : c2 : c3 : c4 : c5 : c6 : c7 : c8 : m\r\n"
              "[  ] c1 : c2 : c3 : c4 : c5 : c6 : c7 : n\r\n"
              "[  ] o\r\n");
}

// The message alone is twice the line size. The cut must leave room for the tag in front and the
// CRLF behind, and the only '\r' must be the one at the end.
TEST_F(LogTest, OverlongMessageIsCutAndStillEndsWithCrLf)
{
    std::string big(LOG_LINE_SIZE * 2, 'z');
    LogError("%s", big.c_str());
    ASSERT_GE(captured.Text().size(), 2u);
    EXPECT_LE(captured.Text().size(), static_cast<size_t>(LOG_LINE_SIZE));
    EXPECT_EQ(captured.Text().substr(0, 5), "[EE] ");
    EXPECT_EQ(captured.Text().substr(captured.Text().size() - 2), "\r\n");
    EXPECT_EQ(captured.Text().find('\r'), captured.Text().size() - 2);
}

TEST_F(LogTest, NullTraceFormatLogsItsOwnLine)
{
    LogTrace(nullptr);
    EXPECT_EQ(captured.Text(), "[  ] *** ZP_CPU::Trace: format == NULL\r\n");
}

TEST_F(LogTest, FileIsCreatedFreshForEachRun)
{
    TempDir dir;
    std::string path = dir.File("run.log");
    LogSetFile(path.c_str());
    LogTrace("first run");
    // Naming the file again starts it from empty, even with the same path, so "first run" is lost
    // and both later lines remain.
    LogSetFile(path.c_str()); // a second run names the same file
    LogTrace("second run");
    LogWarning("again");
    LogSetFile(nullptr);
    EXPECT_EQ(ReadWholeFile(path), "[  ] second run\r\n[WW] again\r\n");
}

// A link planted at the log's name, to a file or to nowhere: the link gives
// way to a real log file that says so, and what it pointed at is untouched.
TEST_F(LogTest, LinkAtTheLogsNameIsReplacedNeverFollowed)
{
    TempDir dir;
    std::string kept = dir.Write("precious.txt", "precious");
    // One target exists and must keep its text; the other does not exist and must not be created
    // by writing through the link.
    for (const std::string& target : {kept, dir.File("missing")})
    {
        std::string path = dir.File("run.log");
        // The first pass leaves a real log file at this path, and symlink() fails when the name is
        // taken.
        std::filesystem::remove(path);
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        LogSetFile(path.c_str());
        LogTrace("after the link");
        LogSetFile(nullptr);
        EXPECT_FALSE(std::filesystem::is_symlink(path)) << target;
        std::string log = ReadWholeFile(path);
        // A reverse search limited to position 0 matches only at the start, so the notice has to
        // be the first line of the new file.
        EXPECT_EQ(log.rfind("[WW] '" + path + "' was a symbolic link: replaced by a new log file", 0), 0u) << log;
        EXPECT_NE(log.find("[  ] after the link\r\n"), std::string::npos) << log;
        EXPECT_EQ(ReadWholeFile(kept), "precious");
        EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
    }
}

// The folder does not exist, so no file can be made; the line must still reach the sink, with no
// extra line about the failure.
TEST_F(LogTest, UncreatableFileLosesTheLineQuietly)
{
    LogSetFile("/nonexistent-folder-zp/run.log");
    LogTrace("still reaches the sink");
    EXPECT_EQ(captured.Text(), "[  ] still reaches the sink\r\n");
}

TEST_F(LogTest, OutsideTextIsEscapedIntoOneLine)
{
    struct Case
    {
        // A std::string, because one case holds a zero byte: 6 + 1 + 5 characters make its length
        // of 12, and a plain C string would end at "before".
        std::string text;
        const char* shown;
    };
    const Case cases[] = {
        {"plain name.sav", "plain name.sav"},
        {"a\r\n[EE] forged", "a\\r\\n[EE] forged"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {std::string("before\0after", 12), "before\\x00after"},
        {"tab\there\x7f\x01", "tab\\there\\x7f\\x01"},
        {"Resources\\Maps\\\xe9t\xe9.txt", "Resources\\Maps\\\xe9t\xe9.txt"},
    };
    for (const Case& c : cases)
    {
        captured.Clear();
        // Pointer and length are both passed so that the zero byte is escaped and not taken as the
        // end. Control bytes are escaped, while backslashes and bytes such as 0xE9 pass unchanged.
        LogTrace("Start request: \"%s\"", EscapeForLog(c.text.data(), c.text.size()).GetText());
        EXPECT_EQ(captured.Text(), std::string("[  ] Start request: \"") + c.shown + "\"\r\n") << c.shown;
    }
    EXPECT_STREQ(EscapeForLog(nullptr).GetText(), "");
    EXPECT_STREQ(EscapeForLog("x\ny").GetText(), "x\\ny");
}
