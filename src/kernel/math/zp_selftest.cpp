/*
 * Keeps a sorted array of test pointers that the SelfTest constructor fills and the destructor
 * empties. Insertion, removal and lookup share one binary search, LowerBound, and then compare the
 * entry found to tell a match from an insertion point. RunAll walks the same array by index.
 */
#include "kernel/math/zp_selftest.h"

#include <cstring>
#include <functional>

namespace {
struct SelfTestRegistry
{
    SelfTest** items;
    uint32_t count;
    uint32_t capacity;
};

// Plain storage, so the registry needs no constructor of its own during
// static initialisation.
SelfTestRegistry* s_registry = nullptr;

// Index of the first entry not below test.
uint32_t LowerBound(const SelfTestRegistry& r, const SelfTest* test)
{
    uint32_t lo = 0, hi = r.count;
    while (lo < hi)
    {
        uint32_t mid = lo + (hi - lo) / 2;
        // std::less orders pointers to unrelated objects, which the built-in < does not promise.
        if (std::less<const SelfTest*>()(r.items[mid], test))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
} // namespace

// Runs before the derived part exists, so it may store the address but must not call Run.
SelfTest::SelfTest()
{
    Register(this);
}

SelfTest::~SelfTest()
{
    Unregister(this);
}

void SelfTest::Register(SelfTest* test)
{
    if (!test)
        return;
    if (!s_registry)
    {
        s_registry = static_cast<SelfTestRegistry*>(MemAlloc(sizeof(SelfTestRegistry)));
        *s_registry = {nullptr, 0, 0};
    }
    SelfTestRegistry& r = *s_registry;
    uint32_t at = LowerBound(r, test);
    if (at < r.count && r.items[at] == test)
        return;
    if (r.count == r.capacity)
    {
        // Grows 8, 16, 32 and so on; the pointers already stored keep their order.
        r.capacity = r.capacity ? r.capacity * 2 : 8;
        r.items = static_cast<SelfTest**>(MemRealloc(r.capacity * sizeof(SelfTest*), r.items));
    }
    // Opens a gap at the insertion point: with 5 entries and at = 2, entries 2 to 4 move to 3 to
    // 5. The ranges overlap, hence memmove.
    std::memmove(r.items + at + 1, r.items + at, (r.count - at) * sizeof(SelfTest*));
    r.items[at] = test;
    ++r.count;
}

void SelfTest::Unregister(SelfTest* test)
{
    if (!s_registry)
        return;
    SelfTestRegistry& r = *s_registry;
    uint32_t at = LowerBound(r, test);
    if (at == r.count || r.items[at] != test)
        return;
    std::memmove(r.items + at, r.items + at + 1, (r.count - at - 1) * sizeof(SelfTest*));
    // The null pointer marks the registry as absent, so a later Register builds a new one.
    if (--r.count == 0)
    {
        MemFree(r.items);
        MemFree(s_registry);
        s_registry = nullptr;
    }
}

uint32_t SelfTest::RegisteredCount()
{
    return s_registry ? s_registry->count : 0;
}

bool SelfTest::IsRegistered(const SelfTest* test)
{
    if (!s_registry)
        return false;
    uint32_t at = LowerBound(*s_registry, test);
    return at < s_registry->count && s_registry->items[at] == test;
}

uint32_t SelfTest::RunAll()
{
    uint32_t failed = 0;
    // A test may register or unregister others while it runs: index afresh each time.
    for (uint32_t i = 0; s_registry && i < s_registry->count; ++i)
        if (!s_registry->items[i]->Run())
            ++failed;
    return failed;
}
