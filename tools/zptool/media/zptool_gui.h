#pragma once
// zptool gui: the subcommands beside the event script runner.

#include "zptool.h"

// gui layout FILE [--size WxH] [--program DIR] [--write OUT.rs] [--header OUT.rs FIRST]
int RunGuiLayout(const ZpToolArgs& args);
// gui keywords
int RunGuiKeywords(const ZpToolArgs& args);
// gui style FILE NAME|--index N [--program DIR]
int RunGuiStyle(const ZpToolArgs& args);
// gui colour 0xAARRGGBB | gui colour --hsv H S V
int RunGuiColour(const ZpToolArgs& args);
// gui nodes SCRIPT [--program DIR]
int RunGuiNodes(const ZpToolArgs& args);
