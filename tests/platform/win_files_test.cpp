/*
 * Runs Win32-style file calls against real files on a POSIX system. Tests create entries in one
 * letter case through TempDir, reach them through names in other cases and with backslashes, then
 * inspect the disk with native calls that need the exact spelling. Expected failures go through
 * Outcome, which pairs a call's result with the error it left, and on to ExpectFailures. Searches
 * mostly go through FindAll, which also checks how a search ends. The later tests cover time
 * conversions and the last error of separate threads.
 */
#include "platform/win32/win_files.h"

#include "support/temp_dir.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

// Asks the file system for the exact spelling, without the case-blind lookup under test. A
// dangling link still counts as present.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Joins both halves into one comparable count; high 1 and low 5 give 4294967301.
uint64_t Ticks(const FILETIME& t)
{
    return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Names a search reports, in order; the error after the last one is checked too.
std::vector<std::string> FindAll(const std::string& pattern, DWORD* firstError = nullptr)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    SetLastError(ERROR_SUCCESS);
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (firstError)
        *firstError = find == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (find == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already filled the record with the first match, so it is stored before
    // the next is asked for.
    do
        names.emplace_back(data.cFileName);
    while (FindNextFileA(find, &data));
    // FindNextFileA returns false for the end and for real failures alike. Only the code tells
    // them apart, and it is read before FindClose can change it.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES) << pattern;
    EXPECT_TRUE(FindClose(find));
    return names;
}

struct ErrorCase
{
    const char* what;
    BOOL result;
    DWORD error;
    DWORD expectedError;
};

// Runs a call after clearing the last error and records what it left.
template <typename Call>
ErrorCase Outcome(const char* what, DWORD expected, Call call)
{
    // Without this reset, a call that fails but sets no code could pass on the code of an earlier
    // one.
    SetLastError(ERROR_SUCCESS);
    BOOL result = call();
    return {what, result, GetLastError(), expected};
}

// The calls have already run, in list order, when this starts, because the braced list is built
// first. A failed check does not stop the remaining ones.
void ExpectFailures(const std::vector<ErrorCase>& cases)
{
    for (const ErrorCase& c : cases)
    {
        EXPECT_FALSE(c.result) << c.what;
        EXPECT_EQ(c.error, c.expectedError) << c.what;
    }
}

} // namespace

TEST(WinFiles, CreateDirectoryMakesTheFolderUnderItsEngineName)
{
    TempDir tmp;
    tmp.Write("Data/keep.txt", "");
    const std::string t = tmp.Path();
    EXPECT_TRUE(CreateDirectoryA((t + "\\data\\Mods").c_str(), nullptr));
    EXPECT_TRUE(CreateDirectoryA((t + "\\DATA\\Maps\\").c_str(), nullptr));
    // Exact spelling on purpose: a second folder named data or DATA would not satisfy these checks
    // on a case-sensitive disk.
    EXPECT_TRUE(std::filesystem::is_directory(t + "/Data/Mods"));
    EXPECT_TRUE(std::filesystem::is_directory(t + "/Data/Maps"));
    ExpectFailures({
        Outcome("again", ERROR_ALREADY_EXISTS, [&] { return CreateDirectoryA((t + "/Data/Mods").c_str(), nullptr); }),
        Outcome("other case", ERROR_ALREADY_EXISTS, [&] { return CreateDirectoryA((t + "/data/MODS").c_str(), nullptr); }),
        Outcome("over a file", ERROR_ALREADY_EXISTS, [&] { return CreateDirectoryA((t + "/data/KEEP.txt").c_str(), nullptr); }),
        Outcome("parent missing", ERROR_PATH_NOT_FOUND, [&] { return CreateDirectoryA((t + "/none/Mods").c_str(), nullptr); }),
        Outcome("empty name", ERROR_PATH_NOT_FOUND, [] { return CreateDirectoryA("", nullptr); }),
        Outcome("null name", ERROR_INVALID_PARAMETER, [] { return CreateDirectoryA(nullptr, nullptr); }),
    });
}

TEST(WinFiles, RemoveDirectoryRemovesOnlyEmptyFolders)
{
    TempDir tmp;
    tmp.Write("Full/file.txt", "x");
    std::filesystem::create_directories(tmp.File("Empty"));
    const std::string t = tmp.Path();
    // The first failure below depends on this removal, since it asks for the same folder again.
    EXPECT_TRUE(RemoveDirectoryA((t + "\\EMPTY").c_str()));
    EXPECT_FALSE(Exists(t + "/Empty"));
    ExpectFailures({
        Outcome("missing", ERROR_FILE_NOT_FOUND, [&] { return RemoveDirectoryA((t + "/Empty").c_str()); }),
        Outcome("parent missing", ERROR_PATH_NOT_FOUND, [&] { return RemoveDirectoryA((t + "/none/x").c_str()); }),
        Outcome("not empty", ERROR_DIR_NOT_EMPTY, [&] { return RemoveDirectoryA((t + "/full").c_str()); }),
        Outcome("a file", ERROR_DIRECTORY, [&] { return RemoveDirectoryA((t + "/full/FILE.txt").c_str()); }),
        Outcome("null name", ERROR_INVALID_PARAMETER, [] { return RemoveDirectoryA(nullptr); }),
    });
    EXPECT_TRUE(Exists(t + "/Full/file.txt"));
}

TEST(WinFiles, FileAttributesFollowTheEntryKind)
{
    TempDir tmp;
    const std::string t = tmp.Path();
    tmp.Write("Folder/Plain.txt", "p");
    // 0444 has no write bit, which shows as the read-only attribute; the leading dot of the next
    // file shows as the hidden one.
    chmod(tmp.Write("Folder/Locked.txt", "l").c_str(), 0444);
    tmp.Write("Folder/.hidden", "h");
    // Attributes are compared whole, so a plain file must report FILE_ATTRIBUTE_NORMAL with no
    // extra bit. The last row uses a file as a folder, which counts as a missing path.
    struct Case
    {
        std::string name;
        DWORD attributes;
        DWORD error;
    } cases[] = {
        {t + "\\folder", FILE_ATTRIBUTE_DIRECTORY, 0},
        {t + "\\folder\\plain.TXT", FILE_ATTRIBUTE_NORMAL, 0},
        {t + "\\folder\\locked.txt", FILE_ATTRIBUTE_READONLY, 0},
        {t + "\\folder\\.HIDDEN", FILE_ATTRIBUTE_HIDDEN, 0},
        {t + "\\folder\\none.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {t + "\\none\\none.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {t + "\\folder\\plain.txt\\below", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetFileAttributesA(c.name.c_str()), c.attributes) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    // The last row of the loop left ERROR_PATH_NOT_FOUND, so the code read next must come from
    // this call.
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WinFiles, DeleteFileRemovesFilesOnly)
{
    TempDir tmp;
    const std::string t = tmp.Path();
    tmp.Write("Saves/Slot1.sav", "s");
    // POSIX unlink looks at the folder's permissions, not the file's, so refusing a read-only file
    // takes a check of its own.
    chmod(tmp.Write("Saves/Locked.sav", "l").c_str(), 0444);
    EXPECT_TRUE(DeleteFileA((t + "\\saves\\SLOT1.SAV").c_str()));
    EXPECT_FALSE(Exists(t + "/Saves/Slot1.sav"));
    ExpectFailures({
        Outcome("missing", ERROR_FILE_NOT_FOUND, [&] { return DeleteFileA((t + "/Saves/Slot1.sav").c_str()); }),
        Outcome("parent missing", ERROR_PATH_NOT_FOUND, [&] { return DeleteFileA((t + "/none/a.sav").c_str()); }),
        Outcome("a folder", ERROR_ACCESS_DENIED, [&] { return DeleteFileA((t + "/saves").c_str()); }),
        Outcome("read-only", ERROR_ACCESS_DENIED, [&] { return DeleteFileA((t + "/saves/locked.sav").c_str()); }),
        Outcome("null name", ERROR_INVALID_PARAMETER, [] { return DeleteFileA(nullptr); }),
    });
    EXPECT_TRUE(Exists(t + "/Saves/Locked.sav"));
    EXPECT_TRUE(Exists(t + "/Saves"));
}

TEST(WinFiles, MoveFileNeverReplacesATarget)
{
    TempDir tmp;
    const std::string t = tmp.Path();
    tmp.Write("Saves/Quick.tmp", "new");
    tmp.Write("Saves/Old.sav", "old");
    tmp.Write("Dir/inner.txt", "i");

    // The source and the target's folder are matched without regard to case, but the new file name
    // is kept as given.
    EXPECT_TRUE(MoveFileA((t + "\\saves\\quick.TMP").c_str(), (t + "\\SAVES\\Quick.sav").c_str()));
    EXPECT_EQ(ReadWholeFile(t + "/Saves/Quick.sav"), "new");
    EXPECT_FALSE(Exists(t + "/Saves/Quick.tmp"));

    EXPECT_TRUE(MoveFileA((t + "/dir").c_str(), (t + "/Saves/Moved").c_str()));
    EXPECT_EQ(ReadWholeFile(t + "/Saves/Moved/inner.txt"), "i");

    // POSIX rename silently replaces an existing file, so these refusals need a look at the target
    // first, and one that ignores case: OLD.sav stands for Old.sav.
    ExpectFailures({
        Outcome("target exists", ERROR_ALREADY_EXISTS,
                [&] { return MoveFileA((t + "/Saves/Quick.sav").c_str(), (t + "/saves/OLD.sav").c_str()); }),
        Outcome("folder target exists", ERROR_ALREADY_EXISTS,
                [&] { return MoveFileA((t + "/Saves/Quick.sav").c_str(), (t + "/saves/moved").c_str()); }),
        Outcome("source missing", ERROR_FILE_NOT_FOUND,
                [&] { return MoveFileA((t + "/Saves/none").c_str(), (t + "/Saves/x").c_str()); }),
        Outcome("source folder missing", ERROR_PATH_NOT_FOUND,
                [&] { return MoveFileA((t + "/none/x").c_str(), (t + "/Saves/x").c_str()); }),
        Outcome("target folder missing", ERROR_PATH_NOT_FOUND,
                [&] { return MoveFileA((t + "/Saves/Quick.sav").c_str(), (t + "/none/x").c_str()); }),
        Outcome("null source", ERROR_INVALID_PARAMETER, [&] { return MoveFileA(nullptr, (t + "/x").c_str()); }),
        Outcome("null target", ERROR_INVALID_PARAMETER, [&] { return MoveFileA((t + "/Saves/Quick.sav").c_str(), nullptr); }),
    });
    EXPECT_EQ(ReadWholeFile(t + "/Saves/Quick.sav"), "new");
    EXPECT_EQ(ReadWholeFile(t + "/Saves/Old.sav"), "old");
}

// A case-blind look for the target finds the source itself, which must not count as a target that
// already exists.
TEST(WinFiles, MoveFileToTheSameNameInOtherCaseRenamesIt)
{
    TempDir tmp;
    tmp.Write("Saves/quick.sav", "q");
    const std::string t = tmp.Path();
    EXPECT_TRUE(MoveFileA((t + "\\saves\\quick.sav").c_str(), (t + "\\saves\\Quick.SAV").c_str()));
    EXPECT_EQ(ReadWholeFile(t + "/Saves/Quick.SAV"), "q");
    EXPECT_FALSE(Exists(t + "/Saves/quick.sav"));
}

// A rename cannot cross file systems, so the move has to become a copy followed by removal of the
// source, with time and mode carried over.
TEST(WinFiles, MoveFileCopiesAFileToAnotherDevice)
{
    char pattern[] = "/dev/shm/zptest-XXXXXX";
    TempDir tmp;
    struct stat here, there;
    // mkdtemp stands last so that the folder is created only when the test will really run; it
    // writes the final name into pattern.
    if (stat("/dev/shm", &there) != 0 || stat(tmp.Path().c_str(), &here) != 0 || here.st_dev == there.st_dev ||
        !mkdtemp(pattern))
        GTEST_SKIP() << "no second file system to move to";
    const std::string other = pattern;
    const std::string source = tmp.Write("Big.bin", std::string(200000, 'b'));
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, source.c_str(), old, 0);
    chmod(source.c_str(), 0640);

    BOOL moved = MoveFileA((tmp.Path() + "\\BIG.bin").c_str(), (other + "\\Big.bin").c_str());
    std::string copied = ReadWholeFile(other + "/Big.bin");
    struct stat st{};
    stat((other + "/Big.bin").c_str(), &st);
    // This folder lies outside tmp, so it is removed by hand once everything needed from it has
    // been read.
    std::filesystem::remove_all(other);

    EXPECT_TRUE(moved);
    EXPECT_EQ(copied, std::string(200000, 'b'));
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// GoogleTest builds a new fixture for each test, so entries added or deleted by one are not seen
// by another.
class FindFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The names include near misses: ac.txt lacks the character that ? needs, abcd.txt has one
        // too many, and notes.ini.bak does not end in .ini.
        for (const char* name : {"abc.txt", "AxC.dat", "ac.txt", "abcd.txt", "User.ini", "system.INI",
                                 "notes.ini.bak", "README"})
            tmp.Write(std::string("find/") + name, "x");
        std::filesystem::create_directories(tmp.File("find/Maps"));
    }
    TempDir tmp;
};

TEST_F(FindFiles, PatternsMatchWithoutRegardToCaseInByteOrder)
{
    const std::string f = tmp.Path() + "\\FIND\\";
    using Names = std::vector<std::string>;
    // Byte order puts capitals before small letters, so system.INI comes last. The pattern *.*
    // also takes names without a dot, such as README, while *. takes names without an extension,
    // the two dot entries included.
    struct Case
    {
        std::string pattern;
        Names names;
    } cases[] = {
        {"*", {".", "..", "AxC.dat", "Maps", "README", "User.ini", "abc.txt", "abcd.txt", "ac.txt",
               "notes.ini.bak", "system.INI"}},
        {"*.*", {".", "..", "AxC.dat", "Maps", "README", "User.ini", "abc.txt", "abcd.txt", "ac.txt",
                 "notes.ini.bak", "system.INI"}},
        {"*.ini", {"User.ini", "system.INI"}},
        {"a?c.*", {"AxC.dat", "abc.txt"}},
        {"*.", {".", "..", "Maps", "README"}},
        {"MAPS", {"Maps"}},
        {"user.INI", {"User.ini"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindAll(f + c.pattern), c.names) << c.pattern;
}

TEST_F(FindFiles, FailuresTellAMissingMatchFromAMissingFolder)
{
    const std::string t = tmp.Path();
    // A folder without a match, even for an empty pattern, gives one code; a folder that is absent
    // or is really a file gives the other.
    struct Case
    {
        std::string pattern;
        DWORD error;
    } cases[] = {
        {t + "/find/*.xyz", ERROR_FILE_NOT_FOUND},
        {t + "/find/", ERROR_FILE_NOT_FOUND},
        {t + "/none/*", ERROR_PATH_NOT_FOUND},
        {t + "/find/abc.txt/*", ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases)
    {
        DWORD error = 0;
        EXPECT_TRUE(FindAll(c.pattern, &error).empty()) << c.pattern;
        EXPECT_EQ(error, c.error) << c.pattern;
    }
}

TEST_F(FindFiles, RecordsCarryAttributesSizesAndWindowsTimes)
{
    const std::string file = tmp.File("find/Big.pak");
    int fd = open(file.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (5LL << 30) + 7), 0); // sparse: no disk used
    close(fd);
    // 2001-09-09 01:46:40.1234567 UTC
    timespec times[2] = {{1000000000, 123456700}, {1000000000, 123456700}};
    // Set after the size change, which would itself update the modification time.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((tmp.Path() + "\\find\\big.PAK").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "Big.pak");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    // 5 GiB + 7 is one unit of the high half, worth 4 GiB, plus 1 GiB + 7 in the low half.
    EXPECT_EQ(data.nFileSizeHigh, 1u);
    EXPECT_EQ(data.nFileSizeLow, (1u << 30) + 7);
    // 1970 begins at tick 116444736000000000; 1000000000 seconds add 10000000000000000, and
    // 123456700 ns add 1234567.
    EXPECT_EQ(Ticks(data.ftLastWriteTime), 126444736001234567ull);
    EXPECT_EQ(Ticks(data.ftLastAccessTime), 126444736001234567ull);
    EXPECT_NE(Ticks(data.ftCreationTime), 0u);
    EXPECT_TRUE(FindClose(find));

    find = FindFirstFileA((tmp.Path() + "/find/maps").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(data.nFileSizeLow, 0u);
    EXPECT_TRUE(FindClose(find));
}

TEST_F(FindFiles, BadHandlesAndArgumentsFailCleanly)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((tmp.Path() + "/find/*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // The null record is tried on a live handle, so only the argument can cause the failure. The
    // made-up handle lies one byte past a real one and must be refused, not followed.
    ExpectFailures({
        Outcome("null record", ERROR_INVALID_PARAMETER, [&] { return FindNextFileA(find, nullptr); }),
        Outcome("invalid handle", ERROR_INVALID_HANDLE, [&] { return FindNextFileA(INVALID_HANDLE_VALUE, &data); }),
        Outcome("null handle", ERROR_INVALID_HANDLE, [&] { return FindNextFileA(nullptr, &data); }),
        Outcome("made-up handle", ERROR_INVALID_HANDLE,
                [&] { return FindNextFileA(reinterpret_cast<HANDLE>(static_cast<char*>(find) + 1), &data); }),
        Outcome("close invalid", ERROR_INVALID_HANDLE, [] { return FindClose(INVALID_HANDLE_VALUE); }),
    });
    EXPECT_TRUE(FindClose(find));
    ExpectFailures({
        Outcome("next after close", ERROR_INVALID_HANDLE, [&] { return FindNextFileA(find, &data); }),
        Outcome("close twice", ERROR_INVALID_HANDLE, [&] { return FindClose(find); }),
    });
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FindFirstFileA(nullptr, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The call before left the same code, so without this reset the next check would prove
    // nothing.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(FindFirstFileA((tmp.Path() + "/find/*").c_str(), nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FindFiles, EntriesRemovedDuringASearchAreSkipped)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((tmp.Path() + "/find/a*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "AxC.dat");
    // Byte order makes abc.txt the next match after AxC.dat. It vanishes while the search is open,
    // and the search must go on to abcd.txt instead of failing.
    ASSERT_EQ(unlink(tmp.File("find/abc.txt").c_str()), 0);
    ASSERT_TRUE(FindNextFileA(find, &data));
    EXPECT_STREQ(data.cFileName, "abcd.txt");
    EXPECT_TRUE(FindClose(find));
}

TEST(WinFiles, FileTimesCountHundredNanosecondsFrom1601)
{
    // 1601 lies 11644473600 seconds before 1970. The last 89 of 123456789 ns are cut off, not
    // rounded. One second and 500 ns after the start give 10000000 + 5 ticks. Times before 1601 or
    // too large for the range give 0.
    struct Case
    {
        int64_t seconds;
        uint32_t nanoseconds;
        uint64_t ticks;
    } cases[] = {
        {0, 0, 116444736000000000ull},
        {1000000000, 123456789, 126444736001234567ull},
        {-11644473600LL, 0, 0},
        {-11644473601LL, 0, 0},
        {-11644473599LL, 500, 10000005ull},
        {INT64_MAX, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ticks(FileTimeFromUnix(c.seconds, c.nanoseconds)), c.ticks) << c.seconds;
}

namespace {
// A time zone for the scope of a test; the one before comes back.
class ScopedTimeZone
{
public:
    // TZ belongs to the whole process, so tests that use this must not run at the same time in one
    // process.
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        // Unset and empty are kept apart because they are restored differently.
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ at once.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

// Splits a count into halves, the reverse of Ticks; UINT64_MAX - 5 becomes low 0xFFFFFFFA and high
// 0xFFFFFFFF.
FILETIME FileTimeOfTicks(uint64_t ticks)
{
    return FILETIME{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
}
} // namespace

TEST(WinFiles, LocalFileTimeAddsTheZonesOffsetAtThatInstant)
{
    // The sign in a POSIX zone text is reversed: CET-1 is one hour ahead of UTC. Spelling out the
    // rules avoids a need for installed zone data.
    ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const uint64_t hour = 36000000000ull;
    // Midnight UTC on 1 January and 1 July 2026. The offset must be that of the given instant, not
    // of today: one hour in winter, two in summer.
    const struct
    {
        int64_t unixSeconds;
        uint64_t shift;
    } cases[] = {{1767225600, hour}, {1782864000, 2 * hour}};
    for (const auto& c : cases)
    {
        // 700 ns are 7 ticks, which must survive the shift.
        const FILETIME utc = FileTimeFromUnix(c.unixSeconds, 700);
        FILETIME local{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
        EXPECT_EQ(Ticks(local), Ticks(utc) + c.shift) << c.unixSeconds;
    }
    FILETIME out{};
    EXPECT_FALSE(FileTimeToLocalFileTime(nullptr, &out));
    // Near the end of the range the shift would wrap.
    const FILETIME last = FileTimeOfTicks(UINT64_MAX - 5);
    EXPECT_FALSE(FileTimeToLocalFileTime(&last, &out));
}

TEST(WinFiles, SystemTimeFieldsOfAFileTime)
{
    // 2026-03-05 14:07:30.250 (a Thursday).
    const FILETIME time = FileTimeOfTicks(134171932502500000ull);
    SYSTEMTIME fields{};
    ASSERT_TRUE(FileTimeToSystemTime(&time, &fields));
    EXPECT_EQ(fields.wYear, 2026);
    EXPECT_EQ(fields.wMonth, 3);
    EXPECT_EQ(fields.wDay, 5);
    // Days count from Sunday as 0, so Thursday is 4.
    EXPECT_EQ(fields.wDayOfWeek, 4);
    EXPECT_EQ(fields.wHour, 14);
    EXPECT_EQ(fields.wMinute, 7);
    EXPECT_EQ(fields.wSecond, 30);
    // The fraction is 2500000 ticks, and 10000 ticks make one millisecond.
    EXPECT_EQ(fields.wMilliseconds, 250);
    const FILETIME start = FileTimeOfTicks(0);
    ASSERT_TRUE(FileTimeToSystemTime(&start, &fields));
    EXPECT_EQ(fields.wYear, 1601);
    EXPECT_EQ(fields.wMonth, 1);
    EXPECT_EQ(fields.wDay, 1);
    // A count with the top bit set is refused, not converted.
    const FILETIME beyond = FileTimeOfTicks(0x8000000000000000ull);
    EXPECT_FALSE(FileTimeToSystemTime(&beyond, &fields));
    EXPECT_FALSE(FileTimeToSystemTime(nullptr, &fields));
}

TEST(WinFiles, LastErrorIsKeptPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts nonzero, so a zero seen later must have been read in the thread.
    DWORD seen = 1;
    std::thread([&] {
        seen = GetLastError();
        SetLastError(ERROR_DISK_FULL);
    }).join();
    EXPECT_EQ(seen, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}
