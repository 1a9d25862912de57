// The process heap: one EngineHeap over a 4 GiB range, and the process-wide
// out-of-memory flag and fatal handler.
#include "kernel/zp_heap.h"
#include "kernel/zp_heap_engine.h"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace {
// Constant-initialised and never destroyed: operator new may run before any
// of our static constructors, and library code may free after the last of our
// static destructors.
union ProcessHeap
{
    EngineHeap heap;
    constexpr ProcessHeap() : heap(EngineHeap::kMaxArenaBytes) {}
    ~ProcessHeap() {}
};

constinit ProcessHeap s_process;
constinit MemStats s_stats;
constinit std::atomic<int> s_staticUsers{0};
constinit std::atomic<bool> s_outOfMemory{false};
constinit std::atomic<HeapFatalHandler> s_fatalHandler{nullptr};

[[noreturn]] void DefaultFatal(bool outOfMemory)
{
    static const char kOutOfMemory[] = "Out of memory\n";
    static const char kFailure[] = "Heap failure\n";
    // No stdio: it may want memory.
    const ssize_t written = outOfMemory ? write(2, kOutOfMemory, sizeof kOutOfMemory - 1)
                                        : write(2, kFailure, sizeof kFailure - 1);
    (void)written;
    std::abort();
}
} // namespace

void HeapRefused(bool outOfMemory)
{
    if (outOfMemory)
        s_outOfMemory.store(true);
    if (HeapFatalHandler handler = s_fatalHandler.load())
        handler(outOfMemory);
    DefaultFatal(outOfMemory);
}

EngineHeap& GetProcessHeap()
{
    return s_process.heap;
}

MemStats& GetMemStats()
{
    return s_stats;
}

void* MemAlloc(uint32_t size, MemStats& stats)
{
    return s_process.heap.Alloc(size, stats);
}

void* MemAlloc(uint32_t size)
{
    return s_process.heap.Alloc(size, s_stats);
}

void MemFree(void* p, MemStats& stats)
{
    s_process.heap.Free(p, stats);
}

void MemFree(void* p)
{
    s_process.heap.Free(p, s_stats);
}

void* MemRealloc(uint32_t newSize, MemStats& stats, void* old)
{
    return s_process.heap.Realloc(newSize, stats, old);
}

void* MemRealloc(uint32_t newSize, void* old)
{
    return s_process.heap.Realloc(newSize, s_stats, old);
}

uint32_t MemBlockCapacity(const void* p)
{
    return EngineHeap::Capacity(p);
}

bool MemIsLargeBlock(const void* p)
{
    return EngineHeap::IsLarge(p);
}

// The statistics are not zeroed here: they are zero at load time, and blocks
// handed out before the first static user are already counted.
void HeapInit(MemStats&)
{
    s_process.heap.Start();
}

void HeapShutdown(MemStats& stats)
{
    s_process.heap.ReleaseFreeChunks(stats);
}

void EnterStaticUsers()
{
    if (s_staticUsers.fetch_add(1) == 0)
        HeapInit(s_stats);
}

void LeaveStaticUsers()
{
    if (s_staticUsers.fetch_sub(1) == 1)
        HeapShutdown(s_stats);
}

bool HeapOutOfMemory()
{
    return s_outOfMemory.load();
}

void SetHeapFatalHandler(HeapFatalHandler handler)
{
    s_fatalHandler.store(handler);
}
