// Game-data names resolved through the index: 10,000 names with three mods
// mounted over a base pack.
#include "files/zp_modifications.h"
#include "files/zp_pack.h"
#include "files/zp_pack_writer.h"
#include "kernel/zp_digest.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kNames = 10000;
constexpr int kModFiles = 200;

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Pack(const std::vector<std::pair<std::string, std::string>>& files)
{
    CDynamicArray<PackInput> inputs;
    inputs.SetSize(uint32_t(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
    {
        inputs[uint32_t(i)].name = files[i].first.c_str();
        inputs[uint32_t(i)].bytes = files[i].second.data();
        inputs[uint32_t(i)].size = uint32_t(files[i].second.size());
    }
    PackMemoryOutput out;
    WritePackArchive(PackFormat::Directory, inputs, out, nullptr);
    return std::string(out.bytes.begin(), out.bytes.end());
}

std::string Hex(const unsigned char* d, int n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i)
    {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

struct Setup
{
    std::string folder;
    std::vector<std::string> names;
    PackTable packs;
    PackTableFileAccess access{packs};
    ZP_MODIFICATIONS mods;

    Setup()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zpbench-mods-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        std::vector<std::pair<std::string, std::string>> base;
        for (int i = 0; i < kNames; ++i)
        {
            std::string name = "resources\\folder" + std::to_string(i % 50) + "\\file" + std::to_string(i) + ".txt";
            base.emplace_back(name, "b");
            names.push_back("Resources\\Folder" + std::to_string(i % 50) + "\\File" + std::to_string(i) + ".txt");
        }
        WriteFile(folder + "/resources0.zppack", Pack(base));
        for (int m = 0; m < 3; ++m)
        {
            std::vector<std::pair<std::string, std::string>> files;
            std::string index = "name \"mod" + std::to_string(m) + "\"\nUUID \"0000000" + std::to_string(m) +
                                "-0000-0000-0000-000000000000\"\nType \"Mod\"\n";
            for (int i = 0; i < kModFiles; ++i)
            {
                std::string name = "resources\\folder" + std::to_string(i % 50) + "\\file" +
                                   std::to_string(m * kModFiles + i) + ".txt";
                files.emplace_back(name, "m");
                unsigned char md5[16], sha[32];
                Md5Digest("m", 1, md5);
                Sha256Digest("m", 1, sha);
                index += "File \"" + name + "\" \"" + Hex(md5, 16) + "\" \"" + Hex(sha, 32) + "\"\n";
            }
            files.emplace_back("index", index);
            WriteFile(folder + "/user/Mods/mod" + std::to_string(m) + ".zppack", Pack(files));
        }
        char here[4096];
        std::string previous = getcwd(here, sizeof here) ? here : "/";
        if (chdir(folder.c_str()) != 0)
            return;
        mods.SetFileAccess(&access);
        CString accepted;
        mods.Load(true, accepted, false, "mod:mod0, mod:mod1, mod:mod2", (folder + "/user/Mods\\").c_str(), "",
                  "Resources\\", "System\\");
        (void)!chdir(previous.c_str());
    }
    ~Setup()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

void BM_ResolveNamesWithThreeMods(benchmark::State& state)
{
    static Setup setup;
    if (setup.mods.GetModRecords().GetCount() != 3)
    {
        state.SkipWithError("the mods were not accepted");
        return;
    }
    CString resolved;
    for (auto _ : state)
    {
        for (const std::string& name : setup.names)
        {
            int32_t pack = -1, entry = -1;
            setup.mods.LookupFile(name.c_str(), resolved, pack, entry);
            benchmark::DoNotOptimize(entry);
        }
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_ResolveNamesWithThreeMods)->Unit(benchmark::kMillisecond);

}  // namespace
