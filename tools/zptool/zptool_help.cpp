// zptool help: the groups, their verbs and each verb's arguments, printed from
// the same tables the groups dispatch through, as plain text or as the
// markdown of docs/zptool.md.

#include "zptool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Prints the help pages from the tables of groups and verbs, so a change to a table shows up in
// both the plain and the markdown form. RunHelp chooses the page by the number of words: none
// lists the groups, one shows a group or the markdown reference, and two show a verb. VerbLine
// builds the call line and ForEachLine splits the details for both forms. Names, arguments and
// summaries are read without a null test and use "" for nothing, while details may be null.
std::string VerbLine(const ZpToolCommand& group, const ZpToolVerb& verb)
{
    std::string line = std::string("zptool ") + group.name;
    if (verb.name[0])
        line += std::string(" ") + verb.name;
    if (verb.args[0])
        line += std::string(" ") + verb.args;
    return line;
}

// Each line of a '\n'-joined text, given to `emit`.
template <typename Emit>
void ForEachLine(const char* text, Emit emit)
{
    if (!text)
        return;
    std::string all(text);
    size_t from = 0;
    // With <= an empty text still gives one empty line, and a final '\n' gives an empty last line.
    // "a\nb" has size 3: "a" moves from to 2, "b" moves it to 4, and the loop ends.
    while (from <= all.size())
    {
        size_t end = all.find('\n', from);
        if (end == std::string::npos)
            end = all.size();
        emit(all.substr(from, end - from));
        from = end + 1;
    }
}

int HelpGroups()
{
    std::fputs(ToolGroupList().c_str(), stdout);
    return 0;
}

int HelpGroup(const ZpToolCommand& group)
{
    // A single group has one verb, at index 0, and its arguments follow the group name directly,
    // so its page is the verb's own page.
    if (ToolIsSingle(group))
    {
        const ZpToolVerb& verb = group.verbs[0];
        std::printf("usage: %s\n%s\n", VerbLine(group, verb).c_str(), verb.summary);
        ForEachLine(verb.details, [](const std::string& line) { std::printf("  %s\n", line.c_str()); });
        return 0;
    }
    std::printf("zptool %s: %s\n", group.name, group.summary);
    // The longest name sets the column width: with "tga", "resize" and "convert" the names are
    // padded to 7.
    size_t width = 0;
    for (size_t i = 0; i < group.verbCount; ++i)
        width = std::max(width, std::strlen(group.verbs[i].name));
    for (size_t i = 0; i < group.verbCount; ++i)
        std::printf("  %-*s %s\n", int(width), group.verbs[i].name, group.verbs[i].args);
    std::printf("zptool help %s VERB: what a verb does, and its options\n", group.name);
    return 0;
}

int HelpVerb(const ZpToolCommand& group, const ZpToolVerb& verb)
{
    std::printf("usage: %s\n%s\n", VerbLine(group, verb).c_str(), verb.summary);
    ForEachLine(verb.details, [](const std::string& line) { std::printf("  %s\n", line.c_str()); });
    return 0;
}

// A table cell: a pipe would end it.
std::string Cell(const char* text)
{
    std::string cell;
    for (const char* p = text; *p; ++p)
    {
        // The backslash goes in before the pipe, so "md5|sha256" becomes "md5\|sha256" and stays
        // in one cell.
        if (*p == '|')
            cell += '\\';
        cell += *p;
    }
    return cell;
}

void MarkdownDetails(const char* details)
{
    if (!details)
        return;
    // The fence keeps the line breaks and symbols of the details as they are written.
    std::printf("\n```\n");
    ForEachLine(details, [](const std::string& line) { std::printf("%s\n", line.c_str()); });
    std::printf("```\n");
}

int HelpMarkdown()
{
    const std::vector<const ZpToolCommand*> groups = ToolCommands();
    // This text is a printf format, so a percent sign added to it must be doubled.
    std::printf("# zptool\n\n"
                "`build/tools/zptool/zptool` runs the engine's own operations on the command line: it inspects\n"
                "and builds data files, runs scripts, draws scenes headless and prints what the engine computes.\n"
                "Every command prints plain text on stdout; a failure prints `zptool: MESSAGE` on stderr and\n"
                "exits non-zero; a wrong call prints a short usage line. `zptool help` lists the groups,\n"
                "`zptool help GROUP` a group's verbs and `zptool help GROUP VERB` a verb's options.\n\n"
                "This file is what `zptool help --markdown` prints; a test keeps the two equal, so after\n"
                "changing a group's table run `zptool help --markdown > docs/zptool.md`.\n\n"
                "## Groups\n\n| group | what it does |\n|---|---|\n");
    // The links rely on the "## name" headings printed below, whose anchors match the group names
    // as long as those are plain lower-case words.
    for (const ZpToolCommand* g : groups)
        std::printf("| [`%s`](#%s) | %s |\n", g->name, g->name, Cell(g->summary).c_str());
    for (const ZpToolCommand* g : groups)
    {
        std::printf("\n## %s\n\n", g->name);
        // A single group gets its call line and no table, so its text does not go through Cell.
        if (ToolIsSingle(*g))
        {
            const ZpToolVerb& verb = g->verbs[0];
            std::printf("`%s`\n\n%s\n", VerbLine(*g, verb).c_str(), verb.summary);
            MarkdownDetails(verb.details);
            continue;
        }
        std::printf("%s\n\n| verb | arguments | what it does |\n|---|---|---|\n", g->summary);
        for (size_t i = 0; i < g->verbCount; ++i)
        {
            const ZpToolVerb& verb = g->verbs[i];
            // The backticks are left out for a verb without arguments, since an empty pair would
            // show up as two characters.
            std::printf("| `%s` | %s%s%s | %s |\n", verb.name, verb.args[0] ? "`" : "", Cell(verb.args).c_str(),
                        verb.args[0] ? "`" : "", Cell(verb.summary).c_str());
        }
        // Details come in a second pass, because a heading between the rows would end the table.
        for (size_t i = 0; i < g->verbCount; ++i)
            if (g->verbs[i].details)
            {
                std::printf("\n### %s %s\n", g->name, g->verbs[i].name);
                MarkdownDetails(g->verbs[i].details);
            }
    }
    return 0;
}

int RunHelp(const ZpToolArgs& args)
{
    // The sibling program holds every group.
    ToolHandOver();
    if (args.empty())
        return HelpGroups();
    // Tested before the group lookup, so "--markdown" cannot serve as a group name.
    if (args.size() == 1 && args[0] == "--markdown")
        return HelpMarkdown();
    if (args.size() > 2)
        return ToolUsage("help");
    const ZpToolCommand* group = ToolFindCommand(args[0]);
    if (!group)
        return ToolFail("no group '%s' (zptool help lists them)", args[0].c_str());
    if (args.size() == 1)
        return HelpGroup(*group);
    // A second word makes no sense for a single group, whose only verb has no name to look up.
    if (ToolIsSingle(*group))
        return ToolFail("%s has no verbs (zptool help %s)", group->name, group->name);
    const ZpToolVerb* verb = ToolFindVerb(*group, {args[1]});
    if (!verb)
        return ToolFail("%s has no verb '%s' (zptool help %s lists them)", group->name, args[1].c_str(), group->name);
    return HelpVerb(*group, *verb);
}

const ZpToolVerb kHelpVerbs[] = {
    {"", "[GROUP [VERB] | --markdown]", "the groups, a group's verbs, or a verb's arguments and options", RunHelp,
     "no argument: every group, one line each\n"
     "GROUP: the group's verbs, one line each with their arguments\n"
     "GROUP VERB: the verb's arguments and options\n"
     "--markdown: the whole reference as markdown (docs/zptool.md)"},
};

} // namespace

// Returns the list as text instead of printing it, so the caller chooses the stream; HelpGroups
// sends it to stdout.
std::string ToolGroupList()
{
    const std::vector<const ZpToolCommand*> groups = ToolCommands();
    size_t width = 0;
    for (const ZpToolCommand* g : groups)
        width = std::max(width, std::strlen(g->name));
    std::string text = "usage: zptool GROUP [VERB] [ARGS...]\ngroups:\n";
    for (const ZpToolCommand* g : groups)
    {
        std::string name = g->name;
        // Pads to one column past the longest name: with a width of 10, "hash" gets 7 spaces.
        // width is the maximum over the same groups, so the unsigned subtraction cannot wrap.
        text += "  " + name + std::string(width - name.size() + 1, ' ') + g->summary + "\n";
    }
    text += "zptool help GROUP: a group's verbs; zptool help GROUP VERB: a verb's options\n";
    return text;
}

ZPTOOL_GROUP("help", "this reference: groups, verbs, arguments and options", kHelpVerbs, nullptr);
