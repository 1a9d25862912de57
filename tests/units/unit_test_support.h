#pragma once
// A small game for unit tests: the object registry, a game core, and
// in-memory skill, item and unit-description databases that the tests fill.

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <memory>
#include <vector>

struct UnitWorld
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVSkillDatabase skills;
    ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    std::vector<std::unique_ptr<MRVUNIT>> units;

    UnitWorld()
    {
        core.unitDescDatabase = &descs;
        core.itemDatabase = &items;
        descs.SetServices(&items, &skills);
    }
    ~UnitWorld()
    {
        units.clear();
        items.Clear();
        descs.Clear();
        skills.Clear();
    }

    // A side of the world map (made when missing) with its player and lord
    // types.
    MRV_PLAYSIDE* AddSide(const char* name, int32_t playerType, int32_t lordType)
    {
        MRV_PLAYSIDE* side = core.worldScene.GetOrAddPlaySide(name);
        if (side)
        {
            side->playerType = playerType;
            side->lordType = lordType;
        }
        return side;
    }
    MRVUNITDESC& AddDesc(const char* id)
    {
        auto* d = new MRVUNITDESC();
        d->id = id;
        d->stats = MRVSTATS();
        d->upgrade_level = d->level + 4;
        descs.AddDesc(d);
        return *d;
    }
    MRVITEM& AddItem(const char* id, int32_t type)
    {
        auto* item = new MRVITEM();
        item->id = id;
        item->type = type;
        items.AddItem(item);
        return *item;
    }
    MRVSKILL& AddSkill(const char* id)
    {
        MRVSKILL* skill = skills.AddSkill(id);
        skill->name = id;
        return *skill;
    }
    // A grid with its start at (0, 0) and the cells given as {skill, cost, uses, x, y}.
    MRVSKILLGRID& AddGrid(const char* name, const std::vector<MRVSKILLGRIDCELL>& cells)
    {
        MRVSKILLGRID* grid = skills.AddGrid(name);
        for (const MRVSKILLGRIDCELL& cell : cells)
        {
            grid->cell_map[cell.x * MRV_SKILL_GRID_SIDE + cell.y] = int32_t(grid->cells.GetCount());
            grid->cells.Add(cell);
        }
        return *grid;
    }
    // A unit of the profile, named by its text id, owned by the world.
    MRVUNIT& Make(const char* profile, const char* unitId = nullptr)
    {
        ZPUID made;
        if (!core.CreateUnit(profile, made, false, true, false))
        {
            units.push_back(std::make_unique<MRVUNIT>());
            return *units.back();
        }
        units.emplace_back(MRVUNIT::FromId(made));
        if (unitId)
            units.back()->SetUnitId(unitId);
        return *units.back();
    }
};
