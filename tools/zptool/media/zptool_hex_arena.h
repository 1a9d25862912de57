#pragma once
// Arena fields for the hex command: scheme files of a layout.

#include "zptool.h"

// "scheme NAME [--layout CELL:TYPE,...]".
int RunHexArenaCommand(const ZpToolArgs& args);
