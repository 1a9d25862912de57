#pragma once
// The world map's view lines of "zptool core run" and the picture of
// "zptool core minimap".
#include "zptool.h"

#include <string>
#include <vector>

class CoreGame;

// One line: "" when done, "-" when it is none of these, else the error.
std::string RunVisibilityVerb(CoreGame& session, const std::vector<std::string>& words);
// Composes the minimap, forced, and writes its 256 x 256 picture as PNG.
bool WriteMinimapPng(CoreGame& session, const std::string& path);
