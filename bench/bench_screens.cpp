// The game's screens as the core reaches them: finding each of the game's
// screens by name, and one frame of the screens' tick and update with ten
// screens open against the same frame with none open.
#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<const char*> RegisteredScreenNames()
{
    std::vector<const char*> names;
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        if (!screen->GetName().IsEmpty())
            names.push_back(screen->GetName().GetText());
    return names;
}

void BM_ScreensFindEveryName(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    core.Screens().InitInterfaces();
    const std::vector<const char*> names = RegisteredScreenNames();
    size_t found = 0;
    for (auto _ : state)
        for (const char* name : names)
        {
            ZPUID id;
            found += core.Screens().FindInterface(name, id) ? 1 : 0;
            benchmark::DoNotOptimize(id);
        }
    if (found != names.size() * size_t(state.iterations()))
        state.SkipWithError("a registered screen was not found");
    state.counters["screens"] = double(names.size());
}
BENCHMARK(BM_ScreensFindEveryName);

// The per-frame screen calls of the core with N screens open.
void BM_ScreensFrame(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    core.Screens().InitInterfaces();
    const std::vector<const char*> names = RegisteredScreenNames();
    const auto open = size_t(state.range(0));
    // The first N screens that open without a mission behind them (some
    // refuse then).
    for (size_t i = 0; i < names.size() && core.Screens().GetOpenInterfaces().GetCount() < open; ++i)
        core.Screens().OpenInterface(names[i], false);
    for (auto _ : state)
    {
        core.Screens().TickInterfaces();
        core.Screens().UpdateInterfaces();
    }
    if (core.Screens().GetOpenInterfaces().GetCount() != open)
        state.SkipWithError("the screens did not open");
    core.CloseAllInterfaces(nullptr);
}
BENCHMARK(BM_ScreensFrame)->Arg(0)->Arg(10);

} // namespace
