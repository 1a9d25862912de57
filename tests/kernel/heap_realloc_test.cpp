/*
 * Checks on the process heap when a reallocation keeps, moves or frees a block, and that payloads
 * are aligned.
 */
#include "kernel/zp_heap.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

TEST(HeapRealloc, NullAllocatesZeroFreesSmallerKeepsBlock)
{
    void* p = MemRealloc(40, nullptr);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 40);
    EXPECT_EQ(MemRealloc(10, p), p);
    // Shrinking to 10 left the capacity alone, so 40 bytes still fit in place.
    EXPECT_EQ(MemRealloc(40, p), p);
    void* q = MemRealloc(5000, p);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(q)[39], 0x5A);
    EXPECT_EQ(MemRealloc(0, q), nullptr);
}

TEST(HeapRealloc, BlocksAreSixteenByteAligned)
{
    for (uint32_t n : {0u, 1u, 12u, 13u, 100u, 4000u, 70000u})
    {
        void* p = MemAlloc(n);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << n;
        MemFree(p);
    }
}
