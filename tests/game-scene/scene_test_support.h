#pragma once
// A small game for scene tests: the object registry, a game core with its
// two scenes and a unit-description database the tests fill.
#include "game/core/zp_game_core_standin.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

struct SceneWorld
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVSkillDatabase skills;
    ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;

    SceneWorld()
    {
        core.unitDescDatabase = &descs;
        core.itemDatabase = &items;
        descs.SetServices(&items, &skills);
    }
    ~SceneWorld()
    {
        core.worldScene.Clear();
        core.arenaScene.Clear();
        items.Clear();
        descs.Clear();
        skills.Clear();
    }
    MRVUNITDESC& AddDesc(const char* id, int32_t hp = 20)
    {
        auto* d = new MRVUNITDESC();
        d->id = id;
        d->stats = MRVSTATS();
        for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
            d->stats.mods[i] = 0;
        d->stats.stats[MRV_STAT_HP] = hp;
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
    // A unit of the profile, on the side and hex, owned by whoever lists it
    // (the world map deletes its units when cleared).
    MRVUNIT& Make(const char* profile, const char* unitId, const char* side, int32_t hex)
    {
        if (!descs.Find(profile))
            AddDesc(profile);
        ZPUID made;
        core.CreateUnit(profile, made, false, true, false);
        MRVUNIT* unit = MRVUNIT::FromId(made);
        unit->SetUnitId(unitId);
        unit->SetSide(side);
        unit->statsDirty = true;
        unit->hp = unit->GetMaxHp();
        unit->hex = hex;
        return *unit;
    }
};
