/*
 * Runs the tool's variable expansion on texts given as arguments and compares both output streams.
 * A problem inside the text, such as an unknown name, gives a warning and still code 0; only a
 * wrong command line gives code 1 and the usage.
 */
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {
} // namespace

TEST(ZpToolExpand, PrintsTheExpandedText)
{
    // Single quotes keep the shell from expanding $( ) itself. Spaces around a name are dropped,
    // values are expanded in turn, and only the first "=" splits a --var, so Eq becomes "b=c".
    const struct
    {
        const char* args;
        const char* out;
        const char* err;
    } cases[] = {
        {"'$(A)/$( B )' --var A=1 --var B=two", "1/two\n", ""},
        {"'[$(Nested)]' --var Nested='<$(A)>' --var A=x", "[<x>]\n", ""},
        {"'a=$(Eq)' --var Eq=b=c", "a=b=c\n", ""},
        {"'$(Missing)z'", "z\n", "[WW] Variable was not found: 'Missing'.\r\n"},
        {"'a$(A' --var A=1", "a1\n", "[WW] Omitted closing bracket.\r\n"},
        {"plain", "plain\n", ""},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("expand", c.args);
        EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
}

TEST(ZpToolExpand, KnowsTheUserFolderWithoutMakingIt)
{
    // The tool's user folder lies in its own documents folder (the test
    // programs name one in ZPTOOL_DOCUMENTS).
    const char* documents = std::getenv("ZPTOOL_DOCUMENTS");
    // Stops here when the variable isn't set, since a std::string must not be built from a null
    // pointer.
    ASSERT_NE(documents, nullptr);
    ToolResult r = RunZptool("expand", "'$(UserFolder)\\user.ini'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, std::string(documents) + "\\My Games\\Morvain Quorlith\\user.ini\n");
}

TEST(ZpToolExpand, ASelfReferenceEndsWithAWarning)
{
    ToolResult r = RunZptool("expand", "'$(S)' --var S='($(S))'");
    EXPECT_EQ(r.code, 0);
    // Each level adds one pair of brackets around the next; after 16 levels the innermost
    // reference gives nothing.
    EXPECT_EQ(r.out, std::string(16, '(') + std::string(16, ')') + "\n");
    EXPECT_NE(r.err.find("[WW] Variable expansion too deep: 'S'.\r\n"), std::string::npos) << r.err;
}

TEST(ZpToolExpand, BadArgumentsPrintUsage)
{
    // In order: no text, --var without a value, no "=", an empty name and an unknown option.
    for (const char* args : {"", "x --var", "x --var NOEQUAL", "x --var =v", "x --other a=b"})
    {
        ToolResult r = RunZptool("expand", args);
        EXPECT_EQ(r.code, 1) << args;
        EXPECT_NE(r.err.find("usage: zptool expand TEXT"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
}
