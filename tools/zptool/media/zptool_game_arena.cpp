// "zptool game arena" and "zptool game words": a battle arena loaded for
// two leaders of a started mission, and the race and day-time words of an
// arena name. The arena's game-script verbs (the grid, the cell markers,
// start slots and banners) are in the same file.
#include "zptool.h"
#include "zptool_game_verbs.h"
#include "zptool_units_session.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaBanner.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"
#include "hexmap/zp_hexmap_config.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_random.h"
#include "scene/zp_scene.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The placed units, banners and field effects of a loaded arena.
void PrintArena(GMMRV_ARENA_SCENE& arena)
{
    for (const ZPUID& id : arena.Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        if (unit->outOfBattle || unit->hex < 0)
            std::printf("offfield \"%s\"\n", unit->unitId.GetText());
        else
            std::printf("placed \"%s\" side \"%s\" hex %d facing %.6f\n", unit->unitId.GetText(),
                        unit->side.GetText(), unit->hex, double(unit->rotation[1]));
    }
    for (const ArenaBanner* banner : {arena.PlayerBanner.get(), arena.EnemyBanner.get()})
        if (banner)
            std::printf("banner \"%s\" item \"%s\" hex %d disabled %d\n", banner->side.GetText(),
                        banner->item.GetText(), banner->hex, banner->disabled ? 1 : 0);
    for (const ArenaBanner* banner : {arena.PlayerBanner.get(), arena.EnemyBanner.get()})
        if (banner)
            for (const BannerFieldEffect& record : banner->fieldEffects)
                std::printf("field \"%s\" %d \"%s\" \"%s\"\n", banner->side.GetText(), record.hex,
                            record.fxScene.GetText(), record.effect.GetText());
}

int RunGameArena(const ZpToolArgs& args)
{
    UnitsOptions options;
    std::vector<std::string> rest;
    std::string attacker, defender;
    uint32_t seed = 1;
    int32_t kind = -1;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--attacker" && hasValue)
            attacker = args[++i];
        else if (args[i] == "--defender" && hasValue)
            defender = args[++i];
        else if (args[i] == "--seed" && hasValue)
        {
            if (!ToolParseDecimal(args[++i], 0, 0xFFFFFFFFu, seed))
                return ToolUsage("game");
        }
        else if (args[i] == "--kind" && hasValue)
        {
            if (!ToolParseInt(args[++i], -1, int32_t(HEX_PAINT_SET_COUNT) - 1, kind))
                return ToolUsage("game");
        }
        else if (args[i] == "--data" && hasValue)
            options.program = args[++i];
        else
            rest.push_back(args[i]);
    }
    if (rest.size() != 2 || attacker.empty() || defender.empty())
        return ToolUsage("game");
    return WithGameMission(options, rest[0], [&](GMMRVCORE& core) {
        MRVUNIT* first = MRVUNIT::FindByUnitId(attacker.c_str());
        MRVUNIT* second = MRVUNIT::FindByUnitId(defender.c_str());
        if (!first || !second)
            return ToolFail("no unit '%s'", first ? defender.c_str() : attacker.c_str());
        GMMRV_ARENA_SCENE& arena = core.arenaScene;
        RANDOM battle("battle");
        battle.Sync(seed);
        // The banners shuffle with the core's stream, seeded alike.
        core.random.Sync(seed);
        arena.coreRandom = &core.random;
        core.gameMode = MRV_GAME_MODE_ARENA;
        CDynamicArray<HexArenaPlacement> placed;
        const bool loaded =
            arena.CreateBattleArenaEx(rest[1].c_str(), g_scene, battle, kind, first, second, false, placed);
        std::printf("arena %d file \"%s\" centre %d\n", loaded ? 1 : 0, rest[1].c_str(),
                    loaded ? arena.ArenaCenterHex : -1);
        if (loaded)
            PrintArena(arena);
        arena.coreRandom = nullptr;
        return loaded ? 0 : 1;
    });
}

int RunGameWords(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("game");
    const char* daytime = GetDaytimeFromName(args[1].c_str());
    std::printf("words race %d daytime %s\n", GetRaceNumberFromName(args[1].c_str()), daytime ? daytime : "none");
    return 0;
}

const ZpToolVerb kGameArenaVerbs[] = {
    {"arena", "MISSION ARENA --attacker ID --defender ID [--seed N] [--kind K] [--data DIR]",
     "a battle arena loaded for two leaders of the started mission", RunGameArena,
     "the mission starts as with load, then the arena file is loaded for the attacker's and the\n"
     "  defender's parties: \"arena 1 file \\\"ARENA\\\" centre HEX\" (\"arena 0 ...\" and exit 1 when\n"
     "  refused), per unit \"placed \\\"ID\\\" side \\\"S\\\" hex H facing F\" or \"offfield \\\"ID\\\"\",\n"
     "  per banner \"banner \\\"SIDE\\\" item \\\"ITEM\\\" hex H disabled 0|1\", per field effect\n"
     "  \"field \\\"SIDE\\\" HEX \\\"FX\\\" \\\"EFFECT\\\"\"; --seed seeds the battle stream (1), --kind is the\n"
     "  land's paint set (-1, the arena's own)"},
    {"words", "NAME", "the race number and day-time word of an arena name", RunGameWords,
     "prints \"words race N daytime WORD\" (race 0 and daytime none when the name holds none)"},
};

} // namespace

ZPTOOL_GROUP_PART("game", "the game scene: mission starts, sides, units, turns and orders", kGameArenaVerbs);
