// zptool screens: the game files' static tables, looked up by name: the land
// kinds with their layer and race, the item classes and the item targets.
#include "zptool.h"
#include "game/units/gmMRVItemDatabase.h"
#include "hexmap/zp_hexmap_config.h"

#include <cstdio>

namespace {

int LandCommand(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("screens");
    const int32_t layer = GameLandKinds::FindLandKindByName(args[1].c_str());
    if (layer < 0)
    {
        std::printf("none\n");
        return 1;
    }
    std::printf("layer %d race %d\n", layer, GameLandKinds::LandLayerToRace(layer));
    return 0;
}

int ItemClassCommand(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("screens");
    const int32_t type = GetItemClassId(args[1].c_str());
    std::printf("class %d\n", type);
    return type < 0 ? 1 : 0;
}

int ItemTargetCommand(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("screens");
    std::printf("target %d\n", GetItemTargetId(args[1].c_str()));
    return 0;
}

const ZpToolVerb kScreensVerbs[] = {
    {"land", "NAME", "the layer and race of a land kind (\"none\" and exit 1 for no land kind)", LandCommand},
    {"itemclass", "NAME", "the item class of a class name (-1 and exit 1 for none)", ItemClassCommand},
    {"itemtarget", "NAME", "the item target of a target name (0 for none)", ItemTargetCommand},
};

} // namespace

ZPTOOL_GROUP("screens", "the game files' static tables: land kinds, item classes and targets", kScreensVerbs,
             nullptr);
