// The computer opponent's world-map planner: one planning of each of 30
// units of a side (the candidate searches over the map, the choice and the
// task's start) on a 32 x 32 map with 10 neutral wolves. The tasks are
// dropped and the units put back between iterations. And whole side turns of
// the sample mission's two sides (bound: 20 ms mean on CI's machine): the
// trees' frames only, walks carried out at once between frames, no battles.
#include "files/zp_io_service.h"
#include "game/ai/gmMRVLogic.h"
#include "game/ai/gmMRVWorldPlanner.h"
#include "game/ai/gmMRVZoneOfControl.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVAcDungeon.h"
#include "game/scene/gmMRVAcResp.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_states.h"
#include "geometry/zp_geometry.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_translate.h"
#include "scene/zp_scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct PlannerBenchWorld
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    std::unique_ptr<ZPHexmap> map{new ZPHexmap()};
    MRV_PLAYSIDE* side = nullptr;
    std::vector<ZPUID> planned;
    std::vector<int32_t> startHexes;

    PlannerBenchWorld()
    {
        core.unitDescDatabase = &descs;
        auto addDesc = [this](const char* name, int32_t hp) {
            auto* desc = new MRVUNITDESC();
            desc->id = name;
            desc->stats = MRVSTATS();
            desc->stats.stats[MRV_STAT_HP] = hp;
            desc->stats.stats[MRV_STAT_LEADERSHIP] = 100;
            desc->cost = 10;
            desc->leadership_cost = 1;
            descs.AddDesc(desc);
        };
        addDesc("bench_planner_leader", 40);
        addDesc("bench_planner_wolf", 5);
        map->SetSize(32, 32);
        core.worldScene.hexmap = map.get();
        core.worldScene.sideFogByHand = true;
        core.worldScene.InitPlaySides();
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        core.turnNumber = 1;
        side = core.worldScene.FindPlaySide("empire");
        core.worldScene.CurrentSide = "empire";
        auto place = [this](const char* desc, const char* sideName, int32_t hex) {
            ZPUID id;
            if (core.CreateUnit(desc, id, false, true, false) && core.worldScene.AddUnit(id, 0, sideName, hex, false))
                return id;
            return ZPUID();
        };
        for (int32_t i = 0; i < 30; ++i)
        {
            const int32_t hex = 64 + (i % 10) * 3 + (i / 10) * 96;
            const ZPUID id = place("bench_planner_leader", "empire", hex);
            if (MRVUNIT::FromId(id))
            {
                planned.push_back(id);
                startHexes.push_back(hex);
            }
        }
        for (int32_t i = 0; i < 10; ++i)
            place("bench_planner_wolf", "neutral", 800 + i * 7);
    }
    ~PlannerBenchWorld()
    {
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
        core.worldScene.sideFogByHand = false;
        descs.Clear();
    }
};

void BM_PlanUnit30Units(benchmark::State& state)
{
    PlannerBenchWorld world;
    GMMRVLOGIC owner;
    owner.SetRoot(CreateLogicNodeByName("default", &owner));
    ZPUID plannerId;
    owner.AddNode(owner.GetRoot()->id, plannerId, "MRVLOGICNODE_PROCESS_UNITS");
    auto* planner = static_cast<MRVLOGICNODE_PROCESS_UNITS*>(MRVLOGICNODE::FromId(plannerId));
    int64_t plans = 0;
    for (auto _ : state)
    {
        const ZOCMAP map = BuildZoneOfControlMap(world.core.worldScene, nullptr);
        for (const ZPUID& unitId : world.planned)
            if (MRVUNIT* unit = MRVUNIT::FromId(unitId); unit && planner)
            {
                planner->PlanUnit(*unit, *world.side, map);
                ++plans;
            }
        state.PauseTiming();
        if (planner)
            planner->RemoveAllChildren();
        owner.Process();
        for (size_t i = 0; i < world.planned.size(); ++i)
            if (MRVUNIT* unit = MRVUNIT::FromId(world.planned[i]))
            {
                unit->ResetStates(false);
                unit->ClearPath();
                unit->aiTaskId = ZPUID();
                unit->movesSpent[0] = 0;
                unit->SetHex(world.startHexes[i]);
            }
        state.ResumeTiming();
    }
    state.counters["plans"] = double(plans);
}
BENCHMARK(BM_PlanUnit30Units)->Unit(benchmark::kMillisecond);

// The game's requests of the planner during a benchmarked side turn: the end
// of the turn raises a flag, a side spell's targeting is left at once.
class BenchWorldGame final : public LogicWorldGame
{
public:
    BenchWorldGame(GMMRVCORE& core, const gmMRVSpellDatabase& spells) : m_core(core), m_spells(spells) {}
    void FinishSideTurn() override { turnOver = true; }
    void SetSceneSelection(const ZPUID&) override {}
    bool BeginSpellCast(const char* spellName, MRVUNIT& target) override
    {
        const bool begun = m_core.World().BeginSpellCast(spellName, &target);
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
    const gmMRVSpellDatabase* GetSpellDatabase() const override { return &m_spells; }
    void GetSpellCastRule(bool& allowed, int32_t& minTurns, int32_t& maxTurns) const override
    {
        const auto& rule = m_core.Turns().difficultyRules[std::clamp(m_core.difficulty, 0, 2)];
        allowed = rule.spellCast;
        minTurns = rule.spellCastA;
        maxTurns = rule.spellCastB;
    }
    bool IsActingSideHuman() const override { return false; }
    bool IsAutoPlay() const override { return true; }
    bool IsNetworkOrHotseat() const override { return false; }

    bool turnOver = false;

private:
    GMMRVCORE& m_core;
    const gmMRVSpellDatabase& m_spells;
};

void DropBenchLine(const char*, size_t, void*) {}

// The sample program folder's game data and the sample mission started on
// a world map without graphics, its sides played by their trees.
struct SampleMissionBench
{
    std::filesystem::path previous = std::filesystem::current_path();
    bool entered = false;
    std::unique_ptr<ZP_CPU> kernel;
    std::unique_ptr<ScopedGlobal<ZP_CPU>> useKernel;
    std::unique_ptr<ZP_IO_SERVICE> files;
    std::unique_ptr<ScopedGlobal<ZP_IO_SERVICE>> useFiles;
    std::unique_ptr<TRANSLATE> translate;
    ObjectRegistry ids;
    std::unique_ptr<ScopedGlobal<ObjectRegistry>> useIds;
    std::unique_ptr<ZP_GEOMETRY> geometry;
    std::unique_ptr<ScopedGlobal<ZP_GEOMETRY>> useGeometry;
    std::unique_ptr<ZP_SCENE> scene;
    std::unique_ptr<ScopedGlobal<ZP_SCENE>> useScene;
    std::unique_ptr<GMMRVCORE> core;
    std::unique_ptr<gmMRVEffectManager> effects;
    std::unique_ptr<ScopedGlobal<gmMRVEffectManager>> useEffects;
    std::unique_ptr<GameDatabases> databases;
    std::unique_ptr<BenchWorldGame> game;
    std::vector<MRV_PLAYSIDE*> sides;

    SampleMissionBench()
    {
        std::error_code error;
        std::filesystem::current_path(ZP_SOURCE_DIR "/data", error);
        if (error)
            return;
        entered = true;
        LogSetSink(DropBenchLine, nullptr);
        kernel = std::make_unique<ZP_CPU>();
        LogSetFile("");
        useKernel = std::make_unique<ScopedGlobal<ZP_CPU>>(g_kernel, kernel.get());
        kernel->Init(nullptr);
        files = std::make_unique<ZP_IO_SERVICE>(ZP_SOURCE_DIR "/data");
        useFiles = std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, files.get());
        translate = std::make_unique<TRANSLATE>();
        useIds = std::make_unique<ScopedGlobal<ObjectRegistry>>(g_objectRegistry, &ids);
        geometry = std::make_unique<ZP_GEOMETRY>();
        useGeometry = std::make_unique<ScopedGlobal<ZP_GEOMETRY>>(g_geometry, geometry.get());
        scene = std::make_unique<ZP_SCENE>();
        useScene = std::make_unique<ScopedGlobal<ZP_SCENE>>(g_scene, scene.get());
        scene->Start();
        core = std::make_unique<GMMRVCORE>();
        effects = std::make_unique<gmMRVEffectManager>();
        useEffects = std::make_unique<ScopedGlobal<gmMRVEffectManager>>(g_effectManager, effects.get());
        databases = std::make_unique<GameDatabases>();
        databases->Construct(*effects);
        databases->Init();
        core->unitDescDatabase = &databases->UnitDescs();
        core->itemDatabase = &databases->Items();
        core->mapObjectDatabase = &databases->MapObjects();
        SetMapObjectPartyPatterns(&databases->PartyPatterns());
        SetMapObjectRewards(&databases->Rewards());
        core->gameMode = MRV_GAME_MODE_WORLD_MAP;
        game = std::make_unique<BenchWorldGame>(*core, databases->Spells());
    }
    ~SampleMissionBench()
    {
        if (core)
        {
            g_logicWorldGame = nullptr;
            core->worldScene.hexmap = nullptr;
            core->worldScene.Clear();
            core->arenaScene.hexmap = nullptr;
            core->arenaScene.Clear();
            scene->Shutdown();
        }
        useScene.reset();
        scene.reset();
        useGeometry.reset();
        geometry.reset();
        SetMapObjectPartyPatterns(nullptr);
        SetMapObjectRewards(nullptr);
        core.reset();
        databases.reset();
        useEffects.reset();
        effects.reset();
        useIds.reset();
        translate.reset();
        useFiles.reset();
        files.reset();
        useKernel.reset();
        kernel.reset();
        LogSetSink(nullptr, nullptr);
        if (entered)
            std::filesystem::current_path(previous);
    }

    // The mission from its start: both non-neutral sides with units on the
    // map get their trees.
    bool Start()
    {
        if (!core)
            return false;
        GMMRV_ARENA_SCENE& world = core->worldScene;
        world.hexmap = nullptr;
        world.Clear();
        core->missionFile = "Resources/Maps/mission_vale.scene";
        if (!world.LoadScene("Resources/Maps/mission_vale.scene") || !world.GetHexmap())
            return false;
        world.InitPlaySides();
        world.CreateMapUnits(false);
        world.InitMapObjects();
        world.UpdateMapObjectsTurn(false);
        sides.clear();
        for (const char* name : {"empire", "legions"})
            if (MRV_PLAYSIDE* side = world.FindPlaySide(name))
            {
                side->playerType = 0;
                core->InitSideLogic(*side);
                if (side->logicOwner)
                    sides.push_back(side);
            }
        g_logicWorldGame = game.get();
        return sides.size() == 2;
    }

    // Walks carried out at once, hex by hex while movement lasts; an attack
    // or a visit only ends the unit's movement.
    void CarryOutActions()
    {
        GMMRV_ARENA_SCENE& world = core->worldScene;
        const CDynamicArray<ZPUID> units = world.Units;
        for (const ZPUID& unitId : units)
        {
            MRVUNIT* unit = MRVUNIT::FromId(unitId);
            if (!unit || unit->actionStates.IsEmpty())
                continue;
            if (unit->GetState() == MRV_STATE_WALK)
            {
                while (!unit->path.IsEmpty() && unit->GetRemainingMovePoints(0) > 0)
                {
                    unit->SetHex(int32_t(unit->path[0]));
                    unit->path.RemoveAt(0);
                    unit->SpendMovePoints(0, 1);
                }
                unit->PopState();
                if (!unit->path.IsEmpty())
                    unit->PushState(MRV_STATE_WAITING, -1);
                else
                    unit->ClearPath();
                continue;
            }
            unit->ResetStates(false);
            unit->targetObjectId = ZPUID();
            unit->SpendMovePoints(0, unit->GetRemainingMovePoints(0));
        }
    }

    // One side's turn; the frames it took, 0 when it did not end.
    int32_t PlaySideTurn(MRV_PLAYSIDE& side, int32_t turn)
    {
        core->turnNumber = turn;
        core->worldScene.BeginSideTurn(side.raceName.GetText(), turn, false);
        for (const ZPUID& unitId : core->worldScene.Units)
            if (MRVUNIT* unit = MRVUNIT::FromId(unitId); unit && LogicNamesEqual(unit->side.GetText(), side.raceName.GetText()))
                unit->movesSpent[0] = 0;
        auto* owner = static_cast<GMMRVLOGIC*>(side.logicOwner.get());
        game->turnOver = false;
        for (int32_t frames = 1; frames <= 20000; ++frames)
        {
            owner->Process();
            if (game->turnOver)
                return frames;
            CarryOutActions();
        }
        return 0;
    }
};

void BM_WorldPlannerSideTurnSampleMission(benchmark::State& state)
{
    SampleMissionBench bench;
    if (!bench.Start())
    {
        state.SkipWithError("the sample mission could not be started");
        return;
    }
    // Ten game turns of both sides, then the mission starts again.
    int32_t turn = 1;
    size_t next = 0;
    int64_t frames = 0, sideTurns = 0;
    for (auto _ : state)
    {
        const int32_t taken = bench.PlaySideTurn(*bench.sides[next], turn);
        if (taken == 0)
        {
            state.SkipWithError("a side's turn did not end");
            break;
        }
        frames += taken;
        ++sideTurns;
        if (++next == bench.sides.size())
        {
            next = 0;
            if (++turn > 10)
            {
                state.PauseTiming();
                turn = 1;
                if (!bench.Start())
                {
                    state.ResumeTiming();
                    state.SkipWithError("the sample mission could not be started again");
                    break;
                }
                state.ResumeTiming();
            }
        }
    }
    state.counters["frames/turn"] = sideTurns ? double(frames) / double(sideTurns) : 0.0;
}
BENCHMARK(BM_WorldPlannerSideTurnSampleMission)->Unit(benchmark::kMillisecond);

} // namespace
