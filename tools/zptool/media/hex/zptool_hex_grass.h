#pragma once
// The grass lines of hex run and the "hex grass" commands.

#include "zptool.h"

#include <string>
#include <vector>

struct HexRunState;

// seed S, grassset CELL|all INDEX, grass CELL, impulse X Z PX PZ R S,
// wave X Z SPEED R S, trail X0 Z0 X1 Z1 W S SPEED: 1 done, 0 failed (with a
// message), -1 not a grass line.
int RunHexGrassLine(HexRunState& state, const std::vector<std::string>& words, int line);
// "grass pattern DENSITY [--seed S]".
int RunHexGrassCommand(const ZpToolArgs& args);
