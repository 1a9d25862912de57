#pragma once
// zptool gfx quad | sprite | line (zptool_gfx_2d.cpp); the "2d" scene of
// zptool gfx shot comes with it.

#include "zptool.h"
#include "zptool_gfx_2d_scene.h"

#include <string>

bool IsGfx2DCommand(const std::string& command);
int RunGfx2D(const ZpToolArgs& args);
