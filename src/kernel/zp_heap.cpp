// Placeholder until the segregated-fit heap lands: a size header in front of
// each block so that capacity and never-shrink rules already hold.
#include "kernel/zp_heap.h"
#include <cstdlib>
#include <cstring>
#include <cstdio>

namespace {
MemStats s_stats;
bool s_oom = false;
HeapFatalHandler s_fatal = nullptr;
int s_users = 0;
}

MemStats& GetMemStats() { return s_stats; }
void* MemAlloc(uint32_t size, MemStats&)
{
    auto* p = static_cast<unsigned char*>(std::aligned_alloc(16, ((size + 16u + 15u) / 16u) * 16u));
    if (!p) { s_oom = true; if (s_fatal) s_fatal(true); std::abort(); }
    std::memcpy(p, &size, 4);
    return p + 16;
}
void* MemAlloc(uint32_t size) { return MemAlloc(size, s_stats); }
void MemFree(void* p, MemStats&) { if (p) std::free(static_cast<unsigned char*>(p) - 16); }
void MemFree(void* p) { MemFree(p, s_stats); }
uint32_t MemBlockCapacity(const void* p) { uint32_t n; std::memcpy(&n, static_cast<const unsigned char*>(p) - 16, 4); return n; }
bool MemIsLargeBlock(const void*) { return false; }
void* MemRealloc(uint32_t n, MemStats& st, void* old)
{
    if (!old) return MemAlloc(n, st);
    if (n == 0) { MemFree(old, st); return nullptr; }
    if (MemBlockCapacity(old) >= n) return old;
    void* q = MemAlloc(n, st);
    std::memcpy(q, old, MemBlockCapacity(old));
    MemFree(old, st);
    return q;
}
void* MemRealloc(uint32_t n, void* old) { return MemRealloc(n, s_stats, old); }
void HeapInit(MemStats& st) { st = {}; }
void HeapShutdown(MemStats&) {}
void EnterStaticUsers() { if (s_users++ == 0) HeapInit(s_stats); }
void LeaveStaticUsers() { if (--s_users == 0) HeapShutdown(s_stats); }
bool HeapOutOfMemory() { return s_oom; }
void SetHeapFatalHandler(HeapFatalHandler h) { s_fatal = h; }
