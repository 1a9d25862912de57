#pragma once
// The battle orders of "zptool core run" in the arena: aclick, arclick,
// skill, useitem, defend, pass, targets, canuse, cover, coveranswer, aunits.
#include "zptool.h"

#include <string>
#include <vector>

class CoreSession;

// One line: "" when done, "-" when it is none of these, else the error.
std::string RunArenaActionVerb(CoreSession& session, const std::vector<std::string>& words);
