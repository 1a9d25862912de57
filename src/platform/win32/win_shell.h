#pragma once
// The shell calls the engine makes: the user's documents folder and file-name
// pattern tests.

#include "platform/win32/win_types.h"

#include <string>

// The "My Documents" of this platform: $XDG_DOCUMENTS_DIR, else $HOME (or the
// account's home folder) + "/Documents"; empty when none is known. Not created.
std::string GetPersonalFolder();

// GetPersonalFolder() + "/My Games/Morvain Quorlith": where the game keeps the
// user's settings, logs, saves, mods and maps. Empty when there is no personal
// folder. Not created.
std::string GetUserGameFolder();

// TRUE when the file name matches the pattern ('*', '?', without regard to
// case); the pattern may list several, separated by ';', and "*.*" matches
// every name.
BOOL PathMatchSpecA(const char* file, const char* spec);
