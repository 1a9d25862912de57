#pragma once
// SaveInfo: the header of a saved game (".dat") or of a mission scene
// (".scene"), read without loading the file, for the menus, the loading
// screens and the mission start.

#include "game/scene/gmMRVPlaySideSetup.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ZP_PARSER;

struct SaveInfo
{
    CString filePath;
    CString playerSide;
    CString briefing;
    CString iconPath;
    CString openVideo;
    CString missionName;
    CString sceneName;
    // 0 none, 1 single map, 2 hot-seat, 3 single hot-seat, 4 network mission.
    int32_t gameKind = 0;
    // Local time in 100 ns units since 1601 (0 when the file was not found).
    uint64_t fileTime = 0;
    int32_t turn = 0;
    std::vector<PlaySideSetup> networkPlayers;
    std::vector<std::pair<CString, CString>> lobbyAttributes;
};

// The game kinds of a header.
enum SAVEINFO_KIND : int32_t
{
    SAVEINFO_KIND_NONE = 0,
    SAVEINFO_KIND_SINGLE_MAP = 1,
    SAVEINFO_KIND_HOTSEAT = 2,
    SAVEINFO_KIND_SINGLE_HOTSEAT = 3,
    SAVEINFO_KIND_NETWORK = 4,
};

// Empties the record, then fills it from the file. False for no path, an
// extension other than "scene" or "dat" (exact case), or a save file that
// cannot be read; a mission scene that cannot be read still gives true.
bool ReadSaveInfo(const char* path, SaveInfo& out);

// The statements of a save's text into the record (the file time and path
// as they are), the parser holding the text with the header's keywords;
// the icon path is taken in the folder of path.
void ReadSaveStatements(ZP_PARSER& parser, const char* path, SaveInfo& out);
// The same over a text in memory (text[length] must be 0): the record is
// emptied first; false only for no text.
bool ReadSaveInfoText(const char* text, int32_t length, const char* path, SaveInfo& out);

// The icon path of a header: the file-name part of the stored name in the
// folder of the header's own file; empty when no name is stored.
CString MakeSaveIconPath(const char* headerFile, const char* storedName);

// A file name without its folder and its last extension ("" for null).
std::string FileBareName(const char* path);
