#include "kernel/zp_events.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {
int g_objects[64];

// Resolution happens on every use of an id, so it must stay a bounds test and
// one record compare.
void ResolveIds(benchmark::State& state)
{
    ObjectRegistry registry;
    std::vector<ZPUID> ids;
    for (int i = 0; i < 4096; ++i)
        ids.push_back(registry.Add(&g_objects[i % 64], 0x4D));
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(registry.Resolve(ids[next]));
        next = (next + 1) & 4095;
    }
}

// Units come and go all game long: issue and revoke at a steady table size.
void IssueAndRevoke(benchmark::State& state)
{
    ObjectRegistry registry;
    std::vector<ZPUID> ids;
    for (int i = 0; i < 2048; ++i)
        ids.push_back(registry.Add(&g_objects[i % 64], 0x4D));
    size_t next = 0;
    for (auto _ : state)
    {
        registry.Remove(ids[next]);
        ids[next] = registry.Add(&g_objects[next % 64], 0x4D);
        next = (next * 7 + 1) & 2047;
    }
}

int g_sum;
void SumHook(const char*, MESSAGE& message)
{
    g_sum += message.GetLong();
    g_sum += int(message.GetFloat());
}

void DeclareEventToFourHooks(benchmark::State& state)
{
    EventHooks hooks;
    hooks.AddHook(SumHook);
    hooks.AddHook([](const char*, MESSAGE& m) { g_sum += m.GetLong(); });
    hooks.AddHook([](const char*, MESSAGE& m) { g_sum += int(m.PeekType()); });
    hooks.AddHook([](const char*, MESSAGE&) {});
    for (auto _ : state)
        hooks.Declare("LoadCounter", "lf", 3, 1.5f);
    benchmark::DoNotOptimize(g_sum);
}
} // namespace

BENCHMARK(ResolveIds)->Name("ObjectIds/Resolve");
BENCHMARK(IssueAndRevoke)->Name("ObjectIds/IssueAndRevoke");
BENCHMARK(DeclareEventToFourHooks)->Name("Events/DeclareToFourHooks");
