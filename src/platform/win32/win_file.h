#pragma once
// Files as the engine uses them, over POSIX: the CreateFile constants, an OS
// file that opens regular files only, whole-file reads with a size limit,
// file replacement that never leaves a half-written file, Sleep and the
// program's own path. Paths here are real paths (path_resolver.h turns
// engine names into them).

#include "platform/win32/win_types.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_READ_DATA = 0x1;
constexpr DWORD FILE_WRITE_DATA = 0x2;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
// An open flag: a symbolic link at the path itself is not followed; the open
// fails with ERROR_CANT_RESOLVE_FILENAME instead.
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000u;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD NERR_UseNotFound = 2250;

// One open regular file. A FIFO, device, socket or folder in its place is
// refused at once (never waited on) with a line to the platform notice sink
// (platform_notice.h). Every call sets the
// thread's last error (GetLastError) on failure.
class OsFile;

// What tells one file from another without reading it: the folder entry's
// device and inode, and the size and modification time it has now.
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    bool operator==(const FileIdentity& other) const = default;
};

using FileProducer = bool (*)(OsFile& file, void* user);
bool ReplaceFileContents(const char* realPath, FileProducer produce, void* user, std::string* reason);

class OsFile
{
public:
    OsFile() = default;
    ~OsFile();
    OsFile(OsFile&& other) noexcept;
    OsFile& operator=(OsFile&& other) noexcept;
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;

    // access: GENERIC_READ and/or GENERIC_WRITE (FILE_READ_DATA and
    // FILE_WRITE_DATA count the same); disposition: CREATE_NEW ...
    // TRUNCATE_EXISTING; flags: 0 or FILE_FLAG_OPEN_REPARSE_POINT. Closes
    // what was open first.
    bool Open(const char* realPath, DWORD access, DWORD disposition, DWORD flags = 0);
    // Takes over an open descriptor (a pipe end, a socket, a standard
    // stream) for the same transfers; no check of its kind.
    static OsFile Adopt(int descriptor);
    bool IsOpen() const { return m_fd >= 0; }
    // False when the system reported a failure (a write-back error).
    bool Close();

    // Until count bytes or the end of the file; interrupted and short
    // transfers go on. False on an error, with the bytes done in *done.
    bool Read(void* buffer, size_t count, size_t* done);
    bool Write(const void* buffer, size_t count, size_t* done);
    // The same at an offset, leaving the file's position alone.
    bool ReadAt(uint64_t offset, void* buffer, size_t count, size_t* done);
    bool WriteAt(uint64_t offset, const void* buffer, size_t count, size_t* done);

    // method: FILE_BEGIN, FILE_CURRENT, FILE_END.
    bool Seek(int64_t distance, DWORD method, uint64_t* position);
    bool GetSize(uint64_t& size) const;
    bool GetIdentity(FileIdentity& identity) const;
    // To the disk.
    bool Flush();
    // A second handle of the same open file (its own descriptor, shared
    // position), for a transfer on another thread.
    OsFile Duplicate() const;

private:
    friend bool ReplaceFileContents(const char*, FileProducer, void*, std::string*);
    int m_fd = -1;
};

// Opens the file at realPath for writing, emptied or made new, without
// following a symbolic link at that name: such a link is removed and a new
// file made in its place (what it pointed at stays as it was), which
// *linkRemoved tells. For files the program owns outright, such as its logs.
bool CreateInPlaceOfLink(OsFile& file, const char* realPath, bool* linkRemoved);

// The whole of a regular file, at most maxBytes (more is an error:
// ERROR_FILE_TOO_LARGE). Reads to the end even where the size is not told
// (/proc). On failure bytes is empty, the last error set and *reason (when
// given) holds the system's words.
bool ReadWholeFile(const char* realPath, std::string& bytes, uint64_t maxBytes, std::string* reason = nullptr);

// Puts bytes in place of the file at realPath: written to a new file made
// exclusively (a link at that name is never followed) in the same folder,
// synced, renamed over the target, the folder synced. On any failure the old
// file stays as it was, the new one is removed, the last error is set and
// *reason holds what failed and why.
bool ReplaceFileContents(const char* realPath, const void* bytes, size_t size, std::string* reason = nullptr);
inline bool ReplaceFileContents(const char* realPath, const std::string& bytes, std::string* reason = nullptr)
{
    return ReplaceFileContents(realPath, bytes.data(), bytes.size(), reason);
}
// The same for contents too large to hold whole: the producer writes them
// into the new file (at its start, in order); its false fails the replace
// (it tells its own reason; *reason is then "cannot write ...").

// True when realPath names a regular file (links followed).
bool IsRegularFile(const char* realPath);
// True when realPath itself is a symbolic link.
bool IsSymbolicLink(const char* realPath);
// True when anything is at realPath: a file, a folder, a link (also one that
// leads nowhere; links are not followed).
bool IsNameTaken(const char* realPath);

// The working folder, however long (empty when it cannot be told), and its change.
std::string GetCurrentFolder();
BOOL SetCurrentDirectoryA(const char* realPath);
// True when the standard input is a terminal someone can type at.
bool IsConsoleInput();

// Ignores SIGXFSZ, so that a write past the process's file-size limit fails
// (EFBIG, ERROR_DISK_FULL) and takes the caller's failure path instead of
// ending the process with a file half-written. Programs call it at start.
void TakeFileSizeLimitAsWriteErrors();

// Suspends the calling thread; 0 gives the rest of its time slice away.
void Sleep(DWORD milliseconds);

// The running program's real path, however long; empty when it cannot be told.
std::string GetProgramPath();
// Runs a program file in place of this process, started directly (no shell
// sees the arguments; null-terminated, the program's name first). Returns
// only when it cannot.
void RunInPlace(const char* program, char* const* arguments);
