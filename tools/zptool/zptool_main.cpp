#include "zptool.h"

#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unistd.h>

namespace {
std::vector<ZpToolCommand>& Commands()
{
    static std::vector<ZpToolCommand> commands;
    return commands;
}

bool& MediaFlag()
{
    static bool media = false;
    return media;
}

char** g_argv = nullptr;
// The group and verb being run, for their usage line.
const ZpToolCommand* g_runningGroup = nullptr;
const ZpToolVerb* g_runningVerb = nullptr;

int PrintUsage()
{
    std::fputs(ToolGroupList().c_str(), stderr);
    return 1;
}

int RunGroup(const ZpToolCommand& group, const ZpToolArgs& args)
{
    g_runningGroup = &group;
    g_runningVerb = ToolFindVerb(group, args);
    if (g_runningVerb && g_runningVerb->run)
        return g_runningVerb->run(args);
    if (group.run)
        return group.run(args);
    // A verb this program does not hold may be a part the sibling adds.
    if (!args.empty())
        ToolHandOver();
    return ToolUsage(group.name);
}
} // namespace

namespace {
// A group's own registration and the verb tables that parts of it add from
// other files.
struct GroupPart
{
    const char* summary;
    const ZpToolVerb* verbs;
    size_t verbCount;
};
struct GroupRegistrations
{
    const ZpToolCommand* own = nullptr;
    ZpToolCommand ownCopy{};
    std::vector<GroupPart> parts;
    std::vector<ZpToolVerb> joined;
};
std::map<std::string, GroupRegistrations>& Registrations()
{
    static std::map<std::string, GroupRegistrations> registrations;
    return registrations;
}

// The group as the dispatcher sees it: its own verbs, then the parts'
// tables in the order of their first verbs' names (not the order the files
// happened to register in). Without an own registration, the summary of
// the first part.
void JoinGroup(const char* name)
{
    GroupRegistrations& entry = Registrations()[name];
    std::sort(entry.parts.begin(), entry.parts.end(), [](const GroupPart& a, const GroupPart& b) {
        return std::strcmp(a.verbs[0].name, b.verbs[0].name) < 0;
    });
    ZpToolCommand command = entry.own ? entry.ownCopy : ZpToolCommand{name, entry.parts[0].summary, nullptr, 0, nullptr};
    if (!entry.parts.empty())
    {
        entry.joined.assign(command.verbs, command.verbs + command.verbCount);
        for (const GroupPart& part : entry.parts)
            entry.joined.insert(entry.joined.end(), part.verbs, part.verbs + part.verbCount);
        command.verbs = entry.joined.data();
        command.verbCount = entry.joined.size();
    }
    for (ZpToolCommand& c : Commands())
        if (std::strcmp(c.name, name) == 0)
        {
            c = command;
            return;
        }
    Commands().push_back(command);
}
} // namespace

ZpToolRegistrar::ZpToolRegistrar(const char* name, const char* summary, const ZpToolVerb* verbs, size_t verbCount,
                                 ZpToolHandler run)
{
    GroupRegistrations& entry = Registrations()[name];
    entry.ownCopy = {name, summary, verbs, verbCount, run};
    entry.own = &entry.ownCopy;
    JoinGroup(name);
}

ZpToolPartRegistrar::ZpToolPartRegistrar(const char* name, const char* summary, const ZpToolVerb* verbs,
                                         size_t verbCount)
{
    Registrations()[name].parts.push_back({summary, verbs, verbCount});
    JoinGroup(name);
}

std::vector<const ZpToolCommand*> ToolCommands()
{
    std::vector<const ZpToolCommand*> commands;
    for (const auto& c : Commands())
        commands.push_back(&c);
    std::sort(commands.begin(), commands.end(),
              [](const ZpToolCommand* a, const ZpToolCommand* b) { return std::strcmp(a->name, b->name) < 0; });
    return commands;
}

const ZpToolCommand* ToolFindCommand(const std::string& name)
{
    for (const auto& c : Commands())
        if (name == c.name)
            return &c;
    return nullptr;
}

bool ToolIsSingle(const ZpToolCommand& command)
{
    return command.verbCount == 1 && command.verbs[0].name[0] == 0;
}

const ZpToolVerb* ToolFindVerb(const ZpToolCommand& command, const ZpToolArgs& args)
{
    if (ToolIsSingle(command))
        return &command.verbs[0];
    if (args.empty())
        return nullptr;
    for (size_t i = 0; i < command.verbCount; ++i)
        if (args[0] == command.verbs[i].name)
            return &command.verbs[i];
    return nullptr;
}

ZpToolMediaMark::ZpToolMediaMark()
{
    MediaFlag() = true;
}

void ToolHandOver()
{
    if (!MediaFlag() && g_argv != nullptr)
    {
        std::string program = GetProgramPath();
        size_t slash = program.rfind('/');
        if (slash != std::string::npos)
        {
            std::string sibling = program.substr(0, slash + 1) + "zptool-media";
            if (access(sibling.c_str(), X_OK) == 0)
            {
                std::fflush(stdout);
                std::fflush(stderr);
                execv(sibling.c_str(), g_argv);
                ToolFail("cannot run '%s'", sibling.c_str());
            }
        }
    }
}

int ToolFail(const char* format, ...)
{
    std::fputs("zptool: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 1;
}

int ToolUsage(const char* command)
{
    const ZpToolCommand* c = ToolFindCommand(command);
    if (!c)
        std::fprintf(stderr, "usage: zptool %s\n", command);
    else if (ToolIsSingle(*c))
        std::fprintf(stderr, "usage: zptool %s %s   (zptool help %s)\n", command, c->verbs[0].args, command);
    else if (c == g_runningGroup && g_runningVerb)
        std::fprintf(stderr, "usage: zptool %s %s%s%s   (zptool help %s %s)\n", command, g_runningVerb->name,
                     g_runningVerb->args[0] ? " " : "", g_runningVerb->args, command, g_runningVerb->name);
    else
        std::fprintf(stderr, "usage: zptool %s VERB [ARGS...]   (zptool help %s lists the verbs)\n", command, command);
    return 1;
}

bool ToolOpenFile(const std::string& path, OsFile& file)
{
    if (file.Open(path.c_str(), GENERIC_READ, OPEN_EXISTING))
        return true;
    DWORD error = GetLastError();
    // What is there but is no file (a folder, a FIFO) cannot be read.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        ToolFail("cannot open '%s'", path.c_str());
    else
        ToolFail("cannot read '%s'", path.c_str());
    return false;
}

bool ToolParseDecimal(const std::string& text, uint32_t low, uint32_t high, uint32_t& out)
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value < low || value > high)
        return false;
    out = uint32_t(value);
    return true;
}

bool ToolParseInt(const std::string& text, int32_t low, int32_t high, int32_t& out)
{
    bool negative = low < 0 && !text.empty() && text[0] == '-';
    uint32_t magnitude = 0;
    if (!ToolParseDecimal(negative ? text.substr(1) : text, 0, 0x80000000u, magnitude))
        return false;
    int64_t value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    if (value < low || value > high)
        return false;
    out = int32_t(value);
    return true;
}

bool ToolParsePair(const std::string& text, const char* separators, int32_t low, int32_t high, int32_t& first,
                   int32_t& second)
{
    size_t at = text.find_first_of(separators);
    int32_t a = 0;
    int32_t b = 0;
    if (at == std::string::npos || !ToolParseInt(text.substr(0, at), low, high, a) ||
        !ToolParseInt(text.substr(at + 1), low, high, b))
        return false;
    first = a;
    second = b;
    return true;
}

bool ToolParseFloat(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return end && *end == 0;
}

bool ToolParseDouble(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == 0;
}

bool ToolReadFile(const std::string& path, std::vector<unsigned char>& out)
{
    out.clear();
    OsFile file;
    if (!ToolOpenFile(path, file))
        return false;
    unsigned char buffer[1 << 16];
    for (;;)
    {
        size_t n = 0;
        if (!file.Read(buffer, sizeof buffer, &n))
        {
            ToolFail("cannot read '%s'", path.c_str());
            return false;
        }
        out.insert(out.end(), buffer, buffer + n);
        if (n < sizeof buffer)
            return true;
    }
}

bool ToolWriteFile(const std::string& path, const std::vector<unsigned char>& data)
{
    std::string reason;
    if (ReplaceFileContents(path.c_str(), data.data(), data.size(), &reason))
        return true;
    ToolFail("%s", reason.c_str());
    return false;
}

int main(int argc, char** argv)
{
    g_argv = argv;
    TakeFileSizeLimitAsWriteErrors();
    if (argc < 2)
    {
        // The full list is the sibling's, which holds every command.
        ToolHandOver();
        return PrintUsage();
    }
    const ZpToolCommand* c = ToolFindCommand(argv[1]);
    if (!c)
    {
        ToolHandOver();
        ToolFail("unknown command '%s'", argv[1]);
        return PrintUsage();
    }
    return RunGroup(*c, ZpToolArgs(argv + 2, argv + argc));
}
