#include "kernel/zp_heap.h"
#include "kernel/zp_heap_count.h"
#include "kernel/zp_heap_engine.h"
#include "heap_test_util.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
unsigned char* Bytes(void* p)
{
    return static_cast<unsigned char*>(p);
}

} // namespace

TEST(Heap, SizeClassesOfFreeBlocksAndRequests)
{
    struct Case
    {
        uint32_t payload;
        HeapSizeClass free;
        HeapSizeClass request;
    };
    const Case cases[] = {
        {12, {0, 3}, {0, 3}},
        {124, {0, 31}, {0, 31}},
        {140, {1, 3}, {1, 3}},
        {252, {1, 31}, {1, 31}},
        {268, {2, 1}, {2, 2}},
        {508, {2, 31}, {3, 0}},  // rounding reaches 512: next row
        {524, {3, 0}, {3, 1}},
        {1004, {3, 30}, {3, 31}},
        {1020, {3, 31}, {4, 0}},
        {1036, {4, 0}, {4, 1}},
        {32780, {9, 0}, {9, 1}},
        {64508, {9, 30}, {9, 31}},
        {64524, {9, 31}, {10, 0}}, // no block can serve it: a fresh chunk does
        {65516, {9, 31}, {10, 0}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(EngineHeap::FreeClass(c.payload), c.free) << c.payload;
        EXPECT_EQ(EngineHeap::RequestClass(c.payload), c.request) << c.payload;
    }
}

TEST(Heap, RequestsRoundToSixteenKPlusTwelve)
{
    const uint32_t cases[][2] = {
        {0, 12}, {1, 12}, {12, 12}, {13, 28}, {28, 28}, {29, 44}, {100, 108},
        {64508, 64508}, {64509, 64524}, {65516, 65516},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngineHeap::RoundRequest(c[0]), c[1]) << c[0];
}

TEST(Heap, CapacityOfSmallAndLargeRequests)
{
    struct Case
    {
        uint32_t request;
        uint32_t capacity;
        bool large;
    };
    const Case cases[] = {
        {0, 12, false},     {12, 12, false},       {13, 28, false},
        {4000, 4012, false}, {65516, 65516, false}, {65517, 65517, true},
        {200000, 200000, true},
    };
    for (const Case& c : cases)
    {
        void* p = MemAlloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MemBlockCapacity(p), c.capacity) << c.request;
        EXPECT_EQ(MemIsLargeBlock(p), c.large) << c.request;
        std::memset(p, 0xA5, MemBlockCapacity(p));
        MemFree(p);
    }
}

TEST(Heap, EveryBlockIsSixteenByteAligned)
{
    PrivateHeap h(64);
    void* blocks[2100];
    uint32_t count = 0;
    for (uint32_t n = 0; n <= 2048; ++n)
        blocks[count++] = h.Alloc(n);
    for (uint32_t n : {32768u, 65516u, 65517u, 100000u})
        blocks[count++] = h.Alloc(n);
    for (uint32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % 16, 0u) << i;
        if (!EngineHeap::IsLarge(blocks[i]))
        {
            EXPECT_EQ(EngineHeap::Capacity(blocks[i]) % 16, 12u) << i;
        }
    }
    for (uint32_t i = 0; i < count; ++i)
        h.Free(blocks[i]);
    EXPECT_TRUE(h.heap.Census().consistent);
}

TEST(Heap, LargestChunkRequestVersusFirstLargeRequest)
{
    PrivateHeap h(4);
    void* whole = h.Alloc(65516);
    EXPECT_FALSE(EngineHeap::IsLarge(whole));
    EXPECT_EQ(h.stats.chunks, 1u);
    EXPECT_EQ(h.stats.systemBytes, EngineHeap::ChunkBytes());
    EXPECT_EQ(h.heap.Census().freeBlocks, 0u); // the chunk's one block, unsplit

    // The kept free chunk cannot serve a row-10 request: a fresh chunk does.
    h.Free(whole);
    EXPECT_EQ(h.stats.chunks, 1u);
    void* again = h.Alloc(65516);
    EXPECT_EQ(h.stats.chunks, 2u);
    EXPECT_NE(again, whole);

    void* large = h.Alloc(65517);
    EXPECT_TRUE(EngineHeap::IsLarge(large));
    EXPECT_EQ(h.stats.largeBlocks, 1u);
    EXPECT_EQ(h.stats.systemBytes, 2 * EngineHeap::ChunkBytes() + PageRound(65517 + 32));
    h.Free(large);
    h.Free(again);
    EXPECT_EQ(h.stats.largeBlocks, 0u);
    EXPECT_EQ(h.stats.chunks, 1u);
    EXPECT_EQ(h.stats.systemBytes, EngineHeap::ChunkBytes());
}

TEST(Heap, SplitKeepsTheFrontFreeAndHandsOutTheTail)
{
    PrivateHeap h(2);
    auto* a = Bytes(h.Alloc(100)); // payload 108
    auto* b = Bytes(h.Alloc(100));
    auto* c = Bytes(h.Alloc(20)); // payload 28
    EXPECT_EQ(b, a - 112);
    EXPECT_EQ(c, b - 32);
    HeapCensus census = h.heap.Census();
    EXPECT_EQ(census.freeBlocks, 1u);
    EXPECT_EQ(census.largestFree, 65516u - 112 - 112 - 32);
    EXPECT_EQ(census.usedBlocks, 3u);
}

TEST(Heap, FreeMergesWithBothNeighbours)
{
    PrivateHeap h(2);
    auto* a = Bytes(h.Alloc(100));
    auto* b = Bytes(h.Alloc(100));
    auto* c = Bytes(h.Alloc(100));
    auto* d = Bytes(h.Alloc(100));
    auto* e = Bytes(h.Alloc(100));
    h.Free(b);
    h.Free(d);
    EXPECT_EQ(h.heap.Census().freeBlocks, 3u);
    h.Free(c); // b above it, d below it: one block of 3 x 108 + 8
    HeapCensus census = h.heap.Census();
    EXPECT_TRUE(census.consistent);
    EXPECT_EQ(census.freeBlocks, 2u);
    // The merged block (payload 332, filed under (2, 9)) serves a 300-byte
    // request: its front 28 bytes stay free, the tail ends where b ended.
    auto* p = Bytes(h.Alloc(300));
    EXPECT_EQ(p + 300, b + 108);
    EXPECT_EQ(p, d + 32);
    h.Free(p);
    h.Free(a);
    h.Free(e);
    census = h.heap.Census();
    EXPECT_EQ(census.freeBlocks, 1u);
    EXPECT_EQ(census.largestFree, EngineHeap::kChunkPayload);
}

TEST(Heap, NoMergeAcrossChunkGuards)
{
    // Two chunks in neighbouring slots, each filled by a low block of 124 bytes
    // (against its front guard) and a high one of 65 388 (against its end guard).
    PrivateHeap h(2);
    void* high0 = h.Alloc(65388);
    void* low0 = h.Alloc(124);
    void* high1 = h.Alloc(65388);
    void* low1 = h.Alloc(124);
    ASSERT_EQ(h.stats.chunks, 2u);
    ASSERT_EQ(h.heap.Census().freeBlocks, 0u);

    h.Free(low1); // its lower neighbour is chunk 1's front guard
    h.Free(high0); // its upper neighbour is chunk 0's end guard
    HeapCensus census = h.heap.Census();
    EXPECT_TRUE(census.consistent);
    EXPECT_EQ(census.freeBlocks, 2u);
    EXPECT_EQ(census.largestFree, 65388u);
    EXPECT_EQ(census.freeBytes, 65388u + 124u);
    h.Free(low0);
    h.Free(high1);
    EXPECT_EQ(h.stats.chunks, 1u);
    EXPECT_EQ(h.heap.Census().freeBlocks, 1u);
}

TEST(Heap, OneWholeFreeChunkIsKept)
{
    PrivateHeap h(4);
    const uint32_t chunk = EngineHeap::ChunkBytes();
    void* x = h.Alloc(40000);
    void* y = h.Alloc(40000); // the rest of x's chunk is too small
    ASSERT_EQ(h.stats.chunks, 2u);
    h.Free(x); // no other free block of 32 KiB or more: kept
    EXPECT_EQ(h.stats.chunks, 2u);
    EXPECT_EQ(h.stats.systemBytes, 2 * chunk);
    h.Free(y); // x's chunk is in reserve: y's goes back
    EXPECT_EQ(h.stats.chunks, 1u);
    EXPECT_EQ(h.stats.systemBytes, chunk);

    // Around a chunk boundary the reserve is reused, not returned and retaken.
    for (int i = 0; i < 3; ++i)
    {
        void* z = h.Alloc(40000);
        EXPECT_EQ(h.stats.chunks, 1u);
        h.Free(z);
    }
    EXPECT_TRUE(h.heap.Census().consistent);

    h.heap.ReleaseFreeChunks(h.stats);
    EXPECT_EQ(h.stats.chunks, 0u);
    EXPECT_EQ(h.stats.systemBytes, 0u);
    // Still usable, and a released slot is taken again.
    void* w = h.Alloc(1000);
    EXPECT_EQ(h.stats.chunks, 1u);
    h.Free(w);
    EXPECT_EQ(h.heap.Census().chunks, 1u);
}

TEST(Heap, AFreeBlockOfThirtyTwoKiBIsNoReserve)
{
    PrivateHeap h(4);
    void* a = h.Alloc(20000); // chunk A keeps a free front of 45 500 bytes
    void* b = h.Alloc(65516); // chunk B, whole
    ASSERT_EQ(h.stats.chunks, 2u);
    h.Free(b); // the only whole free chunk: kept despite A's front
    EXPECT_EQ(h.stats.chunks, 2u);
    void* c = h.Alloc(65516); // row 10: chunk C
    ASSERT_EQ(h.stats.chunks, 3u);
    h.Free(c); // B is in reserve: C goes back
    EXPECT_EQ(h.stats.chunks, 2u);
    h.Free(a);
    EXPECT_EQ(h.stats.chunks, 1u);
    EXPECT_TRUE(h.heap.Census().consistent);
}

TEST(Heap, GrowingABufferDoesNotCycleChunks)
{
    // Up to the largest request that a free block can serve (row 9).
    PrivateHeap h(8);
    void* buffer = nullptr;
    for (uint32_t size = 64; size <= 64508; size += 64)
    {
        buffer = h.Realloc(size, buffer);
        static_cast<unsigned char*>(buffer)[size - 1] = 1;
    }
    h.Free(buffer);
    const HeapCensus census = h.heap.Census();
    EXPECT_LE(census.commits, 3u);
    EXPECT_EQ(census.releases + 1, census.commits);
    EXPECT_EQ(h.stats.chunks, 1u);
}

TEST(Heap, ReallocKeepsOrMovesBlocks)
{
    struct Case
    {
        uint32_t from;
        uint32_t to;
        bool same;
    };
    const Case cases[] = {
        {40, 10, true},        {40, 44, true},          {40, 45, false},
        {0, 12, true},         {12, 13, false},         {100, 70000, false},
        {70000, 100, true},    {70000, 70000, true},    {70000, 70001, true}, // within its pages
        {65516, 65517, false}, {65517, 65516, true},
    };
    PrivateHeap h(8);
    for (const Case& c : cases)
    {
        auto* p = Bytes(h.Alloc(c.from));
        const uint32_t kept = EngineHeap::Capacity(p);
        for (uint32_t i = 0; i < kept; ++i)
            p[i] = static_cast<unsigned char>(i * 7 + 1);
        auto* q = Bytes(h.Realloc(c.to, p));
        EXPECT_EQ(q == p, c.same) << c.from << " -> " << c.to;
        EXPECT_GE(EngineHeap::Capacity(q), c.to);
        uint32_t differ = 0;
        for (uint32_t i = 0; i < kept; ++i)
            differ += q[i] != static_cast<unsigned char>(i * 7 + 1);
        EXPECT_EQ(differ, 0u) << c.from << " -> " << c.to;
        h.Free(q);
    }
    EXPECT_EQ(h.stats.largeBlocks, 0u);
    EXPECT_EQ(h.stats.chunks, 1u);
}

TEST(Heap, ReallocOfNullAllocatesAndToZeroFrees)
{
    PrivateHeap h(2);
    void* p = h.Realloc(50, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(EngineHeap::Capacity(p), 60u);
    EXPECT_EQ(h.heap.Census().usedBlocks, 1u);
    EXPECT_EQ(h.Realloc(0, p), nullptr);
    EXPECT_EQ(h.heap.Census().usedBlocks, 0u);

    void* large = h.Realloc(80000, nullptr);
    EXPECT_EQ(h.stats.largeBlocks, 1u);
    EXPECT_EQ(h.Realloc(0, large), nullptr);
    EXPECT_EQ(h.stats.largeBlocks, 0u);
}

TEST(Heap, FreeingNullDoesNothing)
{
    PrivateHeap h(2);
    void* p = h.Alloc(64);
    const MemStats before = h.stats;
    h.Free(nullptr);
    MemFree(nullptr);
    MemFree(nullptr, h.stats);
    EXPECT_EQ(h.stats.systemBytes, before.systemBytes);
    EXPECT_EQ(h.heap.Census().usedBlocks, 1u);
    h.Free(p);
}

TEST(Heap, ProcessHeapStaysUsableAfterShutdown)
{
    void* kept = MemAlloc(300);
    std::memset(kept, 0x11, 300);
    HeapShutdown(GetMemStats());
    void* p = MemAlloc(5000);
    std::memset(p, 0x22, 5000);
    EXPECT_EQ(Bytes(kept)[299], 0x11);
    MemFree(p);
    MemFree(kept);
}

namespace {
void ReportAndExit(bool outOfMemory)
{
    std::fprintf(stderr, "refused oom=%d flag=%d\n", outOfMemory ? 1 : 0, HeapOutOfMemory() ? 1 : 0);
    std::_Exit(3);
}

void FillOneSlotHeap()
{
    PrivateHeap h(1);
    h.Alloc(40000);
    h.Alloc(40000); // needs a second chunk: the range is full
}
} // namespace

TEST(HeapDeathTest, FullRangeIsOutOfMemory)
{
    EXPECT_FALSE(HeapOutOfMemory());
    EXPECT_DEATH(FillOneSlotHeap(), "Out of memory");
    EXPECT_EXIT(
        {
            SetHeapFatalHandler(ReportAndExit);
            FillOneSlotHeap();
        },
        ::testing::ExitedWithCode(3), "refused oom=1 flag=1");
}

TEST(HeapDeathTest, RequestWhoseRegionOverflowsIsRefused)
{
    EXPECT_EXIT(
        {
            SetHeapFatalHandler(ReportAndExit);
            MemAlloc(UINT32_MAX - 31);
        },
        ::testing::ExitedWithCode(3), "refused oom=1 flag=1");
}

TEST(Heap, TheThreadCountsEveryBlockItIsHandedButNotAnInPlaceGrowth)
{
    const uint64_t start = MemAllocCountOfThread();
    void* small = MemAlloc(40);
    void* large = MemAlloc(ZP_HEAP_MAX_SMALL + 100);
    EXPECT_EQ(MemAllocCountOfThread(), start + 2);
    MemFree(large);
    EXPECT_EQ(MemAllocCountOfThread(), start + 2);
    // Within the block's capacity the block stays: no new block.
    void* same = MemRealloc(MemBlockCapacity(small), small);
    ASSERT_EQ(same, small);
    EXPECT_EQ(MemAllocCountOfThread(), start + 2);
    // A null block is a fresh allocation.
    void* fresh = MemRealloc(24, nullptr);
    EXPECT_EQ(MemAllocCountOfThread(), start + 3);
    MemFree(fresh);
    MemFree(same);
    EXPECT_EQ(MemAllocCountOfThread(), start + 3);
}
