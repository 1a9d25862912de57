#pragma once
// The drawing lines of hex run that look at what a frame of the map counts.

#include "zptool_hex_map.h"

#include <string>
#include <vector>

// counters [EX,EY,EZ TX,TY,TZ]: draws one frame of the map (from that
// camera when given) and prints "visible <paintset> <n>" per paint set.
// 1 done, 0 failed (with a message), -1 not a drawing line.
int RunHexDrawLine(HexRunState& state, const std::vector<std::string>& words, int line);
