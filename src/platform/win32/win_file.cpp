/*
 * Wraps POSIX descriptors in Win32-style file calls and adds whole-file reading, file replacement
 * and a few process services. OsFile owns one descriptor, -1 when it has none, and tells failures
 * through SetLastError; Open admits only regular files. Its four transfer methods check with
 * CanTransfer and then loop in TransferAll. ReadWholeFile and ReplaceFileContents build on it. A
 * replacement writes a temporary file beside the target, syncs it, renames it over the target and
 * then syncs the folder; that order keeps either the old or the new contents whole.
 */
#include "platform/win32/win_file.h"

#include "platform/win32/platform_notice.h"
#include "platform/win32/win_files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISDIR(mode))
        return "a folder";
    return "no regular file";
}

void NoticeRefused(const char* path, mode_t mode)
{
    PlatformNotice("'%s' is %s, not a file: not opened", path, KindOf(mode));
}

// Errors of an open that a non-blocking open gives for what is no regular
// file (a FIFO with no reader, a socket, a folder opened for writing).
bool RefusedKind(int error)
{
    return error == ENXIO || error == EISDIR || error == EWOULDBLOCK || error == ENODEV || error == EOPNOTSUPP;
}

// The error comes in as a value because errno may change between the failure and this call.
void SetReason(std::string* reason, const char* step, const std::string& path, int error)
{
    if (!reason)
        return;
    *reason = step;
    *reason += " '";
    *reason += path;
    *reason += "': ";
    *reason += std::strerror(error);
}

// "a/b.ini" gives "a", "/b.ini" gives "/" and "b.ini" gives ".".
std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool SyncRetrying(int fd)
{
    while (fsync(fd) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// errno means something only after a negative result; a write that moved nothing without an error
// is a general failure.
DWORD WriteError(ssize_t result)
{
    return result < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) ? ERROR_DISK_FULL : ERROR_GEN_FAILURE;
}

// Shared by all threads, so two of them replacing the same file get different temporary names.
std::atomic<uint32_t> s_temporaryCounter{0};

// Creates the new file beside the target as "<target>.tmp". O_EXCL with
// O_NOFOLLOW never opens what is already there: a leftover regular file (a
// run that stopped half-way, or another writer) sends it on to a name with
// the process id and a counter; anything else there (a planted link, a
// folder) fails the replace.
int CreateTemporary(const std::string& target, mode_t mode, std::string& temporary)
{
    temporary = target + ".tmp";
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // Any error but an existing name ends the search at once, with errno still that of open
        // for the caller.
        if (fd >= 0 || errno != EEXIST)
            return fd;
        struct stat there;
        // lstat looks at a link itself instead of what it points to.
        if (lstat(temporary.c_str(), &there) != 0 || !S_ISREG(there.st_mode))
        {
            // Set again because lstat may have changed it.
            errno = EEXIST;
            return -1;
        }
        // For "a.ini" in process 42 with the counter at 0 the next name is "a.ini.tmp.42.0".
        temporary = target + ".tmp." + std::to_string(getpid()) + "." + std::to_string(s_temporaryCounter.fetch_add(1));
    }
    errno = EEXIST;
    return -1;
}

} // namespace

// ---- OsFile ----

OsFile::~OsFile()
{
    Close();
}

OsFile::OsFile(OsFile&& other) noexcept : m_fd(other.m_fd)
{
    // Only one object may own the descriptor, or it would be closed twice.
    other.m_fd = -1;
}

OsFile& OsFile::operator=(OsFile&& other) noexcept
{
    // Moving an object onto itself would otherwise close the descriptor it should keep.
    if (this != &other)
    {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool OsFile::Open(const char* realPath, DWORD access, DWORD disposition, DWORD openFlags)
{
    // What was open is closed before anything is checked, so after a failed Open the object holds
    // no file.
    Close();
    if (!realPath || !*realPath)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    bool read = (access & (GENERIC_READ | FILE_READ_DATA)) != 0;
    bool write = (access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0;
    // Access that names neither reading nor writing opens for reading.
    int flags = write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
    // GENERIC_WRITE with CREATE_ALWAYS, for example, ends as O_WRONLY | O_CREAT | O_TRUNC.
    switch (disposition)
    {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return false;
    }
    // O_NOFOLLOW refuses a link only as the last part of the path; links among its folders are
    // still followed.
    if (openFlags & FILE_FLAG_OPEN_REPARSE_POINT)
        flags |= O_NOFOLLOW;
    // Non-blocking, so that a FIFO or device is never waited on; the flag is
    // cleared once the file is known to be a regular one.
    int fd;
    do
        fd = open(realPath, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        // Saved first, since the stat below may overwrite errno.
        int error = errno;
        struct stat info;
        if (RefusedKind(error) && stat(realPath, &info) == 0 && !S_ISREG(info.st_mode))
        {
            NoticeRefused(realPath, info.st_mode);
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        SetLastError(ErrorFromErrno(error, realPath));
        return false;
    }
    struct stat info;
    // Asks the descriptor and not the path, so the answer is about the file really opened even if
    // the name has since changed.
    if (fstat(fd, &info) != 0)
    {
        // The error is taken before close, which may set errno anew.
        SetLastError(ErrorFromErrno(errno, realPath));
        close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode))
    {
        NoticeRefused(realPath, info.st_mode);
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The flags are read first so that only the non-blocking bit is taken away.
    int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
    {
        SetLastError(ErrorFromErrno(errno, realPath));
        close(fd);
        return false;
    }
    // Stored only when everything has passed; each failing path above closes fd itself.
    m_fd = fd;
    return true;
}

// Takes over the descriptor, which the object will close. The kind of file is not checked as in
// Open, and any negative value becomes the one mark for no file.
OsFile OsFile::Adopt(int descriptor)
{
    OsFile file;
    file.m_fd = descriptor < 0 ? -1 : descriptor;
    return file;
}

bool OsFile::Close()
{
    if (m_fd < 0)
        return true;
    // The descriptor is gone after close, whatever it returns: never retried.
    int result = close(m_fd);
    m_fd = -1;
    // An interrupted close counts as done; other errors are told, though the object is empty by
    // then.
    if (result != 0 && errno != EINTR)
    {
        SetLastError(ErrorFromErrno(errno, nullptr));
        return false;
    }
    return true;
}

namespace {

enum class Direction
{
    Read,
    Write,
};

// Whether the handle and buffer can take a transfer; sets the last error when
// not.
bool CanTransfer(int fd, const void* buffer, size_t count, uint64_t offset = 0)
{
    // A null buffer is accepted for zero bytes. The offset must fit the signed type of the system
    // calls.
    if (fd >= 0 && (buffer || !count) && offset <= uint64_t(INT64_MAX))
        return true;
    SetLastError(fd < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return false;
}

// Repeats one system call until count bytes are moved: an interrupted call
// goes on, a short one continues where it stopped, a read ends at the end of
// the file. step(moved) transfers from byte `moved` on.
template <class Step>
bool TransferAll(Direction direction, size_t count, size_t* done, Step step)
{
    size_t moved = 0;
    bool ok = true;
    while (moved < count)
    {
        // If 60 of 100 bytes have been moved, step(60) asks for the remaining 40.
        ssize_t n = step(moved);
        if (n < 0 && errno == EINTR)
            continue;
        // The end of the file is a success, so a caller that needs all its bytes must compare done
        // with count.
        if (n == 0 && direction == Direction::Read)
            break;
        // A write that moves nothing counts as a failure; going on could loop without end.
        if (n <= 0)
        {
            SetLastError(direction == Direction::Read ? ERROR_GEN_FAILURE : WriteError(n));
            ok = false;
            break;
        }
        moved += size_t(n);
    }
    // Told after a failure as well, so the caller knows how much went through before it.
    if (done)
        *done = moved;
    return ok;
}

} // namespace

bool OsFile::Read(void* buffer, size_t count, size_t* done)
{
    // Cleared before the check, so done has a value on the early return too.
    if (done)
        *done = 0;
    if (!CanTransfer(m_fd, buffer, count))
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    return TransferAll(Direction::Read, count, done,
                       [&](size_t at) { return read(m_fd, out + at, count - at); });
}

bool OsFile::Write(const void* buffer, size_t count, size_t* done)
{
    if (done)
        *done = 0;
    if (!CanTransfer(m_fd, buffer, count))
        return false;
    const auto* in = static_cast<const unsigned char*>(buffer);
    return TransferAll(Direction::Write, count, done,
                       [&](size_t at) { return write(m_fd, in + at, count - at); });
}

bool OsFile::ReadAt(uint64_t offset, void* buffer, size_t count, size_t* done)
{
    if (done)
        *done = 0;
    if (!CanTransfer(m_fd, buffer, count, offset))
        return false;
    auto* out = static_cast<unsigned char*>(buffer);
    // pread takes its own offset and leaves the file position alone, so these reads do not disturb
    // Read, Write or Seek.
    return TransferAll(Direction::Read, count, done,
                       [&](size_t at) { return pread(m_fd, out + at, count - at, off_t(offset + at)); });
}

bool OsFile::WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* done)
{
    if (done)
        *done = 0;
    if (!CanTransfer(m_fd, buffer, count, offset))
        return false;
    const auto* in = static_cast<const unsigned char*>(buffer);
    return TransferAll(Direction::Write, count, done,
                       [&](size_t at) { return pwrite(m_fd, in + at, count - at, off_t(offset + at)); });
}

bool OsFile::Seek(int64_t distance, DWORD method, uint64_t* position)
{
    // An unknown method becomes -1 and is refused below before lseek is reached.
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (m_fd < 0 || whence < 0)
    {
        SetLastError(m_fd < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return false;
    }
    off_t result = lseek(m_fd, off_t(distance), whence);
    if (result < 0)
    {
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
        return false;
    }
    if (position)
        *position = uint64_t(result);
    return true;
}

bool OsFile::GetSize(uint64_t& size) const
{
    struct stat info;
    // On failure size is left as it was; ReadWholeFile relies on this by starting from 0.
    if (m_fd < 0 || fstat(m_fd, &info) != 0)
    {
        SetLastError(m_fd < 0 ? ERROR_INVALID_HANDLE : ERROR_GEN_FAILURE);
        return false;
    }
    size = uint64_t(info.st_size);
    return true;
}

// Taken from the descriptor, so it describes the open file even when its name now belongs to
// another one.
bool OsFile::GetIdentity(FileIdentity& identity) const
{
    struct stat info;
    if (m_fd < 0 || fstat(m_fd, &info) != 0)
    {
        SetLastError(m_fd < 0 ? ERROR_INVALID_HANDLE : ERROR_GEN_FAILURE);
        return false;
    }
    identity.device = uint64_t(info.st_dev);
    identity.inode = uint64_t(info.st_ino);
    identity.size = uint64_t(info.st_size);
    identity.modifiedSeconds = int64_t(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = int64_t(info.st_mtim.tv_nsec);
    return true;
}

bool OsFile::Flush()
{
    if (m_fd < 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!SyncRetrying(m_fd))
    {
        SetLastError(ErrorFromErrno(errno, nullptr));
        return false;
    }
    return true;
}

OsFile OsFile::Duplicate() const
{
    OsFile copy;
    if (m_fd < 0)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return copy;
    }
    // The copy has its own lifetime but shares the file position with the original: a Seek on one
    // moves both.
    copy.m_fd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (copy.m_fd < 0)
        SetLastError(ErrorFromErrno(errno, nullptr));
    return copy;
}

bool CreateInPlaceOfLink(OsFile& file, const char* realPath, bool* linkRemoved)
{
    if (linkRemoved)
        *linkRemoved = false;
    if (file.Open(realPath, GENERIC_WRITE, CREATE_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT))
        return true;
    // Only a refused link that really is one leads on to the removal; for any other failure the
    // last error of Open stands.
    if (GetLastError() != ERROR_CANT_RESOLVE_FILENAME || !IsSymbolicLink(realPath))
        return false;
    // Removes the link itself; the file it points to is not touched.
    if (unlink(realPath) != 0)
    {
        SetLastError(ErrorFromErrno(errno, realPath));
        return false;
    }
    if (linkRemoved)
        *linkRemoved = true;
    // A link planted again in between is not followed either.
    return file.Open(realPath, GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT);
}

// ---- whole files ----

bool ReadWholeFile(const char* realPath, std::string& bytes, uint64_t maxBytes, std::string* reason)
{
    bytes.clear();
    OsFile file;
    if (!file.Open(realPath, GENERIC_READ, OPEN_EXISTING))
    {
        if (reason)
            *reason = std::string("cannot open '") + (realPath ? realPath : "") + "'";
        return false;
    }
    uint64_t size = 0;
    // A file known to be too large is refused before any memory is taken for it.
    if (file.GetSize(size) && size > maxBytes)
    {
        SetLastError(ERROR_FILE_TOO_LARGE);
        if (reason)
            *reason = std::string("'") + realPath + "' is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    // The size is a hint only: /proc tells none, and a file may grow.
    size_t used = 0;
    // The spare byte lets the first read show the end: a file of 100 bytes fills 100 of 101, and
    // the loop stops without growing the buffer.
    bytes.resize(size_t(size) + 1);
    for (;;)
    {
        size_t got = 0;
        bool ok = file.Read(&bytes[used], bytes.size() - used, &got);
        used += got;
        if (!ok)
        {
            bytes.clear();
            SetReason(reason, "cannot read", realPath, errno);
            return false;
        }
        // Tested again because the file may hold more than its stated size.
        if (used > maxBytes)
        {
            bytes.clear();
            SetLastError(ERROR_FILE_TOO_LARGE);
            if (reason)
                *reason = std::string("'") + realPath + "' is larger than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        // Read fills the buffer unless the file ends, so a part left empty means that everything
        // has been read.
        if (used < bytes.size())
            break;
        // From a stated size of 0 the buffer grows from 1 to 4098 and then 12292 bytes.
        bytes.resize(bytes.size() * 2 + 4096);
    }
    bytes.resize(used);
    return true;
}

namespace {
struct Bytes
{
    const void* data;
    size_t size;
};

// Fits plain bytes to the producer form, so both overloads share one way of replacing a file.
bool WriteBytes(OsFile& file, void* user)
{
    const auto* bytes = static_cast<const Bytes*>(user);
    return file.Write(bytes->data, bytes->size, nullptr);
}
} // namespace

bool ReplaceFileContents(const char* realPath, const void* bytes, size_t size, std::string* reason)
{
    // Null with size 0 is allowed and makes the file empty.
    if (!bytes && size)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        if (reason)
            *reason = "no contents";
        return false;
    }
    Bytes contents{bytes, size};
    return ReplaceFileContents(realPath, WriteBytes, &contents, reason);
}

bool ReplaceFileContents(const char* realPath, FileProducer produce, void* user, std::string* reason)
{
    if (!realPath || !*realPath || !produce)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        if (reason)
            *reason = "no file name";
        return false;
    }
    std::string target = realPath;
    // The new file keeps the permissions of the one it replaces.
    mode_t mode = 0666;
    struct stat old;
    // stat follows a link, so the permissions come from the file behind it, while the rename below
    // replaces the link itself.
    bool replacesFile = stat(realPath, &old) == 0 && S_ISREG(old.st_mode);
    // open narrows the mode by the process's umask, which is why fchmod sets it once more after
    // the writing.
    if (replacesFile)
        mode = old.st_mode & 07777;

    std::string temporary;
    OsFile file;
    file.m_fd = CreateTemporary(target, mode, temporary);
    if (!file.IsOpen())
    {
        int error = errno;
        SetReason(reason, "cannot create", temporary, error);
        SetLastError(ErrorFromErrno(error, temporary.c_str()));
        return false;
    }
    // Names the first step that failed; while it is null the next step runs.
    const char* step = nullptr;
    // A producer may fail without any system call; errno then stays 0 and the error becomes EIO.
    errno = 0;
    if (!produce(file, user))
        step = "cannot write";
    else if (replacesFile && fchmod(file.m_fd, mode) != 0 && errno != EPERM)
        step = "cannot set the permissions of";
    else if (!SyncRetrying(file.m_fd))
        step = "cannot sync";
    int error = step ? (errno ? errno : EIO) : 0;
    // Taken out of the object so that the result of close can be seen and the destructor does not
    // close it again.
    int fd = file.m_fd;
    file.m_fd = -1;
    if (close(fd) != 0 && !step && errno != EINTR)
    {
        step = "cannot close";
        error = errno;
    }
    // The rename swaps the name in one step, and only after the sync, so the name never leads to
    // contents not yet stored.
    if (!step && rename(temporary.c_str(), target.c_str()) != 0)
    {
        step = "cannot rename";
        error = errno;
    }
    if (step)
    {
        unlink(temporary.c_str());
        SetReason(reason, step, temporary, error);
        SetLastError(ErrorFromErrno(error, temporary.c_str()));
        return false;
    }
    // The rename itself lives in the folder: without this a crash may lose it.
    int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced does not fail the call, as the new file is already
    // in place.
    if (folder >= 0)
    {
        SyncRetrying(folder);
        close(folder);
    }
    return true;
}

// ---- process ----

bool IsRegularFile(const char* realPath)
{
    struct stat info;
    return realPath && stat(realPath, &info) == 0 && S_ISREG(info.st_mode);
}

bool IsSymbolicLink(const char* realPath)
{
    struct stat info;
    return realPath && lstat(realPath, &info) == 0 && S_ISLNK(info.st_mode);
}

// Also true for a link that points nowhere, which stat would report as missing.
bool IsNameTaken(const char* realPath)
{
    struct stat info;
    return realPath && lstat(realPath, &info) == 0;
}

std::string GetCurrentFolder()
{
    std::string path(256, '\0');
    for (;;)
    {
        if (getcwd(path.data(), path.size()))
        {
            path.resize(std::strlen(path.c_str()));
            return path;
        }
        // Only a buffer that is too small is worth another try; it doubles from 256 bytes until it
        // has reached 1 MB.
        if (errno != ERANGE || path.size() >= (size_t(1) << 20))
            return std::string();
        path.resize(path.size() * 2);
    }
}

BOOL SetCurrentDirectoryA(const char* realPath)
{
    if (!realPath || chdir(realPath) != 0)
    {
        SetLastError(realPath ? ErrorFromErrno(errno, realPath) : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

bool IsConsoleInput()
{
    return isatty(STDIN_FILENO) != 0;
}

void TakeFileSizeLimitAsWriteErrors()
{
    // By default this signal ends the process. Ignored, a write past the limit fails with EFBIG,
    // which WriteError turns into ERROR_DISK_FULL.
    signal(SIGXFSZ, SIG_IGN);
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    // 1500 ms become 1 s and 500000000 ns.
    timespec remaining{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // nanosleep stores the time still left, so a signal neither shortens the sleep nor starts it
    // over.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
    {
    }
}

std::string GetProgramPath()
{
    std::string path(256, '\0');
    for (;;)
    {
        ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0)
            return std::string();
        // readlink cuts a long path without an error and adds no terminator, so only a result
        // shorter than the buffer is known to be whole.
        if (size_t(n) < path.size())
        {
            path.resize(size_t(n));
            return path;
        }
        // Cut to fit: try again with room to spare.
        if (path.size() >= (size_t(1) << 20))
            return std::string();
        path.resize(path.size() * 2);
    }
}

// On success execv does not come back, so a return to the caller means that the program was not
// started. The argument list must end with a null pointer.
void RunInPlace(const char* program, char* const* arguments)
{
    if (program && arguments)
        execv(program, arguments);
}
