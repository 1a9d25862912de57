#pragma once
// zptool gfx xshader: gen | build | load | select | defines | blocks
// (zptool_gfx_xshader.cpp); args[0] is "xshader".

#include <string>
#include <vector>

int RunGfxXShader(const std::vector<std::string>& args);

class ZP_GRAPHICS;
// The "xshaders" scene of gfx shot: six sample graphs, one quad each.
bool DrawXShadersScene(ZP_GRAPHICS& graphics);
// A textured, a normal-mapped and lit, and a lit reflecting quad from the
// sample graphs of the block classes, under one main light.
bool DrawXShaderBlocksScene(ZP_GRAPHICS& graphics);
