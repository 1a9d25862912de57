// The hex map's water on the null back end: the surface over the water
// cells, the shore foam from the C runtime's random values, the passes of
// the two render proxies with their shadow and reflection conditions, the
// grid registers and the proxies the map makes for itself.

#include "hex_graphics_fixture.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_reference.h"
#include "hexmap/zp_hexgrid.h"
#include "hexmap/zp_hexmap_hooks.h"
#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_water.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "mesh/zp_rc_mesh.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "scene/zp_scene.h"

#include <cmath>
#include <cstdlib>

namespace {

using hexmap_test::HexGraphicsTest;

constexpr uint32_t kWidth = 10;
constexpr uint32_t kHeight = 8;
constexpr int32_t kSea = 7;

// A 3 x 3 lake in a neutral land, and one sea cell alone.
const uint32_t kLake[] = {32, 33, 34, 42, 43, 44, 52, 53, 54, 17};

float Distance2(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    return d.x * d.x + d.z * d.z;
}

class HexmapWater : public HexGraphicsTest
{
protected:
    void SetUp() override
    {
        HexGraphicsTest::SetUp();
        // The water material among the others.
        graphics->RegisterXShaderClasses();
        geometryService = std::make_unique<ZP_GEOMETRY>();
        geometry = geometryService.get();
        useGeometry = std::make_unique<ScopedGlobal<ZP_GEOMETRY>>(g_geometry, geometry);
        sceneService = std::make_unique<ZP_SCENE>();
        scene = sceneService.get();
        useScene = std::make_unique<ScopedGlobal<ZP_SCENE>>(g_scene, scene);
        ASSERT_TRUE(scene->Start());
        ASSERT_TRUE(scene->CreateObject("ZPHexmap", mapId, "Hexmap"));
        map = dynamic_cast<ZPHexmap*>(ZPIGObject::FromUid(mapId));
        ASSERT_NE(map, nullptr);
        map->SetSize(kWidth, kHeight);
        for (uint32_t cell : kLake)
            map->cells[cell].paintSet = kSea;
        map->RebuildCellLinks();
        map->Rebuild();
    }
    void TearDown() override
    {
        g_hexmapSettings.EnableWaterFoam = savedFoam;
        if (!scene)
            return;
        geometry->renderingShadowMap = 0;
        geometry->renderingReflection = 0;
        if (map)
            for (ZPUID& id : map->renderProxies)
                if (ZPIGObject::FromUid(id))
                    scene->DeleteObject(id);
        if (ZPIGObject::FromUid(mapId))
            scene->DeleteObject(mapId);
        scene->Shutdown();
        useScene.reset();
        sceneService.reset();
        useGeometry.reset();
        geometryService.reset();
    }
    Vector3 Centre(uint32_t cell) const
    {
        Vector3 c;
        map->GetCellCenter(cell, c);
        return c;
    }
    void LookAtLake()
    {
        const Vector3 c = Centre(43);
        ASSERT_TRUE(graphics->SetCameraLookAt(c + Vector3(0.0f, 25.0f, -10.0f), c, Vector3(0, 1, 0)));
    }
    // The positions of a record's vertices read back from the device.
    static std::vector<Vector3> Positions(HexMeshBuffers& b)
    {
        std::vector<Vector3> out;
        void* p = nullptr;
        if (b.IsEmpty() || b.vertexBuffer->Lock(0, 0, &p, 0) < 0 || !p)
            return out;
        for (uint32_t v = 0; v < b.vertexCount; ++v)
        {
            HexWaterVertex w;
            std::memcpy(&w, static_cast<uint8_t*>(p) + size_t(v) * b.stride, sizeof w);
            out.emplace_back(w.position[0], w.position[1], w.position[2]);
        }
        b.vertexBuffer->Unlock();
        return out;
    }
    unsigned DrawCalls()
    {
        NullD3DControls* controls = GetNullD3DControls(graphics->GetDevice());
        return controls ? controls->DrawCalls() : 0;
    }

    int32_t savedFoam = g_hexmapSettings.EnableWaterFoam;
    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    // Made once the graphics service runs, which the geometry service finds
    // when it is made.
    std::unique_ptr<ZP_GEOMETRY> geometryService;
    std::unique_ptr<ScopedGlobal<ZP_GEOMETRY>> useGeometry;
    std::unique_ptr<ZP_SCENE> sceneService;
    std::unique_ptr<ScopedGlobal<ZP_SCENE>> useScene;
    ZP_GEOMETRY* geometry = nullptr;
    ZP_SCENE* scene = nullptr;
    ZPUID mapId;
    ZPHexmap* map = nullptr;
};

} // namespace

TEST(HexFoamAngle, TheRunAfterTheFirstClearSideGivesTheAngle)
{
    const float third = 3.14159265f / 3.0f;
    const struct
    {
        uint32_t mask;
        bool found;
        float meanSide;
    } cases[] = {
        {0x00, false, 0.0f},   // no land around
        {0x3F, false, 0.0f},   // land all around
        {0x01, true, 0.0f},    // side 0 alone
        {0x03, true, 0.5f},    // sides 0 and 1
        {0x21, true, 5.5f},    // sides 5 and 0: the run wraps, its mean lies between them
        {0x1F, true, 2.0f},    // sides 0 to 4
        {0x09, true, 3.0f},    // sides 0 and 3: the run after the first clear side is side 3
        {0x3E, true, 3.0f},    // sides 1 to 5
        {0x40 | 0x04, true, 2.0f},  // bits past the sixth side are ignored
    };
    for (const auto& c : cases)
    {
        float angle = 99.0f;
        ASSERT_EQ(HexFoamAngle(c.mask, angle), c.found) << c.mask;
        if (!c.found)
            continue;
        const float expected = -c.meanSide * third;
        EXPECT_NEAR(std::cos(angle), std::cos(expected), 1e-4f) << c.mask;
        EXPECT_NEAR(std::sin(angle), std::sin(expected), 1e-4f) << c.mask;
    }
}

TEST_F(HexmapWater, TheSurfaceCoversTheWaterCellsAtTheWaterLevel)
{
    ASSERT_NE(map->waterRecords, nullptr);
    auto check = [&](float level) {
        uint32_t vertices = 0, triangles = 0;
        for (HexWaterRecord& record : map->waterRecords->blocks)
        {
            vertices += record.water.vertexCount;
            triangles += record.water.triangleCount;
            for (const Vector3& p : Positions(record.water))
            {
                EXPECT_FLOAT_EQ(p.y, level);
                // Every vertex lies on the hex of a water cell.
                float nearest = 1e30f;
                for (uint32_t cell : kLake)
                    nearest = std::min(nearest, Distance2(p, Centre(cell)));
                EXPECT_LE(nearest, map->hexSize * map->hexSize * 1.001f);
            }
        }
        const uint32_t wet = uint32_t(std::size(kLake));
        EXPECT_EQ(vertices, 7 * wet);
        EXPECT_EQ(triangles, 6 * wet);
    };
    check(map->waterLevel);
    map->waterLevel = -1.25f;
    map->Rebuild();
    check(-1.25f);

    // Without water cells no record holds a surface.
    for (uint32_t cell : kLake)
        map->cells[cell].paintSet = 0;
    map->Rebuild();
    for (HexWaterRecord& record : map->waterRecords->blocks)
        EXPECT_TRUE(record.water.IsEmpty());
}

TEST_F(HexmapWater, FoamFollowsTheShoresWithTheRuntimeRandomValues)
{
    // Off (the default) builds no foam.
    g_hexmapSettings.EnableWaterFoam = 0;
    map->Rebuild();
    for (HexWaterRecord& record : map->waterRecords->blocks)
    {
        EXPECT_TRUE(record.foam.IsEmpty());
        EXPECT_TRUE(record.foamPoints.empty());
    }

    g_hexmapSettings.EnableWaterFoam = 1;
    crt_srand(11);
    map->Rebuild();
    std::vector<HexFoamPoint> first;
    for (HexWaterRecord& record : map->waterRecords->blocks)
    {
        first.insert(first.end(), record.foamPoints.begin(), record.foamPoints.end());
        const std::vector<Vector3> corners = Positions(record.foam);
        EXPECT_EQ(corners.size(), record.foamPoints.size() * 4);
        for (size_t k = 0; k < corners.size(); ++k)
        {
            EXPECT_FLOAT_EQ(corners[k].y, map->waterLevel + g_hexmapSettings.WaterFoamHgh);
            // Each quad lies around its shore cell: no corner further than
            // the half length and the larger normal offset.
            const HexFoamPoint& point = record.foamPoints[k / 4];
            const float reach =
                point.halfLength * point.halfLength +
                std::max(g_hexmapSettings.WaterFoamParam4 * g_hexmapSettings.WaterFoamParam4,
                         (g_hexmapSettings.WaterFoamParam4 - point.width) *
                             (g_hexmapSettings.WaterFoamParam4 - point.width));
            EXPECT_LE(Distance2(corners[k], Centre(point.cell)), reach * 1.001f);
        }
    }
    // One quad per shore cell of the sea (a meshed water land): every lake
    // cell but the middle one has land on some side and water on another;
    // the lone cell has land all around.
    uint32_t shores = 0;
    for (uint32_t cell : kLake)
    {
        float angle = 0.0f;
        shores += map->cells[cell].meshMarker == 1 && HexFoamAngle(map->ComputeEdgeMask(cell, 1), angle) ? 1 : 0;
    }
    ASSERT_TRUE(map->config.paintSets[kSea].hasMeshes);
    EXPECT_EQ(first.size(), shores);
    EXPECT_EQ(shores, 8u);
    for (const HexFoamPoint& p : first)
    {
        EXPECT_NE(p.cell, 43u);
        EXPECT_NE(p.cell, 17u);
        EXPECT_GE(p.halfLength, g_hexmapSettings.WaterFoamParam1Min);
        EXPECT_LE(p.halfLength, g_hexmapSettings.WaterFoamParam1Max);
        EXPECT_GE(p.width, g_hexmapSettings.WaterFoamParam2Min);
        EXPECT_LE(p.width, g_hexmapSettings.WaterFoamParam2Max);
        EXPECT_GE(p.third, 0.0f);
        EXPECT_LE(p.third, g_hexmapSettings.WaterFoamParam3);
    }

    // The same seed draws the same quads.
    crt_srand(11);
    map->Rebuild();
    std::vector<HexFoamPoint> second;
    for (HexWaterRecord& record : map->waterRecords->blocks)
        second.insert(second.end(), record.foamPoints.begin(), record.foamPoints.end());
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ(second[i].cell, first[i].cell);
        EXPECT_FLOAT_EQ(second[i].halfLength, first[i].halfLength);
        EXPECT_FLOAT_EQ(second[i].width, first[i].width);
        EXPECT_FLOAT_EQ(second[i].third, first[i].third);
    }
}

TEST_F(HexmapWater, TheProxyPassesKeepToTheirConditions)
{
    ASSERT_NE(map->waterMaterial, nullptr);
    g_hexmapSettings.EnableWaterFoam = 1;
    map->Rebuild();
    LookAtLake();
    struct Case
    {
        const char* name;
        bool shadow;
        bool reflection;
        int32_t pass;
        bool draws;
        bool water;
    };
    const Case cases[] = {
        {"border pass", false, false, 0, true, false},
        {"water pass", false, false, 1, true, true},
        {"other pass", false, false, 2, false, false},
        {"negative pass", false, false, -1, false, false},
        {"border pass in the shadow map", true, false, 0, false, false},
        {"water pass in the shadow map", true, false, 1, false, false},
        {"border pass in the reflection", false, true, 0, true, false},
        {"water pass in the reflection", false, true, 1, false, false},
    };
    for (const Case& c : cases)
    {
        geometry->renderingShadowMap = c.shadow ? 1 : 0;
        geometry->renderingReflection = c.reflection ? 1 : 0;
        map->lastDrawnWater = 99;
        const unsigned before = DrawCalls();
        IDirect3DDevice9* device = graphics->GetDevice();
        ASSERT_GE(device->BeginScene(), 0);
        map->RenderProxyPass(c.pass);
        device->EndScene();
        EXPECT_EQ(DrawCalls() > before, c.draws) << c.name;
        if (c.water)
        {
            // The four lake records' blocks in view, each foam record twice.
            EXPECT_GE(map->lastDrawnWater, 1u) << c.name;
            EXPECT_EQ(map->lastDrawnFoam % 2, 0u) << c.name;
            EXPECT_GE(map->lastDrawnFoam, 2u) << c.name;
        }
        else if (c.pass == 1)
        {
            EXPECT_EQ(map->lastDrawnWater, 0u) << c.name;
        }
    }

    // The map's own operation draws no terrain in the shadow map or the
    // reflection, only its shadow-casting objects.
    for (int which = 0; which < 2; ++which)
    {
        geometry->renderingShadowMap = which == 0 ? 1 : 0;
        geometry->renderingReflection = which == 1 ? 1 : 0;
        map->Render();
        EXPECT_EQ(map->lastDrawnBlocks, 0u) << which;
    }
    geometry->renderingShadowMap = 0;
    geometry->renderingReflection = 0;
    map->Render();
    EXPECT_GT(map->lastDrawnBlocks, 0u);
}

TEST_F(HexmapWater, TheGridRegistersFollowTheHexSize)
{
    IDirect3DDevice9* device = graphics->GetDevice();
    const float sizes[] = {1.5f, 0.75f, 4.0f};
    for (float s : sizes)
    {
        map->SetHexMetricConstants(s);
        float r101[4] = {}, r102[4] = {};
        device->GetVertexShaderConstantF(101, r101, 1);
        device->GetVertexShaderConstantF(102, r102, 1);
        // Register 102 holds the half column step and the half row step,
        // register 101 their inverses.
        EXPECT_FLOAT_EQ(r102[0], 0.5f * s);
        EXPECT_NEAR(r102[2], 0.5f * std::sqrt(3.0f) * s, 1e-5f);
        EXPECT_FLOAT_EQ(r101[0] * r102[0], 1.0f);
        EXPECT_NEAR(r101[2] * r102[2], 1.0f, 1e-5f);
        EXPECT_FLOAT_EQ(r101[3], 0.5f);
    }
    // A size that is no length leaves the registers as they were.
    for (float bad : {0.0f, -1.0f, std::nanf("")})
    {
        map->SetHexMetricConstants(bad);
        float r102[4] = {};
        device->GetVertexShaderConstantF(102, r102, 1);
        EXPECT_FLOAT_EQ(r102[0], 2.0f) << bad;
    }

    // The span reaches from the first cell's centre to the last column and
    // the last row (of an even column).
    const Vector3 span = map->GetGridSpan();
    EXPECT_NEAR(span.x, Centre(kWidth - 1).x - Centre(0).x, 1e-4f);
    EXPECT_NEAR(span.y, Centre((kHeight - 1) * kWidth).z - Centre(0).z, 1e-4f);
    EXPECT_FLOAT_EQ(span.z, 0.0f);
}

// A map deleted by itself, not as a child in the scene, takes its two
// proxies with it: they would otherwise stay in the scene's lists, drawing
// for a map that is gone.
TEST_F(HexmapWater, AMapDeletedByItselfTakesItsProxiesAlong)
{
    map->CreateRenderProxy(map->renderProxies[0], "HexmapProxyRender", 0, false);
    map->CreateRenderProxy(map->renderProxies[1], "HexmapWaterProxyRender", 1, true);
    const ZPUID proxies[2] = {map->renderProxies[0], map->renderProxies[1]};
    // One proxy already gone is passed over.
    scene->DeleteObject(proxies[1]);
    ASSERT_NE(ZPIGObject::FromUid(proxies[0]), nullptr);
    ASSERT_EQ(ZPIGObject::FromUid(proxies[1]), nullptr);
    geometry->DeleteObject(mapId);
    map = nullptr;
    EXPECT_EQ(ZPIGObject::FromUid(mapId), nullptr);
    EXPECT_EQ(ZPIGObject::FromUid(proxies[0]), nullptr);
}

TEST_F(HexmapWater, TheMapMakesItsProxiesOnceAndTheyDrawItsPasses)
{
    map->CreateRenderProxy(map->renderProxies[0], "HexmapProxyRender", 0, false);
    map->CreateRenderProxy(map->renderProxies[1], "HexmapWaterProxyRender", 1, true);
    const ZPUID first[2] = {map->renderProxies[0], map->renderProxies[1]};
    for (int k = 0; k < 2; ++k)
    {
        auto* proxy = dynamic_cast<ZPGoRenderProxy*>(ZPIGObject::FromUid(map->renderProxies[k]));
        ASSERT_NE(proxy, nullptr) << k;
        EXPECT_EQ(proxy->target, mapId);
        EXPECT_EQ(proxy->pass, k);
        EXPECT_EQ(proxy->transparent, k == 1);
        // Made again at every load, never saved.
        EXPECT_NE(proxy->dwflags & GOFLAG_NOT_SAVED, 0u);
    }
    // A live proxy is kept; a changed late flag moves it to the other list.
    map->CreateRenderProxy(map->renderProxies[0], "HexmapProxyRender", 0, true);
    EXPECT_EQ(map->renderProxies[0], first[0]);
    EXPECT_TRUE(dynamic_cast<ZPGoRenderProxy*>(ZPIGObject::FromUid(map->renderProxies[0]))->transparent);
    // A stale one is made anew.
    scene->DeleteObject(map->renderProxies[1]);
    map->CreateRenderProxy(map->renderProxies[1], "HexmapWaterProxyRender", 1, true);
    ASSERT_NE(ZPIGObject::FromUid(map->renderProxies[1]), nullptr);

    // The water proxy draws the water of the map.
    LookAtLake();
    map->lastDrawnWater = 0;
    ZPIGObject::FromUid(map->renderProxies[1])->Render();
    EXPECT_GE(map->lastDrawnWater, 1u);
}

namespace {

// A model that records the technique on top and the place of each draw.
class RecordingModel : public ZPMeshResource
{
public:
    RecordingModel()
    {
        box.localCentre = Vector3(0.0f, 0.5f, 0.0f);
        box.extents = Vector3(0.5f, 0.5f, 0.5f);
        box.Reset();
    }
    void Render(const Matrix4& world, OrientedBox*, int32_t, bool, GeometryNodeRecord*, const char*) override
    {
        techniques.push_back(g_graphics->GetTopTechnique());
        places.push_back(world.GetRow(3));
    }
    std::vector<int32_t> techniques;
    std::vector<Vector3> places;
};

class HexmapBatches : public HexGraphicsTest
{
protected:
    void SetUp() override
    {
        HexGraphicsTest::SetUp();
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = 0.25f;
        // The geometry service finds the graphics service when it is made.
        geometry = std::make_unique<ZP_GEOMETRY>();
        useGeometry = std::make_unique<ScopedGlobal<ZP_GEOMETRY>>(g_geometry, geometry.get());
        map = std::make_unique<ZPHexmap>(geometry.get());
        map->SetSize(8, 8);
        auto made = std::make_unique<RecordingModel>();
        model = made.get();
        mesh = geometry->meshes.AddNamedVirtualMesh("recording", std::move(made));
        ASSERT_GE(mesh, 0);
        // One instance under the camera, one far behind it.
        for (const Vector3& at : {Vector3(4, 0, 4), Vector3(4, 0, -400)})
        {
            auto instance = std::make_unique<HexObjectInstance>();
            instance->uid[0] = mesh;
            instance->uid[1] = 0;
            instance->matrix.SetRow(3, at);
            instance->bounds = model->box;
            batch.AppendInstance(std::move(instance));
        }
        ASSERT_TRUE(graphics->SetCameraLookAt(Vector3(4, 10, -2), Vector3(4, 0, 4), Vector3(0, 1, 0)));
    }
    void TearDown() override
    {
        map.reset();
        useGeometry.reset();
        geometry.reset();
    }
    uint32_t Draw(uint32_t pass, bool shadow)
    {
        model->techniques.clear();
        model->places.clear();
        return map->DrawBatch(batch, pass, shadow, Matrix4());
    }

    std::unique_ptr<ZP_GEOMETRY> geometry;
    std::unique_ptr<ScopedGlobal<ZP_GEOMETRY>> useGeometry;
    std::unique_ptr<ZPHexmap> map;
    RecordingModel* model = nullptr;
    int32_t mesh = -1;
    HexmapRenderProxy batch;
};

} // namespace

TEST_F(HexmapBatches, TheFlagsChooseThePassAndTheTechniques)
{
    const int32_t nocull = graphics->FindTechnique("nocull");
    const int32_t blending = graphics->FindTechnique("hexmap_blending");
    const int32_t shadowTechnique = graphics->FindTechnique("shadow");
    ASSERT_GE(nocull, 0);
    ASSERT_GE(blending, 0);
    ASSERT_GE(shadowTechnique, 0);
    // The batch's box is its first instance's.
    EXPECT_EQ(batch.bounds.localCentre.y, model->box.localCentre.y);

    const struct
    {
        const char* name;
        uint32_t flags;
        uint32_t pass;
        uint32_t drawn;
        int32_t technique;  // on top while the model draws (-2: not checked)
    } cases[] = {
        {"opaque in pass 0", 0, 0, 1, -2},
        {"opaque in pass 1", 0, 1, 0, -2},
        {"alpha in pass 1", HEXRENDER_ALPHA, 1, 1, -2},
        {"alpha in pass 0", HEXRENDER_ALPHA, 0, 0, -2},
        {"not rendered", HEXRENDER_NO_RENDER, 0, 0, -2},
        {"two-sided", HEXRENDER_TWOSIDED, 0, 1, nocull},
    };
    for (const auto& c : cases)
    {
        batch.renderFlags = c.flags;
        EXPECT_EQ(Draw(c.pass, false), c.drawn) << c.name;
        ASSERT_EQ(model->places.size(), c.drawn) << c.name;
        if (c.drawn)
        {
            EXPECT_EQ(model->places[0], Vector3(4, 0, 4)) << c.name;
        }
        if (c.technique != -2 && c.drawn)
        {
            EXPECT_EQ(model->techniques[0], c.technique) << c.name;
        }
    }
    // The instance far behind the camera is out of view.
    EXPECT_TRUE(batch.instances[0]->visible);
    EXPECT_FALSE(batch.instances[1]->visible);

    // An underground instance draws blended into the ground.
    batch.renderFlags = 0;
    batch.instances[0]->underground = true;
    ASSERT_EQ(Draw(0, false), 1u);
    EXPECT_EQ(model->techniques[0], blending);
    batch.instances[0]->underground = false;

    // A batch without instances draws nothing.
    HexmapRenderProxy empty;
    EXPECT_EQ(map->DrawBatch(empty, 0, false, Matrix4()), 0u);

    // The shadow pass draws inside "shadow".
    batch.renderFlags = HEXRENDER_SHADOW_CASTER;
    batch.instances[0]->fadeState = 1;
    ASSERT_EQ(Draw(0, true), 1u);
    EXPECT_EQ(model->techniques[0], shadowTechnique);
}

// The object passes bring the states their batches draw with, whatever the
// states before them: opaque objects depth tested and written with both
// faces, as every scene model, blended ones tested and not written over what
// lies behind them, the shadow map with both faces and no blending, since it
// keeps depths, not colours; the main passes read the shadow map unfiltered
// on stage 7.
// Each pass leaves the states as it found them.
TEST_F(HexmapBatches, TheObjectPassesSetTheDepthAndShadowStates)
{
    IDirect3DDevice9* device = graphics->GetDevice();
    ASSERT_NE(device, nullptr);
    const struct
    {
        const char* name;
        bool shadow;
        bool alpha;
        DWORD depth, depthWrite, blend, cull, stage7Filter;
    } cases[] = {
        {"opaque", false, false, 1, 1, 0, D3DCULL_NONE, D3DTEXF_POINT},
        {"blended", false, true, 1, 0, 1, D3DCULL_CCW, D3DTEXF_POINT},
        {"opaque shadow map", true, false, 1, 1, 0, D3DCULL_NONE, D3DTEXF_LINEAR},
        {"blended shadow map", true, true, 1, 0, 0, D3DCULL_NONE, D3DTEXF_LINEAR},
    };
    for (const auto& c : cases)
    {
        graphics->SetRenderState(D3DRS_ZENABLE, 0);
        graphics->SetRenderState(D3DRS_ZWRITEENABLE, 0);
        graphics->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        graphics->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        graphics->SetSamplerState(7, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        map->BeginObjectPass(c.shadow, c.alpha);
        DWORD depth = 9, depthWrite = 9, blend = 9, cull = 9, filter = 9;
        device->GetRenderState(D3DRS_ZENABLE, &depth);
        device->GetRenderState(D3DRS_ZWRITEENABLE, &depthWrite);
        device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
        device->GetRenderState(D3DRS_CULLMODE, &cull);
        device->GetSamplerState(7, D3DSAMP_MINFILTER, &filter);
        map->EndObjectPass(c.shadow, c.alpha);
        EXPECT_EQ(depth, c.depth) << c.name;
        EXPECT_EQ(depthWrite, c.depthWrite) << c.name;
        EXPECT_EQ(blend, c.blend) << c.name;
        EXPECT_EQ(cull, c.cull) << c.name;
        EXPECT_EQ(filter, c.stage7Filter) << c.name;
        device->GetRenderState(D3DRS_ZENABLE, &depth);
        device->GetRenderState(D3DRS_ZWRITEENABLE, &depthWrite);
        device->GetRenderState(D3DRS_CULLMODE, &cull);
        EXPECT_EQ(depth, 0u) << c.name;
        EXPECT_EQ(depthWrite, 0u) << c.name;
        EXPECT_EQ(cull, DWORD(D3DCULL_CCW)) << c.name;
    }
}

TEST_F(HexmapBatches, TheShadowPassDrawsCastersByTheirFade)
{
    HexObjectInstance& near = *batch.instances[0];
    HexObjectInstance& far = *batch.instances[1];
    // Only shadow casters, not-rendered ones too.
    batch.renderFlags = HEXRENDER_NO_RENDER;
    EXPECT_EQ(Draw(0, true), 0u);
    batch.renderFlags = HEXRENDER_SHADOW_CASTER | HEXRENDER_NO_RENDER;
    // Never drawn in a main pass: idle at full, no shadow.
    EXPECT_EQ(Draw(0, true), 0u);

    // The main pass starts the instance in view rising; the one out of view
    // keeps still without the model's fade marker.
    batch.renderFlags = HEXRENDER_SHADOW_CASTER;
    ASSERT_EQ(Draw(0, false), 1u) << near.visible << near.shown << " " << far.visible;
    EXPECT_EQ(near.fadeState, 1);
    EXPECT_EQ(far.fadeState, 0);
    ASSERT_EQ(Draw(0, true), 1u);
    EXPECT_EQ(near.fadeState, 0);
    EXPECT_FLOAT_EQ(near.fadeValue, 1.0f);

    // With the marker the instance out of view falls by the frame time to a
    // quarter and stays there, still drawn in the shadow map; the one in
    // view, marked, no longer rises and casts nothing.
    model->attributes.SetInt("fade", 1);
    ASSERT_EQ(Draw(0, false), 1u);
    EXPECT_EQ(far.fadeState, 2);
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.25f};
    for (float value : expected)
    {
        EXPECT_EQ(Draw(0, true), 1u);
        ASSERT_EQ(model->places.size(), 1u);
        EXPECT_EQ(model->places[0], Vector3(4, 0, -400));
        EXPECT_FLOAT_EQ(far.fadeValue, value);
    }
    EXPECT_EQ(far.fadeState, 0);
}

TEST_F(HexmapWater, BufferRecordsTakeTheirDataOrStayEmpty)
{
    HexWaterVertex quad[4] = {};
    for (int k = 0; k < 4; ++k)
        quad[k].position[0] = float(k);
    const uint16_t indexes[6] = {0, 1, 2, 0, 2, 3};
    HexMeshBuffers record;
    ASSERT_TRUE(map->FillBufferRecord(record, quad, 4, indexes, 6, sizeof(HexWaterVertex)));
    EXPECT_EQ(record.vertexCount, 4u);
    EXPECT_EQ(record.triangleCount, 2u);
    EXPECT_EQ(record.stride, sizeof(HexWaterVertex));
    EXPECT_FALSE(record.locked);
    const std::vector<uint32_t> read = Indexes(record);
    EXPECT_EQ(read, std::vector<uint32_t>(indexes, indexes + 6));
    ASSERT_EQ(Positions(record).size(), 4u);
    EXPECT_EQ(Positions(record)[3].x, 3.0f);

    // Nothing to make: the record is released, not kept.
    const struct
    {
        const char* name;
        const void* vertices;
        uint32_t vertexCount;
        const uint16_t* indexes;
        uint32_t indexCount;
        uint32_t stride;
    } bad[] = {
        {"no vertices", nullptr, 4, indexes, 6, sizeof(HexWaterVertex)},
        {"no indexes", quad, 4, nullptr, 6, sizeof(HexWaterVertex)},
        {"no vertex count", quad, 0, indexes, 6, sizeof(HexWaterVertex)},
        {"less than a triangle", quad, 4, indexes, 2, sizeof(HexWaterVertex)},
        {"no stride", quad, 4, indexes, 6, 0},
    };
    for (const auto& c : bad)
    {
        ASSERT_TRUE(map->FillBufferRecord(record, quad, 4, indexes, 6, sizeof(HexWaterVertex)));
        EXPECT_FALSE(map->FillBufferRecord(record, c.vertices, c.vertexCount, c.indexes, c.indexCount, c.stride))
            << c.name;
        EXPECT_TRUE(record.IsEmpty()) << c.name;
        EXPECT_EQ(record.triangleCount, 0u) << c.name;
    }
    // Drawing an empty record draws nothing.
    IDirect3DDevice9* device = graphics->GetDevice();
    ASSERT_NE(map->deviceResources, nullptr);
    device->SetVertexDeclaration(map->deviceResources->declarations[3]);
    ASSERT_GE(device->BeginScene(), 0);
    const unsigned before = DrawCalls();
    map->DrawBufferRecord(record);
    EXPECT_EQ(DrawCalls(), before);
    ASSERT_TRUE(map->FillBufferRecord(record, quad, 4, indexes, 6, sizeof(HexWaterVertex)));
    map->DrawBufferRecord(record);
    EXPECT_EQ(DrawCalls(), before + 1);
    device->EndScene();
}

TEST_F(HexmapWater, ObjectMatricesTurnByTheAngleAtTheCellCentre)
{
    for (int32_t angle = 0; angle < 6; ++angle)
    {
        map->cells[21].objectAngle = angle;
        const Matrix4 m = map->BuildObjectMatrix(21);
        EXPECT_EQ(m.GetRow(3), Centre(21)) << angle;
        const Matrix4& turn = HexDirectionMatrix(uint32_t(angle));
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(m.GetRow(row), turn.GetRow(row)) << angle << " " << row;
    }
    // A cell beyond the map gives the identity.
    const Matrix4 outside = map->BuildObjectMatrix(kWidth * kHeight);
    EXPECT_EQ(outside.GetRow(3), Vector3(0, 0, 0));
    EXPECT_EQ(outside.GetRow(0), Vector3(1, 0, 0));
}

namespace {

class MinimapGame : public HexmapGame
{
public:
    int32_t GetTimeOfDay() override { return 0; }
    void Notify(const char*) override {}
    bool IsDrawingMinimap() override { return drawing; }
    bool drawing = false;
};

} // namespace

// The visible-cell counters are counted again only by a main frame: not in
// the shadow map, the reflection or the game core's minimap picture.
TEST_F(HexmapWater, OnlyTheMainFrameCountsTheVisibleCells)
{
    MinimapGame game;
    const HexmapHooks saved = GetHexmapHooks();
    HexmapHooks hooks = saved;
    hooks.game = &game;
    SetHexmapHooks(hooks);
    LookAtLake();
    const struct
    {
        const char* name;
        bool shadow;
        bool reflection;
        bool minimap;
        bool counted;
    } cases[] = {
        {"main frame", false, false, false, true},
        {"shadow map", true, false, false, false},
        {"reflection", false, true, false, false},
        {"minimap picture", false, false, true, false},
    };
    for (const auto& c : cases)
    {
        geometry->renderingShadowMap = c.shadow ? 1 : 0;
        geometry->renderingReflection = c.reflection ? 1 : 0;
        game.drawing = c.minimap;
        map->SetVisibleCellCount(0, 777);
        map->SetVisibleCellCount(kSea, 777);
        map->Render();
        if (c.counted)
        {
            // The lake in the middle of the view is seen, and fewer land
            // cells than the map holds.
            EXPECT_GE(map->config.paintSets[kSea].visibleCells, 9u) << c.name;
            EXPECT_LE(map->config.paintSets[kSea].visibleCells, uint32_t(std::size(kLake))) << c.name;
            EXPECT_LT(map->config.paintSets[0].visibleCells, 777u) << c.name;
        }
        else
        {
            EXPECT_EQ(map->config.paintSets[kSea].visibleCells, 777u) << c.name;
            EXPECT_EQ(map->config.paintSets[0].visibleCells, 777u) << c.name;
        }
    }
    SetHexmapHooks(saved);
}
