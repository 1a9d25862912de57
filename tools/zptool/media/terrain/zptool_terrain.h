#pragma once
// terrain build / dump / run: scenes holding one terrain object, the text
// listing they are built from and a line-driven session over them. Each
// terrain class plugs in through one row of the kind table
// (zptool_terrain.cpp): its listing builder, its dump and its run lines.

#include "zptool.h"

#include <string>
#include <vector>

class ToolEngine;
class ZPIGObject;
struct GfxOptions;
class ZP_SCENE;

struct TerrainRunState
{
    ZP_SCENE* scene = nullptr;
    // The terrain the lines work on: the last made or loaded.
    ZPIGObject* object = nullptr;
    // Where relative file names of the script start.
    std::string base;
};

// A file name of the command line or a script, made absolute against base.
std::string TerrainPath(const std::string& base, const std::string& path);
// Saves the scene as text; false with a message.
bool TerrainSaveScene(ZP_SCENE& scene, const std::string& path);
// Reads a scene text into the scene; false with a message.
bool TerrainLoadScene(ZP_SCENE& scene, const std::string& path);
// The first object of the scene's tree whose class is className, or null.
ZPIGObject* TerrainFindObject(ZP_SCENE& scene, const char* className);
// Reals as the listings and answers print them.
std::string TerrainReal(float value);

// One terrain class.
struct TerrainKind
{
    // The word of "new KIND" and of a listing's "terrain KIND" first line.
    const char* name;
    // Makes the terrain of the listing (the lines after its first) in the
    // scene; 0, or 1 after a message naming the bad line.
    int (*build)(ZP_SCENE& scene, const std::string& path, const std::vector<std::vector<std::string>>& lines,
                 const std::vector<int>& numbers);
    // Prints the listing of the scene's terrain of this kind; -1 when the
    // scene holds none, else 0 or 1.
    int (*dump)(ZP_SCENE& scene);
    // One line of a run script: 1 done, 0 failed (with a message), -1 not
    // a line of this kind.
    int (*run)(TerrainRunState& state, const std::vector<std::string>& words, int line);
};

// The sculpted terrain's row.
extern const TerrainKind kPmeshTerrainKind;

// The tile terrain keeps its block alone in a file (first word "TERRAIN"),
// its listing starts with terrain "NAME", and its run lines work on one
// terrain of their own (zptool_terrain_tile.cpp): args[0] is the verb.
int TerrainTileBuild(const ZpToolArgs& args);
int TerrainTileDump(const ZpToolArgs& args);
int TerrainTileRun(const ZpToolArgs& args);
// options, when given: --program DIR (the drawing service's folder, where set
// files and images are found, as after a first line "program DIR"),
// --backend gl|null (sized by a "backend" line, else by the screen size
// settings), --set and --documents (the drawing service's kernel, which they
// open); program empty when not given.
int TerrainTileRunCommands(const std::vector<std::string>& commands, const GfxOptions* options = nullptr);
