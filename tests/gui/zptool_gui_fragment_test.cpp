// zptool gui events on the fragment chain editor: nodes added by fragnode,
// linked in list order and read back as a chain.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZptoolGuiFragment, FragnodeAddsNodesThatChain)
{
    TempDir dir;
    const std::string path = dir.Write("script.txt", "create frag fragmenteditor 10 10 400 300\n"
                                                     "fragnode frag first 7 10 20 0 1 1\n"
                                                     "fragnode frag second 8 10 100 1 0 0\n"
                                                     "send frag 9902 0 0\n"
                                                     "send frag 9905 0 0\n"
                                                     "send frag 9902 0 0\n"
                                                     "fragnode frag third 9 10 200 1\n");
    ToolResult r = RunZptool("gui", "events " + ShellQuote(path) + " --program " + SampleProgram() +
                                        " --size 1024x768");
    // The chain holds only the start node until 9905 links the two.
    EXPECT_NE(r.out.find("= 1\n= 0\n= 2\n"), std::string::npos) << r.out;
    EXPECT_NE(r.code, 0);
    EXPECT_NE(r.err.find("line 7"), std::string::npos) << r.err;
}
