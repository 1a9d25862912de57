#include "zptool.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace {
std::vector<ZpToolCommand>& Commands()
{
    static std::vector<ZpToolCommand> commands;
    return commands;
}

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

bool ToolReadFile(const std::string& path, std::vector<unsigned char>& out)
{
    out.clear();
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
    {
        ToolFail("cannot open '%s'", path.c_str());
        return false;
    }
    unsigned char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    // A folder opens but fails on its first read.
    bool ok = !std::ferror(file);
    std::fclose(file);
    if (!ok)
        ToolFail("cannot read '%s'", path.c_str());
    return ok;
}

bool ToolWriteFile(const std::string& path, const std::vector<unsigned char>& data)
{
    std::string temp = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
        {
            ToolFail("cannot create '%s'", temp.c_str());
            return false;
        }
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        out.flush();
        if (!out)
        {
            ToolFail("cannot write '%s'", temp.c_str());
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0)
    {
        ToolFail("cannot rename '%s' to '%s'", temp.c_str(), path.c_str());
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return PrintUsage();
    const ZpToolCommand* c = FindCommand(argv[1]);
    if (!c)
    {
        ToolFail("unknown command '%s'", argv[1]);
        return PrintUsage();
    }
    ZpToolArgs args(argv + 2, argv + argc);
    return c->run(args);
}
