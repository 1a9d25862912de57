// zptool gui nodes: the example graph written byte for byte, the panel's
// edits reaching the written text, and bad script lines stopping with their
// reason.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs node scripts through the tool's gui nodes command and compares the text it prints, or the
// error it stops with. RunNodes starts the tool on one script and ReadAll fetches the expected
// bytes for the example. The other tests write their scripts to a temporary directory first.
ToolResult RunNodes(const std::string& path)
{
    return RunZptool("gui", "nodes " + ShellQuote(path) + " --program " + SampleProgram());
}

std::string ReadAll(const std::string& path)
{
    // Binary mode keeps the \r\n line ends as stored, which the byte for byte comparison depends
    // on.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST(ZptoolGuiNodes, WritesTheExampleByteForByte)
{
    const std::string data = SourceDir() + "/tests/data/gui/";
    ToolResult r = RunNodes(data + "nodes_example_script.txt");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, ReadAll(data + "nodes_example.txt"));
}

TEST(ZptoolGuiNodes, PanelEditsReachTheText)
{
    TempDir dir;
    // Edit ids count single values from 100000 across the parameters: p takes 100000 to 100002 and
    // the bool follows at 100003. So 100001 changes p's second value, and 99999 changes the
    // block's name from b to c. The bool's 4 is written as 1.
    ToolResult r = RunNodes(dir.Write("s.txt", "block b ClassB 5 6 1\n"
                                               "param b float3 p 1 2 3\n"
                                               "param b bool on 0\n"
                                               "collapse\n"
                                               "panel\n"
                                               "edit 100001 \"9.5\"\n"
                                               "edit 100003 \"4\"\n"
                                               "edit 99999 \"c\"\n"
                                               "write\n"));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "block \"ClassB\" \"c\"\r\n{\r\n\teditor_pos 5, 6;\r\n\teditor_hide 1;\r\n\r\n"
                     "\tfloat3 p = 1.000000, 9.500000, 3.000000;\r\n\tbool on = 1;\r\n\r\n}\r\n\r\n");
}

TEST(ZptoolGuiNodes, BadLinesStopWithTheirReason)
{
    // Line numbers start at 1 and name the failing line, not the script's first. Nine values for a
    // float fail on the word count, before the question of how many a float wants. The number 1x
    // shows that trailing characters are refused.
    const struct
    {
        const char* script;
        const char* message;
    } cases[] = {
        {"out nobody o\n", "line 1: unknown block 'nobody'"},
        {"block a C 1 y\n", "line 1: not a number: y"},
        {"block a C 1 2 99999999999\n", "line 1: not an order: 99999999999"},
        {"block a C 1 2\nparam a float3 p 1 2\n", "line 2: parameter p wants 3 values"},
        {"block a C 1 2\nparam a float p 1 2 3 4 5 6 7 8 9\n", "line 2: wrong number of words for param"},
        {"block a C 1 2\nparam a matrix p 1\n", "line 2: unknown parameter type 'matrix'"},
        {"block a C 1 2\nparam a float p 1x\n", "line 2: not a number: 1x"},
        {"link o b i\n", "line 1: no block to link from"},
        {"block a C 1 2\nedit 100000 \"1\"\n", "line 2: no panel edit of id 100000"},
        {"frobnicate\n", "line 1: unknown command 'frobnicate'"},
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        // The same file is overwritten for each case, which works because the tool has finished
        // before the next write.
        ToolResult r = RunNodes(dir.Write("bad.txt", c.script));
        EXPECT_NE(r.code, 0) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << " gave " << r.err;
    }
}
