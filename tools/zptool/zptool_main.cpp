#include "zptool.h"

#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

const ZpToolCommand* FindCommand(const char* name)
{
    for (const auto& c : Commands())
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

int PrintUsage()
{
    std::fprintf(stderr, "usage: zptool COMMAND [ARGS...]\ncommands:\n");
    auto commands = Commands();
    std::sort(commands.begin(), commands.end(),
              [](const ZpToolCommand& a, const ZpToolCommand& b) { return std::strcmp(a.name, b.name) < 0; });
    for (const auto& c : commands)
        std::fprintf(stderr, "  %s %s\n", c.name, c.usage);
    return 1;
}
} // namespace

ZpToolRegistrar::ZpToolRegistrar(const char* name, const char* usage, ZpToolHandler run)
{
    Commands().push_back({name, usage, run});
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
    const ZpToolCommand* c = FindCommand(command);
    std::fprintf(stderr, "usage: zptool %s %s\n", command, c ? c->usage : "");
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
    const ZpToolCommand* c = FindCommand(argv[1]);
    if (!c)
    {
        ToolHandOver();
        ToolFail("unknown command '%s'", argv[1]);
        return PrintUsage();
    }
    ZpToolArgs args(argv + 2, argv + argc);
    return c->run(args);
}
