// Arena scheme files: a numbered text file per call that lists where the
// arena field generator put its objects.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"

#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <cstring>

namespace {

// "// сгенерирован автоматический - вручную не менять! " in Windows-1251.
constexpr const char kComment[] =
    "// \xF1\xE3\xE5\xED\xE5\xF0\xE8\xF0\xEE\xE2\xE0\xED \xE0\xE2\xF2\xEE\xEC\xE0\xF2\xE8\xF7\xE5\xF1\xEA\xE8\xE9"
    " - \xE2\xF0\xF3\xF7\xED\xF3\xFE \xED\xE5 \xEC\xE5\xED\xFF\xF2\xFC! ";

}  // namespace

bool ParseArenaSchemeName(const char* arenaFileName, HexArenaSchemeName& out)
{
    out = HexArenaSchemeName();
    const char* text = arenaFileName ? arenaFileName : "";
    const char* race = GetArenaRaceWord(GetRaceNumberFromName(text));
    if (!race)
        return false;
    const char* daytime = GetDaytimeFromName(text);
    if (!daytime)
        return false;
    out.race = race;
    out.daytime = daytime;
    const char* slash = std::strrchr(text, '\\');
    out.baseName = slash ? slash + 1 : text;
    const size_t at = std::strlen("arena_back_land__") + out.race.size();
    for (size_t i = at; i < at + 2 && i < out.baseName.size(); ++i)
        out.code.push_back(out.baseName[i]);
    out.prefix = "arena_" + out.race + "_" + out.code + "_";
    return true;
}

bool ArenaSchemeNumber(const std::string& prefix, const char* listedName, uint32_t& number)
{
    if (!listedName || std::strncmp(listedName, prefix.c_str(), prefix.size()) != 0)
        return false;
    const char* p = listedName + prefix.size();
    if (*p < '0' || *p > '9')
        return false;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + uint64_t(*p - '0');
        if (value > 0xFFFFFFFFu)
            value = 0xFFFFFFFFu;  // a longer run reads as the largest number
    }
    number = uint32_t(value);
    return true;
}

std::string ComposeArenaScheme(const HexArenaSchemeName& name, const HexArenaLayoutEntry* layout, uint32_t count)
{
    std::string text = kComment;
    text += "\r\narenascheme \"MyScheme\" \r\n{";
    text += "\r\n   playside \"" + name.race + "\";";
    text += "\r\n   time \"" + name.daytime + "\";";
    text += "\r\n   arenafile \"" + name.baseName + "\";";
    text += "\r\n   arenacode \"" + name.code + "\";";
    for (uint32_t i = 0; i < count; ++i)
    {
        text += "\r\n   item \"";
        text += layout[i].typeName.GetText();
        text += "\", " + std::to_string(layout[i].cell) + ";";
    }
    text += " \r\n}";
    return text;
}

std::string ArenaSchemeFolder(const std::string& workingFolder)
{
    return workingFolder + "\\resources\\Profiles\\ArenaSchemes";
}

bool ZPHexmap::WriteArenaScheme(const char* arenaFileName, const ZPHexmap& map, std::string* written)
{
    HexArenaSchemeName name;
    if (!ParseArenaSchemeName(arenaFileName, name))
        return false;
    // The code comes from the name's characters: one that is a separator
    // would put the file into another folder, so such a name writes nothing.
    if (name.code.find_first_of("/\\") != std::string::npos)
        return false;
    const std::string workingFolder = GetCurrentFolder();
    if (workingFolder.empty())
        return false;
    const std::string folder = ArenaSchemeFolder(workingFolder);
    CreateDirectoryA(folder.c_str(), nullptr);  // only the last level; failure is left to the write

    uint32_t highest = 0;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            uint32_t number = 0;
            if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                ArenaSchemeNumber(name.prefix, entry.cFileName, number) && number > highest)
                highest = number;
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    if (highest == 0xFFFFFFFFu)
        return false;  // no number above it is left
    const std::string fileName = name.prefix + std::to_string(highest + 1) + ".as";
    const std::string text = ComposeArenaScheme(name, map.arenaLayout.GetData(), map.arenaLayout.GetCount());
    if (!ReplaceFileContents(ResolvePath(folder + "\\" + fileName).c_str(), text))
        return false;
    if (written)
        *written = fileName;
    return true;
}
