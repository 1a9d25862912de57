// Runs any input as a "zptool unit run" script over a small game: two unit
// descriptions (one levelling for free), items, a skill grid and a side. After
// the script every unit keeps its hit points within its maximum and its
// points and levels within their ranges.
#include "game/core/zp_fx_manager_standin.h"
#include "game/core/zp_game_core_standin.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"
#include "zptool_unit_script.h"

#include <cstdlib>
#include <string>

namespace {

void Fill(gmMRVSkillDatabase& skills, gmMRVItemDatabase& items, gmMRVUnitDescDatabase& descs)
{
    MRVSKILL* bolt = skills.AddSkill("bolt");
    bolt->name = "bolt";
    bolt->stats.stats[MRV_STAT_HP] = 4;
    MRVSKILL* owl = skills.AddSkill("owl");
    owl->name = "owl";
    owl->activity_cycle = 3;
    owl->stats.stats[MRV_STAT_DEF] = -9;
    MRVSKILLGRID* grid = skills.AddGrid("grid");
    const MRVSKILLGRIDCELL cells[] = {{bolt, 1, 2, 1, 0}, {owl, 2, -1, 0, 1}, {nullptr, 1, -1, 2, 0}};
    for (const MRVSKILLGRIDCELL& cell : cells)
    {
        grid->cell_map[cell.x * MRV_SKILL_GRID_SIDE + cell.y] = int32_t(grid->cells.GetCount());
        grid->cells.Add(cell);
    }
    const struct
    {
        const char* id;
        int32_t type;
        int32_t hp;
    } kItems[] = {{"sword", MRV_ITEM_WEAPON, 0}, {"helm", MRV_ITEM_HEAD, 40}, {"cap", MRV_ITEM_HEAD, -80},
                  {"potion", MRV_ITEM_POTION, 0}};
    for (const auto& k : kItems)
    {
        auto* item = new MRVITEM();
        item->id = k.id;
        item->type = k.type;
        item->stats.stats[MRV_STAT_HP] = k.hp;
        if (k.type == MRV_ITEM_WEAPON)
            item->add_skill = bolt;
        items.AddItem(item);
    }
    auto* knight = new MRVUNITDESC();
    knight->id = "knight";
    knight->skill_grid = grid;
    knight->stats.stats[MRV_STAT_HP] = 30;
    knight->upgrade_level = 3;
    knight->race_leader = 0;
    descs.AddDesc(knight);
    auto* free = new MRVUNITDESC();
    free->id = "free";
    free->exp_base = 0;
    free->race_leader = 1;
    free->upgrade_level = 5;
    free->cost = 100;
    descs.AddDesc(free);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 4096)
        return 0;
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
    GMMRVCORE core;
    GMMRVFXMANAGER fx;
    gmMRVSkillDatabase skills;
    ScopedGlobal<gmMRVSkillDatabase> useSkills(g_skillDatabase, &skills);
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    Fill(skills, items, descs);
    core.SetUnitUpgrade("knight", "free");
    {
        UnitScript script(core, &descs, &items, nullptr);
        std::string error;
        script.Run(std::string(reinterpret_cast<const char*>(data), size), error);
        for (GMMRV_ARENA_SCENE* scene : {&core.worldScene, &core.arenaScene})
            for (const ZPUID& id : scene->units)
            {
                MRVUNIT* unit = MRVUNIT::FromId(id);
                if (!unit)
                    std::abort();
                const int32_t maximum = unit->GetMaxHp();
                if (unit->hp < 0 || unit->hp > maximum || unit->skillPoints < 0 || unit->level < 1)
                    std::abort();
                for (const MRVUNITSKILL& entry : unit->skills.entries)
                    if (entry.cost < 0)
                        std::abort();
            }
    }
    items.Clear();
    descs.Clear();
    skills.Clear();
    return 0;
}
