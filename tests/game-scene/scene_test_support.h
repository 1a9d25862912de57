#pragma once
// A small game for scene tests: the units' test world (registry, game core,
// databases the tests fill) whose core's two scenes are cleared before the
// databases go.
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kit/core_trace.h"
#include "script/zp_compiler.h"
#include "script/zp_parser.h"
#include "units/unit_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

// A SceneWorld with a world map for map objects: a kernel of its own, the
// map object profiles the tests add, the core's calls traced and an empty hex
// map of the size given.
struct MapObjectWorld : SceneWorld
{
    explicit MapObjectWorld(int32_t width = 10, int32_t height = 10)
    {
        core.AttachListener(&trace);
        core.mapObjectDatabase = &profiles;
        map.SetSize(width, height);
        scene().hexmap = &map;
    }
    ~MapObjectWorld()
    {
        // The world map's units and objects go while the kernel that
        // registered them is still here.
        scene().Clear();
        scene().hexmap = nullptr;
        core.AttachListener(nullptr);
    }
    GMMRV_ARENA_SCENE& scene() { return core.worldScene; }
    // The sides set up and the core on the world map, as in play.
    void PlayOnTheWorldMap()
    {
        scene().InitPlaySides();
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    }
    // A town made as the scene makes map objects, placed on the hex, with
    // the description read from the text (none for null).
    MRVTOWN& MakeTown(int32_t hex, const char* description)
    {
        auto* town = dynamic_cast<MRVTOWN*>(scene().CreateMapObject("town"));
        town->SetHex(hex);
        town->Init("town_test", Vector3(0.0f, 0.0f, 0.0f));
        if (description)
            GMMRVActionClass::LoadDescText(*town, description, "test.town");
        return *town;
    }
    // Profiles in the map object database's statements.
    void AddProfile(const char* text)
    {
        ZP_PARSER parser;
        gmMRVMapObjectDatabase::RegisterKeywords(parser);
        parser.SetText(text, -1);
        parser.SetLineMode(true);
        profiles.ReadStatements(parser);
    }
    // An int script setting of the kernel.
    void SetSetting(const char* name, int32_t value)
    {
        kernel.CreateScriptVariable(name, "int", 1, 0);
        kernel.SetIntVar(name, value);
    }
    size_t CountRecords(const std::string& operation) const { return trace.CountRecords(operation); }

    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    gmMRVMapObjectDatabase profiles;
    CoreTrace trace;
    ZPHexmap map;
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
