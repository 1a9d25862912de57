// Game-data names resolved through the index: 10,000 names with three mods
// mounted over a base pack.
#include "bench_mod_folder.h"

#include "files/zp_modifications.h"
#include "files/zp_pack.h"

#include <benchmark/benchmark.h>
#include <string>
#include <unistd.h>

namespace {

// The mods loaded over a pack table of their own.
struct ModsSetup
{
    BenchModFolder folder{"zpbench-mods"};
    PackTable packs;
    PackTableFileAccess access{packs};
    ZP_MODIFICATIONS mods;

    ModsSetup()
    {
        if (folder.folder.empty())
            return;
        char here[4096];
        std::string previous = getcwd(here, sizeof here) ? here : "/";
        if (chdir(folder.folder.c_str()) != 0)
            return;
        mods.SetFileAccess(&access);
        CString accepted;
        mods.Load(true, accepted, false, folder.requested.c_str(), (folder.folder + "/user/Mods\\").c_str(), "",
                  "Resources\\", "System\\");
        (void)!chdir(previous.c_str());
    }
};

void BM_ResolveNamesWithThreeMods(benchmark::State& state)
{
    static ModsSetup setup;
    if (setup.mods.GetModRecords().GetCount() != 3)
    {
        state.SkipWithError("the mods were not accepted");
        return;
    }
    CString resolved;
    for (auto _ : state)
    {
        for (const std::string& name : setup.folder.names)
        {
            int32_t pack = -1, entry = -1;
            setup.mods.LookupFile(name.c_str(), resolved, pack, entry);
            benchmark::DoNotOptimize(entry);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchNames);
}
BENCHMARK(BM_ResolveNamesWithThreeMods)->Unit(benchmark::kMillisecond);

}  // namespace
