// The process heap: one EngineHeap over a 4 GiB range with a cache of small
// blocks per thread in front, and the process-wide out-of-memory flag and
// fatal handler.
#include "kernel/zp_heap.h"
#include "kernel/zp_heap_engine.h"
#include "kernel/zp_heap_count.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {
// 64 MiB of free chunks and 32 MiB of freed large regions stay for reuse: a
// scene cleared before the next one loads frees tens of MiB of small blocks,
// which the next load takes again.
constexpr HeapRetention kProcessRetention{1024, 32u << 20};

// Constant-initialised and never destroyed: operator new may run before any
// of our static constructors, and library code may free after the last of our
// static destructors.
union ProcessHeap
{
    EngineHeap heap;
    constexpr ProcessHeap() : heap(EngineHeap::kMaxArenaBytes, kProcessRetention) {}
    ~ProcessHeap() {}
};

constinit ProcessHeap s_process;
constinit MemStats s_stats;
constinit std::atomic<int> s_staticUsers{0};
constinit std::atomic<bool> s_outOfMemory{false};
constinit std::atomic<HeapFatalHandler> s_fatalHandler{nullptr};

[[noreturn]] void DefaultFatal(bool outOfMemory)
{
    // stderr is unbuffered and stdio uses the C runtime's heap, not ours.
    std::fputs(outOfMemory ? "Out of memory\n" : "Heap failure\n", stderr);
    std::abort();
}

// This thread's cache. Plain thread-local data, so that reaching it costs no
// initialisation check; the flusher below returns its blocks when the thread
// ends, after which the thread goes straight to the heap.
struct ThreadFront
{
    HeapCache cache;
    bool armed = false;
    bool closed = false;
    uint64_t allocations = 0;
};
constinit thread_local ThreadFront t_front;

struct CacheFlusher
{
    bool registered = false;
    ~CacheFlusher()
    {
        t_front.closed = true;
        t_front.cache.Flush(s_process.heap, s_stats);
    }
};
thread_local CacheFlusher t_flusher;

// The cache, or null once the thread is ending; the first use registers the
// flusher.
HeapCache* ThreadCache()
{
    if (t_front.armed)
        return t_front.closed ? nullptr : &t_front.cache;
    t_front.armed = true;
    t_flusher.registered = true;
    return &t_front.cache;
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
    ++t_front.allocations;
    if (size <= HeapCache::kMaxRequest)
    {
        if (void* p = t_front.cache.Pop(size))
            return p;
        if (HeapCache* cache = ThreadCache())
            return cache->Alloc(s_process.heap, size, stats);
    }
    return s_process.heap.Alloc(size, stats);
}

void* MemAlloc(uint32_t size)
{
    return MemAlloc(size, s_stats);
}

void MemFree(void* p, MemStats& stats)
{
    if (!p)
        return;
    HeapCache* cache = ThreadCache();
    if (!cache || !cache->Free(s_process.heap, p, stats))
        s_process.heap.Free(p, stats);
}

void MemFree(void* p)
{
    MemFree(p, s_stats);
}

void* MemRealloc(uint32_t newSize, MemStats& stats, void* old)
{
    void* p = s_process.heap.Realloc(newSize, stats, old, ThreadCache());
    if (p && p != old)
        ++t_front.allocations;
    return p;
}

void* MemRealloc(uint32_t newSize, void* old)
{
    return MemRealloc(newSize, s_stats, old);
}

uint64_t MemAllocCountOfThread()
{
    return t_front.allocations;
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
    if (!t_front.closed)
        t_front.cache.Flush(s_process.heap, stats);
    s_process.heap.ReleaseFreeChunks(stats);
}

void EnterStaticUsers()
{
    if (s_staticUsers.fetch_add(1) == 0)
        HeapInit(s_stats);
}

// The last static user leaves as the process ends: the system takes the
// whole range back at once, so the free chunks are not handed back one by one
// (each a call that stops every thread of the process to flush its view).
void LeaveStaticUsers()
{
    if (s_staticUsers.fetch_sub(1) == 1 && !t_front.closed)
        t_front.cache.Flush(s_process.heap, s_stats);
}

bool HeapOutOfMemory()
{
    return s_outOfMemory.load();
}

void SetHeapFatalHandler(HeapFatalHandler handler)
{
    s_fatalHandler.store(handler);
}
