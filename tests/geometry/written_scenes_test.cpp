// Every sample scene is written back as the same text: the length and digest
// of what `zptool objects roundtrip` writes for each file are kept in
// tests/data/scenes/written_scenes.txt.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

uint64_t Fnv1a64(const std::string& text)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text)
    {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

struct WrittenScene
{
    size_t length = 0;
    uint64_t digest = 0;
};

std::map<std::string, WrittenScene> ReadDigests()
{
    std::map<std::string, WrittenScene> rows;
    std::istringstream lines(ReadWholeFile(SourceDir() + "/tests/data/scenes/written_scenes.txt"));
    for (std::string line; std::getline(lines, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string file;
        WrittenScene row;
        fields >> file >> row.length >> std::hex >> row.digest;
        rows[file] = row;
    }
    return rows;
}

} // namespace

TEST(WrittenScenes, EverySampleSceneIsWrittenBackAsBefore)
{
    const std::map<std::string, WrittenScene> rows = ReadDigests();
    ASSERT_GT(rows.size(), 50u);
    for (const auto& [file, expected] : rows)
    {
        ToolResult r = RunZptool("objects", "roundtrip " + ShellQuote(SourceDir() + "/" + file));
        ASSERT_EQ(r.code, 0) << file << ": " << r.err;
        EXPECT_EQ(r.out.size(), expected.length) << file;
        EXPECT_EQ(Fnv1a64(r.out), expected.digest) << file << " is written back differently";
    }
}

TEST(WrittenScenes, EverySampleSceneFileIsListed)
{
    const std::map<std::string, WrittenScene> rows = ReadDigests();
    namespace fs = std::filesystem;
    const fs::path data = fs::path(SourceDir()) / "data" / "Resources";
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(data))
    {
        if (!entry.is_regular_file() || entry.path().extension() != ".scene")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        char head[16] = {};
        in.read(head, sizeof(head));
        const bool text = std::string(head, size_t(in.gcount())).find('\0') == std::string::npos;
        if (!text)
            continue;
        const std::string file = fs::relative(entry.path(), SourceDir()).generic_string();
        EXPECT_TRUE(rows.count(file)) << file << " has no written digest: run scripts/write_scene_digests.sh";
    }
}
