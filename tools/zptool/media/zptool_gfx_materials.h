#pragma once
// zptool gfx xclasses (list | params NAME) and gfx texset REQUEST...
// (zptool_gfx_materials.cpp): the service's material classes and its
// texture-set cache.

#include <string>
#include <vector>

// True when args[0] is one of these commands; code is then the exit code.
bool RunGfxMaterialCommand(const std::vector<std::string>& args, int& code);
