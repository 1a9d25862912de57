#pragma once
// zptool gfx's text pieces: the frame-rate meter's text and the "text" scene.

#include "zptool.h"

class ZP_GRAPHICS;

// `gfx fps-text FREQUENCY DURATION`.
int RunGfxFpsText(const ZpToolArgs& args);
// Draws the "text" scene between the frame's two phases.
bool DrawTextScene(ZP_GRAPHICS& graphics);
