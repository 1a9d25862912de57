#pragma once
// Subcommands of "zptool d3d" that live in files of their own, and the checks
// of "zptool d3d selftest", register here.

#include "zptool.h"

#include <string>

class IDirect3D9;

using ZpToolD3DHandler = int (*)(const ZpToolArgs& args);

// args[0] is the subcommand's name.
struct ZpToolD3DSubcommand
{
    ZpToolD3DSubcommand(const char* name, ZpToolD3DHandler run);
};
// The handler registered under a name, null when none is.
ZpToolD3DHandler FindD3DSubcommand(const std::string& name);

// One check of the layer against a back end's Direct3D object: true when it
// holds, else false with the reason.
struct D3DSelftestContext
{
    IDirect3D9* d3d = nullptr;
    std::string backend;
};
using D3DSelftestRun = bool (*)(D3DSelftestContext& context, std::string& reason);

// A check for every back end (onlyBackend null) or for one of them; checks
// run in the order they register (file by file).
struct D3DSelftestCheck
{
    D3DSelftestCheck(const char* name, const char* onlyBackend, D3DSelftestRun run);
};

// In a check: unless the condition holds, the text is the reason and the
// check fails.
#define SELFTEST_TRUE(condition, text) \
    do                                 \
    {                                  \
        if (!(condition))              \
        {                              \
            reason = (text);           \
            return false;              \
        }                              \
    } while (0)
