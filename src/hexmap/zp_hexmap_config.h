#pragma once
// The hex map configuration file ("resources\hexagons\hexmap.ini"): paint
// sets, hex groups, hex object types, arena generation settings and grass
// sets, and the game's land-kind table that names the paint sets. The records
// hold texture and model names only; the map loads what they name.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

constexpr uint32_t HEX_PAINT_SET_COUNT = 8;
constexpr uint32_t HEX_LAND_KIND_COUNT = 10;

// One row of the game's land-kind table. The first eight rows are the land
// layers in layer order (row index = layer = paint set index); "neutrals" and
// "demons" are further names for the layers of "neutral" and "legions".
struct HexLandKind
{
    const char* name;
    int32_t layer;
    int32_t race; // MRV_RACE_ID owning land of this kind
    uint8_t land;
    uint8_t water;
    // Bit n: a hex of kind n is blocked when this is its kind.
    uint32_t shoreBlockMask;
    // Bit n: a hex of kind n may pass (blend) into this kind.
    uint32_t blendMask;
};

// The ten rows, read-only; indexed by the paint set index.
const HexLandKind& GetLandKind(uint32_t index);
// Index of the row named so (without regard to case), -1 when none: the paint
// set that a name of the configuration file means.
int32_t FindLandKindByName(const char* name);

// The land-kind table as the game reads it: by layer and race. The map's
// paint sets are the row indexes above; these answer with the rows' layers.
namespace GameLandKinds {
// The layer of the first row whose name has that length and equals the name
// without regard to case; -1 when none (or for a null name).
int32_t FindLandKindByNameRef(const char* name, int32_t length);
// The same for a zero-terminated name.
int32_t FindLandKindByName(const char* name);
// The race of the layer's row for a layer 0..7, else 0.
int32_t LandLayerToRace(int32_t layer);
// The layer of the first of the first eight rows owned by the race, 0 when
// none: race 0 gives "neutral", never river or sea.
int32_t RaceToLandLayer(int32_t race);
} // namespace GameLandKinds
// Race number of the first race word contained in the text, 0 when none.
int32_t HexRaceNumber(const char* text);

// The race and day-time words that arena files and arena schemes are named
// by. The numbers are the arenas' own (1 "elves", 2 "empire", 3 "legions",
// 4 "neutrals", 5 "undead", 6 "dwarves"), not the game's race ids.
constexpr int32_t ARENA_RACE_WORD_COUNT = 6;
constexpr int32_t ARENA_DAYTIME_WORD_COUNT = 4;
// The word of an arena race number 1..6, null for any other.
const char* GetArenaRaceWord(int32_t number);
// The number of the first race word (in table order) found anywhere in the
// text, compared with letter case; 0 when none (or for a null text).
int32_t GetRaceNumberFromName(const char* text);
// The first day-time word ("morning", "noon", "evening", "night", in this
// order) found anywhere in the text, with letter case; null when none.
const char* GetDaytimeFromName(const char* text);

// Flag bits of a hex object type.
enum : uint32_t
{
    HEXOBJ_ALLOW_LAND_TRANSFER = 0x1,
    HEXOBJ_LOCK_PS_BY_OBJECT_NODE = 0x2,
    HEXOBJ_KEEP_LAND_NODES = 0x4,
    HEXOBJ_PASS = 0x8,
    HEXOBJ_CONTAINER = 0x10,
    HEXOBJ_WATER = 0x20,
    HEXOBJ_TREE = 0x40,
    HEXOBJ_NOHIDE = 0x100,
    HEXOBJ_INVISIBLE = 0x200,
    HEXOBJ_MOORAGE = 0x400,
    HEXOBJ_DRAW_WATER = 0x800,
    HEXOBJ_UNDERGROUND = 0x1000,
    HEXOBJ_NO_GRASS_OBSTACLES = 0x2000,
    HEXOBJ_BRIDGE = 0x4000,
};

struct ZPHexPaintSetMesh
{
    CString name;
    int32_t meshId = -1;
    int32_t secondId = -1;
};

struct ZPHexPaintSet
{
    int32_t landKind = -1;
    uint8_t hasMeshes = 0;
    uint8_t raisedGround = 0;
    uint8_t shaderFlag = 0;
    CString effectScene;
    int32_t runtime[4] = {-1, -1, -1, -1};
    CString texture;
    CString tilesTexture;
    CString bumpTexture;
    CDynamicArray<ZPHexPaintSetMesh> meshes;
    CString ambientSounds[4];  // morning, afternoon, evening, night
    // Cells of this paint set the last main object pass saw.
    uint32_t visibleCells = 0;
};

struct ZPHexGroupTile
{
    int32_t a = 0;
    int32_t b = 0;
};

struct ZPHexGroup
{
    int32_t first = 0;
    int32_t flags = 0;  // bit 0: "roadtiles"
    CString name;
    CDynamicArray<ZPHexGroupTile> tiles;
};

struct ZPHexTypeMesh
{
    int32_t meshId = -1;
    int32_t secondId = -1;
    uint8_t sceneModel = 0;
};

struct ZPHexPartMesh
{
    int32_t meshId = -1;
    int32_t secondId = -1;
};

struct ZPHexObjectType
{
    uint8_t referenceObject = 0;
    uint8_t secondByte = 0;
    uint8_t severalParts = 0;
    CDynamicArray<CString> objectRefs;
    CString name;
    CString profile;
    CString tags;
    int32_t forcedPaintSet = -1;
    uint32_t flags = 0;
    uint32_t partPassMask = 0;
    CDynamicArray<CString> battleParams;
    ZPHexTypeMesh meshes[HEX_PAINT_SET_COUNT];
    CString models[HEX_PAINT_SET_COUNT];
    CDynamicArray<CString> partNames;
    CDynamicArray<ZPHexPartMesh> partMeshes;
    uint32_t paintSetMask = 0;
    CDynamicArray<CString> arenaZoneRefs;  // in the order first added, no repeats
    int32_t arenaZoneRatio = 0;
    int32_t arenaZoneRatioPowerNode = 0;
};

struct ZPHexArenaZone
{
    CString name;
    int32_t values[4] = {0, 0, 0, 0};
    CDynamicArray<uint32_t> cells;
};

struct ZPHexRatio
{
    int32_t a = 0;
    int32_t b = 0;
};

struct ZPHexPowerNodeType
{
    int32_t race = 0;
    CString name;
};

struct ZPHexArenaSettings
{
    CDynamicArray<ZPHexArenaZone> zones;
    CDynamicArray<ZPHexRatio> groupRatios;
    CDynamicArray<ZPHexRatio> groupRatiosPowerNode;
    CDynamicArray<ZPHexPowerNodeType> powerNodeTypes;
    int32_t powerNodeBonusLimit = 0;
    CDynamicArray<ZPHexRatio> powerNodeLimitRatios;
};

struct ZPHexGrassSprite
{
    int32_t column = 0;
    int32_t row = 0;
    float width = 0.0f;
    float height = 0.0f;
    float aspect = 0.0f;
    int32_t weight = 0;
};

struct ZPHexGrassLayer
{
    CString landKind;
    CString texture;
    CString textureExtension;
    int32_t divX = 0;
    int32_t divY = 0;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    int32_t density = 0;
    int32_t totalWeight = 0;
    CDynamicArray<ZPHexGrassSprite> sprites;
};

struct ZPHexGrassSet
{
    CString name;
    CDynamicArray<ZPHexGrassLayer> layers;
};

// What the configuration file fills in a map.
struct ZPHexmapConfig
{
    ZPHexPaintSet paintSets[HEX_PAINT_SET_COUNT];
    CDynamicArray<ZPHexGroup> groups;
    CDynamicArray<ZPHexObjectType> objectTypes;
    ZPHexArenaSettings arena;
    CDynamicArray<ZPHexGrassSet> grassSets;
    CString borderTexture;  // "border_mode0_texture"; empty keeps the map's own
};

constexpr const char* HEXMAP_INI_PATH = "resources\\hexagons\\hexmap.ini";

// Clears the hex groups and object types, then reads the file through the file
// service. False (after "can't load file") when it cannot be loaded.
bool LoadHexmapIni(ZPHexmapConfig& config, const char* path = HEXMAP_INI_PATH);
// The same reader on NUL-terminated text in memory; fileName names it in
// messages.
void ReadHexmapIni(ZPHexmapConfig& config, const char* text, int32_t length, const char* fileName);

// Index of the first type named so (without regard to case), -1 when none.
int32_t FindHexObjectType(const ZPHexmapConfig& config, const char* name);
