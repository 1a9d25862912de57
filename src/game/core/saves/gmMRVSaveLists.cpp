// The save and map lists of the menus.

#include "game/core/saves/gmMRVSaveLists.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"
#include "platform/win32/win_files.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

namespace {

// Builds what the menus show of saved games. ScanSaveFolder reads the header of each matching file
// and sorts the records newest first, and the three Format functions turn one record into its
// short texts. BuildMapList takes such records, keeps the network saves and pairs each with the
// catalogue entry of the same scene, compared without regard to case.
bool SameSceneName(const CString& a, const CString& b)
{
    return TextEqualNoCase(a.GetText(), b.GetText());
}

} // namespace

// Copies field by field, so a field added to MapListEntry has to be added here as well or
// BuildMapList would lose it.
MapListEntry& MapListEntry::Assign(const MapListEntry& entry)
{
    for (int i = 0; i < 4; ++i)
        texts[i] = entry.texts[i];
    raceIds = entry.raceIds;
    mod = entry.mod;
    return *this;
}

void ScanSaveFolder(std::vector<SaveInfo>& out, const char* extension, const char* folder)
{
    out.clear();
    const std::string base = folder ? folder : (g_kernel ? g_kernel->GetSaveFolder() : "");
    const std::string pattern = base + "\\*." + (extension ? extension : "dat");
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
    {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        const std::string path = base + "\\" + data.cFileName;
        SaveInfo info;
        // The extension test inside is exact, so a file such as "A.DAT" that the search pattern
        // finds is still left out. The continue goes on to FindNextFileA, so the search moves
        // forward.
        if (!ReadSaveInfo(path.c_str(), info))
            continue;
        // Set only after the read, because ReadSaveInfo empties the whole record.
        info.filePath = path.c_str();
        out.push_back(std::move(info));
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // Files with the same time keep the order in which the folder search gave them.
    std::stable_sort(out.begin(), out.end(),
                     [](const SaveInfo& a, const SaveInfo& b) { return a.fileTime > b.fileTime; });
}

CString FormatSaveTime(const SaveInfo& info)
{
    FILETIME time{DWORD(info.fileTime & 0xFFFFFFFFu), DWORD(info.fileTime >> 32)};
    SYSTEMTIME fields{};
    if (!FileTimeToSystemTime(&time, &fields))
        return CString();
    struct tm calendar{};
    // A tm counts years from 1900 and months from 0: March 2024 becomes 124 and 2. The weekday
    // needs no change, as both structures count from Sunday as 0.
    calendar.tm_year = fields.wYear - 1900;
    calendar.tm_mon = fields.wMonth - 1;
    calendar.tm_mday = fields.wDay;
    calendar.tm_hour = fields.wHour;
    calendar.tm_min = fields.wMinute;
    calendar.tm_sec = fields.wSecond;
    calendar.tm_wday = fields.wDayOfWeek;
    char text[64];
    if (std::strftime(text, sizeof text, "%d %b %Y %H:%M", &calendar) == 0)
        return CString();
    return CString(text);
}

CString FormatSaveGameKind(const SaveInfo& info)
{
    switch (info.gameKind)
    {
    // A save without a special kind shows the side being played, with the side's name itself as
    // the text id.
    case SAVEINFO_KIND_NONE: return CString(TranslateText(info.playerSide.GetText(), info.playerSide.GetText()));
    case SAVEINFO_KIND_SINGLE_MAP: return CString(TranslateText("str_singleGame", nullptr));
    case SAVEINFO_KIND_HOTSEAT:
    case SAVEINFO_KIND_SINGLE_HOTSEAT: return CString(TranslateText("str_network_hotseat", nullptr));
    case SAVEINFO_KIND_NETWORK: return CString(TranslateText("str_network_game", nullptr));
    default: return CString();
    }
}

CString FormatSaveTurn(const SaveInfo& info)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s %d", TranslateText("sid_turn", nullptr), info.turn);
    return CString(text);
}

void BuildMapList(const std::vector<SaveInfo>& saves, const std::vector<MapListEntry>& catalogue,
                  std::vector<SaveInfo>& outSaves, std::vector<MapListEntry>& outMaps)
{
    // Both outputs are emptied before the input is read, so neither may be the same vector as an
    // input.
    outSaves.clear();
    outMaps.clear();
    for (const SaveInfo& save : saves)
    {
        if (save.gameKind != SAVEINFO_KIND_NETWORK)
            continue;
        // The first entry with the scene's name wins. A save whose map is not in the catalogue is
        // dropped from both outputs.
        const auto match = std::find_if(catalogue.begin(), catalogue.end(), [&](const MapListEntry& entry) {
            return SameSceneName(entry.texts[2], save.sceneName);
        });
        if (match == catalogue.end())
            continue;
        MapListEntry& entry = outMaps.emplace_back();
        entry.Assign(*match);
        // Has to follow Assign, which copies the catalogue's own second text over this one.
        entry.texts[1] = FileBareName(save.filePath.GetText()).c_str();
        outSaves.push_back(save);
    }
}
