// "zptool ai battle": the sample mission's battle, adjusted by a battle
// scenario (its arena, new and changed fighters, zones, banners), played to
// its end by the battle opponent for every unit, one line per decision.
// "zptool ai retreat": the retreat test of one unit.
#include "zptool_ai_battle.h"
#include "core/zptool_core_game.h"

#include "base/crt_rand.h"
#include "files/zp_io_service.h"
#include "game/ai/gmMRVArenaTasks.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaBanner.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"

#include <cstdio>
#include <string>

namespace {

const char* const kSampleMission = "resources\\maps\\mission_vale.scene";
// The sample battle: the empire's lord walks onto the raiders' hex.
const char* const kSampleAttacker = "aldric";
const int32_t kSampleBattleHex = 84;

// The sample battle made pending: the mission's world map runs and the lord
// has walked onto the raiders' hex.
bool PendSampleBattle(CoreGame& session)
{
    GMMRVCORE& core = session.Core();
    core.Missions().RequestStartMission(kSampleMission, 0, 1);
    bool running = false;
    // The request is carried out by the frames that follow. The loop stops at the first one with
    // the scene started, loading over and the world map up. After 600 frames without that, the
    // lookup below is skipped and the function fails.
    for (int32_t i = 0; i < 600 && !running; ++i)
    {
        session.Frame(50);
        running = core.Missions().sceneStarted && !core.gameLoading && core.gameMode == MRV_GAME_MODE_WORLD_MAP;
    }
    MRVUNIT* attacker = running ? core.worldScene.FindUnitByUnicName(kSampleAttacker) : nullptr;
    if (!attacker)
        return false;
    // Frames can remove the unit, so its id is kept and looked up again after each frame instead
    // of holding the pointer.
    const ZPUID id = attacker->id;
    core.worldScene.MoveUnitToHex(true, id, kSampleBattleHex);
    // A frame runs before the first test, so the order can be taken up before the unit is judged
    // idle. Idle means state 0, no path left, no arrival pending and no move request. Running out
    // of the 1200 frames is no failure in itself.
    for (int i = 0; i < 1200; ++i)
    {
        session.Frame(50);
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit || (unit->GetState() == 0 && unit->path.GetCount() == 0 && !unit->arrived && unit->moveRequest < 0))
            break;
    }
    // Success is judged by both sides of the pending battle being set, however the walk ended.
    return core.Battle().battle.attacker && core.Battle().battle.defender;
}

// The pending battle begun: its save written, then the arena.
bool EnterPendingBattle(CoreGame& session)
{
    GMMRVCORE& core = session.Core();
    core.Battle().WriteBattleSave();
    // A core already in arena mode runs no frame here. Otherwise up to 100 frames may pass before
    // the mode is tested a last time.
    for (int32_t i = 0; i < 100 && core.gameMode != MRV_GAME_MODE_ARENA; ++i)
        session.Frame(50);
    return core.gameMode == MRV_GAME_MODE_ARENA;
}

} // namespace

// The plain battle without a scenario. StartScenarioBattle runs the same two steps with its own
// changes between them, and a failed first step skips the second.
bool StartSampleBattle(CoreGame& session)
{
    return PendSampleBattle(session) && EnterPendingBattle(session);
}

// Hashes the arena's units in list order, so two runs agree only if the order agrees as well. A
// unit "x" on hex 12 with 30 hp and 2 action points adds the text "x 12 30 2;". Ids that no longer
// lead to a unit add nothing.
uint64_t BattleDigest(GMMRVCORE& core)
{
    uint64_t hash = 1469598103934665603ull;
    auto add = [&hash](const std::string& text) {
        // Each byte is xored in and then multiplied, in the manner of FNV-1a. It is read as
        // unsigned so that bytes above 127 are not sign-extended into the upper bits.
        for (unsigned char c : text)
            hash = (hash ^ c) * 1099511628211ull;
    };
    for (const ZPUID& id : core.arenaScene.Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            add(std::string(unit->unitId.GetText()) + " " + std::to_string(unit->hex) + " " +
                std::to_string(unit->hp) + " " + std::to_string(unit->GetActionPoints()) + ";");
    return hash;
}

namespace {

// The description a fighter line names: melee, ranged and healer stand for
// the side's own (SIDE_melee, SIDE_range, SIDE_healer).
std::string FighterDesc(const BattleScenarioFighter& fighter)
{
    // For side "north", "melee" gives "north_melee". "ranged" has its own case because its suffix
    // is "range", so it gives "north_range". Other text passes through unchanged.
    if (fighter.desc == "melee" || fighter.desc == "healer")
        return fighter.side + "_" + fighter.desc;
    if (fighter.desc == "ranged")
        return fighter.side + "_range";
    return fighter.desc;
}

// The fighters of no unit yet are made of their descriptions and join the
// party of their side's leader in the pending battle, so that the arena
// places them with it and they go back to the world map with it.
bool AddNewFighters(GMMRVCORE& core, const BattleScenario& scenario, const std::string& file)
{
    for (const BattleScenarioFighter& fighter : scenario.fighters)
    {
        // Units that exist already are left to ApplyFighters, which changes them once the arena is
        // up.
        if (MRVUNIT::FindByUnitId(fighter.name.c_str()))
            continue;
        const char* name = fighter.name.c_str();
        // ToolFail's result serves the commands as an exit code. The comma drops it here, so that
        // this function returns false.
        if (fighter.desc.empty())
            return ToolFail("%s:%d: no fighter '%s' yet: a new one needs desc D|melee|ranged|healer", file.c_str(),
                            fighter.line, name),
                   false;
        const std::string desc = FighterDesc(fighter);
        if (!core.unitDescDatabase || !core.unitDescDatabase->Find(desc.c_str()))
            return ToolFail("%s:%d: unknown description '%s'", file.c_str(), fighter.line, desc.c_str()), false;
        MRVUNIT* leader = nullptr;
        // The leaders are known only while the battle is pending, which is why this runs after
        // PendSampleBattle. Side names match in any letter case.
        for (MRVUNIT* side : {core.Battle().battle.attacker, core.Battle().battle.defender})
            if (side && side->side.EqualNoCase(fighter.side.c_str()))
                leader = side;
        if (!leader)
            return ToolFail("%s:%d: side '%s' does not fight in the battle", file.c_str(), fighter.line,
                            fighter.side.c_str()),
                   false;
        MRVUNIT* unit = leader->NewPartyMember(desc.c_str());
        if (!unit)
            return ToolFail("%s:%d: the party of '%s' takes no '%s'", file.c_str(), fighter.line,
                            leader->unitId.GetText(), name),
                   false;
        // ApplyFighters finds the new unit in the arena by this id.
        unit->SetUnitId(name);
    }
    return true;
}

// Needs the loaded arena, for its graph, its unit list and its banners. The first bad line ends it
// with false, and the changes made before that line stay, so the caller has to give up the battle.
bool ApplyFighters(GMMRVCORE& core, const BattleScenario& scenario, const std::string& file)
{
    const HexGraph* graph = core.arenaScene.GetGraph();
    for (const BattleScenarioFighter& fighter : scenario.fighters)
    {
        MRVUNIT* unit = MRVUNIT::FindByUnitId(fighter.name.c_str());
        // A unit of that name may exist in the world without having come to the arena, so both are
        // tested.
        if (!unit || core.arenaScene.Units.Find(unit->id) < 0)
            return ToolFail("%s:%d: no fighter '%s' in the arena", file.c_str(), fighter.line, fighter.name.c_str()),
                   false;
        if (!unit->side.EqualNoCase(fighter.side.c_str()))
            return ToolFail("%s:%d: '%s' fights for '%s'", file.c_str(), fighter.line, fighter.name.c_str(),
                            unit->side.GetText()),
                   false;
        // A negative hex means the line names no place, and the unit stays where the arena put it.
        if (fighter.hex >= 0)
        {
            if (!graph || uint32_t(fighter.hex) >= graph->grid.cellCount)
                return ToolFail("%s:%d: hex %d outside the arena", file.c_str(), fighter.line, fighter.hex), false;
            core.arenaScene.PlaceUnitAtHex(*unit, fighter.hex);
        }
        if (!fighter.desc.empty())
        {
            const std::string desc = FighterDesc(fighter);
            if (!core.unitDescDatabase || !core.unitDescDatabase->Find(desc.c_str()))
                return ToolFail("%s:%d: unknown description '%s'", file.c_str(), fighter.line, desc.c_str()), false;
            // The stats must be rebuilt from the new profile before the maximum is read. The unit
            // then starts at full hp, and a wound on the same line counts from the new maximum.
            unit->SetProfile(desc.c_str(), true);
            unit->statsDirty = true;
            unit->UpdateStats();
            unit->hp = unit->GetMaxHp();
        }
        // A wound leaves at least 1 hp: 40 hp with a wound of 15 gives 25, with a wound of 60 it
        // gives 1.
        if (fighter.wound > 0)
            unit->hp = std::max(1, unit->hp - fighter.wound);
        // The item is looked up before it is added. An item missing from the database and one the
        // unit does not accept end with the same message.
        for (const auto& [item, count] : fighter.items)
            if (!core.itemDatabase || !core.itemDatabase->FindItem(item.c_str()) ||
                !unit->AddItem(item.c_str(), count, nullptr))
                return ToolFail("%s:%d: unknown item '%s'", file.c_str(), fighter.line, item.c_str()), false;
        if (fighter.leader)
        {
            // The side's battle unit: whose items its units are given.
            ZPUID* battleUnit = nullptr;
            // The loop holds pointers to the arena's two ids, so that the matching one can be
            // overwritten. If several lines of a side are marked leader, the last one stands.
            for (ZPUID* id : {&core.arenaScene.BattleUnitA, &core.arenaScene.BattleUnitB})
                if (const MRVUNIT* current = MRVUNIT::FromId(*id); current && current->side.EqualNoCase(fighter.side.c_str()))
                    battleUnit = id;
            if (!battleUnit)
                return ToolFail("%s:%d: no battle unit of side '%s'", file.c_str(), fighter.line, fighter.side.c_str()),
                       false;
            *battleUnit = unit->id;
        }
    }
    for (const BattleScenarioZone& zone : scenario.zones)
    {
        CDynamicArray<uint32_t> cells;
        for (int32_t hex : zone.hexes)
        {
            // The cast lets one test cover both ends: -1 becomes 4294967295 and fails like any hex
            // past the last cell. With 100 cells, 0 to 99 pass.
            if (!graph || uint32_t(hex) >= graph->grid.cellCount)
                return ToolFail("%s:%d: hex %d outside the arena", file.c_str(), zone.line, hex), false;
            cells.Add(uint32_t(hex));
        }
        // The zone is added only after all of its hexes have passed the test.
        core.AddZone(zone.name.c_str(), cells);
    }
    for (const BattleScenarioBanner& line : scenario.banners)
    {
        GMMRV_ARENA_SCENE& arena = core.arenaScene;
        const MRVITEM* item = core.itemDatabase ? core.itemDatabase->FindItem(line.profile.c_str()) : nullptr;
        if (!item || !item->banner)
            return ToolFail("%s:%d: '%s' is no banner item", file.c_str(), line.line, line.profile.c_str()), false;
        // The side name picks the banner slot: the player's if it matches, else the enemy's, else
        // the line is an error.
        const bool first = arena.PlayerBannerSide.EqualNoCase(line.side.c_str());
        if (!first && !arena.EnemyBannerSide.EqualNoCase(line.side.c_str()))
            return ToolFail("%s:%d: side '%s' has no banner place", file.c_str(), line.line, line.side.c_str()), false;
        // The new banner stands where the side's old one stood; the battle
        // has begun, so its start zones are laid at once (they strike
        // nobody, but the opponent sees them as hazards).
        std::unique_ptr<ArenaBanner>& old = first ? arena.PlayerBanner : arena.EnemyBanner;
        MRVARENASTART place;
        int32_t hex = -1;
        if (old)
        {
            // Place and hex are read while the old banner still exists, and its field effects are
            // cleared before CreateBanner fills the slot. Without an old banner, hex stays -1.
            hex = old->hex;
            place.position[0] = old->position.x;
            place.position[1] = old->position.y;
            place.position[2] = old->position.z;
            old->ClearFieldEffects();
        }
        arena.CreateBanner(nullptr, first, item, place, hex);
        // The slot is read again because CreateBanner may have changed what it owns, and it may be
        // empty.
        if (ArenaBanner* banner = (first ? arena.PlayerBanner : arena.EnemyBanner).get())
            banner->PrepareFieldEffects(1);
    }
    core.arenaScene.PlaceUnitsOnHexes(true);
    return true;
}

} // namespace

// The order matters: new fighters need the pending battle's leaders and must join before the arena
// loads, while hexes, zones and banners need the loaded arena.
bool StartScenarioBattle(CoreGame& session, const BattleScenario& scenario, const std::string& file)
{
    GMMRVCORE& core = session.Core();
    const bool sampleArena = scenario.arena == "sample";
    const char* arena = scenario.arena.c_str();
    // Tested before the mission runs, so a wrong file name fails at once and with its line in the
    // scenario.
    if (!sampleArena && (!g_ioService || !g_ioService->FileExists(arena)))
        return ToolFail("%s:%d: no arena file '%s'", file.c_str(), scenario.arenaLine, arena), false;
    if (!PendSampleBattle(session))
        return ToolFail("the sample battle does not start"), false;
    // The battle's arena is chosen when it becomes pending; a named one
    // takes its place before the arena loads.
    if (!sampleArena)
        core.Battle().battle.arenaName = arena;
    if (!AddNewFighters(core, scenario, file))
        return false;
    if (!EnterPendingBattle(session))
    {
        if (sampleArena)
            return ToolFail("the sample battle does not start"), false;
        return ToolFail("%s:%d: the battle does not start on the arena '%s'", file.c_str(), scenario.arenaLine,
                        arena),
               false;
    }
    return ApplyFighters(core, scenario, file);
}

// Call it once the battle is set up: seeding here makes the random sequence start at the same
// point, whatever was drawn during loading.
void LetBattleOpponentPlayAll(GMMRVCORE& core, int32_t seed)
{
    crt_srand(uint32_t(seed));
    // Every unit is the opponent's: auto-play for the local side's units.
    core.autoGameMode = true;
    core.coreFlags |= 1u;
}

// Returns 0 only for a battle that came to its end. A failed start and a battle stopped by a limit
// both give 1.
int RunAiBattle(const ZpToolArgs& args)
{
    ZpToolArgs rest{args[0]};
    int32_t seed = -1;
    int32_t limit = 2000;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        // An option with a missing or out-of-range value is not taken here. It goes into the rest
        // and is left to ParseCoreOptions.
        if (args[i] == "--seed" && hasValue && ToolParseInt(args[i + 1], 0, INT32_MAX, seed))
            ++i;
        else if (args[i] == "--max-activations" && hasValue && ToolParseInt(args[i + 1], 1, 1000000, limit))
            ++i;
        else
            rest.push_back(args[i]);
    }
    CoreOptions options;
    // The seed has no default: it stays -1 until given, and that is a usage error. The one word
    // left must be the scenario file.
    if (seed < 0 || !ParseCoreOptions(rest, options) || options.words.size() != 1)
        return ToolUsage("ai");
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(options.words[0], bytes))
        return 1;
    // The scenario is parsed before the game starts, so a mistake in its text costs no loading
    // time.
    BattleScenario scenario;
    std::string error;
    if (!ParseBattleScenario(std::string(bytes.begin(), bytes.end()), options.words[0], scenario, error))
        return ToolFail("%s", error.c_str());
    CoreGame session;
    if (!session.Start(options))
        return 1;
    GMMRVCORE& core = session.Core();
    if (!StartScenarioBattle(session, scenario, options.words[0]))
        return 1;
    LetBattleOpponentPlayAll(core, seed);
    // Prints lines such as "a7 aldric" followed by the decision's text. Flushing each one keeps
    // the lines so far if the run breaks off.
    core.Battle().battleDecisionSink = [&core](const MRVUNIT& unit, const char* text) {
        std::printf("a%u %s %s\n", core.Battle().battleActivations, unit.unitId.GetText(), text);
        std::fflush(stdout);
    };
    bool ended = false;
    uint64_t digest = BattleDigest(core);
    // The frame cap also ends a battle whose activation count stands still.
    for (int32_t frame = 0; frame < 200000; ++frame)
    {
        if (core.Battle().battleDecided || core.gameMode != MRV_GAME_MODE_ARENA)
        {
            ended = true;
            break;
        }
        // Tested after the end condition, so a battle decided in the same frame still counts as
        // ended. With a limit of 2000 the loop stops when the count reaches 2001.
        if (core.Battle().battleActivations > uint32_t(limit))
            break;
        session.Frame(50);
        // The digest is renewed only in arena mode. Once the arena is left, the value of the last
        // arena frame stays.
        if (core.gameMode == MRV_GAME_MODE_ARENA)
            digest = BattleDigest(core);
    }
    // The sink refers to this function's variables, so it is taken out before they go.
    core.Battle().battleDecisionSink = nullptr;
    if (!ended)
    {
        std::printf("result none activations %u\n", core.Battle().battleActivations);
        std::printf("digest %016llx\n", static_cast<unsigned long long>(digest));
        return 1;
    }
    CString winner;
    core.arenaScene.GetBattleResult(winner);
    // The arena's own result comes first, and the battle's recorded winner stands in when that is
    // empty. If both are empty, "-" is printed.
    if (winner.IsEmpty())
        winner = core.Battle().battleWinner;
    std::printf("end\n");
    std::printf("result winner %s activations %u\n", winner.IsEmpty() ? "-" : winner.GetText(),
                core.Battle().battleActivations);
    std::printf("digest %016llx\n", static_cast<unsigned long long>(digest));
    return 0;
}

// Works from the numbers on the command line alone and starts no game. Unlike in RunAiBattle, any
// argument it does not accept is a usage error.
int RunAiRetreat(const ZpToolArgs& args)
{
    int32_t maxHp = -1, hp = -1, others = 0, seed = -1;
    bool healer = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--max" && hasValue && ToolParseInt(args[i + 1], 1, 1 << 24, maxHp))
            ++i;
        else if (args[i] == "--hp" && hasValue && ToolParseInt(args[i + 1], 0, 1 << 24, hp))
            ++i;
        else if (args[i] == "--others" && hasValue && ToolParseInt(args[i + 1], 0, 1000, others))
            ++i;
        else if (args[i] == "--seed" && hasValue && ToolParseInt(args[i + 1], 0, INT32_MAX, seed))
            ++i;
        else if (args[i] == "--healer")
            healer = true;
        else
            return ToolUsage("ai");
    }
    // Both values must be given, as -1 marks a missing one. An hp of 0 is accepted, one above the
    // maximum is not.
    if (maxHp < 0 || hp < 0 || hp > maxHp)
        return ToolUsage("ai");
    // A healer whose side has only healers (no others) always retreats.
    if (healer && others == 0)
    {
        std::printf("threshold none\ndraw none\nretreat 1\n");
        return 0;
    }
    // The unit itself is counted along with the others: "--others 3" passes 4.
    const int32_t threshold = RetreatThreshold(maxHp, hp, uint32_t(others) + 1);
    // A negative threshold means no retreat, and no random number is drawn for it.
    if (threshold < 0)
    {
        std::printf("threshold none\ndraw none\nretreat 0\n");
        return 0;
    }
    if (seed >= 0)
        crt_srand(uint32_t(seed));
    const int draw = crt_rand();
    // A draw equal to the threshold still retreats: with a threshold of 5000, a draw of 5000
    // prints 1 and 5001 prints 0.
    std::printf("threshold %d\ndraw %d\nretreat %d\n", threshold, draw, draw <= threshold ? 1 : 0);
    return 0;
}
