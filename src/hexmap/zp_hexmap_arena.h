#pragma once
// Arena fields: the scheme file that records where the field generator put
// its objects, and the pieces it is made of.

#include <cstdint>
#include <string>
#include <vector>

struct HexArenaLayoutEntry;

// What a scheme file for an arena file name is made of: its race and
// day-time words, its base name, arena code and the file name prefix
// "arena_<race>_<code>_". False when the name holds no race or no day-time
// word.
struct HexArenaSchemeName
{
    std::string race;
    std::string daytime;
    std::string baseName;
    std::string code;
    std::string prefix;
};
bool ParseArenaSchemeName(const char* arenaFileName, HexArenaSchemeName& out);

// The number after the prefix at the start of a listed name; false when the
// name does not begin with the prefix or no digit follows it.
bool ArenaSchemeNumber(const std::string& prefix, const char* listedName, uint32_t& number);

// The scheme text (CR LF line breaks, a Windows-1251 comment line first).
std::string ComposeArenaScheme(const HexArenaSchemeName& name, const HexArenaLayoutEntry* layout, uint32_t count);

// The scheme folder below a working folder.
std::string ArenaSchemeFolder(const std::string& workingFolder);

// One object the arena field generator placed.
struct HexArenaPlacement
{
    int32_t cell = -1;
    int32_t type = -1;
    int32_t angle = 0;
    int32_t paintSet = 0;
};

// What the generator decided on the way, for tools and tests.
struct HexArenaReport
{
    int32_t ratio = 0;
    std::string powerNodeName;
    int32_t bonusType = -1;
    int32_t bonusCount = 0;
    int32_t powerNodeCount = 0;
    int32_t passCounts[2] = {0, 0};  // random objects, power nodes
};
