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

// Subcommands of "zptool image" that live in files of their own (those that
// need the graphics service are in zptool-media).
struct ZpToolImageSubcommand
{
    ZpToolImageSubcommand(const char* name, ZpToolTextureHandler run);
};
// Runs a registered image subcommand; hands the command over (or shows the
// usage) when none has the name.
int RunImageSubcommand(const ZpToolArgs& args);
