// net maps: the map catalogue of a program folder as the game builds it,
// the scene files read through the scene reader and listed through the
// modification manager; the same catalogue for the maps of net session.

#include "files/zp_modifications.h"
#include "game/core/gmMRVMapSources.h"
#include "net/zp_net_lobby.h"
#include "zptool.h"
#include "units/zptool_units_data.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// Builds the map catalogue of a program folder and prints it one map per line, or hands the
// multiplayer list to the network session through a function pointer set at start-up. Both ways
// open a data session, load the modifications and install catalogue sources that are static state
// of MapCatalogue. The sources have to be installed before a load and are cleared right after it,
// while the session is still alive; printing then works from the filled list.
extern bool (*g_netSessionGameMaps)(const std::string& program, MapCatalogueList& maps);

namespace {

// Races outside 0 to 5 become "?" instead of indexing past the table, so the races 0 and 7 give
// the first key followed by ",?". An empty list gives an empty string.
std::string RaceList(const LobbyMapEntry& entry)
{
    std::string out;
    for (int32_t race : entry.races)
    {
        if (!out.empty())
            out += ",";
        out += race >= 0 && race < 6 ? RaceKeys[race] : "?";
    }
    return out;
}

// The digests are read as raw memory, so the order of the output is the field order of ModDigests.
// Each byte becomes two lower-case digits, high half first: 0xA7 gives "a7".
std::string HexDigests(const ModDigests& digests)
{
    static const char kHex[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(&digests);
    std::string out;
    for (size_t i = 0; i < sizeof digests; ++i)
    {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

// The program folder opened with its modifications, the game's catalogue
// sources installed over them; false after a message.
bool OpenMapSources(UnitsData& session, const UnitsOptions& options)
{
    // On false no sources have been installed, so callers return without CloseMapSources; after
    // true they have to call it.
    if (!session.Open(options))
        return false;
    ZP_MODIFICATIONS& manager = GetModifications();
    CString accepted;
    manager.Load(true, accepted, false, "", "", "", "Resources\\", "System\\");
    InstallMapCatalogueSources();
    return true;
}

void CloseMapSources()
{
    MapCatalogue::SetSources(nullptr, nullptr);
    MapCatalogue::SetDigester(nullptr);
}

// The multiplayer maps of the program folder as the game's lobby reads them.
bool ReadProgramMaps(const std::string& program, MapCatalogueList& maps)
{
    UnitsOptions options;
    options.program = program;
    UnitsData session;
    if (!OpenMapSources(session, options))
        return false;
    // The result is held back so that the sources are removed after a failed load too.
    const bool loaded = MapCatalogue::Load(maps);
    CloseMapSources();
    return loaded;
}

int NetMaps(const ZpToolArgs& args)
{
    UnitsOptions options;
    bool single = false, digests = false;
    std::vector<std::string> admitted;
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] == "--single")
            single = true;
        else if (args[i] == "--digests")
            digests = true;
        else if (args[i] == "--admit" && i + 1 < args.size())
        {
            // Empty names are dropped, so "a,,b" admits a and b, and a repeated --admit adds to
            // the list.
            std::stringstream names(args[++i]);
            for (std::string name; std::getline(names, name, ',');)
                if (!name.empty())
                    admitted.push_back(name);
        }
        else if (args[i] == "--program" && i + 1 < args.size())
            options.program = args[++i];
        else
            return ToolUsage("net maps");
    }
    UnitsData session;
    if (!OpenMapSources(session, options))
        return 1;
    MapCatalogueList list;
    // Counted after opening, so that the warning search below covers just the lines logged from
    // the load on.
    const size_t logged = session.Lines().size();
    const bool loaded = single ? MapCatalogue::LoadMapInfo(list, admitted) : MapCatalogue::Load(list);
    CloseMapSources();
    if (!loaded)
        return ToolFail("no map sources");
    for (const LobbyMapEntry& entry : list)
    {
        std::printf("%s %s %s", entry.id.c_str(), RaceList(entry).c_str(), entry.path.c_str());
        if (single)
            std::printf(" minimap \"%s\"", entry.minimap.c_str());
        if (digests)
        {
            ModDigests now;
            // A file that cannot be hashed prints "none" and the listing goes on.
            const bool hashed = ComputeMapFileDigests(entry.path, now);
            std::printf(" file %s pack %s", hashed ? HexDigests(now).c_str() : "none",
                        HexDigests(entry.mod.digests).c_str());
        }
        std::printf("\n");
    }
    // The catalogue's warnings (two maps with one id).
    const std::vector<std::string>& lines = session.Lines();
    // Printing starts at the matched words, which drops whatever prefix the log put before them.
    for (size_t i = logged; i < lines.size(); ++i)
        if (lines[i].find("Multiplayer maps") != std::string::npos)
            std::printf("%s\n", lines[i].substr(lines[i].find("Multiplayer maps")).c_str());
    std::printf("count %zu\n", list.size());
    return 0;
}

const ZpToolVerb kNetMapVerbs[] = {
    {"maps", "[--program DIR] [--single [--admit ID,...]] [--digests]", "the map catalogue of a program folder",
     NetMaps,
     "prints <id> <races comma-separated> <path> per map, the same-id warnings, then count <n>\n"
     "--single: the single-player list instead, each with minimap \"<name>\"\n"
     "--admit: map ids admitted to it without \"singlemap\"\n"
     "--digests: file <the file's digests now> pack <the providing pack's> (hex, MD5 then SHA-256)"},
};

struct InstallSessionMaps
{
    // Runs during static initialisation, so the pointer is set without a call from the tool's main
    // code.
    InstallSessionMaps() { g_netSessionGameMaps = &ReadProgramMaps; }
} s_installSessionMaps;

} // namespace

ZPTOOL_GROUP_PART("net", "the network transport, lobbies and the lobby server", kNetMapVerbs);
