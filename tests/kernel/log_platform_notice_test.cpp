// The platform layers' notices reach the kernel's log: run.log holds them as
// warnings; a program whose log writes nowhere shows them on stderr.

#include "kernel/zp_log.h"
#include "platform/win32/platform_notice.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

std::string ReadLog(const std::string& path)
{
    std::string text;
    ReadWholeFile(path.c_str(), text, 1u << 20);
    return text;
}

class PlatformNoticeLog : public ::testing::Test
{
protected:
    // Also runs when a test stops at a failed ASSERT, and before dir is destroyed, so the log does
    // not go on pointing into the temporary folder.
    void TearDown() override { LogSetFile(nullptr); }
    TempDir dir;
};

} // namespace

// Opening a FIFO for reading normally waits for a writer, so Open() has to refuse it by its type,
// or the test would hang here.
TEST_F(PlatformNoticeLog, FileLayerRefusalIsAWarningInRunLog)
{
    std::string fifo = dir.File("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string log = dir.File("run.log");
    LogSetFile(log.c_str());
    OsFile file;
    EXPECT_FALSE(file.Open(fifo.c_str(), GENERIC_READ, OPEN_EXISTING));
    // The log is detached before it is read back, and the other tests keep the same order.
    LogSetFile(nullptr);
    EXPECT_EQ(ReadLog(log), "[WW] '" + fifo + "' is a FIFO, not a file: not opened\r\n");
}

// The notice goes through the same log as the traces, so it keeps its place between them and gets
// the warning tag and a CRLF ending.
TEST_F(PlatformNoticeLog, AnyPlatformLineReachesRunLogInOrder)
{
    std::string log = dir.File("run.log");
    LogSetFile(log.c_str());
    LogTrace("before");
    PlatformNotice("gl: %s program refused: %s", "pixel", "0:1: syntax error");
    LogTrace("after");
    LogSetFile(nullptr);
    EXPECT_EQ(ReadLog(log), "[  ] before\r\n[WW] gl: pixel program refused: 0:1: syntax error\r\n[  ] after\r\n");
}

TEST_F(PlatformNoticeLog, WithoutLogDestinationTheLineGoesToStderr)
{
    LogSetFile(nullptr);
    ::testing::internal::CaptureStderr();
    PlatformNotice("cursor.ani: %s", "no RIFF header");
    // On stderr the line has no level tag and ends in a bare newline.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "cursor.ani: no RIFF header\n");
}

TEST_F(PlatformNoticeLog, ScopedSinkTakesLinesAndGivesTheLogsSinkBack)
{
    // Static, so the lambda below can reach it without a capture. It is cleared because a static
    // outlives one run of the test.
    static std::string s_caught;
    s_caught.clear();
    std::string log = dir.File("run.log");
    LogSetFile(log.c_str());
    {
        ScopedPlatformNoticeSink catcher([](const char* line) { s_caught += line; });
        PlatformNotice("caught");
    }
    PlatformNotice("logged");
    LogSetFile(nullptr);
    EXPECT_EQ(s_caught, "caught");
    EXPECT_EQ(ReadLog(log), "[WW] logged\r\n");
}
