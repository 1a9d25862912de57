// zptool ai play: whole world-map turns of a scenario's or a mission's sides
// played by their logic trees, headless, every decision printed.
#include "zptool.h"
#include "zptool_ai_scenario.h"

#include "base/crt_rand.h"
#include "game/ai/gmMRVLogic.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"
#include "game/ai/gmMRVWorldPlanner.h"
#include "game/core/gmMRVBattleInfo.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_random.h"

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

// The game's requests of the planner, answered by the tool's core: the end
// of a side's turn only raises a flag, the tool starts the next side.
class PlayWorldGame final : public LogicWorldGame
{
public:
    PlayWorldGame(GMMRVCORE& core, const gmMRVSpellDatabase& spells) : m_core(core), m_spells(spells) {}
    void FinishSideTurn() override { turnOver = true; }
    void SetSceneSelection(const ZPUID& unit) override { m_core.SetSceneSelection(unit, true); }
    bool BeginSpellCast(const char* spellName, MRVUNIT& target) override
    {
        const bool begun = m_core.BeginSpellCast(spellName, &target);
        // Headless: the targeting the cast begins is not carried out by a
        // player; it is left at once.
        m_core.mapTargetingMode = 0;
        return begun;
    }
    bool IsWithinMapLevelLimit(const TownBuilding& building) const override
    {
        MRVBUILDINGLEVEL level;
        level.disabled = building.disabled;
        level.locked = building.locked;
        level.level = building.level;
        return m_core.IsWithinMapLevelLimit(&level);
    }
    const gmMRVSpellDatabase* GetSpellDatabase() const override
    {
        return m_core.databases ? &m_core.databases->Spells() : &m_spells;
    }
    void GetSpellCastRule(bool& allowed, int32_t& minTurns, int32_t& maxTurns) const override
    {
        const auto& rule = m_core.difficultyRules[std::clamp(m_core.difficulty, 0, 2)];
        allowed = rule.spellCast;
        minTurns = rule.spellCastA;
        maxTurns = rule.spellCastB;
    }
    bool IsActingSideHuman() const override { return false; }
    bool IsAutoPlay() const override { return true; }
    bool IsNetworkOrHotseat() const override { return m_core.IsNetworkOrAnyHotseat(); }

    bool turnOver = false;

private:
    GMMRVCORE& m_core;
    const gmMRVSpellDatabase& m_spells;
};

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

// What the core does with a unit's action between two frames, at once: a
// walk done hex by hex, an attack decided by the automatic resolution, an
// interaction with a map object carried out.
void CarryOutActions(AiScenario& scenario, GMMRVCORE& core, const PrintedDecisions& printed)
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
            BattleInfo record;
            record.attacker = unit;
            record.defender = defender;
            record.node = defender->hex;
            record.attackerHex = unit->hex;
            const bool resolved = core.AutoResolveBattle(record);
            printed.Line("battle " + attackerName + " " + defenderName + " " +
                         (resolved ? std::string(core.autoBattleWinner.GetText()) : std::string("none")));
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
                const bool attacked = core.AttackTown(*town, *unit);
                if (attacked && core.gameMode == MRV_GAME_MODE_START_BATTLE && core.battle.attacker)
                {
                    const bool resolved = core.AutoResolveBattle(core.battle);
                    if (!resolved)
                        core.CancelStartBattle();
                }
                if (attacked)
                    printed.Line("battle " + attackerName + " " + townName + " " +
                                 (core.autoBattleWinner.IsEmpty() ? std::string("none")
                                                                  : std::string(core.autoBattleWinner.GetText())));
                core.gameMode = MRV_GAME_MODE_WORLD_MAP;
                if (MRVUNIT* still = MRVUNIT::FromId(unitId); still && !attacked)
                    core.UseMapObject(*town, *still);
                if (MRVUNIT* still = MRVUNIT::FromId(unitId))
                    still->SpendMovePoints(0, still->GetRemainingMovePoints(0));
            }
            else if (object)
                core.UseMapObject(*object, *unit);
            if (MRVUNIT* still = MRVUNIT::FromId(unitId); still && !still->actionStates.IsEmpty())
                still->ResetStates(false);
        }
    }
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
    int32_t turns = 1, seed = 1, frameLimit = 20000;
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

    crt_srand(uint32_t(seed));
    core.gameRandom.Sync(uint32_t(seed));
    PlayWorldGame game(core, scenario.Spells());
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
                if (!game.turnOver)
                    CarryOutActions(scenario, core, printed);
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
        if (!core.Net_CaptureGameState(played.message, 0))
            return ToolFail("the game state could not be written");
        std::printf("state bytes %u\n", unsigned(played.message.size()));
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
    if (!core.Net_ApplyGameState(played.message.data(), uint32_t(played.message.size())))
        return ToolFail("the game state could not be applied");
    RANDOM_STATE random;
    core.gameRandom.GetState(random);
    std::printf("applied digest %s\n", ComputeLogicGameDigest().c_str());
    std::printf("applied random %s\n", RANDOM::StateToText(random).GetText());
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
