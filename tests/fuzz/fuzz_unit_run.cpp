// Runs any input as a "zptool unit run" script over a small game: two unit
// descriptions (one levelling for free), items, a skill grid, a side and a few
// effect profiles (damage, heal, ticks, stop, dispels, morph, banish, suicide,
// retreat). After the script every unit keeps its hit points within its
// maximum and its points and levels within their ranges.
#include "fuzz_registry.h"
#include "game/units/gmMRVFXManager.h"
#include "fuzz_input_files.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVEffectManager.h"
#include "kernel/zp_heap.h"
#include "script/zp_parser.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"
#include "units/zptool_unit_script.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_unit_run {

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
    knight->stats.stats[MRV_STAT_MOVWM] = 4;
    knight->move_speed = 3.0f;
    descs.AddDesc(knight);
    auto* free = new MRVUNITDESC();
    free->id = "free";
    free->exp_base = 0;
    free->race_leader = 1;
    free->upgrade_level = 5;
    free->cost = 100;
    descs.AddDesc(free);
}

// The effect profiles of the game, one file each, read as the manager reads
// its files.
const char* const kEffects[] = {
    "effect hurt { damage 12 element fire }",
    "effect mend { heal 9 }",
    "effect raise { resurrect 50 }",
    "effect rot { duration_turns 2 debuff curse 4 }",
    "effect bless { duration_days 2 buff str 3 }",
    "effect halt { duration_turns 1 debuff stop paralize }",
    "effect purge { dispell -1 dispel_buffs 1 }",
    "effect strip { dispell 2 }",
    "effect beast { morph knight, free form }",
    "effect form { duration_turns 2 morphed buff }",
    "effect gone { banish }",
    "effect doom { duration_days 1 debuff suicide }",
    "effect flee { duration_turns 1 end_out_battle }",
    "effect smite { attack_pow 80 curse_pow 10 duration_turns 2 }",
    "effect haste { c_ini 5 c_up 1 c_mov 2 c_movwm 1 c_cover 1 }",
};

void ReadEffects(gmMRVEffectManager& manager)
{
    for (const char* text : kEffects)
    {
        FuzzInputFiles files("fx.effect", reinterpret_cast<const uint8_t*>(text), std::strlen(text));
        ZP_PARSER parser(true);
        gmMRVEffectManager::SFInitEffectManagerParser(parser);
        parser.SetLineMode(true);
        char* loaded = nullptr;
        if (parser.LoadFile("fx.effect", &loaded, true))
            manager.ReadEffectValues(parser);
        if (loaded)
            MemFree(loaded);
    }
    for (uint32_t i = 0; i < manager.GetProfileCount(); ++i)
    {
        gmMRVEffectManager::ComputeFlags(*manager.GetProfile(i));
        gmMRVEffectManager::ComputeCategory(*manager.GetProfile(i));
    }
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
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
    gmMRVEffectManager effects;
    ScopedGlobal<gmMRVEffectManager> useEffects(g_effectManager, &effects);
    ReadEffects(effects);
    if (effects.GetProfileCount() < 15)
    {
        std::fprintf(stderr, "profiles %u\n", effects.GetProfileCount());
        std::abort();
    }
    if (MRVITEM* potion = const_cast<MRVITEM*>(items.FindItem("potion")))
        potion->game_effect = effects.FindProfile("mend");
    {
        UnitScript script(core, &descs, &items, nullptr);
        script.SetFilesAllowed(false);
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
                // Every entry of the effects array names a live instance on it.
                for (uint32_t i = 0; i < unit->effects.GetCount(); ++i)
                    if (const MRVSTATSEFFECT* effect = unit->GetEffect(i))
                        if (effect->target != unit->id || !effect->profile)
                            std::abort();
            }
    }
    items.Clear();
    descs.Clear();
    skills.Clear();
    return 0;
}

} // namespace fuzz_unit_run

ZP_FUZZ_TARGET(fuzz_unit_run)
