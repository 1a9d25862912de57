// Loading the four settings files of the sample data in the kernel's order;
// a settings file of 200,000 variables; a script function of 8,000 locals.
#include "script/zp_compiler.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The sample data of the source tree.
std::string SystemFolder()
{
    return (std::filesystem::path(ZP_SOURCE_DIR) / "data" / "System").string();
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

namespace {

// Written once into the temporary folder; the same path each run.
std::string WriteBenchFile(const char* name, const std::string& text)
{
    std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

constexpr uint32_t kManySettings = 200000;

const std::string& ManySettingsFile()
{
    static const std::string path = []
    {
        std::string text = "// Personal Options\r\n";
        char line[128];
        for (uint32_t i = 0; i < kManySettings; ++i)
        {
            int n = 0;
            switch (i % 3)
            {
            case 0:
                n = std::snprintf(line, sizeof line, "int lSetting%u = %u;\r\n", i, i);
                break;
            case 1:
                n = std::snprintf(line, sizeof line, "float fSetting%u = %u.500000;\r\n", i, i % 1000);
                break;
            default:
                n = std::snprintf(line, sizeof line, "string sSetting%u = \"value %u\";\r\n", i, i);
                break;
            }
            text.append(line, size_t(n));
        }
        return WriteBenchFile("zpbench_200000_settings.ini", text);
    }();
    return path;
}

constexpr uint32_t kManyLocals = 8000;

const std::string& ManyLocalsScript()
{
    static const std::string path = []
    {
        std::string text = "int total;\r\nvoid main()\r\n{\r\n    int v0";
        for (uint32_t i = 1; i < kManyLocals; ++i)
            text += ", v" + std::to_string(i);
        text += ";\r\n";
        for (uint32_t i = 0; i < kManyLocals; ++i)
            text += "    v" + std::to_string(i) + " = " + std::to_string(i) + ";\r\n";
        text += "    total = v0 + v7999;\r\n}\r\n";
        return WriteBenchFile("zpbench_8000_locals.s", text);
    }();
    return path;
}

} // namespace

// Every variable is new: created, hashed into the table, assigned.
static void LoadManySettings(benchmark::State& state)
{
    const std::string& path = ManySettingsFile();
    for (auto _ : state)
    {
        ZP_COMPILER compiler;
        if (!compiler.LoadVariables(path.c_str(), 0) || compiler.GetGlobals().GetCount() < int32_t(kManySettings))
            state.SkipWithError("settings not loaded");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kManySettings);
}
BENCHMARK(LoadManySettings)->Name("Settings/Load200000Variables")->Unit(benchmark::kMillisecond);

// Declared, then each assigned once: every name is looked up among 8,000.
static void CompileManyLocals(benchmark::State& state)
{
    const std::string& path = ManyLocalsScript();
    for (auto _ : state)
    {
        ZP_COMPILER compiler;
        if (!compiler.CompileDeclarations(path.c_str()))
            state.SkipWithError("script not compiled");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kManyLocals);
}
BENCHMARK(CompileManyLocals)->Name("Compiler/Function8000Locals")->Unit(benchmark::kMillisecond);
