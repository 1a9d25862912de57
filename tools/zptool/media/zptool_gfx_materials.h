#pragma once
// zptool gfx xclasses (list | params NAME), gfx texset REQUEST... and gfx
// modelshader NAME (zptool_gfx_materials.cpp): the service's material
// classes, its texture-set cache and the registered model uber-shaders.

#include <string>
#include <vector>

// True when args[0] is one of these commands; code is then the exit code.
bool RunGfxMaterialCommand(const std::vector<std::string>& args, int& code);
