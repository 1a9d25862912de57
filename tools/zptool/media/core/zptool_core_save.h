#pragma once
// The saved-game lines of "zptool core run" (save, load, quicksave,
// quickload, state) and "zptool core savecheck".
#include "zptool.h"

#include <cstdint>
#include <string>
#include <vector>

class CoreGame;
class GMMRVCORE;

// One line: "" when done, "-" when it is none of these, else the error.
std::string RunSaveVerb(CoreGame& session, uint32_t& frames, const std::vector<std::string>& words);
// The whole observable state, one line each: the core, the turn, the sides,
// every world-map unit in scene order, the battle.
std::string CoreStateText(GMMRVCORE& core);
// Loads FILE (an absolute path) and runs frames until the load has settled.
bool LoadSaveAndSettle(CoreGame& session, uint32_t& frames, const std::string& file);
int RunCoreSaveCheck(const ZpToolArgs& args);
