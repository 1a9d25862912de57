// zptool open: the source that serves a name, or exit code 1.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The lookup has to ignore case and accept backslashes: the request 'Resources\loose.TXT' must
// find Resources/Loose.txt, and the answer gives the path as it is on disk with its 5 bytes.
TEST(ZptoolOpen, NamesTheSourceAndSizeOrFails)
{
    TempDir dir;
    dir.Write("game/Resources/Loose.txt", "12345");
    dir.Write("game/System/packfile.ini", "");
    const std::string program = " --program '" + dir.Path() + "/game'";
    const struct
    {
        const char* name;
        int code;
        const char* output; // the beginning of stdout
    } cases[] = {
        {"'Resources\\loose.TXT'", 0, "loose "},
        {"'Resources\\missing.txt'", 1, ""},
        {"''", 1, ""},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("open", c.name + program);
        EXPECT_EQ(r.code, c.code) << c.name << r.err;
        // Compares only as many characters as the expected beginning has. For the names that fail
        // this is an empty string, so there the exit code decides.
        EXPECT_EQ(r.out.compare(0, strlen(c.output), c.output), 0) << r.out;
        if (c.code == 0)
        {
            EXPECT_NE(r.out.find(dir.Path() + "/game/Resources/Loose.txt"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(" 5 bytes"), std::string::npos) << r.out;
        }
    }
    EXPECT_EQ(RunZptool("open", "Resources").code, 1) << "without a program folder";
}

} // namespace
