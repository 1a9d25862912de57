// The diagnostics log: created only with bDiagnostic, its sections, memory
// lines, closing lines, file name and the pruning of old logs.

#include "cpu_test_support.h"
#include "kernel/zp_diagnostics.h"
#include "platform/win32/win_time.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <set>

namespace {

// Gives a sorted set, so comparisons do not depend on the order in which readdir lists the
// entries. A folder that cannot be opened yields an empty set, the same answer as an empty folder.
std::set<std::string> FilesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            // Drops "." and ".." together with every other name that begins with a dot, so an
            // empty folder compares as empty.
            if (entry->d_name[0] != '.')
                names.insert(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

// Counts matches by restarting the search one character after the previous match, so overlapping
// matches would count separately.
size_t Count(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

class DiagnosticsTest : public kernel_test::KernelTest
{
protected:
    // The base class is built first, so the kernel already stands behind g_kernel when the
    // variable is created. The log stays off until a test sets bDiagnostic to 1, which has to
    // happen before OpenDiagnosticsLog.
    DiagnosticsTest()
    {
        kernel.CreateScriptVariable("bDiagnostic", "int", 1, 0);
        SetDiagnosticsFolder(dir.Path().c_str());
    }
    // This body runs before the members and the base class are destroyed, so the log is closed
    // while its folder object and the kernel still exist. The log and its folder are process-wide
    // rather than part of the fixture, hence the explicit reset between tests.
    ~DiagnosticsTest() override
    {
        CloseDiagnosticsLog();
        SetDiagnosticsFolder(nullptr);
    }

    TempDir dir;
};

// bDiagnostic keeps the fixture's setting here. DiagSection must accept calls without an open log,
// so callers need not test for one first.
TEST_F(DiagnosticsTest, OffCreatesNothingAndSectionsDoNothing)
{
    OpenDiagnosticsLog();
    DiagSection("Battle %d\r\n", 3);
    EXPECT_FALSE(IsDiagnosticsLogActive());
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

TEST_F(DiagnosticsTest, OpenWritesTheSnapshotAndCloseTheLastSection)
{
    kernel.SetIntVar("bDiagnostic", 1);
    OpenDiagnosticsLog();
    ASSERT_TRUE(IsDiagnosticsLogActive());
    // Kept in a local because the file is read again after the log has been closed.
    std::string path = GetDiagnosticsLogPath();
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    ASSERT_EQ(path.rfind(dir.Path() + "/diag", 0), 0u) << path;

    // Reads the file while the log is still open, so the snapshot has to reach the disk without
    // waiting for the close.
    std::string text = ReadWholeFile(path);
    ASSERT_EQ(text.rfind("================\r\nDate:   ", 0), 0u) << text;
    // Labels whose values depend on the machine appear without a value; the others include the
    // value expected in this test process. The last three pieces belong to the first memory line,
    // which follows the snapshot under the heading 0:00.
    const char* ordered[] = {"Uptime: ",         "Game:        1.",    "Screen:      0 x 0",
                             "Full screen: no",  "Sound:       yes",   "Processor: ",
                             "Memory free: ",    "Physical:    ",      "PageFile:    ",
                             "Virtual:     ",    "Extended:    0 mb",  "Video local:   ",
                             "Video AGP:     ",  "Sound memory:  ",    "Sound buffers: 0 / 0\r\n================\r\n",
                             "\r\n0:00\r\nFree System memory: ", "TotalTextureMem = 0; D3DBuffersMem = 0 mb",
                             "Sound free: 0 kb / 0 buffers\r\n"};
    size_t at = 0;
    for (const char* piece : ordered)
    {
        // Each search starts where the previous piece was found, so the pieces must appear in the
        // listed order, not merely somewhere in the text.
        size_t found = text.find(piece, at);
        ASSERT_NE(found, std::string::npos) << piece << "\n" << text;
        at = found;
    }
    // Every "\r\n" contains one "\n", so equal counts mean that no line ends in a bare "\n".
    EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n"));

    DiagSection("Battle %d\r\n", 7);
    CloseDiagnosticsLog();
    EXPECT_FALSE(IsDiagnosticsLogActive());
    text = ReadWholeFile(path);
    EXPECT_NE(text.find("\r\n----------------\r\nBattle 7\r\n\r\n"), std::string::npos);
    // Takes the last match, so the tail holds just what was written from the closing section
    // onwards.
    size_t closing = text.rfind("\r\n----------------\r\nSuccesefully closed.\r\n\r\n");
    ASSERT_NE(closing, std::string::npos) << text;
    std::string tail = text.substr(closing);
    EXPECT_NE(tail.find("Free System memory: "), std::string::npos);
    // 18 is 16 dashes plus "\r\n". The tail begins with the longer closing text, so the
    // subtraction cannot wrap below zero.
    EXPECT_EQ(tail.substr(tail.size() - 18), "----------------\r\n");
}

TEST_F(DiagnosticsTest, MemoryLineFollowsTheMainLoopEveryTenSeconds)
{
    kernel.SetIntVar("bDiagnostic", 1);
    OpenDiagnosticsLog();
    ASSERT_TRUE(IsDiagnosticsLogActive());
    // Read after opening, so it is not earlier than the log's own start. The ticks are given as
    // times, which spares the test from waiting: 5000 ms is short of the ten seconds and 11000 ms
    // is past them.
    uint32_t opened = GetTickCount();
    std::string path = GetDiagnosticsLogPath();
    // This one line comes from opening the log, not from the main loop.
    EXPECT_EQ(Count(ReadWholeFile(path), "Free System memory"), 1u);
    DiagMainLoopTickAt(opened + 5000);
    EXPECT_EQ(Count(ReadWholeFile(path), "Free System memory"), 1u);
    DiagMainLoopTickAt(opened + 10000 + 1000);
    EXPECT_EQ(Count(ReadWholeFile(path), "Free System memory"), 2u);
}

TEST_F(DiagnosticsTest, AFolderThatCannotTakeTheFileLeavesTheLogOff)
{
    kernel.SetIntVar("bDiagnostic", 1);
    // The parent "missing" does not exist, so no file can be created there. The check at the end
    // also shows that no folder was made on the way.
    SetDiagnosticsFolder((dir.Path() + "/missing/folder").c_str());
    OpenDiagnosticsLog();
    EXPECT_FALSE(IsDiagnosticsLogActive());
    DiagSection("x");
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

TEST(DiagnosticsName, DayMonthYearHourMinute)
{
    // std::tm counts months from 0 and years from 1900, so 1 and 112 stand for February 2012. Day,
    // month, hour and minute are padded to two digits.
    std::tm local{};
    local.tm_mday = 3;
    local.tm_mon = 1;
    local.tm_year = 112;
    local.tm_hour = 14;
    local.tm_min = 5;
    EXPECT_EQ(DiagLogFileName("C:\\Debug", local), "C:\\Debug\\diag03.02.2012@14.05.log");
    local.tm_mday = 31;
    local.tm_mon = 11;
    // Year 99 must become 1999 with all four digits, and hour 0 must print as 00.
    local.tm_year = 99;
    local.tm_hour = 0;
    local.tm_min = 59;
    EXPECT_EQ(DiagLogFileName("d", local), "d\\diag31.12.1999@00.59.log");
}

TEST(DiagnosticsPrune, KeepsTheFourNewestLogs)
{
    struct Case
    {
        int logs;
        int kept;
    };
    // The counts lie below the limit, exactly at it, and above it by a little and by a lot.
    for (Case c : {Case{3, 3}, Case{4, 4}, Case{7, 4}, Case{20, 4}})
    {
        TempDir dir;
        std::set<std::string> newest;
        for (int i = 0; i < c.logs; ++i)
        {
            // 11 shares no factor with 3, 4, 7 or 20, so i * 11 modulo the count gives each age
            // once in mixed order: for 7 logs 0, 4, 1, 5, 2, 6, 3. A count divisible by 11 would
            // give every file the same name.
            std::string name = "diag" + std::to_string(100 + ((i * 11) % c.logs)) + ".log";
            std::string path = dir.Write(name, "x");
            // Older logs have earlier times; the listing order does not matter.
            int age = (i * 11) % c.logs;
            timespec times[2] = {{1000000 + age * 60, 0}, {1000000 + age * 60, 0}};
            ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            // With 7 logs and 4 kept, ages 3 to 6 are the newest.
            if (age >= c.logs - c.kept)
                newest.insert(name);
        }
        // Neither entry may be deleted: one lacks the "diag" prefix, the other has a matching name
        // but is a folder. Both carry the current time and so are newer than all the logs; if they
        // counted towards the four, real logs would be missing below.
        dir.Write("notes.log", "other");
        ASSERT_EQ(mkdir(dir.File("diagFolder.log").c_str(), 0755), 0);
        DeleteOldDiagLogs(dir.Path().c_str());

        std::set<std::string> expected = newest;
        expected.insert("notes.log");
        expected.insert("diagFolder.log");
        EXPECT_EQ(FilesIn(dir.Path()), expected) << c.logs;
    }
}

TEST_F(DiagnosticsTest, OpeningPrunesBeforeTheNewLogIsMade)
{
    for (int i = 0; i < 6; ++i)
    {
        // Upper-case names show that logs are recognised whatever their letter case.
        std::string path = dir.Write("DIAG0" + std::to_string(i) + ".LOG", "old");
        timespec times[2] = {{1000 + i, 0}, {1000 + i, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    kernel.SetIntVar("bDiagnostic", 1);
    OpenDiagnosticsLog();
    std::set<std::string> files = FilesIn(dir.Path());
    // Six old logs are cut to four, 02 to 05, and the new one makes five. Pruning after the new
    // log was made would leave only four files.
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(files.count("DIAG00.LOG") + files.count("DIAG01.LOG"), 0u);
    EXPECT_EQ(files.count("DIAG05.LOG"), 1u);
}

} // namespace
