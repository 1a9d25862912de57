#pragma once
// Inside the file service: the file record behind its HANDLEs, the disk
// calls of the Win32-style operations and the service's resource reader.

#include "files/zp_io_service.h"

class ZPFile;
struct ZPExtStats;

// Exactly one of disk, packFile and entryHandle is set in an open record.
struct ZP_IO_FILE
{
    OsFile disk;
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

bool ReadFromDisk(OsFile& file, void* buffer, uint32_t count, uint32_t& got);
bool WriteToDisk(OsFile& file, const void* buffer, uint32_t count, uint32_t& put);
DWORD SeekOnDisk(OsFile& file, LONG distance, LONG* high, DWORD method);
DWORD SizeOnDisk(const OsFile& file, DWORD* high);

ZPCachedFiles* NewCachedFiles();
void DeleteCachedFiles(ZPCachedFiles* files);
// Closes the files of completed reads (main thread).
void ReapCachedFiles(ZPCachedFiles* files);

// Whole-resource reads of the tokenizer and the texts go through the service
// while it lives.
void InstallServiceReader(ZP_IO_SERVICE* service);
void RemoveServiceReader(ZP_IO_SERVICE* service);
