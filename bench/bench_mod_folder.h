#pragma once
// A program folder in a temporary folder for the benchmarks that resolve
// names through mods: a base pack of kBenchNames game-data names and three
// mods (mod0..mod2) of kBenchModFiles names each, every mod with an index
// that lists its files with their digests.

#include "files/zp_pack_writer.h"
#include "kernel/zp_digest.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

constexpr int kBenchNames = 10000;
constexpr int kBenchModFiles = 200;

struct BenchModFolder
{
    std::string folder; // empty when it could not be made
    // Every base name, in other letter case than the packs hold it.
    std::vector<std::string> names;
    // The mods to load: "mod:mod0, mod:mod1, mod:mod2".
    std::string requested;

    explicit BenchModFolder(const char* tag)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            return;
        folder = pattern;
        Files base;
        for (int i = 0; i < kBenchNames; ++i)
        {
            base.emplace_back(FileName(i), "b");
            names.push_back("Resources\\Folder" + std::to_string(i % 50) + "\\File" + std::to_string(i) + ".txt");
        }
        WriteFile(folder + "/resources0.zppack", Pack(base));
        WriteFile(folder + "/System/packfile.ini", "");
        for (int m = 0; m < 3; ++m)
        {
            std::string name = "mod" + std::to_string(m);
            std::string index = "name \"" + name + "\"\nUUID \"0000000" + std::to_string(m) +
                                "-0000-0000-0000-000000000000\"\nType \"Mod\"\n";
            unsigned char md5[16], sha[32];
            Md5Digest("m", 1, md5);
            Sha256Digest("m", 1, sha);
            std::string digests =
                std::string(" \"") + Md5ToText(md5).GetText() + "\" \"" + Sha256ToText(sha).GetText() + "\"\n";
            Files files;
            for (int i = 0; i < kBenchModFiles; ++i)
            {
                files.emplace_back(FileName(m * kBenchModFiles + i), "m");
                index += "File \"" + FileName(m * kBenchModFiles + i) + "\"" + digests;
            }
            files.emplace_back("index", index);
            WriteFile(folder + "/user/Mods/" + name + ".zppack", Pack(files));
            requested += (m ? ", mod:" : "mod:") + name;
        }
    }

    ~BenchModFolder()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    BenchModFolder(const BenchModFolder&) = delete;
    BenchModFolder& operator=(const BenchModFolder&) = delete;

private:
    using Files = std::vector<std::pair<std::string, std::string>>;

    static std::string FileName(int i)
    {
        return "resources\\folder" + std::to_string(i % 50) + "\\file" + std::to_string(i) + ".txt";
    }

    static void WriteFile(const std::string& path, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }

    static std::string Pack(const Files& files)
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
};
