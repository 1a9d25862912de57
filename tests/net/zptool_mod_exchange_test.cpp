// zptool net modparts and modsave: the parts a pack is sent in, and a
// received pack saved under a free name with the older pack of its UUID
// renamed at exit.

#include "files/mods_test_util.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The names in a folder, hidden ones too, sorted.
std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The directory iterator gives no fixed order, so two listings could not be compared without
    // sorting.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ZptoolModExchange, PartsOfAPack)
{
    const struct
    {
        const char* size;
        const char* out;
    } cases[] = {
        {"25000", "part 0 10000 last 0\npart 1 10000 last 0\npart 2 5000 last 1\n"},
        {"10000", "part 0 10000 last 1\n"},
        {"0", ""},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("net modparts", std::string("--size ") + c.size);
        EXPECT_EQ(r.code, 0) << c.size << r.err;
        EXPECT_EQ(r.out, c.out) << c.size;
    }
    EXPECT_NE(RunZptool("net modparts", "--size -5").code, 0);
}

TEST(ZptoolModExchange, SavedPacksTakeFreeNamesAndRetireTheirUuid)
{
    TempDir dir;
    const std::string pack = dir.Write("new.zppack", ModPack("New", "00000009-0000-0000-0000-000000000000", "Mod",
                                                             {{"resources\\n.txt", "n"}}));
    dir.Write("user/Mods/foo.zppack",
              ModPack("Old", "00000009-0000-0000-0000-000000000000", "Mod", {{"resources\\o.txt", "o"}}));
    const std::string user = ShellQuote(dir.File("user"));
    const struct
    {
        std::string args;
        const char* out;
    } cases[] = {
        {"--dir " + user + " --kind mod foo --from " + ShellQuote(pack),
         "save foo1.zppack\nrename Mods/foo.zppack Mods/foo.zppack.bak\n"},
        {"--dir " + user + " --kind map foo", "save foo.zppack\n"},
        {"--dir " + user + " --kind map foo", "save foo1.zppack\n"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("net modsave", c.args);
        EXPECT_EQ(r.code, 0) << c.args << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    // Taken after the successful saves, so the comparison at the end shows whether a refused call
    // left something behind.
    const std::vector<std::string> before = FolderNames(dir.File("user/Mods"));
    // These cover parent and nested paths, a leading dash or dot, a space and control characters.
    // ShellQuote keeps the shell from interpreting them.
    for (const char* name : {"..", "a\\b", "a/b", "-rf", ".hidden", "a\nb", "my pack", "evil\x1b[31m"})
    {
        const std::string args = "--dir " + user + " --kind mod " + ShellQuote(name);
        const ToolResult r = RunZptool("net modsave", args);
        EXPECT_NE(r.code, 0) << args;
        EXPECT_NE(r.err.find("not a plain pack name"), std::string::npos) << args << "\n" << r.err;
    }
    EXPECT_NE(RunZptool("net modsave", "--dir " + user + " --kind zip foo").code, 0);
    EXPECT_EQ(FolderNames(dir.File("user/Mods")), before);
}

} // namespace
