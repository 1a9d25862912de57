// The water object on the null device: made by type and by the terrain's
// link, its tiles, its block, its drawing before and after a build, hidden,
// and across a device loss.
#include "geometry/render_test_support.h"

#include "kernel/zp_heap.h"
#include "objects/scenery/zp_go_clouds.h"
#include "objects/scenery/zp_go_cubemap.h"
#include "objects/scenery/zp_go_water.h"
#include "scene/zp_scene_keywords.h"
#include "script/zp_parser.h"
#include "objects/scenery/zp_water.h"
#include "terrain/zp_go_progressive_mesh.h"
#include "terrain/zp_terrain_water_link.h"

#include <string>
#include <vector>

using namespace geometry_test;

namespace {

class WaterObject : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }

    ZPGoWater* Make()
    {
        ZPUID id;
        if (!geometry->CreateObjectByType(id, 19, nullptr, nullptr))
            return nullptr;
        auto* water = dynamic_cast<ZPGoWater*>(ZPIGObject::FromUid(id));
        if (water)
            water->AddToScene();
        return water;
    }

    std::string Written(ZPGoWater& water)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        water.WriteToScript(buffer, length, nullptr);
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }
};

TEST_F(WaterObject, TypeNineteenMakesAWaterNamedWater)
{
    ZPGoWater* water = Make();
    ASSERT_NE(water, nullptr);
    EXPECT_STREQ(water->name.GetText(), "water");
    EXPECT_EQ(water->uid.kind, 19u);
    EXPECT_EQ(water->plvl, 2048u);
    EXPECT_FLOAT_EQ(water->GetLevel(), 4.0f);
    EXPECT_TRUE(water->HasReflectionTarget());
    EXPECT_EQ(static_cast<TerrainWaterLink*>(water->GetInterface("TerrainWaterLink")),
              static_cast<TerrainWaterLink*>(water));
}

TEST_F(WaterObject, TerrainLinkBuildsTilesZoneAndReflectedList)
{
    ZPGoWater* water = Make();
    ASSERT_NE(water, nullptr);
    TerrainWaterLink* link = static_cast<TerrainWaterLink*>(water->GetInterface("TerrainWaterLink"));
    ASSERT_NE(link, nullptr);
    const ZPUID sky = MakeMesh("box", "sky");
    link->SetLinkedObjects({sky});
    ASSERT_EQ(water->GetReflectedObjects().GetCount(), 1u);
    EXPECT_TRUE(water->GetReflectedObjects()[0] == sky);
    std::vector<uint8_t> map(16, 0);
    map[10] = 8; // the foam block (2, 2)
    map[15] = WATER_CELL_DRY;
    link->SetCliffMap(4, 4, map.data(), 2.0f);
    ASSERT_EQ(water->GetTiles().size(), 4u);
    EXPECT_EQ(water->GetGridWidth(), 4u);
    uint32_t foam = 0, surface = 0;
    for (const WaterTile& tile : water->GetTiles())
    {
        EXPECT_NE(tile.surfaceVertices, nullptr);
        EXPECT_NE(tile.surfaceIndices, nullptr);
        foam += tile.foamTriangleCount;
        surface += tile.surfaceTriangleCount;
    }
    EXPECT_EQ(foam, 32u);
    EXPECT_EQ(surface, 30u);
    // A map of no size leaves no tiles.
    link->SetCliffMap(0, 4, map.data(), 2.0f);
    EXPECT_TRUE(water->GetTiles().empty());
}

TEST_F(WaterObject, DrawsOnlyWithTilesAndWhenShown)
{
    ZPGoWater* water = Make();
    ASSERT_NE(water, nullptr);
    SetCamera(Vector3(0.0f, 10.0f, -10.0f), Vector3(0.0f, 0.0f, 0.0f));
    const uint32_t before = g_drawCounters[1];
    water->Render();
    water->Process();
    EXPECT_EQ(g_drawCounters[1], before);
    EXPECT_FLOAT_EQ(water->GetTime(), 0.0f);
    ASSERT_TRUE(water->Build(4, 4, nullptr, 1.0f));
    water->Render();
    // Four surface tiles and four wall tiles; no foam without a map.
    EXPECT_EQ(g_drawCounters[1] - before, 8u);
    water->dwflags |= 1u << 24;
    const uint32_t shown = g_drawCounters[1];
    water->Render();
    water->Process();
    EXPECT_EQ(g_drawCounters[1], shown);
    EXPECT_FLOAT_EQ(water->GetTime(), 0.0f);
}

TEST_F(WaterObject, DeviceLossKeepsTheTilesAndRemakesTheReflection)
{
    ZPGoWater* water = Make();
    ASSERT_NE(water, nullptr);
    ASSERT_TRUE(water->Build(4, 4, nullptr, 1.0f));
    water->Process_DeviceLost();
    EXPECT_FALSE(water->HasReflectionTarget());
    EXPECT_EQ(water->GetTiles().size(), 4u);
    water->Process_DeviceRestored();
    EXPECT_TRUE(water->HasReflectionTarget());
    ASSERT_EQ(water->GetTiles().size(), 4u);
    EXPECT_NE(water->GetTiles()[0].surfaceVertices, nullptr);
}

TEST_F(WaterObject, BlockHoldsOnlyTheBaseLines)
{
    ZPGoWater* water = Make();
    ASSERT_NE(water, nullptr);
    water->name = "lake";
    water->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    const std::string text = Written(*water);
    EXPECT_EQ(text.rfind("\tgoclass \"ZPGoWater\" \"lake\" \n{\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\tcoords 1.000000,2.000000,3.000000,"), std::string::npos) << text;
    EXPECT_NE(text.find("\tdwflags "), std::string::npos) << text;
    EXPECT_EQ(text.find("level"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 5), "}\r\n\r\n");
    water->dwflags |= GOFLAG_NOT_SAVED;
    EXPECT_EQ(Written(*water), "");
}

TEST_F(WaterObject, SculptedTerrainWaterUploadsWetCellsWithMatchingIndexWidth)
{
    ZPUID id;
    ASSERT_TRUE(GetPmsWaterMaker()->CreateWater(id));
    auto* water = dynamic_cast<ZPWater*>(ZPIGObject::FromUid(id));
    ASSERT_NE(water, nullptr);
    EXPECT_STREQ(water->name.GetText(), "Water");
    struct Case
    {
        uint32_t columns, rows;
        uint32_t bits;
    } cases[] = {{3, 2, 16}, {300, 300, 32}};
    for (const Case& c : cases)
    {
        const std::vector<float> heights(size_t(c.columns + 1) * (c.rows + 1), 5.0f);
        ASSERT_TRUE(GetPmsWaterMaker()->BuildFromHeights(id, c.columns, c.rows, heights.data(), 10.0f));
        EXPECT_EQ(water->GetVertexCount(), (c.columns + 1) * (c.rows + 1));
        EXPECT_EQ(water->GetTriangleCount(), 2 * c.columns * c.rows);
        EXPECT_EQ(water->GetIndexBits(), c.bits);
    }
    EXPECT_FALSE(water->Build(3, 2, nullptr, 10.0f));
    char* buffer = nullptr;
    uint32_t length = 0;
    EXPECT_FALSE(water->WriteToScript(buffer, length, nullptr));
    EXPECT_EQ(length, 0u);
}

// The block body (after the class name) read into the object, as the scene
// reads it.
void ReadSceneryBlock(ZPIGObject& object, const std::string& body, CDynamicArray<GoLinkRecord>& links)
{
    ZP_PARSER parser(true);
    RegisterSceneKeywords(parser);
    AddGoKeywords(parser);
    object.RegisterKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(body.c_str(), int32_t(body.size()), CString("t.scene"));
    object.ReadFromScript(object.uid, parser, links, nullptr);
}

std::string WrittenBlock(ZPIGObject& object)
{
    char* buffer = nullptr;
    uint32_t length = 0;
    EXPECT_TRUE(object.WriteToScript(buffer, length, nullptr));
    std::string text(buffer ? buffer : "", length);
    MemFree(buffer);
    return text;
}

TEST_F(WaterObject, CloudBlockReadsEveryFieldAndWritesThemBack)
{
    ZPUID id;
    ASSERT_TRUE(geometry->CreateObject("ZPGoClouds", id, "c"));
    auto* clouds = dynamic_cast<ZPGoClouds*>(ZPIGObject::FromUid(id));
    ASSERT_NE(clouds, nullptr);
    EXPECT_EQ(clouds->uid.kind, 41u);
    // Made at construction: the disc's counts.
    EXPECT_EQ(clouds->GetVertexCount(), 33u);
    EXPECT_EQ(clouds->GetTriangleCount(), 48u);
    CDynamicArray<GoLinkRecord> links;
    ReadSceneryBlock(*clouds,
                     "\"sky\" \n{\n\tdwflags 1\n\tspeed 2.5\n\tdirection 90.0\n\ttexture \"a\\b.t\"\n"
                     "\tscale 20.0\n\tradius 300.0\n\tfade_part 0.25\n\theight 12.0\n\tattr \"k\" \"v\"\n}\n",
                     links);
    EXPECT_STREQ(clouds->name.GetText(), "sky");
    EXPECT_FLOAT_EQ(clouds->speed, 2.5f);
    EXPECT_FLOAT_EQ(clouds->direction, 90.0f);
    EXPECT_STREQ(clouds->texture.GetText(), "a\\b.t");
    EXPECT_FLOAT_EQ(clouds->scale, 20.0f);
    EXPECT_FLOAT_EQ(clouds->radius, 300.0f);
    EXPECT_FLOAT_EQ(clouds->fadePart, 0.25f);
    EXPECT_FLOAT_EQ(clouds->height, 12.0f);
    const std::string text = WrittenBlock(*clouds);
    for (const char* line : {"\tgoclass \"ZPGoClouds\" \"sky\" \n{\r\n", "\tspeed 2.500000\r\n\tdirection 90.000000\r\n"
                             "\ttexture \"a\\b.t\"\r\n\tscale 20.000000\r\n\tradius 300.000000\r\n"
                             "\tfade_part 0.250000\r\n\theight 12.000000\r\n\tattr \"k\" \"v\"\r\n}\r\n\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    clouds->dwflags |= GOFLAG_NOT_SAVED;
    EXPECT_EQ(WrittenBlock(*clouds), "");
}

TEST_F(WaterObject, ProbeRenderListResolvesItsLinksAndKeepsTheRest)
{
    ZPUID crateId;
    ASSERT_TRUE(geometry->CreateObject("ZPGoCubeMap", crateId, "crate"));
    ZPUID id;
    ASSERT_TRUE(geometry->CreateObject("ZPGoCubeMap", id, "p"));
    auto* probe = dynamic_cast<ZPGoCubeMap*>(ZPIGObject::FromUid(id));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->uid.kind, 49u);
    EXPECT_EQ(probe->plvl, 4096u);
    EXPECT_TRUE(probe->IsReady());
    CDynamicArray<GoLinkRecord> links;
    // The crate was saved as serial 7, word 9.
    GoLinkRecord record;
    record.object = crateId;
    record.saved.serial = 7;
    record.saved.object = 9;
    links.Add(record);
    ReadSceneryBlock(*probe,
                     "\"probe\" \n{\n\tcoords 1.0,2.0,3.0,0.0,0.0,0.0\n\ttexturesize 64\n\tcubetexture \"\"\n"
                     "\trenderobject 7 9\n\trenderobject 5 5\n}\n",
                     links);
    probe->ResolveLinks(links);
    ASSERT_EQ(probe->GetRenderList().GetCount(), 2u);
    EXPECT_TRUE(probe->GetRenderList()[0] == crateId);
    EXPECT_EQ(probe->GetRenderList()[1].serial, 5u);
    EXPECT_EQ(probe->GetRenderList()[1].object, 5u);
    // The size read is stored; the texture made at construction stays.
    EXPECT_EQ(probe->GetTextureSize(), 64);
    const std::string text = WrittenBlock(*probe);
    EXPECT_NE(text.find("\ttexturesize 64\r\n\tcubetexture \"\"\r\n\trenderobject " +
                        std::to_string(int32_t(crateId.serial)) + " " + std::to_string(int32_t(crateId.object)) +
                        "\r\n\trenderobject 5 5\r\n"),
              std::string::npos)
        << text;
    // Pick mode adds the selection only when it is not the probe, and ends
    // after one frame either way.
    probe->SetPickMode(true);
    probe->Process();
    EXPECT_FALSE(probe->GetPickMode());
    // The targets go with a device loss and come back.
    probe->Process_DeviceLost();
    EXPECT_EQ(probe->GetCubeTexture(), nullptr);
    EXPECT_FALSE(probe->RenderCubeMap());
    probe->Process_DeviceRestored();
    EXPECT_NE(probe->GetCubeTexture(), nullptr);
    EXPECT_TRUE(probe->IsReady());
}

} // namespace
