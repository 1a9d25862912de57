#pragma once
// The Windows file and folder calls the engine makes, over POSIX. Every name
// goes through the case-insensitive path resolver (path_resolver.h), so the
// engine can keep its "system\user.ini" form.

#include "platform/win32/win_types.h"

#include <cstdint>

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct FILETIME
{
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA
{
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// Windows time (100 ns units since 1601-01-01 UTC) of a POSIX time; times
// that a FILETIME cannot hold give 0.
FILETIME FileTimeFromUnix(int64_t seconds, uint32_t nanoseconds);

struct SYSTEMTIME
{
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// A file time (UTC) as the same form in the local time zone: the zone's
// offset at that instant (localtime_r) is added. Fails for null arguments
// and for a result a FILETIME cannot hold.
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
// The calendar fields of a file time, taken as it stands (no zone applied);
// fails for null arguments and times past the year 30827.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);

// The Windows error code for a failed POSIX call on a real path (the path
// tells a missing file from a missing folder on its way).
DWORD ErrorFromErrno(int posixError, const char* realPath);

// Last error of the calling thread, set by every call below on failure.
DWORD GetLastError();
void SetLastError(DWORD error);

BOOL CreateDirectoryA(const char* path, void* securityAttributes);
BOOL RemoveDirectoryA(const char* path);
DWORD GetFileAttributesA(const char* path);
BOOL DeleteFileA(const char* path);
// Fails when the target exists (a change of case of the same name is allowed);
// a file is copied and its source deleted when the target is on another device.
BOOL MoveFileA(const char* from, const char* to);

// Wildcards '*' and '?' in the last component, matched without regard to case;
// "." and ".." are reported as Windows does. Entries come in byte order.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);
