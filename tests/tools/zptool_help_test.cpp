// zptool help: the groups, their verbs and options, from the tables the
// groups run through, and docs/zptool.md kept equal to the markdown of it.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

// A reader's terminal: every help line fits.
constexpr size_t kHelpWidth = 100;

// The first word of each indented line: the groups of `help`, the verbs of
// `help GROUP`.
std::vector<std::string> IndentedNames(const std::string& text)
{
    std::vector<std::string> names;
    for (const std::string& line : OutputLines(text))
        if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ')
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
    return names;
}

void ExpectNarrow(const std::string& text, const std::string& what)
{
    for (const std::string& line : OutputLines(text))
        EXPECT_LE(line.size(), kHelpWidth) << what << ": " << line;
}

} // namespace

// The verbs of each group's section of the markdown, and every line of its
// option blocks (which `help GROUP VERB` prints indented by two).
struct MarkdownReference
{
    std::map<std::string, std::vector<std::string>> verbs;
    std::vector<std::string> optionLines;
};

MarkdownReference ReadMarkdown(const std::string& text)
{
    MarkdownReference reference;
    std::string group;
    bool inBlock = false;
    for (const std::string& line : OutputLines(text))
    {
        if (line == "```")
            inBlock = !inBlock;
        else if (inBlock)
            reference.optionLines.push_back(line);
        else if (line.rfind("## ", 0) == 0)
            group = line.substr(3);
        else if (line.rfind("| `", 0) == 0 && group != "Groups")
            reference.verbs[group].push_back(line.substr(3, line.find('`', 3) - 3));
    }
    return reference;
}

TEST(ZpToolHelp, EveryGroupListsItsVerbsInNarrowLines)
{
    ToolResult all = RunZptool("help");
    ASSERT_EQ(all.code, 0) << all.err;
    ExpectNarrow(all.out, "help");
    std::vector<std::string> groups = IndentedNames(all.out);
    // Groups of both programs: the media ones come through the hand-over.
    for (const char* expected : {"pack", "strtoint", "gfx", "hex", "help"})
        EXPECT_NE(std::find(groups.begin(), groups.end(), expected), groups.end()) << expected;
    ToolResult markdown = RunZptool("help", "--markdown");
    ASSERT_EQ(markdown.code, 0) << markdown.err;
    MarkdownReference reference = ReadMarkdown(markdown.out);
    for (const std::string& line : reference.optionLines)
        EXPECT_LE(line.size() + 2, kHelpWidth) << line;
    size_t verbs = 0;
    for (const std::string& group : groups)
    {
        ToolResult one = RunZptool("help", group);
        ASSERT_EQ(one.code, 0) << group << ": " << one.err;
        ExpectNarrow(one.out, "help " + group);
        if (one.out.rfind("usage: zptool " + group, 0) == 0)
        {
            EXPECT_EQ(reference.verbs.count(group), 0u) << group;
            continue; // a single command: its usage and options
        }
        EXPECT_EQ(one.out.rfind("zptool " + group + ": ", 0), 0u) << one.out;
        std::vector<std::string> names = IndentedNames(one.out);
        EXPECT_FALSE(names.empty()) << group;
        EXPECT_EQ(names, reference.verbs[group]) << group;
        verbs += names.size();
    }
    EXPECT_GT(verbs, 100u);
}

TEST(ZpToolHelp, VerbHelpIsItsUsageThenWhatItDoes)
{
    for (const char* verb : {"pack build", "gfx shot", "hex run", "unit run", "d3d draw", "help"})
    {
        ToolResult r = RunZptool("help", verb);
        ASSERT_EQ(r.code, 0) << verb << ": " << r.err;
        EXPECT_EQ(r.out.rfind(std::string("usage: zptool ") + verb + " ", 0), 0u) << r.out;
        // The usage line may carry long argument lists; the rest is read as prose.
        std::vector<std::string> lines = OutputLines(r.out);
        ASSERT_GE(lines.size(), 3u) << r.out;
        for (size_t i = 1; i < lines.size(); ++i)
            EXPECT_LE(lines[i].size(), kHelpWidth) << verb << ": " << lines[i];
    }
}

TEST(ZpToolHelp, BadGroupOrVerbIsOneLineAndAUsageFailure)
{
    struct Case
    {
        const char* args;
        const char* message;
    } cases[] = {
        {"no-such-group", "zptool: no group 'no-such-group'"},
        {"pack no-such-verb", "zptool: pack has no verb 'no-such-verb'"},
        {"gfx no-such-verb", "zptool: gfx has no verb 'no-such-verb'"},
        {"strtoint TEXT", "zptool: strtoint has no verbs"},
        {"pack build extra", "usage: zptool help"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool("help", c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args << ": " << r.out;
        std::vector<std::string> lines = OutputLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << c.args << ": " << r.err;
        EXPECT_EQ(lines[0].rfind(c.message, 0), 0u) << lines[0];
    }
}

// A wrong call prints one short line: the verb's own usage, or the group's,
// with the help command that says more.
TEST(ZpToolHelp, WrongCallPrintsAShortUsageLinePointingAtHelp)
{
    struct Case
    {
        const char* command;
        const char* args;
        const char* usage;
        const char* pointer;
    } cases[] = {
        {"pack", "list", "usage: zptool pack list ARCHIVE", "(zptool help pack list)"},
        {"pack", "frob", "usage: zptool pack VERB", "(zptool help pack lists the verbs)"},
        {"pack", "", "usage: zptool pack VERB", "(zptool help pack lists the verbs)"},
        {"cursor", "make", "usage: zptool cursor make OUT IN.tga...", "(zptool help cursor make)"},
        {"strtoint", "", "usage: zptool strtoint TEXT", "(zptool help strtoint)"},
        {"model", "frob", "usage: zptool model VERB", "(zptool help model lists the verbs)"},
        {"gfx", "frob", "usage: zptool gfx VERB", "(zptool help gfx lists the verbs)"},
        {"gfx", "fps-text", "usage: zptool gfx fps-text FREQUENCY DURATION", "(zptool help gfx fps-text)"},
        {"hex", "tilemap 1", "usage: zptool hex tilemap COL ROW ROT SCALE", "(zptool help hex tilemap)"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool(c.command, c.args);
        std::string call = std::string(c.command) + " " + c.args;
        EXPECT_EQ(r.code, 1) << call;
        std::vector<std::string> lines = OutputLines(r.err);
        ASSERT_EQ(lines.size(), 1u) << call << ": " << r.err;
        EXPECT_EQ(lines[0].rfind(c.usage, 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.pointer), std::string::npos) << lines[0];
        EXPECT_LE(lines[0].size(), 2 * kHelpWidth) << lines[0];
    }
}

TEST(ZpToolHelp, NoArgumentsListsTheGroupsAndFails)
{
    ToolResult bare = RunZptool("");
    ToolResult help = RunZptool("help");
    EXPECT_EQ(bare.code, 1);
    EXPECT_TRUE(bare.out.empty());
    EXPECT_EQ(bare.err, help.out);
}

TEST(ZpToolHelp, DocsFileIsTheMarkdownReference)
{
    ToolResult r = RunZptool("help", "--markdown");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string docs = ReadWholeFile(SourceDir() + "/docs/zptool.md");
    EXPECT_EQ(docs, r.out) << "docs/zptool.md is out of date: run zptool help --markdown > docs/zptool.md";
    // Every group has its section, linked from the group table.
    for (const std::string& group : IndentedNames(RunZptool("help").out))
    {
        EXPECT_NE(r.out.find("\n## " + group + "\n"), std::string::npos) << group;
        EXPECT_NE(r.out.find("| [`" + group + "`](#" + group + ") |"), std::string::npos) << group;
    }
}
