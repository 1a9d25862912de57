#include "kernel/zp_heap.h"

#include <benchmark/benchmark.h>
#include <cstdlib>

// Mixed small sizes, allocated in a window and freed in a different order.
template <void* (*Alloc)(uint32_t), void (*Free)(void*)>
static void MixedSmall(benchmark::State& state)
{
    static constexpr uint32_t kSizes[] = {8, 24, 40, 100, 16, 300, 64, 1200, 12, 520, 2048, 32};
    void* window[256] = {};
    uint32_t i = 0;
    for (auto _ : state)
    {
        uint32_t slot = (i * 97u) & 255u;
        Free(window[slot]);
        window[slot] = Alloc(kSizes[i % 12]);
        benchmark::DoNotOptimize(window[slot]);
        ++i;
    }
    for (void* p : window)
        Free(p);
}

static void* EngineAlloc(uint32_t n) { return MemAlloc(n); }
static void EngineFree(void* p) { MemFree(p); }
static void* SystemAlloc(uint32_t n) { return std::malloc(n); }
static void SystemFree(void* p) { std::free(p); }

BENCHMARK(MixedSmall<EngineAlloc, EngineFree>)->Name("Heap/MixedSmall/engine");
BENCHMARK(MixedSmall<SystemAlloc, SystemFree>)->Name("Heap/MixedSmall/system");

// A buffer grown step by step, as the growable text and byte buffers do, then
// freed: 64-byte steps to 48 KiB inside chunks, 4 KiB steps to 256 KiB across
// the large-block path.
template <void* (*Realloc)(void*, uint32_t), void (*Free)(void*)>
static void ReallocGrowth(benchmark::State& state)
{
    const auto step = static_cast<uint32_t>(state.range(0));
    const auto limit = static_cast<uint32_t>(state.range(1));
    for (auto _ : state)
    {
        void* buffer = nullptr;
        for (uint32_t size = step; size <= limit; size += step)
        {
            buffer = Realloc(buffer, size);
            static_cast<unsigned char*>(buffer)[size - 1] = 1;
        }
        benchmark::DoNotOptimize(buffer);
        Free(buffer);
    }
}

static void* EngineRealloc(void* p, uint32_t n) { return MemRealloc(n, p); }
static void* SystemRealloc(void* p, uint32_t n) { return std::realloc(p, n); }

BENCHMARK(ReallocGrowth<EngineRealloc, EngineFree>)
    ->Name("Heap/ReallocGrowth/engine")
    ->Args({64, 48 * 1024})
    ->Args({4096, 256 * 1024});
BENCHMARK(ReallocGrowth<SystemRealloc, SystemFree>)
    ->Name("Heap/ReallocGrowth/system")
    ->Args({64, 48 * 1024})
    ->Args({4096, 256 * 1024});
