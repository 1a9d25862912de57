// zptool ai play: whole world-map turns of a scenario's or a mission's sides
// played by their logic trees, headless, every decision printed.
#include "zptool.h"
#include "zptool_ai_scenario.h"
#include "zptool_ai_world_game.h"

#include "base/crt_rand.h"
#include "game/ai/gmMRVLogic.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"
#include "game/ai/gmMRVWorldPlanner.h"
#include "game/core/battle/gmMRVBattleInfo.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_random.h"
#include "kernel/zp_settings_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string PlayNameOf(AiScenario& scenario, const ZPUID& id)
{
    if (const MRVUNIT* unit = MRVUNIT::FromId(id))
        return unit->unitId.IsEmpty() ? scenario.NameOf(id) : std::string(unit->unitId.GetText());
    if (const GMMRVActionClass* object = IsLogicObjectValid(id) ? GMMRVActionClass::FromId(id) : nullptr)
        if (!object->uniqueName.IsEmpty())
            return object->uniqueName.GetText();
    return scenario.NameOf(id);
}

// Prints each decision as "t<turn> <side> ...".
class PrintedDecisions final : public LogicDecisionObserver, public LogicReservationObserver
{
public:
    explicit PrintedDecisions(AiScenario& scenario) : m_scenario(scenario) {}
    void OnPlan(MRVUNIT& unit, int32_t slot, const char* className, const ZPUID& target, int32_t length) override
    {
        Line("plan " + Name(unit.id) + " slot " + std::to_string(slot) + " " + className + " " + Name(target) +
             " length " + std::to_string(length));
    }
    void OnStepOff(MRVUNIT& unit, int32_t hex) override
    {
        Line("stepoff " + Name(unit.id) + " " + std::to_string(hex));
    }
    void OnItem(MRVUNIT& unit, const char* item) override { Line("item " + Name(unit.id) + " " + item); }
    void OnHire(MRVTOWN& town, const char* description) override
    {
        Line("hire " + Name(town.ownId) + " " + description);
    }
    void OnBuild(MRVTOWN& town, const char* building) override
    {
        Line("build " + Name(town.ownId) + " " + building);
    }
    void OnResearch(const char* spell) override { Line(std::string("research ") + spell); }
    void OnCast(const char* spell, MRVUNIT& target) override
    {
        Line(std::string("cast ") + spell + " " + Name(target.id));
    }
    void OnReserve(const char*, int32_t) override {}
    void OnGiveBack(const char*, int32_t) override {}
    void OnTeam(MRVUNIT& leader, int32_t paid) override
    {
        uint32_t members = 0;
        while (leader.GetPartyMember(members + 1))
            ++members;
        Line("team " + Name(leader.id) + " members " + std::to_string(members) + " paid " + std::to_string(paid));
    }
    void Line(const std::string& text) const
    {
        std::printf("t%d %s %s\n", turn, side.c_str(), text.c_str());
    }
    std::string Name(const ZPUID& id) const { return PlayNameOf(m_scenario, id); }

    int32_t turn = 0;
    std::string side;

private:
    AiScenario& m_scenario;
};

// Whether another unit stands on the hex on the map (units inside a town
// or a map object do not).
bool IsHexHeld(const GMMRV_ARENA_SCENE& scene, const MRVUNIT& walker, int32_t hex)
{
    for (const ZPUID& unitId : scene.Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (unit != &walker && unit->hex == hex && !unit->removed && !unit->insideFlag && !unit->IsInside())
                return true;
    return false;
}

// The frame step of a battle fought in the arena (seconds).
constexpr float kArenaFrameStep = 0.05f;

// Battles between computer sides are fought in the arena, not decided by
// the automatic resolution: the setting the core reads for it, made on for
// the run. False when there is no settings store to hold it.
bool FightComputerBattles()
{
    SettingsStore* store = g_settingsStore;
    if (!store)
        return false;
    if (!store->HasVariable("PlayNPCBattles") && !store->CreateVariable("PlayNPCBattles", SettingKind::Int, 1, 0))
        return false;
    return store->WriteInt("PlayNPCBattles", 1);
}

// The battle the core holds pending (its start-battle step) fought in the
// arena: the core's arena step, frame by frame, with the battle opponent
// playing the units of both parties (auto-play for a side played by a
// human), until the arena is left. The winner's leader by its name, "none"
// when the battle has no winner; false when the battle did not start or
// did not end within the frame limit.
bool FightPendingBattle(GMMRVCORE& core, int32_t frameLimit, std::string& winnerName)
{
    winnerName = "none";
    MRVUNIT* attacker = core.Battle().battle.attacker;
    MRVUNIT* defender = core.Battle().battle.defender;
    if (core.gameMode != MRV_GAME_MODE_START_BATTLE || !attacker || !defender)
        return false;
    const std::string names[2] = {attacker->unitId.GetText(), defender->unitId.GetText()};
    const std::string sides[2] = {attacker->side.GetText(), defender->side.GetText()};
    // The core's stream (the arena's field, the order of turns) follows the
    // run's seed; as the start-battle screen's fight button, without the
    // battle save (a headless run writes no files).
    core.random.Sync(uint32_t(crt_rand()) << 15 | uint32_t(crt_rand()));
    core.Battle().BeginPendingBattle();
    core.Battle().battle.Reset();
    if (core.gameMode != MRV_GAME_MODE_ARENA)
    {
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        return false;
    }
    // The fighters' own streams (their hits) follow the run's seed too.
    for (const ZPUID& id : core.arenaScene.Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            unit->random.Sync(uint32_t(crt_rand()) << 15 | uint32_t(crt_rand()));
    const bool autoPlay = core.autoGameMode;
    core.SetAutoGameMode(true);
    for (int32_t frame = 0; frame < frameLimit && core.gameMode == MRV_GAME_MODE_ARENA; ++frame)
    {
        core.frameStep = kArenaFrameStep;
        core.Battle().UpdateArenaBattle();
        // The effects play their timelines as the game's frames step them,
        // so that a unit waiting on its fire bolt or its cast effect goes on.
        if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
            fx->Step(kArenaFrameStep);
        if (core.gameMode == MRV_GAME_MODE_ARENA)
            StrikeForUnanimatedUnits(core.arenaScene);
    }
    core.SetAutoGameMode(autoPlay);
    if (core.gameMode == MRV_GAME_MODE_ARENA)
        return false;
    for (int i = 0; i < 2; ++i)
        if (!core.Battle().battleWinner.IsEmpty() &&
            LogicNamesEqual(core.Battle().battleWinner.GetText(), sides[i].c_str()))
            winnerName = names[i];
    return true;
}

bool BattleUnended(const std::string& attacker, const std::string& defender, int32_t frameLimit)
{
    std::fprintf(stderr, "zptool: the battle of '%s' and '%s' did not end within %d frames\n", attacker.c_str(),
                 defender.c_str(), frameLimit);
    return false;
}

// What the core does with a unit's action between two frames: a walk done
// hex by hex and an interaction with a map object carried out at once, an
// attack fought in the arena to its end. False when a battle did not end
// within the frame limit.
bool CarryOutActions(AiScenario& scenario, GMMRVCORE& core, const PrintedDecisions& printed, int32_t frameLimit)
{
    GMMRV_ARENA_SCENE& scene = scenario.Scene();
    const CDynamicArray<ZPUID> units = scene.Units;
    for (const ZPUID& unitId : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || unit->actionStates.IsEmpty())
            continue;
        const uint32_t top = unit->GetState();
        if (top == MRV_STATE_WALK)
        {
            while (!unit->path.IsEmpty() && unit->GetRemainingMovePoints(0) > 0)
            {
                if (IsHexHeld(scene, *unit, int32_t(unit->path[0])))
                    break;
                unit->SetHex(int32_t(unit->path[0]));
                unit->path.RemoveAt(0);
                unit->SpendMovePoints(0, 1);
            }
            unit->PopState();
            if (!unit->path.IsEmpty())
                unit->PushState(MRV_STATE_WAITING, -1);
            else
                unit->ClearPath();
        }
        else if (top == MRV_STATE_INTERACT)
        {
            MRVUNIT* defender = MRVUNIT::FromId(unit->target);
            unit->ResetStates(false);
            if (!defender)
                continue;
            const std::string attackerName = printed.Name(unit->id);
            const std::string defenderName = printed.Name(defender->id);
            // The battle is fought in the arena by the battle opponent (a
            // defender inside a town fights as the town's defender).
            core.Battle().autoBattleWinner = CString();
            std::string winner = "none";
            if (core.Battle().TryAttack(*defender, *unit, false, false, nullptr) &&
                !FightPendingBattle(core, frameLimit, winner) && core.gameMode == MRV_GAME_MODE_ARENA)
                return BattleUnended(attackerName, defenderName, frameLimit);
            if (core.gameMode == MRV_GAME_MODE_START_BATTLE)
                core.Battle().CancelStartBattle();
            if (winner == "none" && !core.Battle().autoBattleWinner.IsEmpty())
                winner = core.Battle().autoBattleWinner.GetText();
            printed.Line("battle " + attackerName + " " + defenderName + " " + winner);
            if (MRVUNIT* still = MRVUNIT::FromId(unitId))
                still->SpendMovePoints(0, still->GetRemainingMovePoints(0));
        }
        else if (top == MRV_STATE_ENTER_TOWN)
        {
            GMMRVActionClass* object =
                IsLogicObjectValid(unit->targetObjectId) ? GMMRVActionClass::FromId(unit->targetObjectId) : nullptr;
            unit->ResetStates(false);
            unit->targetObjectId = ZPUID();
            MRVTOWN* town = object ? MRVTOWN::FromId(object->ownId) : nullptr;
            if (town && !LogicNamesEqual(town->side.GetText(), unit->side.GetText()))
            {
                // An enemy town: its defenders fight first, the battle
                // decided by the automatic resolution; an undefended town
                // is taken.
                const std::string attackerName = printed.Name(unit->id);
                const std::string townName = printed.Name(town->ownId);
                core.Battle().autoBattleWinner = CString();
                const bool attacked = core.Battle().AttackTown(*town, *unit);
                // A defended town's battle is fought in the arena by the
                // battle opponent.
                std::string winner = "none";
                if (attacked && core.gameMode == MRV_GAME_MODE_START_BATTLE && core.Battle().battle.attacker &&
                    !FightPendingBattle(core, frameLimit, winner) && core.gameMode == MRV_GAME_MODE_ARENA)
                    return BattleUnended(attackerName, townName, frameLimit);
                if (core.gameMode == MRV_GAME_MODE_START_BATTLE)
                    core.Battle().CancelStartBattle();
                if (attacked && winner == "none" && !core.Battle().autoBattleWinner.IsEmpty())
                    winner = core.Battle().autoBattleWinner.GetText();
                if (attacked)
                    printed.Line("battle " + attackerName + " " + townName + " " + winner);
                core.gameMode = MRV_GAME_MODE_WORLD_MAP;
                if (MRVUNIT* still = MRVUNIT::FromId(unitId); still && !attacked)
                    core.World().UseMapObject(*town, *still);
                if (MRVUNIT* still = MRVUNIT::FromId(unitId))
                    still->SpendMovePoints(0, still->GetRemainingMovePoints(0));
            }
            else if (object)
                core.World().UseMapObject(*object, *unit);
            if (MRVUNIT* still = MRVUNIT::FromId(unitId); still && !still->actionStates.IsEmpty())
                still->ResetStates(false);
        }
    }
    return true;
}

// Whether the side has a unit or a town on the map (the sides a mission
// does not use have neither).
bool HasPresence(GMMRV_ARENA_SCENE& scene, const MRV_PLAYSIDE& side)
{
    for (const ZPUID& unitId : scene.Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            if (!unit->removed && LogicNamesEqual(unit->side.GetText(), side.raceName.GetText()))
                return true;
    CDynamicArray<ZPUID> towns;
    return scene.GetSideTowns(towns, side.raceName.GetText(), true) && !towns.IsEmpty();
}

} // namespace

namespace {

// Every unit of the world map as its saved block (its party, reserve and
// garrison units in their own blocks), in unit-id order, hashed: the fields a
// saved game keeps, beyond what the game digest looks at.
std::string UnitBlocksDigest(GMMRV_ARENA_SCENE& scene)
{
    std::vector<std::string> blocks;
    const auto add = [&blocks, &scene](const ZPUID& id) {
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
        {
            std::string block;
            unit->WriteUnit(block, false, true, false);
            // The links a load restores beside the block: inside a map
            // object, and which object the unit guards.
            block += "inside " + std::to_string(unit->insideFlag ? 1 : 0) + " guards";
            if (const GMMRVActionClass* object = scene.FindMapObjectByGuard(unit->id))
                block += " " + std::string(object->uniqueName.GetText());
            blocks.push_back(std::move(block));
        }
    };
    for (const ZPUID& id : scene.Units)
        add(id);
    for (const ZPUID& townId : scene.Towns)
        if (const MRVTOWN* town = MRVTOWN::FromId(townId))
            for (const ZPUID& id : town->garrison)
                add(id);
    std::sort(blocks.begin(), blocks.end());
    std::string all;
    for (const std::string& block : blocks)
        all += block;
    return DigestOfText(all);
}

// Every side's explored-area history (hex, radius, stamp, replacing and
// superseded flags of each entry, and the side's reveal stamp), hashed.
std::string SideHistoriesDigest(GMMRV_ARENA_SCENE& scene)
{
    std::string all;
    for (uint32_t i = 0; i < scene.Sides.GetCount(); ++i)
        if (const MRV_PLAYSIDE* side = scene.Sides.Get(i))
        {
            all += "side " + std::string(side->raceName.GetText()) + " stamp " + std::to_string(side->revealStamp);
            for (const auto& [hex, area] : side->revealedAreas)
                all += " " + std::to_string(hex) + ":" + std::to_string(area.radius) + ":" +
                       std::to_string(area.stamp) + ":" + std::to_string(int(area.replacing)) +
                       std::to_string(int(area.superseded));
            all += "\n";
        }
    return DigestOfText(all);
}

// The game after the turns as the game state a network peer serves to a
// returning player (empty unless asked for), with the mission it was played
// on.
struct PlayedState
{
    bool wanted = false;
    std::string mission, program;
    std::vector<uint8_t> message;
};

int PlayAi(const ZpToolArgs& args, PlayedState& played)
{
    std::string scenarioPath, mission, sidesText, program;
    int32_t turns = 1, seed = 1, frameLimit = 20000, difficulty = -1;
    bool timing = false;
    for (size_t i = 1; i < args.size(); ++i)
    {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--mission" && hasValue)
            mission = args[++i];
        else if (args[i] == "--sides" && hasValue)
            sidesText = args[++i];
        else if (args[i] == "--data" && hasValue)
            program = args[++i];
        else if (args[i] == "--turns" && hasValue && ToolParseInt(args[i + 1], 1, 1000, turns))
            ++i;
        else if (args[i] == "--seed" && hasValue && ToolParseInt(args[i + 1], 0, 1 << 30, seed))
            ++i;
        else if (args[i] == "--frame-limit" && hasValue && ToolParseInt(args[i + 1], 1, 10000000, frameLimit))
            ++i;
        else if (args[i] == "--difficulty" && hasValue && ToolParseInt(args[i + 1], 0, 2, difficulty))
            ++i;
        else if (args[i] == "--timing")
            timing = true;
        else if (args[i] == "--state-round-trip")
            played.wanted = true;
        else if (args[i].rfind("--", 0) != 0 && scenarioPath.empty())
            scenarioPath = args[i];
        else
            return ToolUsage("ai");
    }
    if (scenarioPath.empty() == mission.empty() || (played.wanted && mission.empty()))
        return ToolUsage("ai");
    AiScenario scenario;
    if (!mission.empty())
    {
        const std::string name = mission == "sample" ? std::string("mission_vale") : mission;
        if (name.find_first_of("/\\.") != std::string::npos)
            return ToolFail("unknown mission '%s'", mission.c_str());
        if (!scenario.LoadMission("Resources/Maps/" + name + ".scene", program))
            return ToolFail("unknown mission '%s'", mission.c_str());
    }
    else if (!scenario.Load(scenarioPath, program))
        return 1;
    GMMRVCORE& core = scenario.Core();
    GMMRV_ARENA_SCENE& scene = scenario.Scene();
    // A difficulty plays the program folder's arena list row of that
    // difficulty (income, experience, whether and how often the computer
    // casts side spells at enemies); without one the core's own rows stand.
    if (difficulty >= 0)
    {
        core.Battle().ReadArenaList();
        core.difficulty = difficulty;
    }

    // The sides played: those listed, else every side but the neutrals.
    std::vector<MRV_PLAYSIDE*> sides;
    if (sidesText.empty())
    {
        for (uint32_t i = 0; i < scene.Sides.GetCount(); ++i)
            if (MRV_PLAYSIDE* side = scene.Sides.Get(i);
                side && !LogicNamesEqual(side->raceName.GetText(), "neutral") && HasPresence(scene, *side))
                sides.push_back(side);
    }
    else
        for (size_t at = 0; at <= sidesText.size();)
        {
            const size_t comma = std::min(sidesText.find(',', at), sidesText.size());
            const std::string name = sidesText.substr(at, comma - at);
            MRV_PLAYSIDE* side = scene.FindPlaySide(name.c_str());
            if (!side || LogicNamesEqual(name.c_str(), "neutral"))
                return ToolFail("unknown side '%s'", name.c_str());
            sides.push_back(side);
            at = comma + 1;
        }
    for (MRV_PLAYSIDE* side : sides)
    {
        // The tree plays the side: it is a computer side for this run.
        side->playerType = 0;
        if (!side->logicOwner)
            core.InitSideLogic(*side);
        if (!side->logicOwner)
            return ToolFail("the side '%s' has no logic tree", side->raceName.GetText());
    }

    if (!FightComputerBattles())
        return ToolFail("the battles cannot be fought: no settings store");
    // The arenas battles are fought in; the world map keeps the difficulty
    // rules it plays by.
    {
        CoreTurns::DifficultyRule rules[3];
        std::copy(std::begin(core.Turns().difficultyRules), std::end(core.Turns().difficultyRules), rules);
        core.Battle().ReadArenaList();
        std::copy(std::begin(rules), std::end(rules), core.Turns().difficultyRules);
        if (core.Battle().arenaList.empty())
            return ToolFail("the game data lists no arena to fight in");
    }
    crt_srand(uint32_t(seed));
    core.gameRandom.Sync(uint32_t(seed));
    ToolWorldGame game(core, scenario.Databases());
    PrintedDecisions printed(scenario);
    ScopedGlobal<LogicWorldGame> useGame{g_logicWorldGame, &game};
    ScopedGlobal<LogicDecisionObserver> useDecisions{g_logicDecisions, &printed};
    ScopedGlobal<LogicReservationObserver> useReservations{g_logicReservations, &printed};

    for (int32_t turn = 1; turn <= turns; ++turn)
    {
        core.turnNumber = turn;
        // The income of every side at the start of each turn after the first.
        if (turn > 1)
            for (uint32_t i = 0; i < scene.Sides.GetCount(); ++i)
                if (MRV_PLAYSIDE* side = scene.Sides.Get(i))
                    for (uint32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
                        if (const int32_t income = side->GetIncome(r, false); income > 0)
                            side->ChangeResource(side->resources[r].name.GetText(), income, true);
        for (MRV_PLAYSIDE* side : sides)
        {
            printed.turn = turn;
            printed.side = side->raceName.GetText();
            scene.BeginSideTurn(side->raceName.GetText(), turn, false);
            for (const ZPUID& unitId : scene.Units)
                if (MRVUNIT* unit = MRVUNIT::FromId(unitId); unit && LogicNamesEqual(unit->side.GetText(), side->raceName.GetText()))
                    unit->movesSpent[0] = 0;
            auto* owner = static_cast<GMMRVLOGIC*>(side->logicOwner.get());
            game.turnOver = false;
            const auto started = std::chrono::steady_clock::now();
            int32_t frames = 0;
            while (!game.turnOver && frames < frameLimit)
            {
                owner->Process();
                ++frames;
                if (!game.turnOver && !CarryOutActions(scenario, core, printed, frameLimit))
                    return 1;
            }
            if (!game.turnOver)
            {
                std::printf("t%d %s end frames %d\n", turn, printed.side.c_str(), frames);
                return ToolFail("the turn %d of side '%s' did not end within %d frames", turn, printed.side.c_str(),
                                frameLimit);
            }
            printed.Line("end frames " + std::to_string(frames));
            if (timing)
            {
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
                printed.Line("time " + std::to_string(int64_t(ms)));
            }
        }
    }
    std::printf("digest %s\n", ComputeLogicGameDigest().c_str());
    if (played.wanted)
    {
        RANDOM_STATE random;
        core.gameRandom.GetState(random);
        std::printf("random %s\n", RANDOM::StateToText(random).GetText());
        if (!core.Net().Net_CaptureGameState(played.message, 0))
            return ToolFail("the game state could not be written");
        std::printf("state bytes %u\n", unsigned(played.message.size()));
        std::printf("units %s\n", UnitBlocksDigest(scene).c_str());
        std::printf("history %s\n", SideHistoriesDigest(scene).c_str());
        played.mission = mission == "sample" ? std::string("mission_vale") : mission;
        played.program = program;
    }
    return 0;
}

// The state applied to a fresh game of the same mission, as a returning
// player's machine applies it: the same digest and random stream follow.
int ApplyToFreshMission(const PlayedState& played)
{
    AiScenario fresh;
    if (!fresh.LoadMission("Resources/Maps/" + played.mission + ".scene", played.program))
        return ToolFail("unknown mission '%s'", played.mission.c_str());
    GMMRVCORE& core = fresh.Core();
    core.gameRandom.Sync(12345);
    if (!core.Net().Net_ApplyGameState(played.message.data(), uint32_t(played.message.size())))
        return ToolFail("the game state could not be applied");
    RANDOM_STATE random;
    core.gameRandom.GetState(random);
    std::printf("applied digest %s\n", ComputeLogicGameDigest().c_str());
    std::printf("applied random %s\n", RANDOM::StateToText(random).GetText());
    std::printf("applied units %s\n", UnitBlocksDigest(fresh.Scene()).c_str());
    std::printf("applied history %s\n", SideHistoriesDigest(fresh.Scene()).c_str());
    return 0;
}

} // namespace

int RunAiPlay(const ZpToolArgs& args)
{
    PlayedState played;
    const int result = PlayAi(args, played);
    if (result != 0 || !played.wanted)
        return result;
    return ApplyToFreshMission(played);
}
