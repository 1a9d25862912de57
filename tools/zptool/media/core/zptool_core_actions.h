#pragma once
// The battle orders of "zptool core run" in the arena: aclick, arclick,
// skill, useitem, defend, pass, targets, canuse, cover, coveranswer, aunits.
#include "zptool.h"

#include <string>
#include <vector>

class CoreGame;

// One line: "" when done, "-" when it is none of these, else the error.
std::string RunArenaActionVerb(CoreGame& session, const std::vector<std::string>& words);
