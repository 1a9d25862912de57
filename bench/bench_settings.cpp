// Loading the four settings files of the sample data in the kernel's order.
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

struct SettingsFile
{
    const char* name;
    int32_t flags;
};

constexpr SettingsFile kFiles[] = {
    {"user.ini", 3},
    {"system.ini", 0},
    {"mutable.ini", 1},
    {"language.ini", 4},
};

// The sample data beside this source's folder.
std::string SystemFolder()
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "System").string();
}

int64_t LoadAll(ZP_COMPILER& compiler, const std::string* paths, benchmark::State& state)
{
    int64_t bytes = 0;
    for (size_t i = 0; i < std::size(kFiles); ++i)
    {
        if (!compiler.LoadVariables(paths[i].c_str(), kFiles[i].flags))
        {
            state.SkipWithError("sample settings file missing");
            return 0;
        }
        bytes += int64_t(std::filesystem::file_size(paths[i]));
    }
    return bytes;
}

} // namespace

// A fresh table each time: every variable is created, as at start-up.
static void LoadSampleSettings(benchmark::State& state)
{
    std::string paths[std::size(kFiles)];
    for (size_t i = 0; i < std::size(kFiles); ++i)
        paths[i] = SystemFolder() + "/" + kFiles[i].name;
    int64_t bytes = 0;
    for (auto _ : state)
    {
        ZP_COMPILER compiler;
        bytes += LoadAll(compiler, paths, state);
        benchmark::DoNotOptimize(compiler.GetGlobals().GetCount());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(LoadSampleSettings)->Name("Settings/LoadSampleFiles/fresh");

// The variables exist already, as when they were registered before start-up.
static void ReloadSampleSettings(benchmark::State& state)
{
    std::string paths[std::size(kFiles)];
    for (size_t i = 0; i < std::size(kFiles); ++i)
        paths[i] = SystemFolder() + "/" + kFiles[i].name;
    ZP_COMPILER compiler;
    LoadAll(compiler, paths, state);
    int64_t bytes = 0;
    for (auto _ : state)
        bytes += LoadAll(compiler, paths, state);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(ReloadSampleSettings)->Name("Settings/LoadSampleFiles/registered");
