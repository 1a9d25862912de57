#pragma once
// The engine heap: one process-wide allocator behind MemAlloc/MemFree/MemRealloc
// and (in the programs) the global operator new/delete.
//
// Small blocks (up to ZP_HEAP_MAX_SMALL bytes) come from 64 KiB chunks kept as a
// two-level segregated free list with boundary tags, with a per-thread cache of
// small blocks in front; larger requests get a mapped region of their own.
// Every block is aligned to 16 bytes, so a small block's usable size is always
// 16k + 12 bytes (12, 28, 44, ...).

#include <cstdint>

// The largest request served from a chunk; anything above is a large block.
inline constexpr uint32_t ZP_HEAP_MAX_SMALL = 65516;

struct MemStats
{
    // Bytes currently obtained from the system (chunks and large regions,
    // each rounded to the page size).
    uint32_t systemBytes = 0;
    // Chunks currently committed (wholly free ones kept for reuse included).
    uint32_t chunks = 0;
    // Large blocks currently handed out.
    uint32_t largeBlocks = 0;
    // Bytes of freed large regions kept mapped for reuse (part of systemBytes).
    uint32_t keptLargeBytes = 0;
};

// The one statistics object of the process.
MemStats& GetMemStats();

// Never returns null: a refused system request sets the out-of-memory flag and
// ends the run through the fatal handler.
void* MemAlloc(uint32_t size, MemStats& stats);
void* MemAlloc(uint32_t size);
// Null does nothing.
void MemFree(void* p, MemStats& stats);
void MemFree(void* p);
// Null old pointer allocates; size 0 frees and returns null; a block is never
// shrunk or moved when its capacity already holds the new size, and grows in
// place when it can (with headroom, so its capacity may exceed the request).
void* MemRealloc(uint32_t newSize, MemStats& stats, void* old);
void* MemRealloc(uint32_t newSize, void* old);

// Usable bytes of a block: payload size of a heap block, requested size of a
// large block.
uint32_t MemBlockCapacity(const void* p);
bool MemIsLargeBlock(const void* p);

// Starts the process heap (it also starts by itself on first use).
void HeapInit(MemStats& stats);
// Returns this thread's cached blocks to the heap, and wholly free chunks and
// kept large regions to the system. The heap stays usable: library code may
// still allocate and free after our last static destructor.
void HeapShutdown(MemStats& stats);

// Static-user counter: the first user starts the heap, the last one stops it.
void EnterStaticUsers();
void LeaveStaticUsers();

// Set only when the system refused memory; read by the crash handler.
bool HeapOutOfMemory();

// Called when the system refuses to give or take back memory. The handler must
// not return; the default one prints a line on stderr and aborts.
using HeapFatalHandler = void (*)(bool outOfMemory);
void SetHeapFatalHandler(HeapFatalHandler handler);

namespace zpheap_detail {
struct StaticUser
{
    StaticUser() { EnterStaticUsers(); }
    ~StaticUser() { LeaveStaticUsers(); }
};
// One per translation unit that includes this header: keeps the heap alive
// from before the first static constructor to after the last static destructor.
static StaticUser s_heapStaticUser;
} // namespace zpheap_detail
