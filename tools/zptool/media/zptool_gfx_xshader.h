#pragma once
// zptool gfx xshader: gen | build | load | select | defines | blocks
// (zptool_gfx_xshader.cpp); args[0] is "xshader".

#include <string>
#include <vector>

int RunGfxXShader(const std::vector<std::string>& args);
