#pragma once
// The game the map-object fuzz targets read into: a core with an id registry
// of its own and an item database that knows one item, "potion".
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

struct MapObjectFuzzGame
{
    MapObjectFuzzGame()
    {
        auto* potion = new MRVITEM();
        potion->id = "potion";
        items.AddItem(potion);
        core.itemDatabase = &items;
    }
    MapObjectFuzzGame(const MapObjectFuzzGame&) = delete;
    MapObjectFuzzGame& operator=(const MapObjectFuzzGame&) = delete;

    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVCORE core;
    gmMRVItemDatabase items;
};
