// Random workloads against the heap, checked block by block against a model of
// what each block must hold.
#include "kernel/zp_heap.h"
#include "kernel/zp_heap_engine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace {
// A block as the model sees it: size is what was requested, which may be less than the capacity,
// and seed selects the bytes it must hold.
struct Live
{
    unsigned char* p;
    uint32_t size;
    uint8_t seed;
};

uint8_t PatternByte(uint8_t seed, uint32_t i)
{
    // 31 * 256 is 0 modulo 256, so without the last term the pattern would repeat every 256 bytes
    // and miss data shifted by that much. With seed 1, byte 0 is 1 and byte 256 is 2.
    return static_cast<uint8_t>(seed + i * 31u + (i >> 8));
}

void Fill(const Live& b)
{
    for (uint32_t i = 0; i < b.size; ++i)
        b.p[i] = PatternByte(b.seed, i);
}

// Bytes among the first `count` that no longer hold the block's pattern.
uint32_t Damaged(const Live& b, uint32_t count)
{
    uint32_t bad = 0;
    for (uint32_t i = 0; i < count; ++i)
        bad += b.p[i] != PatternByte(b.seed, i);
    return bad;
}

uint32_t RandomSize(std::mt19937& rng)
{
    // 60% of requests are 0 to 256 bytes, 25% reach 4096, 10% reach 40096, 3% lie just under the
    // chunk limit and 2% become large blocks of up to 145516 bytes.
    const uint32_t pick = rng() % 100;
    if (pick < 60)
        return rng() % 257;
    if (pick < 85)
        return 257 + rng() % 3840;
    if (pick < 95)
        return 4097 + rng() % 36000;
    if (pick < 98)
        return 60000 + rng() % 5517; // up to the largest chunk request
    return 65517 + rng() % 80000;
}

// Blocks sorted by address must not reach into each other.
bool Overlapping(std::vector<Live> blocks)
{
    // Sorts a copy, so the caller's order stays. The check uses capacities, not requested sizes,
    // so that the rounding bytes may not overlap either.
    std::sort(blocks.begin(), blocks.end(), [](const Live& a, const Live& b) { return a.p < b.p; });
    for (size_t i = 1; i < blocks.size(); ++i)
    {
        if (blocks[i - 1].p + EngineHeap::Capacity(blocks[i - 1].p) > blocks[i].p)
            return true;
    }
    return false;
}

// The census counts used blocks inside chunks only; large blocks show up in the statistics, so the
// model must count the two kinds apart.
uint32_t SmallCount(const std::vector<Live>& blocks)
{
    return static_cast<uint32_t>(
        std::count_if(blocks.begin(), blocks.end(), [](const Live& b) { return !EngineHeap::IsLarge(b.p); }));
}
} // namespace

class HeapModel : public ::testing::TestWithParam<uint32_t>
{
};

// Every block is filled when it is handed out and checked before it is freed or refilled, so a
// stray write by the heap shows up as damage later. The parameter seeds the generator, which makes
// a failing run repeatable.
TEST_P(HeapModel, RandomWorkKeepsContentsAndEndsWithOneFreeChunk)
{
    std::mt19937 rng(GetParam());
    MemStats stats;
    EngineHeap heap(256ull * EngineHeap::ChunkBytes());
    std::vector<Live> live;
    uint8_t nextSeed = 1;
    uint32_t damaged = 0;

    for (uint32_t step = 0; step < 6000; ++step)
    {
        const uint32_t op = rng() % 10;
        // With 300 blocks live, the draws 0 to 4 fall through to the freeing branch, which bounds
        // the list.
        if (live.empty() || (op < 5 && live.size() < 300))
        {
            const uint32_t n = RandomSize(rng);
            Live b{static_cast<unsigned char*>(heap.Alloc(n, stats)), n, nextSeed++};
            ASSERT_GE(EngineHeap::Capacity(b.p), n);
            Fill(b);
            live.push_back(b);
        }
        else if (op < 8)
        {
            const size_t i = rng() % live.size();
            damaged += Damaged(live[i], live[i].size);
            heap.Free(live[i].p, stats);
            // The last entry fills the gap, since the order of the list does not matter.
            live[i] = live.back();
            live.pop_back();
        }
        else
        {
            const size_t i = rng() % live.size();
            const uint32_t n = rng() % 8 == 0 ? 0 : RandomSize(rng);
            Live& b = live[i];
            void* q = heap.Realloc(n, stats, b.p);
            // Zero also comes from RandomSize. The block is gone then, so its entry must leave the
            // list before anything reads it again.
            if (n == 0)
            {
                EXPECT_EQ(q, nullptr);
                live[i] = live.back();
                live.pop_back();
                continue;
            }
            b.p = static_cast<unsigned char*>(q);
            // b.size is still the old size here, so the smaller of the two is what must survive:
            // 100 bytes for 100 -> 300 as well as for 300 -> 100. Refilling first would hide any
            // loss.
            damaged += Damaged(b, std::min(n, b.size));
            b.size = n;
            b.seed = nextSeed++;
            Fill(b);
        }
        if (step % 250 == 0)
        {
            const HeapCensus census = heap.Census();
            ASSERT_TRUE(census.consistent) << "step " << step;
            ASSERT_EQ(census.usedBlocks, SmallCount(live)) << "step " << step;
            ASSERT_EQ(stats.largeBlocks, live.size() - SmallCount(live));
            ASSERT_FALSE(Overlapping(live)) << "step " << step;
        }
    }
    EXPECT_EQ(damaged, 0u);

    // A random order frees blocks with used and free neighbours on either side, so merging is
    // tried in many combinations.
    std::shuffle(live.begin(), live.end(), rng);
    for (const Live& b : live)
    {
        damaged += Damaged(b, b.size);
        heap.Free(b.p, stats);
    }
    EXPECT_EQ(damaged, 0u);
    const HeapCensus census = heap.Census();
    EXPECT_TRUE(census.consistent);
    EXPECT_EQ(census.chunks, 1u);
    EXPECT_EQ(census.usedBlocks, 0u);
    // One free block of the full payload shows that every split was merged back.
    EXPECT_EQ(census.freeBlocks, 1u);
    EXPECT_EQ(census.largestFree, EngineHeap::kChunkPayload);
    EXPECT_EQ(stats.chunks, 1u);
    EXPECT_EQ(stats.largeBlocks, 0u);
    EXPECT_EQ(stats.systemBytes, EngineHeap::ChunkBytes());
}

INSTANTIATE_TEST_SUITE_P(Seeds, HeapModel, ::testing::Values(1u, 77u, 20261213u));

TEST(HeapThreads, TwoThreadsShareTheProcessHeap)
{
    std::atomic<uint32_t> damaged{0};
    auto work = [&damaged](uint32_t seed) {
        std::mt19937 rng(seed);
        // Each thread has its own table, so the heap is the only thing under contention.
        Live blocks[64] = {};
        uint32_t bad = 0;
        for (uint32_t step = 0; step < 20000; ++step)
        {
            Live& b = blocks[rng() % 64];
            if (b.p)
                bad += Damaged(b, b.size);
            // The calls below pass n + 1, so MemRealloc never gets the zero that would free the
            // block.
            const uint32_t n = rng() % 64 == 0 ? 70000 + rng() % 1000 : rng() % 2000;
            if (rng() % 4 == 0 && b.p)
            {
                b.p = static_cast<unsigned char*>(MemRealloc(n + 1, b.p));
                bad += Damaged(b, std::min(n + 1, b.size));
            }
            else
            {
                // An empty slot passes null here, which MemFree ignores.
                MemFree(b.p);
                b.p = static_cast<unsigned char*>(MemAlloc(n + 1));
            }
            b.size = n + 1;
            b.seed = static_cast<uint8_t>(step + seed);
            Fill(b);
        }
        for (Live& b : blocks)
        {
            if (b.p)
                bad += Damaged(b, b.size);
            MemFree(b.p);
        }
        // Each thread sums into its own counter and touches the shared atomic once.
        damaged += bad;
    };
    std::thread first(work, 1u);
    std::thread second(work, 2u);
    first.join();
    second.join();
    EXPECT_EQ(damaged.load(), 0u);
    // Both threads have joined, so nothing changes the heap during the walk.
    EXPECT_TRUE(GetProcessHeap().Census().consistent);
}
