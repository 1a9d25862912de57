#pragma once
// The lists of saved games and maps that the menus show: the save folder's
// headers newest first, the three short texts of a save, and the pairing of
// network saves with the maps of the map catalogue.

#include "files/zp_modifications.h"
#include "game/core/saves/gmMRVSaveInfo.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <vector>

// An entry of the map catalogue: four texts (the second a save's name when
// paired with one, the third the map's scene name), the map's side race ids
// and the mod the map comes from.
struct MapListEntry
{
    CString texts[4];
    CDynamicArray<int32_t> raceIds;
    ModRecord mod;

    MapListEntry& Assign(const MapListEntry& entry);
};

// The headers of the files "*.<extension>" of the folder (the kernel's save
// folder when null) that read, each with its full path, newest first by
// their whole file time.
void ScanSaveFolder(std::vector<SaveInfo>& out, const char* extension = "dat", const char* folder = nullptr);
// The file time as "%d %b %Y %H:%M" (as stored: local time).
CString FormatSaveTime(const SaveInfo& info);
CString FormatSaveGameKind(const SaveInfo& info);
CString FormatSaveTurn(const SaveInfo& info);
// The network saves whose scene a catalogue entry holds, each with a copy of
// that entry naming the save; the two outputs stay index-aligned.
void BuildMapList(const std::vector<SaveInfo>& saves, const std::vector<MapListEntry>& catalogue,
                  std::vector<SaveInfo>& outSaves, std::vector<MapListEntry>& outMaps);
