/*
 * Exercises file access through Win32-style calls on a POSIX system, using real files, FIFOs,
 * links, limits and signals. OsFile opens and transfers, while ReadWholeFile and
 * ReplaceFileContents handle whole files; failures are checked through GetLastError and, in
 * places, a reason text or a captured notice. The replacement tests share one rule: after a
 * failure the old file is intact and no new temporary file remains. Tests that change process-wide
 * state, such as signal handlers or the file size limit, put it back before they check their
 * results.
 */
#include "platform/win32/win_file.h"

#include "platform/win32/platform_notice.h"
#include "platform/win32/win_files.h"
#include "support/temp_dir.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The sink is a plain function without state of its own, so the lines go to one shared list, which
// is created on first use.
std::vector<std::string>& Notices()
{
    static std::vector<std::string> s_notices;
    return s_notices;
}

void CaptureNotice(const char* line)
{
    // The list stores strings, so the text is copied and remains after the caller's buffer is
    // gone.
    Notices().push_back(line);
}

// Collects the layer's notices for its scope.
class NoticeCapture
{
public:
    // The comma expression empties the list before the sink is installed, so each capture starts
    // from zero and counts just its own notices.
    NoticeCapture() : m_sink((Notices().clear(), CaptureNotice)) {}

private:
    ScopedPlatformNoticeSink m_sink;
};

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets the tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// What stands where a file is expected. Each open must return at all: a FIFO
// opened the ordinary way would wait for a writer (or reader) for ever.
TEST(OsFile, RefusesWhatIsNoRegularFileAtOnce)
{
    TempDir dir;
    std::string fifo = dir.File("user.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0755), 0);
    struct Case
    {
        std::string path;
        DWORD access;
        DWORD disposition;
        const char* kind;
    };
    const Case cases[] = {
        {fifo, GENERIC_READ, OPEN_EXISTING, "a FIFO"},
        {fifo, GENERIC_WRITE, OPEN_EXISTING, "a FIFO"},
        {fifo, GENERIC_WRITE, CREATE_ALWAYS, "a FIFO"},
        {fifo, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, "a FIFO"},
        {dir.File("folder"), GENERIC_READ, OPEN_EXISTING, "a folder"},
        {dir.File("folder"), GENERIC_WRITE, OPEN_EXISTING, "a folder"},
        {"/dev/null", GENERIC_READ, OPEN_EXISTING, "a device"},
        {"/dev/zero", GENERIC_WRITE, CREATE_ALWAYS, "a device"},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case makes the count of exactly one notice below apply to this
        // open alone.
        NoticeCapture capture;
        OsFile file;
        EXPECT_FALSE(file.Open(c.path.c_str(), c.access, c.disposition)) << c.path;
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << c.path;
        ASSERT_EQ(Notices().size(), 1u) << c.path;
        EXPECT_NE(Notices()[0].find(c.path), std::string::npos) << Notices()[0];
        EXPECT_NE(Notices()[0].find(c.kind), std::string::npos) << Notices()[0];
    }
    // Whole-file reads and replacements of such a name do not wait either.
    NoticeCapture capture;
    std::string text;
    EXPECT_FALSE(ReadWholeFile(fifo.c_str(), text, 1024));
    EXPECT_FALSE(ReadWholeFile(dir.File("folder").c_str(), text, 1024));
    // Each of the two refused reads gives one notice, so the whole-file path reports like a direct
    // open.
    EXPECT_EQ(Notices().size(), 2u);
}

TEST(OsFile, RegularFileOpensBlockingAndTransfersWhole)
{
    TempDir dir;
    std::string path = dir.File("data.bin");
    OsFile file;
    ASSERT_TRUE(file.Open(path.c_str(), GENERIC_READ | GENERIC_WRITE, CREATE_NEW));
    // CREATE_NEW insists on making the file, so a second attempt fails while the first handle is
    // open and leaves the existing file alone.
    EXPECT_FALSE(OsFile().Open(path.c_str(), GENERIC_WRITE, CREATE_NEW));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The pattern i * 7 repeats after 256 bytes, so data from an offset wrong by anything but a
    // multiple of 256 would not match.
    std::string bytes(300000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    size_t done = 0;
    ASSERT_TRUE(file.Write(bytes.data(), bytes.size(), &done));
    EXPECT_EQ(done, bytes.size());
    uint64_t size = 0;
    ASSERT_TRUE(file.GetSize(size));
    EXPECT_EQ(size, bytes.size());
    uint64_t position = 0;
    // Ten bytes before the end of 300000 is position 299990. The read below asks for 32 bytes and
    // gets the 10 that are left.
    ASSERT_TRUE(file.Seek(-10, FILE_END, &position));
    EXPECT_EQ(position, bytes.size() - 10);
    char tail[32];
    ASSERT_TRUE(file.Read(tail, sizeof tail, &done));
    EXPECT_EQ(done, 10u); // the end of the file is no error
    EXPECT_EQ(std::string(tail, 10), bytes.substr(bytes.size() - 10));
    EXPECT_FALSE(file.Seek(-1, FILE_BEGIN, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);

    OsFile second = file.Duplicate();
    ASSERT_TRUE(second.IsOpen());
    std::string middle(1000, '\0');
    // ReadAt takes its own offset, so it doesn't matter that the earlier read left the file at its
    // end.
    ASSERT_TRUE(second.ReadAt(5000, middle.data(), middle.size(), &done));
    EXPECT_EQ(middle, bytes.substr(5000, 1000));
    EXPECT_TRUE(file.Flush());
    EXPECT_TRUE(file.Close());

    // A missing folder gives a different error from a missing file in an existing folder, which
    // the next test expects as ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(OsFile().Open(dir.File("missing/x").c_str(), GENERIC_READ, OPEN_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST(ReadWholeFile, ReadsToTheEndWithinItsLimit)
{
    TempDir dir;
    std::string path = dir.Write("a.txt", std::string(5000, 'x'));
    struct Case
    {
        uint64_t limit;
        bool ok;
    };
    // The limit is inclusive: 5000 bytes pass at 5000 and fail at 4999. A limit of 0 means no
    // bytes allowed, not no limit.
    for (Case c : {Case{5000, true}, Case{1 << 20, true}, Case{4999, false}, Case{0, false}})
    {
        // Old contents in the output show that a failed read clears the string and doesn't leave
        // stale text for the caller.
        std::string text = "old";
        std::string reason;
        EXPECT_EQ(ReadWholeFile(path.c_str(), text, c.limit, &reason), c.ok) << c.limit;
        EXPECT_EQ(text.size(), c.ok ? 5000u : 0u);
        if (!c.ok)
        {
            EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
            EXPECT_FALSE(reason.empty());
        }
    }
    // A file whose size the system does not tell is read to its end.
    std::string status;
    ASSERT_TRUE(ReadWholeFile("/proc/self/status", status, 1 << 16));
    EXPECT_NE(status.find("TracerPid:"), std::string::npos);
    EXPECT_FALSE(ReadWholeFile(dir.File("missing").c_str(), status, 100));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(ReplaceFileContents, ReplacesAndKeepsThePermissions)
{
    TempDir dir;
    // The old text is longer than the new one, so its end would show if the file were overwritten
    // without being cut.
    std::string path = dir.Write("user.ini", "old contents that are longer");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(ReplaceFileContents(path.c_str(), std::string("new")));
    EXPECT_EQ(ReadWholeFile(path), "new");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A new file, and a leftover temporary file of a run that stopped.
    std::string leftover = dir.Write("fresh.ini.tmp", "leftover");
    ASSERT_TRUE(ReplaceFileContents(dir.File("fresh.ini").c_str(), std::string("fresh")));
    EXPECT_EQ(ReadWholeFile(dir.File("fresh.ini")), "fresh");
    // A leftover at the usual temporary name neither blocks the replacement nor gets touched by
    // it. The list below shows that no second temporary file stays either.
    EXPECT_EQ(ReadWholeFile(leftover), "leftover");
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"fresh.ini", "fresh.ini.tmp", "user.ini"}));
}

TEST(ReplaceFileContents, LinkAtTheTemporaryNameIsNotFollowed)
{
    TempDir dir;
    std::string victim = dir.Write("elsewhere/victim.txt", "victim");
    std::string path = dir.Write("registry.txt", "store");
    struct Case
    {
        std::string linkTarget;
    };
    // One link leads to an existing file and the other to a name that doesn't exist. Following the
    // first would overwrite the victim, and following the second would create a file.
    for (const Case& c : {Case{victim}, Case{dir.File("elsewhere/not-yet-there.txt")}})
    {
        std::string link = path + ".tmp";
        ASSERT_EQ(symlink(c.linkTarget.c_str(), link.c_str()), 0);
        std::string reason;
        EXPECT_FALSE(ReplaceFileContents(path.c_str(), std::string("planted"), &reason));
        EXPECT_NE(reason.find(link), std::string::npos) << reason;
        EXPECT_EQ(ReadWholeFile(victim), "victim");
        EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere/not-yet-there.txt")));
        EXPECT_EQ(ReadWholeFile(path), "store");
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        // The link must go before the next round, or symlink would fail because the name is taken.
        unlink(link.c_str());
    }
}

// Disk full, simulated by the system's file size limit.
TEST(ReplaceFileContents, FailedWriteKeepsTheOldFile)
{
    TempDir dir;
    std::string path = dir.Write("PerfExt.log", "the old log");
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. Ignored, it lets the write past the limit fail with
    // an error that the code under test can handle.
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit is lowered. The hard limit stays, so the saved value can be restored
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    bool replaced = ReplaceFileContents(path.c_str(), std::string(100000, 'n'), &reason);
    // The error is kept at once, because the calls that restore the limit and the handler could
    // change it.
    DWORD error = GetLastError();
    // The limit covers the whole process, gtest's own output files included, so it is lifted
    // before any check can report.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(error, ERROR_DISK_FULL);
    EXPECT_NE(reason.find("cannot write"), std::string::npos) << reason;
    EXPECT_EQ(ReadWholeFile(path), "the old log");
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::string>{"PerfExt.log"});
}

TEST(ReplaceFileContents, UnwritableFolderKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root; the size-limit case covers the failed write";
    TempDir dir;
    std::string path = dir.Write("locked/user.ini", "old");
    // Creating a file needs write permission on the folder, whereas user.ini itself stays
    // writable. The expected failure thus comes from making the temporary file beside it.
    ASSERT_EQ(chmod(dir.File("locked").c_str(), 0555), 0);
    std::string reason;
    EXPECT_FALSE(ReplaceFileContents(path.c_str(), std::string("new"), &reason));
    // Write permission is given back so that the temporary folder can be removed.
    chmod(dir.File("locked").c_str(), 0755);
    EXPECT_NE(reason.find("cannot create"), std::string::npos) << reason;
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Atomic because the handler runs in the two transfer threads while the main thread reads the
// count.
std::atomic<int> s_interruptions{0};

void CountInterruption(int)
{
    s_interruptions.fetch_add(1);
}

// Signals without SA_RESTART break blocked reads and writes with EINTR or cut
// them short; the transfers go on until every byte has passed.
TEST(OsFile, TransfersGoOnAcrossInterruptions)
{
    struct sigaction action{};
    action.sa_handler = CountInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    struct sigaction saved{};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
    s_interruptions = 0;

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    OsFile reader = OsFile::Adopt(ends[0]);
    OsFile writer = OsFile::Adopt(ends[1]);
    // 32 MiB are far more than a pipe holds, so both sides block again and again and signals meet
    // them in the middle of a transfer.
    std::string sent(32u << 20, '\0');
    // The multiplier mixes the bytes so that a lost, repeated or swapped piece shows up in the
    // comparison.
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = char((i * 2654435761u) >> 13);
    std::string received(sent.size(), '\0');
    size_t read = 0, written = 0;
    bool readOk = false, writeOk = false;
    std::atomic<bool> readDone{false}, writeDone{false}, startWriting{false};

    // A reader that stops early closes its end, so that the writer fails
    // instead of waiting for ever.
    void (*savedPipe)(int) = std::signal(SIGPIPE, SIG_IGN);
    std::thread readThread([&] {
        // A pipe hands over data in pieces, so this one call must keep reading until the whole
        // size has arrived.
        readOk = reader.Read(received.data(), received.size(), &read);
        reader.Close();
        readDone = true;
    });
    std::thread writeThread([&] {
        // Holding the writer back keeps the pipe empty, so the first 20 signals hit a reader that
        // has received nothing yet.
        while (!startWriting)
            std::this_thread::yield();
        writeOk = writer.Write(sent.data(), sent.size(), &written);
        // Closing gives the reader an end of file if bytes are missing, so it returns short
        // instead of waiting.
        writer.Close();
        writeDone = true;
    });
    // First the reader alone, blocked on the empty pipe; then both.
    while (s_interruptions < 20)
    {
        // The signal goes to one chosen thread. Its handle stays valid even after the thread has
        // finished, because join comes later.
        pthread_kill(readThread.native_handle(), SIGUSR1);
        usleep(200);
    }
    startWriting = true;
    while (!readDone || !writeDone)
    {
        if (!readDone)
            pthread_kill(readThread.native_handle(), SIGUSR1);
        if (!writeDone)
            pthread_kill(writeThread.native_handle(), SIGUSR1);
        usleep(50);
    }
    // The plain result variables are read after both joins, which make the threads' writes visible
    // here.
    readThread.join();
    writeThread.join();
    // The old handler returns after both threads have ended. A signal arriving under the default
    // action would end the process.
    sigaction(SIGUSR1, &saved, nullptr);
    std::signal(SIGPIPE, savedPipe);

    EXPECT_TRUE(writeOk);
    EXPECT_TRUE(readOk);
    EXPECT_EQ(written, sent.size());
    EXPECT_EQ(read, sent.size());
    // A plain comparison keeps gtest from printing 32 MiB of bytes on a mismatch.
    EXPECT_TRUE(received == sent);
    EXPECT_GE(s_interruptions.load(), 20);
}

TEST(ProgramPath, IsTheRunningProgram)
{
    std::string path = GetProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_TRUE(IsRegularFile(path.c_str()));
    // A stray zero byte would mean that the string is longer than the path, and names appended to
    // it would be lost to C calls.
    EXPECT_EQ(path.find('\0'), std::string::npos);
}

} // namespace
