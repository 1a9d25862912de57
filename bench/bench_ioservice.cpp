// Opening names through the file service: 10,000 game-data names resolved by
// the index with three mods mounted over a base pack, each opened and closed.
#include "bench_mod_folder.h"

#include "files/zp_io_service.h"
#include "files/zp_modifications.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The service over the folder, with the three mods loaded.
struct Setup
{
    BenchModFolder mods{"zpbench-io"};
    std::unique_ptr<ZP_IO_SERVICE> service;

    Setup()
    {
        if (mods.folder.empty())
            return;
        // The service starts in its folder, as the game does; the working
        // folder is given back so the benchmarks after this one find theirs.
        char here[4096] = {};
        if (!getcwd(here, sizeof here) || chdir(mods.folder.c_str()) != 0)
            return;
        service = std::make_unique<ZP_IO_SERVICE>(mods.folder.c_str());
        GetModifications().SetFileAccess(service->GetModFileAccess());
        CString accepted;
        GetModifications().Load(true, accepted, false, mods.requested.c_str(), (mods.folder + "/user/Mods\\").c_str(),
                                "", "Resources\\", "System\\");
        if (chdir(here) != 0)
            service.reset();
    }
    ~Setup() { service.reset(); }
};

void BM_OpenNamesWithThreeMods(benchmark::State& state)
{
    static Setup setup;
    if (!setup.service || GetModifications().GetModRecords().GetCount() != 3)
    {
        state.SkipWithError("the mods were not accepted");
        return;
    }
    ZP_IO_SERVICE& service = *setup.service;
    for (auto _ : state)
    {
        for (const std::string& name : setup.mods.names)
        {
            HANDLE file = service.CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE)
            {
                state.SkipWithError("a name did not open");
                return;
            }
            service.CloseHandle(file);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBenchNames);
}
BENCHMARK(BM_OpenNamesWithThreeMods)->Unit(benchmark::kMillisecond);

} // namespace
