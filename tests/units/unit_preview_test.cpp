// The unit descriptions as the hex map sees them: what a unit record's
// preview model is made of, a body part loaded below a model, the map's
// records shown from the running game's descriptions, and the daytime
// lighting choosing the hex map's variant for the time of day.

#include "unit_test_support.h"

#include "game/units/gmMRVBodyParts.h"
#include "game/units/gmMRVDaytimeLighting.h"
#include "game/units/gmMRVUnitPreview.h"
#include "geometry/zp_geometry.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene/zp_scene.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

// A headless scene for the preview models.
struct PreviewSceneWorld : UnitWorld
{
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZP_SCENE scene;
    ScopedGlobal<ZP_SCENE> useScene{g_scene, &scene};
    PreviewSceneWorld() { scene.Start(); }
    ~PreviewSceneWorld()
    {
        units.clear();
        scene.Shutdown();
    }
};

} // namespace

TEST(UnitPreview, ARecordsModelIsMadeOfItsDescription)
{
    UnitWorld world;
    MRVUNITDESC& knight = world.AddDesc("knight");
    knight.unit_scene.Add(MRVUNITSCENE{CString("knight_lod0.scene"), 0});
    knight.unit_scene.Add(MRVUNITSCENE{CString("knight_lod1.scene"), 50});
    knight.force_transparent = 1;
    const int32_t head = FindBodyPart("head");
    ASSERT_GE(head, 0);
    knight.sets[0][head] = "helmet.scene";
    knight.sets[1][head] = "great_helm.scene";
    UnitDescModelSource source;
    HexUnitModelDesc desc;
    ASSERT_TRUE(source.DescribeUnitModel("Knight", desc));
    EXPECT_STREQ(desc.name.GetText(), "knight");
    EXPECT_STREQ(desc.scene.GetText(), "knight_lod0.scene");
    EXPECT_TRUE(desc.forceTransparent);
    for (int32_t part = 0; part < MRV_BODY_PART_COUNT; ++part)
        EXPECT_STREQ(desc.bodyParts[part].GetText(), part == head ? "helmet.scene" : "") << part;
    EXPECT_FALSE(source.DescribeUnitModel("dragon", desc));
    EXPECT_FALSE(source.DescribeUnitModel(nullptr, desc));
    // A source given its own descriptions reads those.
    gmMRVUnitDescDatabase other;
    auto* orc = new MRVUNITDESC();
    orc->id = "orc";
    other.AddDesc(orc);
    UnitDescModelSource own(&other);
    EXPECT_TRUE(own.DescribeUnitModel("orc", desc));
    EXPECT_FALSE(own.DescribeUnitModel("knight", desc));
    EXPECT_EQ(GetGameUnitModelSource(), GetGameUnitModelSource());
}

TEST(UnitPreview, TheMapShowsItsRecordsFromTheGamesDescriptions)
{
    PreviewSceneWorld world;
    world.AddDesc("knight").sets[0][FindBodyPart("body")] = "missing_body.scene";
    ZPUID mapId;
    ASSERT_TRUE(world.scene.CreateObject("ZPHexmap", mapId, nullptr));
    auto* map = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(mapId));
    ASSERT_NE(map, nullptr);
    map->SetSize(4, 4);
    HexmapUnitEntry& entry = map->unitEntries.AddNew();
    entry.cell = 5;
    entry.direction = 3;
    entry.profile = "knight";
    map->unitModelSource = GetGameUnitModelSource();
    QuietLog quiet;
    map->ShowUnits(true);
    ZPIGObject* model = ZPIGObject::FromUid(entry.modelObject);
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->name.GetText(), "knight");
    // The body part's group stands below the model under the part's name,
    // even though its scene is missing.
    ZPUID part;
    world.scene.FindObject(part, GetBodyPartName(FindBodyPart("body")), entry.modelObject);
    EXPECT_NE(ZPIGObject::FromUid(part), nullptr);
    world.scene.DeleteObject(mapId);
}

TEST(UnitPreview, TheDaytimeSelectsTheHexMapsVariant)
{
    PreviewSceneWorld world;
    ZPUID mapId;
    ASSERT_TRUE(world.scene.CreateObject("ZPHexmap", mapId, nullptr));
    auto* map = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(mapId));
    ASSERT_NE(map, nullptr);
    // A variant object for the evening.
    ZPUID evening;
    ASSERT_TRUE(world.scene.CreateObject("ZPGroup", evening, "evening"));
    map->variantObjects[2] = evening;
    EXPECT_EQ(map->currentVariant, 4);
    MRV_DAYTIME_LIGHTING lighting;
    lighting.Apply(2, 1.0f, ZPUID());
    EXPECT_EQ(map->currentVariant, 2);
    EXPECT_NE(ZPIGObject::FromUid(evening)->dwflags & 0x80000000u, 0u);
    lighting.Apply(3, 0.5f, ZPUID());
    EXPECT_EQ(map->currentVariant, 3);
    EXPECT_EQ(ZPIGObject::FromUid(evening)->dwflags & 0x80000000u, 0u);
    world.scene.DeleteObject(evening);
    world.scene.DeleteObject(mapId);
}
