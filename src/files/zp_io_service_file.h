#pragma once
// Inside the file service: the file record behind its HANDLEs, the disk
// calls of the Win32-style operations and the service's resource reader.

#include "files/zp_io_service.h"

class ZPFile;
struct ZPExtStats;

// Exactly one of fd, packFile and entryHandle is set in an open record.
struct ZP_IO_FILE
{
    int fd = -1;
    ZPFile* packFile = nullptr;
    ZPExtStats* stats = nullptr;
    int32_t entryHandle = -1;
    int32_t packId = -1;
    const char* sourceKind = nullptr;
    CString name;
};

// Null for INVALID_HANDLE_VALUE and null.
inline ZP_IO_FILE* AsIoFile(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? nullptr : static_cast<ZP_IO_FILE*>(handle);
}

bool ReadFromDisk(int fd, void* buffer, uint32_t count, uint32_t& got);
bool WriteToDisk(int fd, const void* buffer, uint32_t count, uint32_t& put);
DWORD SeekOnDisk(int fd, LONG distance, LONG* high, DWORD method);
DWORD SizeOnDisk(int fd, DWORD* high);

ZPCachedFiles* NewCachedFiles();
void DeleteCachedFiles(ZPCachedFiles* files);
// Closes the files of completed reads (main thread).
void ReapCachedFiles(ZPCachedFiles* files);

// Whole-resource reads of the tokenizer and the texts go through the service
// while it lives.
void InstallServiceReader(ZP_IO_SERVICE* service);
void RemoveServiceReader(ZP_IO_SERVICE* service);
