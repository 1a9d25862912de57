#pragma once
// The core-service lines of "zptool core run": one quest-script command
// through the interpreter with the core as its target, the camera lock, the
// time of day, voices and interface sounds, battle-log lines, status lines
// and kill statistics.
#include <string>
#include <vector>

class CoreGame;

// One line: "" when done, "-" when it is none of these, else the error.
std::string RunCoreServiceVerb(CoreGame& session, const std::vector<std::string>& words);
