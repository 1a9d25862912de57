#pragma once
// Scenes holding a hex map for the hex command: building one from a map
// listing, printing it back as a listing, its settings and its game content.

#include "zptool.h"

#include <functional>
#include <string>

class ZPHexmap;
class ZP_SCENE;
struct UnitsOptions;

// "build OUT LISTING", "dump SCENE", "info SCENE", "content SCENE".
int RunHexMapCommand(const ZpToolArgs& args);
// The registry, the geometry service and a started scene over the
// session of the options, for run.
int WithHexScene(const UnitsOptions& options, const std::function<int(ZP_SCENE&)>& run);
// Reads a scene file and finds its first hex map; false with a message.
bool LoadHexScene(ZP_SCENE& scene, const std::string& path, ZPHexmap*& map);
bool SaveHexScene(ZP_SCENE& scene, const std::string& out);
void PrintHexListing(ZPHexmap& map);
void PrintHexInfo(const ZPHexmap& map);
void PrintHexContent(const ZPHexmap& map);
