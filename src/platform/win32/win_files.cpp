/*
 * Carries out the Win32 calls for folders, attributes, deleting, moving, name searches and file
 * times with POSIX and Linux system calls. The calls that take a path turn it into a real path
 * with ResolvePath, make the system call and translate a failing errno through ErrorFromErrno into
 * a Win32 code kept per thread, which GetLastError reads. A search collects and sorts its matching
 * names once in FindFirstFileA, then looks up each entry's details only when it is reported. It
 * stays in a table behind one lock until FindClose drops it. File times are 100-nanosecond ticks
 * counted from 1601, converted to and from Unix seconds.
 */
#include "platform/win32/win_files.h"

#include "platform/win32/path_resolver.h"
#include "base/wildcard.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// One value per thread. Successful calls leave the old value in place, so read it only after a
// failure.
thread_local DWORD t_lastError = ERROR_SUCCESS;

BOOL Fail(DWORD error)
{
    t_lastError = error;
    return FALSE;
}

// err is passed by value because ErrorFromErrno may call stat, which can overwrite errno.
BOOL FailErrno(int err, const std::string& realPath)
{
    return Fail(ErrorFromErrno(err, realPath.c_str()));
}

// An empty path stands for the working folder. stat follows links, so a link to a folder counts as
// one.
bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Folder part of a real path, trailing separators ignored; "." for a bare name.
std::string ParentOf(std::string path)
{
    // Stopping at one character keeps the root "/" intact. "/a/b//" is trimmed to "/a/b" and gives
    // "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Trims the same way as ParentOf; for "/" the result is empty.
std::string LastComponent(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Last component of an engine name as written, either separator.
std::string WrittenLastComponent(const char* name)
{
    // Keeps the letter case the caller wrote, which MoveFileA needs for renames that change only
    // the case.
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return LastComponent(path);
}

// Windows keeps read-only as a property of the file; here it is the owner's
// write bit, or no write access for the caller (root ignores the bits).
bool IsReadOnly(const struct stat& st, const std::string& path)
{
    return (st.st_mode & S_IWUSR) == 0 || access(path.c_str(), W_OK) != 0;
}

// readOnly: the entry, when no folder, cannot be written.
DWORD AttributesOf(const struct stat& st, const std::string& name, bool readOnly)
{
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (!S_ISDIR(st.st_mode) && readOnly)
        attributes |= FILE_ATTRIBUTE_READONLY;
    // Dot names are this platform's hidden files.
    if (name.size() > 1 && name[0] == '.' && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // The normal attribute is given only when no other applies, as on Windows.
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

DWORD AttributesOf(const struct stat& st, const std::string& path, const std::string& name)
{
    // The folder test comes first, so a folder costs no access call.
    return AttributesOf(st, name, !S_ISDIR(st.st_mode) && IsReadOnly(st, path));
}

FILETIME FileTimeOf(const struct statx_timestamp& t)
{
    return FileTimeFromUnix(t.tv_sec, t.tv_nsec);
}

// ---- directory searches ----

struct FindSearch
{
    FindSearch() = default;
    FindSearch(const FindSearch&) = delete;
    FindSearch& operator=(const FindSearch&) = delete;
    // Owns folderFd, which is why copying is deleted: a copy would close the same descriptor
    // twice.
    ~FindSearch()
    {
        if (folderFd >= 0)
            close(folderFd);
    }

    std::string folder; // real folder with a trailing '/', empty for the working folder
    // The folder itself: its entries are looked at through it, without
    // walking the whole path again for each.
    int folderFd = -1;
    // The matching names as they were when the search began; files made later are not seen.
    std::vector<std::string> names;
    // Index of the next name to try. It moves on before the lookup, so a vanished entry is not
    // tried again.
    size_t next = 0;
};

// Guards g_finds and g_lastFind. FindNextFileA holds it for its whole step, so a FindClose on
// another thread cannot free the search in use.
std::mutex g_findLock;
std::unordered_map<uintptr_t, std::unique_ptr<FindSearch>> g_finds;
// Handles are never reused, so a closed one stays invalid.
uintptr_t g_lastFind = 0x1000;

// Fills the record from the next entry that still exists; false when none is left.
bool ReportNext(FindSearch& search, WIN32_FIND_DATAA& data)
{
    while (search.next < search.names.size())
    {
        const std::string& name = search.names[search.next++];
        // With a folder descriptor the bare name is enough; without one, the full path is built
        // and looked up from the working folder.
        const int at = search.folderFd >= 0 ? search.folderFd : AT_FDCWD;
        const std::string path = search.folderFd >= 0 ? name : search.folder + name;
        struct statx sx;
        // The first call follows links and reports the target. A link that leads nowhere fails
        // there, and the second call then describes the link itself.
        if (statx(at, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0 &&
            statx(at, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
            continue; // gone since the folder was read
        // Only the mode is filled in, as AttributesOf reads nothing else from this struct.
        struct stat st{};
        st.st_mode = sx.stx_mode;
        std::memset(&data, 0, sizeof data);
        // The same rule as IsReadOnly, but checked relative to the folder descriptor.
        const bool readOnly =
            !S_ISDIR(st.st_mode) && ((st.st_mode & S_IWUSR) == 0 || faccessat(at, path.c_str(), W_OK, 0) != 0);
        data.dwFileAttributes = AttributesOf(st, name, readOnly);
        // Not every file system records a creation time; the mask bit tells, and the modification
        // time stands in.
        data.ftCreationTime = FileTimeOf((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_mtime);
        data.ftLastAccessTime = FileTimeOf(sx.stx_atime);
        data.ftLastWriteTime = FileTimeOf(sx.stx_mtime);
        if (!S_ISDIR(sx.stx_mode))
        {
            // The size is split into 32-bit halves: 5368709120 bytes give 1 in the high half and
            // 0x40000000 in the low one. Folders keep the zeros from memset.
            data.nFileSizeHigh = static_cast<DWORD>(sx.stx_size >> 32);
            data.nFileSizeLow = static_cast<DWORD>(sx.stx_size & 0xFFFFFFFFu);
        }
        size_t length = std::min<size_t>(name.size(), MAX_PATH - 1);
        std::memcpy(data.cFileName, name.data(), length);
        data.cFileName[length] = '\0';
        return true;
    }
    return false;
}

// ---- moves across devices ----

bool WriteAll(int fd, const char* bytes, size_t count)
{
    while (count > 0)
    {
        ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, since retrying it could loop forever.
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return true;
}

// Copies a regular file to a new target with its mode and times; the target is
// removed again when any step fails. Returns 0 or the errno.
int CopyToNewFile(const std::string& from, const std::string& to)
{
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return errno;
    struct stat st;
    if (fstat(in, &st) != 0)
    {
        // errno is saved first because close may change it.
        int err = errno;
        close(in);
        return err;
    }
    // O_EXCL refuses a target that already exists, so the unlink after a failure removes only a
    // file made here.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0)
    {
        int err = errno;
        close(in);
        return err;
    }
    int err = 0;
    char buffer[65536];
    for (;;)
    {
        // Cleared so that a write that returns zero without setting errno is seen as 0 below and
        // reported as EIO.
        errno = 0;
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && !WriteAll(out, buffer, static_cast<size_t>(got))))
        {
            err = errno ? errno : EIO;
            break;
        }
        if (got == 0)
            break;
    }
    // st was taken before the first read, so the access time is the one from before the copy. The
    // times are set after the last write, which would otherwise change the modification time
    // again.
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (!err)
        futimens(out, times);
    // close can report a delayed write error; an earlier error takes precedence.
    if (close(out) != 0 && !err)
        err = errno;
    close(in);
    if (err)
        unlink(to.c_str());
    return err;
}

} // namespace

FILETIME FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds)
{
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
    constexpr int64_t kTicksPerSecond = 10000000LL;
    FILETIME result{0, 0};
    // Times before 1601, or too late for the tick count, give a zero FILETIME.
    if (seconds < -kSecondsFrom1601To1970 || seconds > INT64_MAX / kTicksPerSecond - kSecondsFrom1601To1970)
        return result;
    // Unix second 0 becomes 116444736000000000 ticks. A fraction of 123456789 ns adds 1234567
    // ticks; the remainder under 100 ns is dropped.
    uint64_t ticks = static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * kTicksPerSecond +
                     (nanoseconds % 1000000000u) / 100u;
    result.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    result.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return result;
}

namespace {
constexpr int64_t kFileTimeTicksPerSecond = 10000000LL;
constexpr int64_t kFileTimeSecondsTo1970 = 11644473600LL;

uint64_t FileTimeTicks(const FILETIME& time)
{
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
} // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime)
{
    if (!fileTime || !localFileTime)
        return FALSE;
    const uint64_t ticks = FileTimeTicks(*fileTime);
    const time_t seconds = time_t(int64_t(ticks / kFileTimeTicksPerSecond) - kFileTimeSecondsTo1970);
    struct tm local{};
    if (!localtime_r(&seconds, &local))
        return FALSE;
    // The offset is the one in force at the file's own time, summer time included. Two hours east
    // is 7200 seconds, or 72000000000 ticks.
    const int64_t shift = int64_t(local.tm_gmtoff) * kFileTimeTicksPerSecond;
    // Checked before adding, because unsigned arithmetic would wrap silently below zero or past
    // the maximum.
    if ((shift < 0 && ticks < uint64_t(-shift)) || (shift > 0 && ticks > UINT64_MAX - uint64_t(shift)))
        return FALSE;
    // A negative shift wraps when made unsigned, and the sum wraps back, so this subtracts
    // correctly.
    const uint64_t result = ticks + uint64_t(shift);
    localFileTime->dwLowDateTime = DWORD(result & 0xFFFFFFFFu);
    localFileTime->dwHighDateTime = DWORD(result >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    if (!fileTime || !systemTime)
        return FALSE;
    const uint64_t ticks = FileTimeTicks(*fileTime);
    // Counts with the top bit set are refused, as on Windows.
    if (ticks >= 0x8000000000000000ULL)
        return FALSE;
    const time_t seconds = time_t(int64_t(ticks / kFileTimeTicksPerSecond) - kFileTimeSecondsTo1970);
    struct tm fields{};
    if (!gmtime_r(&seconds, &fields))
        return FALSE;
    // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
    // from 1. Weekdays start at Sunday as 0 in both.
    systemTime->wYear = WORD(fields.tm_year + 1900);
    systemTime->wMonth = WORD(fields.tm_mon + 1);
    systemTime->wDayOfWeek = WORD(fields.tm_wday);
    systemTime->wDay = WORD(fields.tm_mday);
    systemTime->wHour = WORD(fields.tm_hour);
    systemTime->wMinute = WORD(fields.tm_min);
    systemTime->wSecond = WORD(fields.tm_sec);
    // 10000 ticks make a millisecond, so a fraction of 1234567 ticks gives 123.
    systemTime->wMilliseconds = WORD((ticks / 10000u) % 1000u);
    return TRUE;
}

// realPath matters only for ENOENT, and may be null.
DWORD ErrorFromErrno(int posixError, const char* realPath)
{
    switch (posixError)
    {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        // Windows tells a missing last component from a missing folder above it.
        if (!realPath || !*realPath)
            return ERROR_PATH_NOT_FOUND;
        // For a missing "save/a.txt" the answer is file not found when "save" is a folder,
        // otherwise path not found.
        return IsFolder(ParentOf(realPath)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EBUSY:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD error)
{
    t_lastError = error;
}

BOOL CreateDirectoryA(const char* path, void*)
{
    if (!path)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string real = ResolvePath(path);
    if (real.empty())
        return Fail(ERROR_PATH_NOT_FOUND);
    if (mkdir(real.c_str(), 0777) != 0)
        return FailErrno(errno, real);
    return TRUE;
}

BOOL RemoveDirectoryA(const char* path)
{
    if (!path)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string real = ResolvePath(path);
    if (real.empty())
        return Fail(ERROR_PATH_NOT_FOUND);
    if (rmdir(real.c_str()) == 0)
        return TRUE;
    int err = errno;
    struct stat st;
    // ENOTDIR can also mean that a parent is no folder. Only when lstat finds the entry itself is
    // the more exact ERROR_DIRECTORY given.
    if (err == ENOTDIR && lstat(real.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        return Fail(ERROR_DIRECTORY);
    // POSIX lets rmdir report a folder with contents as EEXIST, which ErrorFromErrno would turn
    // into ERROR_ALREADY_EXISTS.
    if (err == EEXIST)
        return Fail(ERROR_DIR_NOT_EMPTY);
    return FailErrno(err, real);
}

DWORD GetFileAttributesA(const char* path)
{
    if (!path)
    {
        t_lastError = ERROR_INVALID_PARAMETER;
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string real = ResolvePath(path);
    struct stat st;
    if (real.empty() || stat(real.c_str(), &st) != 0)
    {
        t_lastError = real.empty() ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, real.c_str());
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st, real, LastComponent(real));
}

BOOL DeleteFileA(const char* path)
{
    if (!path)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string real = ResolvePath(path);
    if (real.empty())
        return Fail(ERROR_PATH_NOT_FOUND);
    struct stat st;
    // lstat looks at a link itself, which is also what unlink removes; its target is untouched.
    if (lstat(real.c_str(), &st) != 0)
        return FailErrno(errno, real);
    if (S_ISDIR(st.st_mode))
        return Fail(ERROR_ACCESS_DENIED);
    // A read-only file is not deleted, as on Windows.
    if (S_ISREG(st.st_mode) && IsReadOnly(st, real))
        return Fail(ERROR_ACCESS_DENIED);
    if (unlink(real.c_str()) != 0)
        return FailErrno(errno, real);
    return TRUE;
}

BOOL MoveFileA(const char* from, const char* to)
{
    if (!from || !to)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string source = ResolvePath(from);
    std::string target = ResolvePath(to);
    if (source.empty() || target.empty())
        return Fail(ERROR_PATH_NOT_FOUND);
    struct stat st;
    if (lstat(source.c_str(), &st) != 0)
        return FailErrno(errno, source);
    if (source == target)
    {
        // The target names the source itself: at most a change of case.
        std::string trimmed = source;
        // LastComponent ignores trailing separators, so they must go before its length is
        // subtracted.
        while (trimmed.size() > 1 && trimmed.back() == '/')
            trimmed.pop_back();
        // With source "/d/save.dat" and a target written "SAVE.DAT", the kept prefix "/d/" gives
        // "/d/SAVE.DAT".
        std::string renamed = trimmed.substr(0, trimmed.size() - LastComponent(trimmed).size()) +
                              WrittenLastComponent(to);
        if (renamed != source && rename(source.c_str(), renamed.c_str()) != 0)
            return FailErrno(errno, renamed);
        return TRUE;
    }
    // The kernel checks and renames in one step. A plain rename would silently replace an existing
    // target file.
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return TRUE;
    int err = errno;
    if (err == EINVAL || err == ENOSYS)
    {
        // File systems without no-replace renames: check, then rename.
        struct stat existing;
        if (lstat(target.c_str(), &existing) == 0)
            return Fail(ERROR_ALREADY_EXISTS);
        if (rename(source.c_str(), target.c_str()) == 0)
            return TRUE;
        // Passes the new error on, so an EXDEV from the plain rename still reaches the copy below.
        err = errno;
    }
    // Only regular files are copied between devices; anything else ends with
    // ERROR_NOT_SAME_DEVICE.
    if (err == EXDEV && S_ISREG(st.st_mode))
    {
        err = CopyToNewFile(source, target);
        if (err == 0)
        {
            unlink(source.c_str()); // Windows also keeps a source it cannot delete
            return TRUE;
        }
    }
    if (err == ENOTEMPTY)
        return Fail(ERROR_ALREADY_EXISTS);
    // The source was found by lstat above, so the target's path is used to sort out an ENOENT.
    return FailErrno(err, target);
}

HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data)
{
    if (!pattern || !data)
    {
        t_lastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    std::string written(pattern);
    // "data\maps\*.map" splits into the folder "data\maps\" and the pattern "*.map". Without a
    // separator the working folder is searched.
    size_t split = written.find_last_of("/\\");
    std::string folderPart = split == std::string::npos ? std::string() : written.substr(0, split + 1);
    std::string spec = split == std::string::npos ? written : written.substr(split + 1);

    auto search = std::make_unique<FindSearch>();
    search->folder = folderPart.empty() ? std::string() : ResolvePath(folderPart);
    DIR* dir = opendir(search->folder.empty() ? "." : search->folder.c_str());
    // O_PATH is enough for a starting point of lookups. If this open fails, folderFd stays -1 and
    // ReportNext uses full paths.
    if (dir)
        search->folderFd = open(search->folder.empty() ? "." : search->folder.c_str(),
                                O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!dir)
    {
        int err = errno;
        t_lastError = (err == ENOENT || err == ENOTDIR) ? ERROR_PATH_NOT_FOUND
                                                        : ErrorFromErrno(err, search->folder.c_str());
        return INVALID_HANDLE_VALUE;
    }
    // ReportNext joins folder and name without adding a separator.
    if (!search->folder.empty() && search->folder.back() != '/')
        search->folder.push_back('/');
    // A pattern ending in a separator names no entry, so the search ends with
    // ERROR_FILE_NOT_FOUND.
    if (!spec.empty())
    {
        while (const dirent* entry = readdir(dir))
        {
            if (MatchFindPattern(entry->d_name, spec))
                search->names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    // readdir promises no order; sorting by bytes makes the results repeatable.
    std::sort(search->names.begin(), search->names.end());
    // The first record is filled before the search is shared, so no lock is needed yet. On failure
    // the unique_ptr frees the search and no handle is issued.
    if (!ReportNext(*search, *data))
    {
        t_lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    std::lock_guard<std::mutex> guard(g_findLock);
    g_lastFind += 0x10;
    g_finds.emplace(g_lastFind, std::move(search));
    return reinterpret_cast<HANDLE>(g_lastFind);
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data)
{
    std::lock_guard<std::mutex> guard(g_findLock);
    auto it = g_finds.find(reinterpret_cast<uintptr_t>(find));
    if (it == g_finds.end())
        return Fail(ERROR_INVALID_HANDLE);
    if (!data)
        return Fail(ERROR_INVALID_PARAMETER);
    // Reaching the end does not release the search; the handle stays valid until FindClose.
    if (!ReportNext(*it->second, *data))
        return Fail(ERROR_NO_MORE_FILES);
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    std::lock_guard<std::mutex> guard(g_findLock);
    // Erasing the entry destroys the FindSearch, which closes its folder descriptor.
    if (g_finds.erase(reinterpret_cast<uintptr_t>(find)) == 0)
        return Fail(ERROR_INVALID_HANDLE);
    return TRUE;
}
