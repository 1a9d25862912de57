#pragma once
// The world grid in the hex command: the selection lines of hex run and the
// minimap picture of a scene's map.

#include "zptool.h"

#include <string>
#include <vector>

struct HexRunState;
class HexBitSet;

// "none" or comma-separated cells below the bit count into a set of that
// size; false with a message.
bool ParseHexCellList(const std::string& text, uint32_t bits, HexBitSet& out);

// select LIST [bits N], worldgrid [camera], lighting off|on: 1 done, 0 failed (with a
// message), -1 not a world-grid line.
int RunHexGridLine(HexRunState& state, const std::vector<std::string>& words, int line);

// "minimap SCENE --select LIST --out FILE.png": the selection's area object
// rendered from above into 256 x 256 as the game core does; with --reveal,
// the territory texture (RunHexMinimapReveal).
int RunHexMinimap(const ZpToolArgs& args);
