#pragma once
// A small game for scene tests: the units' test world (registry, game core,
// databases the tests fill) whose core's two scenes are cleared before the
// databases go.
#include "game/scene/gmMRVArenaScene.h"
#include "units/unit_test_support.h"

struct SceneWorld : UnitWorld
{
    ~SceneWorld()
    {
        core.worldScene.Clear();
        core.arenaScene.Clear();
    }
    // A description with no stat modifiers and the hit points given.
    MRVUNITDESC& AddDesc(const char* id, int32_t hp = 20)
    {
        MRVUNITDESC& d = UnitWorld::AddDesc(id);
        for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
            d.stats.mods[i] = 0;
        d.stats.stats[MRV_STAT_HP] = hp;
        return d;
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
