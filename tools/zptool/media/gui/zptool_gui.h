#pragma once
// zptool gui: the subcommands beside the event script runner.

#include "zptool.h"

#include <cstdint>

struct ZPUID;
#include <string>
#include <vector>

// gui layout FILE [--size WxH] [--program DIR] [--write OUT.rs] [--header OUT.rs FIRST]
int RunGuiLayout(const ZpToolArgs& args);
// gui keywords
int RunGuiKeywords(const ZpToolArgs& args);
// gui style FILE NAME|--index N [--program DIR]
int RunGuiStyle(const ZpToolArgs& args);
// gui colour 0xAARRGGBB | gui colour --hsv H S V
int RunGuiColour(const ZpToolArgs& args);
// gui skillgrid --start C,R --cell C,R,COST... [--points N] [--buy C,R]...
int RunGuiSkillGrid(const ZpToolArgs& args);
// --units FILE: the stand-ins of the game's skills, items, effects and
// units; @NAME, &@NAME and &ref:NAME values; "core ..." and "ref ..." lines;
// the game core's screen calls printed as "core ..." lines.
bool LoadGuiUnits(const std::string& path, std::string& error);
void UnloadGuiUnits();
bool GuiUnitsValue(const std::string& word, intptr_t& out);
bool GuiUnitsLine(const std::vector<std::string>& words, std::string& error);
void GuiUnitsPrintCore();
// "unit:NAME", "skill:NAME" or "effect:NAME" of a stand-in by address or id; "0" for none.
std::string GuiUnitsName(uintptr_t pointer, const ZPUID* id);
// gui nodes SCRIPT [--program DIR]
int RunGuiNodes(const ZpToolArgs& args);
