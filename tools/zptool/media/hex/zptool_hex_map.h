#pragma once
// Scenes holding a hex map for the hex command: building one from a map
// listing, printing it back as a listing, its settings and its game content.

#include "zptool.h"

#include "kernel/zp_uid.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ZPHexmap;
class ZPIGObject;
class ZP_SCENE;
struct UnitsOptions;

// "build OUT LISTING", "dump SCENE", "info SCENE", "content SCENE".
int RunHexMapCommand(const ZpToolArgs& args);
// The registry, the geometry service and a started scene over the
// session of the options, for run.
int WithHexScene(const UnitsOptions& options, const std::function<int(ZP_SCENE&)>& run);
// Reads a scene file and finds its first hex map; false with a message.
// The first hex map in the scene's tree, or null.
ZPHexmap* FindSceneHexmap(ZP_SCENE& scene);
bool LoadHexScene(ZP_SCENE& scene, const std::string& path, ZPHexmap*& map);
bool SaveHexScene(ZP_SCENE& scene, const std::string& out);
// The movement graph of the first hex map of a scene file (its grid, node
// flags, costs and positions), read with the program folder's configuration
// ("data" when empty); false with a message.
class HexGraph;
bool ReadSceneGraph(const std::string& path, const std::string& program, HexGraph& graph);
void PrintHexListing(ZPHexmap& map);
// The scene attributes the map itself does not write, as listing "attr" lines.
void PrintListingAttributes();
void PrintHexInfo(const ZPHexmap& map);
void PrintHexContent(const ZPHexmap& map);

// What the map lines of hex run work on: the run's map (or the last one
// loaded), its scene and the stand-in units that explore cells.
struct HexRunUnit
{
    std::unique_ptr<int> address;
    ZPUID id;
};

struct HexRunState
{
    ZPHexmap* map = nullptr;
    ZP_SCENE* scene = nullptr;
    // The run's own map, outside the scene, so that no device loss of the
    // scene reaches it: it goes once a loaded map takes its place, else
    // its default-pool buffers would keep the device from being reset.
    std::unique_ptr<ZPIGObject> ownMap;
    bool loaded = false;
    std::string base;  // where relative file names start
    std::map<std::string, HexRunUnit> units;
    // The sound service and game hook of the ambient lines, made by the
    // first of them and put back when the run ends.
    std::shared_ptr<void> ambience;
    // The wake sources the wake lines fed, released when the run ends.
    std::shared_ptr<void> wakes;
};

// load FILE, save OUT, info, content, hexinfo CELL, gate CELL, explore UNIT
// CELL, drop UNIT, fog VALUE, visible PAINTSET N, daytime D, volume V,
// ambient [force], channels, landfx: 1 done, 0 failed (with a message), -1 not a
// map line.
// The folder the tool started in.
std::string HexRunHere();
int RunHexMapLine(HexRunState& state, const std::vector<std::string>& words, int line);

// "obstacles build OUT LISTING | dump FILE | find FILE NAME | distance FILE
// NAME X Z | outline FILE NAME": the grass-obstacle file.
int RunHexObstacles(const ZpToolArgs& args);
// wake feed SOURCE X Z, wake drop SOURCE, wake update DT, wake points: 1 done,
// 0 failed (with a message), -1 not a wake line.
int RunHexWakeLine(HexRunState& state, const std::vector<std::string>& words, int line);
// The picture's wake: a source of the scene's first hex map sails from
// (x0, z0) to (x1, z1) in steps of 0.25, the wake ageing 0.05 s a step, and
// is let go. False (with a message) without a map or for a bad text.
bool FeedShotWake(ZP_SCENE& scene, const std::string& text);
