#pragma once
// Subcommands of "zptool texture" that live in files of their own register
// here (those that need the graphics service are in zptool-media).

#include "zptool.h"

#include <string>

using ZpToolTextureHandler = int (*)(const ZpToolArgs& args);

// args[0] is the subcommand's name.
struct ZpToolTextureSubcommand
{
    ZpToolTextureSubcommand(const char* name, ZpToolTextureHandler run);
};
