#pragma once
// The Windows virtual-memory calls the engine heap makes, over mmap: address
// space is reserved inaccessible, committed read-write and decommitted in place,
// and released. VirtualRemap has no Windows counterpart: it grows or shrinks a
// committed region, moving it when the address space after it is taken.

#include "platform/win32/win_types.h"

#include <cstddef>

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_DECOMMIT = 0x00004000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READWRITE = 0x04;

// Null address: a fresh region (MEM_RESERVE alone: inaccessible; with
// MEM_COMMIT: read-write and zero). Given address: MEM_COMMIT makes pages of a
// reserved region read-write. Null on failure.
void* VirtualAlloc(void* address, size_t size, DWORD allocationType, DWORD protect);
// MEM_DECOMMIT drops the pages' contents and makes them inaccessible, keeping
// the range reserved; MEM_RELEASE unmaps the range (unlike Windows, the size
// is needed). FALSE on failure.
BOOL VirtualFree(void* address, size_t size, DWORD freeType);
// A committed region resized to newSize bytes, its contents kept up to the
// smaller size; the address may change. Null on failure (the region is intact).
void* VirtualRemap(void* address, size_t oldSize, size_t newSize);
// The system's page size in bytes.
DWORD GetSystemPageSize();
