// Units: rebuilding the stats of a unit wearing 9 items under 10 effects with
// 20 learned skills, making 1,000 units from their profiles as the game core
// does (bound: 50 ms on CI's machine), 100,000 damage calculations with their
// rolls, and ten stackable effects put on and taken off a world-map party of
// eight.
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include "game/units/gmMRVEffectManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The databases of a small game held in memory.
struct UnitsGame
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVSkillDatabase skills;
    ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    std::vector<std::unique_ptr<MRVEFFECT>> effects;

    UnitsGame()
    {
        MRVSKILLGRID* grid = skills.AddGrid("grid");
        for (int32_t i = 0; i < 20; ++i)
        {
            MRVSKILL* skill = skills.AddSkill(("skill" + std::to_string(i)).c_str());
            skill->name = skill->id;
            skill->stats.stats[i % MRV_STAT_COUNT] = 1;
            MRVSKILLGRIDCELL cell{skill, 0, -1, i % 5, i / 5};
            grid->cell_map[cell.x * MRV_SKILL_GRID_SIDE + cell.y] = i;
            grid->cells.Add(cell);
        }
        for (int32_t slot = 0; slot < 9; ++slot)
        {
            static const int32_t kTypes[9] = {MRV_ITEM_WEAPON, MRV_ITEM_BODY,  MRV_ITEM_HEAD,
                                              MRV_ITEM_FOOTGEARS, MRV_ITEM_ACCESSORY, MRV_ITEM_RING,
                                              MRV_ITEM_BOOK,   MRV_ITEM_TALISMAN, MRV_ITEM_BANNER};
            auto* item = new MRVITEM();
            item->id = ("item" + std::to_string(slot)).c_str();
            item->type = kTypes[slot];
            item->stats.stats[MRV_STAT_DEF] = slot;
            item->add_skill = slot == 0 ? skills.GetSkill(0) : nullptr;
            items.AddItem(item);
        }
        for (int32_t i = 0; i < 10; ++i)
        {
            auto* desc = new MRVUNITDESC();
            desc->id = ("unit" + std::to_string(i)).c_str();
            desc->skill_grid = grid;
            desc->stats.stats[MRV_STAT_HP] = 20 + i;
            for (int32_t slot = 0; slot < 9; slot += 4)
            {
                std::unique_ptr<MRVUNITITEM> start =
                    items.CreateUnitItem(("item" + std::to_string(slot)).c_str(), 1, true);
                if (start)
                    desc->start_items.push_back(std::move(start));
            }
            descs.AddDesc(desc);
            auto effect = std::make_unique<MRVEFFECT>();
            effect->hp_per = 10;
            effect->stats.stats[MRV_STAT_STR] = 2;
            effects.push_back(std::move(effect));
        }
        core.unitDescDatabase = &descs;
        core.itemDatabase = &items;
    }
    ~UnitsGame()
    {
        items.Clear();
        descs.Clear();
        skills.Clear();
    }
};

void BM_UnitUpdateStatsNineItemsTenEffectsTwentySkills(benchmark::State& state)
{
    UnitsGame game;
    ZPUID made;
    game.core.CreateUnit("unit0", made, false, true, false);
    std::unique_ptr<MRVUNIT> unit(MRVUNIT::FromId(made));
    for (int32_t slot = 0; slot < 9; ++slot)
    {
        const std::string name = "item" + std::to_string(slot);
        unit->AddItem(name.c_str(), 1, nullptr);
        unit->EquipItem(name.c_str(), false, nullptr);
    }
    std::vector<std::unique_ptr<MRVSTATSEFFECT>> instances;
    for (const auto& effect : game.effects)
    {
        instances.push_back(std::make_unique<MRVSTATSEFFECT>());
        instances.back()->profile = effect.get();
        unit->effects.Add(instances.back()->id);
    }
    for (auto _ : state)
    {
        unit->statsDirty = true;
        unit->UpdateStats();
        benchmark::DoNotOptimize(unit->stats.stats[MRV_STAT_HP]);
    }
}
BENCHMARK(BM_UnitUpdateStatsNineItemsTenEffectsTwentySkills);

void BM_UnitsMadeFromProfiles(benchmark::State& state)
{
    UnitsGame game;
    std::vector<std::unique_ptr<MRVUNIT>> units;
    units.reserve(1000);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < 1000; ++i)
        {
            ZPUID made;
            game.core.CreateUnit(("unit" + std::to_string(i % 10)).c_str(), made, false, true, false);
            units.emplace_back(MRVUNIT::FromId(made));
        }
        state.PauseTiming();
        units.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_UnitsMadeFromProfiles)->Unit(benchmark::kMillisecond);

void BM_CalcDamageWithRolls(benchmark::State& state)
{
    UnitsGame game;
    game.core.gameMode = 3;
    ZPUID a, t;
    game.core.CreateUnit("unit1", a, false, true, false);
    game.core.CreateUnit("unit2", t, false, true, false);
    std::unique_ptr<MRVUNIT> attacker(MRVUNIT::FromId(a)), target(MRVUNIT::FromId(t));
    RANDOM stream("bench");
    stream.Sync(1);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int32_t i = 0; i < 100000; ++i)
        {
            MRVDAMAGERESULT result;
            target->CalcDamage(i % 10, result, attacker.get(), (i & 1) != 0, &stream, false);
            sum += result.damage + result.crit;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 100000);
}
BENCHMARK(BM_CalcDamageWithRolls)->Unit(benchmark::kMillisecond);

void BM_StackableEffectsOnAPartyOfEight(benchmark::State& state)
{
    UnitsGame game;
    game.core.gameMode = 2;
    char folder[] = "/tmp/zpbench-effects-XXXXXX";
    if (!mkdtemp(folder))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::vector<std::string> files;
    for (int32_t i = 0; i < 10; ++i)
    {
        files.push_back(std::string(folder) + "/e" + std::to_string(i) + ".effect");
        std::ofstream(files.back()) << "effect e" << i << " { duration_days 3 buff stackable 1 str 1 hp_per 5 }";
    }
    gmMRVEffectManager manager;
    ScopedGlobal<gmMRVEffectManager> useManager(g_effectManager, &manager);
    manager.ReadProfiles(folder);
    for (const std::string& file : files)
        std::remove(file.c_str());
    rmdir(folder);
    ZPUID made;
    game.core.CreateUnit("unit0", made, false, true, false);
    std::unique_ptr<MRVUNIT> leader(MRVUNIT::FromId(made));
    for (int32_t i = 1; i < 8; ++i)
    {
        game.core.CreateUnit(("unit" + std::to_string(i)).c_str(), made, false, true, false);
        leader->partyMembers.Add(made); // the leader deletes its members
    }
    for (auto _ : state)
    {
        for (int32_t i = 0; i < 10; ++i)
            leader->EffectAdd(("e" + std::to_string(i)).c_str(), false, true, nullptr, -1, nullptr, nullptr);
        for (int32_t i = 0; i < 10; ++i)
            leader->EffectDelByName(("e" + std::to_string(i)).c_str(), true);
        benchmark::DoNotOptimize(leader->effects.GetCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10 * 8);
}
BENCHMARK(BM_StackableEffectsOnAPartyOfEight)->Unit(benchmark::kMicrosecond);

} // namespace
