#pragma once
// Arena fields for the hex command: scheme files of a layout.

#include "zptool.h"

// "scheme NAME [--layout CELL:TYPE,...]".
int RunHexArenaCommand(const ZpToolArgs& args);

class ZPHexmap;
// The hex run line "overlay": initialises the map's move-area overlay on the
// current device and renders it with the map's areas, printing what it holds.
void RunHexOverlayLine(ZPHexmap& map);
