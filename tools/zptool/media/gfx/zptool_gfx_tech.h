#pragma once
// zptool gfx tech: list | show NAME | write NAME NEW | apply A,B,... [--end X,Y,...]
// (zptool_gfx_tech.cpp); args[0] is "tech".

#include <string>
#include <vector>

int RunGfxTech(const std::vector<std::string>& args);
