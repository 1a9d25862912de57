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
