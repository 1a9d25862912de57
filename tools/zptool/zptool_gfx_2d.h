#pragma once
// zptool gfx quad | sprite | line and the "2d" scene of zptool gfx shot
// (zptool_gfx_2d.cpp).

#include "zptool.h"

#include <string>

class ZP_GRAPHICS;

bool IsGfx2DCommand(const std::string& command);
int RunGfx2D(const ZpToolArgs& args);
// Rectangles, a gradient, a colour grid, lines, sprites, nested clip
// rectangles, a rotated quad, a box outline, a screen pass and a
// render-to-texture round trip; false when a part cannot be made.
bool Draw2DScene(ZP_GRAPHICS& graphics);
