// Effect profiles: a folder of 5,000 generated profile files read as the game
// reads them at start-up (bound: 0.5 s on CI's machine), and profile lookups
// by name across them.
#include "game/units/gmMRVEffectManager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>

namespace {

constexpr int kEffectFiles = 5000;

void DropLine(const char*, size_t, void*) {}

// The profiles of a generated folder: every kind of value the sample data
// has, spread over the files.
struct EffectFolder
{
    std::string folder;

    EffectFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zpbench-effects-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        const char* bodies[] = {"\tduration_days 3\n\tbuff\n\tstr 5\n\tdef 2\n",
                                "\tduration_turns 3\n\tdebuff\n\tcurse 5\n\telement death\n",
                                "\theal 30\n\ticon \"\"\n",
                                "\tduration_turns 2\n\tdebuff\n\tstop\n\tparalize\n\tini -20\n",
                                "\tdamage 20\n\tsource fire\n\tdmg_str_mod 10\n\timmune_push\n"};
        for (int i = 0; i < kEffectFiles; ++i)
        {
            std::ofstream file(folder + "/effect" + std::to_string(i) + ".effect");
            file << "// generated profile " << i << "\neffect Effect_" << i << " {\n\tnameid str_eff_" << i << "\n"
                 << bodies[i % 5] << "}\n";
        }
    }
    ~EffectFolder()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

EffectFolder& Folder()
{
    static EffectFolder folder;
    return folder;
}

void BM_LoadEffectProfiles(benchmark::State& state)
{
    if (Folder().folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    LogSetSink(DropLine, nullptr);
    for (auto _ : state)
    {
        gmMRVEffectManager manager;
        ScopedGlobal<gmMRVEffectManager> use(g_effectManager, &manager);
        manager.ReadProfiles(Folder().folder.c_str());
        if (manager.GetProfileCount() != uint32_t(kEffectFiles))
            state.SkipWithError("profiles missing");
        benchmark::DoNotOptimize(manager.GetProfile(0));
    }
    LogSetSink(nullptr, nullptr);
}
BENCHMARK(BM_LoadEffectProfiles)->Unit(benchmark::kMillisecond);

void BM_FindEffectProfile(benchmark::State& state)
{
    if (Folder().folder.empty())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    LogSetSink(DropLine, nullptr);
    gmMRVEffectManager manager;
    ScopedGlobal<gmMRVEffectManager> use(g_effectManager, &manager);
    manager.ReadProfiles(Folder().folder.c_str());
    LogSetSink(nullptr, nullptr);
    std::string names[4] = {"effect_0", "EFFECT_2500", "Effect_4999", "effect_123"};
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager.FindProfile(names[i & 3].c_str()));
        ++i;
    }
}
BENCHMARK(BM_FindEffectProfile);

} // namespace
