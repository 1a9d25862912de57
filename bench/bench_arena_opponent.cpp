// The battle opponent's decisions on an arena of the sample arena's size
// (16 x 11) with twelve units, six a side (four melee, one ranged, one
// caster with a damage skill): one activation's decisions, the planned
// position, retreat, healing item and skill and the unit task's target, for
// each unit in turn (bound: 2 ms mean); and the ranged position search alone.
#include "game/ai/gmMRVArenaTasks.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class OpponentArena
{
public:
    OpponentArena()
    {
        core.unitDescDatabase = &descs;
        for (const char* side : {"empire", "elves"})
            if (MRV_PLAYSIDE* playside = core.worldScene.GetOrAddPlaySide(side))
                playside->playerType = 0;
        core.gameMode = MRV_GAME_MODE_ARENA;
        map.SetSize(16, 11);
        arena().hexmap = &map;
        // Needs the map's size and the hexmap pointer from the lines above, and comes before any
        // unit is added to a cell.
        arena().BuildArenaGrid();
        arena().PlayerBannerSide = "empire";
        arena().EnemyBannerSide = "elves";
        bolt.name = "Bolt";
        bolt.damage = 8;
        bolt.aiKind = 4;
        skill.id = skill.name = "bolt";
        skill.battle = true;
        skill.cast_type = MRV_SKILL_CAST_SINGLE;
        skill.cast_target = MRV_SKILL_TARGET_ENEMY;
        skill.skill_range = 5;
        // The skill points at bolt, and the grid cell below points at the skill. These are
        // addresses of members, so an OpponentArena must stay where it was built and not be copied
        // or moved.
        skill.game_effect = &bolt;
        grid.cells.Add(MRVSKILLGRIDCELL{&skill, 0, -1, 0, 0});
        for (int32_t i = 0; i < 12; ++i)
        {
            const bool first = i < 6;
            const int32_t role = i % 6; // 0-3 melee, 4 ranged, 5 caster
            // Here each unit has a description of its own, under the same id, because the stats
            // and class differ by role.
            const std::string id = "fighter_" + std::to_string(i);
            auto* desc = new MRVUNITDESC();
            desc->id = id.c_str();
            desc->stats = MRVSTATS();
            desc->stats.stats[MRV_STAT_HP] = 30;
            desc->stats.stats[MRV_STAT_DMG] = 5;
            desc->stats.stats[MRV_STAT_MOV] = 4;
            // The archer and the caster reach 5 cells, as far as the Bolt skill does; the melee
            // units reach only the next cell.
            desc->stats.stats[MRV_STAT_ATCK_RANGE] = role >= 4 ? 5 : 1;
            desc->unit_class = role == 4 ? MRV_UNIT_CLASS_RANGE : role == 5 ? MRV_UNIT_CLASS_CASTER : MRV_UNIT_CLASS_MELEE;
            descs.AddDesc(desc);
            ZPUID made;
            core.CreateUnit(id.c_str(), made, false, true, false);
            MRVUNIT* unit = MRVUNIT::FromId(made);
            // From here the vector owns the unit, and the arena is told only its id.
            units.emplace_back(unit);
            unit->SetArenaMode(1);
            unit->hp = 30;
            if (role == 5)
                unit->SetSkillGrid(&grid);
            // Roles 0 to 2 fill the outer column and 3 to 5 the inner one, on rows 2, 5 and 8.
            // Unit 0 is at 1 + 2 * 16 = 33, unit 4 at 2 + 5 * 16 = 82, and unit 11, the elves'
            // caster, at 13 + 8 * 16 = 141.
            const int32_t column = first ? 1 + role / 3 : 14 - role / 3;
            const int32_t row = 2 + (role % 3) * 3;
            arena().AddUnit(made, 1, first ? "empire" : "elves", column + row * 16, false);
        }
        arena().PlaceUnitsOnHexes(true);
        // Built after the units are added and placed, so the battle starts from the full arena.
        core.Battle().BuildBattleLogic();
        // The decision functions are not passed an arena; DecideActivation gets it through
        // GetArenaOpponentCore(), so this has to be set before the first call.
        SetArenaOpponentCore(core.Battle().battleOpponentCore.get());
    }
    ~OpponentArena()
    {
        // The opponent core belongs to the battle inside core, so the global pointer is dropped
        // before that goes. The ids then leave the arena before units.clear() deletes the units
        // behind them.
        SetArenaOpponentCore(nullptr);
        arena().Units.RemoveAll();
        // The map is destroyed before the core, being declared after it, so the arena has to let
        // go of it here.
        arena().hexmap = nullptr;
        units.clear();
        descs.Clear();
    }
    GMMRV_ARENA_SCENE& arena() { return core.arenaScene; }

    // First in the class, so the registry outlives the members below it, the units included.
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVUnitDescDatabase descs;
    ZPHexmap map;
    MRVEFFECT bolt;
    MRVSKILL skill;
    MRVSKILLGRID grid;
    std::vector<std::unique_ptr<MRVUNIT>> units;
};

// What the driver decides for the unit in one activation before it acts.
int32_t DecideActivation(MRVUNIT& unit)
{
    // A new node for each call, so no choice made for one unit carries over to the next.
    MRVLOGICNODE_PROCESS_UNITS_ARENA node;
    CDynamicArray<uint32_t> path;
    const bool ranged = IsRangedUnit(unit);
    const HexGraph* graph = GetArenaOpponentCore()->GetArena()->GetGraph();
    CDynamicArray<uint32_t> hazards;
    CDynamicArray<uint8_t> bits;
    // Done for ranged units too, though only the melee branches use the hazards and bits, so the
    // cost is in the time of both kinds.
    GetUnitHazards(unit, graph->grid, hazards, bits);
    if (ranged)
        ChooseFiringPosition(unit, true, path);
    else
        FallbackMeleeMove(unit, hazards, true, path);
    // The last cell of the path is where the unit would end up. An empty path means it stays on
    // its present cell.
    const int32_t planned = path.IsEmpty() ? unit.hex : int32_t(path[path.GetCount() - 1]);
    // Either answer ends the decision, so such an activation skips the skill and target work. The
    // potion is not even looked at when the unit retreats.
    if (ShouldRetreat(unit, true) || ChooseHealingPotion(node, unit))
        return planned;
    node.unitTaskStarted = 1;
    ChooseSkill(node, unit, planned);
    if (ranged)
        return ChooseRangedTargetHex(unit);
    CDynamicArray<ZPUID> enemies;
    // Collects the units whose side differs, ignoring case, and passes over ids that no longer
    // lead to a unit. With both sides whole that makes six enemies.
    for (const ZPUID& id : GetArenaOpponentCore()->GetArena()->GetUnits())
        if (const MRVUNIT* other = MRVUNIT::FromId(id); other && !other->side.EqualNoCase(unit.side.GetText()))
            enemies.Add(id);
    CDynamicArray<uint32_t> walk;
    MRVUNIT* target = ChooseMeleeTarget(unit, enemies, bits, hazards, true, walk);
    // With no target the planned cell is the answer, so the caller gets a cell either way.
    return target ? target->hex : planned;
}

void BM_ArenaOpponentDecisionPerActivation12Units(benchmark::State& state)
{
    OpponentArena world;
    size_t next = 0;
    for (auto _ : state)
    {
        MRVUNIT& unit = *world.units[next];
        world.arena().SetActiveUnitId(unit.id);
        benchmark::DoNotOptimize(DecideActivation(unit));
        // Goes round the 12 units, so the mean blends the roles: of every 12 activations eight are
        // melee, two ranged and two caster.
        next = (next + 1) % world.units.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ArenaOpponentDecisionPerActivation12Units)->Unit(benchmark::kMicrosecond);

void BM_ArenaOpponentChooseFiringPosition(benchmark::State& state)
{
    OpponentArena world;
    // Unit 4 has role 4, the empire's ranged fighter, standing on cell 82. Nothing in this
    // function moves it between passes.
    MRVUNIT& archer = *world.units[4];
    world.arena().SetActiveUnitId(archer.id);
    CDynamicArray<uint32_t> path;
    for (auto _ : state)
    {
        ChooseFiringPosition(archer, true, path);
        benchmark::DoNotOptimize(path.GetCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ArenaOpponentChooseFiringPosition)->Unit(benchmark::kMicrosecond);

} // namespace
