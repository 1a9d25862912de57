#pragma once
// The modifications page of the options screen: the mod and map packs of
// the user folder with their names, descriptions and states (on, off, or
// blocked by files already in use), and the text of active modifications
// ("mod:NAME, map:NAME") that the page edits. Nothing is mounted here: the
// new set takes effect after a restart.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZP_FILE_INDEX;

struct ModListEntry
{
    ModListEntry();
    ~ModListEntry();
    ModListEntry(ModListEntry&&) noexcept;
    ModListEntry& operator=(ModListEntry&&) noexcept;

    CString packName;
    CString displayName;
    CString description;
    // 0 off, 1 on, 2 blocked.
    int32_t state = 0;
    // The pack's files under "resources\".
    std::unique_ptr<ZP_FILE_INDEX> index;
    // 0 modification, 1 map.
    int32_t kind = 0;
};

// The names of the text of active modifications: pieces split at ",",
// blanks trimmed; "mod:" and "map:" (exact case) give a name, other pieces
// are ignored.
void ParseActiveModifications(const char* text, std::vector<CString>& mods, std::vector<CString>& maps);
// A pack's description: the bytes of its language file up to the first
// zero byte.
CString ModDescriptionFromBytes(const char* data, size_t size);
// The text of the entries that are on, by pack name (case ignored):
// "mod:A, map:B".
CString BuildModificationsText(const std::vector<ModListEntry>& entries);
// The states after a change: the active entries in list order claim their
// files unless one is taken already (blocked); the others are blocked when
// any of their files is taken, else off. base: the game's own files.
void UpdateModStates(std::vector<ModListEntry>& entries, const ZP_FILE_INDEX& base);
// The entries of the packs in the two folders (real paths), Mods first:
// packs that open, whose index reads, has the folder's type and matches
// their files, described in the language (else the default language),
// sorted by display name. A pack left out gets a log line.
void ReadModPacks(const char* modsFolder, const char* mapsFolder, const char* language, const char* defaultLanguage,
                  const std::vector<CString>& activeMods, const std::vector<CString>& activeMaps,
                  std::vector<ModListEntry>& out);
// The game's own resource files (the program's "Resources" folder).
void IndexGameResources(ZP_FILE_INDEX& index);

class GMMRV_MODS_PAGE
{
public:
    // Reads the packs, fills list 5001 and shows the first entry.
    void BuildModList(CDynamicArray<ZPUID>& windows, const char* editedText);
    void UpdateModStates(CDynamicArray<ZPUID>& windows);
    void ShowModStatus(CDynamicArray<ZPUID>& windows, int32_t index);
    void ShowModDescription(CDynamicArray<ZPUID>& windows, int32_t index);
    void ToggleMod(CDynamicArray<ZPUID>& windows);
    CString BuildModificationsText() const { return ::BuildModificationsText(entries); }
    void FreeModList() { entries.clear(); }
    // The page's events; true when taken.
    bool OnGuiEvent(CDynamicArray<ZPUID>& windows, int32_t code, int32_t control);

    std::vector<ModListEntry> entries;
    // The folders the packs are read from (real paths); empty: the user
    // folder's "Mods" and "Maps".
    std::string modsFolder;
    std::string mapsFolder;
};
