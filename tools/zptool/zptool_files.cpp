// open: which source serves a name through the file service, as the game
// would open it with the user's mods and maps active.
#include "files/zp_io_service.h"
#include "files/zp_modifications.h"
#include "kernel/zp_log.h"
#include "platform/win32/path_resolver.h"
#include "zptool.h"

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Swallows log lines while RunOpen works, so they do not mix with its one line of output.
void Discard(const char*, size_t, void*) {}

// "mod:A, mod:B, map:C" of every pack in the user's Mods and Maps folders.
std::string EveryModAndMap(const std::string& mods, const std::string& maps)
{
    std::string requested;
    const struct
    {
        const std::string& folder;
        const char* prefix;
    } kinds[] = {{mods, "mod:"}, {maps, "map:"}};
    // Mods are listed before maps. A missing folder or one without packs adds nothing.
    for (const auto& kind : kinds)
    {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((kind.folder + "*.zppack").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        // FindFirstFileA has already filled data with the first match, so the body runs before the
        // next one is fetched.
        do
        {
            std::string name = data.cFileName;
            // ".zppack" is 7 characters: "Alps.zppack" has 11, so the first 4 remain and the entry
            // is "mod:Alps". A file called just ".zppack" would leave no name and is skipped.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.size() > 7)
                requested += (requested.empty() ? "" : ", ") + std::string(kind.prefix) + name.substr(0, name.size() - 7);
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    return requested;
}

bool StartsWith(const std::string& text, const std::string& head)
{
    // An empty head matches nothing; otherwise, with no --user folder, each path would count as
    // lying in Mods.
    return !head.empty() && text.compare(0, head.size(), head) == 0;
}

int RunOpen(const ZpToolArgs& args)
{
    std::string name, program, user;
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--program" && i + 1 < args.size())
            program = args[++i];
        else if (args[i] == "--user" && i + 1 < args.size())
            user = args[++i];
        else if (name.empty() && args[i].compare(0, 2, "--") != 0)
            name = args[i];
        else
            return ToolUsage("open");
    }
    if (name.empty() || program.empty())
        return ToolUsage("open");
    char here[4096];
    if (!getcwd(here, sizeof here))
        here[0] = 0;
    // Made absolute before the chdir below, which would otherwise make a relative --user point
    // inside the program folder.
    if (!user.empty() && user[0] != '/' && here[0])
        user = std::string(here) + "/" + user;
    // The game runs in its program folder; relative game-data names lie there.
    if (chdir(program.c_str()) != 0)
        return ToolFail("cannot enter the program folder '%s'", program.c_str());
    LogSetSink(&Discard, nullptr);
    // Stays 1 until the file opens. The block ends the service's life before the log sink is taken
    // away, so what it logs while closing is discarded too.
    int result = 1;
    {
        char folder[4096];
        ZP_IO_SERVICE service(getcwd(folder, sizeof folder));
        std::string mods = user.empty() ? "" : user + "/Mods\\";
        std::string maps = user.empty() ? "" : user + "/Maps\\";
        ZP_MODIFICATIONS& manager = GetModifications();
        // Set before Load, so that the manager has the service's file access while it loads the
        // packs. It is cleared again before the block ends, because the manager is not owned here
        // and would keep a pointer to a destroyed service.
        manager.SetFileAccess(service.GetModFileAccess());
        CString accepted;
        manager.Load(true, accepted, false, EveryModAndMap(mods, maps).c_str(), mods.c_str(), maps.c_str(),
                     "Resources\\", "System\\");
        HANDLE file = service.CreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
        {
            CString path;
            std::string source = service.DescribeSource(file, path);
            // A loose file's path is resolved to the real one on disk; other sources print the
            // path as the service describes it.
            std::string where = source == "loose" ? ResolvePath(path.GetText()) : std::string(path.GetText());
            if (source != "loose" && (StartsWith(where, mods) || StartsWith(where, maps)))
                source = StartsWith(where, mods) ? "mod" : "map";
            DWORD high = 0;
            DWORD low = service.GetFileSize(file, &high);
            // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. The cast to
            // 64 bits must come before the shift.
            std::printf("%s %s %llu bytes\n", source.c_str(), where.c_str(),
                        static_cast<unsigned long long>((uint64_t(high) << 32) | low));
            service.CloseHandle(file);
            result = 0;
        }
        manager.SetFileAccess(nullptr);
    }
    LogSetSink(nullptr, nullptr);
    // Goes back to the starting folder, if getcwd could name it, so the chdir does not outlast the
    // command.
    if (here[0] && chdir(here) != 0)
        return 1;
    if (result != 0)
        std::fprintf(stderr, "zptool: no source serves '%s'\n", name.c_str());
    return result;
}

} // namespace

namespace {
// The verb's name is empty, so the arguments start at index 0 in RunOpen.
const ZpToolVerb kOpenVerbs[] = {
    {"", "NAME --program DIR [--user DIR]", "which source of the file service serves a file name, and its size",
     RunOpen},
};
} // namespace

ZPTOOL_GROUP("open", "a file name through the file service", kOpenVerbs, nullptr);
