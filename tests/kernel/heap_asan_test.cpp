// Under AddressSanitizer the heap poisons everything but handed-out payloads.
#include "kernel/zp_heap.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZP_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZP_TEST_ASAN 1
#endif
#endif

#ifdef ZP_TEST_ASAN
#include <gtest/gtest.h>

namespace {
void Touch(void* p, uint32_t at)
{
    // Volatile keeps the compiler from dropping a store that nobody reads.
    static_cast<volatile unsigned char*>(p)[at] = 1;
}
} // namespace

TEST(HeapAsanDeathTest, WriteOnePastABlockIsCaught)
{
    // A request of 100 has capacity 108, so the write must land past the capacity, not past the
    // size asked for.
    for (uint32_t n : {12u, 28u, 100u, 65516u, 70000u})
    {
        void* p = MemAlloc(n);
        const uint32_t end = MemBlockCapacity(p);
        Touch(p, end - 1); // the last payload byte is the caller's
        EXPECT_DEATH(Touch(p, end), "ERROR: AddressSanitizer") << n;
        MemFree(p);
    }
}

TEST(HeapAsanDeathTest, UseAfterFreeIsCaught)
{
    void* p = MemAlloc(40);
    void* neighbour = MemAlloc(40);
    MemFree(p);
    // The heap poisons the freed bytes itself, hence this report and not heap-use-after-free.
    EXPECT_DEATH(Touch(p, 20), "use-after-poison");
    MemFree(neighbour);
}
#endif
