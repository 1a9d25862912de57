#pragma once
// A heap of its own over a few chunk slots, so chunk counts are exact, and
// the page rounding its statistics follow.

#include "kernel/zp_heap.h"
#include "kernel/zp_heap_engine.h"

#include <cstdint>
#include <unistd.h>

inline uint64_t PageRound(uint64_t n)
{
    const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}

struct PrivateHeap
{
    explicit PrivateHeap(uint32_t slots, HeapRetention retention = {})
        : heap(uint64_t(slots) * EngineHeap::ChunkBytes(), retention)
    {
    }
    void* Alloc(uint32_t n) { return heap.Alloc(n, stats); }
    void Free(void* p) { heap.Free(p, stats); }
    void* Realloc(uint32_t n, void* p) { return heap.Realloc(n, stats, p); }

    MemStats stats;
    EngineHeap heap;
};
