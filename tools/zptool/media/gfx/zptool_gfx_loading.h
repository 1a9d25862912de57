#pragma once
// zptool gfx: the loading screen's layout and the scenes of the loading
// screen and of the screen overlays.

#include "zptool.h"

class ZP_GRAPHICS;

// gfx loading-layout W H [PW PH]: words after the subcommand.
int RunLoadingLayout(const std::vector<std::string>& words);
// The loading screen at the opacity (text, null for 1) over the frame.
bool DrawLoadingToolScene(ZP_GRAPHICS& graphics, const std::string* fade);
// Overlays with textures, colours, angles and pivots, and the software
// cursor; made at the first frame, drawn by the service's frames.
bool DrawOverlaysToolScene(ZP_GRAPHICS& graphics);
