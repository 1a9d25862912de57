#pragma once
// The battle lines of "zptool core run" and "zptool core arenas",
// "select-arena" and "champion".
#include "zptool.h"

#include <string>
#include <vector>

class CoreGame;

// One line: "" when done, "-" when it is none of these, else the error.
std::string RunBattleVerb(CoreGame& session, const std::vector<std::string>& words);
int RunCoreArenas(const ZpToolArgs& args);
int RunCoreSelectArena(const ZpToolArgs& args);
int RunCoreChampion(const ZpToolArgs& args);
int RunCoreExpShare(const ZpToolArgs& args);
