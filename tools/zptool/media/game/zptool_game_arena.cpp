// "zptool game arena" and "zptool game words": a battle arena loaded for
// two leaders of a started mission, and the race and day-time words of an
// arena name. The arena's game-script verbs (the grid, the cell markers,
// start slots and banners) are in the same file.
#include "zptool.h"
#include "zptool_game_verbs.h"
#include "units/zptool_units_data.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaBanner.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_hexmap_arena.h"
#include "hexmap/zp_hexmap_config.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_random.h"
#include "scene/zp_scene.h"
#include "script/zp_parser.h"

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The placed units, banners and field effects of a loaded arena.
void PrintArena(GMMRV_ARENA_SCENE& arena)
{
    // Units holds ids, not pointers, so each is resolved again here. An id that no longer resolves
    // prints nothing at all, not even an offfield line.
    for (const ZPUID& id : arena.Units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        // Either sign is enough to count as off the field: the outOfBattle flag or a negative hex.
        // A unit with hex -1 prints offfield even if the flag is clear, so a placed line always
        // carries a hex of 0 or more.
        if (unit->outOfBattle || unit->hex < 0)
            std::printf("offfield \"%s\"\n", unit->unitId.GetText());
        else
            std::printf("placed \"%s\" side \"%s\" hex %d facing %.6f\n", unit->unitId.GetText(),
                        unit->side.GetText(), unit->hex, double(unit->rotation[1]));
    }
    // Player first, then enemy, and either pointer may be null. A missing banner prints no line.
    for (const ArenaBanner* banner : {arena.PlayerBanner.get(), arena.EnemyBanner.get()})
        if (banner)
            std::printf("banner \"%s\" item \"%s\" hex %d disabled %d\n", banner->side.GetText(),
                        banner->item.GetText(), banner->hex, banner->disabled ? 1 : 0);
    // A second pass over the same banners keeps every banner line ahead of the first field line,
    // instead of mixing the two kinds.
    for (const ArenaBanner* banner : {arena.PlayerBanner.get(), arena.EnemyBanner.get()})
        if (banner)
            for (const BannerFieldEffect& record : banner->fieldEffects)
                std::printf("field \"%s\" %d \"%s\" \"%s\"\n", banner->side.GetText(), record.hex,
                            record.fxScene.GetText(), record.effect.GetText());
    std::printf("queue %s\n", GameQueueText(arena).c_str());
}

// Reads the options, then does the work in a lambda that WithGameMission runs with the core. The
// lambda returns 0 or 1 by whether the arena loaded and, with --reload, by whether the second load
// succeeded.
int RunGameArena(const ZpToolArgs& args)
{
    UnitsOptions options;
    std::vector<std::string> rest;
    std::string attacker, defender;
    uint32_t seed = 1;
    int32_t kind = -1;
    bool reload = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        // An option that needs a value but comes last fails this test and drops into rest.
        // "MISSION ARENA --seed" therefore leaves three plain words and ends in the usage text.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--reload")
            reload = true;
        else if (args[i] == "--attacker" && hasValue)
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
    // Options may stand before, between or after the plain words; only the order of the two words
    // counts, mission first and arena second.
    if (rest.size() != 2 || attacker.empty() || defender.empty())
        return ToolUsage("game");
    // The lambda captures the locals by reference, so it has to run before this function returns.
    return WithGameMission(options, rest[0], [&](GMMRVCORE& core) {
        MRVUNIT* first = MRVUNIT::FindByUnitId(attacker.c_str());
        MRVUNIT* second = MRVUNIT::FindByUnitId(defender.c_str());
        // Names the first id that failed: the attacker if it is unknown, even when the defender is
        // unknown too.
        if (!first || !second)
            return ToolFail("no unit '%s'", first ? defender.c_str() : attacker.c_str());
        GMMRV_ARENA_SCENE& arena = core.arenaScene;
        // The battle stream is separate from core.random and lives only as long as this lambda.
        // Setting both from the same seed before the load makes a run repeatable.
        RANDOM battle("battle");
        battle.Sync(seed);
        // The banners shuffle with the core's stream, seeded alike.
        core.random.Sync(seed);
        arena.coreRandom = &core.random;
        core.gameMode = MRV_GAME_MODE_ARENA;
        // CreateBattleArenaEx fills this list with what it placed; the reload below is built from
        // it.
        CDynamicArray<HexArenaPlacement> placed;
        const bool loaded =
            arena.CreateBattleArenaEx(rest[1].c_str(), g_scene, battle, kind, first, second, false, placed);
        std::printf("arena %d file \"%s\" centre %d\n", loaded ? 1 : 0, rest[1].c_str(),
                    loaded ? arena.ArenaCenterHex : -1);
        if (loaded)
            PrintArena(arena);
        // Cleared ahead of the early return, so the pointer is dropped whether or not the load
        // worked. The reload that follows runs without it.
        arena.coreRandom = nullptr;
        // A failed load ends here with 1 even when --reload was given, since there is nothing to
        // restore from.
        if (!loaded || !reload)
            return loaded ? 0 : 1;
        // The battle as a saved game keeps it: the field objects the
        // generator placed and every unit's hex and facing.
        CDynamicArray<MRVARENAOBJECTRECORD> objects;
        for (const HexArenaPlacement& p : placed)
        {
            MRVARENAOBJECTRECORD record;
            record.hex = p.cell;
            record.type = p.type;
            record.angle = p.angle;
            record.paintSet = p.paintSet;
            objects.Add(record);
        }
        // Taken from the live units with the same on-field test as PrintArena, so units off the
        // field get no record. Both lists are filled before LoadBattleground, which works on the
        // same arena.
        CDynamicArray<MRVARENAUNITRECORD> units;
        for (const ZPUID& id : arena.Units)
            if (const MRVUNIT* unit = MRVUNIT::FromId(id); unit && !unit->outOfBattle && unit->hex >= 0)
            {
                MRVARENAUNITRECORD record;
                record.unit = id;
                record.hex = unit->hex;
                record.facing = unit->rotation[1];
                units.Add(record);
            }
        const bool restored = arena.LoadBattleground(g_scene, rest[1].c_str(), objects, units);
        uint32_t standing = 0;
        // Counts the records whose cell holds the same object type after the reload. The sign test
        // must come before the cast, as -1 would turn into 4294967295, and both range tests come
        // before GetCell. Angle and paint set are not compared. With 12 records and one cell
        // differing, the line reads "objects 11 of 12"; without a hexmap the count stays 0.
        if (const ZPHexmap* map = arena.GetHexmap())
            for (const MRVARENAOBJECTRECORD& record : objects)
                standing += record.hex >= 0 && uint32_t(record.hex) < map->GetCellCount() &&
                            map->GetCell(uint32_t(record.hex)).objectType == record.type;
        std::printf("reload %d objects %u of %u\n", restored ? 1 : 0, standing, objects.GetCount());
        if (restored)
            PrintArena(arena);
        // The exit code follows the loader's result alone; a count below the total shows up only
        // in the printed line.
        return restored ? 0 : 1;
    });
}

// Works on the name text alone: no mission is started and no arena file is loaded here.
int RunGameWords(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("game");
    const char* daytime = GetDaytimeFromName(args[1].c_str());
    std::printf("words race %d daytime %s\n", GetRaceNumberFromName(args[1].c_str()), daytime ? daytime : "none");
    return 0;
}

// The help text spells out the line formats printed by PrintArena and RunGameArena, so a changed
// printf needs the same change here.
const ZpToolVerb kGameArenaVerbs[] = {
    {"arena", "MISSION ARENA --attacker ID --defender ID [--seed N] [--kind K] [--reload] [--data DIR]",
     "a battle arena loaded for two leaders of the started mission", RunGameArena,
     "the mission starts as with load, then the arena file is loaded for the attacker's and the\n"
     "  defender's parties: \"arena 1 file \\\"ARENA\\\" centre HEX\" (\"arena 0 ...\" and exit 1 when\n"
     "  refused), per unit \"placed \\\"ID\\\" side \\\"S\\\" hex H facing F\" or \"offfield \\\"ID\\\"\",\n"
     "  per banner \"banner \\\"SIDE\\\" item \\\"ITEM\\\" hex H disabled 0|1\", per field effect\n"
     "  \"field \\\"SIDE\\\" HEX \\\"FX\\\" \\\"EFFECT\\\"\", then the turn queue \"queue NAME:INI:CYCLE ...\";\n"
     "  --seed seeds the battle stream (1), --kind is the\n"
     "  land's paint set (-1, the arena's own); --reload then loads the battle again as a saved\n"
     "  game restores it (its field objects, every unit's hex and facing): \"reload 1 objects N of M\"\n"
     "  and the unit lines again (the banners are the save loader's)"},
    {"words", "NAME", "the race number and day-time word of an arena name", RunGameWords,
     "prints \"words race N daytime WORD\" (race 0 and daytime none when the name holds none)"},
};

} // namespace

ZPTOOL_GROUP_PART("game", "the game scene: mission starts, sides, units, turns and orders", kGameArenaVerbs);

// ---------------------------------------------------------------------------
// Game-script verbs of the battle arena

namespace {

// State that lasts from one script line to the next. It is also the trace object that banners
// report to, which is why it derives from ArenaBanner::Trace.
struct ArenaScriptState : ArenaBanner::Trace
{
    std::unique_ptr<ZPHexmap> map;
    // Owns the items that bannerdef makes, as CreateBanner is given only a raw pointer. Holding
    // them through unique_ptr keeps each item at its address when the vector grows.
    std::vector<std::unique_ptr<MRVITEM>> items;
    // Only prints the request; no unit is created here.
    void Summon(const char* profile, const char* side, int32_t hex) override
    {
        std::printf("summon \"%s\" side \"%s\" hex %d\n", profile, side, hex);
    }
    // Only prints the move, old hex first; the unit's own hex is not touched here.
    void Teleport(const MRVUNIT& unit, int32_t from, int32_t to) override
    {
        std::printf("teleport \"%s\" %d %d\n", unit.unitId.GetText(), from, to);
    }
};

ArenaScriptState& ArenaScript()
{
    // A function-local static is built on the first call, so it does not depend on the order in
    // which other globals are initialised.
    static ArenaScriptState state;
    return state;
}

void ForgetArenaScript()
{
    ArenaScriptState& state = ArenaScript();
    if (GMMRVCORE* core = GMMRVCORE::Get())
        if (core->arenaScene.hexmap == state.map.get() && state.map)
        {
            core->arenaScene.PlayerBanner.reset();
            core->arenaScene.EnemyBanner.reset();
            core->arenaScene.Clear();
            core->arenaScene.hexmap = nullptr;
        }
    state.map.reset();
    state.items.clear();
    // Drops the trace only if it is still this object, so a trace set by other code stays in
    // place.
    if (ArenaBanner::s_trace == &state)
        ArenaBanner::s_trace = nullptr;
}

// Compares side names without regard to case and tries the player's banner first, so that one wins
// if both carry the same name. Returns null when neither matches; callers turn that into an error
// text.
ArenaBanner* SideBanner(GMMRV_ARENA_SCENE& arena, const std::string& side)
{
    if (arena.PlayerBanner && arena.PlayerBanner->side.EqualNoCase(side.c_str()))
        return arena.PlayerBanner.get();
    if (arena.EnemyBanner && arena.EnemyBanner->side.EqualNoCase(side.c_str()))
        return arena.EnemyBanner.get();
    return nullptr;
}

// "5,0,1" into start records of those orders.
bool ParseOrders(const std::string& text, CDynamicArray<MRVARENASTART>& out)
{
    size_t start = 0;
    // With <= an empty text, or the empty part after a trailing comma, still reaches ToolParseInt
    // rather than being skipped. For "5,0,1" start goes 0, 2, 4, and the last part finds no comma
    // and ends the loop.
    while (start <= text.size())
    {
        const size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        MRVARENASTART record;
        // Records added before the bad part stay in out, so the caller has to ignore the list when
        // this returns false.
        if (!ToolParseInt(part, INT32_MIN, INT32_MAX, record.order))
            return false;
        out.Add(record);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

// The result has three meanings: an empty string is success, "-" means the line is not one of
// these verbs, and any other text is the error. HandleArenaVerbs relies on this split.
std::string RunArenaVerb(GameVerbContext& c, const std::vector<std::string>& w)
{
    GMMRV_ARENA_SCENE& arena = c.core.arenaScene;
    ArenaScriptState& state = ArenaScript();
    const std::string& verb = w[0];
    // Number of operands after the verb. It is part of each match below, so a known verb with the
    // wrong count, such as "grid 3", falls through to "-".
    const size_t n = w.size() - 1;
    // "arenanew" (the game verbs) makes the arena; its banners' summons and
    // teleports print here.
    ArenaBanner::s_trace = &state;
    // Without a hexmap the listed verbs get a clear error and any other word is passed on with
    // "-". A new verb that needs the hexmap has to be added to this list to get that message.
    if (!arena.GetHexmap())
        return verb == "grid" || verb == "cell" || verb == "markers" || verb == "centre" || verb == "block" ||
                       verb == "arenaunit" || verb == "bannerdef" || verb == "bannerstart" || verb == "prepare" ||
                       verb == "bannersave" || verb == "bannerframes"
                   ? "no arena (arenanew first)"
                   : "-";
    if (verb == "grid" && n == 0)
    {
        arena.BuildArenaGrid();
        std::printf("grid cells %u\n", arena.ArenaCells.GetCount());
        return "";
    }
    if (verb == "arenaunit" && n == 2)
    {
        MRVUNIT* unit = MRVUNIT::FindByUnitId(w[1].c_str());
        int32_t hex = 0;
        if (!unit)
            return "unknown unit";
        if (!ToolParseInt(w[2], 0, INT32_MAX, hex))
            return "bad hex";
        arena.AddUnit(unit->id, 1, unit->side.GetText(), hex, false);
        // The first unit added becomes the active one; later ones leave it alone.
        if (arena.ActiveUnitId.IsNull())
            arena.ActiveUnitId = unit->id;
        return "";
    }
    if (verb == "cell" && n == 1)
    {
        int32_t hex = 0;
        if (!ToolParseInt(w[1], INT32_MIN, INT32_MAX, hex))
            return "bad hex";
        const MRVARENACELL& cell = arena.GetArenaCell(hex);
        std::printf("cell %d neighbours %d %d %d %d %d %d shown 0x%X marker 0x%X\n", hex, cell.neighbours[0],
                    cell.neighbours[1], cell.neighbours[2], cell.neighbours[3], cell.neighbours[4], cell.neighbours[5],
                    cell.shownMask, cell.markerMask);
        return "";
    }
    if (verb == "markers" && n <= 1)
    {
        // Stays -1 when no operand is given, the same as an explicit "markers -1".
        int32_t hex = -1;
        if (n == 1 && !ToolParseInt(w[1], -1, INT32_MAX, hex))
            return "bad hex";
        // The inputs must be set before the two updates. ApplyHexMarkers comes last and returns
        // the number that is printed.
        arena.MarkerInputs.cursorByHand = true;
        arena.MarkerInputs.cursorHex = hex;
        arena.UpdateMoveMarkers();
        arena.UpdateTargetMarkers();
        std::printf("markers changed %u\n", arena.ApplyHexMarkers());
        return "";
    }
    if ((verb == "centre" || verb == "block") && n == 1)
    {
        int32_t hex = 0;
        if (!ToolParseInt(w[1], 0, INT32_MAX, hex))
            return "bad hex";
        if (verb == "centre")
            arena.ArenaCenterHex = hex;
        else if (HexGraph* graph = arena.GetGraph(); graph && uint32_t(hex) < graph->GetNodes().GetCount())
            graph->AddCellFlags(uint32_t(hex), HEXNODE_IMPASSABLE);
        else
            return "bad hex";
        return "";
    }
    if (verb == "slots" && n == 1)
    {
        CDynamicArray<MRVARENASTART> starts;
        if (!ParseOrders(w[1], starts))
            return "bad orders";
        int32_t slots[8];
        // Static, so it works on the parsed orders alone and uses nothing of the loaded arena. A
        // negative entry means an empty slot: 2 in slot 0 and -1 in slot 1 print as "0:2 1:-".
        GMMRV_ARENA_SCENE::AssignStartSlots(starts, slots);
        std::string line = "slots";
        for (int32_t k = 0; k < 8; ++k)
            line += " " + std::to_string(k) + ":" + (slots[k] < 0 ? std::string("-") : std::to_string(slots[k]));
        std::printf("%s\n", line.c_str());
        return "";
    }
    if (verb == "bannerdef" && n == 3)
    {
        int32_t hex = 0;
        if (!ToolParseInt(w[2], 0, INT32_MAX, hex))
            return "bad hex";
        auto item = std::make_unique<MRVITEM>();
        item->id = (std::string("banner_") + w[1]).c_str();
        item->banner = std::make_unique<BannerDesc>();
        ZP_PARSER parser(true);
        // The keywords are registered with the same first token that ParseBannerAction receives
        // below; the two must stay equal for the tokens to match.
        RegisterBannerKeywords(parser, ITEM_TOKEN_FIRST_BANNER);
        parser.SetText(w[3].c_str(), int32_t(w[3].size()), CString("bannerdef"));
        // A parse failure is only a warning: the banner is still created from whatever was read,
        // and the bannerdef line follows.
        if (!ParseBannerAction(parser, *item->banner, ITEM_TOKEN_FIRST_BANNER, g_effectManager))
            std::printf("bannerdef warning \"error parse banner profile\"\n");
        // Decided before CreateBanner, and kept in a variable for the summary line. The first
        // bannerdef makes the player's banner; while that exists, later ones go to the enemy side.
        const bool first = !arena.PlayerBanner;
        (first ? arena.PlayerBannerSide : arena.EnemyBannerSide) = w[1].c_str();
        MRVARENASTART record;
        const Vector3 centre = arena.GetHexCenter(hex);
        record.position[0] = centre.x;
        record.position[1] = centre.y;
        record.position[2] = centre.z;
        record.hex = hex;
        arena.CreateBanner(g_scene, first, item.get(), record, hex);
        // Moved only after CreateBanner has used item.get(). From here item is null, which is why
        // the print below reads state.items.back().
        state.items.push_back(std::move(item));
        std::printf("bannerdef \"%s\" %s actions %u\n", w[1].c_str(), first ? "player" : "enemy",
                    state.items.back()->banner->actions.GetCount());
        return "";
    }
    if ((verb == "bannerstart" || verb == "prepare") && n == 2)
    {
        ArenaBanner* banner = SideBanner(arena, w[1]);
        int32_t kind = 0;
        if (!banner)
            return "no banner of that side";
        if (!ToolParseInt(w[2], 0, 1, kind))
            return "bad kind";
        if (verb == "bannerstart")
        {
            const bool started = banner->StartTurnAction(kind);
            std::printf("bannerstart \"%s\" %d attack %d\n", w[1].c_str(), started ? 1 : 0,
                        banner->attackPlaying ? 1 : 0);
            return "";
        }
        banner->PrepareFieldEffects(kind);
        // Prints the banner's whole effect list as it stands after the call.
        for (const BannerFieldEffect& record : banner->fieldEffects)
            std::printf("field %d \"%s\" \"%s\"\n", record.hex, record.fxScene.GetText(), record.effect.GetText());
        return "";
    }
    if (verb == "bannersave" && n == 1)
    {
        ArenaBanner* banner = SideBanner(arena, w[1]);
        if (!banner)
            return "no banner of that side";
        std::string block;
        banner->Write(block);
        size_t start = 0;
        while (start < block.size())
        {
            // On a last line without a newline end is npos, and substr cuts the oversized length
            // at the end of the text. "a\nb" gives "bs a" and "bs b"; a closing newline adds no
            // empty line.
            const size_t end = block.find('\n', start);
            std::printf("bs %s\n", block.substr(start, end - start).c_str());
            start = end == std::string::npos ? block.size() : end + 1;
        }
        return "";
    }
    if (verb == "bannerframes" && n == 2)
    {
        uint32_t frames = 0;
        float dt = 0.0f;
        if (!ToolParseDecimal(w[1], 0, 100000, frames) || !ToolParseFloat(w[2], dt))
            return "bad frames";
        // Frames are the outer loop, so both banners advance in step. The time is per frame: "30
        // 0.1" makes 30 updates of 0.1 each, not one split into 30.
        for (uint32_t i = 0; i < frames; ++i)
            for (ArenaBanner* banner : {arena.PlayerBanner.get(), arena.EnemyBanner.get()})
                if (banner)
                    banner->Update(dt);
        for (ArenaBanner* banner : {arena.PlayerBanner.get(), arena.EnemyBanner.get()})
            if (banner)
                std::printf("banner \"%s\" acting %d attack %d timer %.3f fx %u busy %d\n", banner->side.GetText(),
                            banner->acting ? 1 : 0, banner->attackPlaying ? 1 : 0, double(banner->fieldTimer),
                            banner->fxObjects.GetCount(), banner->IsBusy() ? 1 : 0);
        return "";
    }
    return "-";
}

// Turns the result text into the handler's two outputs. For "-" it returns false and leaves error
// untouched; otherwise it returns true, with an empty error on success.
bool HandleArenaVerbs(GameVerbContext& c, const std::vector<std::string>& w, std::string& error)
{
    const std::string result = RunArenaVerb(c, w);
    if (result == "-")
        return false;
    error = result;
    return true;
}

// Nothing in this file calls the handler or the reset by name; these two static objects carry
// their addresses to the script runner.
const GameVerbRecord s_arenaVerbs(&HandleArenaVerbs);
const GameVerbResetRecord s_arenaVerbReset(&ForgetArenaScript);

} // namespace

// Loads the arena and marks its hexes for a picture. The result points into the core, so the
// caller must not delete it; null means the reason was already reported through ToolFail.
GMMRV_ARENA_SCENE* StartArenaShot(GMMRVCORE& core, const std::string& arenaFile, const std::string& attacker,
                                  const std::string& defender, int32_t cursorHex)
{
    MRVUNIT* first = MRVUNIT::FindByUnitId(attacker.c_str());
    MRVUNIT* second = MRVUNIT::FindByUnitId(defender.c_str());
    if (!first || !second)
    {
        ToolFail("no unit '%s'", first ? defender.c_str() : attacker.c_str());
        return nullptr;
    }
    // The battle hides the world map, as the core's battle start does.
    core.worldScene.SetVisible(true);
    if (ZPIGObject* world = ZPIGObject::FromUid(core.worldScene.SceneGroupId))
        world->SetVisible(false, true);
    GMMRV_ARENA_SCENE& arena = core.arenaScene;
    RANDOM battle("battle");
    // The seed is fixed at 1 for both streams, so the same arena and leaders start from the same
    // random state each time.
    battle.Sync(1);
    core.random.Sync(1);
    arena.coreRandom = &core.random;
    core.gameMode = MRV_GAME_MODE_ARENA;
    CDynamicArray<HexArenaPlacement> placed;
    const bool loaded = arena.CreateBattleArenaEx(arenaFile.c_str(), g_scene, battle, -1, first, second, false, placed);
    // Cleared before the result is tested, so a failed load does not leave the pointer set either.
    arena.coreRandom = nullptr;
    if (!loaded)
    {
        ToolFail("%s: the arena could not be loaded", arenaFile.c_str());
        return nullptr;
    }
    if (ZPHexmap* map = arena.GetHexmap())
        map->TurnFogOff();
    // The attacker acts; its move area and the cursor's hex are marked.
    arena.ActiveUnitId = first->id;
    arena.MarkerInputs.gridDisplayMode = 0;
    arena.MarkerInputs.cursorByHand = true;
    arena.MarkerInputs.cursorHex = cursorHex;
    arena.UpdateMoveMarkers();
    arena.UpdateTargetMarkers();
    arena.ApplyHexMarkers();
    return &arena;
}
