// Text helpers of the kernel on the command line.

#include "zptool.h"

#include "kernel/zp_string.h"

#include <cstdio>

namespace {

int StrToIntCommand(const ZpToolArgs& args)
{
    if (args.size() != 1)
        return ToolUsage("strtoint");
    std::printf("%d\n", int(StrToIntEx(args[0].c_str())));
    return 0;
}

} // namespace

ZPTOOL_COMMAND("strtoint", "TEXT", StrToIntCommand);
