#pragma once
// Keyword ids of the hex map's block of scene files and the small writing
// helpers its parts share.

#include <cstdint>
#include <string>
#include <vector>

class ZPIGObject;
class ZP_PARSER;
struct KeywordWord;

enum : int32_t
{
    HEXKEY_MAPDATA = 153,
    HEXKEY_PAINTSET = 154,
    HEXKEY_OBJECTS = 155,
    HEXKEY_OBJECTS_WORD = 156,
    HEXKEY_SHOWBORDER = 157,
    HEXKEY_BORDERWIDTH = 158,
    HEXKEY_TILES = 159,
    HEXKEY_OBJ_ANGLE = 160,
    HEXKEY_GRASS_SETS = 161,
    HEXKEY_GRASS = 162,
    HEXKEY_UNIT = 163,
    HEXKEY_UNITNAME = 164,
    HEXKEY_SUBUNITS = 165,
    HEXKEY_SHOWUNITS = 166,
    HEXKEY_MAP_PLAYSIDE = 167,
    HEXKEY_OBJECT_DECODE_TABLE = 169,
    HEXKEY_PTOFF = 170,
    HEXKEY_DIALOG = 171,
    HEXKEY_CONTAINER = 172,
    HEXKEY_UNIT_FLAGS = 173,
    HEXKEY_TRIGGER = 174,
    HEXKEY_QUEST = 175,
    HEXKEY_QUEST_STATUS = 176,
    HEXKEY_QUEST_LINKS = 177,
    HEXKEY_QUEST_ALINK = 178,
    HEXKEY_QUEST_CYCLE = 179,
    HEXKEY_SCRIPT = 180,
    HEXKEY_MAP_BRIEFING = 181,
    HEXKEY_UNIT_MOVEPOINTS = 182,
    HEXKEY_UNIT_AGGRORADIUS = 183,
    HEXKEY_WATERLEVEL = 185,
    HEXKEY_QUEST_FAILED_CODE = 187,
    HEXKEY_REQUNIT = 188,
    HEXKEY_ARENA_GRASS = 189,
    HEXKEY_MAP_NEXTMISSION = 492,
    HEXKEY_MAP_OPENVIDEO = 493,
    HEXKEY_MISSION_NAME_ID = 494,
    HEXKEY_BUILDINGS_LEVEL_CAP = 495,
    HEXKEY_UNITS_LEVEL_CAP = 496,
    HEXKEY_SUBUNITS_ID = 497,
    HEXKEY_SUBUNITS_LEVEL = 498,
    HEXKEY_SUBUNITS_PRESENCE = 499,
    HEXKEY_UNIC_NAME = 526,
    HEXKEY_OBJECT_NAME = 528,
    HEXKEY_UNIT_ITEMS = 529,
};

// A text between double quotes; a double quote inside it is written as an
// apostrophe, so the text reads back as one token.
std::string HexBlockQuoted(const char* text);
// printf into a string of whatever length the piece needs.
std::string HexBlockFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A raw-data block: "@", a blank, the 32-bit little-endian count, the bytes.
void HexBlockWriteRaw(ZPIGObject& o, const void* bytes, uint32_t count, char*& buffer, uint32_t& length);
// Bytes of the parser's text after its position: no list read from it can
// hold more elements than that.
uint32_t HexBlockBytesLeft(const ZP_PARSER& parser);
// The game content lines of the block as their reader's table gives them (the
// scene's keyword list registers the words).
std::vector<KeywordWord> GetHexmapContentKeywords();
