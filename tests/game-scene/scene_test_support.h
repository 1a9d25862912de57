#pragma once
// A small game for scene tests: the units' test world (registry, game core,
// databases the tests fill) whose core's two scenes are cleared before the
// databases go.
#include "game/scene/gmMRVArenaScene.h"
#include "hexmap/zp_go_hexmap.h"
#include "units/unit_test_support.h"

#include <gtest/gtest.h>

#include <memory>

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

// A test over the world map of a SceneWorld: an empty hex map of the size
// given, every cell explored, the sides set up and the core on the world
// map; with fogByHand the scene leaves the sides' fog to the test.
class WorldMapSceneTest : public ::testing::Test
{
protected:
    explicit WorldMapSceneTest(int32_t width = 10, int32_t height = 10, bool fogByHand = true)
        : m_width(width), m_height(height), m_fogByHand(fogByHand)
    {
    }
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(m_width, m_height);
        map->SetAllCellFogFlags(0);
        scene().hexmap = map.get();
        scene().sideFogByHand = m_fogByHand;
        scene().InitPlaySides();
        world.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    }
    void TearDown() override
    {
        scene().Clear();
        scene().sideFogByHand = false;
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.worldScene; }
    // A unit of its own profile, added to the world map on the side and hex.
    MRVUNIT& Place(const char* name, const char* side, int32_t hex, int32_t mode = 0)
    {
        MRVUNIT& unit = world.Make(name, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, mode, side, hex, false));
        return unit;
    }

    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;

private:
    int32_t m_width;
    int32_t m_height;
    bool m_fogByHand;
};
