#pragma once
// What the player keeps, in "zptool core": the "profiles" and
// "achievements" commands and the "veterans" and "steam" lines of "run".
#include "zptool.h"

#include <string>
#include <vector>

class CoreGame;

// One line: "" when done, "-" when it is none of these, else the error.
std::string RunKeptVerb(CoreGame& session, const std::vector<std::string>& words);
int RunCoreProfiles(const ZpToolArgs& args);
int RunCoreAchievements(const ZpToolArgs& args);
