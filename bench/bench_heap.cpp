// The engine heap against the C runtime's malloc, pattern by pattern in the
// same run: each engine case has a twin named .../glibc (bench/compare.sh
// prints the pairs). The engine cases call the heap directly: operator new
// reaches it only in programs built with ZP_ENGINE_NEW.
#include "kernel/zp_array.h"
#include "kernel/zp_heap.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct EngineHeapCalls
{
    static void* Alloc(uint32_t n) { return MemAlloc(n); }
    static void* Realloc(void* p, uint32_t n) { return MemRealloc(n, p); }
    static void Free(void* p) { MemFree(p); }
};

struct GlibcCalls
{
    static void* Alloc(uint32_t n) { return std::malloc(n); }
    static void* Realloc(void* p, uint32_t n) { return std::realloc(p, n); }
    static void Free(void* p) { std::free(p); }
};

// One step of the mixed pattern: free what a slot holds, then give it a block.
struct MixedStep
{
    uint16_t slot;
    uint16_t size;
};

constexpr uint32_t kMixedSteps = 1u << 20;
constexpr uint32_t kMixedSlots = 4096;

// Sizes 8 to 512 and slots drawn once, so the generator is not timed.
const std::vector<MixedStep>& MixedSteps()
{
    static const std::vector<MixedStep> steps = [] {
        std::vector<MixedStep> out(kMixedSteps);
        uint64_t state = 0x9E3779B97F4A7C15ull;
        for (MixedStep& step : out)
        {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const auto bits = static_cast<uint32_t>(state >> 32);
            step.slot = static_cast<uint16_t>(bits % kMixedSlots);
            step.size = static_cast<uint16_t>(8 + (bits >> 12) % 505);
        }
        return out;
    }();
    return steps;
}

// A million allocations of 8 to 512 bytes, each freeing a random earlier
// block, and the survivors freed at the end. Threads run the same pattern on
// their own blocks, from different starting points.
template <class Calls>
void HeapMixed(benchmark::State& state)
{
    const std::vector<MixedStep>& steps = MixedSteps();
    std::vector<void*> slots(kMixedSlots, nullptr);
    const uint32_t offset = static_cast<uint32_t>(state.thread_index()) * 7919u;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kMixedSteps; ++i)
        {
            const MixedStep& step = steps[(i + offset) & (kMixedSteps - 1)];
            void*& slot = slots[step.slot];
            Calls::Free(slot);
            slot = Calls::Alloc(step.size);
            static_cast<unsigned char*>(slot)[0] = 1;
        }
        for (void*& slot : slots)
        {
            Calls::Free(slot);
            slot = nullptr;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMixedSteps);
}

// A buffer grown by 64 bytes at a time to 256 KiB, as the growable text and
// byte buffers grow, then freed.
template <class Calls>
void HeapGrowBy64(benchmark::State& state)
{
    constexpr uint32_t kLimit = 256u << 10;
    for (auto _ : state)
    {
        void* buffer = nullptr;
        for (uint32_t size = 64; size <= kLimit; size += 64)
        {
            buffer = Calls::Realloc(buffer, size);
            static_cast<unsigned char*>(buffer)[size - 1] = 1;
        }
        benchmark::DoNotOptimize(buffer);
        Calls::Free(buffer);
    }
}

// A standard vector over the C runtime's malloc: the array twin.
template <class T>
struct MallocAllocator
{
    using value_type = T;
    MallocAllocator() = default;
    template <class U>
    MallocAllocator(const MallocAllocator<U>&)
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(std::malloc(n * sizeof(T))); }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    bool operator==(const MallocAllocator<U>&) const
    {
        return true;
    }
};

constexpr uint32_t kAppends = 1u << 20;

// A million appends to an array that was never reserved.
void ArrayAppendEngine(benchmark::State& state)
{
    for (auto _ : state)
    {
        CDynamicArray<int> a;
        for (uint32_t i = 0; i < kAppends; ++i)
            a.Add(int(i));
        benchmark::DoNotOptimize(a.GetData());
    }
}

void ArrayAppendGlibc(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int, MallocAllocator<int>> a;
        for (uint32_t i = 0; i < kAppends; ++i)
            a.push_back(int(i));
        benchmark::DoNotOptimize(a.data());
    }
}

} // namespace

BENCHMARK(HeapMixed<EngineHeapCalls>)->Name("Heap/Mixed/engine")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(HeapMixed<GlibcCalls>)->Name("Heap/Mixed/glibc")->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(HeapGrowBy64<EngineHeapCalls>)->Name("Heap/GrowBy64/engine");
BENCHMARK(HeapGrowBy64<GlibcCalls>)->Name("Heap/GrowBy64/glibc");
BENCHMARK(ArrayAppendEngine)->Name("Heap/ArrayAppend/engine");
BENCHMARK(ArrayAppendGlibc)->Name("Heap/ArrayAppend/glibc");
