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

namespace {
const ZpToolVerb kStrToIntVerbs[] = {
    {"", "TEXT", "a text read as a whole number the engine's way", StrToIntCommand},
};
} // namespace

ZPTOOL_GROUP("strtoint", "the engine's text to number conversion", kStrToIntVerbs, nullptr);
