// zptool hex scheme: writes the scheme file of an arena file name and a
// layout list into the scheme folder below the current folder.

#include "zptool_hex_arena.h"

#include "hexmap/zp_go_hexmap.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// "CELL:TYPE,CELL:TYPE,..." (a type name holds no comma); false on a
// malformed entry.
bool ParseLayout(const std::string& text, CDynamicArray<HexArenaLayoutEntry>& out)
{
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string item = text.substr(start, end - start);
        const size_t colon = item.find(':');
        uint32_t cell = 0;
        if (colon == std::string::npos || colon + 1 >= item.size() ||
            !ToolParseDecimal(item.substr(0, colon), 0, 0xFFFFFFFFu, cell))
        {
            std::fprintf(stderr, "zptool: bad layout entry '%s'\n", item.c_str());
            return false;
        }
        HexArenaLayoutEntry& entry = out.AddNew();
        entry.cell = cell;
        entry.typeName = CString(item.substr(colon + 1).c_str());
        start = end + 1;
    }
    return true;
}

int RunHexScheme(const ZpToolArgs& args)
{
    if (args.size() != 2 && args.size() != 4)
        return ToolUsage("hex");
    std::unique_ptr<ZPHexmap> map(new ZPHexmap());
    if (args.size() == 4)
    {
        if (args[2] != "--layout")
            return ToolUsage("hex");
        if (!ParseLayout(args[3], map->arenaLayout))
            return 1;
    }
    std::string written;
    if (ZPHexmap::WriteArenaScheme(args[1].c_str(), *map, &written))
        std::printf("scheme %s\n", written.c_str());
    else
        std::printf("scheme none\n");
    return 0;
}

}  // namespace

int RunHexArenaCommand(const ZpToolArgs& args)
{
    if (!args.empty() && args[0] == "scheme")
        return RunHexScheme(args);
    return ToolUsage("hex");
}
