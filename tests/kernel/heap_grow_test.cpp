// Growing blocks in place, keeping free memory up to a bound, the thread
// cache, and the statistics that follow all of it.
#include "kernel/zp_heap.h"
#include "kernel/zp_heap_engine.h"
#include "heap_test_util.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {
unsigned char Pattern(uint32_t i, uint32_t seed)
{
    return static_cast<unsigned char>(i * 13u + seed + (i >> 9));
}

void Fill(void* p, uint32_t from, uint32_t to, uint32_t seed)
{
    for (uint32_t i = from; i < to; ++i)
        static_cast<unsigned char*>(p)[i] = Pattern(i, seed);
}

uint32_t Damaged(const void* p, uint32_t count, uint32_t seed)
{
    uint32_t bad = 0;
    for (uint32_t i = 0; i < count; ++i)
        bad += static_cast<const unsigned char*>(p)[i] != Pattern(i, seed);
    return bad;
}

} // namespace

TEST(HeapGrowth, SmallBlockGrowsInPlaceOnlyIntoFreeSpaceAfterIt)
{
    struct Case
    {
        uint32_t size;
        uint32_t after;    // size of the block allocated right after it
        bool freeAfter;    // ... and freed again
        uint32_t grow;     // the Realloc request
        bool same;
    };
    const Case cases[] = {
        {100, 100, true, 200, true},
        {100, 100, true, 220, true},    // exactly the two blocks and a tag
        {100, 100, true, 221, false},   // one byte more than that
        {100, 100, false, 120, false},  // the block after is in use
        {100, 40000, true, 30000, true},
        {3000, 60000, true, 62000, true},
        {40, 0, false, 45, false},      // the end guard follows
    };
    for (const Case& c : cases)
    {
        PrivateHeap h(4);
        // Blocks are cut from the tail of free space, so the one allocated
        // later sits before the earlier one: allocate the follower first.
        void* follower = c.after ? h.Alloc(c.after) : nullptr;
        void* p = h.Alloc(c.size);
        const uint32_t capacity = EngineHeap::Capacity(p);
        Fill(p, 0, capacity, c.size);
        if (c.freeAfter)
            h.Free(follower);
        void* q = h.Realloc(c.grow, p);
        EXPECT_EQ(q == p, c.same) << c.size << " -> " << c.grow;
        EXPECT_GE(EngineHeap::Capacity(q), c.grow);
        EXPECT_EQ(EngineHeap::Capacity(q) % 16, 12u);
        EXPECT_EQ(Damaged(q, capacity, c.size), 0u) << c.size << " -> " << c.grow;
        const HeapCensus census = h.heap.Census();
        EXPECT_TRUE(census.consistent);
        EXPECT_EQ(census.usedBlocks, c.freeAfter || !c.after ? 1u : 2u);
        h.Free(q);
        if (!c.freeAfter)
            h.Free(follower);
        EXPECT_EQ(h.heap.Census().usedBlocks, 0u);
    }
}

TEST(HeapGrowth, LargeBlockGrowsWithinItsPagesThenByRemapping)
{
    PrivateHeap h(2);
    auto* p = static_cast<unsigned char*>(h.Alloc(70000));
    Fill(p, 0, 70000, 3);
    EXPECT_EQ(h.Realloc(70001, p), p);
    EXPECT_EQ(EngineHeap::Capacity(p), 70001u);
    EXPECT_EQ(h.stats.systemBytes, PageRound(70032));
    p[70000] = Pattern(70000, 3);

    void* q = h.Realloc(1u << 20, p);
    EXPECT_EQ(EngineHeap::Capacity(q), 1u << 20);
    EXPECT_EQ(Damaged(q, 70001, 3), 0u);
    Fill(q, 0, 1u << 20, 4);
    EXPECT_EQ(h.stats.largeBlocks, 1u);
    EXPECT_GE(h.stats.systemBytes, PageRound((1u << 20) + 32));
    h.Free(q);
    EXPECT_EQ(h.stats.largeBlocks, 0u);
    EXPECT_EQ(h.stats.systemBytes, 0u);
}

TEST(HeapGrowth, BufferGrownInSmallStepsMovesOnlyAFewTimes)
{
    PrivateHeap h(8);
    unsigned char* buffer = nullptr;
    uint32_t moves = 0;
    for (uint32_t size = 64; size <= (256u << 10); size += 64)
    {
        auto* grown = static_cast<unsigned char*>(h.Realloc(size, buffer));
        moves += buffer && grown != buffer;
        buffer = grown;
        Fill(buffer, size - 64, size, 9);
    }
    // Each step would move without growth in place and headroom: 4096 moves.
    EXPECT_LE(moves, 12u);
    EXPECT_EQ(Damaged(buffer, 256u << 10, 9), 0u);
    h.Free(buffer);
    EXPECT_EQ(h.stats.largeBlocks, 0u);
    EXPECT_TRUE(h.heap.Census().consistent);
}

TEST(HeapRetentionBound, WholeFreeChunksBeyondTheBoundAreReturned)
{
    for (uint32_t bound : {0u, 1u, 3u, 6u, 10u})
    {
        PrivateHeap h(8, HeapRetention{bound, 0});
        void* blocks[6];
        // 40 000 bytes: one block per chunk.
        for (void*& b : blocks)
            b = h.Alloc(40000);
        ASSERT_EQ(h.stats.chunks, 6u);
        for (void* b : blocks)
            h.Free(b);
        const uint32_t kept = std::min(bound, 6u);
        EXPECT_EQ(h.stats.chunks, kept) << bound;
        EXPECT_EQ(h.stats.systemBytes, kept * EngineHeap::ChunkBytes()) << bound;
        const HeapCensus census = h.heap.Census();
        EXPECT_EQ(census.releases, 6u - kept) << bound;
        EXPECT_EQ(census.freeBlocks, kept) << bound;

        // Kept chunks serve the next round without new commits.
        for (void*& b : blocks)
            b = h.Alloc(40000);
        EXPECT_EQ(h.heap.Census().commits, 6u + (6u - kept)) << bound;
        for (void* b : blocks)
            h.Free(b);
        h.heap.ReleaseFreeChunks(h.stats);
        EXPECT_EQ(h.stats.chunks, 0u);
        EXPECT_EQ(h.stats.systemBytes, 0u);
    }
}

TEST(HeapRetentionBound, FreedLargeRegionsAreKeptUpToTheBoundAndReused)
{
    const uint64_t region = PageRound(300000 + 32);
    PrivateHeap h(2, HeapRetention{1, uint32_t(2 * region)});
    void* a = h.Alloc(300000);
    void* b = h.Alloc(300000);
    void* c = h.Alloc(300000);
    h.Free(a);
    h.Free(b);
    EXPECT_EQ(h.stats.largeBlocks, 1u);
    EXPECT_EQ(h.stats.keptLargeBytes, 2 * region);
    EXPECT_EQ(h.stats.systemBytes, 3 * region);
    // A third kept region would pass the bound: the oldest goes back.
    h.Free(c);
    EXPECT_EQ(h.stats.keptLargeBytes, 2 * region);
    EXPECT_EQ(h.stats.systemBytes, 2 * region);
    EXPECT_EQ(h.heap.Census().keptRegions, 2u);

    // A request of a quarter of a kept region or more reuses it; a smaller
    // one, or one above the bound, maps its own.
    void* reused = h.Alloc(200000);
    EXPECT_EQ(h.stats.systemBytes, 2 * region);
    EXPECT_EQ(h.stats.keptLargeBytes, region);
    void* small = h.Alloc(70000);
    EXPECT_EQ(h.stats.systemBytes, 2 * region + PageRound(70032));
    void* huge = h.Alloc(4u << 20);
    h.Free(huge);
    EXPECT_EQ(h.stats.systemBytes, 2 * region + PageRound(70032));
    h.Free(reused);
    h.Free(small);
    EXPECT_EQ(h.stats.largeBlocks, 0u);
    h.heap.ReleaseFreeChunks(h.stats);
    EXPECT_EQ(h.stats.keptLargeBytes, 0u);
    EXPECT_EQ(h.stats.systemBytes, 0u);
    EXPECT_EQ(h.heap.Census().keptRegions, 0u);
}

// A buffer grown anew after an earlier one was freed, as an array rebuilt
// every pass is: crossing out of its chunk it takes the front of the kept
// region and grows on into the rest, so no new pages are mapped while the old
// region holds it; freed, it is one kept region with that rest again.
TEST(HeapRetentionBound, GrowingBlockReusesTheKeptRegionOfTheLastOne)
{
    struct Case
    {
        uint32_t grownTo;
        const char* what;
    };
    const Case cases[] = {
        {70000, "just out of its chunk"},
        {700000, "to a third of the kept region"},
        {2u << 20, "as far as the last one"},
        {3u << 20, "past the kept region"},
    };
    for (const Case& c : cases)
    {
        PrivateHeap h(8, HeapRetention{1, 8u << 20});
        struct Grown
        {
            unsigned char* p = nullptr;
            // Where it first became a large block, and moves since.
            unsigned char* large = nullptr;
            uint32_t moves = 0;
        };
        auto grow = [&](uint32_t to, uint32_t seed) {
            Grown g;
            uint32_t size = 0;
            while (size < to)
            {
                const uint32_t n = std::min(to, size + size / 4 + 1000);
                const bool wasLarge = g.p && EngineHeap::IsLarge(g.p);
                auto* q = static_cast<unsigned char*>(h.Realloc(n, g.p));
                g.moves += wasLarge && q != g.p;
                if (!g.large && EngineHeap::IsLarge(q))
                    g.large = q;
                if (q != g.p)
                {
                    EXPECT_EQ(Damaged(q, size, seed), 0u) << c.what << " at " << n;
                }
                Fill(q, size, n, seed);
                g.p = q;
                size = n;
            }
            return g;
        };
        unsigned char* first = grow(2u << 20, 1).p;
        EXPECT_EQ(Damaged(first, 2u << 20, 1), 0u);
        h.Free(first);
        const HeapCensus kept = h.heap.Census();
        ASSERT_EQ(kept.keptRegions, 1u);
        const uint32_t regionBytes = h.stats.keptLargeBytes;
        const uint32_t systemBytes = h.stats.systemBytes;

        const Grown second = grow(c.grownTo, 2);
        unsigned char* p = second.p;
        EXPECT_EQ(second.large, first) << c.what << ": the kept region's front";
        EXPECT_EQ(Damaged(p, c.grownTo, 2), 0u) << c.what;
        const HeapCensus census = h.heap.Census();
        EXPECT_TRUE(census.consistent) << c.what;
        EXPECT_EQ(census.keptRegionBytes, h.stats.keptLargeBytes) << c.what;
        if (PageRound(uint64_t(c.grownTo) + 32) <= regionBytes)
        {
            EXPECT_EQ(p, first) << c.what;
            EXPECT_EQ(second.moves, 0u) << c.what;
            EXPECT_EQ(h.stats.systemBytes, systemBytes) << c.what << ": nothing mapped";
            EXPECT_EQ(census.keptRegions, h.stats.keptLargeBytes ? 1u : 0u) << c.what;
        }
        else
        {
            EXPECT_EQ(h.stats.keptLargeBytes, 0u) << c.what << ": all of the region taken before remapping";
            EXPECT_GT(h.stats.systemBytes, systemBytes) << c.what;
        }
        h.Free(p);
        // The front and the rest are one region again.
        EXPECT_EQ(h.heap.Census().keptRegions, 1u) << c.what;
        EXPECT_GE(h.stats.keptLargeBytes, regionBytes) << c.what;
        EXPECT_EQ(h.stats.largeBlocks, 0u) << c.what;
        EXPECT_EQ(h.stats.systemBytes, h.stats.chunks * EngineHeap::ChunkBytes() + h.stats.keptLargeBytes) << c.what;
        h.heap.ReleaseFreeChunks(h.stats);
        EXPECT_EQ(h.stats.systemBytes, 0u) << c.what;
    }
}

// Regions mapped on their own are kept apart even where the system placed
// them side by side: a block grown across two of them could not be remapped
// as one, and the heap would refuse the next growth.
TEST(HeapRetentionBound, RegionsOfSeparateMappingsAreNeverJoined)
{
    PrivateHeap h(8, HeapRetention{1, 8u << 20});
    void* a = h.Alloc(300000);
    void* b = h.Alloc(300000);
    // The lower region is filed first, so that of the two (as large as each
    // other) it is the one grown into: its end may touch the other.
    if (b < a)
        std::swap(a, b);
    h.Free(a);
    h.Free(b);
    EXPECT_EQ(h.heap.Census().keptRegions, 2u);

    unsigned char* p = nullptr;
    uint32_t size = 0;
    for (uint32_t n = 20000; n <= (1u << 20); n += 20000)
    {
        p = static_cast<unsigned char*>(h.Realloc(n, p));
        Fill(p, size, n, 7);
        size = n;
    }
    EXPECT_EQ(Damaged(p, size, 7), 0u);
    const HeapCensus census = h.heap.Census();
    EXPECT_TRUE(census.consistent);
    EXPECT_EQ(census.keptRegions, 1u) << "one region grown into, the other kept whole";
    EXPECT_EQ(h.stats.keptLargeBytes, PageRound(300000 + 32));
    h.Free(p);
    h.heap.ReleaseFreeChunks(h.stats);
    EXPECT_EQ(h.stats.systemBytes, 0u);
}

TEST(HeapCacheFront, FreedBlocksServeTheNextRequestsAndListsStayBounded)
{
    PrivateHeap h(8);
    HeapCache cache;
    void* p = cache.Alloc(h.heap, 100, h.stats);
    EXPECT_EQ(EngineHeap::Capacity(p), 108u);
    // A refill takes a batch in one go: the rest waits in the cache.
    EXPECT_EQ(cache.Held(), HeapCache::ListLimit(108) / 2 - 1);
    EXPECT_TRUE(cache.Free(h.heap, p, h.stats));
    EXPECT_EQ(cache.Alloc(h.heap, 97, h.stats), p);
    cache.Free(h.heap, p, h.stats);

    // Blocks beyond a list's limit go back to the heap.
    std::vector<void*> blocks;
    for (int i = 0; i < 200; ++i)
        blocks.push_back(cache.Alloc(h.heap, 40, h.stats));
    for (void* b : blocks)
        EXPECT_TRUE(cache.Free(h.heap, b, h.stats));
    EXPECT_LE(cache.Held(), HeapCache::ListLimit(44) + HeapCache::ListLimit(108));
    EXPECT_EQ(h.heap.Census().usedBlocks, cache.Held());

    // Large blocks and blocks above the largest class are not cached.
    void* big = h.Alloc(2000);
    void* large = h.Alloc(100000);
    EXPECT_FALSE(cache.Free(h.heap, big, h.stats));
    EXPECT_FALSE(cache.Free(h.heap, large, h.stats));
    h.Free(big);
    h.Free(large);

    cache.Flush(h.heap, h.stats);
    EXPECT_EQ(cache.Held(), 0u);
    const HeapCensus census = h.heap.Census();
    EXPECT_TRUE(census.consistent);
    EXPECT_EQ(census.usedBlocks, 0u);
    EXPECT_EQ(h.stats.chunks, 1u);
}

TEST(HeapStatistics, MatchWhatTheHeapHoldsAfterMixedWork)
{
    PrivateHeap h(64, HeapRetention{4, 1u << 20});
    HeapCache cache;
    std::mt19937 rng(5);
    struct Block
    {
        void* p;
        uint32_t size;
    };
    std::vector<Block> live;
    auto check = [&](const char* when) {
        const HeapCensus census = h.heap.Census();
        ASSERT_TRUE(census.consistent) << when;
        EXPECT_EQ(census.chunks, h.stats.chunks) << when;
        EXPECT_EQ(census.keptRegionBytes, h.stats.keptLargeBytes) << when;
        uint32_t small = 0;
        uint32_t large = 0;
        uint64_t largeBytes = 0;
        for (const Block& b : live)
        {
            if (EngineHeap::IsLarge(b.p))
            {
                ++large;
                largeBytes += PageRound(uint64_t(EngineHeap::Capacity(b.p)) + 32);
            }
            else
                ++small;
        }
        EXPECT_EQ(census.usedBlocks, small + cache.Held()) << when;
        EXPECT_EQ(h.stats.largeBlocks, large) << when;
        // Large blocks may hold headroom from growing, never less than their
        // capacity.
        const uint64_t mapped = uint64_t(h.stats.systemBytes) - uint64_t(h.stats.chunks) * EngineHeap::ChunkBytes()
                              - h.stats.keptLargeBytes;
        EXPECT_GE(mapped, largeBytes) << when;
        EXPECT_LE(mapped, largeBytes * 2) << when;
    };
    for (uint32_t step = 0; step < 20000; ++step)
    {
        const uint32_t op = rng() % 10;
        const uint32_t n = rng() % 50 == 0 ? 65517 + rng() % 200000 : 1 + rng() % (rng() % 4 == 0 ? 8000 : 512);
        if (live.empty() || (op < 5 && live.size() < 500))
        {
            void* p = n <= HeapCache::kMaxRequest ? cache.Alloc(h.heap, n, h.stats) : h.heap.Alloc(n, h.stats);
            live.push_back({p, n});
        }
        else if (op < 8)
        {
            const size_t i = rng() % live.size();
            if (!cache.Free(h.heap, live[i].p, h.stats))
                h.heap.Free(live[i].p, h.stats);
            live[i] = live.back();
            live.pop_back();
        }
        else
        {
            Block& b = live[rng() % live.size()];
            b.p = h.heap.Realloc(n, h.stats, b.p, &cache);
            b.size = std::max(b.size, n);
        }
        if (step % 1000 == 0)
            check("during");
    }
    check("at the end");
    for (const Block& b : live)
    {
        if (!cache.Free(h.heap, b.p, h.stats))
            h.heap.Free(b.p, h.stats);
    }
    live.clear();
    cache.Flush(h.heap, h.stats);
    check("all freed");
    EXPECT_LE(h.stats.chunks, 4u);
    EXPECT_EQ(h.stats.largeBlocks, 0u);
    EXPECT_LE(h.stats.keptLargeBytes, 1u << 20);
    h.heap.ReleaseFreeChunks(h.stats);
    EXPECT_EQ(h.stats.systemBytes, 0u);
    EXPECT_EQ(h.stats.chunks, 0u);
}

// Four threads allocate, grow and free blocks of the process heap, and pass
// some blocks to each other, checking every byte they wrote.
TEST(HeapThreads, FourThreadsGrowAndPassBlocksWithContentsIntact)
{
    struct Shared
    {
        void* p;
        uint32_t size;
        uint32_t seed;
    };
    constexpr uint32_t kMailboxes = 32;
    std::atomic<Shared*> mailboxes[kMailboxes] = {};
    std::atomic<uint32_t> damaged{0};
    auto work = [&](uint32_t seed) {
        std::mt19937 rng(seed);
        struct Mine
        {
            void* p = nullptr;
            uint32_t size = 0;
            uint32_t seed = 0;
        };
        Mine blocks[48];
        uint32_t bad = 0;
        for (uint32_t step = 0; step < 30000; ++step)
        {
            Mine& b = blocks[rng() % 48];
            const uint32_t op = rng() % 8;
            if (b.p && op < 3)
            {
                // Grow by a step, sometimes across into a large block.
                const uint32_t n = b.size + (rng() % 16 == 0 ? 70000 : 1 + rng() % 300);
                b.p = MemRealloc(n, b.p);
                bad += Damaged(b.p, b.size, b.seed);
                Fill(b.p, b.size, n, b.seed);
                b.size = n;
            }
            else if (b.p && op == 3)
            {
                // Hand the block to whichever thread looks next.
                auto* parcel = new Shared{b.p, b.size, b.seed};
                Shared* previous = mailboxes[rng() % kMailboxes].exchange(parcel);
                if (previous)
                {
                    bad += Damaged(previous->p, previous->size, previous->seed);
                    MemFree(previous->p);
                    delete previous;
                }
                b = Mine{};
            }
            else
            {
                if (b.p)
                    bad += Damaged(b.p, b.size, b.seed);
                MemFree(b.p);
                b.size = 1 + rng() % 1500;
                b.seed = rng();
                b.p = MemAlloc(b.size);
                Fill(b.p, 0, b.size, b.seed);
            }
        }
        for (Mine& b : blocks)
        {
            if (b.p)
                bad += Damaged(b.p, b.size, b.seed);
            MemFree(b.p);
        }
        damaged += bad;
    };
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t)
        threads.emplace_back(work, 100 + t);
    for (std::thread& t : threads)
        t.join();
    for (auto& mailbox : mailboxes)
    {
        if (Shared* parcel = mailbox.exchange(nullptr))
        {
            damaged += Damaged(parcel->p, parcel->size, parcel->seed);
            MemFree(parcel->p);
            delete parcel;
        }
    }
    EXPECT_EQ(damaged.load(), 0u);
    EXPECT_TRUE(GetProcessHeap().Census().consistent);
}

// The process heap keeps the chunks a cleared scene frees (tens of MiB of
// small blocks) for the next load instead of handing each back to the system
// and faulting it in again.
TEST(ProcessHeapRetention, ChunksFreedByTwentyMiBOfSmallBlocksStayCommitted)
{
    std::vector<void*> blocks;
    for (uint32_t bytes = 0; bytes < (20u << 20); bytes += 1000)
        blocks.push_back(MemAlloc(1000));
    const uint32_t held = GetMemStats().chunks;
    for (void* block : blocks)
        MemFree(block);
    EXPECT_GE(GetMemStats().chunks + 8, held) << "chunks went back to the system";
}
