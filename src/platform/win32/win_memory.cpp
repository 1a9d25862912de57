/*
 * Maps the reserve, commit, decommit and release steps onto mmap, mprotect, madvise and munmap. No
 * record of regions is kept, so callers must pass page-aligned addresses and the right sizes
 * themselves.
 */
#include "platform/win32/win_memory.h"

#include <sys/mman.h>
#include <unistd.h>

void* VirtualAlloc(void* address, size_t size, DWORD allocationType, DWORD protect)
{
    // Any protection other than PAGE_READWRITE gives no access at all.
    const int prot = protect == PAGE_READWRITE ? PROT_READ | PROT_WRITE : PROT_NONE;
    if (address)
    {
        if (!(allocationType & MEM_COMMIT))
            return address;
        return mprotect(address, size, prot) == 0 ? address : nullptr;
    }
    const bool commit = allocationType & MEM_COMMIT;
    // Reserved-only space costs no commit charge.
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (commit ? 0 : MAP_NORESERVE);
    void* p = mmap(nullptr, size, commit ? prot : PROT_NONE, flags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

BOOL VirtualFree(void* address, size_t size, DWORD freeType)
{
    if (freeType == MEM_RELEASE)
        return munmap(address, size) == 0;
    // MADV_DONTNEED discards the private pages, so they read as zero once committed again;
    // mprotect alone would keep their contents.
    if (freeType == MEM_DECOMMIT)
        return madvise(address, size, MADV_DONTNEED) == 0 && mprotect(address, size, PROT_NONE) == 0;
    return FALSE;
}

void* VirtualRemap(void* address, size_t oldSize, size_t newSize)
{
    void* p = mremap(address, oldSize, newSize, MREMAP_MAYMOVE);
    return p == MAP_FAILED ? nullptr : p;
}

// Asked of the system once, then remembered.
DWORD GetSystemPageSize()
{
    static const DWORD bytes = [] {
        long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<DWORD>(n) : DWORD(4096);
    }();
    return bytes;
}
