// Opening names through the file service: 10,000 game-data names resolved by
// the index with three mods mounted over a base pack, each opened and closed.
#include "files/zp_io_service.h"
#include "files/zp_modifications.h"
#include "files/zp_pack_writer.h"
#include "kernel/zp_digest.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kNames = 10000;
constexpr int kModFiles = 200;

using Files = std::vector<std::pair<std::string, std::string>>;

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Pack(const Files& files)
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

std::string FileName(int i)
{
    return "resources\\folder" + std::to_string(i % 50) + "\\file" + std::to_string(i) + ".txt";
}

struct Setup
{
    std::string folder;
    std::vector<std::string> names;
    std::unique_ptr<ZP_IO_SERVICE> service;

    Setup()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zpbench-io-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        Files base;
        for (int i = 0; i < kNames; ++i)
        {
            base.emplace_back(FileName(i), "b");
            names.push_back("Resources\\Folder" + std::to_string(i % 50) + "\\File" + std::to_string(i) + ".txt");
        }
        WriteFile(folder + "/resources0.zppack", Pack(base));
        WriteFile(folder + "/System/packfile.ini", "");
        std::string requested;
        for (int m = 0; m < 3; ++m)
        {
            // A plain index listing every file with its digests.
            std::string name = "mod" + std::to_string(m);
            std::string index = "name \"" + name + "\"\nUUID \"0000000" + std::to_string(m) +
                                "-0000-0000-0000-000000000000\"\nType \"Mod\"\n";
            unsigned char md5[16], sha[32];
            Md5Digest("m", 1, md5);
            Sha256Digest("m", 1, sha);
            std::string digests = std::string(" \"") + Md5ToText(md5).GetText() + "\" \"" + Sha256ToText(sha).GetText() + "\"\n";
            Files files;
            for (int i = 0; i < kModFiles; ++i)
            {
                files.emplace_back(FileName(m * kModFiles + i), "m");
                index += "File \"" + FileName(m * kModFiles + i) + "\"" + digests;
            }
            files.emplace_back("index", index);
            WriteFile(folder + "/user/Mods/" + name + ".zppack", Pack(files));
            requested += (m ? ", mod:" : "mod:") + name;
        }
        char here[4096];
        std::string previous = getcwd(here, sizeof here) ? here : "/";
        if (chdir(folder.c_str()) != 0)
            return;
        service = std::make_unique<ZP_IO_SERVICE>(folder.c_str());
        GetModifications().SetFileAccess(service->GetModFileAccess());
        CString accepted;
        GetModifications().Load(true, accepted, false, requested.c_str(), (folder + "/user/Mods\\").c_str(), "",
                                "Resources\\", "System\\");
    }
    ~Setup()
    {
        service.reset();
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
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
        for (const std::string& name : setup.names)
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
    state.SetItemsProcessed(state.iterations() * kNames);
}
BENCHMARK(BM_OpenNamesWithThreeMods)->Unit(benchmark::kMillisecond);

} // namespace
