// The zone preview of a skill on a full arena: 16 x 12 cells, sixteen units
// of two sides spread over it, a zone of radius 2 at enemies centred among
// them (bound: 20 us).
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Fills an arena with two sides, chooses a zone skill aimed at enemies and times the search for
// the cells and units it reaches from one fixed cell. The skill, its effect and the map are locals
// that the core only points to, so they must stay alive through the loop and be unhooked
// afterwards. An empty result stops the run with an error, as it would time a search that found
// nothing.
void BM_CoreCollectSkillTargetsZoneFullArena(benchmark::State& state)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    core.unitDescDatabase = &descs;
    for (const char* side : {"empire", "elves"})
        if (MRV_PLAYSIDE* playside = core.worldScene.GetOrAddPlaySide(side))
            playside->playerType = 1;
    core.gameMode = MRV_GAME_MODE_ARENA;
    ZPHexmap map;
    map.SetSize(16, 12);
    GMMRV_ARENA_SCENE& arena = core.arenaScene;
    arena.hexmap = &map;
    // The hexmap has to be set first, as the grid is built for the arena's current map.
    arena.BuildArenaGrid();
    std::vector<std::unique_ptr<MRVUNIT>> units;
    for (int32_t i = 0; i < 16; ++i)
    {
        const std::string id = "zone_" + std::to_string(i);
        auto* desc = new MRVUNITDESC();
        desc->id = id.c_str();
        desc->stats = MRVSTATS();
        desc->stats.stats[MRV_STAT_HP] = 30;
        descs.AddDesc(desc);
        ZPUID made;
        core.CreateUnit(id.c_str(), made, false, true, false);
        units.emplace_back(MRVUNIT::FromId(made));
        units.back()->hp = 30;
        // With 16 cells a row, even units stand in row 4 and odd ones in row 9 or 8 by turns. Unit
        // 0 gets 66 (row 4, column 2), unit 1 gets 146 (row 9, column 2) and unit 3 gets 131 (row
        // 8, column 3).
        const int32_t hex = (i % 2 == 0 ? 4 : 8) * 16 + 2 + i / 2 + (i % 4 == 1 ? 16 : 0);
        arena.AddUnit(made, 1, i < 8 ? "empire" : "elves", hex, false);
    }
    MRVEFFECT curse;
    curse.name = "Curse";
    MRVSKILL skill;
    skill.id = skill.name = "zone";
    skill.cast_type = MRV_SKILL_CAST_ZONE;
    skill.cast_target = MRV_SKILL_TARGET_ENEMY;
    // More than the map's 16 x 12 cells can put between two units, so range doesn't limit the
    // choice.
    skill.skill_range = 30;
    skill.skill_zone_radius = 2;
    skill.game_effect = &curse;
    // The first unit belongs to empire, which makes the elves in columns 6 to 9 the enemies around
    // the target in row 6, column 8.
    arena.SetActiveUnitId(arena.Units[0]);
    core.chosenSkill = &skill;
    CDynamicArray<uint32_t> cells;
    CDynamicArray<ZPUID> reached;
    for (auto _ : state)
    {
        if (!core.Actions().CollectSkillTargets(6 * 16 + 8, &cells, &reached) || reached.GetCount() == 0)
        {
            state.SkipWithError("the zone reached nobody");
            break;
        }
        benchmark::DoNotOptimize(reached.GetCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    // The skill and the map are destroyed before the core, so both pointers are cleared here.
    core.chosenSkill = nullptr;
    arena.Units.RemoveAll();
    arena.hexmap = nullptr;
    units.clear();
    descs.Clear();
}
BENCHMARK(BM_CoreCollectSkillTargetsZoneFullArena)->Unit(benchmark::kMicrosecond);

} // namespace
