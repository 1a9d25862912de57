// A thread's front of small blocks; see the design note in zp_heap_engine.cpp.
#include "kernel/zp_heap_engine.h"
#include "kernel/zp_heap_raw.h"

#include <array>

namespace {
using namespace zpheap_raw;

constexpr uint32_t Payload(uint32_t cls)
{
    return EngineHeap::kMinPayload + cls * 16;
}

// Blocks a list may hold: about kListBytes, at least 8 and at most 128.
constexpr std::array<uint8_t, HeapCache::kClasses> kLimits = [] {
    std::array<uint8_t, HeapCache::kClasses> limits{};
    for (uint32_t cls = 0; cls < HeapCache::kClasses; ++cls)
    {
        const uint32_t n = HeapCache::kListBytes / (Payload(cls) + 4);
        limits[cls] = static_cast<uint8_t>(n < 8 ? 8 : n > 128 ? 128 : n);
    }
    return limits;
}();
// The last class holds what a request of kMaxRequest rounds to.
static_assert(Payload(HeapCache::kClasses - 1) == 1036 && HeapCache::kMaxRequest == 1024);
} // namespace

uint32_t HeapCache::ListLimit(uint32_t payload)
{
    return kLimits[(payload - EngineHeap::kMinPayload) / 16];
}

ZP_HEAP_RAW void* HeapCache::Pop(uint32_t n)
{
    const uint32_t cls = n <= EngineHeap::kMinPayload ? 0 : (n - EngineHeap::kMinPayload + 15) / 16;
    void* p = m_heads[cls];
    if (!p)
        return nullptr;
    m_heads[cls] = ReadLink(p);
    --m_counts[cls];
    ZP_UNPOISON(p, Payload(cls));
    return p;
}

void* HeapCache::Alloc(EngineHeap& heap, uint32_t n, MemStats& stats)
{
    if (void* p = Pop(n))
        return p;
    const uint32_t cls = n <= EngineHeap::kMinPayload ? 0 : (n - EngineHeap::kMinPayload + 15) / 16;
    return Refill(heap, cls, stats);
}

ZP_HEAP_RAW bool HeapCache::Free(EngineHeap& heap, void* p, MemStats& stats)
{
    const uint32_t tag = ReadTag(static_cast<const unsigned char*>(p) - 2);
    const uint32_t payload = tag & ~1u;
    // A large block's tag is 0.
    if (payload < EngineHeap::kMinPayload || payload > Payload(kClasses - 1))
        return false;
    const uint32_t cls = (payload - EngineHeap::kMinPayload) / 16;
    ZP_FORGET(p, payload);
    ZP_POISON(p, payload);
    WriteLink(p, m_heads[cls]);
    m_heads[cls] = p;
    if (++m_counts[cls] > kLimits[cls])
        Trim(heap, cls, kLimits[cls] / 2, stats);
    return true;
}

ZP_HEAP_RAW void* HeapCache::Refill(EngineHeap& heap, uint32_t cls, MemStats& stats)
{
    void* blocks[64];
    const uint32_t payload = Payload(cls);
    const uint32_t got = heap.AllocBatch(payload, kLimits[cls] / 2, blocks, stats);
    // Pushed from the back, so that pops come in address order.
    for (uint32_t i = got; i-- > 1;)
    {
        ZP_POISON(blocks[i], payload);
        WriteLink(blocks[i], m_heads[cls]);
        m_heads[cls] = blocks[i];
    }
    m_counts[cls] += got - 1;
    ZP_UNPOISON(blocks[0], payload);
    return blocks[0];
}

// Gives all but `keep` blocks of a list back to the heap.
ZP_HEAP_RAW void HeapCache::Trim(EngineHeap& heap, uint32_t cls, uint32_t keep, MemStats& stats)
{
    if (m_counts[cls] <= keep)
        return;
    void* first = m_heads[cls];
    if (keep == 0)
    {
        m_heads[cls] = nullptr;
    }
    else
    {
        void* last = first;
        for (uint32_t i = 1; i < keep; ++i)
            last = ReadLink(last);
        first = ReadLink(last);
        WriteLink(last, nullptr);
    }
    m_counts[cls] = keep;
    heap.FreeList(first, stats);
}

void HeapCache::Flush(EngineHeap& heap, MemStats& stats)
{
    for (uint32_t cls = 0; cls < kClasses; ++cls)
        Trim(heap, cls, 0, stats);
}

uint32_t HeapCache::Held() const
{
    uint32_t held = 0;
    for (uint32_t count : m_counts)
        held += count;
    return held;
}
