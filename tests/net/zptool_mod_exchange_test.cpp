// zptool net modparts and modsave: the parts a pack is sent in, and a
// received pack saved under a free name with the older pack of its UUID
// renamed at exit.

#include "files/mods_test_util.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
    for (const std::string& bad : {"--dir " + user + " --kind mod ..", "--dir " + user + " --kind mod " + ShellQuote("a\\b"),
                                   "--dir " + user + " --kind mod " + ShellQuote("a/b"), "--dir " + user + " --kind zip foo"})
        EXPECT_NE(RunZptool("net modsave", bad).code, 0) << bad;
}

} // namespace
