// The preview models of a map's unit records, from a unit description
// source of the test's own, in a headless scene: where each model stands and
// faces, what it carries, its body parts after every model stands, hiding,
// the arena load that leaves them alone; and the saved paint sets a map takes
// while a game loads.

#include "hex_graphics_fixture.h"

#include "geometry/zp_geometry.h"
#include "hexmap/zp_hexmap_hooks.h"
#include "scene/zp_scene.h"
#include "support/temp_dir.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using hexmap_test::HexGraphicsTest;

struct UnitModelSceneWorld
{
    explicit UnitModelSceneWorld(const std::string& programFolder) : files(programFolder.c_str()) {}

    ZP_IO_SERVICE files;
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZP_SCENE scene;
    ScopedGlobal<ZP_SCENE> useScene{g_scene, &scene};
};

// Knights and ghosts; ghosts are see-through and wear a hood.
class TestUnitSource : public HexUnitModelSource
{
public:
    bool DescribeUnitModel(const char* profile, HexUnitModelDesc& out) override
    {
        const std::string name = profile ? profile : "";
        if (name != "knight" && name != "ghost")
            return false;
        out = HexUnitModelDesc();
        out.name = name.c_str();
        out.scene = "unit.scene";
        out.forceTransparent = name == "ghost";
        if (name == "ghost")
            out.bodyParts[1] = "hood.scene";
        return true;
    }
    void LoadBodyPart(const char* scene, const ZPUID& model, int32_t part) override
    {
        // Every model stands before the first part is loaded.
        uint32_t standing = 0;
        for (const HexmapUnitEntry& e : map->unitEntries)
            standing += ZPIGObject::FromUid(e.modelObject) ? 1u : 0u;
        parts.push_back(std::string(scene) + " " + std::to_string(part) + " after " + std::to_string(standing));
        ZPUID group;
        g_scene->CreateObject("ZPGroup", group, "part");
        g_scene->AttachObject(model, group);
    }
    ZPHexmap* map = nullptr;
    std::vector<std::string> parts;
};

// A game that says whether an arena loads and keeps saved paint sets.
class UnitModelsGame : public HexmapGame
{
public:
    int32_t GetTimeOfDay() override { return 0; }
    void Notify(const char*) override {}
    bool IsArenaLoading() override { return arenaLoading; }
    bool GetSavedPaintSets(CDynamicArray<uint8_t>& out) override
    {
        for (uint8_t b : saved)
            out.Add(b);
        return !saved.empty();
    }
    bool arenaLoading = false;
    std::vector<uint8_t> saved;
};

class HexUnitModels : public HexGraphicsTest
{
protected:
    void SetUp() override
    {
        HexGraphicsTest::SetUp();
        dir.Write("unit.scene", "group \"body\" { child group \"armour\" { } }\n");
        dir.Write("hood.scene", "group \"hood\" { }\n");
        world = std::make_unique<UnitModelSceneWorld>(dir.Path());
        world->scene.Start();
        ASSERT_TRUE(world->scene.CreateObject("ZPHexmap", mapId, nullptr));
        map = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(mapId));
        ASSERT_NE(map, nullptr);
        map->SetSize(6, 5);
        const struct
        {
            int32_t cell, direction;
            const char* profile;
        } entries[] = {{9, 2, "knight"}, {3, 0, "ghost"}, {0, 1, "nobody"}};
        for (const auto& e : entries)
        {
            HexmapUnitEntry& entry = map->unitEntries.AddNew();
            entry.cell = e.cell;
            entry.direction = e.direction;
            entry.profile = e.profile;
            entry.uniqueId = (std::string(e.profile) + "_1").c_str();
        }
        source.map = map;
        saved = GetHexmapHooks();
        HexmapHooks hooks = saved;
        hooks.game = &game;
        SetHexmapHooks(hooks);
    }
    void TearDown() override
    {
        SetHexmapHooks(saved);
        if (world)
        {
            world->scene.DeleteObject(mapId);
            world->scene.Shutdown();
        }
        world.reset();
    }
    ZPIGObject* Model(uint32_t entry) const { return ZPIGObject::FromUid(map->unitEntries[entry].modelObject); }

    TempDir dir;
    std::unique_ptr<UnitModelSceneWorld> world;
    ZPUID mapId;
    ZPHexmap* map = nullptr;
    TestUnitSource source;
    UnitModelsGame game;
    HexmapHooks saved;
};

} // namespace

TEST_F(HexUnitModels, WithoutASourceShowingOnlyRecordsTheFlag)
{
    map->ShowUnits(true);
    EXPECT_EQ(map->showUnits, 1);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(Model(i), nullptr);
}

TEST_F(HexUnitModels, EachKnownRecordStandsOnItsCellFacingItsDirection)
{
    map->unitModelSource = &source;
    LogCapture capture;
    map->ShowUnits(true);
    ZPIGObject* knight = Model(0);
    ZPIGObject* ghost = Model(1);
    ASSERT_NE(knight, nullptr);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(Model(2), nullptr);
    EXPECT_TRUE(capture.Contains("unit 'nobody_1' on cell 0: no unit description 'nobody'")) << capture.Text();
    EXPECT_STREQ(knight->name.GetText(), "knight");
    EXPECT_EQ(knight->parentUid, map->uid);
    Vector3 centre;
    ASSERT_TRUE(map->GetCellCenter(9, centre));
    EXPECT_FLOAT_EQ(knight->position.x, centre.x);
    EXPECT_FLOAT_EQ(knight->position.z, centre.z);
    Vector3 turn;
    knight->GetRotation(turn);
    EXPECT_NEAR(turn.y, 2.0943952f, 1e-5f);
    // Not saved, not picked: the model and what it loaded.
    EXPECT_EQ(knight->dwflags & 0x440000u, 0x440000u);
    ASSERT_GT(knight->children.GetCount(), 0u);
    EXPECT_EQ(ZPIGObject::FromUid(knight->children[0])->dwflags & 0x440000u, 0x440000u);
    // The ghost is see-through and got its hood once both models stood.
    EXPECT_NE(ghost->transparencyBits & 0x04, 0);
    EXPECT_EQ(knight->transparencyBits & 0x04, 0);
    EXPECT_EQ(source.parts, (std::vector<std::string>{"hood.scene 1 after 2"}));
    // Shown already: nothing is built again.
    const ZPUID first = map->unitEntries[0].modelObject;
    map->ShowUnits(true);
    EXPECT_TRUE(map->unitEntries[0].modelObject == first);
    EXPECT_EQ(source.parts.size(), 1u);
    // Hidden: the models go.
    map->ShowUnits(false);
    EXPECT_EQ(map->showUnits, 0);
    EXPECT_EQ(ZPIGObject::FromUid(first), nullptr);
    EXPECT_TRUE(map->unitEntries[0].modelObject.IsNull());
}

TEST_F(HexUnitModels, NothingChangesWhileAnArenaLoads)
{
    map->unitModelSource = &source;
    game.arenaLoading = true;
    map->ShowUnits(true);
    EXPECT_EQ(map->showUnits, 0);
    EXPECT_EQ(Model(0), nullptr);
    game.arenaLoading = false;
    map->ShowUnits(true);
    EXPECT_NE(Model(0), nullptr);
}

TEST_F(HexUnitModels, ALoadingGameGivesTheMapItsSavedPaintSets)
{
    map->SetCellPaintSet(0, 0);
    map->cells[0].loadedPaintSet = 0;
    game.saved = {3, 5};
    // Not loading: nothing is applied.
    EXPECT_FALSE(map->ApplySavedPaintSets());
    EXPECT_EQ(map->GetCell(0).paintSet, 0);
    kernel.CreateScriptVariable("MRVGameLoading", "int", 1, 0);
    kernel.SetIntVar("MRVGameLoading", 1);
    ASSERT_TRUE(map->ApplySavedPaintSets());
    EXPECT_EQ(map->GetCell(0).paintSet, 3);
    EXPECT_EQ(map->GetCell(1).paintSet, 5);
    EXPECT_EQ(map->GetCell(2).paintSet, 0) << "cells past the list keep theirs";
    EXPECT_EQ(map->GetCell(0).loadedPaintSet, 0) << "the paint set read stays";
    // More bytes than cells: the rest is ignored.
    game.saved.assign(100, 4);
    ASSERT_TRUE(map->ApplySavedPaintSets());
    EXPECT_EQ(map->GetCell(29).paintSet, 4);
    // No saved list: nothing.
    game.saved.clear();
    EXPECT_FALSE(map->ApplySavedPaintSets());
}
