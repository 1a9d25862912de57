// The materials of placed hex objects, on the null back end in a scene of
// their own: the shader and the two flag bytes each mesh of a cell's scene
// group takes from its attributes, the "hex" ground parts with the paint
// set's textures and the hex-node shader, and what the model shader
// "HexShader" binds from them.

#include "hex_graphics_fixture.h"
#include "geometry/zp_geometry.h"

#include "graphics/zp_general_texture.h"
#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "kernel/zp_globals.h"
#include "objects/model/zp_go_mesh.h"
#include "scene/zp_scene.h"
#include "support/temp_dir.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

using hexmap_test::HexGraphicsTest;

// A hall of four meshes: its ground part, a transparent roof, a hill below
// a group, and a cellar that keeps its own shader.
const char* const kHallOfMeshes = "group \"hall\" {\n"
                                  "  child goclass \"ZPMesh\" \"floor\" { attr \"hex\" \"1\" attr \"lightmap\" \"1\" }\n"
                                  "  child goclass \"ZPMesh\" \"roof\" { attr \"alpha\" \"1\" attr \"specular\" \"1\""
                                  " attr \"shadow_caster\" \"1\" attr \"inshadow_shader\" \"roof_shade\" }\n"
                                  "  child group \"inner\" {\n"
                                  "    child goclass \"ZPMesh\" \"hill\" { attr \"hill\" \"1\" attr \"scene_shader\" \"rock\""
                                  " attr \"dlighting\" \"0\" attr \"sm_alpha_mask\" \"1\" }\n"
                                  "  }\n"
                                  "  child goclass \"ZPMesh\" \"cellar\" { attr \"ignore_shader\" \"1\" attr \"underground\""
                                  " \"1\" attr \"shadow_receiver\" \"0\" attr \"sm_alpha_mask\" \"1\" }\n"
                                  "}\n";

const char* const kMaterialsConfig = "paintset neutral { paintset_texture \"n.t\" paintsetbump \"nb.t\""
                                     " paintset_shader_am }\n"
                                     "paintset empire { }\n"
                                     "hexmap_object \"hall\" { paintset all, \"hall.scene\" }\n"
                                     "hexmap_object \"crypt\" { underground paintset all, \"hall.scene\" }\n";

// The scene services on the kernel's object ids (textures and scene objects
// resolve through the same table).
struct MaterialsSceneWorld
{
    explicit MaterialsSceneWorld(const std::string& programFolder) : files(programFolder.c_str()) {}

    ZP_IO_SERVICE files;
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZP_SCENE scene;
    ScopedGlobal<ZP_SCENE> useScene{g_scene, &scene};
};

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class HexMaterialsTest : public HexGraphicsTest
{
protected:
    void SetUp() override
    {
        HexGraphicsTest::SetUp();
        const std::string checker = ReadBytes(SourceDir() + "/data/Resources/checker.t");
        ASSERT_FALSE(checker.empty());
        dir.Write("n.t", checker);
        dir.Write("nb.t", checker);
        dir.Write("hall.scene", kHallOfMeshes);
        world = std::make_unique<MaterialsSceneWorld>(dir.Path());
        world->scene.Start();
        ASSERT_TRUE(world->scene.CreateObject("ZPHexmap", mapId, nullptr));
        map = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(mapId));
        ASSERT_NE(map, nullptr);
        std::string text = kMaterialsConfig;
        map->config = ZPHexmapConfig();
        ReadHexmapIni(map->config, text.c_str(), int32_t(text.size()), "hexmap.ini");
        map->SetSize(4, 4);
        map->RebuildCellLinks();
    }
    void TearDown() override
    {
        if (world)
        {
            world->scene.DeleteObject(mapId);
            world->scene.Shutdown();
        }
        world.reset();
    }
    // The mesh of that name in the cell's group.
    ZPMesh* Mesh(uint32_t cell, const char* name)
    {
        ZPUID id;
        world->scene.FindObject(id, name, map->GetCell(cell).modelObject);
        return dynamic_cast<ZPMesh*>(ZPIGObject::FromUid(id));
    }
    HexMaterialParams Material(ZPMesh* mesh) { return GetHexMaterial(&mesh->GetMeshRecord()); }

    TempDir dir;
    std::unique_ptr<MaterialsSceneWorld> world;
    ZPUID mapId;
    ZPHexmap* map = nullptr;
};

} // namespace

TEST_F(HexMaterialsTest, EveryMeshOfThePlacedObjectTakesItsShaderAndFlags)
{
    ASSERT_TRUE(map->SetCellObject(5, "hall", 0));
    ZPMesh* roof = Mesh(5, "roof");
    ZPMesh* hill = Mesh(5, "hill");
    ZPMesh* cellar = Mesh(5, "cellar");
    ASSERT_NE(roof, nullptr);
    ASSERT_NE(hill, nullptr);
    ASSERT_NE(cellar, nullptr);
    // The roof: blended, specular, a shadow caster with its own in-shadow
    // shader, drawn by the model shader of placed objects.
    EXPECT_STREQ(roof->GetMainXShader(), "System\\XShader\\HexMapModel.xshader");
    EXPECT_EQ(Material(roof).first, HEXMAT_ALPHA_BLEND);
    EXPECT_EQ(Material(roof).second, HEXMAT2_SPECULAR);
    // The mesh's own material holds the bytes the model shaders read.
    EXPECT_EQ(roof->GetMaterialParams().flags[0], HEXMAT_ALPHA_BLEND);
    EXPECT_EQ(roof->GetMaterialParams().flags[1], HEXMAT2_SPECULAR);
    EXPECT_NE(roof->dwflags & 0x100000u, 0u);
    EXPECT_STREQ(roof->GetMeshRecord().xshaderNames[2].GetText(), "System\\XShader\\roof_shade.xshader");
    EXPECT_TRUE(Material(roof).map == map->uid);
    // The hill, below a group: the scene's shader wins over the hill's;
    // unlit, a shadow receiver with an alpha mask; no shadow caster.
    EXPECT_STREQ(hill->GetMainXShader(), "System\\XShader\\HexmapObj_rock.xshader");
    EXPECT_EQ(Material(hill).first, HEXMAT_SHADOW_RECEIVER | HEXMAT_ALPHA_MASK);
    EXPECT_EQ(Material(hill).second, HEXMAT2_NO_LIGHT);
    EXPECT_EQ(hill->dwflags & 0x100000u, 0u);
    // The cellar keeps its shader; "shadow_receiver" 0 takes back what the
    // alpha mask gave; underground by its attribute.
    EXPECT_STRNE(cellar->GetMainXShader(), "System\\XShader\\HexMapModel.xshader");
    EXPECT_EQ(Material(cellar).first, HEXMAT_ALPHA_MASK);
    EXPECT_EQ(Material(cellar).second, HEXMAT2_UNDERGROUND);
    // The object gone, its meshes go, and their bytes with them.
    const ZPUID roofId = roof->uid;
    map->RemoveCellObject(5);
    EXPECT_EQ(ZPIGObject::FromUid(roofId), nullptr);
    // A record that is not a mesh object's carries no bytes.
    GeometryNodeRecord plain;
    HexMaterialParams bytes;
    bytes.first = HEXMAT_ALPHA_MASK;
    SetHexMaterial(&plain, bytes);
    EXPECT_EQ(GetHexMaterial(&plain).first, 0);
}

TEST_F(HexMaterialsTest, AnUndergroundTypeMakesEveryMeshUndergroundAndSelfShadowsAreForced)
{
    ScopedValue<int32_t> selfShadows(g_hexmapSettings.ForceSelfShadows, 1);
    ASSERT_TRUE(map->SetCellObject(6, "crypt", 0));
    for (const char* name : {"roof", "hill", "floor"})
    {
        ZPMesh* mesh = Mesh(6, name);
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_NE(Material(mesh).second & HEXMAT2_UNDERGROUND, 0) << name;
        EXPECT_NE(Material(mesh).first & HEXMAT_SHADOW_RECEIVER, 0) << name;
    }
    // The attribute still takes it back.
    EXPECT_EQ(Material(Mesh(6, "cellar")).first & HEXMAT_SHADOW_RECEIVER, 0);
}

TEST_F(HexMaterialsTest, TheHexGroundPartTakesThePaintSetsTexturesAndTheHexNodeShader)
{
    ASSERT_TRUE(map->SetCellObject(5, "hall", 0));
    ZPMesh* floor = Mesh(5, "floor");
    ZPMesh* roof = Mesh(5, "roof");
    ASSERT_NE(floor, nullptr);
    GENERAL_TEXTURE* texture = map->GetPaintSetTexture(0, false);
    GENERAL_TEXTURE* bump = map->GetPaintSetTexture(0, true);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(bump, nullptr);
    EXPECT_STREQ(floor->GetMainXShader(), "system\\xshader\\hex_nodes.xshader");
    const HexMaterialParams m = Material(floor);
    EXPECT_TRUE(m.paintSetTexture == texture->GetId());
    EXPECT_TRUE(m.bumpTexture == bump->GetId());
    // The paint set's alpha mask and the floor's light map.
    EXPECT_EQ(m.first & (HEXMAT_TILES_ALPHA_MASK | HEXMAT_LIGHTMAP), HEXMAT_TILES_ALPHA_MASK | HEXMAT_LIGHTMAP);
    // The other meshes get the land's texture but keep their shader.
    EXPECT_TRUE(Material(roof).paintSetTexture == texture->GetId());
    EXPECT_TRUE(Material(roof).bumpTexture.IsNull());
    // On a paint set without a texture nothing is given.
    map->SetCellPaintSet(9, 1);
    ASSERT_TRUE(map->SetCellObject(9, "hall", 0));
    EXPECT_TRUE(Material(Mesh(9, "floor")).paintSetTexture.IsNull());
    EXPECT_STRNE(Mesh(9, "floor")->GetMainXShader(), "system\\xshader\\hex_nodes.xshader");
}

TEST_F(HexMaterialsTest, HexShaderBindsThePaintSetTexturesAndRunsTheMapsSetUp)
{
    ASSERT_TRUE(map->SetCellObject(5, "hall", 0));
    ZPMesh* floor = Mesh(5, "floor");
    ASSERT_NE(floor, nullptr);
    // Its programs are not in the scene's folder: the binding alone is seen.
    HexShader shader;
    ZPXShaderParams params{};
    graphics->SetTexture(nullptr, 3);
    graphics->SetTexture(nullptr, 4);
    graphics->SetTexture(nullptr, 5);
    map->fogOff = 1;
    map->EnsureFogSpriteTextures();
    ASSERT_TRUE(shader.Begin(nullptr, &params, &floor->GetMeshRecord()));
    EXPECT_EQ(graphics->GetStageTexture(3), map->GetPaintSetTexture(0, false));
    EXPECT_EQ(graphics->GetStageTexture(5), map->GetPaintSetTexture(0, true));
    // The map's shared set-up puts its fog (white while it is off) on stage 4.
    EXPECT_EQ(graphics->GetStageTexture(4), map->fogWhite);
    shader.End();
    // Its textures gone, the default texture stands in and no bump is bound.
    HexMaterialParams bare = Material(floor);
    bare.paintSetTexture = ZPUID();
    bare.bumpTexture = ZPUID();
    bare.map = ZPUID();
    SetHexMaterial(&floor->GetMeshRecord(), bare);
    graphics->SetTexture(nullptr, 4);
    graphics->SetTexture(nullptr, 5);
    ASSERT_TRUE(shader.Begin(nullptr, &params, &floor->GetMeshRecord()));
    EXPECT_EQ(graphics->GetStageTexture(3), graphics->GetDefaultTexture());
    EXPECT_EQ(graphics->GetStageTexture(5), nullptr);
    EXPECT_EQ(graphics->GetStageTexture(4), nullptr);
    shader.End();
    for (uint32_t stage = 0; stage < 8; ++stage)
        graphics->SetTexture(nullptr, stage);
}
