#pragma once
// zptool gfx: the shader, declaration, index-stream and material commands
// (zptool_gfx_shaders.cpp).

#include <string>
#include <vector>

class ZP_GRAPHICS;

// "constants", "decls" and "materials FILE [--save OUT]", which need no
// device: true when args[0] is one of them, with the exit code in code.
bool RunGfxShaderCommand(const std::vector<std::string>& args, int& code);
// "shader scan | macros | compile | cache | link": true when args[0] is
// "shader", with the exit code in code.
bool RunGfxShaderGroup(const std::vector<std::string>& args, int& code);
// "shaders <n> compiled, <m> cache hit": how the service made its shaders.
void PrintShaderCounts(ZP_GRAPHICS& graphics);
// "index-ring N...": one line per lock of the service's index stream.
int PrintIndexRing(ZP_GRAPHICS& graphics, const std::vector<std::string>& counts);
// The "decls" scene of gfx shot: a quad per standard declaration through its
// program on the left half, the same on the right half with grayscale on.
bool DrawDeclsScene(ZP_GRAPHICS& graphics);
