// zptool open: the source that serves a name, or exit code 1.
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {
const std::string kTool = ZP_BINARY_DIR "/tools/zptool/zptool";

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
        std::string out, err;
        int code = RunCommand(kTool + " open " + c.name + program, &out, &err);
        EXPECT_EQ(code, c.code) << c.name << err;
        EXPECT_EQ(out.compare(0, strlen(c.output), c.output), 0) << out;
        if (c.code == 0)
        {
            EXPECT_NE(out.find(dir.Path() + "/game/Resources/Loose.txt"), std::string::npos) << out;
            EXPECT_NE(out.find(" 5 bytes"), std::string::npos) << out;
        }
    }
    EXPECT_EQ(RunCommand(kTool + " open Resources", nullptr), 1) << "without a program folder";
}

} // namespace
