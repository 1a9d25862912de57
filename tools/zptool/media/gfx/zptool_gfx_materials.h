#pragma once
// zptool gfx xclasses (list | params NAME | draw NAME), gfx texset REQUEST... and gfx
// modelshader NAME (zptool_gfx_materials.cpp): the service's material
// classes, its texture-set cache and the registered model uber-shaders.

#include <string>
#include <vector>

class ToolEngine;
struct GfxOptions;

// True when args[0] is one of these commands; code is then the exit code.
bool RunGfxMaterialCommand(const std::vector<std::string>& args, int& code);

// gfx xclasses draw NAME [...] on an open session (zptool_gfx_xclass_draw.cpp).
int RunXClassDraw(ToolEngine& session, const GfxOptions& options);
