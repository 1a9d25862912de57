#pragma once
// Where the map catalogue reads the game's maps: the attributes of a scene
// file's global settings through the scene reader, the "scene" files of a
// folder through the modification manager and a map file's digests.

#include <string>
#include <utility>
#include <vector>

struct ModDigests;

// The global settings' attributes of a scene file, in file order; false
// when the file cannot be read.
bool ReadMapSceneAttributes(const std::string& path, std::vector<std::pair<std::string, std::string>>& attributes);
// The "scene" files of a folder (not its subfolders), in index order.
std::vector<std::string> ListMapScenes(const char* folder);
// The MD5 and SHA-256 digests of a map file as it is now.
bool ComputeMapFileDigests(const std::string& path, ModDigests& digests);
// Installs the three above as the map catalogue's sources.
void InstallMapCatalogueSources();
