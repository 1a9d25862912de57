// mods: the mods and maps a user folder holds, each checked as start-up would
// check it, with the reason when it would be refused.
#include "files/zp_modifications.h"
#include "files/zp_pack.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_files.h"
#include "zptool.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void CatchLine(const char* line, size_t length, void* user)
{
    static_cast<std::vector<std::string>*>(user)->emplace_back(line, length);
}

std::vector<std::string> PackNames(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*.zppack").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
    {
        if (!(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN)))
        {
            std::string name = data.cFileName;
            names.push_back(name.substr(0, name.size() - 7));
        }
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

int RunMods(const ZpToolArgs& args)
{
    std::string program, user;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--program" && i + 1 < args.size())
            program = args[++i];
        else if (args[i] == "--user" && i + 1 < args.size())
            user = args[++i];
        else
            return ToolUsage("mods");
    }
    if (program.empty() || user.empty())
        return ToolUsage("mods");
    char here[4096];
    if (!getcwd(here, sizeof here))
        here[0] = 0;
    // The user folder is taken before the move into the program folder.
    if (user[0] != '/' && here[0])
        user = std::string(here) + "/" + user;
    if (chdir(program.c_str()) != 0)
        return ToolFail("cannot enter the program folder '%s'", program.c_str());
    std::string mods = user + "/Mods\\", maps = user + "/Maps\\";
    std::vector<std::string> modNames = PackNames(mods), mapNames = PackNames(maps);
    std::string requested;
    for (const std::string& n : modNames)
        requested += (requested.empty() ? "mod:" : ", mod:") + n;
    for (const std::string& n : mapNames)
        requested += (requested.empty() ? "map:" : ", map:") + n;

    PackTable packs;
    PackTableFileAccess access(packs);
    ZP_MODIFICATIONS manager;
    manager.SetFileAccess(&access);
    std::vector<std::string> lines;
    LogSetSink(&CatchLine, &lines);
    CString accepted;
    manager.Load(true, accepted, false, requested.c_str(), mods.c_str(), maps.c_str(), "Resources\\", "System\\");
    LogSetSink(nullptr, nullptr);

    auto report = [&](const char* label, const std::string& name, const CDynamicArray<ModRecord>& records) {
        for (const ModRecord& r : records)
        {
            if (r.fileName == name.c_str())
            {
                std::printf("%s %s: accepted \"%s\" %s %u bytes\n", label, name.c_str(), r.name.GetText(),
                            UuidToText(r.uuid).GetText(), r.dataSize);
                return;
            }
        }
        std::string reason = "refused";
        std::string key = std::string(label) + " '" + name + "'";
        for (const std::string& line : lines)
        {
            if (line.find(key) != std::string::npos)
                reason = "refused: " + line;
        }
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        std::printf("%s %s: %s\n", label, name.c_str(), reason.c_str());
    };
    for (const std::string& n : modNames)
        report("mod", n, manager.GetModRecords());
    for (const std::string& n : mapNames)
        report("map", n, manager.GetMapRecords());
    if (modNames.empty() && mapNames.empty())
        std::printf("no mods or maps\n");
    if (here[0] && chdir(here) != 0)
        return 1;
    return 0;
}

int RunCheck(const ZpToolArgs& args)
{
    return RunMods(ZpToolArgs(args.begin() + 1, args.end()));
}

// The group's own handler: "zptool mods --program DIR --user DIR" stays the
// check it always was.
int RunModsGroup(const ZpToolArgs& args)
{
    if (!args.empty() && args[0] == "--program")
        return RunMods(args);
    return ToolUsage("mods");
}

int RunMainIndex(const ZpToolArgs& args)
{
    std::string program, out;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--out" && i + 1 < args.size())
            out = args[++i];
        else if (program.empty() && args[i].compare(0, 2, "--") != 0)
            program = args[i];
        else
            return ToolUsage("mods");
    }
    if (program.empty())
        return ToolUsage("mods");
    char here[4096];
    if (!getcwd(here, sizeof here))
        return ToolFail("cannot read the current folder");
    if (out.empty())
        out = program + "/index";
    // The output is named from here, before the move into the program folder.
    if (out[0] != '/')
        out = std::string(here) + "/" + out;
    if (chdir(program.c_str()) != 0)
        return ToolFail("cannot enter the program folder '%s'", program.c_str());

    PackTable packs;
    PackTableFileAccess access(packs);
    ZP_MODIFICATIONS manager;
    manager.SetFileAccess(&access);
    CDynamicArray<unsigned char> stored;
    CString reason;
    const bool built = manager.BuildMainIndex("Resources\\", "System\\", "main", stored, reason);
    if (chdir(here) != 0)
        return ToolFail("cannot go back to '%s'", here);
    if (!built)
        return ToolFail("main index of '%s': %s", program.c_str(), reason.GetText());

    // An unchanged index is left as it is (its time too); a new one replaces
    // the old only once it is written whole.
    std::string old;
    if (FILE* f = std::fopen(out.c_str(), "rb"))
    {
        char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            old.append(chunk, got);
        std::fclose(f);
    }
    const std::string bytes(reinterpret_cast<const char*>(stored.GetData()), stored.GetCount());
    if (old != bytes)
    {
        const std::string temporary = out + ".new";
        FILE* f = std::fopen(temporary.c_str(), "wb");
        if (!f)
            return ToolFail("cannot write '%s'", temporary.c_str());
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), out.c_str()) != 0)
        {
            std::remove(temporary.c_str());
            return ToolFail("cannot write '%s'", out.c_str());
        }
    }
    std::printf("%s: main index, %u bytes\n", out.c_str(), stored.GetCount());
    return 0;
}

}  // namespace

namespace {
const ZpToolVerb kModsVerbs[] = {
    {"check", "--program DIR --user DIR", "the mods and maps the file service finds, accepted or refused and why",
     RunCheck, "also as \"zptool mods --program DIR --user DIR\""},
    {"main-index", "PROGRAM_DIR [--out FILE]",
     "the main index of a program folder's game data, as start-up checks it",
     RunMainIndex, "--out FILE: where it goes, PROGRAM_DIR/index by default; an unchanged index is not rewritten"},
};
} // namespace

ZPTOOL_GROUP("mods", "the mods and maps of a program and user folder, the main index of its game data", kModsVerbs,
             RunModsGroup);
