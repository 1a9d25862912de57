#pragma once
// zptool gui: the subcommands beside the event script runner.

#include "zptool.h"

// gui layout FILE [--size WxH] [--program DIR] [--write OUT.rs] [--header OUT.rs FIRST]
int RunGuiLayout(const ZpToolArgs& args);
// gui keywords
int RunGuiKeywords(const ZpToolArgs& args);
// gui style FILE NAME|--index N [--program DIR]
int RunGuiStyle(const ZpToolArgs& args);
// gui skillgrid --start C,R --cell C,R,COST... [--points N] [--buy C,R]...
int RunGuiSkillGrid(const ZpToolArgs& args);
