#pragma once
// The world-map lines of "zptool core run" and "zptool core spellcost".
#include "zptool.h"

#include <cstdint>
#include <string>
#include <vector>

class CoreGame;

// One line: "" when done, "-" when it is none of these, else the error.
std::string RunWorldMapVerb(CoreGame& session, uint32_t& frames, const std::vector<std::string>& words);
int RunCoreSpellCost(const ZpToolArgs& args);
