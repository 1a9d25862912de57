#include "platform/win32/path_resolver.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// A data tree of a few hundred entries per folder, removed at exit.
struct DataTree
{
    DataTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zpbench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            root = pattern;
        for (int i = 0; i < 300 && !root.empty(); ++i)
        {
            std::filesystem::create_directories(root + "/Resources/Textures");
            std::ofstream(root + "/Resources/Textures/Tex" + std::to_string(i) + ".DDS") << 'x';
        }
        // Settled folders, as the game data is: the cached listings are trusted.
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        for (const char* folder : {"", "/Resources", "/Resources/Textures"})
            utimensat(AT_FDCWD, (root + folder).c_str(), old, 0);
    }
    ~DataTree()
    {
        std::error_code ec;
        if (!root.empty())
            std::filesystem::remove_all(root, ec);
    }
    std::string root;
};

const DataTree& Tree()
{
    static DataTree tree;
    return tree;
}

void ResolveEngineName(benchmark::State& state)
{
    const std::string name = Tree().root + "\\resources\\textures\\tex150.dds";
    for (auto _ : state)
        benchmark::DoNotOptimize(ResolvePath(name));
}

void ResolveExactName(benchmark::State& state)
{
    const std::string name = Tree().root + "/Resources/Textures/Tex150.DDS";
    for (auto _ : state)
        benchmark::DoNotOptimize(ResolvePath(name));
}

} // namespace

BENCHMARK(ResolveEngineName)->Name("PathResolver/MixedCaseCached");
BENCHMARK(ResolveExactName)->Name("PathResolver/ExactName");
